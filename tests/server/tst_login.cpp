#include <memory>

#include <QApplication>
#include <QDomElement>
#include <QFile>
#include <QSignalSpy>
#include <QNetworkRequest>
#include <QNetworkReply>
#include <QtTest>

#include "logcapture.h"
#include "login/loginexchange.h"
#include "servercommunicator.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "testhttpserver.h"
#include "utilities/utilities.h"

using server_communications::ServerCommunicator;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;

namespace {

// The roots the exchange hands over, besides applying them as the program does.
QStringList g_appliedRoots;

void recordAndApply(const QDomElement& root)
{
    g_appliedRoots.append(root.tagName());
    applyLoginResponse(root);
}

const QByteArray kProlog = R"(<?xml version="1.0" encoding="UTF-8"?>)";

QByteArray acceptedReply(const QByteArray& samples)
{
    return kProlog +
           "<login_reply><properties>"
           "<property name=\"SampleURLs\"><value>" +
           samples +
           "</value></property></properties>"
           "<providers><provider name=\"site.example\"><value>http://127.0.0.1/site.js</value>"
           "</provider></providers></login_reply>";
}

bool repeatArmed(const ServerCommunicator& communicator)
{
    const auto* timer = communicator.findChild<QTimer*>(QStringLiteral("reconnectTimer"));
    return timer && timer->isActive();
}

QString configText()
{
    QFile file(utilities::dataDirectory() + QStringLiteral("config.xml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class LoginExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void outcomes_data();
    void outcomes();
    void requestGoesOutExactly();
    void lateReplyAfterTheTimeOut();
    void otherRepliesOfTheManagerAreNotTheLogin();
    void repeatedLogins_data();
    void repeatedLogins();
    void reservedAddressFailsAtOnce();

private:
    // What the exchange wrote to the log during this test.
    int countMessages(const QString& part) const { return m_log->text().count(part); }
    QString loginUrl() const { return m_server.url(QStringLiteral("/login")).toString(); }

    TestHttpServer m_server;
    std::unique_ptr<testsupport::LogCapture> m_log;
};

void LoginExchangeTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_server.listen());
}

void LoginExchangeTest::init()
{
    m_log.reset();
    m_log = std::make_unique<testsupport::LogCapture>();
    g_appliedRoots.clear();
    m_server.clearRequests();
    settings::RemoteSettings_SampleURLs.setValue(QString());
}

void LoginExchangeTest::outcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("succeeded");

    // Non-ASCII text in UTF-8 must come through as it was sent.
    const QByteArray samples = "http://127.0.0.1/Gr\xc3\xbc\xc3\x9f"
                               "e http://127.0.0.1/two";
    QTest::newRow("accepted") << 200 << acceptedReply(samples) << 1 << true;
    QTest::newRow("accepted without a prolog")
        << 200 << acceptedReply(samples).mid(kProlog.size()) << 1 << true;
    QTest::newRow("prolog spelled otherwise goes to the parser")
        << 200
        << "<?xml version='1.0' encoding='UTF-8'?>" + acceptedReply(samples).mid(kProlog.size())
        << 1 << true;
    QTest::newRow("refused at depth")
        << 200
        << QByteArray("<login_reply><properties><property name=\"SampleURLs\"><value>x</value>"
                      "</property></properties><auto_update><a><login_forbidden/></a>"
                      "</auto_update></login_reply>")
        << 0 << false;
    QTest::newRow("not XML") << 200 << QByteArray("Service temporarily down") << 1 << false;
    QTest::newRow("empty body") << 200 << QByteArray() << 1 << false;
    QTest::newRow("other root") << 200 << QByteArray("<login_answer><properties/></login_answer>")
                                << 1 << false;
    QTest::newRow("server error") << 500 << acceptedReply(samples) << 0 << false;
    QTest::newRow("not found") << 404 << acceptedReply(samples) << 0 << false;
}

void LoginExchangeTest::outcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(bool, succeeded);

    HttpRoute route = HttpRoute::ok(body, "text/xml");
    route.status = status;
    m_server.setRoute("/login", route);

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        result);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(communicator.loginSucceeded(), succeeded);
    QCOMPARE(g_appliedRoots,
             succeeded ? QStringList{QStringLiteral("login_reply")} : QStringList());
    QCOMPARE(repeatArmed(communicator), succeeded);
    QCOMPARE(countMessages(QStringLiteral("Posted update request to ") + loginUrl()), 1);
    if (succeeded) {
        QCOMPARE(settings::RemoteSettings_SampleURLs.value(),
                 QStringLiteral("http://127.0.0.1/Grüße http://127.0.0.1/two"));
        QCOMPARE(settings::SiteStrategies.value().value(QStringLiteral("site.example")).toString(),
                 QStringLiteral("http://127.0.0.1/site.js"));
        // The reply callback saved the storages at once.
        QVERIFY(configText().contains(QStringLiteral("Grüße")));
        // The reply is logged as the parsed document, indented by one.
        QCOMPARE(countMessages(QStringLiteral("Server Returned:\n")), 1);
        QCOMPARE(countMessages(QStringLiteral("\n<login_reply>\n <properties>\n")), 1);
    } else {
        QCOMPARE(settings::RemoteSettings_SampleURLs.value(), QString());
    }
}

void LoginExchangeTest::requestGoesOutExactly()
{
    m_server.setRoute("/login", HttpRoute::ok("<login_reply/>", "text/xml"));
    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    const QString request = QStringLiteral("<login_request><a>x&amp;y</a><b>1+2 %41</b>"
                                           "<c>caf\u00e9</c></login_request>");
    QCOMPARE(communicator.start(request, loginUrl(), 840, &recordAndApply), 1);

    const QList<testsupport::HttpRequest> requests = m_server.requestsFor("/login");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().header("Content-Type"),
             QByteArray("application/x-www-form-urlencoded"));
    // Neither percent-encoded nor escaped: "&", "+" and "%" go as they are,
    // and the text as Latin-1.
    QCOMPARE(requests.first().body, QByteArray("&XML=<login_request><a>x&amp;y</a><b>1+2 %41</b>"
                                               "<c>caf\xe9</c></login_request>"));
    QCOMPARE(countMessages(
                 QStringLiteral("Posted update request to %1: &XML=%2").arg(loginUrl(), request)),
             1);
}

void LoginExchangeTest::lateReplyAfterTheTimeOut()
{
    HttpRoute held = HttpRoute::ok(acceptedReply("http://127.0.0.1/late"), "text/xml");
    held.held = true;
    m_server.setRoute("/login", held);

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    communicator.setRequestTimeout(50);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(countMessages(QStringLiteral("ServerCommunicator::on_httpTimeout")), 1);
    QVERIFY(!communicator.loginSucceeded());

    // The request was not aborted: its reply is still applied when it comes,
    // but it arms no repeat since nobody waits for it any more.
    QTRY_COMPARE(m_server.heldCount(), 1);
    m_server.releaseHeld();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(g_appliedRoots, QStringList{QStringLiteral("login_reply")});
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(), QStringLiteral("http://127.0.0.1/late"));
    QVERIFY(communicator.loginSucceeded());
    QVERIFY(!repeatArmed(communicator));
    QCOMPARE(countMessages(QStringLiteral("ServerCommunicator::on_httpTimeout")), 1);
}

void LoginExchangeTest::otherRepliesOfTheManagerAreNotTheLogin()
{
    HttpRoute held = HttpRoute::ok(acceptedReply("http://127.0.0.1/own"), "text/xml");
    held.held = true;
    m_server.setRoute("/login", held);
    m_server.setRoute("/other", HttpRoute::ok("<login_answer/>", "text/xml"));

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    // While the login waits, another request of the same manager (as the
    // statistics upload is) finishes first; only then does the login answer.
    connect(&m_server, &TestHttpServer::requestReceived, &communicator,
            [&](const testsupport::HttpRequest& request) {
                if (request.path != "/login") {
                    return;
                }
                QNetworkReply* other = communicator.networkAccessManager()->get(
                    QNetworkRequest(m_server.url(QStringLiteral("/other"))));
                QObject::connect(other, &QNetworkReply::finished, &communicator, [&, other] {
                    other->deleteLater();
                    m_server.releaseHeld();
                });
            });
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(communicator.loginSucceeded());
    QCOMPARE(g_appliedRoots, QStringList{QStringLiteral("login_reply")});
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(), QStringLiteral("http://127.0.0.1/own"));
}

void LoginExchangeTest::repeatedLogins_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("applied");
    QTest::addColumn<int>("timeOuts");

    QTest::newRow("accepted repeats, then an error")
        << QStringList{"accept", "accept", "accept", "error"} << 3 << 0;
    QTest::newRow("accepted repeats, then a refusal")
        << QStringList{"accept", "accept", "refuse"} << 2 << 0;
    QTest::newRow("accepted repeats, then a time-out")
        << QStringList{"accept", "accept", "accept", "hold"} << 3 << 1;
}

void LoginExchangeTest::repeatedLogins()
{
    QFETCH(QStringList, answers);
    QFETCH(int, applied);
    QFETCH(int, timeOuts);

    int requests = 0;
    m_server.setHandler("/login", [&](const testsupport::HttpRequest&) {
        const QString answer = answers.value(requests++);
        const QByteArray number = QByteArray::number(requests);
        HttpRoute route = HttpRoute::ok(answer == QLatin1String("refuse")
                                            ? "<login_reply><login_forbidden/></login_reply>"
                                            : acceptedReply(number),
                                        "text/xml");
        route.status = answer == QLatin1String("error") ? 500 : 200;
        route.held = answer == QLatin1String("hold");
        return route;
    });

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    communicator.setMillisecondsPerMinute(10);
    communicator.setRequestTimeout(2000);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    QCOMPARE(communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 3, &recordAndApply),
             1);
    // Minutes times the length of a minute.
    const auto* timer = communicator.findChild<QTimer*>(QStringLiteral("reconnectTimer"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 30);

    // Each exchange ends with one loginFinished; the first one that is not
    // accepted leaves the repeat stopped for the rest of the run.
    QTRY_COMPARE(finished.count(), answers.size());
    QCOMPARE(m_server.requestsFor("/login").size(), answers.size());
    QCOMPARE(g_appliedRoots.size(), applied);
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(), QString::number(applied));
    QCOMPARE(countMessages(QStringLiteral("ServerCommunicator::on_httpTimeout")), timeOuts);
    QVERIFY(!repeatArmed(communicator));
    QVERIFY(communicator.loginSucceeded());
}

void LoginExchangeTest::reservedAddressFailsAtOnce()
{
    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    const QString url = serverUrl(settings::LocalSettings_UpdateURL.value());
    QVERIFY(url.contains(QLatin1String(".invalid/")));

    // With the full 30 s guard: the exchange ends before any wait begins.
    QCOMPARE(communicator.start(QStringLiteral("<login_request/>"), url, 840, &recordAndApply), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(countMessages(QStringLiteral("Posted update request")), 0);
    QCOMPARE(countMessages(QStringLiteral("cannot exist")), 1);
    const auto* guard = communicator.findChild<QTimer*>(QStringLiteral("requestTimer"));
    QVERIFY(guard && !guard->isActive());
    QVERIFY(!communicator.loginSucceeded());
    QVERIFY(!repeatArmed(communicator));
}

QTEST_MAIN(LoginExchangeTest)
#include "tst_login.moc"
