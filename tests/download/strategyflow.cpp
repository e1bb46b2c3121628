/*
 * Shared machinery for the strategy tests: fixture pages with the test server's address put in,
 * ready-made routes, parsers for form fields and cookies, and a process-wide handler that records
 * every debug line. StrategyFlow drives one DLStrategyWebView and copies each result signal into
 * fields that ended() and settled() poll. StrategyTestCase gives each test function a fresh
 * listening server and an emptied message list.
 */
#include "strategyflow.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QTest>
#include <QWebView>

#include "accounts/siteaccounts.h"
#include "browser/dlstrategywebview.h"
#include "network/sharedcookiejar.h"

using testsupport::HttpRequest;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;

namespace strategytest {

namespace {

const QString kTestHost = QStringLiteral("127.0.0.1");

// Qt may call the message handler from any thread, so the list is only touched under this mutex.
QMutex messageMutex;
QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&messageMutex);
        capturedMessages.append(message);
    }
    // The message is forwarded after the lock is released, so the earlier handler still prints it
    // without holding the mutex.
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

QString baseAddress(const TestHttpServer& server)
{
    return QStringLiteral("http://") + server.hostAndPort();
}

QByteArray fixture(const QString& name, const TestHttpServer& server,
                   const QList<QPair<QByteArray, QByteArray>>& replacements)
{
    // A missing fixture aborts the whole test run through qFatal, not just the current test.
    QFile file(QStringLiteral(":/strategyfixtures/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("fixture %s is missing", qPrintable(name));
    }
    QByteArray text = file.readAll();
    // @BASE@ is replaced before the caller's pairs, which then apply in order, so a pair whose
    // search text contains @BASE@ no longer matches anything.
    text.replace("@BASE@", baseAddress(server).toUtf8());
    for (const auto& replacement : replacements) {
        text.replace(replacement.first, replacement.second);
    }
    return text;
}

HttpRoute page(const QByteArray& body)
{
    return HttpRoute::ok(body, "text/html; charset=utf-8").withHeader("Cache-Control", "no-store");
}

HttpRoute json(const QByteArray& body)
{
    return HttpRoute::ok(body, "application/json").withHeader("Cache-Control", "no-store");
}

HttpRoute file(const QByteArray& name)
{
    // Every file route serves the same 4096 pattern bytes; only the quoted name in
    // Content-Disposition differs.
    return HttpRoute::ok(TestHttpServer::patternBytes(0, 4096), "application/octet-stream")
        .withHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

HttpRoute loggedIn(const QByteArray& location, const QByteArray& cookie)
{
    // Callers pass only name=value; path=/ makes the cookie come back with every path of the host.
    return HttpRoute::redirect(location).withHeader("Set-Cookie", cookie + "; path=/");
}

QString formField(const QByteArray& body, const QString& name)
{
    QByteArray query = body;
    // Everything up to the first '?' is dropped, so both a request target and a bare form body can
    // be parsed.
    const int start = query.indexOf('?');
    if (start >= 0) {
        query = query.mid(start + 1);
    }
    for (QByteArray field : query.split('&')) {
        // '+' becomes a space before percent-decoding, so an encoded %2B still yields '+'. For
        // example, pass=s3cret%26pa%3Dss+w0rd gives kPassword. A field without '=' is skipped, and
        // the first match wins.
        field.replace('+', ' ');
        const int equals = field.indexOf('=');
        const QByteArray key = QByteArray::fromPercentEncoding(field.left(equals));
        if (equals >= 0 && QString::fromUtf8(key) == name) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(equals + 1)));
        }
    }
    return QString();
}

bool hasCookie(const HttpRequest& request, const QByteArray& cookie)
{
    for (const QByteArray& part : request.header("Cookie").split(';')) {
        // Each part is trimmed and compared whole as name=value, so srv=42 matches "a=1; srv=42"
        // but not "srv=420".
        if (part.trimmed() == cookie) {
            return true;
        }
    }
    return false;
}

QStringList messages()
{
    QMutexLocker lock(&messageMutex);
    return capturedMessages;
}

void clearMessages()
{
    QMutexLocker lock(&messageMutex);
    capturedMessages.clear();
}

void captureMessages()
{
    previousHandler = qInstallMessageHandler(recordMessage);
}

QWebView* shownPage()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<QWebView*>(widget);
        if (view != nullptr && view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

StrategyFlow::StrategyFlow(const QString& strategy, const QString& login, const QString& password,
                           const QString& host)
    : m_strategies(settings::SiteStrategies,
                   QVariantMap{{host.isEmpty() ? kTestHost : host, strategy}})
    , m_accounts(settings::TempSiteSettings, settings::TempSiteSettings.value())
    , m_browser(new DLStrategyWebView)
{
    if (!login.isEmpty()) {
        utilities::Credentials account(host.isEmpty() ? kTestHost : host, login, password);
        account.remember = false;
        setSiteAccount(account);
    }
    DLStrategyWebView* browser = m_browser.get();
    // qOverload picks between the two StartDownload signals. Each handler overwrites its fields,
    // so a repeated signal leaves the latest values; the reply overload keeps only the address and
    // content type.
    connect(browser, qOverload<const QString&, bool>(&DLStrategyWebView::StartDownload), this,
            [this](const QString& url, bool isPremium) {
                link = url;
                premium = isPremium;
            });
    connect(browser, qOverload<QNetworkReply*>(&DLStrategyWebView::StartDownload), this,
            [this](QNetworkReply* reply) {
                replyUrl = reply->url();
                replyType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            });
    connect(browser, &DLStrategyWebView::SetFileName, this,
            [this](const QString& name) { fileName = name; });
    connect(browser, &DLStrategyWebView::ErrorHappened, this,
            [this](utilities::ErrorCode::ERROR_CODES code, const QString& text) {
                errorCode = code;
                errorText = text;
            });
    connect(browser, &DLStrategyWebView::RemainingTimeChange, this,
            [this](int seconds) { remaining.append(seconds); });
}

StrategyFlow::~StrategyFlow()
{
    // The browser is stopped, and its deferred deletion is run at once, so it is gone before
    // windows close and cookies are cleared. The settings are restored afterwards, as the members
    // are destroyed.
    m_browser->stopAll();
    m_browser.release()->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        widget->close();
    }
    sharedCookieJar.setAllCookies({});
}

void StrategyFlow::start(const QUrl& url)
{
    m_browser->start(url, QString());
}

bool StrategyFlow::ended() const
{
    // A file name or countdown alone does not end the flow; only a link, a valid reply address or
    // a nonzero error code does.
    return !link.isEmpty() || replyUrl.isValid() || errorCode != 0;
}

bool StrategyFlow::settled() const
{
    // A visible QWebView also counts, so a poll stops once a page is on screen even without a
    // result.
    return ended() || shownPage() != nullptr;
}

QString StrategyTestCase::base() const
{
    return baseAddress(*m_server);
}

QByteArray StrategyTestCase::fixture(const QString& name) const
{
    return strategytest::fixture(name, *m_server);
}

void StrategyTestCase::verifyPasswordNotLogged()
{
    const QString log = messages().join(QLatin1Char('\n'));
    // The encoded form checked is the one toPercentEncoding gives: s3cret%26pa%3Dss%20w0rd.
    QVERIFY(!log.contains(kPassword));
    QVERIFY(!log.contains(QString::fromLatin1(QUrl::toPercentEncoding(kPassword))));
}

void StrategyTestCase::initTestCase()
{
    captureMessages();
}

void StrategyTestCase::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
    // The list is cleared after listen, so each test function starts with no lines, including any
    // from the server's start-up.
    clearMessages();
}

void StrategyTestCase::cleanup()
{
    m_server.reset();
}

} // namespace strategytest
