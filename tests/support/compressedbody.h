#pragma once

#include <QByteArray>

namespace testsupport {

// The forms an answer's body takes under "Content-Encoding: gzip" or
// "deflate" (with or without the zlib wrapper).
enum class Compression { Gzip, Zlib, BareDeflate };

// data compressed in that form; empty when zlib refuses.
QByteArray compressed(const QByteArray& data, Compression form = Compression::Gzip);

// A gzip stream of size bytes of fill, made piece by piece: what it unpacks
// to never sits in memory here.
QByteArray gzippedFill(char fill, qint64 size);

} // namespace testsupport
