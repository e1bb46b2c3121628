/*
 * Checks the test HTTP server by fetching from it with a QNetworkAccessManager, and with a plain
 * POSIX socket where Qt cannot tell two endings apart. Each test starts its own server on a
 * loopback port, sets routes and then compares the body, status and network error against the
 * server's request log and counters. The _data functions feed rows to the test of the same name,
 * and fetch is the shared helper that sends one GET and waits for its end. The one manager lives
 * for the whole run and gets its redirect policy in initTestCase, before any test.
 */
#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include "testhttpserver.h"

using testsupport::HttpRoute;
using testsupport::TestHttpServer;

// The shared test server is what every network test stands on: check that it
// answers ranges, drops and rates as the tests expect.
class TestHttpServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void servesRangesAndLogsRequests_data();
    void servesRangesAndLogsRequests();
    void dropAfterClosesEarly();
    void dropClosesOrResets_data();
    void dropClosesOrResets();
    void refusesConnectionsUntilTold();
    void otherLoopbackAddress();
    void generatedBodyHonoursRanges();
    void heldResponseWaitsForRelease();
    void stalledResponseIsReleasedOrDropped_data();
    void stalledResponseIsReleasedOrDropped();
    void chunkedAndMadeBodies_data();
    void chunkedAndMadeBodies();

private:
    QByteArray fetch(const QUrl& url, const QByteArray& range, int* status,
                     QNetworkReply::NetworkError* error = nullptr);

    // One manager for every test: each test's server has its own port, so replies never mix.
    QNetworkAccessManager m_manager;
};

void TestHttpServerTest::initTestCase()
{
    // With manual redirects a 3xx answer comes back as it is, so fetch reports the status of the
    // route itself.
    m_manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Sends a GET and waits up to ten seconds for it to finish. The wait's result is not checked, so a
// timeout shows up in the caller's comparisons: the status reads as 0 (an unset attribute's toInt)
// and the body holds whatever came.
QByteArray TestHttpServerTest::fetch(const QUrl& url, const QByteArray& range, int* status,
                                     QNetworkReply::NetworkError* error)
{
    QNetworkRequest request(url);
    // An empty range sends no Range header, so the route answers with its whole body.
    if (!range.isEmpty()) {
        request.setRawHeader("Range", range);
    }
    QNetworkReply* reply = m_manager.get(request);
    // The reply can only finish while the event loop runs, which first happens inside wait, so the
    // spy is in place in time.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != nullptr) {
        *error = reply->error();
    }
    const QByteArray body = reply->readAll();
    // The body is copied out before the reply is handed to deleteLater.
    reply->deleteLater();
    return body;
}

void TestHttpServerTest::servesRangesAndLogsRequests_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("whole") << QByteArray() << 200 << QByteArray("0123456789");
    // bytes=4- on the 10-byte body "0123456789" gives bytes 4 to 9, "456789".
    QTest::newRow("open range") << QByteArray("bytes=4-") << 206 << QByteArray("456789");
    // Both ends are inclusive, so bytes=2-3 gives two bytes, "23".
    QTest::newRow("closed range") << QByteArray("bytes=2-3") << 206 << QByteArray("23");
    // Offset 10 equals the body length, so no byte qualifies: 416 with an empty body.
    QTest::newRow("past the end") << QByteArray("bytes=10-") << 416 << QByteArray();
}

void TestHttpServerTest::servesRangesAndLogsRequests()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/file", HttpRoute::ok("0123456789", "application/octet-stream"));

    int gotStatus = 0;
    // The query checks that path drops it while target keeps it.
    QCOMPARE(fetch(server.url("/file?x=1"), range, &gotStatus), body);
    QCOMPARE(gotStatus, status);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().path, QByteArray("/file"));
    QCOMPARE(server.requests().first().target, QByteArray("/file?x=1"));
    // A lower-case name finds the "Range" header fetch sent; in the "whole" row no header exists
    // and an empty value is expected.
    QCOMPARE(server.requests().first().header("range"), range);
}

void TestHttpServerTest::dropAfterClosesEarly()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute route = HttpRoute::ok(QByteArray(1000, 'x'), "application/octet-stream");
    route.dropAfter = 100;
    // At 4000 bytes per second the 100 bytes before the drop take about 25 ms. The 200 status
    // still arrives because the headers leave before the drop.
    route.bytesPerSecond = 4000;
    server.setRoute("/big", route);

    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    const QByteArray body = fetch(server.url("/big"), QByteArray(), &status, &error);
    QCOMPARE(status, 200);
    QCOMPARE(body.size(), 100);
    QCOMPARE(error, QNetworkReply::RemoteHostClosedError);
}

void TestHttpServerTest::dropClosesOrResets_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("stalled");
    QTest::newRow("close") << false << false;
    QTest::newRow("reset") << true << false;
    QTest::newRow("close after a stall") << false << true;
    QTest::newRow("reset after a stall") << true << true;
}

// The network layer reads a reset as a close, so a plain socket tells them
// apart: the bytes before the drop arrive, then the end or the reset.
void TestHttpServerTest::dropClosesOrResets()
{
    QFETCH(bool, reset);
    QFETCH(bool, stalled);
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute route = HttpRoute::ok(QByteArray(1000, 'x'), "application/octet-stream");
    (stalled ? route.stallAfter : route.dropAfter) = 100;
    route.resetOnDrop = reset;
    server.setRoute("/big", route);

    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(client >= 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray request = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
    QCOMPARE(::send(client, request.constData(), size_t(request.size()), 0),
             ssize_t(request.size()));

    QByteArray received;
    // readSome is polled by the QTRY macros, which run the event loop between calls so the server
    // can write. MSG_DONTWAIT keeps recv from blocking that loop. It returns true once the end is
    // known or the 100 body bytes have come; after an end it reads no more.
    int end = -1; // 0 for a close, else the error of the reset
    const auto readSome = [&] {
        if (end >= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            received.append(buffer, int(got));
        } else if (got == 0) {
            end = 0;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            end = errno;
        }
        return end >= 0 || received.endsWith(QByteArray(100, 'x'));
    };
    // First wait: the bytes before the drop or stall are in.
    QTRY_VERIFY(readSome());
    if (stalled) {
        // The stall is checked on the server's side before it is dropped, so dropStalled has
        // something to close.
        QTRY_COMPARE(server.stalledCount(), 1);
        server.dropStalled();
    }
    QTRY_VERIFY(readSome() && end >= 0);
    ::close(client);
    QVERIFY(received.endsWith("\r\n\r\n" + QByteArray(100, 'x')));
    // recv returns 0 after a FIN and fails with ECONNRESET after an RST.
    QCOMPARE(end, reset ? ECONNRESET : 0);
}

// A server that goes down after an answer: the next client is refused, and
// the server comes back at the same address.
void TestHttpServerTest::refusesConnectionsUntilTold()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    const QUrl url = server.url("/file");
    HttpRoute route = HttpRoute::ok("0123456789", "application/octet-stream");
    route.dropAfter = 4;
    // dropAfter 4 gives "0123"; refuseAfterwards makes the next fetch meet a refused connection,
    // which never reaches the request log, so it still holds one entry.
    route.refuseAfterwards = true;
    server.setRoute("/file", route);

    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QCOMPARE(fetch(url, QByteArray(), &status, &error), QByteArray("0123"));
    QCOMPARE(error, QNetworkReply::RemoteHostClosedError);
    fetch(url, QByteArray(), &status, &error);
    QCOMPARE(error, QNetworkReply::ConnectionRefusedError);
    QCOMPARE(server.requests().size(), 1);

    // Listening again at the same port keeps the URL unchanged.
    QVERIFY(server.acceptConnections());
    QCOMPARE(server.url("/file"), url);
    // A new plain route replaces the one that drops and refuses, so the next answer is complete:
    // bytes=4- gives 206 and "456789".
    server.setRoute("/file", HttpRoute::ok("0123456789", "application/octet-stream"));
    QCOMPARE(fetch(url, "bytes=4-", &status, &error), QByteArray("456789"));
    QCOMPARE(status, 206);
}

void TestHttpServerTest::otherLoopbackAddress()
{
    TestHttpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    server.setRoute("/", HttpRoute::ok("second host"));
    int status = 0;
    QCOMPARE(fetch(server.url(), QByteArray(), &status), QByteArray("second host"));
    // localAddress is the address the connection arrived at, here the second loopback address.
    QCOMPARE(server.requests().first().localAddress, QHostAddress(QStringLiteral("127.0.0.2")));
}

void TestHttpServerTest::generatedBodyHonoursRanges()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute route;
    // 3 * 1024 * 1024 = 3145728 bytes, made while sending.
    route.patternLength = 3 * 1024 * 1024;
    route.withHeader("Content-Type", "application/octet-stream");
    server.setRoute("/generated", route);

    const QByteArray expected = TestHttpServer::patternBytes(0, route.patternLength);
    // Byte 251 is 251 % 251 = 0 and byte 252 is 1: the pattern starts again after 251 bytes.
    QCOMPARE(expected.at(251), char(0));
    QCOMPARE(expected.at(252), char(1));
    int status = 0;
    QCOMPARE(fetch(server.url("/generated"), QByteArray(), &status), expected);
    QCOMPARE(status, 200);
    // bytes=1000- gives the last 3144728 bytes, mid(1000) of the full pattern.
    QCOMPARE(fetch(server.url("/generated"), "bytes=1000-", &status), expected.mid(1000));
    QCOMPARE(status, 206);
}

void TestHttpServerTest::heldResponseWaitsForRelease()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute route = HttpRoute::ok("late");
    route.held = true;
    server.setRoute("/held", route);

    QNetworkReply* reply = m_manager.get(QNetworkRequest(server.url("/held")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A held count of 1 shows the request arrived; the empty spy shows no answer has left.
    QTRY_COMPARE(server.heldCount(), 1);
    QVERIFY(finished.isEmpty());
    server.releaseHeld();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.heldCount(), 0);
    QCOMPARE(reply->readAll(), QByteArray("late"));
    reply->deleteLater();
}

void TestHttpServerTest::stalledResponseIsReleasedOrDropped_data()
{
    QTest::addColumn<bool>("generated");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("drop");
    QTest::newRow("body") << false << qint64(0) << false;
    QTest::newRow("generated body") << true << qint64(0) << false;
    // At 400000 bytes per second the 30000 bytes before the stall take about 75 ms.
    QTest::newRow("body at a rate") << false << qint64(400000) << false;
    QTest::newRow("dropped") << false << qint64(0) << true;
}

void TestHttpServerTest::stalledResponseIsReleasedOrDropped()
{
    QFETCH(bool, generated);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, drop);
    const QByteArray body = TestHttpServer::patternBytes(0, 100000);
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute route = HttpRoute::ok(generated ? QByteArray() : body, "application/octet-stream");
    if (generated) {
        route.patternLength = body.size();
    }
    // The stall comes after 30000 of the 100000 body bytes.
    route.stallAfter = 30000;
    route.bytesPerSecond = bytesPerSecond;
    server.setRoute("/stalls", route);

    QNetworkReply* reply = m_manager.get(QNetworkRequest(server.url("/stalls")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QByteArray received;
    // readyRead drains the reply as data comes, so received grows up to the stall.
    connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    // Exactly 30000: a stalled answer sends nothing more until released or dropped.
    QTRY_COMPARE(received.size(), 30000);
    QCOMPARE(server.stalledCount(), 1);
    QVERIFY(finished.isEmpty());

    if (drop) {
        server.dropStalled();
    } else {
        server.releaseStalled();
    }
    // Releasing or dropping takes the answer off the stalled list at once, before any more bytes
    // flow.
    QCOMPARE(server.stalledCount(), 0);
    QVERIFY(finished.wait(10000));
    // Picks up bytes that came before finished without a readyRead handled for them.
    received += reply->readAll();
    QCOMPARE(received, drop ? body.left(30000) : body);
    QCOMPARE(reply->error(), drop ? QNetworkReply::RemoteHostClosedError : QNetworkReply::NoError);
    reply->deleteLater();
}

// HttpRoute needs a metatype to be a QTest column, since QFETCH takes it out of a QVariant.
Q_DECLARE_METATYPE(testsupport::HttpRoute)

void TestHttpServerTest::chunkedAndMadeBodies_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<QByteArray>("body");

    // Makes a route whose bodyPieces gives "ab" pieces times and then an empty piece that ends the
    // body; 5 pieces give "ababababab".
    const auto made = [](int pieces, bool chunked) {
        HttpRoute route;
        route.chunked = chunked;
        // Each response counts its own pieces.
        route.bodyPieces = [pieces]() mutable {
            return pieces-- > 0 ? QByteArray("ab") : QByteArray();
        };
        return route;
    };
    const QByteArray pattern = TestHttpServer::patternBytes(0, 700 * 1024);

    // Ten bytes in chunks of 3 go as chunks of 3, 3, 3 and 1, then the last chunk.
    QTest::newRow("body in chunks of 3") << [] {
        HttpRoute route = HttpRoute::ok("0123456789");
        route.chunked = true;
        route.chunkSize = 3;
        return route;
    }() << QByteArray("0123456789");
    // An empty chunked body is only the last chunk.
    QTest::newRow("empty body, chunked") << [] {
        HttpRoute route = HttpRoute::ok(QByteArray());
        route.chunked = true;
        return route;
    }() << QByteArray();
    QTest::newRow("generated body in chunks of 1000") << [&] {
        HttpRoute route;
        // 700 * 1024 = 716800 bytes: 716 chunks of 1000, one of 800, then the last chunk.
        route.patternLength = pattern.size();
        route.chunked = true;
        route.chunkSize = 1000;
        return route;
    }() << pattern;
    // Without chunking and without Content-Length, the client reads the body until the connection
    // closes.
    QTest::newRow("made body") << made(5, false) << QByteArray("ababababab");
    QTest::newRow("made body, chunked") << made(5, true) << QByteArray("ababababab");
    // With 0 pieces the first call already returns the empty piece, so the body is empty.
    QTest::newRow("made body, nothing") << made(0, true) << QByteArray();
}

void TestHttpServerTest::chunkedAndMadeBodies()
{
    QFETCH(HttpRoute, route);
    QFETCH(QByteArray, body);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/body", route);

    // Twice: the second response makes its body afresh.
    for (int i = 0; i < 2; ++i) {
        QNetworkReply* reply = m_manager.get(QNetworkRequest(server.url("/body")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(reply->rawHeader("Transfer-Encoding"),
                 route.chunked ? QByteArray("chunked") : QByteArray());
        // Every row is chunked or has bodyPieces, and neither sends Content-Length.
        QCOMPARE(reply->hasRawHeader("Content-Length"), false);
        reply->deleteLater();
    }
}

// QTEST_MAIN builds the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestHttpServerTest)
#include "tst_testhttpserver.moc"
