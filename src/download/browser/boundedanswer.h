#pragma once

#include <memory>

#include <QByteArray>

class QNetworkReply;

namespace download {
namespace detail {

class ContentDecoder;

// Larger pages and script answers, as sent or decoded, are refused.
constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;

// The body of an answer taken in as it arrives, undone from its gzip or
// deflate encoding, and refused as soon as it grows past its limit as sent
// or as decoded, so that what it holds stays bounded.
class BoundedAnswer
{
public:
    enum State { Reading, TooLarge, Damaged, UnknownEncoding };

    explicit BoundedAnswer(qint64 limit = kMaxPageBytes);
    ~BoundedAnswer();
    BoundedAnswer(const BoundedAnswer&) = delete;
    BoundedAnswer& operator=(const BoundedAnswer&) = delete;

    // Takes in what reply has; false once the answer has failed (state()).
    bool take(QNetworkReply* reply);
    // Whether an encoded answer has reached the end of its stream; one cut
    // short decodes cleanly up to the cut.
    bool complete() const;
    State state() const { return m_state; }
    const QByteArray& body() const { return m_body; }

private:
    bool start(QNetworkReply* reply);

    qint64 m_limit;
    bool m_started = false;
    std::unique_ptr<ContentDecoder> m_decoder;
    QByteArray m_body;
    qint64 m_received = 0; // as sent
    State m_state = Reading;
};

} // namespace detail
} // namespace download
