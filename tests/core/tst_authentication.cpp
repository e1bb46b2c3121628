/*
 * Tests AuthenticationHelper, which turns Qt authentication requests into login questions and
 * limits how many questions of each kind it asks. LoginAnswerer plays the user by handling the
 * helper's authNeedLogin signal. Both objects live in one thread, so the connection is direct and
 * the answer is already in the QAuthenticator when authenticationRequired or
 * proxyAuthenticationRequired returns. The unit cases call the helper directly and then read the
 * authenticator. The network cases put TestHttpServer behind a QNetworkAccessManager, as a server
 * or as a proxy, and check the reply's error, the question asked and how many requests arrived.
 */
#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include "testhttpserver.h"
#include "utilities/authenticationhelper.h"
#include "utilities/credentials.h"

using testsupport::HttpRequest;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;
using utilities::AuthenticationHelper;
using utilities::Credentials;
using utilities::ICredentialsRetriever;

namespace {

// Stands in for the login dialog: answers with a fixed record, or says
// nothing at all, as a cancelled dialog does.
class LoginAnswerer : public QObject
{
public:
    explicit LoginAnswerer(AuthenticationHelper* helper)
    {
        // Connected without a connection type, so inside one thread the slot runs during the emit,
        // and the tests can read its effects as soon as the helper call returns.
        connect(helper, &AuthenticationHelper::authNeedLogin, this, &LoginAnswerer::answer);
    }

    // Counts and keeps every question, cancelled ones included; on cancel setCredentials is never
    // called, which is how a dismissed dialog is modelled.
    void answer(ICredentialsRetriever* retriever)
    {
        ++asked;
        question = retriever->question();
        if (!cancel) {
            retriever->setCredentials(credentials);
        }
    }

    // The record given as the answer; user and pass match what guarded accepts, and the tests
    // replace the password to feed a wrong one.
    Credentials credentials{QStringLiteral("site"), QStringLiteral("user"), QStringLiteral("pass")};
    bool cancel = false;
    // How many times the helper emitted authNeedLogin; compared with the number of requests that
    // were answered.
    int asked = 0;
    // The last question seen, so a test can check the host it names and its proxy flag.
    utilities::CredentialsQuestion question;
};

// A route that wants Basic credentials user/pass in the named header and
// otherwise answers with the given challenge.
TestHttpServer::Handler guarded(const QByteArray& header, int status, const QByteArray& challenge)
{
    // Captures the three arguments by value because the handler is called long after this function
    // has returned.
    return [=](const HttpRequest& request) {
        // Only this exact header value passes; a missing header or any other value falls through
        // to the challenge.
        if (request.header(header) == "Basic " + QByteArray("user:pass").toBase64()) {
            return HttpRoute::ok("secret content", "application/octet-stream");
        }
        HttpRoute route = HttpRoute::ok("<html>denied</html>");
        // The tests below use 401 with WWW-Authenticate for a server and 407 with
        // Proxy-Authenticate for a proxy.
        route.status = status;
        route.withHeader(challenge, "Basic realm=\"fennow\"");
        return route;
    };
}

} // namespace

class AuthenticationTest : public QObject
{
    Q_OBJECT

private slots:
    void credentialsDefaults();
    void countersLimitQuestions_data();
    void countersLimitQuestions();
    void cancelledAnswerGivesEmptyCredentials();

    void serverAuthentication_data();
    void serverAuthentication();
    void proxyAuthentication_data();
    void proxyAuthentication();
};

// Checks that a default-built Credentials and a filled one both keep remember set, and that a
// CredentialsRetriever hands back exactly what setCredentials stored, remember flag included.
void AuthenticationTest::credentialsDefaults()
{
    const Credentials empty;
    QVERIFY(empty.host.isEmpty() && empty.login.isEmpty() && empty.password.isEmpty());
    QVERIFY(empty.remember);

    const Credentials given(QStringLiteral("h"), QStringLiteral("l"), QStringLiteral("p"));
    QCOMPARE(given.host, QStringLiteral("h"));
    QCOMPARE(given.login, QStringLiteral("l"));
    QCOMPARE(given.password, QStringLiteral("p"));
    QVERIFY(given.remember);

    utilities::CredentialsRetriever retriever;
    QVERIFY(retriever.credentials().login.isEmpty());
    QVERIFY(retriever.credentials().remember);
    Credentials answer = given;
    answer.remember = false;
    retriever.setCredentials(answer);
    QCOMPARE(retriever.credentials().host, QStringLiteral("h"));
    QCOMPARE(retriever.credentials().password, QStringLiteral("p"));
    QVERIFY(!retriever.credentials().remember);
}

// Each row runs its request string in order and expects one digit per request, with proxy and
// server attempts counted apart. In "two server attempts" (0 proxy, 2 server), "ssps" gives 1 and
// 1 for the first two server requests. The proxy request gives 0 because its count is 0, and the
// third server request gives 0 because both server attempts are used.
void AuthenticationTest::countersLimitQuestions_data()
{
    QTest::addColumn<int>("proxyAttempts");
    QTest::addColumn<int>("serverAttempts");
    // 's' a server request, 'p' a proxy request
    QTest::addColumn<QString>("requests");
    // '1' the request was answered, '0' it was left alone
    QTest::addColumn<QString>("answered");

    QTest::newRow("server asks twice") << 1 << 1 << "ss"
                                       << "10";
    QTest::newRow("proxy asks twice") << 1 << 1 << "pp"
                                      << "10";
    QTest::newRow("kinds count apart") << 1 << 1 << "psps"
                                       << "1100";
    QTest::newRow("server first") << 1 << 1 << "spsp"
                                  << "1100";
    QTest::newRow("zero never asks") << 0 << 0 << "spsp"
                                     << "0000";
    QTest::newRow("negative never asks") << -1 << -5 << "sp"
                                         << "00";
    QTest::newRow("two server attempts") << 0 << 2 << "ssps"
                                         << "1100";
}

// Builds the digit string from what the helper did to a fresh authenticator for each request. It
// then checks that the answerer was asked exactly once per answer, so an unanswered request never
// reached the dialog either.
void AuthenticationTest::countersLimitQuestions()
{
    QFETCH(int, proxyAttempts);
    QFETCH(int, serverAttempts);
    QFETCH(QString, requests);
    QFETCH(QString, answered);

    AuthenticationHelper helper(proxyAttempts, serverAttempts);
    LoginAnswerer answerer(&helper);
    QString result;
    for (const QChar kind : requests) {
        QAuthenticator authenticator;
        // A marker user, so that leaving the authenticator alone can be told apart from clearing
        // it.
        authenticator.setUser(QStringLiteral("untouched"));
        if (kind == QLatin1Char('s')) {
            helper.authenticationRequired(&authenticator);
        } else {
            helper.proxyAuthenticationRequired(&authenticator);
        }
        const bool wasAnswered = authenticator.user() == QLatin1String("user") &&
                                 authenticator.password() == QLatin1String("pass");
        // The helper may only fill in user and pass or leave everything alone; any other change,
        // such as clearing the user, fails here.
        QVERIFY(wasAnswered || authenticator.user() == QLatin1String("untouched"));
        result += wasAnswered ? QLatin1Char('1') : QLatin1Char('0');
    }
    QCOMPARE(result, answered);
    QCOMPARE(answerer.asked, int(answered.count(QLatin1Char('1'))));
}

void AuthenticationTest::cancelledAnswerGivesEmptyCredentials()
{
    // A cancelled answer still clears the authenticator and uses up the single server attempt.
    AuthenticationHelper helper(1, 1);
    LoginAnswerer answerer(&helper);
    answerer.cancel = true;

    QAuthenticator authenticator;
    authenticator.setUser(QStringLiteral("old user"));
    authenticator.setPassword(QStringLiteral("old password"));
    helper.authenticationRequired(&authenticator);
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(authenticator.user(), QString());
    QCOMPARE(authenticator.password(), QString());

    // The question of that kind is used up even though nothing was given.
    answerer.cancel = false;
    QAuthenticator again;
    // No question is emitted for this call, so the fresh authenticator stays empty and asked stays
    // at 1.
    helper.authenticationRequired(&again);
    QCOMPARE(answerer.asked, 1);
    QVERIFY(again.user().isEmpty());
}

void AuthenticationTest::serverAuthentication_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    // requests is the number of requests the server saw: the unauthenticated one, plus one retry
    // whenever credentials were set.
    QTest::addColumn<int>("requests");

    QTest::newRow("right password") << "pass" << false << QNetworkReply::NoError << 2;
    // The server asks again; the used-up question leaves that unanswered.
    QTest::newRow("wrong password")
        << "wrong" << false << QNetworkReply::AuthenticationRequiredError << 2;
    // After a cancel the helper leaves empty credentials, and the test expects no second request
    // to reach the server.
    QTest::newRow("cancelled") << "" << true << QNetworkReply::AuthenticationRequiredError << 1;
}

void AuthenticationTest::serverAuthentication()
{
    QFETCH(QString, password);
    QFETCH(bool, cancel);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, requests);

    TestHttpServer server;
    QVERIFY(server.listen());
    server.setHandler("/private", guarded("Authorization", 401, "WWW-Authenticate"));

    QNetworkAccessManager manager;
    AuthenticationHelper helper(1, 1);
    LoginAnswerer answerer(&helper);
    answerer.credentials.password = password;
    answerer.cancel = cancel;
    // helper is the context object, so the connection ends when helper does; the reply's host is
    // passed so the question can name it.
    connect(&manager, &QNetworkAccessManager::authenticationRequired, &helper,
            [&helper](QNetworkReply* reply, QAuthenticator* authenticator) {
                helper.authenticationRequired(authenticator, reply->url().host());
            });

    QNetworkReply* reply = manager.get(QNetworkRequest(server.url("/private")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), error);
    // Asked once in every row: the retry after a wrong password finds no server attempt left.
    QCOMPARE(answerer.asked, 1);
    // The question names who asks, for the user to see.
    QCOMPARE(answerer.question.host, QStringLiteral("127.0.0.1"));
    QVERIFY(!answerer.question.proxy);
    QCOMPARE(server.requests().size(), requests);
    if (error == QNetworkReply::NoError) {
        // The body is read only on success, because a failed row's reply carries the denial page
        // instead.
        QCOMPARE(reply->readAll(), QByteArray("secret content"));
    }
    reply->deleteLater();
}

void AuthenticationTest::proxyAuthentication_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    QTest::newRow("right password") << "pass" << QNetworkReply::NoError;
    QTest::newRow("wrong password") << "wrong" << QNetworkReply::ProxyAuthenticationRequiredError;
}

void AuthenticationTest::proxyAuthentication()
{
    QFETCH(QString, password);
    QFETCH(QNetworkReply::NetworkError, error);

    // The test server plays the proxy of the remote host.
    TestHttpServer proxy;
    QVERIFY(proxy.listen());
    proxy.setHandler("/file",
                     guarded("Proxy-Authorization", 407, "Proxy-Authenticate"));

    QNetworkAccessManager manager;
    // Every request of this manager goes to the test server as an HTTP proxy, including the
    // request for the remote host in the URL.
    manager.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    AuthenticationHelper helper(1, 1);
    LoginAnswerer answerer(&helper);
    answerer.credentials.password = password;
    connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &helper,
            [&helper](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                helper.proxyAuthenticationRequired(authenticator, proxy.hostName());
            });
    // A server question must not be answered from the proxy's attempt.
    bool serverAsked = false;
    // helper is again the context object; the flag records any server challenge, which this
    // proxy-only exchange must not produce.
    connect(&manager, &QNetworkAccessManager::authenticationRequired, &helper,
            [&serverAsked](QNetworkReply*, QAuthenticator*) { serverAsked = true; });

    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl("http://fennow.invalid/file")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // With the wrong password the proxy challenges again; the single proxy attempt is used up, so
    // the reply ends with ProxyAuthenticationRequiredError.
    QCOMPARE(reply->error(), error);
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(answerer.question.host, QStringLiteral("127.0.0.1"));
    QVERIFY(answerer.question.proxy);
    QVERIFY(!serverAsked);
    // At least one request must have reached the proxy; how many depends on whether a retry was
    // sent.
    QVERIFY(!proxy.requests().isEmpty());
    reply->deleteLater();
}

// Starts the tests under a QCoreApplication, with no GUI, which the network access manager and the
// signal spies' waits run on.
QTEST_GUILESS_MAIN(AuthenticationTest)
#include "tst_authentication.moc"
