#pragma once

#include <QByteArray>
#include <QString>

namespace utilities {

// The form qCompress writes: the text's length, most significant byte first,
// then its zlib stream.
QByteArray packText(const QByteArray& text);
// Unpacks what packText (or qCompress) wrote into at most maxBytes.
// qUncompress grows its buffer for as long as the stream goes on; this stops
// at the length the text was saved with, which must be within maxBytes.
// Returns why packed cannot be read; empty when text holds it.
QString unpackText(const QByteArray& packed, int maxBytes, QByteArray* text);

} // namespace utilities
