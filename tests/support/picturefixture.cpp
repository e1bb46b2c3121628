/*
 * Builds PNG bytes by hand, chunk by chunk with zlib's CRC, plus an HTTP route that serves a GIF
 * body with no end. deflatedRows compresses the same row count times, so a huge picture stays
 * small in memory.
 */
#include "picturefixture.h"

#include <zlib.h>

#include <QtEndian>

namespace testsupport {

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// A zlib stream of count rows, made a row at a time: a huge picture of
// equal rows never sits in memory unpacked.
QByteArray deflatedRows(const QByteArray& row, int count)
{
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out;
    char buffer[64 * 1024];
    // The pass where i equals count feeds no input and only finishes the stream, so the loop runs
    // count plus one times.
    for (int i = 0; i <= count; ++i) {
        const bool last = i == count;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray typed = type + data;
    const auto crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc);
}

QByteArray pngOf(int width, int height)
{
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height)) +
                              QByteArray("\x01\x00\x00\x00\x00", 5);
    // Each row is one leading byte plus (width + 7) / 8 more, all zero: width 20000 gives 2501
    // bytes.
    const QByteArray row(1 + (width + 7) / 8, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header) +
           pngChunk("IDAT", deflatedRows(row, height)) + pngChunk("IEND", QByteArray());
}

HttpRoute endlessPictureRoute(qint64 bytesPerSecond)
{
    HttpRoute endless = HttpRoute::ok(QByteArray(), "image/gif");
    // The opening 15 bytes go only into the first piece. Every piece then adds 64 runs of one \xff
    // byte followed by 255 'c' bytes, 16384 bytes in all, so no piece is ever empty.
    endless.bodyPieces = [first = true]() mutable {
        QByteArray piece =
            first ? QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x21\xfe", 15) : QByteArray();
        first = false;
        for (int i = 0; i < 64; ++i) {
            piece += '\xff' + QByteArray(255, 'c');
        }
        return piece;
    };
    endless.bytesPerSecond = bytesPerSecond;
    return endless;
}

} // namespace testsupport
