/*
 * Reads the answer to one script request as it arrives and keeps it within the page size and the
 * job's shared budget for answers held at once. When the reply finishes, it calls the page's
 * callback once, in the document that asked, and then deletes itself and its reply. A redirect is
 * checked against the bridge policy and followed by a new JSReply that carries the redirect count
 * plus one; the current object then releases without calling the callback. Every failure ends in
 * on_error, which calls callback(false, code) and deletes the object. The destructor gives back
 * whatever share of the budget the object held.
 */
#include "jsreply.h"

#include <QWebFrame>

#include "browser/bridgepolicy.h"
#include "network/contentdecoder.h"
#include "utilities/utilities.h"

using download::BoundedAnswer;

namespace {

// The network layer buffers at most this much ahead of what on_readyRead has taken, so the bound
// on held bytes is reached while the answer arrives rather than after it.
const qint64 kReadBufferBytes = 1024 * 1024;

} // namespace

QString escapeForJavaScriptString(const QString& text)
{
    QString escaped;
    // Leaves room for one escape in every eight characters before the string has to grow.
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == QLatin1Char('\\')) {
            escaped += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\'')) {
            escaped += QLatin1String("\\u0027");
        } else if (c == QLatin1Char('\r')) {
            escaped += QLatin1String("\\r");
        } else if (code < 0x20 || code == 0x7f || code == 0x2028 || code == 0x2029) {
            escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

const char JSReply::kHandOver[] = "globalObj.takeAnswer()";

JSReply::JSReply(QNetworkReply* reply, const QString& callback, Context context, int redirects)
    : m_reply(reply)
    , m_callback(callback)
    , m_context(std::move(context))
    , m_redirects(redirects)
    , m_answer(download::kMaxPageBytes,
               m_context.policy ? BridgePolicy::lineLog(m_context.policy) : download::LineLog())
{
    // Only failLater makes an object without a reply: no signal is connected, and only its queued
    // on_error ever runs.
    if (m_reply == nullptr) {
        return;
    }
    // The network layer holds no more than this ahead of what is read here.
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &JSReply::on_readyRead);
    connect(m_reply, &QNetworkReply::finished, this, &JSReply::on_replyFinished);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &JSReply::on_error);
    // The reply goes with its access manager when the scripted browser goes
    // first; then there is nobody left to answer.
    connect(m_reply, &QObject::destroyed, this, [this] {
        m_reply = nullptr;
        deleteLater();
    });
}

JSReply::~JSReply()
{
    // The budget gets back the bytes this answer reserved, whichever path ended it.
    if (m_context.budget) {
        m_context.budget->giveBack(m_reserved);
    }
}

void JSReply::failLater(Context context, const QString& callback, QNetworkReply::NetworkError code)
{
    // Queued, so the callback runs from the event loop and not inside the caller that refused the
    // request.
    auto* reply = new JSReply(nullptr, callback, std::move(context));
    QMetaObject::invokeMethod(
        reply, [reply, code] { reply->on_error(code); }, Qt::QueuedConnection);
}

void JSReply::on_readyRead()
{
    takeAnswer();
}

bool JSReply::takeAnswer()
{
    // TooLarge fails as UnknownContentError; any other failure to take the answer fails as
    // ProtocolFailure.
    if (!m_answer.take(m_reply)) {
        refuse(m_answer.state() == BoundedAnswer::TooLarge ? QNetworkReply::UnknownContentError
                                                           : QNetworkReply::ProtocolFailure,
               m_answer.failure(QStringLiteral("answer")));
        return false;
    }
    const qint64 held = m_answer.body().size();
    // Only the growth is taken from the budget. For example, with 100 bytes reserved and 300 now
    // held, 200 more are asked for; m_reserved then becomes 300.
    if (m_context.budget && held > m_reserved) {
        if (!m_context.budget->take(held - m_reserved)) {
            refuse(QNetworkReply::UnknownContentError,
                   QStringLiteral("the answers held at once are larger than %1 bytes")
                       .arg(m_context.budget->limit()));
            return false;
        }
        m_reserved = held;
    }
    return true;
}

void JSReply::on_replyFinished()
{
    log(QStringLiteral("on_HttpSendFinished"));
    QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        target = m_reply->url().resolved(target);
        log("Status text changing redirected: " + utilities::shownAddress(target));
        QNetworkAccessManager* manager = m_reply->manager();
        // With no policy, every redirect is refused. A target that is not a web address fails as
        // ProtocolUnknownError, and a web address the policy refuses fails as ContentAccessDenied.
        if (!isWebUrl(target) || !m_context.policy ||
            !m_context.policy->mayReach(target, "JSReply redirect")) {
            log("JSReply: refusing a redirect to " + utilities::shownAddress(target));
            on_error(isWebUrl(target) ? QNetworkReply::ContentAccessDenied
                                      : QNetworkReply::ProtocolUnknownError);
            return;
        }
        if (m_redirects >= download::kMaxRedirects) {
            on_error(QNetworkReply::TooManyRedirectsError);
            return;
        }
        // The new reply owns itself and answers the same callback. Releasing this one does not
        // call the callback, so the callback is still called once in all.
        new JSReply(manager->get(download::requestForEncodedAnswer(QNetworkRequest(target))),
                    m_callback, m_context, m_redirects + 1);
        release();
        return;
    }
    if (!takeAnswer()) {
        return;
    }
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    // Completeness is checked only on a reply without an error.
    if (!failed && !m_answer.complete()) {
        refuse(QNetworkReply::RemoteHostClosedError,
               QStringLiteral("the encoded answer was cut short"));
        return;
    }
    QString body = utilities::latin1UpToNul(m_answer.takeBody());
    if (failed) {
        log(QStringLiteral("User data retrieving failed: %1").arg(m_reply->error()));
        log(QStringLiteral("Error description: %1 characters").arg(body.size()));
        // On an error, the page gets callback(0, '') and the log gets only the length of the body.
        call(QStringLiteral("%1(0, '');").arg(m_callback));
    } else {
        // Answers of a site's programming interface carry session tokens and
        // keys: the log gets their length, never their text.
        log(QStringLiteral("Incoming data = %1 characters").arg(body.size()));
        body.remove(QLatin1Char('\n'));
        answer(std::move(body));
    }
    release();
}

// The body reaches the callback once, as a string the callback call reads
// from the bridge, not copied into the text of the call.
void JSReply::answer(QString body)
{
    const QString loggable =
        QStringLiteral("%1(1, <%2 characters>);").arg(m_callback).arg(body.size());
    // Without a holder, the body is escaped into the text of the call itself.
    if (!m_context.holdAnswer) {
        call(QStringLiteral("%1(1, '%2');").arg(m_callback, escapeForJavaScriptString(body)),
             loggable);
        return;
    }
    m_context.holdAnswer(std::move(body));
    call(QStringLiteral("%1(1, %2);").arg(m_callback, QLatin1String(kHandOver)), loggable);
    // An empty text takes back anything the call did not read.
    m_context.holdAnswer(QString());
}

void JSReply::refuse(QNetworkReply::NetworkError code, const QString& why)
{
    log("JSReply::refuse: " + why + ": " + utilities::shownAddress(m_reply->url()));
    QNetworkReply* reply = m_reply;
    // The reply is disconnected before the abort, so the signals the abort sends never reach this
    // object; on_error then answers the page and deletes the object.
    reply->disconnect(this);
    if (!reply->isFinished()) {
        reply->abort();
    }
    on_error(code);
}

void JSReply::on_error(QNetworkReply::NetworkError code)
{
    log(QStringLiteral("JSReply error = %1").arg(code));
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Drops whatever body is still held.
    m_answer.takeBody();
    call(QStringLiteral("%1(%2, '%3');")
             .arg(m_callback, QStringLiteral("false"), QString::number(code)));
    deleteLater();
}

void JSReply::call(const QString& call, const QString& loggable)
{
    QWebFrame* frame = m_context.document.frame();
    // frame() returns null once the frame has loaded another document or closed, so a late answer
    // never reaches another page.
    if (frame == nullptr) {
        log(QStringLiteral("JSReply: the document that made the request has gone; its answer "
                           "is dropped"));
        return;
    }
    log("call js = " + (loggable.isNull() ? call : loggable));
    frame->evaluateJavaScript(call);
}

void JSReply::log(const QString& line) const
{
    if (m_context.policy) {
        m_context.policy->write(line);
    } else {
        download::writeLine(download::LineLog(), line);
    }
}

void JSReply::release()
{
    // The reply is deleted later rather than at once, because this may run from inside one of its
    // own signals.
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    deleteLater();
}
