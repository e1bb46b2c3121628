#include "jsreply.h"

#include <QDebug>
#include <QWebFrame>
#include <QWebPage>

#include "browser/dlstrategywebview.h"
#include "downloader/contentdecoder.h"
#include "utilities/utilities.h"

using download::detail::BoundedAnswer;

namespace {

// Redirects of one script request followed at most.
const int kMaxRedirects = 10;
const qint64 kReadBufferBytes = 1024 * 1024;

QString latin1UpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

QString escapeForJavaScriptString(const QString& text)
{
    QString escaped;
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

JSReply::JSReply(QWebPage* page, QNetworkReply* reply, const QString& callback,
                 AddressCheck mayFollow)
    : JSReply(page, reply, callback, std::move(mayFollow), 0)
{}

JSReply::JSReply(QWebPage* page, QNetworkReply* reply, const QString& callback,
                 AddressCheck mayFollow, int redirects)
    : m_page(page)
    , m_reply(reply)
    , m_callback(callback)
    , m_mayFollow(std::move(mayFollow))
    , m_redirects(redirects)
{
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

void JSReply::failLater(QWebPage* page, const QString& callback, QNetworkReply::NetworkError code)
{
    auto* reply = new JSReply(page, nullptr, callback, AddressCheck());
    QMetaObject::invokeMethod(
        reply, [reply, code] { reply->on_error(code); }, Qt::QueuedConnection);
}

void JSReply::on_readyRead()
{
    takeAnswer();
}

bool JSReply::takeAnswer()
{
    if (m_answer.take(m_reply)) {
        return true;
    }
    refuse(m_answer.state() == BoundedAnswer::TooLarge ? QNetworkReply::UnknownContentError
                                                       : QNetworkReply::ProtocolFailure,
           m_answer.failure(QStringLiteral("answer")));
    return false;
}

void JSReply::on_replyFinished()
{
    qDebug() << "on_HttpSendFinished";
    QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        qDebug().noquote() << "Status text changing redirected: " + target.toString();
        target = m_reply->url().resolved(target);
        QNetworkAccessManager* manager = m_reply->manager();
        if (!isWebUrl(target) || !m_mayFollow || !m_mayFollow(target)) {
            qDebug().noquote() << "JSReply: refusing a redirect to " +
                                      utilities::shownAddress(target);
            on_error(isWebUrl(target) ? QNetworkReply::ContentAccessDenied
                                      : QNetworkReply::ProtocolUnknownError);
            return;
        }
        if (m_redirects >= kMaxRedirects) {
            on_error(QNetworkReply::TooManyRedirectsError);
            return;
        }
        new JSReply(
            m_page,
            manager->get(download::detail::requestForEncodedAnswer(QNetworkRequest(target))),
            m_callback, m_mayFollow, m_redirects + 1);
        release();
        return;
    }
    if (!takeAnswer()) {
        return;
    }
    const bool failed = m_reply->error() != QNetworkReply::NoError;
    if (!failed && !m_answer.complete()) {
        refuse(QNetworkReply::RemoteHostClosedError,
               QStringLiteral("the encoded answer was cut short"));
        return;
    }
    const QString body = latin1UpToNul(m_answer.body());
    int ok = 1;
    QString text;
    if (failed) {
        qDebug().noquote()
            << QStringLiteral("User data retrieving failed: %1").arg(m_reply->error());
        qDebug().noquote() << QStringLiteral("Error description: %1 characters").arg(body.size());
        ok = 0;
    } else {
        text = body;
        // Answers of a site's programming interface carry session tokens and
        // keys: the log gets their length, never their text.
        qDebug().noquote() << QStringLiteral("Incoming data = %1 characters").arg(text.size());
    }
    text.remove(QLatin1Char('\n'));
    call(QStringLiteral("%1(%2, '%3');")
             .arg(m_callback, QString::number(ok), escapeForJavaScriptString(text)),
         QStringLiteral("%1(%2, <%3 characters>);")
             .arg(m_callback, QString::number(ok))
             .arg(text.size()));
    release();
}

void JSReply::refuse(QNetworkReply::NetworkError code, const QString& why)
{
    qWarning().noquote() << "JSReply::refuse: " + why + ": " +
                                utilities::shownAddress(m_reply->url());
    QNetworkReply* reply = m_reply;
    reply->disconnect(this);
    if (!reply->isFinished()) {
        reply->abort();
    }
    on_error(code);
}

void JSReply::on_error(QNetworkReply::NetworkError code)
{
    qDebug().noquote() << QStringLiteral("JSReply error = %1").arg(code);
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    call(QStringLiteral("%1(%2, '%3');")
             .arg(m_callback, QStringLiteral("false"), QString::number(code)));
    deleteLater();
}

void JSReply::call(const QString& call, const QString& loggable)
{
    if (m_page.isNull()) {
        return;
    }
    qDebug().noquote() << "call js = " + (loggable.isNull() ? call : loggable);
    m_page->currentFrame()->evaluateJavaScript(call);
}

void JSReply::release()
{
    if (m_reply != nullptr) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    deleteLater();
}
