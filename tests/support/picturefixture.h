#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "testhttpserver.h"

namespace testsupport {

// One chunk of a PNG stream, with its length and checksum.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);

// A black PNG of one bit a pixel: a few KB however many pixels it has (one
// of 20000 x 20000 is 48 KB).
QByteArray pngOf(int width, int height);

// A GIF of one pixel whose comment never ends, arriving at that pace.
HttpRoute endlessPictureRoute(qint64 bytesPerSecond);

} // namespace testsupport
