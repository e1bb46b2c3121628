/*
 * Tests the login exchange of ServerCommunicator against local HTTP and HTTPS test servers. Each
 * test sets a route or handler for /login and builds a communicator. It then calls start with a
 * request text, a URL, repeat minutes and recordAndApply as the reply callback. start has already
 * emitted loginFinished once when it returns, so the checks that follow are synchronous: the
 * returned result, loginSucceeded, whether the reconnect timer is armed, which settings were
 * applied, and what the captured log holds. Helpers in the anonymous namespace build reply bodies,
 * including gzip, zlib and raw deflate streams that unpack to far more than they take on the wire.
 * init gives every test a fresh log capture and cleared state, and initTestCase prepares the
 * servers, certificates and file system entries used by handSetCertificates.
 */
#include <memory>

#include <sys/stat.h>
#include <zlib.h>

#include <QApplication>
#include <QDomElement>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include "logcapture.h"
#include "login/loginexchange.h"
#include "residentgrowth.h"
#include "servercommunicator.h"
#include "serversettings.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "testcertificate.h"
#include "testhttpserver.h"
#include "utilities/utilities.h"

using server_communications::ServerCommunicator;
using testsupport::HttpRoute;
using testsupport::TestCertificate;
using testsupport::TestHttpServer;

// Lets HttpRoute be a QTest data column, so rows can carry whole routes and test functions can
// read them with QFETCH.
Q_DECLARE_METATYPE(testsupport::HttpRoute)

namespace {

// The roots the exchange hands over, besides applying them as the program does.
QStringList g_appliedRoots;

// Passed to start as the reply callback. Tests read g_appliedRoots to see whether a reply reached
// the callback, how often, and with which root element.
void recordAndApply(const QDomElement& root)
{
    // The tag is recorded before the reply is applied, so a reply that reaches the callback is
    // counted even if applying it changes nothing.
    g_appliedRoots.append(root.tagName());
    applyLoginResponse(root);
}

// Its size is used with mid() to strip exactly this prolog from acceptedReply output, giving
// bodies without a prolog or with a different one.
const QByteArray kProlog = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// extra goes into the root after the sections.
QByteArray acceptedReply(const QByteArray& samples, const QByteArray& extra = QByteArray())
{
    // The samples text becomes the SampleURLs property value, and the one provider maps
    // site.example to a script URL that outcomes reads back from SiteStrategies. For example,
    // acceptedReply("applied") sets SampleURLs to "applied", which is the value most hostile rows
    // expect when the reply is accepted.
    return kProlog +
           "<login_reply><properties>"
           "<property name=\"SampleURLs\"><value>" +
           samples +
           "</value></property></properties>"
           "<providers><provider name=\"site.example\"><value>http://127.0.0.1/site.js</value>"
           "</provider></providers>" +
           extra + "</login_reply>";
}

// A missing timer counts as not armed, so a communicator that never created its reconnect timer
// reads as not repeating.
bool repeatArmed(const ServerCommunicator& communicator)
{
    const auto* timer = communicator.findChild<QTimer*>(QStringLiteral("reconnectTimer"));
    return timer && timer->isActive();
}

QString configText()
{
    // Returns an empty string when the file cannot be opened, so a contains() check on it fails
    // instead of erroring.
    QFile file(utilities::dataDirectory() + QStringLiteral("config.xml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Raw deflate data of in, ended by a full flush (last = false) or as the end
// of the stream. After a full flush the compressor starts afresh, so such
// pieces decode one after the other, in any number.
QByteArray deflated(const QByteArray& in, bool last = false)
{
    // Negative window bits select raw deflate with no zlib header or checksum, so callers can wrap
    // the output in a gzip or zlib frame of their own; level 9 and memory level 9 give the highest
    // compression.
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return QByteArray();
    }
    // deflate is called only once, so the whole output must fit at the first try. deflateBound
    // covers the compressed data, and the extra 64 bytes leave room for the flush or end marker.
    QByteArray out(int(deflateBound(&stream, uLong(in.size()))) + 64, '\0');
    // zlib's next_in is not const, although deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // A full flush ends the piece on a byte boundary and resets the dictionary, which is what lets
    // identical pieces be concatenated. Z_FINISH instead writes the final block that ends the
    // stream.
    deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    // Keeps only the bytes written: the buffer size minus the output space deflate left unused.
    out.truncate(out.size() - int(stream.avail_out));
    deflateEnd(&stream);
    return out;
}

// 1 << 20 = 1,048,576 bytes.
const int kMiB = 1 << 20;
// What a refused login reply may add to the process. The address sanitizer
// keeps freed memory aside for a while, so there the process grows by all
// that passes through it.
#if defined(__SANITIZE_ADDRESS__)
const int kMaxGrowthMiB = 256;
#else
// Also the limit on resident growth in streamedAndCompressedReplies, where a 10 GiB bomb must not
// be unpacked into memory.
const int kMaxGrowthMiB = 24;
#endif

const QByteArray& mebibyteOfZeros()
{
    // Function-local static, so the 1 MiB buffer is built once and shared by every bomb builder
    // and checksum.
    static const QByteArray zeros(kMiB, '\0');
    return zeros;
}

// A raw deflate stream of that many MiB of zeros: about 1 KiB each.
QByteArray deflatedZeros(int mebibytes)
{
    // One fully flushed piece compresses a whole MiB of zeros, and repeating its bytes repeats the
    // data because every piece starts afresh. An empty Z_FINISH piece then closes the stream. For
    // example, 10,240 MiB yields roughly 10 MiB on the wire that unpack to 10 GiB.
    return deflated(mebibyteOfZeros()).repeated(mebibytes) + deflated(QByteArray(), true);
}

const char kGzipHeader[] = "\x1f\x8b\x08\0\0\0\0\0\x02\x03";
// Given explicitly because the literal holds zero bytes, and constructing a QByteArray from the
// pointer alone would stop at the first of them.
const int kGzipHeaderSize = 10;

// As a server sends it with Content-Encoding gzip.
QByteArray gzipBomb(int mebibytes)
{
    // The CRC-32 of one MiB of zeros is computed once. crc32_combine then extends the running CRC
    // by that block once per MiB, which avoids running the CRC over gigabytes.
    const uLong blockCrc =
        crc32(0, reinterpret_cast<const Bytef*>(mebibyteOfZeros().constData()), kMiB);
    // crc32 with a null buffer returns the CRC's starting value.
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < mebibytes; ++i) {
        crc = crc32_combine(crc, blockCrc, kMiB);
    }
    QByteArray trailer;
    QDataStream out(&trailer, QIODevice::WriteOnly);
    // The gzip trailer is little-endian: the CRC-32, then the unpacked size modulo 2^32. For
    // 10,240 MiB that size is 10,737,418,240, and the quint32 cast keeps 2,147,483,648.
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(crc) << quint32(quint64(mebibytes) * kMiB);
    return QByteArray(kGzipHeader, kGzipHeaderSize) + deflatedZeros(mebibytes) + trailer;
}

// A gzip stream that never ends: small login reply elements, a few at a
// time.
std::function<QByteArray()> endlessGzipElements()
{
    // Sixteen SampleURLs properties per piece keep each piece small while the decoded document
    // keeps growing.
    const QByteArray elements =
        QByteArray("<property name=\"SampleURLs\"><value>x</value></property>").repeated(16);
    // The first piece carries the gzip header and opens login_reply and properties. No piece ever
    // closes them or ends the deflate stream, so neither the XML nor the gzip stream is ever
    // complete.
    QByteArray next =
        QByteArray(kGzipHeader, kGzipHeaderSize) + deflated("<login_reply><properties>" + elements);
    const QByteArray more = deflated(elements);
    // The lambda is mutable and keeps its own copies. std::exchange returns the stored piece and
    // stores more in its place, so the first call yields the header piece and every later call
    // yields the same elements piece.
    return [next, more]() mutable { return std::exchange(next, more); };
}

// As a server sends it with Content-Encoding deflate (a zlib stream).
QByteArray deflateBomb(int mebibytes)
{
    // Adler-32 of one MiB of zeros, starting from 1, the Adler-32 starting value.
    const uLong blockAdler =
        adler32(1, reinterpret_cast<const Bytef*>(mebibyteOfZeros().constData()), kMiB);
    // Called with a null buffer, adler32 returns the starting value; adler32_combine then appends
    // one block per MiB.
    uLong adler = adler32(0, nullptr, 0);
    for (int i = 0; i < mebibytes; ++i) {
        adler = adler32_combine(adler, blockAdler, kMiB);
    }
    QByteArray trailer;
    QDataStream out(&trailer, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, which is the byte order of the zlib trailer's
    // Adler-32.
    out << quint32(adler);
    // Two header bytes, then the raw deflate data, then the checksum, forming a zlib stream as a
    // server sends it with Content-Encoding deflate.
    return QByteArray("\x78\xda") + deflatedZeros(mebibytes) + trailer;
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the rows that its test
// function of the same name fetches with QFETCH, once per row.
class LoginExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void requestGoesOutExactly();
    void timeOutEndsTheRequest();
    void hostileReplies_data();
    void hostileReplies();
    void streamedAndCompressedReplies_data();
    void streamedAndCompressedReplies();
    void otherRepliesOfTheManagerAreNotTheLogin();
    void repeatedLogins_data();
    void repeatedLogins();
    void reservedAddressFailsAtOnce();
    void handSetCertificates_data();
    void handSetCertificates();

private:
    // What the exchange wrote to the log during this test.
    int countMessages(const QString& part) const { return m_log->text().count(part); }
    // The path on the plain HTTP server whose route or handler each test sets.
    QString loginUrl() const { return m_server.url(QStringLiteral("/login")).toString(); }

    // Plain HTTP login server shared by all tests; routes are cleared after each test and recorded
    // requests before it.
    TestHttpServer m_server;
    // Replaced in init and in handSetCertificates, so counts see only what was logged since then.
    std::unique_ptr<testsupport::LogCapture> m_log;
    // An https login server and what its certificates are checked with.
    QTemporaryDir m_work;
    // Each certificate is created in its own folder under m_work and lives until the test case
    // ends.
    TestCertificate m_certificate;
    TestCertificate m_otherAuthority;
    TestCertificate m_expired;
    // Serves m_certificate on the default address, which the certificate names.
    TestHttpServer m_tlsServer;
    TestHttpServer m_wrongNameServer;
    TestHttpServer m_expiredServer;
    // Taken before any test changes trust, so handSetCertificates can put the default SSL
    // configuration back after each row.
    QSslConfiguration m_tlsDefaults;
};

void LoginExchangeTest::initTestCase()
{
    // Settings must be loaded before any test reads or writes them or starts an exchange.
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_server.listen());

    // Each TestCertificate is created into its own folder, so the folders must exist first.
    for (const char* folder : {"own", "other", "expired"}) {
        QVERIFY(QDir().mkpath(m_work.filePath(QLatin1String(folder))));
    }
    QVERIFY(m_certificate.create(m_work.filePath(QStringLiteral("own"))));
    QVERIFY(m_otherAuthority.create(m_work.filePath(QStringLiteral("other"))));
    QVERIFY(m_expired.create(m_work.filePath(QStringLiteral("expired")),
                             TestCertificate::Validity::Expired));
    m_tlsServer.useTls(m_certificate.certificate(), m_certificate.key());
    QVERIFY(m_tlsServer.listen());
    // The certificate names 127.0.0.1 only.
    m_wrongNameServer.useTls(m_certificate.certificate(), m_certificate.key());
    QVERIFY(m_wrongNameServer.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    m_expiredServer.useTls(m_expired.certificate(), m_expired.key());
    QVERIFY(m_expiredServer.listen());
    // Must follow nothing that changes trust; handSetCertificates changes the default through
    // trustHandSetCertificates and restores it from this copy.
    m_tlsDefaults = QSslConfiguration::defaultConfiguration();

    // What CACertificates may name by mistake.
    const QString files = m_work.filePath(QStringLiteral("files/"));
    QVERIFY(QDir().mkpath(files + QStringLiteral("folder")));
    QFile empty(files + QStringLiteral("empty.pem"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    QFile own(m_certificate.certificatePath());
    QVERIFY(own.open(QIODevice::ReadOnly));
    const QByteArray pem = own.readAll();
    QFile damaged(files + QStringLiteral("damaged.pem"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Half of a real certificate plus an END line: a PEM file in which no certificate parses.
    damaged.write(pem.left(pem.size() / 2) + "\n-----END CERTIFICATE-----\n");
    // A FIFO with mode 0600; opening it for reading would block until a writer appears.
    QCOMPARE(::mkfifo(QFile::encodeName(files + QStringLiteral("fifo")).constData(), 0600), 0);
    QVERIFY(QFile::link(files + QStringLiteral("fifo"), files + QStringLiteral("link-to-fifo")));
    // A link to a valid certificate, which must be followed and accepted like the file itself.
    QVERIFY(QFile::link(m_certificate.certificatePath(), files + QStringLiteral("link-to-own")));
}

void LoginExchangeTest::init()
{
    // Resetting first destroys the previous capture before the new one is constructed, so two
    // captures never exist at once.
    m_log.reset();
    m_log = std::make_unique<testsupport::LogCapture>();
    g_appliedRoots.clear();
    m_server.clearRequests();
    // Cleared so every test's SampleURLs check reflects only its own exchange.
    settings::RemoteSettings_SampleURLs.setValue(QString());
}

void LoginExchangeTest::cleanup()
{
    m_server.clearRoutes();
}

void LoginExchangeTest::outcomes_data()
{
    // status is the HTTP status sent; result is what start returns; succeeded is what
    // loginSucceeded then reports.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("succeeded");

    // Non-ASCII text in UTF-8 must come through as it was sent.
    const QByteArray samples = "http://127.0.0.1/Gr\xc3\xbc\xc3\x9f"
                               "e http://127.0.0.1/two";
    // result 1 with success: the reply was received, parsed and applied.
    QTest::newRow("accepted") << 200 << acceptedReply(samples) << 1 << true;
    QTest::newRow("accepted without a prolog")
        << 200 << acceptedReply(samples).mid(kProlog.size()) << 1 << true;
    // A prolog that differs from kProlog byte for byte must still parse.
    QTest::newRow("prolog spelled otherwise goes to the parser")
        << 200
        << "<?xml version='1.0' encoding='UTF-8'?>" + acceptedReply(samples).mid(kProlog.size())
        << 1 << true;
    // A login_forbidden element is found even when nested three levels below the root, and it
    // turns the result to 0.
    QTest::newRow("refused at depth")
        << 200
        << QByteArray("<login_reply><properties><property name=\"SampleURLs\"><value>x</value>"
                      "</property></properties><auto_update><a><login_forbidden/></a>"
                      "</auto_update></login_reply>")
        << 0 << false;
    // A 200 reply that cannot be used still gives result 1, but no success and nothing applied.
    QTest::newRow("not XML") << 200 << QByteArray("Service temporarily down") << 1 << false;
    QTest::newRow("empty body") << 200 << QByteArray() << 1 << false;
    // A well-formed document whose root is not login_reply is not applied.
    QTest::newRow("other root") << 200 << QByteArray("<login_answer><properties/></login_answer>")
                                << 1 << false;
    // Only the five predefined entities exist without a document type.
    QTest::newRow("an entity never declared")
        << 200 << acceptedReply(samples, "<note>&lang;</note>") << 1 << false;
    // Error statuses give result 0 even with a valid body, which is then not applied.
    QTest::newRow("server error") << 500 << acceptedReply(samples) << 0 << false;
    QTest::newRow("not found") << 404 << acceptedReply(samples) << 0 << false;
}

void LoginExchangeTest::outcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(bool, succeeded);

    // The route's status is overwritten so that the same body can be sent with an error status.
    HttpRoute route = HttpRoute::ok(body, "text/xml");
    route.status = status;
    m_server.setRoute("/login", route);

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    // 840 is the repeat interval in minutes; it only arms the reconnect timer, which never fires
    // during the test.
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        result);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(communicator.loginSucceeded(), succeeded);
    QCOMPARE(g_appliedRoots,
             succeeded ? QStringList{QStringLiteral("login_reply")} : QStringList());
    // The reconnect timer is armed exactly when the login succeeded.
    QCOMPARE(repeatArmed(communicator), succeeded);
    QCOMPARE(countMessages(QStringLiteral("Posted update request to ") + loginUrl()), 1);
    // A failed request is said once.
    QCOMPARE(countMessages(QStringLiteral("login at %1 failed: ").arg(loginUrl())),
             status >= 400 ? 1 : 0);
    if (succeeded) {
        QCOMPARE(settings::RemoteSettings_SampleURLs.value(),
                 QStringLiteral("http://127.0.0.1/Grüße http://127.0.0.1/two"));
        QCOMPARE(settings::SiteStrategies.value().value(QStringLiteral("site.example")).toString(),
                 QStringLiteral("http://127.0.0.1/site.js"));
        // The reply callback saved the storages at once.
        QVERIFY(configText().contains(QStringLiteral("Grüße")));
        // The reply is logged as the parsed document, indented by one.
        QCOMPARE(countMessages(QStringLiteral("Server Returned:\n")), 1);
        // Each element starts on its own line with one space per level, so the root's first child
        // appears as shown.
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
    // Holds characters that form encoding would change: an escaped ampersand, a plus sign, a
    // percent sign and a non-ASCII letter.
    const QString request = QStringLiteral("<login_request><a>x&amp;y</a><b>1+2 %41</b>"
                                           "<c>caf\u00e9</c></login_request>");
    QCOMPARE(communicator.start(request, loginUrl(), 840, &recordAndApply), 1);

    const QList<testsupport::HttpRequest> requests = m_server.requestsFor("/login");
    QCOMPARE(requests.size(), 1);
    // The form content type is sent, although the body that follows is not form-encoded.
    QCOMPARE(requests.first().method, QByteArray("POST"));
    QCOMPARE(requests.first().header("Content-Type"),
             QByteArray("application/x-www-form-urlencoded"));
    // Neither percent-encoded nor escaped: "&", "+" and "%" go as they are,
    // and the text as Latin-1.
    QCOMPARE(requests.first().body, QByteArray("&XML=<login_request><a>x&amp;y</a><b>1+2 %41</b>"
                                               "<c>caf\xe9</c></login_request>"));
    // The log line shows the request text as given, after the same "&XML=" prefix the body
    // carries.
    QCOMPARE(countMessages(
                 QStringLiteral("Posted update request to %1: &XML=%2").arg(loginUrl(), request)),
             1);
}

void LoginExchangeTest::timeOutEndsTheRequest()
{
    // The server holds the request without answering until releaseHeld.
    HttpRoute held = HttpRoute::ok(acceptedReply("http://127.0.0.1/late"), "text/xml");
    held.held = true;
    m_server.setRoute("/login", held);

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    // The guard runs out once the server holds the request.
    connect(&m_server, &TestHttpServer::requestReceived, &communicator,
            &ServerCommunicator::on_httpTimeout, Qt::QueuedConnection);
    // Returns 0: the time-out ends the exchange with failure.
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(countMessages(QStringLiteral("ServerCommunicator::on_httpTimeout")), 1);

    // The request was aborted and its reply freed: an answer sent now
    // reaches nobody.
    QTRY_COMPARE(m_server.heldCount(), 0);
    QTRY_VERIFY(communicator.networkAccessManager()->findChildren<QNetworkReply*>().isEmpty());
    // Releasing now must have no effect: finished stays at 1 and nothing is applied.
    m_server.releaseHeld();
    QCOMPARE(finished.count(), 1);
    QVERIFY(g_appliedRoots.isEmpty());
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(), QString());
    QVERIFY(!communicator.loginSucceeded());
    QVERIFY(!repeatArmed(communicator));
}

void LoginExchangeTest::hostileReplies_data()
{
    QTest::addColumn<HttpRoute>("route");
    // Passed to setRequestTimeout, so only the slow row runs into the guard.
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("logged"); // once, whatever the outcome

    // The rows below are built from these two limits, so they follow any change to them.
    const qint64 cap = ServerCommunicator::kMaxReplyBytes;
    const int depth = ServerCommunicator::kMaxReplyDepth;
    const QString tooLarge = QStringLiteral("login reply larger than %1 bytes refused").arg(cap);
    const QString tooDeep =
        QStringLiteral("login reply nested deeper than %1 levels refused").arg(depth);
    const QString applied = QStringLiteral("Server Returned:");
    // The root is the first level.
    const auto nested = [](int levels, bool closed = true) {
        return acceptedReply("applied",
                             QByteArray("<a>").repeated(levels) +
                                 (closed ? QByteArray("</a>").repeated(levels) : QByteArray()));
    };
    // First measures the frame with an empty pad element, then fills the pad so the whole body is
    // exactly size bytes. For example, with a frame of F bytes, size - F 'x' characters are added.
    const auto ofSize = [](qint64 size) {
        const QByteArray frame = acceptedReply("applied", "<pad></pad>");
        return acceptedReply("applied",
                             "<pad>" + QByteArray(int(size - frame.size()), 'x') + "</pad>");
    };

    // With kMaxReplyDepth at 64, these rows test exactly 64 levels and 65 levels.
    QTest::newRow("64 levels") << HttpRoute::ok(nested(depth - 1)) << 20000 << 1 << applied;
    QTest::newRow("65 levels") << HttpRoute::ok(nested(depth)) << 20000 << 0 << tooDeep;
    QTest::newRow("6,000 levels") << HttpRoute::ok(nested(6000)) << 20000 << 0 << tooDeep;
    // Never closing the elements checks that the depth limit applies while reading, without
    // waiting for a well-formed end.
    QTest::newRow("100,000 levels, never closed")
        << HttpRoute::ok(nested(100000, false)) << 20000 << 0 << tooDeep;
    QTest::newRow("as large as the cap") << HttpRoute::ok(ofSize(cap)) << 20000 << 1 << applied;
    // Without a Content-Length, the excess can only be found while the body arrives.
    QTest::newRow("one byte larger, length not told") << [&] {
        HttpRoute route = HttpRoute::ok(ofSize(cap + 1));
        route.sendContentLength = false;
        return route;
    }() << 20000 << 0 << tooLarge;
    // The announced length alone exceeds the cap and no body byte is sent, so the refusal cannot
    // wait for data.
    QTest::newRow("larger length told, never sent") << [&] {
        HttpRoute route = HttpRoute::ok(QByteArray());
        route.patternLength = cap + 1;
        route.stallAfter = 0;
        return route;
    }() << 20000 << 0 << tooLarge;
    // 2^40 bytes (1 TiB) with no length told; only the cap can end it before the 20 s guard.
    QTest::newRow("endless") << [&] {
        HttpRoute route = HttpRoute::ok(QByteArray());
        route.patternLength = qint64(1) << 40;
        route.sendContentLength = false;
        return route;
    }() << 20000 << 0 << tooLarge;
    // 300 headers of 1,000 bytes each, about 300 KB of headers in all.
    QTest::newRow("headers larger than an answer may have")
        <<
        [&] {
            HttpRoute route = HttpRoute::ok(acceptedReply("applied"));
            for (int i = 0; i < 300; ++i) {
                route.withHeader("X-Filler-" + QByteArray::number(i), QByteArray(1000, 'x'));
            }
            return route;
        }()
        << 20000 << 0
        << QStringLiteral("login reply with headers larger than the %1 bytes an answer may have")
               .arg(utilities::kMaxHeaderBytes);
    // 64 KiB at 2,000 bytes per second would take over 30 s, so the 500 ms guard ends it first.
    QTest::newRow("slow") << [&] {
        HttpRoute route = HttpRoute::ok(ofSize(64 * 1024));
        route.bytesPerSecond = 2000;
        return route;
    }() << 500 << 0 << QStringLiteral("ServerCommunicator::on_httpTimeout");
    // The protocol has no use for a document type: one is refused before
    // anything of the reply is expanded, parsed or applied.
    const QString declared = QStringLiteral("login reply declaring a document type refused");
    // Puts the declaration between the prolog and the root of an otherwise accepted reply.
    const auto withDocumentType = [](const QByteArray& declaration, const QByteArray& content) {
        return kProlog + declaration + acceptedReply("applied", content).mid(kProlog.size());
    };
    // 200 references to an entity holding 1,000 elements each would expand to 200,000 elements.
    QTest::newRow("entity bomb")
        << HttpRoute::ok(withDocumentType(
               "<!DOCTYPE login_reply [<!ENTITY a \"" + QByteArray("<a/>").repeated(1000) + "\">]>",
               QByteArray("<b>") + QByteArray("&a;").repeated(200) + "</b>"))
        << 20000 << 0 << declared;
    // Without a prolog, the setting would be applied only if the entity were expanded, so the
    // empty SampleURLs proves it was not.
    QTest::newRow("entity carrying a setting")
        << HttpRoute::ok("<!DOCTYPE login_reply [<!ENTITY s \"<property name='SampleURLs'><value>"
                         "applied</value></property>\">]><login_reply><properties>&s;"
                         "</properties></login_reply>")
        << 20000 << 0 << declared;
    QTest::newRow("document type alone")
        << HttpRoute::ok(withDocumentType("<!DOCTYPE login_reply>", QByteArray())) << 20000 << 0
        << declared;
    QTest::newRow("external document type")
        << HttpRoute::ok(withDocumentType(
               "<!DOCTYPE login_reply SYSTEM \"http://127.0.0.1/r.dtd\">", "<note>&ext;</note>"))
        << 20000 << 0 << declared;
    // Needs no document type and must be accepted with its references resolved.
    QTest::newRow("the predefined entities and character references")
        << HttpRoute::ok(acceptedReply("applied", "<note a=\"&quot;&apos;\">&lt;&gt;&amp;&#65;"
                                                  "&#x42;</note>"))
        << 20000 << 1 << applied;
    // name attributes on the section elements try to reach local settings. Only the providers key
    // is reported as ignored in the log, while hostileReplies checks that neither local value
    // changes and that SampleURLs is still applied.
    QTest::newRow("keys outside the remote settings")
        << HttpRoute::ok("<login_reply><properties name=\"LocalSettings/VideoFolder\"><value>"
                         "/tmp/elsewhere</value><property name=\"SampleURLs\"><value>applied"
                         "</value></property></properties><providers name=\"LocalSettings/"
                         "MaximumNumberLoads\"><value>0</value></providers></login_reply>")
        << 20000 << 1 << QStringLiteral("ignored the key \"LocalSettings/MaximumNumberLoads\"");
}

void LoginExchangeTest::hostileReplies()
{
    QFETCH(HttpRoute, route);
    QFETCH(int, timeoutMs);
    QFETCH(int, result);
    QFETCH(QString, logged);

    m_server.setRoute("/login", route);
    // Snapshots of the local settings that the last row tries to reach, so the comparisons below
    // detect any change.
    const QString videoFolder = settings::LocalSettings_VideoFolder.value();
    const int loads = settings::LocalSettings_MaximumNumberLoads.value();

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    // Set before start, so it applies to this exchange.
    communicator.setRequestTimeout(timeoutMs);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        result);

    const bool accepted = result == 1;
    QCOMPARE(finished.count(), 1);
    QCOMPARE(communicator.loginSucceeded(), accepted);
    QCOMPARE(repeatArmed(communicator), accepted);
    QCOMPARE(g_appliedRoots.size(), accepted ? 1 : 0);
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(),
             accepted ? QStringLiteral("applied") : QString());
    QCOMPARE(settings::LocalSettings_VideoFolder.value(), videoFolder);
    QCOMPARE(settings::LocalSettings_MaximumNumberLoads.value(), loads);

    // One line says what happened; none holds a large reply whole.
    QCOMPARE(countMessages(logged), 1);
    QCOMPARE(countMessages(QStringLiteral("Server Returned:")), accepted ? 1 : 0);
    // The log is checked line by line: no line may carry a reply of 128 KiB or more, whatever the
    // row.
    const QStringList lines = m_log->text().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QVERIFY(line.size() < 128 * 1024);
    }

    // The request is over on both ends: nothing keeps coming in.
    QTRY_COMPARE(m_server.openConnections(), 0);
    QTRY_VERIFY(communicator.networkAccessManager()->findChildren<QNetworkReply*>().isEmpty());
    // Frees what the server still holds for stalled routes before the next row starts.
    m_server.dropStalled();
}

void LoginExchangeTest::streamedAndCompressedReplies_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("logged"); // once, whatever the outcome

    const QString tooLarge = QStringLiteral("login reply larger than %1 bytes refused")
                                 .arg(ServerCommunicator::kMaxReplyBytes);
    const auto encoded = [](const char* coding) {
        return QStringLiteral("login reply encoded as \"%1\" refused").arg(QLatin1String(coding));
    };
    // Sends the route's body chunked, in chunks of the given size.
    const auto chunked = [](HttpRoute route, qint64 chunkSize) {
        route.chunked = true;
        route.chunkSize = chunkSize;
        return route;
    };
    const auto endless = [] {
        HttpRoute route = HttpRoute::ok(QByteArray());
        route.patternLength = qint64(1) << 40;
        return route;
    };
    // 10 MiB that unpack to 10 GiB.
    const int bombMiB = 10 * 1024;
    const auto compressed = [](const QByteArray& body, const char* coding) {
        return HttpRoute::ok(body, "text/xml").withHeader("Content-Encoding", coding);
    };
    const HttpRoute gzip = compressed(gzipBomb(bombMiB), "gzip");
    const HttpRoute deflate = compressed(deflateBomb(bombMiB), "deflate");

    QTest::newRow("chunked") << chunked(HttpRoute::ok(acceptedReply("applied")), 100) << 1
                             << QStringLiteral("Server Returned:");
    // "identity" is the one encoding accepted.
    QTest::newRow("not encoded, said so")
        << HttpRoute::ok(acceptedReply("applied")).withHeader("Content-Encoding", "identity") << 1
        << QStringLiteral("Server Returned:");
    QTest::newRow("endless, chunked") << chunked(endless(), 16 * 1024) << 0 << tooLarge;
    QTest::newRow("endless, small chunks") << chunked(endless(), 512) << 0 << tooLarge;
    QTest::newRow("gzip bomb") << gzip << 0 << encoded("gzip");
    QTest::newRow("gzip bomb, chunked") << chunked(gzip, 64 * 1024) << 0 << encoded("gzip");
    QTest::newRow("deflate bomb") << deflate << 0 << encoded("deflate");
    QTest::newRow("deflate bomb, chunked")
        << chunked(deflate, 64 * 1024) << 0 << encoded("deflate");
    // bodyPieces supplies the body from endlessGzipElements, so the reply has neither a length nor
    // an end.
    QTest::newRow("endless small gzip elements") << [&] {
        HttpRoute route = chunked(compressed(QByteArray(), "gzip"), 0);
        route.bodyPieces = endlessGzipElements();
        return route;
    }() << 0 << encoded("gzip");
}

void LoginExchangeTest::streamedAndCompressedReplies()
{
    QFETCH(HttpRoute, route);
    QFETCH(int, result);
    QFETCH(QString, logged);
    m_server.setRoute("/login", route);

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    // Measures how much resident memory the process gains between here and kib().
    const testsupport::ResidentGrowth growth;
    QCOMPARE(
        communicator.start(QStringLiteral("<login_request/>"), loginUrl(), 840, &recordAndApply),
        result);
    // Measured right after start returns, when the exchange has ended.
    const qint64 growthKiB = growth.kib();
    // A reply of 4 MiB, the network layer's buffer and the server's own
    // buffers in this process: anything unpacked or read ahead without
    // bound shows far above that.
    QVERIFY2(growthKiB < kMaxGrowthMiB * 1024,
             qPrintable(QStringLiteral("grew by %1 MiB").arg(growthKiB / 1024)));

    const bool accepted = result == 1;
    QCOMPARE(finished.count(), 1);
    QCOMPARE(communicator.loginSucceeded(), accepted);
    QCOMPARE(g_appliedRoots.size(), accepted ? 1 : 0);
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(),
             accepted ? QStringLiteral("applied") : QString());
    QCOMPARE(countMessages(logged), 1);
    // Asked for as it is, whatever the server then sends.
    QCOMPARE(m_server.requestsFor("/login").value(0).header("Accept-Encoding"),
             QByteArray("identity"));

    // Both ends must be closed, as in hostileReplies.
    QTRY_COMPARE(m_server.openConnections(), 0);
    QTRY_VERIFY(communicator.networkAccessManager()->findChildren<QNetworkReply*>().isEmpty());
}

void LoginExchangeTest::otherRepliesOfTheManagerAreNotTheLogin()
{
    // The login is held until the other request has finished.
    HttpRoute held = HttpRoute::ok(acceptedReply("http://127.0.0.1/own"), "text/xml");
    held.held = true;
    m_server.setRoute("/login", held);
    // Its root is not login_reply, so mistaking this reply for the login would leave nothing
    // applied and the login failed.
    m_server.setRoute("/other", HttpRoute::ok("<login_answer/>", "text/xml"));

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    // While the login waits, another request of the same manager (as the
    // statistics upload is) finishes first; only then does the login answer.
    connect(&m_server, &TestHttpServer::requestReceived, &communicator,
            [&](const testsupport::HttpRequest& request) {
                // Also called for the /other request itself, which must not start another one.
                if (request.path != "/login") {
                    return;
                }
                QNetworkReply* other = communicator.networkAccessManager()->get(
                    QNetworkRequest(m_server.url(QStringLiteral("/other"))));
                // The held login is released only after the other reply has finished, so the
                // manager finishes a reply that is not the login first.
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
    // The server's answer to each successive request: accept, refuse, error (500) or hold (no
    // answer).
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
        // Indexes the answers by request count; an index past the end gives an empty string, which
        // is answered as an acceptance.
        const QString answer = answers.value(requests++);
        const QByteArray number = QByteArray::number(requests);
        // Each acceptance carries its request number as SampleURLs, so after accept, accept and
        // refuse the value is "2", which equals the applied count; the refusal carries no
        // properties, so it overwrites nothing.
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
    // With 10 ms per minute, a repeat of 3 minutes becomes a 30 ms timer interval.
    communicator.setMillisecondsPerMinute(10);
    // Lets the held row end by time-out after 2 s instead of the default guard.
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
    // loginSucceeded stays true from the earlier acceptances, even after the last exchange failed.
    QVERIFY(communicator.loginSucceeded());
}

void LoginExchangeTest::reservedAddressFailsAtOnce()
{
    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    // The default update URL is resolved through serverUrl, and its host is under the reserved
    // ".invalid" domain.
    const QString url = serverUrl(settings::LocalSettings_UpdateURL.value());
    QVERIFY(url.contains(QLatin1String(".invalid/")));

    // With the full 30 s guard: the exchange ends before any wait begins.
    QCOMPARE(communicator.start(QStringLiteral("<login_request/>"), url, 840, &recordAndApply), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(countMessages(QStringLiteral("Posted update request")), 0);
    QCOMPARE(countMessages(QStringLiteral("cannot exist")), 1);
    // The request guard was never started, so nothing waits out its 30 s.
    const auto* guard = communicator.findChild<QTimer*>(QStringLiteral("requestTimer"));
    QVERIFY(guard && !guard->isActive());
    QVERIFY(!communicator.loginSucceeded());
    QVERIFY(!repeatArmed(communicator));
}

void LoginExchangeTest::handSetCertificates_data()
{
    // Names such as "own" stand for certificate paths; "files/..." entries lie under the work
    // folder; other values are used as they are.
    QTest::addColumn<QString>("file"); // what CACertificates names
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("problem");  // noted for the log; empty: none
    QTest::addColumn<QString>("tlsError"); // of the failed login; empty: trusted

    const QString notPlain = QStringLiteral("not a plain file");
    const QString noCertificate = QStringLiteral("no certificate in it");
    const QString selfSigned = QStringLiteral("The certificate is self-signed, and untrusted");

    QTest::newRow("the server's certificate") << "own"
                                              << "own"
                                              << ""
                                              << "";
    QTest::newRow("a link to it") << "files/link-to-own"
                                  << "own"
                                  << ""
                                  << "";
    // A server that proves nothing is refused as before.
    QTest::newRow("not set, a self-signed server") << ""
                                                   << "own"
                                                   << "" << selfSigned;
    QTest::newRow("another authority") << "other"
                                       << "own"
                                       << "" << selfSigned;
    // The right authority is trusted, but the host does not match, so the handshake still fails.
    QTest::newRow("another name")
        << "own"
        << "wrong name"
        << ""
        << "The host name did not match any of the valid hosts for this certificate";
    QTest::newRow("expired") << "expired"
                             << "expired"
                             << ""
                             << "The certificate has expired";
    // A file that cannot serve changes nothing and is said in the log.
    QTest::newRow("missing") << "files/missing.pem"
                             << "own"
                             << "no such file" << selfSigned;
    QTest::newRow("empty") << "files/empty.pem"
                           << "own" << noCertificate << selfSigned;
    QTest::newRow("damaged") << "files/damaged.pem"
                             << "own" << noCertificate << selfSigned;
    QTest::newRow("a folder") << "files/folder"
                              << "own" << notPlain << selfSigned;
    // Neither is opened: a FIFO would hold the start until a writer came.
    QTest::newRow("a FIFO") << "files/fifo"
                            << "own" << notPlain << selfSigned;
    QTest::newRow("a link to a FIFO") << "files/link-to-fifo"
                                      << "own" << notPlain << selfSigned;
    // A character device: reading it would never end, so it must not be opened either.
    QTest::newRow("a device") << "/dev/zero"
                              << "own" << notPlain << selfSigned;
}

void LoginExchangeTest::handSetCertificates()
{
    QFETCH(QString, file);
    QFETCH(QString, server);
    QFETCH(QString, problem);
    QFETCH(QString, tlsError);

    // Maps row names to real paths; an empty name and absolute paths pass unchanged.
    QString path = file;
    if (file == QLatin1String("own")) {
        path = m_certificate.certificatePath();
    } else if (file == QLatin1String("other")) {
        path = m_otherAuthority.certificatePath();
    } else if (file == QLatin1String("expired")) {
        path = m_expired.certificatePath();
    } else if (file.startsWith(QLatin1String("files/"))) {
        path = m_work.filePath(file);
    }
    // The TLS servers outlive the rows, so their recorded requests are cleared before each row.
    TestHttpServer& tls = server == QLatin1String("wrong name") ? m_wrongNameServer
                          : server == QLatin1String("expired")  ? m_expiredServer
                                                                : m_tlsServer;
    tls.clearRequests();
    tls.setRoute("/login", HttpRoute::ok(acceptedReply("applied"), "text/xml"));
    const QString url = tls.url(QStringLiteral("/login")).toString();

    // As the start does: the settings load, then the log is switched on.
    const auto restore = qScopeGuard([this] {
        settings::CACertificates.setValue(QString());
        QSslConfiguration::setDefaultConfiguration(m_tlsDefaults);
    });
    // Logging pending load problems into the old capture first keeps them out of the new capture's
    // counts.
    settings::StorageManager::instance()->logLoadProblems();
    m_log.reset();
    m_log = std::make_unique<testsupport::LogCapture>();
    // Set before trustHandSetCertificates, which reads the setting, and before the second call
    // logs what it found.
    settings::CACertificates.setValue(path);
    server_communications::trustHandSetCertificates();
    settings::StorageManager::instance()->logLoadProblems();

    ServerCommunicator communicator(QStringLiteral("Fennow"), QString(), QString(), nullptr,
                                    nullptr, nullptr);
    QSignalSpy finished(&communicator, &ServerCommunicator::loginFinished);
    const bool trusted = tlsError.isEmpty();
    QCOMPARE(communicator.start(QStringLiteral("<login_request/>"), url, 840, &recordAndApply),
             trusted ? 1 : 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(communicator.loginSucceeded(), trusted);
    QCOMPARE(settings::RemoteSettings_SampleURLs.value(),
             trusted ? QStringLiteral("applied") : QString());
    // Nothing reaches a server that proved nothing.
    QCOMPARE(tls.requestsFor("/login").size(), trusted ? 1 : 0);

    // "CACertificates" appears in the log only as part of the problem line, and only when the row
    // expects one.
    QCOMPARE(countMessages(QStringLiteral("CACertificates")), problem.isEmpty() ? 0 : 1);
    if (!problem.isEmpty()) {
        QCOMPARE(countMessages(
                     QStringLiteral("CACertificates \"%1\" is not used: %2").arg(path, problem)),
                 1);
    }
    // One line says why the login failed.
    QCOMPARE(countMessages(QStringLiteral(" failed: ")), trusted ? 0 : 1);
    if (!trusted) {
        QCOMPARE(
            countMessages(QStringLiteral("login at %1 failed: SSL handshake failed (").arg(url)),
            1);
        QCOMPARE(countMessages(tlsError), 1);
    }
}

// Supplies main, which runs each private slot of LoginExchangeTest in order of declaration.
QTEST_MAIN(LoginExchangeTest)
#include "tst_login.moc"
