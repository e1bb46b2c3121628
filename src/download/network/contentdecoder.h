#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include "network/linelog.h"

class QNetworkReply;

namespace download {

// Undoes a gzip or deflate Content-Encoding as the answer arrives, through a
// buffer of fixed size, and tells whether the encoded stream reached its end:
// an answer cut short still decodes cleanly up to the cut. What follows the
// end of a stream is ignored unless it begins another gzip member, as
// browsers and curl do with the padding or line end some servers add; so is
// a member after a complete one that proves invalid before it gives a byte.
class ContentDecoder
{
public:
    enum Result { Decoded, Damaged, WriteFailed };
    // Accept-Encoding for a request whose encoded answers are decoded here.
    static constexpr char kAcceptEncoding[] = "gzip, deflate";
    // Takes each decoded piece; false stops the decoding.
    using Sink = std::function<bool(const char* data, qint64 size)>;

    // Whether a Content-Encoding header names an encoding this class undoes.
    static bool decodes(const QByteArray& contentEncoding);
    // Whether a Content-Encoding header leaves the body as it is (none, or
    // "identity").
    static bool isIdentity(const QByteArray& contentEncoding);
    // Whether a Content-Encoding header names gzip ("gzip" or "x-gzip").
    static bool isGzip(const QByteArray& contentEncoding);

    // log takes the decoder's lines.
    explicit ContentDecoder(const QByteArray& contentEncoding, LineLog log = LineLog());
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    Result decode(const char* data, qint64 size, const Sink& sink);
    // The encoded data so far is complete: empty, or ending where a stream
    // ends, with only ignored bytes after it (also a lone first byte of the
    // gzip magic, which nothing follows when the answer has ended).
    bool atEnd() const;

private:
    enum class Phase {
        Start,     // nothing taken yet
        Inflating, // inside a stream
        Ended,     // a stream has ended; another gzip member may follow
        Trailing   // what follows the last stream is ignored
    };

    bool restart(int windowBits);
    // Tells from the held bytes what comes; false while they cannot tell yet.
    bool settle();
    // What is held and all that follows is ignored, with a log line.
    void ignoreTheRest();
    Result inflateSome(const char* data, qint64 size, const Sink& sink, qint64& used);
    void log(const QString& line) const;

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    LineLog m_log;
    bool m_gzip = false;
    Phase m_phase = Phase::Start;
    // A stream has ended: the file's bytes so far are whole.
    bool m_streamEnded = false;
    // The first bytes of a stream, or of what follows one, until they tell
    // what comes: a zlib wrapper or a bare deflate stream, another gzip
    // member or bytes to ignore.
    QByteArray m_held;
};

// The Content-Encoding of the body as the reply hands it out. Empty when the
// network layer has undone it already: it does so when the request leaves
// Accept-Encoding to it, and an answer from a disk cache holds the body as the
// layer handed it out when it was stored (a request that names the encodings
// itself is kept out of every cache for this reason).
QByteArray encodingAsHandedOut(const QNetworkReply* reply);

// request, naming the encodings it takes itself so that the answer comes as
// sent, for a ContentDecoder to undo, and kept out of every cache for the
// reason above.
QNetworkRequest requestForEncodedAnswer(QNetworkRequest request);

// The body length the answer's Content-Length announces, as sent (encoded
// when the answer is); -1 when it announces none. Read from the raw header:
// the network layer drops the parsed one when it decodes.
qint64 announcedLength(const QNetworkReply* reply);

} // namespace download
