#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "network/linelog.h"

class QNetworkReply;

namespace download {

class ContentDecoder;

// Redirects one request follows at most.
constexpr int kMaxRedirects = 10;
// Larger pages and script answers, as sent or decoded, are refused.
constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;
// The script answers one job holds at once, together.
constexpr qint64 kMaxHeldAnswerBytes = 64 * 1024 * 1024;

// Bytes shared by the answers of one job: each takes its part as it grows
// and gives it back when it goes.
class AnswerBudget
{
public:
    explicit AnswerBudget(qint64 limit = kMaxHeldAnswerBytes)
        : m_limit(limit)
    {}
    // false, taking nothing, when bytes more would pass the limit.
    bool take(qint64 bytes);
    void giveBack(qint64 bytes) { m_held -= bytes; }
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
    qint64 m_held = 0;
};

// The body of an answer taken in as it arrives, undone from its gzip or
// deflate encoding, and refused as soon as it grows past its limit as sent
// or as decoded, so that what it holds stays bounded.
class BoundedAnswer
{
public:
    enum State { Reading, TooLarge, Damaged, UnknownEncoding };

    // log takes the lines the answer causes (a job's log budget); the plain
    // log when not set.
    explicit BoundedAnswer(qint64 limit = kMaxPageBytes, LineLog log = LineLog());
    ~BoundedAnswer();
    BoundedAnswer(const BoundedAnswer&) = delete;
    BoundedAnswer& operator=(const BoundedAnswer&) = delete;

    // Reads what the answer announces (its length, its encoding); false when
    // that already refuses it (state()). take() does it first when not done.
    bool start(QNetworkReply* reply);
    // Takes in what reply has; false once the answer has failed (state()).
    bool take(QNetworkReply* reply);
    // Whether an encoded answer has arrived whole: all the length it
    // announced, and its stream ended; one cut short decodes cleanly up to
    // the cut.
    bool complete() const;
    bool encoded() const { return m_decoder != nullptr; }
    qint64 received() const { return m_received; }
    State state() const { return m_state; }
    // Why the answer failed, for a log line; what names it ("page", "answer").
    QString failure(const QString& what) const;
    const QByteArray& body() const { return m_body; }
    // The body, leaving this answer empty.
    QByteArray takeBody() { return std::move(m_body); }

private:
    qint64 m_limit;
    LineLog m_log;
    bool m_started = false;
    qint64 m_announced = -1;
    QByteArray m_encoding;
    std::unique_ptr<ContentDecoder> m_decoder;
    QByteArray m_body;
    qint64 m_received = 0; // as sent
    State m_state = Reading;
};

} // namespace download
