/*
 * Produces compressed HTTP bodies with zlib. windowBits picks gzip, zlib or bare deflate framing,
 * and deflateAll pulls input from a callback until the callback returns an empty piece, which
 * finishes the stream.
 */
#include "compressedbody.h"

#include <algorithm>

#include <zlib.h>

namespace testsupport {

namespace {

int windowBits(Compression form)
{
    switch (form) {
    case Compression::Gzip:
        // Adding 16 to the window size asks zlib for a gzip wrapper; the negative size below gives
        // raw deflate with no wrapper.
        return MAX_WBITS + 16;
    case Compression::Zlib:
        return MAX_WBITS;
    case Compression::BareDeflate:
        break;
    }
    return -MAX_WBITS;
}

// Compresses what piece() gives, call after call, up to an empty piece.
template <typename Piece> QByteArray deflateAll(Compression form, Piece piece)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits(form), 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return QByteArray();
    }
    QByteArray result;
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        const QByteArray input = piece();
        const int flush = input.isEmpty() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            // Z_BUF_ERROR only says no progress was possible with this input, so it is not treated
            // as a failure.
            if (status == Z_BUF_ERROR) {
                status = Z_OK; // nothing more to do before the next input
            }
            result.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 && status == Z_OK);
    }
    deflateEnd(&stream);
    // Anything short of a finished stream, such as an error partway through, gives an empty
    // result.
    return status == Z_STREAM_END ? result : QByteArray();
}

} // namespace

QByteArray compressed(const QByteArray& data, Compression form)
{
    bool given = false;
    return deflateAll(form, [&] {
        // Empty data finishes at once, which gives a stream with no content rather than zero
        // bytes.
        if (given || data.isEmpty()) {
            return QByteArray();
        }
        given = true;
        return data;
    });
}

QByteArray gzippedFill(char fill, qint64 size)
{
    const QByteArray block(1024 * 1024, fill);
    qint64 left = size;
    return deflateAll(Compression::Gzip, [&] {
        // Feeds pieces of at most 1 MiB: a size of 2.5 MiB gives 1 MiB, 1 MiB, 0.5 MiB, then an
        // empty piece that finishes the stream.
        const qint64 now = std::min<qint64>(left, block.size());
        left -= now;
        return block.left(int(now));
    });
}

} // namespace testsupport
