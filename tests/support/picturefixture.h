#pragma once

#include <QByteArray>

namespace testsupport {

// One chunk of a PNG stream, with its length and checksum.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);

// A black PNG of one bit a pixel: a few KB however many pixels it has (one
// of 20000 x 20000 is 48 KB).
QByteArray pngOf(int width, int height);

} // namespace testsupport
