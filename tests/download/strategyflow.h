#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "settings/definitions.h"
#include "temporarysetting.h"
#include "testhttpserver.h"

class DLStrategyWebView;
class QWebView;

namespace strategytest {

// "http://host:port" of the server, without a slash at the end.
QString baseAddress(const testsupport::TestHttpServer& server);

// A fixture file with "@BASE@" replaced by the server's address (no slash at
// the end) and any further replacements given.
QByteArray fixture(const QString& name, const testsupport::TestHttpServer& server,
                   const QList<QPair<QByteArray, QByteArray>>& replacements = {});

// A page route that no cache keeps, as the hosts' pages are.
testsupport::HttpRoute page(const QByteArray& body);
testsupport::HttpRoute json(const QByteArray& body);
// A file as a host serves it: not a page.
testsupport::HttpRoute file(const QByteArray& name);
// A redirect that sets a cookie, as a login answer does.
testsupport::HttpRoute loggedIn(const QByteArray& location, const QByteArray& cookie);

// The value of a form or query field, URL-decoded; empty when absent.
QString formField(const QByteArray& body, const QString& name);
bool hasCookie(const testsupport::HttpRequest& request, const QByteArray& cookie);

// Every debug message of the process since the last clearMessages().
QStringList messages();
void clearMessages();
void captureMessages();

// The page window the browser showed to the user, if any.
QWebView* shownPage();

// The account the flows log in with; the password holds characters that
// forms and addresses encode.
inline const QString kLogin = QStringLiteral("user@example.com");
inline const QString kPassword = QStringLiteral("s3cret&pa=ss w0rd");
// Long enough for a fixture's waits and the scripts' retries.
const int kSettleMs = 20000;

// What every strategy test shares: its own test server and an empty message
// log for each test function.
class StrategyTestCase : public QObject
{
    Q_OBJECT

protected:
    QString base() const;
    QByteArray fixture(const QString& name) const;
    // Neither the password nor its encoded form reached the debug log.
    void verifyPasswordNotLogged();

    std::unique_ptr<testsupport::TestHttpServer> m_server;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

// One scripted browser run on a link, with every result it reports. The
// strategy is put in charge of the host (the test server's, unless another
// is named) through the SiteStrategies setting; an account, when given, is
// stored for that host for this run only. The settings are restored and the
// cookies dropped at the end.
class StrategyFlow : public QObject
{
    Q_OBJECT

public:
    StrategyFlow(const QString& strategy, const QString& login = QString(),
                 const QString& password = QString(), const QString& host = QString());
    ~StrategyFlow() override;

    void start(const QUrl& url);
    // Something ended the job or the page was shown to the user.
    bool settled() const;
    bool ended() const;

    QString link;
    bool premium = false;
    QString fileName;
    QUrl replyUrl;
    QByteArray replyType;
    int errorCode = 0;
    QString errorText;
    QList<int> remaining;

private:
    testsupport::TemporaryValue<settings::Property<QVariantMap>, QVariantMap> m_strategies;
    testsupport::TemporaryValue<settings::MemoryProperty<QVariantMap>, QVariantMap> m_accounts;
    std::unique_ptr<DLStrategyWebView> m_browser;
};

} // namespace strategytest
