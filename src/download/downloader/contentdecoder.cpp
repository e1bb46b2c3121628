/*
 * Undoes gzip and deflate content encodings with zlib and hands the decoded bytes to a sink as
 * they are produced. decodes and isIdentity classify a trimmed, lowercased Content-Encoding value.
 * A ContentDecoder owns one zlib stream, opened to detect a zlib or gzip header itself. decode
 * feeds it input and sends each output buffer to the sink, accepting several gzip members in a row
 * and retrying a deflate body as raw data when it fails on its first bytes. encodingAsHandedOut
 * and announcedLength read a reply's headers for the caller.
 */
#include "contentdecoder.h"

#include <algorithm>

#include <zlib.h>

#include <QDebug>
#include <QNetworkReply>

namespace download {
namespace detail {

namespace {

// Output goes through a stack buffer of this size; each filled part is handed to the sink before
// inflate runs again.
const int kOutputSize = 64 * 1024;
// zlib or gzip wrapper, whichever the data starts with.
const int kWrappedWindowBits = MAX_WBITS + 32;
// Negative window bits make zlib read raw deflate data with no header or checksum.
const int kRawWindowBits = -MAX_WBITS;

QByteArray normalized(const QByteArray& contentEncoding)
{
    return contentEncoding.trimmed().toLower();
}

} // namespace

struct ContentDecoder::Stream
{
    z_stream z = {};
    bool open = false;
};

bool ContentDecoder::decodes(const QByteArray& contentEncoding)
{
    const QByteArray encoding = normalized(contentEncoding);
    return encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate";
}

bool ContentDecoder::isIdentity(const QByteArray& contentEncoding)
{
    const QByteArray encoding = normalized(contentEncoding);
    return encoding.isEmpty() || encoding == "identity";
}

ContentDecoder::ContentDecoder(const QByteArray& contentEncoding)
    : m_stream(new Stream)
{
    // Anything but "deflate" counts as gzip; this only decides whether several streams in a row
    // are accepted and whether the raw fallback may be tried.
    m_gzip = normalized(contentEncoding) != "deflate";
    restart(kWrappedWindowBits);
}

ContentDecoder::~ContentDecoder()
{
    if (m_stream->open) {
        inflateEnd(&m_stream->z);
    }
}

bool ContentDecoder::restart(int windowBits)
{
    if (m_stream->open) {
        inflateEnd(&m_stream->z);
    }
    // A zeroed z_stream, so no state of the previous stream reaches inflateInit2.
    m_stream->z = z_stream();
    m_stream->open = inflateInit2(&m_stream->z, windowBits) == Z_OK;
    if (!m_stream->open) {
        qWarning().noquote() << QStringLiteral(
            "download::detail::ContentDecoder::restart cannot set up the decoder");
    }
    return m_stream->open;
}

ContentDecoder::Result ContentDecoder::decode(const char* data, qint64 size, const Sink& sink)
{
    // A decoder whose set-up failed reports all input as damaged.
    if (!m_stream->open) {
        return Damaged;
    }
    z_stream& z = m_stream->z;
    char output[kOutputSize];
    qint64 offset = 0;
    while (offset < size) {
        // avail_in is an unsigned int, so input goes in pieces of at most 2^30 bytes; 3 GiB takes
        // three passes.
        const uInt piece = uInt(std::min<qint64>(size - offset, 1 << 30));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offset));
        z.avail_in = piece;
        // A full output buffer may leave more output inside the decoder.
        bool outputPending = false;
        while (z.avail_in > 0 || outputPending) {
            // Once a stream has ended, running out of input ends this piece; more input starts the
            // next gzip member.
            if (m_atEnd) {
                if (z.avail_in == 0) {
                    break;
                }
                // Only gzip may hold several streams one after the other.
                if (!m_gzip || inflateReset(&z) != Z_OK) {
                    return Damaged;
                }
                m_atEnd = false;
            }
            z.next_out = reinterpret_cast<Bytef*>(output);
            z.avail_out = kOutputSize;
            const int status = inflate(&z, Z_NO_FLUSH);
            // Only for deflate, only once, and only before any call succeeded: the stream is
            // reopened raw and the same piece is fed again from its start.
            if (status == Z_DATA_ERROR && !m_gzip && !m_raw && m_untouched) {
                // Some servers send "deflate" without the zlib wrapper.
                m_raw = true;
                if (!restart(kRawWindowBits)) {
                    return Damaged;
                }
                z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offset));
                z.avail_in = piece;
                continue;
            }
            // All input used and no progress means zlib waits for the next call's data, not that
            // the data is damaged.
            if (status == Z_BUF_ERROR && z.avail_in == 0) {
                break; // nothing more without more input
            }
            if (status != Z_OK && status != Z_STREAM_END) {
                return Damaged;
            }
            m_untouched = false;
            const qint64 produced = kOutputSize - z.avail_out;
            if (produced > 0 && !sink(output, produced)) {
                return WriteFailed;
            }
            // Kept across calls, so data arriving after a stream's end in a later call is handled
            // there.
            m_atEnd = status == Z_STREAM_END;
            // A full buffer may leave output inside zlib, so the loop runs again even with no
            // input left.
            outputPending = z.avail_out == 0;
        }
        offset += piece;
    }
    return Decoded;
}

QByteArray encodingAsHandedOut(const QNetworkReply* reply)
{
    // Returns empty, which decodes rejects, when the request named no Accept-Encoding or the
    // answer came from the cache.
    if (!reply->request().hasRawHeader("Accept-Encoding") ||
        reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) {
        return QByteArray();
    }
    return reply->rawHeader("Content-Encoding");
}

qint64 announcedLength(const QNetworkReply* reply)
{
    bool announced = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
    // A missing, unparsable or negative Content-Length gives -1; " 42 " gives 42 after trimming.
    return announced && length >= 0 ? length : -1;
}

} // namespace detail
} // namespace download
