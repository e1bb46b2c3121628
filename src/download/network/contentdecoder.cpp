/*
 * Undoes the gzip or deflate encoding of a reply body with zlib as bytes arrive, in chunks of any
 * size. The decoder holds incoming bytes in a start phase until it can tell the wrapper, then
 * inflates. Once a stream ends, it looks at the next bytes to see whether another gzip member
 * follows or the rest is set aside as trailing. decode drives these phases and hands every
 * inflated piece to the caller's sink. The free functions prepare requests that ask for encoded
 * answers and read what a reply announces.
 */
#include "contentdecoder.h"

#include <algorithm>
#include <utility>

#include <zlib.h>

#include <QDebug>
#include <QNetworkReply>

namespace download {

namespace {

// Size of the stack buffer that each inflate call fills before its output goes to the sink.
const int kOutputSize = 64 * 1024;
// zlib or gzip wrapper, whichever the data starts with.
const int kWrappedWindowBits = MAX_WBITS + 32;
// Negative window bits make zlib read a bare deflate stream with no wrapper.
const int kRawWindowBits = -MAX_WBITS;

QByteArray normalized(const QByteArray& contentEncoding)
{
    // Header values compare without surrounding spaces or case, so " GZIP" counts as gzip.
    return contentEncoding.trimmed().toLower();
}

const uchar kGzipMagic[] = {0x1f, 0x8b};

// The first byte of a zlib wrapper: the deflate method and a window it allows.
bool mayStartZlib(uchar first)
{
    // The low four bits name the method and the high four the window, which the format caps at 7.
    return (first & 0x0f) == Z_DEFLATED && (first >> 4) <= 7;
}

} // namespace

struct ContentDecoder::Stream
{
    z_stream z = {};
    bool open = false;
};

bool ContentDecoder::decodes(const QByteArray& contentEncoding)
{
    return isGzip(contentEncoding) || normalized(contentEncoding) == "deflate";
}

bool ContentDecoder::isIdentity(const QByteArray& contentEncoding)
{
    const QByteArray encoding = normalized(contentEncoding);
    // An absent header counts as identity.
    return encoding.isEmpty() || encoding == "identity";
}

bool ContentDecoder::isGzip(const QByteArray& contentEncoding)
{
    const QByteArray encoding = normalized(contentEncoding);
    return encoding == "gzip" || encoding == "x-gzip";
}

ContentDecoder::ContentDecoder(const QByteArray& contentEncoding, LineLog log)
    : m_stream(new Stream)
    , m_log(std::move(log))
{
    m_gzip = isGzip(contentEncoding);
    // Starts by detecting the wrapper itself; a deflate answer may switch to raw once its first
    // bytes are seen.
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
    m_stream->z = z_stream();
    // A failed setup leaves the stream closed, and inflateSome then reports the answer as damaged.
    m_stream->open = inflateInit2(&m_stream->z, windowBits) == Z_OK;
    if (!m_stream->open) {
        qWarning().noquote() << QStringLiteral(
            "download::ContentDecoder::restart cannot set up the decoder");
    }
    return m_stream->open;
}

bool ContentDecoder::atEnd() const
{
    // After a finished stream one leftover byte is tolerated; two or more held bytes mean a next
    // member that began but never finished.
    if (m_phase == Phase::Ended && m_held.size() == 1) {
        log(QStringLiteral(
            "download::ContentDecoder ignores the lone byte after the encoded stream"));
        return true;
    }
    // Complete once trailing data was set aside, or when nothing is held outside the middle of a
    // stream; an answer with no bytes at all counts too.
    return m_phase == Phase::Trailing || (m_held.isEmpty() && m_phase != Phase::Inflating);
}

bool ContentDecoder::settle()
{
    // At least one byte is held here, since decode appends one before each call.
    const auto first = uchar(m_held.at(0));
    const bool gzipStart = first == kGzipMagic[0];
    if (m_phase == Phase::Start) {
        // "deflate" comes with the zlib wrapper or, from some servers, as a
        // bare stream: the first two bytes tell, however they arrive.
        if (!m_gzip) {
            // A first byte that could begin either wrapper waits for the second; any other settles
            // on raw at once.
            if (m_held.size() < 2 && (gzipStart || mayStartZlib(first))) {
                return false;
            }
            const auto second = m_held.size() < 2 ? 0 : uchar(m_held.at(1));
            // Two bytes count as wrapped when they are the gzip magic or a zlib header whose pair,
            // read as one big-endian number, is a multiple of 31.
            const bool wrapped =
                m_held.size() == 2 && ((gzipStart && second == kGzipMagic[1]) ||
                                       (mayStartZlib(first) && (first * 256 + second) % 31 == 0));
            if (!wrapped) {
                restart(kRawWindowBits);
            }
        }
        m_phase = Phase::Inflating;
        return true;
    }
    // Only gzip may hold several streams one after the other.
    if (m_gzip && gzipStart && m_held.size() < 2) {
        return false;
    }
    if (m_gzip && gzipStart && uchar(m_held.at(1)) == kGzipMagic[1]) {
        // Another gzip member reuses the decoder through a reset.
        if (inflateReset(&m_stream->z) != Z_OK) {
            restart(kWrappedWindowBits); // a decoder it cannot set up tells the damage
        }
        m_phase = Phase::Inflating;
        return true;
    }
    ignoreTheRest();
    return true;
}

void ContentDecoder::ignoreTheRest()
{
    log(QStringLiteral(
        "download::ContentDecoder ignores what follows the end of the encoded stream"));
    m_phase = Phase::Trailing;
    m_held.clear();
}

ContentDecoder::Result ContentDecoder::decode(const char* data, qint64 size, const Sink& sink)
{
    qint64 offset = 0;
    // Once trailing, the rest of the chunk is not looked at.
    while (offset < size && m_phase != Phase::Trailing) {
        if (m_phase == Phase::Inflating) {
            qint64 used = 0;
            const Result result = inflateSome(data + offset, size - offset, sink, used);
            if (result != Decoded) {
                return result;
            }
            // Advances by what zlib took; when the stream ends partway, the leftover bytes go
            // through settle one at a time on the next passes.
            offset += used;
            continue;
        }
        m_held.append(data[offset]);
        ++offset;
        if (settle() && m_phase == Phase::Inflating) {
            // The held bytes are fed back through decode, now to the inflater, so none is lost: a
            // deflate answer arriving one byte per chunk holds the first byte and inflates both on
            // the second.
            const QByteArray held = m_held;
            m_held.clear();
            const Result result = decode(held.constData(), held.size(), sink);
            if (result != Decoded) {
                return result;
            }
        }
    }
    return Decoded;
}

void ContentDecoder::log(const QString& line) const
{
    writeLine(m_log, line);
}

// Inflates from data until it is used up or the stream ends; used tells how
// much of it the stream took.
ContentDecoder::Result ContentDecoder::inflateSome(const char* data, qint64 size, const Sink& sink,
                                                   qint64& used)
{
    if (!m_stream->open) {
        return Damaged;
    }
    z_stream& z = m_stream->z;
    char output[kOutputSize];
    // Gives zlib at most 2^30 bytes at once, within its 32-bit input count; the decode loop feeds
    // the rest.
    const uInt piece = uInt(std::min<qint64>(size, 1 << 30));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = piece;
    // A full output buffer may leave more output inside the decoder.
    bool outputPending = false;
    // Loops while input remains or while a full buffer suggests zlib holds more output.
    while (z.avail_in > 0 || outputPending) {
        z.next_out = reinterpret_cast<Bytef*>(output);
        z.avail_out = kOutputSize;
        const int status = inflate(&z, Z_NO_FLUSH);
        // A buffer error with no input left means zlib waits for more data, not that the data is
        // damaged.
        if (status == Z_BUF_ERROR && z.avail_in == 0) {
            break; // nothing more without more input
        }
        if (status != Z_OK && status != Z_STREAM_END) {
            // Junk after a whole file is no reason to throw the file away;
            // a member that has given bytes of it, though, spoilt it.
            if (m_streamEnded && z.total_out == 0) {
                ignoreTheRest();
                // The whole piece counts as used, so decode moves past it in the trailing phase.
                used = piece;
                return Decoded;
            }
            return Damaged;
        }
        const qint64 produced = kOutputSize - z.avail_out;
        // A refusal from the sink stops decoding at once.
        if (produced > 0 && !sink(output, produced)) {
            return WriteFailed;
        }
        if (status == Z_STREAM_END) {
            // The end of the stream ends this call; bytes after it come back unused and go through
            // settle.
            m_phase = Phase::Ended;
            m_streamEnded = true;
            break;
        }
        outputPending = z.avail_out == 0;
    }
    used = piece - z.avail_in;
    return Decoded;
}

QByteArray encodingAsHandedOut(const QNetworkReply* reply)
{
    // The encoding is empty, so read as identity, unless the request asked for an encoding and the
    // body did not come from the cache.
    if (!reply->request().hasRawHeader("Accept-Encoding") ||
        reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) {
        return QByteArray();
    }
    return reply->rawHeader("Content-Encoding");
}

QNetworkRequest requestForEncodedAnswer(QNetworkRequest request)
{
    request.setRawHeader("Accept-Encoding", ContentDecoder::kAcceptEncoding);
    // Keeps encoded answers out of the cache, in line with the cache check in encodingAsHandedOut.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

qint64 announcedLength(const QNetworkReply* reply)
{
    bool announced = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
    // A missing, unreadable or negative length gives -1, which BoundedAnswer treats as
    // unannounced.
    return announced && length >= 0 ? length : -1;
}

} // namespace download
