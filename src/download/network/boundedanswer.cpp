/*
 * Bounds what one network reply can make the program hold. AnswerBudget is a running total against
 * a limit that one job's answers share. BoundedAnswer reads a reply chunk by chunk, decoding gzip
 * or deflate through ContentDecoder when the reply names one. start checks the announced length
 * and encoding once; take runs it on first use and then adds each chunk. Any refusal sets a state
 * that stops all later reads, and failure turns that state into a log phrase.
 */
#include "boundedanswer.h"

#include <utility>

#include <QNetworkReply>

#include "network/contentdecoder.h"

namespace download {

bool AnswerBudget::take(qint64 bytes)
{
    // Example: with limit 100 and 90 held, take(10) succeeds and take(11) fails with nothing
    // taken.
    if (m_held + bytes > m_limit) {
        return false;
    }
    m_held += bytes;
    return true;
}

BoundedAnswer::BoundedAnswer(qint64 limit, LineLog log)
    : m_limit(limit)
    , m_log(std::move(log))
{}

BoundedAnswer::~BoundedAnswer() = default;

bool BoundedAnswer::start(QNetworkReply* reply)
{
    m_started = true;
    m_announced = announcedLength(reply);
    // An unannounced length is -1 and passes; only an announced length above the limit refuses the
    // answer up front.
    if (m_announced > m_limit) {
        m_state = TooLarge;
        return false;
    }
    m_encoding = encodingAsHandedOut(reply);
    if (ContentDecoder::decodes(m_encoding)) {
        m_decoder = std::make_unique<ContentDecoder>(m_encoding, m_log);
    } else if (!ContentDecoder::isIdentity(m_encoding)) {
        m_state = UnknownEncoding;
        return false;
    }
    return true;
}

bool BoundedAnswer::take(QNetworkReply* reply)
{
    // Once failed, nothing more is read; start runs only on the first call.
    if (m_state != Reading || (!m_started && !start(reply))) {
        return false;
    }
    // Reads at most one byte past the limit, enough to tell that the limit was passed. Example:
    // limit 100 and 60 received read up to 41.
    const QByteArray data = reply->read(m_limit + 1 - m_received);
    m_received += data.size();
    if (m_decoder == nullptr) {
        m_body += data;
    } else {
        const auto result = m_decoder->decode(data.constData(), data.size(),
                                              [this](const char* piece, qint64 size) {
                                                  // The decoded body also keeps at most limit + 1
                                                  // bytes; false stops the decoder, and the size check
                                                  // below then marks the answer too large.
                                                  const qint64 room = m_limit + 1 - m_body.size();
                                                  m_body.append(piece, int(qMin(size, room)));
                                                  return size < room;
                                              });
        if (result == ContentDecoder::Damaged) {
            m_state = Damaged;
            return false;
        }
    }
    if (m_received > m_limit || m_body.size() > m_limit) {
        m_state = TooLarge;
        // The partial body is dropped so a refused answer holds no memory.
        m_body = QByteArray();
        return false;
    }
    return true;
}

QString BoundedAnswer::failure(const QString& what) const
{
    switch (m_state) {
    case TooLarge:
        return QStringLiteral("the %1 is larger than %2 bytes").arg(what).arg(m_limit);
    case Damaged:
        return QStringLiteral("the encoded %1 is damaged").arg(what);
    case UnknownEncoding:
        return QStringLiteral("the %1 is encoded as \"%2\"")
            .arg(what, QString::fromLatin1(m_encoding.left(64)));
    case Reading:
        break;
    }
    return QString();
}

bool BoundedAnswer::complete() const
{
    // Identity answers count as complete; an encoded one needs the announced length (-1 when
    // unannounced) and a decoder at the end of its stream.
    return m_decoder == nullptr || (m_received >= m_announced && m_decoder->atEnd());
}

} // namespace download
