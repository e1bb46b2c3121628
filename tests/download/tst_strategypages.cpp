/*
 * Drives each HTML site page (depositfiles, keep2share, filefactory, uploadgig, 4shared) through a
 * StrategyFlow against the shared test server. Each test first fills the server with routes and
 * handlers that imitate the host's programming interface and pages. It then builds a flow from the
 * page's resource path, with or without an account, starts it on a server address and waits up to
 * kSettleMs for it to settle. Finally it checks the link, premium flag, file name, error or shown
 * page, and the requests the server recorded. Handlers give the good answer only for the expected
 * method, fields, tokens or cookies, so a wrong request turns into an error answer or a different
 * page.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebView>
#include <QtTest>

#include "strategyflow.h"
#include "testhttpserver.h"

using testsupport::HttpRequest;
using testsupport::HttpRoute;

namespace strategytest {

namespace {

// Parses the request body as a JSON object. A body that is not a JSON object gives an empty
// object, so every field lookup comes back empty and the handler falls through to its error
// answer.
QJsonObject jsonBody(const HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Each site page against a small imitation of its host's programming
// interface and pages.
class StrategyPagesTest : public StrategyTestCase
{
    Q_OBJECT

private slots:
    void depositfilesPremiumAsksTheInterface();
    void depositfilesMissingFileFails();
    void depositfilesRefusedLoginFails();
    void depositfilesWithoutAccountShowsTheSitePage();
    void keep2sharePremiumAsksTheInterface();
    void keep2shareUnavailableFileFails();
    void keep2shareUnexpectedAnswerShowsTheSitePage();
    void keep2shareNetworkFailureIsRetried();
    void filefactoryPremiumSignsInAndGetsTheFile();
    void filefactoryFreeWaitsForTheLink();
    void uploadgigPremiumSignsInForThePremiumLink();
    void uploadgigWithoutAccountShowsTheSitePage();
    void foursharedSignsInAndWaitsOnTheDownloadPage();
    void foursharedWithoutAccountShowsTheSitePage();
    void httpLinkOfARemoteSiteLogsInOverHttps_data();
    void httpLinkOfARemoteSiteLogsInOverHttps();

private:
    // Shared checks and site setups: each setup installs its handlers on m_server before the test
    // builds its flow, and a later setRoute in a test can override one of them.
    void verifySitePageShown(const StrategyFlow& flow, const QString& path);
    void depositfilesSite(const QByteArray& loginAnswer, const QByteArray& linkAnswer);
    void keep2shareSite(const QByteArray& fileInfo);
};

// The site page hands the user the host's own page.
void StrategyPagesTest::verifySitePageShown(const StrategyFlow& flow, const QString& path)
{
    // The message carries the link and error, so a flow that ended when it should have shown the
    // page reports how it ended.
    QVERIFY2(!flow.ended(), qPrintable(QStringLiteral("ended with link %1, error %2 %3")
                                           .arg(flow.link)
                                           .arg(flow.errorCode)
                                           .arg(flow.errorText)));
    QVERIFY(shownPage() != nullptr);
    // QTRY_COMPARE waits, because the shown page may still be loading the host's address when the
    // flow settles.
    QTRY_COMPARE(shownPage()->url().path(), path);
    // Checked again after the wait, so the flow did not end while the page was loading.
    QVERIFY(!flow.ended());
}

void StrategyPagesTest::depositfilesSite(const QByteArray& loginAnswer,
                                         const QByteArray& linkAnswer)
{
    // Login succeeds only for a POST whose form carries kLogin and kPassword; it then returns the
    // answer the test passed in, and any other request gets LoginInvalid.
    m_server->setHandler("/api/user/login", [=](const HttpRequest& request) {
        if (request.method == "POST" && formField(request.body, "login") == kLogin &&
            formField(request.body, "password") == kPassword) {
            return json(loginAnswer);
        }
        return json(R"({"status": "Error", "error": "LoginInvalid"})");
    });
    // Token and file id are read from the request target, not the body, so the page must put them
    // in the query; a wrong token or id gets TokenInvalid.
    m_server->setHandler("/api/download/file", [=](const HttpRequest& request) {
        if (formField(request.target, "token") == "t0k" &&
            formField(request.target, "file_id") == "df12") {
            return json(linkAnswer);
        }
        return json(R"({"status": "Error", "error": "TokenInvalid"})");
    });
    // The file address itself serves the host page, which is what the flow shows when it cannot
    // use the interface.
    m_server->setRoute("/files/df12", page(fixture(QStringLiteral("hostpage.html"))));
}

void StrategyPagesTest::depositfilesPremiumAsksTheInterface()
{
    // The download_url is built from base(), so the link points back at the test server, e.g.
    // base() + "/dl/df12/fixture.rar".
    depositfilesSite(R"({"status": "OK", "data": {"token": "t0k", "mode": "gold"}})",
                     R"({"status": "OK", "data": {"download_url": ")" + base().toUtf8() +
                         R"(/dl/df12/fixture.rar", "file_name": "fixture.rar"}})");
    StrategyFlow flow(QStringLiteral(":/depositfiles.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/files/df12")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.link, base() + QStringLiteral("/dl/df12/fixture.rar"));
    QCOMPARE(flow.premium, true);
    QCOMPARE(flow.fileName, QStringLiteral("fixture.rar"));
    verifyPasswordNotLogged();
}

void StrategyPagesTest::depositfilesMissingFileFails()
{
    // Login works but the download answer is FileDoesNotExist, which must become error code 1 with
    // the text "File not found".
    depositfilesSite(R"({"status": "OK", "data": {"token": "t0k", "mode": "gold"}})",
                     R"({"status": "Error", "error": "FileDoesNotExist"})");
    StrategyFlow flow(QStringLiteral(":/depositfiles.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/files/df12")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.errorCode, 1);
    QCOMPARE(flow.errorText, QStringLiteral("File not found"));
}

void StrategyPagesTest::depositfilesRefusedLoginFails()
{
    // The link answer "{}" is never reached: with the password "wrong" the login handler answers
    // LoginInvalid, and the error text carries that code.
    depositfilesSite(R"({"status": "OK", "data": {"token": "t0k", "mode": "gold"}})", "{}");
    StrategyFlow flow(QStringLiteral(":/depositfiles.html"), kLogin, QStringLiteral("wrong"));
    flow.start(m_server->url(QStringLiteral("/files/df12")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.errorCode, 1);
    QCOMPARE(flow.errorText, QStringLiteral("Login failed: LoginInvalid"));
    // After a refused login the page must not go on to ask for the link.
    QVERIFY(m_server->requestsFor("/api/download/file").isEmpty());
}

// The free download needs a captcha: the site's page, in English.
void StrategyPagesTest::depositfilesWithoutAccountShowsTheSitePage()
{
    // Both interface answers are empty; without an account the page must not use them at all.
    depositfilesSite("{}", "{}");
    // A flow built from the resource path alone has no account.
    StrategyFlow flow(QStringLiteral(":/depositfiles.html"));
    flow.start(m_server->url(QStringLiteral("/files/df12")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    verifySitePageShown(flow, QStringLiteral("/files/df12"));
    const QList<HttpRequest> asked = m_server->requestsFor("/files/df12");
    QCOMPARE(asked.size(), 1);
    // The one request for the file page must carry the language cookie that asks for English.
    QVERIFY(hasCookie(asked.first(), "lang_current=en"));
    QVERIFY(m_server->requestsFor("/api/user/login").isEmpty());
}

void StrategyPagesTest::keep2shareSite(const QByteArray& fileInfo)
{
    // The interface takes JSON only.
    auto isJson = [](const HttpRequest& request) {
        // Every interface call must be a POST with a JSON content type; anything else gets the
        // error answer.
        return request.method == "POST" && request.header("Content-Type") == "application/json";
    };
    // Login answers with the token "k2t" only for the right account; the other calls check for
    // that token.
    m_server->setHandler("/api/v2/login", [=](const HttpRequest& request) {
        const QJsonObject params = jsonBody(request);
        if (isJson(request) && params.value("username").toString() == kLogin &&
            params.value("password").toString() == kPassword) {
            return json(R"({"status": "success", "code": 200, "auth_token": "k2t"})");
        }
        return json(R"({"status": "error", "code": 406, "message": "Invalid login or password"})");
    });
    m_server->setHandler("/api/v2/getFilesInfo", [=](const HttpRequest& request) {
        const QJsonObject params = jsonBody(request);
        if (isJson(request) && params.value("auth_token").toString() == "k2t" &&
            params.value("ids").toArray().first().toString() == "k2f") {
            return json(fileInfo);
        }
        return json(R"({"status": "error", "code": 400})");
    });
    // Built once outside the handler and captured by copy, so the getUrl answer points back at the
    // test server.
    const QByteArray link = base().toUtf8() + "/dl/k2f/fixture.mkv";
    m_server->setHandler("/api/v2/getUrl", [=](const HttpRequest& request) {
        const QJsonObject params = jsonBody(request);
        if (isJson(request) && params.value("auth_token").toString() == "k2t" &&
            params.value("file_id").toString() == "k2f") {
            return json(R"({"status": "success", "url": ")" + link + "\"}");
        }
        return json(R"({"status": "error", "code": 400})");
    });
    m_server->setRoute("/file/k2f/fixture.mkv", page(fixture(QStringLiteral("hostpage.html"))));
}

void StrategyPagesTest::keep2sharePremiumAsksTheInterface()
{
    keep2shareSite(R"({"status": "success", "files": [{"id": "k2f", "name": "fixture.mkv",
                       "is_available": true, "access": "premium"}]})");
    StrategyFlow flow(QStringLiteral(":/keep2share.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/file/k2f/fixture.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.link, base() + QStringLiteral("/dl/k2f/fixture.mkv"));
    QCOMPARE(flow.premium, true);
    QCOMPARE(flow.fileName, QStringLiteral("fixture.mkv"));
    verifyPasswordNotLogged();
}

void StrategyPagesTest::keep2shareUnavailableFileFails()
{
    keep2shareSite(R"({"status": "success", "files": [{"id": "k2f", "name": "fixture.mkv",
                       "is_available": false}]})");
    StrategyFlow flow(QStringLiteral(":/keep2share.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/file/k2f/fixture.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.errorCode, 1);
    QCOMPARE(flow.errorText, QStringLiteral("File not found"));
    QVERIFY(m_server->requestsFor("/api/v2/getUrl").isEmpty());
}

// An answer the page does not understand leaves the user with the site's
// page rather than a hang.
void StrategyPagesTest::keep2shareUnexpectedAnswerShowsTheSitePage()
{
    keep2shareSite("{}");
    // The login address now answers with an HTML page instead of JSON, so the page gets an answer
    // it cannot read.
    m_server->setRoute("/api/v2/login", page("<html><body>Maintenance</body></html>"));
    StrategyFlow flow(QStringLiteral(":/keep2share.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/file/k2f/fixture.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    verifySitePageShown(flow, QStringLiteral("/file/k2f/fixture.mkv"));
}

// A request that the network drops ends with the error that the task
// retries later, not with a script error.
void StrategyPagesTest::keep2shareNetworkFailureIsRetried()
{
    keep2shareSite("{}");
    // The answer would be a good login, but the route is set to drop it.
    HttpRoute dropped = json(R"({"status": "success", "auth_token": "k2t"})");
    // dropAfter at 0 makes the network drop the login request, per the comment above.
    dropped.dropAfter = 0;
    m_server->setRoute("/api/v2/login", dropped);
    StrategyFlow flow(QStringLiteral(":/keep2share.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/file/k2f/fixture.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    // Code 2 is the retried error; the error tests elsewhere use 1 for a final failure.
    QCOMPARE(flow.errorCode, 2);
}

void StrategyPagesTest::filefactoryPremiumSignsInAndGetsTheFile()
{
    const QByteArray freePage = fixture(QStringLiteral("filefactory-free.html"));
    // The sign-in form uses the fields loginEmail and loginPassword; on success loggedIn is given
    // the next address and the auth cookie.
    m_server->setHandler("/member/signin.php", [](const HttpRequest& request) {
        if (request.method == "POST" && formField(request.body, "loginEmail") == kLogin &&
            formField(request.body, "loginPassword") == kPassword) {
            return loggedIn("/account/", "auth=ff5");
        }
        return page("<html><body>Sign in failed</body></html>");
    });
    m_server->setRoute("/account/", page("<html><body>Welcome back</body></html>"));
    // With the auth cookie the file page redirects to the premium file; without it the free page
    // is served.
    m_server->setHandler("/file/ff1/fixture.zip", [=](const HttpRequest& request) {
        return hasCookie(request, "auth=ff5") ? HttpRoute::redirect("/get/premium/fixture.zip")
                                              : page(freePage);
    });
    m_server->setRoute("/get/premium/fixture.zip", strategytest::file("fixture.zip"));
    StrategyFlow flow(QStringLiteral(":/filefactory.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/file/ff1/fixture.zip")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    // Signed in, the file page leads straight to the file.
    QCOMPARE(flow.replyUrl.path(), QStringLiteral("/get/premium/fixture.zip"));
    // The flow ended on the file's reply itself, so it is checked by reply address and content
    // type rather than by link.
    QCOMPARE(flow.replyType, QByteArray("application/octet-stream"));
    verifyPasswordNotLogged();
}

void StrategyPagesTest::filefactoryFreeWaitsForTheLink()
{
    // Only the free page is served, and no sign-in route exists.
    m_server->setRoute("/file/ff1/fixture.zip",
                       page(fixture(QStringLiteral("filefactory-free.html"))));
    StrategyFlow flow(QStringLiteral(":/filefactory.html"));
    flow.start(m_server->url(QStringLiteral("/file/ff1/fixture.zip")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.link, base() + QStringLiteral("/get/free/fixture.zip"));
    QCOMPARE(flow.premium, false);
    QCOMPARE(flow.fileName, QStringLiteral("fixture.zip"));
    // A non-empty remaining list shows the page counted down before giving the link.
    QVERIFY(!flow.remaining.isEmpty());
    // With no account, the page must never try to sign in.
    QVERIFY(m_server->requestsFor("/member/signin.php").isEmpty());
}

void StrategyPagesTest::uploadgigPremiumSignsInForThePremiumLink()
{
    const QByteArray hostPage = fixture(QStringLiteral("hostpage.html"));
    const QByteArray premiumPage = fixture(QStringLiteral("uploadgig-premium.html"));
    // The login form sets the cookie firewall=csrf7, whose value the login must send back.
    m_server->setRoute("/login/form", page("<html><body><form></form></body></html>")
                                          .withHeader("Set-Cookie", "firewall=csrf7; path=/"));
    m_server->setHandler("/login/do_login", [](const HttpRequest& request) {
        // The form's token goes back with the login, as the site's own form
        // sends it.
        if (request.method == "POST" && formField(request.body, "csrf_tester") == "csrf7" &&
            request.header("X-Requested-With") == "XMLHttpRequest" &&
            formField(request.body, "email") == kLogin &&
            formField(request.body, "pass") == kPassword) {
            // The session cookie set here is what makes the file address serve the premium page.
            return json(R"({"state": "1"})").withHeader("Set-Cookie", "session=ug; path=/");
        }
        return json(R"({"state": "0"})");
    });
    m_server->setHandler("/file/ug5/fixture.7z", [=](const HttpRequest& request) {
        // The file page depends only on the session cookie: the premium page with it, the plain
        // host page without it.
        return page(hasCookie(request, "session=ug") ? premiumPage : hostPage);
    });
    StrategyFlow flow(QStringLiteral(":/uploadgig.html"), kLogin, kPassword);
    flow.start(m_server->url(QStringLiteral("/file/ug5/fixture.7z")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.link, base() + QStringLiteral("/pd/ug5/fixture.7z"));
    QCOMPARE(flow.premium, true);
    QCOMPARE(flow.fileName, QStringLiteral("fixture.7z"));
    verifyPasswordNotLogged();
}

void StrategyPagesTest::uploadgigWithoutAccountShowsTheSitePage()
{
    m_server->setRoute("/file/ug5/fixture.7z", page(fixture(QStringLiteral("hostpage.html"))));
    StrategyFlow flow(QStringLiteral(":/uploadgig.html"));
    flow.start(m_server->url(QStringLiteral("/file/ug5/fixture.7z")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    verifySitePageShown(flow, QStringLiteral("/file/ug5/fixture.7z"));
    // Without an account the login form must never be fetched.
    QVERIFY(m_server->requestsFor("/login/form").isEmpty());
}

void StrategyPagesTest::foursharedSignsInAndWaitsOnTheDownloadPage()
{
    m_server->setHandler("/web/login", [](const HttpRequest& request) {
        // Sign-in sets the Login cookie only for a POST with the right account; a wrong password
        // still answers with a page, just without the cookie.
        if (request.method == "POST" && formField(request.body, "login") == kLogin &&
            formField(request.body, "password") == kPassword) {
            return page("<html><body>Welcome</body></html>")
                .withHeader("Set-Cookie", "Login=4711; path=/");
        }
        return page("<html><body>Wrong password</body></html>");
    });
    m_server->setRoute("/get/sh4/fixture.pdf.html",
                       page(fixture(QStringLiteral("4shared-get.html"))));
    StrategyFlow flow(QStringLiteral(":/4shared.html"), kLogin, kPassword);
    // The flow starts at the /office/ address, while only the /get/ download page has a route; the
    // page must find its way there.
    flow.start(m_server->url(QStringLiteral("/office/sh4/fixture.pdf.html")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    QCOMPARE(flow.link, base() + QStringLiteral("/download/sh4/fixture.pdf"));
    QCOMPARE(flow.premium, true);
    QCOMPARE(flow.fileName, QStringLiteral("fixture.pdf"));
    QVERIFY(!flow.remaining.isEmpty());
    // The download page came in the background, signed in and in English.
    const QList<HttpRequest> asked = m_server->requestsFor("/get/sh4/fixture.pdf.html");
    QCOMPARE(asked.size(), 1);
    QVERIFY(hasCookie(asked.first(), "Login=4711"));
    QVERIFY(hasCookie(asked.first(), "4langcookie=en"));
    // The download page was fetched without being shown, so no page is left for the user.
    QVERIFY(shownPage() == nullptr);
    verifyPasswordNotLogged();
}

void StrategyPagesTest::foursharedWithoutAccountShowsTheSitePage()
{
    m_server->setRoute("/office/sh4/fixture.pdf.html",
                       page(fixture(QStringLiteral("hostpage.html"))));
    StrategyFlow flow(QStringLiteral(":/4shared.html"));
    flow.start(m_server->url(QStringLiteral("/office/sh4/fixture.pdf.html")));
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);
    verifySitePageShown(flow, QStringLiteral("/office/sh4/fixture.pdf.html"));
    QVERIFY(m_server->requestsFor("/web/login").isEmpty());
}

void StrategyPagesTest::httpLinkOfARemoteSiteLogsInOverHttps_data()
{
    QTest::addColumn<QString>("strategy");
    QTest::addColumn<QString>("path");
    // Each row gives a site page and the path of its file address on the test server.
    QTest::newRow("depositfiles") << ":/depositfiles.html"
                                  << "/files/df12";
    QTest::newRow("keep2share") << ":/keep2share.html"
                                << "/file/k2f/fixture.mkv";
    QTest::newRow("filefactory") << ":/filefactory.html"
                                 << "/file/ff1/fixture.zip";
    QTest::newRow("uploadgig") << ":/uploadgig.html"
                               << "/file/ug5/fixture.7z";
    QTest::newRow("4shared") << ":/4shared.html"
                             << "/office/sh4/fixture.pdf.html";
}

// An http link of a site that is not this machine: the site page talks to
// the site, account and all, over https only. The test server stands for the
// remote host as the program's proxy; it refuses the https tunnel, so every
// request to the site fails before anything is sent through it.
void StrategyPagesTest::httpLinkOfARemoteSiteLogsInOverHttps()
{
    QFETCH(QString, strategy);
    QFETCH(QString, path);
    const QString host = QStringLiteral("files.test");
    // Makes the test server the program's proxy for the life of this test, so requests for
    // files.test reach it.
    const testsupport::ServerAsProxy proxy(*m_server);
    // If anything reached the file address as plain http, this page would answer; the checks below
    // are on what was sent.
    m_server->setHandler(path.toUtf8(), [](const HttpRequest&) {
        return page("<html><body>the site's page</body></html>");
    });

    // The flow is told that files.test is the site's host.
    StrategyFlow flow(strategy, kLogin, kPassword, host);
    QUrl link = m_server->url(path);
    link.setHost(host);
    flow.start(link);
    QTRY_VERIFY_WITH_TIMEOUT(flow.settled(), kSettleMs);

    // The target a tunnel request names, host and port, e.g. "files.test:54321" for port 54321;
    // requests for it show the page asked for https.
    const QByteArray tunnel = host.toUtf8() + ':' + QByteArray::number(m_server->port());
    QVERIFY(!m_server->requestsFor(tunnel).isEmpty());
    // The account in plain, percent-encoded and base64 form, so it is caught however it was packed
    // into a request.
    const QList<QByteArray> accountForms = {kLogin.toUtf8(),
                                            kPassword.toUtf8(),
                                            QUrl::toPercentEncoding(kLogin),
                                            QUrl::toPercentEncoding(kPassword),
                                            kLogin.toUtf8().toBase64(),
                                            kPassword.toUtf8().toBase64()};
    // No recorded request, of any kind, may carry the login or password in its target or body.
    for (const HttpRequest& request : m_server->requests()) {
        for (const QByteArray& form : accountForms) {
            QVERIFY2(!request.target.contains(form) && !request.body.contains(form),
                     request.method + ' ' + request.target);
        }
    }
    verifyPasswordNotLogged();
}

} // namespace strategytest

QTEST_MAIN(strategytest::StrategyPagesTest)
#include "tst_strategypages.moc"
