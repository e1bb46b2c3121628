/*
 * Data-driven Qt tests for a downloader that saves HTTP answers into a target folder, run against
 * a local test server whose routes can drop, stall, hold, redirect, refuse ranges or ask for
 * credentials. Each row of downloads_data is a Scenario: its routes are set on the server, its
 * files are seeded in a temporary folder, runAction drives the downloader, and RecordingObserver
 * collects what the downloader reports until finished or error sets its done flag. The test then
 * compares the observer's calls, the folder's files and the server's non-HEAD request log with the
 * row. HEAD size probes are counted apart, since they are sent alongside the GETs on a timing of
 * their own. The remaining slots set up their own server and downloader for size probes, header
 * bounds, speed sampling, full disks, links, folders, encoded answers cut short, name policies and
 * proxy login.
 */
#include <functional>
#include <memory>
#include <tuple>

#include <zlib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "compressedbody.h"
#include "downloader/downloader.h"
#include "eventloopgaps.h"
#include "filesizelimit.h"
#include "testhttpserver.h"
#include "utilities/credentials.h"
#include "utilities/utilities.h"

using testsupport::compressed;
using testsupport::Compression;
using testsupport::HttpRequest;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;
using Downloader = download::Downloader<download::speed_readable_tag, 1>;
using Files = QMap<QString, QByteArray>;

namespace {

// The 10000-byte body most rows serve; its slices stand for partial files, e.g. kBody.left(1000)
// on disk makes a resume ask for "bytes=1000-", and lastProgress 10000 is its size.
const QByteArray kBody = TestHttpServer::patternBytes(0, 10000);
const QByteArray kBinary = "application/octet-stream";
// Bound for every wait in this file: 15 seconds before a QTRY or qWaitFor gives up and the test
// fails.
const int kTimeoutMs = 15000;

// With its defaults a 200 answer carrying kBody as binary, which rows expect saved whole; the same
// helper with a text/html type and a small body makes the error page rows, where an own start ends
// in an error.
HttpRoute fileRoute(const QByteArray& body = kBody, const QByteArray& type = kBinary)
{
    return HttpRoute::ok(body, type);
}

// The file route, but the server cuts the connection after the given number of body bytes, so rows
// can check the retry that asks for the rest with a Range starting there.
HttpRoute droppedAfter(qint64 bytes)
{
    HttpRoute route = fileRoute();
    route.dropAfter = bytes;
    return route;
}

// The server answers "range not satisfiable", naming the size it has, if any.
HttpRoute rangeNotSatisfiable(const QByteArray& size)
{
    HttpRoute route;
    route.status = 416;
    if (!size.isEmpty()) {
        route.withHeader("Content-Range", "bytes */" + size);
    }
    return route;
}

// The file route, but the server stops sending after the given number of bytes and holds the
// connection until the test releases or drops it.
HttpRoute stalledAfter(qint64 bytes)
{
    HttpRoute route = fileRoute();
    route.stallAfter = bytes;
    return route;
}

// zlib's convention: window bits plus 16 makes inflateInit2 expect a gzip header and trailer
// instead of a zlib wrapper.
const int kGzip = MAX_WBITS + 16;

// What a decoder makes of the first bytes of a gzip stream.
QByteArray gunzippedPrefix(const QByteArray& prefix)
{
    // Zero-initialised so zalloc, zfree and opaque are null, which makes zlib use its own
    // allocator.
    z_stream stream = {};
    // An empty result on failure, which the caller's check that something decodes then rejects.
    if (inflateInit2(&stream, kGzip) != Z_OK) {
        return QByteArray();
    }
    QByteArray result;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(prefix.constData()));
    stream.avail_in = uInt(prefix.size());
    int status = Z_OK;
    // Each pass inflates into the 16 KiB buffer and keeps what it produced; a buffer filled to the
    // last byte may mean more output is pending, so the loop goes on only then. It stops at the
    // stream's end, at Z_BUF_ERROR once a truncated prefix runs out of input, or on an error,
    // leaving the bytes the prefix decodes to.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // The bytes produced by this pass: buffer size minus what is left, e.g. 16384 - 384 =
        // 16000.
        result.append(buffer, int(sizeof buffer - stream.avail_out));
    } while (status == Z_OK && stream.avail_out == 0);
    inflateEnd(&stream);
    return result;
}

// Bytes that hardly compress, so that half of their gzip form is about half
// of the file, followed by some that do.
QByteArray poorlyCompressible(int size)
{
    // Left uninitialised because the loop sets every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes, hence the same gzip size and the same half-way cut, on
    // every run.
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        // A 32-bit linear congruential step; unsigned arithmetic wraps modulo 2^32 by definition,
        // so the overflow is intended behaviour of the type.
        state = state * 1103515245u + 12345u;
        // Keeps the top 8 bits of each state as the byte.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// One answer for requests without a Range header, another for those with one.
TestHttpServer::Handler byRange(const HttpRoute& plain, const HttpRoute& ranged)
{
    // Both routes are captured by value so the handler can outlive this call; any Range header,
    // whatever its value, picks the ranged answer.
    return [=](const HttpRequest& request) { return request.hasHeader("Range") ? ranged : plain; };
}

// A route that wants Basic user/pass in the given header.
TestHttpServer::Handler guarded(const QByteArray& header, int status, const QByteArray& challenge)
{
    // Only an exact "Basic " plus the base64 of "user:pass" gets the file; no header or another
    // password gets the given status with the challenge header. Used with 401 and WWW-Authenticate
    // for a site, and with 407 and Proxy-Authenticate for a proxy.
    return [=](const HttpRequest& request) {
        if (request.header(header) == "Basic " + QByteArray("user:pass").toBase64()) {
            return fileRoute();
        }
        HttpRoute route = HttpRoute::ok("<html>who are you</html>");
        route.status = status;
        route.withHeader(challenge, "Basic realm=\"fennow\"");
        return route;
    };
}

// The non-HEAD requests as "<method> <path>[ <range>]"; the size probes go
// out beside them with timing of their own and are checked apart.
QStringList requestLog(const TestHttpServer& server)
{
    // A line per request in arrival order, e.g. "GET /files/file.bin bytes=1000-" for a ranged
    // one; the Range value follows after a single space.
    QStringList log;
    for (const HttpRequest& request : server.requests()) {
        if (request.method == "HEAD") {
            continue;
        }
        QString line = QString::fromLatin1(request.method + ' ' + request.path);
        if (request.hasHeader("Range")) {
            line += QLatin1Char(' ') + QString::fromLatin1(request.header("Range"));
        }
        log.append(line);
    }
    return log;
}

// Number of HEAD requests seen: downloads expects none when a total is set and not proved wrong,
// and sizeProbe expects one per address fetched.
int probeCount(const TestHttpServer& server)
{
    int count = 0;
    for (const HttpRequest& request : server.requests()) {
        count += request.method == "HEAD" ? 1 : 0;
    }
    return count;
}

// File names mapped to their contents, hidden and system entries included, so dot-files and odd
// names show up in comparisons; an entry that cannot be opened for reading is left out.
Files filesIn(const QString& folder)
{
    Files files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            files.insert(entry.fileName(), file.readAll());
        }
    }
    return files;
}

// QVERIFY inside this void helper marks the test failed and returns from the helper only.
void writeFiles(const QString& folder, const Files& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + QLatin1Char('/') + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

// Records what the downloader reports, one word per call (progress and speed
// apart, as their number depends on timing).
class RecordingObserver : public download::DownloaderObserverInterface
{
public:
    // Sets done, the flag every wait in this file polls, as onError does.
    void onFinished() override
    {
        calls << QStringLiteral("finished");
        done = true;
    }
    void onError(utilities::ErrorCode::ERROR_CODES code, const QString& text) override
    {
        // E.g. code 8 with empty text is recorded as "error:8:", the form the rows compare.
        calls << QStringLiteral("error:%1:%2").arg(int(code)).arg(text);
        done = true;
    }
    void onProgress(qint64 received) override { progress << received; }
    // Each sample's time is taken from clock in milliseconds, or -1 if the clock was never
    // started; only speedCountsOnlyTheNewReply starts it.
    void onSpeed(qint64 bytesPerSecond) override
    {
        speeds << bytesPerSecond;
        speedTimes << (clock.isValid() ? clock.elapsed() : -1);
    }
    void onFileName(const QString& path) override
    {
        // Only the last path component is recorded, so rows compare names without the temporary
        // folder's path.
        calls << QStringLiteral("name:") + QFileInfo(path).fileName();
    }
    // The question is kept for the host and proxy checks; with "user:pass" the user is the text
    // before the first colon and the password everything after it, so a password may itself
    // contain colons. An empty answer or "cancel" sets no credentials.
    void needLogin(utilities::ICredentialsRetriever* retriever) override
    {
        calls << QStringLiteral("login");
        question = retriever->question();
        if (!answer.isEmpty() && answer != QLatin1String("cancel")) {
            retriever->setCredentials(utilities::Credentials(QString(), answer.section(':', 0, 0),
                                                             answer.section(':', 1)));
        }
    }
    void releaseReply() override { calls << QStringLiteral("releaseReply"); }
    // releasedFilesExisted starts true and stays true only if every path reported here still
    // existed at the moment of the report.
    void onFileToBeReleased(const QString& path) override
    {
        calls << QStringLiteral("release:") + QFileInfo(path).fileName();
        releasedFilesExisted = releasedFilesExisted && QFileInfo::exists(path);
    }

    // Clears only what one run records; answer, question, clock and releasedFilesExisted carry
    // over into the next run.
    void reset()
    {
        calls.clear();
        progress.clear();
        speeds.clear();
        speedTimes.clear();
        done = false;
    }

    QStringList calls;
    QList<qint64> progress;
    QList<qint64> speeds;
    QList<qint64> speedTimes;
    QElapsedTimer clock;
    QString answer; // "user:pass", or "cancel" for a dialog left without an answer
    utilities::CredentialsQuestion question;
    bool releasedFilesExisted = true;
    bool done = false;
};

// One row of downloads: how the server answers, which files are there before, what the downloader
// is asked to do, and what the observer, the folder and the server must show afterwards.
struct Scenario
{
    // Applied to the server before the action, setting a route or handler per path.
    std::function<void(TestHttpServer&)> routes;
    Files before;
    // Chooses the branch of runAction; one of start, startText, resume, startReply, resumeReply,
    // startFinishedReply, completeThenResume, pauseResume, cancel.
    QString action = QStringLiteral("start");
    QString path = QStringLiteral("/files/file.bin");
    // The caller's name, handed to Start or Resume as their third argument.
    QString name;
    // Passed to SetTotalSize; rows that leave it 0 also skip the check that no size probe went
    // out.
    qint64 total = 0;
    QString answer;
    // Expected observer calls in order, in the word forms RecordingObserver writes.
    QStringList calls;
    Files after;
    QStringList requests;
    // -1 skips the check; otherwise both the last progress report and TotalSize() must equal it.
    qint64 lastProgress = -1;
    // Every progress report must be at least this; -1 holds any non-negative report.
    qint64 minProgress = -1;
    qint64 reportedTotal = -1; // TotalSize() at the end; -1: not checked
    bool managerFollowsRedirects = false;
    bool keepPartial = false; // SetKeepPartialOnFailure
    bool httpsRedirectsOnly = false;
    bool sizeForgotten = false; // a known total proved wrong: a size probe may follow
    // >= 0: the answer stalls (its route's stallAfter) until the progress
    // reported is this many bytes of a total of totalWhileStalled.
    qint64 progressWhileStalled = -1;
    qint64 totalWhileStalled = -1;
};

// Both overloads return a setup step for Scenario::routes: one serves a fixed route at the path,
// the other asks the handler per request.
std::function<void(TestHttpServer&)> serve(const QByteArray& path, const HttpRoute& route)
{
    return [=](TestHttpServer& server) { server.setRoute(path, route); };
}

std::function<void(TestHttpServer&)> serve(const QByteArray& path,
                                           const TestHttpServer::Handler& handler)
{
    return [=](TestHttpServer& server) { server.setHandler(path, handler); };
}

// A chain /r1 -> /r2 -> ... -> /r<count> -> /files/file.bin.
std::function<void(TestHttpServer&)> redirectChain(int count)
{
    // E.g. count 3 gives /r1 -> /r2, /r2 -> /r3 and /r3 -> /files/file.bin, each hop one redirect
    // answer.
    return [=](TestHttpServer& server) {
        for (int i = 1; i <= count; ++i) {
            const QByteArray next =
                i < count ? "/r" + QByteArray::number(i + 1) : "/files/file.bin";
            server.setRoute("/r" + QByteArray::number(i), HttpRoute::redirect(next));
        }
        server.setRoute("/files/file.bin", fileRoute());
    };
}

// Starts a download of /files/file.bin with writes past 4096 bytes failing,
// as on a full disk; true once it has ended.
bool startOnFullDisk(Downloader& downloader, const RecordingObserver& observer,
                     QNetworkAccessManager& manager, const TestHttpServer& server)
{
    // An empty result means the limit could not be set; the download is then never started and
    // false is returned.
    const auto saved = testsupport::limitFileSize(4096);
    if (!saved) {
        return false;
    }
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    // The limit is restored after the wait whether or not the download ended, so later tests write
    // without it.
    const bool done = QTest::qWaitFor([&] { return observer.done; }, kTimeoutMs);
    testsupport::restoreFileSizeLimit(*saved);
    return done;
}

} // namespace

// Lets the QTest data columns and QFETCH carry these types.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(testsupport::HttpRoute)

class DownloaderTest : public QObject
{
    Q_OBJECT

private slots:
    void downloads_data();
    void downloads();
    void sizeProbe_data();
    void sizeProbe();
    void answersHeadersAreHeldToTheirBound_data();
    void answersHeadersAreHeldToTheirBound();
    void speedCountsOnlyTheNewReply();
    void failedWriteFailsTheDownload();
    void failedWriteKeepsWhatWasWritten();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void folderThatCannotBeMadeFailsTheDownload();
    void stalledTransferFailsAsANetworkFailure();
    void encodedAnswerCutShort_data();
    void encodedAnswerCutShort();
    void duplicateNamePolicy_data();
    void duplicateNamePolicy();
    void failedStartKeepsTheEarlierFile();
    void pauseAndCancelOutsideADownloadDoNothing();
    void proxyAuthentication();
    void targetFolder();

private:
    void runAction(const Scenario& scenario, Downloader& downloader, RecordingObserver& observer,
                   TestHttpServer& server, QNetworkAccessManager& manager, const QString& folder);
};

// Rows for downloads; each block builds one Scenario, and some blocks reuse it, changing a field
// or two for a second row.
void DownloaderTest::downloads_data()
{
    QTest::addColumn<Scenario>("scenario");
    // The first 1000 bytes, seeded as the partial file of resume rows, which then expect
    // "bytes=1000-".
    const QByteArray partial = kBody.left(1000);
    const QStringList finishedAsFile = {"name:file.bin", "finished"};
    // A download that needs a second request reports its name again when that request starts.
    const QStringList resumedTwice = {"name:file.bin", "name:file.bin", "finished"};

    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        s.lastProgress = 10000;
        QTest::newRow("fresh download") << s;
    }
    {
        Scenario s;
        // The URL is given as text and its %20 decodes to the space in "my file.bin".
        s.routes = serve("/files/my%20file.bin", fileRoute());
        s.action = "startText";
        s.path = "/files/my%20file.bin";
        s.calls = QStringList{"name:my file.bin", "finished"};
        s.after = {{"my file.bin", kBody}};
        s.requests = QStringList{"GET /files/my%20file.bin"};
        QTest::newRow("start from URL text") << s;
    }
    {
        Scenario s;
        // A path ending in "/" offers no name, so the caller's stands.
        s.routes = serve("/files/", fileRoute());
        s.path = "/files/";
        s.name = "movie.avi";
        s.calls = QStringList{"name:movie.avi", "finished"};
        s.after = {{"movie.avi", kBody}};
        s.requests = QStringList{"GET /files/"};
        QTest::newRow("caller's name when the path has none") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/", fileRoute());
        s.path = "/files/";
        // Neither the path nor the caller names the file; the rows expect "download.avi" in that
        // case.
        s.calls = QStringList{"name:download.avi", "finished"};
        s.after = {{"download.avi", kBody}};
        s.requests = QStringList{"GET /files/"};
        QTest::newRow("no name anywhere") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.name = "other.bin";
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("the path's name wins over the caller's") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/", fileRoute());
        s.path = "/files/";
        s.name = "a:b*c?\"d\"<e>|f\\g/h.bin";
        s.calls = QStringList{"name:a_b_c_d_e__f_g_h.bin", "finished"};
        s.after = {{"a_b_c_d_e__f_g_h.bin", kBody}};
        s.requests = QStringList{"GET /files/"};
        QTest::newRow("forbidden characters replaced") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/", fileRoute());
        s.path = "/files/";
        // ".." is not taken as a name; the row expects the same fallback as when no name is given.
        s.name = "..";
        s.calls = QStringList{"name:download.avi", "finished"};
        s.after = {{"download.avi", kBody}};
        s.requests = QStringList{"GET /files/"};
        QTest::newRow("dot-dot name") << s;
    }
    {
        Scenario s;
        // Encoded slashes in the last segment do not reach the file system as separators: only
        // "evil.bin" names the file, inside the target folder.
        s.routes = serve("/files/a%2F..%2F..%2Fevil.bin", fileRoute());
        s.path = "/files/a%2F..%2F..%2Fevil.bin";
        s.calls = QStringList{"name:evil.bin", "finished"};
        s.after = {{"evil.bin", kBody}};
        s.requests = QStringList{"GET /files/a%2F..%2F..%2Fevil.bin"};
        QTest::newRow("encoded separators in the path") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.before = {{"file.bin", "old"}};
        // An existing file keeps its name and contents; the new one gets the counter "(1)" before
        // the extension.
        s.calls = QStringList{"name:file(1).bin", "finished"};
        s.after = {{"file.bin", "old"}, {"file(1).bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("name taken") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.before = {{"file.bin", "old"}, {"file(1).bin", "older"}};
        s.calls = QStringList{"name:file(2).bin", "finished"};
        s.after = {{"file.bin", "old"}, {"file(1).bin", "older"}, {"file(2).bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("name taken twice") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/archive.part1.rar", fileRoute());
        s.path = "/files/archive.part1.rar";
        s.before = {{"archive.part1.rar", "old"}};
        // The counter goes before the first dot, so the volume suffix ".part1.rar" stays whole.
        s.calls = QStringList{"name:archive(1).part1.rar", "finished"};
        s.after = {{"archive.part1.rar", "old"}, {"archive(1).part1.rar", kBody}};
        s.requests = QStringList{"GET /files/archive.part1.rar"};
        QTest::newRow("name taken, two dots") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/README", fileRoute());
        s.path = "/files/README";
        s.before = {{"README", "old"}};
        // Without a dot the counter is appended with a trailing dot, as "README(1).".
        s.calls = QStringList{"name:README(1).", "finished"};
        s.after = {{"README", "old"}, {"README(1).", kBody}};
        s.requests = QStringList{"GET /files/README"};
        QTest::newRow("name taken, no dot") << s;
    }
    // Names are cut to fit the file system's 255 bytes, in whole characters,
    // keeping the extension and room for a duplicate's counter.
    const QString longStem(296, QLatin1Char('a'));
    const QString fitted = QString(243, QLatin1Char('a')) + ".mp4";
    {
        Scenario s;
        s.routes =
            serve("/files/file.bin", fileRoute().withHeader("Content-Disposition",
                                                            "attachment; filename=\"" +
                                                                longStem.toLatin1() + ".mp4\""));
        s.action = "startReply";
        s.calls = QStringList{"name:" + fitted, "finished"};
        s.after = {{fitted, kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("long name offered by the server") << s;
    }
    {
        QString title;
        for (int i = 0; i < 90; ++i) {
            // Each of these characters is three bytes in UTF-8, so 81 of them (243 bytes) plus
            // ".mp4" make the same 247 bytes as the ASCII case, cut at a character boundary.
            title += QChar(0x4e00 + i * 7);
        }
        const QByteArray path = "/files/" + (title + ".mp4").toUtf8().toPercentEncoding();
        Scenario s;
        s.routes = serve(path, fileRoute());
        s.path = QString::fromLatin1(path);
        s.calls = QStringList{"name:" + title.left(81) + ".mp4", "finished"};
        s.after = {{title.left(81) + ".mp4", kBody}};
        s.requests = QStringList{"GET " + s.path};
        QTest::newRow("long name of CJK characters in the link") << s;
    }
    // The volumes of one set keep one stem: a volume number gets room for
    // five digits; ".rar", ".r00" ... keep their width anyway.
    const QList<QPair<QString, int>> volumes = {
        {".part1.rar", 228},   {".part9.rar", 228}, {".part10.rar", 228},
        {".PART100.RAR", 228}, {".rar", 238},       {".r00", 238},
        {".s01", 238},         {".7z.001", 233},    {".7z.1000", 233}};
    for (const auto& volume : volumes) {
        Scenario s;
        s.routes = serve("/files/", fileRoute());
        s.path = "/files/";
        s.name = "Show." + QString(300, QLatin1Char('x')) + volume.first;
        const QString name = "Show." + QString(volume.second, QLatin1Char('x')) + volume.first;
        s.calls = QStringList{"name:" + name, "finished"};
        s.after = {{name, kBody}};
        s.requests = QStringList{"GET /files/"};
        QTest::newRow(qPrintable("long name of the volume " + volume.first)) << s;
    }
    {
        const QString path = "/files/" + longStem + ".mp4";
        // The fitted name is taken, so the counter uses the room left for it: 243 + "(1).mp4" is
        // 253 bytes.
        const QString renamed = QString(243, QLatin1Char('a')) + "(1).mp4";
        Scenario s;
        s.routes = serve(path.toLatin1(), fileRoute());
        s.path = path;
        s.before = {{fitted, "old"}};
        s.calls = QStringList{"name:" + renamed, "finished"};
        s.after = {{fitted, "old"}, {renamed, kBody}};
        s.requests = QStringList{"GET " + path};
        QTest::newRow("long name taken") << s;
    }
    {
        // A name of exactly 255 bytes exists; the renamed copy shortens its stem to 247 so that
        // "(1).bin" fits, 254 bytes in all.
        const QString name = QString(251, QLatin1Char('a')) + ".bin";
        const QString renamed = QString(247, QLatin1Char('a')) + "(1).bin";
        Scenario s;
        s.routes = serve(("/files/" + name).toLatin1(), fileRoute());
        s.path = "/files/" + name;
        s.before = {{name, "old"}};
        s.calls = QStringList{"name:" + renamed, "finished"};
        s.after = {{name, "old"}, {renamed, kBody}};
        s.requests = QStringList{"GET " + s.path};
        QTest::newRow("name of 255 bytes taken") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin",
                         fileRoute().withHeader("Content-Disposition",
                                                "attachment; filename=\"../../evil.bin\""));
        s.action = "startReply";
        s.name = "caller.bin";
        s.calls = QStringList{"name:evil.bin", "finished"};
        s.after = {{"evil.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("handed-over reply names the file") << s;
    }
    // A start from an address weighs the name its answer offers as the name
    // of a handed-over reply is weighed: an address name without a "." gives
    // way to it, and so does one of another kind to a video or an archive.
    // The name the caller chose for an address without one stands, and a
    // resume keeps the name of the file on disk.
    // names: what the observer is told of the file's name; the file ends
    // with the body under the last one, beside those there before.
    const auto offered = [&](const char* row, const QString& action, const QString& path,
                             const QString& name, const QByteArray& disposition,
                             const QStringList& names, const Files& before = {}) {
        HttpRoute route = fileRoute();
        if (!disposition.isEmpty()) {
            route.withHeader("Content-Disposition", disposition);
        }
        Scenario s;
        s.routes = serve(path.toLatin1(), route);
        s.action = action;
        s.path = path;
        s.name = name;
        s.before = before;
        s.calls = names + QStringList{"finished"};
        s.after = before;
        s.after.insert(names.last().mid(5), kBody);
        s.requests = QStringList{"GET " + path + (action == "resume" ? " bytes=1000-" : "")};
        QTest::newRow(row) << s;
    };
    const QByteArray reportOffered = "attachment; filename=\"report-1.pdf\"";
    // An address name without a dot is first reported, then released for the offered one once the
    // answer's headers arrive.
    offered("address without a dot: the offered name", "start", "/get/1/dl", "", reportOffered,
            {"name:dl", "release:dl", "name:report-1.pdf"});
    offered("address without a dot: the name offered in the extended form", "start", "/get/2/x", "",
            "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9-2.pdf",
            {"name:x", "release:x", QString::fromUtf8("name:r\u00e9sum\u00e9-2.pdf")});
    offered("address of another kind: an archive offered", "start", "/files/notes.txt", "",
            "attachment; filename=\"movie.part1.rar\"",
            {"name:notes.txt", "release:notes.txt", "name:movie.part1.rar"});
    offered("offered name taken", "start", "/get/1/dl", "", reportOffered,
            {"name:dl", "release:dl", "name:report-1(1).pdf"}, {{"report-1.pdf", "old"}});
    offered("address naming a video: kept", "start", "/files/clip.mp4", "",
            "attachment; filename=\"other.zip\"", {"name:clip.mp4"});
    offered("address with a dot, nothing better offered", "start", "/files/notes.txt", "",
            "attachment; filename=\"report.pdf\"", {"name:notes.txt"});
    offered("caller's name for an address without one: kept", "start", "/files/", "movie.avi",
            "attachment; filename=\"other.zip\"", {"name:movie.avi"});
    offered("no name anywhere: the offered one", "start", "/files/", "",
            "attachment; filename=\"report.pdf\"",
            {"name:download.avi", "release:download.avi", "name:report.pdf"});
    // The percent-encoded right-to-left override character is dropped from the name, leaving
    // "clipgpj.exe" with its real extension visible.
    offered("address with a right-to-left override", "start", "/files/clip%E2%80%AEgpj.exe", "",
            QByteArray(), {"name:clipgpj.exe"});
    // A resume names the file by what is on disk, so the offered name is ignored and no release is
    // reported.
    offered("resume: the name on disk kept", "resume", "/get/1/dl", "dl", reportOffered,
            {"name:dl"}, {{"dl", partial}});
    offered("resume: a name a new file would not get kept", "resume", "/files/file.bin",
            ".hidden.bin", QByteArray(), {"name:.hidden.bin"}, {{".hidden.bin", partial}});
    {
        // A redirect's target names the file as a start from it would.
        Scenario s;
        // The first hop names the file "dl" and releases it; the redirect target's own path name
        // then wins over its Content-Disposition name.
        s.routes = [](TestHttpServer& server) {
            server.setRoute("/get/1/dl", HttpRoute::redirect("/store/report.pdf"));
            server.setRoute("/store/report.pdf",
                            fileRoute().withHeader("Content-Disposition",
                                                   "attachment; filename=\"other.pdf\""));
        };
        s.path = "/get/1/dl";
        s.calls = QStringList{"name:dl", "release:dl", "name:report.pdf", "finished"};
        s.after = {{"report.pdf", kBody}};
        s.requests = QStringList{"GET /get/1/dl", "GET /store/report.pdf"};
        QTest::newRow("redirect target's name kept") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        // The reply is handed over only after it has finished, so every byte is already buffered
        // in it.
        s.action = "startFinishedReply";
        s.name = "file.bin";
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("handed-over reply already finished") << s;
    }
    {
        Scenario s;
        // The downloader's own request got a page instead of a file: the file is released,
        // removed, and the row expects error 9.
        s.routes = serve("/files/file.bin", fileRoute("<html>error</html>", "text/html"));
        s.calls = QStringList{"name:file.bin", "release:file.bin", "error:9:"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("error page") << s;
    }
    // Every variant decodes to kBody, so the saved file and lastProgress (10000) are the decoded
    // size, not the length sent.
    const QList<std::tuple<const char*, QByteArray, QByteArray>> encodings = {
        {"gzip answer", "gzip", compressed(kBody)},
        {"x-gzip answer", "x-gzip", compressed(kBody)},
        {"gzip answer of two streams", "gzip",
         compressed(kBody.left(4000)) + compressed(kBody.mid(4000))},
        {"deflate answer", "deflate", compressed(kBody, Compression::Zlib)},
        {"deflate answer without its wrapper", "deflate",
         compressed(kBody, Compression::BareDeflate)},
        // What follows the end of the stream is ignored, unless it is
        // another gzip member.
        {"gzip answer padded with NULs", "gzip", compressed(kBody) + QByteArray(8, '\0')},
        {"gzip answer followed by a line end", "gzip", compressed(kBody) + "\n"},
        {"deflate answer followed by a line end", "deflate",
         compressed(kBody, Compression::Zlib) + "\n"},
        {"gzip answer of two streams and a line end", "gzip",
         compressed(kBody.left(4000)) + compressed(kBody.mid(4000)) + "\r\n"},
        // A member after a whole file that proves invalid before it gives a
        // byte is junk, as is a lone first byte of the gzip magic.
        {"gzip answer followed by the gzip magic and junk", "gzip",
         compressed(kBody) + "\x1f\x8b not gzip at all"},
        {"gzip answer of two streams followed by a member header and junk", "gzip",
         compressed(kBody.left(4000)) + compressed(kBody.mid(4000)) + compressed("more").left(10) +
             "\xff junk"},
        {"gzip answer followed by a lone 1f", "gzip", compressed(kBody) + "\x1f"}};
    // One row per encoding, each expecting the whole decoded file and a single request.
    for (const auto& encoding : encodings) {
        Scenario s;
        s.routes = serve(
            "/files/file.bin",
            fileRoute(std::get<2>(encoding)).withHeader("Content-Encoding", std::get<1>(encoding)));
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        s.lastProgress = 10000;
        QTest::newRow(std::get<0>(encoding)) << s;
    }
    {
        Scenario s;
        // The gzip magic followed by bytes that are not a valid member fails; nothing is kept.
        s.routes =
            serve("/files/file.bin",
                  fileRoute("\x1f\x8b not gzip at all").withHeader("Content-Encoding", "gzip"));
        s.calls = QStringList{"name:file.bin", "release:file.bin", "error:9:"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("damaged gzip") << s;
        // A member that has given bytes of the file and then fails its check
        // spoilt the file.
        QByteArray spoilt = compressed("more bytes");
        // Flips every bit of the byte 8 from the end, the first byte of the gzip trailer's CRC-32,
        // so the member decodes but fails its check; s keeps its calls and requests for this row.
        spoilt[spoilt.size() - 8] = char(spoilt.at(spoilt.size() - 8) ^ 0xff);
        s.routes =
            serve("/files/file.bin",
                  fileRoute(compressed(kBody) + spoilt).withHeader("Content-Encoding", "gzip"));
        QTest::newRow("gzip answer whose second member is damaged") << s;
        // One that is valid so far but ends early is cut short.
        s.routes =
            serve("/files/file.bin", fileRoute(compressed(kBody) + compressed(kBody).left(30))
                                         .withHeader("Content-Encoding", "gzip"));
        s.calls = QStringList{"name:file.bin", "release:file.bin",
                              QStringLiteral("error:7:Downloader: network error: %1")
                                  .arg(int(QNetworkReply::RemoteHostClosedError))};
        QTest::newRow("gzip answer whose second member is cut short") << s;
    }
    {
        Scenario s;
        // An empty body under a gzip header is saved as an empty file and finishes.
        s.routes = serve("/files/file.bin",
                         fileRoute(QByteArray()).withHeader("Content-Encoding", "gzip"));
        s.calls = finishedAsFile;
        s.after = {{"file.bin", QByteArray()}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("empty gzip answer") << s;
        // The total is the empty file's, not the length of its gzip form.
        s.routes =
            serve("/files/file.bin",
                  fileRoute(compressed(QByteArray())).withHeader("Content-Encoding", "gzip"));
        s.reportedTotal = 0;
        QTest::newRow("gzip answer of an empty file") << s;
    }
    // A gzip file labelled as gzip-encoded is saved as sent.
    const QByteArray gzipFile = compressed(kBody);
    // For a .tar.gz name the gzip bytes are kept as sent; lastProgress is the compressed length.
    for (const QByteArray& encoding : {QByteArray("gzip"), QByteArray("x-gzip")}) {
        Scenario s;
        s.routes = serve("/files/archive.tar.gz",
                         fileRoute(gzipFile).withHeader("Content-Encoding", encoding));
        s.path = "/files/archive.tar.gz";
        s.calls = QStringList{"name:archive.tar.gz", "finished"};
        s.after = {{"archive.tar.gz", gzipFile}};
        s.requests = QStringList{"GET /files/archive.tar.gz"};
        s.lastProgress = gzipFile.size();
        QTest::newRow(".tar.gz as " + encoding) << s;
    }
    {
        Scenario s;
        // A gzip content type with gzip encoding is also kept undecoded, here under a .bin name.
        s.routes =
            serve("/files/file.bin",
                  fileRoute(gzipFile, "application/x-gzip").withHeader("Content-Encoding", "gzip"));
        s.calls = finishedAsFile;
        s.after = {{"file.bin", gzipFile}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("gzip type as gzip") << s;
    }
    // An encoded answer shows its progress in the bytes sent until it ends;
    // then the file's size.
    const QList<std::tuple<const char*, QByteArray, QByteArray, qint64>> stalled = {
        {"progress of a gzip answer", "gzip", compressed(kBody), 100},
        {"bare deflate answer whose first byte comes alone", "deflate",
         compressed(kBody, Compression::BareDeflate), 1},
        {"gzip answer whose trailing junk's first byte comes alone", "gzip",
         compressed(kBody) + "\x1f\x8b junk", compressed(kBody).size() + 1}};
    for (const auto& answer : stalled) {
        // stallAfter is the same count as progressWhileStalled, so the stall check waits for
        // exactly that report.
        HttpRoute route =
            fileRoute(std::get<2>(answer)).withHeader("Content-Encoding", std::get<1>(answer));
        route.stallAfter = std::get<3>(answer);
        Scenario s;
        s.routes = serve("/files/file.bin", route);
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        s.progressWhileStalled = std::get<3>(answer);
        s.totalWhileStalled = std::get<2>(answer).size();
        s.lastProgress = 10000;
        QTest::newRow(std::get<0>(answer)) << s;
    }
    {
        Scenario s;
        // A handed-over text/html reply is saved under the caller's name, unlike the downloader's
        // own request for a page.
        s.routes = serve("/files/page", fileRoute("<html>page</html>", "text/html"));
        s.path = "/files/page";
        s.action = "startReply";
        s.name = "page.html";
        s.calls = QStringList{"name:page.html", "finished"};
        s.after = {{"page.html", "<html>page</html>"}};
        s.requests = QStringList{"GET /files/page"};
        QTest::newRow("handed-over page is saved") << s;
    }
    {
        Scenario s;
        // Both 404 rows expect error 8 and no file, with or without a body.
        s.routes = serve("/files/file.bin", HttpRoute::notFound("<html>gone</html>"));
        s.calls = QStringList{"name:file.bin", "release:file.bin", "error:8:"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("404 with a body") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", HttpRoute::notFound());
        s.calls = QStringList{"name:file.bin", "release:file.bin", "error:8:"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("404 without a body") << s;
    }
    {
        // minProgress 1000 checks that progress never reports fewer bytes than were already on
        // disk.
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-"};
        s.lastProgress = 10000;
        s.minProgress = 1000;
        QTest::newRow("resume") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        // The resume targets the caller's name; the unrelated file.bin is left untouched.
        s.before = {{"partial.bin", partial}, {"file.bin", "unrelated"}};
        s.action = "resume";
        s.name = "partial.bin";
        s.calls = QStringList{"name:partial.bin", "finished"};
        s.after = {{"partial.bin", kBody}, {"file.bin", "unrelated"}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-"};
        QTest::newRow("resume of the named partial file") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.before = {{"file.bin", partial}};
        // The handed-over reply is released and a range request of the downloader's own continues
        // the file.
        s.action = "resumeReply";
        s.name = "file.bin";
        s.calls = QStringList{"name:file.bin", "releaseReply", "finished"};
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin bytes=1000-"};
        s.minProgress = 1000;
        QTest::newRow("resume from a handed-over reply") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        // An empty file counts as nothing to resume: a plain request saves to a new name and the
        // empty file stays.
        s.before = {{"file.bin", ""}};
        s.action = "resume";
        s.calls = QStringList{"name:file(1).bin", "finished"};
        s.after = {{"file.bin", ""}, {"file(1).bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("resume of an empty file") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.action = "resume";
        // No file on disk: the row expects an error before any request is sent.
        s.calls = QStringList{"error:6:File's not found"};
        QTest::newRow("resume of a missing file") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        // runAction completes the download, clears the request log, then resumes; no request
        // follows and only "finished" is reported.
        s.action = "completeThenResume";
        s.calls = QStringList{"finished"};
        s.after = {{"file.bin", kBody}};
        QTest::newRow("resume of a complete file") << s;
    }
    {
        // A refused resume proves nothing against the bytes on disk.
        Scenario s;
        // Only the ranged request gets 404; with keepPartial the 1000 bytes stay, without it they
        // are released and removed.
        s.routes = serve("/files/file.bin", byRange(fileRoute(), HttpRoute::notFound()));
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.keepPartial = true;
        s.calls = QStringList{"name:file.bin", "error:8:"};
        s.after = {{"file.bin", partial}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-"};
        QTest::newRow("404 on resume keeps the partial file") << s;
        s.keepPartial = false;
        s.calls = QStringList{"name:file.bin", "release:file.bin", "error:8:"};
        s.after = Files();
        QTest::newRow("404 on resume, partial files not kept") << s;
    }
    {
        Scenario s;
        HttpRoute page = fileRoute(QByteArray(2000, 'h'), "text/html");
        // The page ignores the Range header; the partial file is kept, and no second request goes
        // out.
        page.honourRange = false;
        s.routes = serve("/files/file.bin", page);
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.keepPartial = true;
        s.calls = QStringList{"name:file.bin", "error:9:"};
        s.after = {{"file.bin", partial}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-"};
        QTest::newRow("error page to a range request keeps the partial file") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.before = {{"file.bin", kBody}};
        s.action = "resume";
        s.calls = QStringList{"name:file.bin", "finished"};
        s.after = {{"file.bin", kBody}};
        // Asking for bytes past the end draws the server's refusal, from which TotalSize() becomes
        // 10000 and the file counts as complete.
        s.requests = QStringList{"GET /files/file.bin bytes=10000-"};
        s.reportedTotal = 10000;
        QTest::newRow("complete file, 416 tells its size") << s;
        // With the total already known, a file of that size finishes without any request.
        s.total = 10000;
        s.calls = QStringList{"finished"};
        s.requests = QStringList();
        QTest::newRow("complete file, size known") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        // 10008 bytes on disk against a 10000-byte file: the range "bytes=10008-" is refused and a
        // plain GET rewrites the file to 10000 bytes.
        s.before = {{"file.bin", kBody + "old tail"}};
        s.action = "resume";
        s.keepPartial = true;
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin bytes=10008-", "GET /files/file.bin"};
        s.lastProgress = 10000;
        QTest::newRow("416 of another size starts from 0") << s;
    }
    // With a size known for the file, a 416 completes nothing shorter.
    const QList<QPair<const char*, QByteArray>> refusedRanges = {
        {"416 of the partial size, size known, starts from 0", "1000"},
        {"416 of the known size starts from 0", "10000"},
        {"416 without a size, size known, starts from 0", ""}};
    // Whatever size the refusal names, or none, a known total of 10000 means the 1000 bytes on
    // disk are not complete, so the file is fetched again from 0; sizeForgotten allows a probe
    // afterwards.
    for (const auto& refused : refusedRanges) {
        Scenario s;
        s.routes =
            serve("/files/file.bin", byRange(fileRoute(), rangeNotSatisfiable(refused.second)));
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.keepPartial = true;
        s.total = 10000;
        s.sizeForgotten = true;
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-", "GET /files/file.bin"};
        s.lastProgress = 10000;
        QTest::newRow(refused.first) << s;
    }
    {
        // The connection is reset half-way; the retry's 416 names the bytes
        // on disk, not the size the first answer announced.
        Scenario s;
        // A shared counter, since the handler is copied into the server; only the first plain GET
        // is cut, with a reset after 5000 bytes.
        auto plainGets = std::make_shared<int>(0);
        s.routes = serve("/files/file.bin", [plainGets](const HttpRequest& request) {
            if (request.hasHeader("Range")) {
                // Every ranged request is refused naming 5000, the bytes on disk, which does not
                // match the announced 10000.
                return rangeNotSatisfiable("5000");
            }
            if (request.method == "GET" && ++*plainGets == 1) {
                HttpRoute reset = droppedAfter(5000);
                reset.resetOnDrop = true;
                return reset;
            }
            return fileRoute();
        });
        s.keepPartial = true;
        s.calls = QStringList{"name:file.bin", "name:file.bin", "name:file.bin", "finished"};
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin bytes=5000-",
                                 "GET /files/file.bin"};
        s.lastProgress = 10000;
        s.total = 10000;
        s.sizeForgotten = true;
        QTest::newRow("reset, then 416 of the partial size starts from 0") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute());
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.keepPartial = true;
        // A known total of 12000 against the server's 10000 proves the partial bytes stale, so the
        // file is fetched again from 0.
        s.total = 12000;
        s.sizeForgotten = true;
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-", "GET /files/file.bin"};
        s.lastProgress = 10000;
        QTest::newRow("changed length starts from 0") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", fileRoute("<html>error</html>", "text/html"));
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        // Both the ranged and the plain request get the page; the file is released and removed.
        s.calls = QStringList{"name:file.bin", "name:file.bin", "release:file.bin", "error:9:"};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-", "GET /files/file.bin"};
        QTest::newRow("error page on resume") << s;
    }
    {
        Scenario s;
        HttpRoute ignoresRanges = fileRoute();
        // A 200 to a range request sends the file from its start, so the downloader starts over
        // with a plain GET.
        ignoresRanges.honourRange = false;
        s.routes = serve("/files/file.bin", ignoresRanges);
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-", "GET /files/file.bin"};
        s.lastProgress = 10000;
        QTest::newRow("200 on a range request") << s;
    }
    {
        Scenario s;
        // With the total known, the drop at 6000 is retried at once with "bytes=6000-".
        s.routes = serve("/files/file.bin", byRange(droppedAfter(6000), fileRoute()));
        s.total = 10000;
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin bytes=6000-"};
        s.lastProgress = 10000;
        QTest::newRow("dropped connection") << s;
    }
    {
        Scenario s;
        // The plain GET and the first retry both drop after 3000 bytes, giving ranges 3000 and
        // then 3000 + 3000 = 6000.
        s.routes = serve("/files/file.bin", [](const HttpRequest& request) {
            const QByteArray range = request.header("Range");
            return range.isEmpty()          ? droppedAfter(3000)
                   : range == "bytes=3000-" ? droppedAfter(3000)
                                            : fileRoute();
        });
        s.total = 10000;
        s.calls = QStringList{"name:file.bin", "name:file.bin", "name:file.bin", "finished"};
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin bytes=3000-",
                                 "GET /files/file.bin bytes=6000-"};
        QTest::newRow("dropped twice, each time with new bytes") << s;
    }
    {
        Scenario s;
        // The retry brings no byte, so the download fails; with keepPartial the 6000 bytes stay.
        s.routes = serve("/files/file.bin", byRange(droppedAfter(6000), droppedAfter(0)));
        s.total = 10000;
        s.calls = QStringList{"name:file.bin", "name:file.bin", "release:file.bin",
                              "error:7:Downloader: network error: 2"};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin bytes=6000-"};
        QTest::newRow("dropped connection without new bytes") << s;
        s.keepPartial = true;
        s.calls =
            QStringList{"name:file.bin", "name:file.bin", "error:7:Downloader: network error: 2"};
        s.after = {{"file.bin", kBody.left(6000)}};
        QTest::newRow("dropped connection without new bytes, bytes kept") << s;
    }
    {
        // The server goes down with the connection: the immediate retry is
        // refused, and what came stays for a later resume.
        Scenario s;
        HttpRoute dropped = droppedAfter(6000);
        // After dropping, the server refuses new connections, so the retry never reaches the log;
        // the resume variant keeps 1000 + 6000 = 7000 bytes.
        dropped.refuseAfterwards = true;
        s.routes = serve("/files/file.bin", dropped);
        s.total = 10000;
        s.keepPartial = true;
        s.calls =
            QStringList{"name:file.bin", "name:file.bin", "error:7:Downloader: network error: 1"};
        s.after = {{"file.bin", kBody.left(6000)}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("retry refused keeps the partial file") << s;
        s.before = {{"file.bin", kBody.left(1000)}};
        s.action = "resume";
        s.after = {{"file.bin", kBody.left(7000)}};
        s.requests = QStringList{"GET /files/file.bin bytes=1000-"};
        QTest::newRow("retry of a resume refused keeps the partial file") << s;
    }
    {
        Scenario s;
        s.routes = redirectChain(10);
        s.path = "/r1";
        // Each hop reports its path's name and releases it before the next one.
        for (int i = 1; i <= 10; ++i) {
            s.calls << QStringLiteral("name:r%1").arg(i) << QStringLiteral("release:r%1").arg(i);
            s.requests << QStringLiteral("GET /r%1").arg(i);
        }
        s.calls << "name:file.bin"
                << "finished";
        s.requests << "GET /files/file.bin";
        s.after = {{"file.bin", kBody}};
        QTest::newRow("ten redirects") << s;
    }
    {
        Scenario s;
        s.routes = redirectChain(11);
        s.path = "/r1";
        for (int i = 1; i <= 11; ++i) {
            s.calls << QStringLiteral("name:r%1").arg(i) << QStringLiteral("release:r%1").arg(i);
            s.requests << QStringLiteral("GET /r%1").arg(i);
        }
        // The eleventh redirect is not followed; the error carries the path it pointed to.
        s.calls << "error:10:/files/file.bin";
        QTest::newRow("eleventh redirect") << s;
        // The same outcome is expected when the manager is set to follow redirects itself.
        s.managerFollowsRedirects = true;
        QTest::newRow("eleventh redirect, manager set to follow") << s;
    }
    {
        Scenario s;
        s.routes = [](TestHttpServer& server) {
            // The relative target resolves against /dir/start to /dir/sub/file.bin.
            server.setRoute("/dir/start", HttpRoute::redirect("sub/file.bin"));
            server.setRoute("/dir/sub/file.bin", fileRoute());
        };
        s.path = "/dir/start";
        s.calls = QStringList{"name:start", "release:start", "name:file.bin", "finished"};
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /dir/start", "GET /dir/sub/file.bin"};
        QTest::newRow("relative redirect") << s;
    }
    {
        Scenario s;
        s.routes = [](TestHttpServer& server) {
            server.setRoute("/start",
                            HttpRoute::redirect(server.url("/files/file.bin").toEncoded()));
            server.setRoute("/files/file.bin", fileRoute());
        };
        s.path = "/start";
        s.calls = QStringList{"name:start", "release:start", "name:file.bin", "finished"};
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /start", "GET /files/file.bin"};
        QTest::newRow("absolute redirect") << s;
    }
    const QList<QByteArray> foreignTargets = {"file:///etc/hostname", "qrc:/style.css",
                                              "ftp://127.0.0.1/file.bin"};
    // Redirects to non-HTTP schemes are refused after the first request; the row name takes the
    // scheme before the colon.
    for (const QByteArray& target : foreignTargets) {
        Scenario s;
        s.routes = serve("/start", HttpRoute::redirect(target));
        s.path = "/start";
        s.calls =
            QStringList{"name:start", "release:start", "error:7:Downloader: network error: 301"};
        s.requests = QStringList{"GET /start"};
        QTest::newRow(("redirect to " + target.left(target.indexOf(':'))).constData()) << s;
    }
    {
        // As an update package is fetched: a redirect to http is refused.
        Scenario s;
        // The redirect goes to the server's own http URL, which httpsRedirectsOnly refuses.
        s.routes = [](TestHttpServer& server) {
            server.setRoute("/start",
                            HttpRoute::redirect(server.url("/files/file.bin").toEncoded()));
            server.setRoute("/files/file.bin", fileRoute());
        };
        s.path = "/start";
        s.httpsRedirectsOnly = true;
        s.calls =
            QStringList{"name:start", "release:start", "error:7:Downloader: network error: 301"};
        s.requests = QStringList{"GET /start"};
        QTest::newRow("redirect to http, https only") << s;
    }
    {
        Scenario s;
        s.routes = [](TestHttpServer& server) {
            server.setRoute("/files/file.bin", HttpRoute::redirect("/cdn/xyz"));
            server.setRoute("/cdn/xyz", fileRoute());
        };
        s.before = {{"file.bin", partial}};
        s.action = "resume";
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        // The Range header is carried to the redirect target and the file keeps its name on disk.
        s.requests = QStringList{"GET /files/file.bin bytes=1000-", "GET /cdn/xyz bytes=1000-"};
        QTest::newRow("redirect of a resume keeps the file") << s;
    }
    {
        Scenario s;
        // The first GET stalls at 3000 bytes, where runAction pauses; the resume asks for
        // "bytes=3000-".
        s.routes = serve("/files/file.bin", byRange(stalledAfter(3000), fileRoute()));
        s.action = "pauseResume";
        s.calls = resumedTwice;
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin bytes=3000-"};
        s.lastProgress = 10000;
        QTest::newRow("pause and continue") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", stalledAfter(3000));
        s.action = "cancel";
        s.calls = QStringList{"name:file.bin", "release:file.bin"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("cancel") << s;
    }
    {
        Scenario s;
        // The handed-over reply's 4000 bytes against a total of 10000 is rejected with error 9 and
        // nothing saved.
        s.routes = serve("/files/file.bin", fileRoute(kBody.left(4000)));
        s.action = "startReply";
        s.name = "file.bin";
        s.total = 10000;
        s.calls = QStringList{"error:9:"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("handed-over reply of the wrong size") << s;
    }
    {
        Scenario s;
        // The downloader's own request with the same mismatch finishes and keeps the 4000 bytes.
        s.routes = serve("/files/file.bin", fileRoute(kBody.left(4000)));
        s.total = 10000;
        s.calls = finishedAsFile;
        s.after = {{"file.bin", kBody.left(4000)}};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("own request passes the size check") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", guarded("Authorization", 401, "WWW-Authenticate"));
        s.total = 10000;
        s.answer = "user:pass";
        // The first GET draws 401; the second carries the credentials the observer set.
        s.calls = QStringList{"name:file.bin", "login", "finished"};
        s.after = {{"file.bin", kBody}};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin"};
        QTest::newRow("login") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", guarded("Authorization", 401, "WWW-Authenticate"));
        s.total = 10000;
        s.answer = "user:wrong";
        // The second 401 ends the download instead of asking again.
        s.calls = QStringList{"name:file.bin", "login", "release:file.bin", "error:8:"};
        s.requests = QStringList{"GET /files/file.bin", "GET /files/file.bin"};
        QTest::newRow("wrong password is asked once") << s;
    }
    {
        Scenario s;
        s.routes = serve("/files/file.bin", guarded("Authorization", 401, "WWW-Authenticate"));
        s.total = 10000;
        s.answer = "cancel";
        // No credentials are set, so no second request goes out.
        s.calls = QStringList{"name:file.bin", "login", "release:file.bin", "error:8:"};
        s.requests = QStringList{"GET /files/file.bin"};
        QTest::newRow("login cancelled") << s;
    }
}

// QVERIFY, QCOMPARE and QFAIL here return from runAction only; downloads checks
// QTest::currentTestFailed() right after the call.
void DownloaderTest::runAction(const Scenario& s, Downloader& downloader,
                               RecordingObserver& observer, TestHttpServer& server,
                               QNetworkAccessManager& manager, const QString& folder)
{
    const QUrl url = server.url(s.path);
    const QString action = s.action;
    if (action == QLatin1String("start")) {
        downloader.Start(url, &manager, s.name);
    } else if (action == QLatin1String("startText")) {
        downloader.Start(url.toString(), &manager, s.name);
    } else if (action == QLatin1String("resume")) {
        downloader.Resume(url, &manager, s.name);
    } else if (action == QLatin1String("startReply") || action == QLatin1String("resumeReply") ||
               action == QLatin1String("startFinishedReply")) {
        // The reply belongs to the test's manager; it is handed over once its headers arrived, or
        // for startFinishedReply once it has finished.
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        QSignalSpy headers(reply, &QNetworkReply::metaDataChanged);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (action == QLatin1String("startFinishedReply")) {
            QVERIFY(finished.wait(kTimeoutMs));
        } else {
            QVERIFY(headers.wait(kTimeoutMs));
        }
        if (action == QLatin1String("resumeReply")) {
            downloader.Resume(reply, &manager, s.name);
        } else {
            downloader.Start(reply, &manager, s.name);
        }
    } else if (action == QLatin1String("completeThenResume")) {
        // First a full download, then the log and observer are cleared so the row sees only what
        // Resume does.
        downloader.Start(url, &manager, s.name);
        QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
        QCOMPARE(observer.calls, QStringList({"name:file.bin", "finished"}));
        observer.reset();
        server.clearRequests();
        downloader.Resume(url, &manager, s.name);
    } else if (action == QLatin1String("pauseResume") || action == QLatin1String("cancel")) {
        downloader.Start(url, &manager, s.name);
        const QString path = folder + QStringLiteral("/file.bin");
        // 3000 bytes on disk is where the stalling route stops sending.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), qint64(3000), kTimeoutMs);
        QVERIFY(downloader.HasReply());
        if (action == QLatin1String("cancel")) {
            downloader.Cancel();
            QVERIFY(!downloader.HasReply());
            // Cancel reports nothing, so done is set here to end the wait in downloads.
            observer.done = true;
            return;
        }
        // A pause reports nothing beyond the name and leaves the 3000 bytes on disk for the Resume
        // that follows.
        downloader.Pause();
        QVERIFY(!downloader.HasReply());
        QCOMPARE(observer.calls, QStringList({"name:file.bin"}));
        QCOMPARE(QFileInfo(path).size(), qint64(3000));
        downloader.Resume(url, &manager, s.name);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }
}

// Runs one Scenario: seeds files, starts the server, configures the downloader from the row, runs
// the action, then checks calls, files, requests, probes, sizes, progress and the final name.
void DownloaderTest::downloads()
{
    QFETCH(Scenario, scenario);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFiles(folder.path(), scenario.before);
    TestHttpServer server;
    QVERIFY(server.listen());
    scenario.routes(server);

    QNetworkAccessManager manager;
    // The rows that set this expect the same result, so the downloader's own redirect handling
    // decides either way.
    if (scenario.managerFollowsRedirects) {
        manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    RecordingObserver observer;
    observer.answer = scenario.answer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    downloader.SetTotalSize(scenario.total);
    downloader.SetKeepPartialOnFailure(scenario.keepPartial);
    downloader.SetHttpsRedirectsOnly(scenario.httpsRedirectsOnly);

    runAction(scenario, downloader, observer, server, manager, folder.path());
    if (QTest::currentTestFailed()) {
        return;
    }
    // For stall rows: waits for the server to hold the answer and for the last progress to reach
    // the bytes sent so far (-1 while no report came), checks the encoded total and that nothing
    // ended, then lets the answer go on.
    if (scenario.progressWhileStalled >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(server.stalledCount(), 1, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(observer.progress.value(observer.progress.size() - 1, -1),
                                  scenario.progressWhileStalled, kTimeoutMs);
        QCOMPARE(downloader.TotalSize(), scenario.totalWhileStalled);
        QVERIFY(!observer.done);
        server.releaseStalled();
    }
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);

    QCOMPARE(observer.calls, scenario.calls);
    // A site login asks on behalf of the server's host, not a proxy.
    if (scenario.calls.contains(QStringLiteral("login"))) {
        QCOMPARE(observer.question.host, QStringLiteral("127.0.0.1"));
        QVERIFY(!observer.question.proxy);
    }
    QCOMPARE(filesIn(folder.path()), scenario.after);
    QCOMPARE(requestLog(server), scenario.requests);
    QVERIFY(!downloader.HasReply());
    QVERIFY(observer.releasedFilesExisted);
    // A known total means no HEAD probe, unless the row proved that total wrong.
    if (scenario.total > 0 && !scenario.sizeForgotten) {
        QCOMPARE(probeCount(server), 0);
    }
    if (scenario.reportedTotal >= 0) {
        QCOMPARE(downloader.TotalSize(), scenario.reportedTotal);
    }
    // Each progress report comes with one speed report.
    QCOMPARE(observer.speeds.size(), observer.progress.size());
    if (scenario.lastProgress >= 0) {
        QVERIFY(!observer.progress.isEmpty());
        QCOMPARE(observer.progress.last(), scenario.lastProgress);
        QCOMPARE(downloader.TotalSize(), scenario.lastProgress);
    }
    for (const qint64 received : qAsConst(observer.progress)) {
        QVERIFY(received >= scenario.minProgress);
    }
    // FileName() at the end must be the last name reported to the observer.
    const QStringList names = scenario.calls.filter(QRegularExpression(QStringLiteral("^name:")));
    if (!names.isEmpty()) {
        QCOMPARE(QStringLiteral("name:") + QFileInfo(downloader.FileName()).fileName(),
                 names.last());
    }
}

namespace {

// A plain function pointer cannot capture state, so the handler writes to this global and forwards
// each message to the handler it replaced, keeping normal output.
QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    capturedMessages.append(message);
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

// Columns: the HEAD answer, the plain GET answer, the ranged GET answer, whether to resume,
// whether to start at /start, then the expected calls, file and requests.
void DownloaderTest::sizeProbe_data()
{
    QTest::addColumn<HttpRoute>("probe");
    QTest::addColumn<HttpRoute>("plain");
    QTest::addColumn<HttpRoute>("ranged");
    QTest::addColumn<bool>("resume");
    QTest::addColumn<bool>("redirected");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("requests");

    const QString get = QStringLiteral("GET /files/file.bin");
    // The probe says 10000 bytes of the same type but the GET brings 4000: the download fails and
    // nothing is kept.
    QTest::newRow("probe size differs, same type")
        << fileRoute() << fileRoute(kBody.left(4000)) << fileRoute() << false << false
        << QStringList{"name:file.bin", "release:file.bin", "error:9:"} << QByteArray()
        << QStringList{get};
    // A probe of another type is not trusted for the size, so the 4000 bytes are saved.
    QTest::newRow("probe size differs, other type")
        << fileRoute(kBody, "text/plain") << fileRoute(kBody.left(4000)) << fileRoute() << false
        << false << QStringList{"name:file.bin", "finished"} << kBody.left(4000)
        << QStringList{get};
    // The probe's 10000 tells that the drop at 6000 is short, so a range retry completes the file.
    QTest::newRow("probe size lets a dropped connection go on")
        << fileRoute() << droppedAfter(6000) << fileRoute() << false << false
        << QStringList{"name:file.bin", "name:file.bin", "finished"} << kBody
        << QStringList{get, get + " bytes=6000-"};
    // The probe of a resume carries the range; the whole size is in Content-Range.
    QTest::newRow("probe of a resume")
        << fileRoute() << fileRoute() << fileRoute() << true << false
        << QStringList{"name:file.bin", "finished"} << kBody << QStringList{get + " bytes=1000-"};
    // 405 to HEAD gives no size; the GET alone decides.
    HttpRoute refused = fileRoute("no HEAD here, sorry");
    refused.status = 405;
    QTest::newRow("refused probe tells no size")
        << refused << fileRoute() << fileRoute() << false << false
        << QStringList{"name:file.bin", "finished"} << kBody << QStringList{get};
    // The probe of the redirecting address knows nothing of the file: the new
    // address is probed, and its size lets the dropped connection go on.
    QTest::newRow("probe after a redirect")
        << fileRoute() << droppedAfter(6000) << fileRoute() << false << true
        << QStringList{"name:start", "release:start", "name:file.bin", "name:file.bin", "finished"}
        << kBody << QStringList{"GET /start", get, get + " bytes=6000-"};
    // The probe's answer and the file's each set thousands of cookies, which
    // Qt would read anew for each one.
    HttpRoute cookies = fileRoute();
    // 5000 Set-Cookie headers on both answers test the event loop gap bound below.
    for (int i = 0; i < 5000; ++i) {
        cookies.withHeader("Set-Cookie", 'c' + QByteArray::number(i) + "=1; Path=/");
    }
    QTest::newRow("probe and file setting thousands of cookies")
        << cookies << cookies << fileRoute() << false << false
        << QStringList{"name:file.bin", "finished"} << kBody << QStringList{get};
}

// Each probe's answer is made to arrive first: the first GET of an address
// is held until the downloader has taken in the probe of that address. No
// answer holds the window for long.
void DownloaderTest::sizeProbe()
{
    QFETCH(HttpRoute, probe);
    QFETCH(HttpRoute, plain);
    QFETCH(HttpRoute, ranged);
    QFETCH(bool, resume);
    QFETCH(bool, redirected);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, requests);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (resume) {
        writeFiles(folder.path(), {{"file.bin", kBody.left(1000)}});
    }
    TestHttpServer server;
    QVERIFY(server.listen());
    // Paths already requested by a non-HEAD method; lives as long as the server's handlers run.
    QSet<QByteArray> visited;
    auto holdFirstGet = [&visited](const HttpRequest& request, HttpRoute route) {
        if (request.method != "HEAD") {
            // Only the first GET of each path is held; HEAD probes are never held, so their
            // answers arrive first.
            route.held = !visited.contains(request.path);
            visited.insert(request.path);
        }
        return route;
    };
    server.setHandler("/files/file.bin", [&](const HttpRequest& request) {
        const HttpRoute& route = request.method == "HEAD"     ? probe
                                 : request.hasHeader("Range") ? ranged
                                                              : plain;
        return holdFirstGet(request, route);
    });
    server.setHandler("/start", [&](const HttpRequest& request) {
        return holdFirstGet(request, HttpRoute::redirect("/files/file.bin"));
    });

    capturedMessages.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    const QStringList paths =
        redirected ? QStringList{"/start", "/files/file.bin"} : QStringList{"/files/file.bin"};
    // Measures the longest stretch the event loop spent without returning, checked against one
    // second below.
    const testsupport::EventLoopGaps gaps;
    if (resume) {
        downloader.Resume(server.url(paths.first()), &manager, QString());
    } else {
        downloader.Start(server.url(paths.first()), &manager, QString());
    }
    // For each address in turn: waits for the log line showing the probe's answer was taken in,
    // then for the held GET, then releases it.
    for (const QString& path : paths) {
        const QString probed =
            QStringLiteral("Downloader::on_headerFinished url= ") + server.url(path).toString();
        QTRY_VERIFY_WITH_TIMEOUT(capturedMessages.contains(probed), kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, kTimeoutMs);
        server.releaseHeld();
    }
    // The handler is restored before any QTRY below can fail and leave it installed.
    qInstallMessageHandler(previousHandler);
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QVERIFY2(gaps.longestCpuMs() < 1000, qPrintable(QString::number(gaps.longestCpuMs())));

    QCOMPARE(observer.calls, calls);
    QCOMPARE(requestLog(server), requests);
    QCOMPARE(probeCount(server), paths.size());
    for (const HttpRequest& request : server.requests()) {
        // A resume's probe carries the same range as its GET; otherwise HEAD has no Range.
        if (request.method == "HEAD") {
            QCOMPARE(request.header("Range"), resume ? QByteArray("bytes=1000-") : QByteArray());
        }
    }
    // A null expected file means no file at all; an empty but non-null one would mean an empty
    // file.
    const Files expected = file.isNull() ? Files() : Files{{"file.bin", file}};
    QCOMPARE(filesIn(folder.path()), expected);
}

void DownloaderTest::answersHeadersAreHeldToTheirBound_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("logged");

    // 300 headers of 1000 bytes each, about 300 KB of header values, more than the bound.
    HttpRoute past = fileRoute();
    for (int i = 0; i < 300; ++i) {
        past.withHeader("X-Filler-" + QByteArray::number(i), QByteArray(1000, 'x'));
    }
    QTest::newRow("headers larger than an answer may have")
        << past
        << QStringList{"name:file.bin", "release:file.bin",
                       QStringLiteral("error:%1:").arg(utilities::ErrorCode::INVALID_CONTENT)}
        << QStringLiteral("Downloader: an answer with headers larger than the %1 bytes an answer "
                          "may have")
               .arg(utilities::kMaxHeaderBytes);
    // 3000 one-byte headers stay under the bound and are downloaded; the log line for them
    // contains " more headers of ".
    HttpRoute many = fileRoute();
    for (int i = 0; i < 3000; ++i) {
        many.withHeader("X-Filler-" + QByteArray::number(i), "x");
    }
    QTest::newRow("a few thousand headers")
        << many << QStringList{"name:file.bin", "finished"} << QStringLiteral(" more headers of ");
}

// An answer whose headers are larger than browsers take fails as a network
// failure with a line that says why; one of a few thousand small headers is
// downloaded, and the log shows the first of its headers.
void DownloaderTest::answersHeadersAreHeldToTheirBound()
{
    QFETCH(HttpRoute, route);
    QFETCH(QStringList, calls);
    QFETCH(QString, logged);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", route);
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    downloader.SetTotalSize(kBody.size());

    capturedMessages.clear();
    previousHandler = qInstallMessageHandler(captureMessage);
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    const bool done = QTest::qWaitFor([&] { return observer.done; }, kTimeoutMs);
    qInstallMessageHandler(previousHandler);
    QVERIFY(done);
    QCOMPARE(observer.calls, calls);
    // Exactly one log line matches; on failure the first 20 messages are shown.
    QVERIFY2(capturedMessages.filter(logged).size() == 1,
             qPrintable(capturedMessages.mid(0, 20).join('\n')));
    const bool whole = calls.last() == QLatin1String("finished");
    const Files after = whole ? Files{{"file.bin", kBody}} : Files();
    QCOMPARE(filesIn(folder.path()), after);
}

void DownloaderTest::speedCountsOnlyTheNewReply()
{
    // 14000 bytes, 6000 already on disk; the resume brings 8000 at 4000 bytes a second, about two
    // seconds.
    const QByteArray body = TestHttpServer::patternBytes(0, 14000);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFiles(folder.path(), {{"file.bin", body.left(6000)}});
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute slow = fileRoute(body);
    slow.bytesPerSecond = 4000;
    server.setRoute("/files/file.bin", slow);

    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetTotalSize(14000);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    observer.clock.start();
    downloader.Resume(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, QStringList({"name:file.bin", "finished"}));

    // No sample before a whole window has passed since the reply came.
    for (int i = 0; i < observer.speeds.size(); ++i) {
        // Samples taken within the first second after the clock started must read 0.
        if (observer.speedTimes.at(i) <= 1000) {
            QCOMPARE(observer.speeds.at(i), qint64(0));
        }
    }
    // 8000 bytes at 4000 bytes a second: a window counting the 6000 bytes
    // already on disk would read far above the rate.
    QVERIFY(!observer.speeds.isEmpty());
    const qint64 measured = observer.speeds.last();
    QVERIFY2(measured >= 1500 && measured <= 8000, qPrintable(QString::number(measured)));
    // Progress counts bytes on disk, so the first report already includes the 6000 resumed.
    QVERIFY(observer.progress.first() >= 6000);
}

void DownloaderTest::failedWriteFailsTheDownload()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());

    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetTotalSize(10000);
    QVERIFY(downloader.SetTargetFolder(folder.path()));

    // Without keepPartial the failed write releases and removes the file: name, release, error.
    QVERIFY(startOnFullDisk(downloader, observer, manager, server));

    QCOMPARE(observer.calls.size(), 3);
    QCOMPARE(observer.calls.at(0), QStringLiteral("name:file.bin"));
    QCOMPARE(observer.calls.at(1), QStringLiteral("release:file.bin"));
    QVERIFY2(observer.calls.at(2).startsWith(QStringLiteral("error:6:Cannot write to file")),
             qPrintable(observer.calls.at(2)));
    QCOMPARE(filesIn(folder.path()), Files());
}

// A full disk keeps what was written when its user resumes later.
void DownloaderTest::failedWriteKeepsWhatWasWritten()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetKeepPartialOnFailure(true);
    QVERIFY(downloader.SetTargetFolder(folder.path()));

    // With keepPartial nothing is released: only name and error, and the 4096 bytes written stay.
    QVERIFY(startOnFullDisk(downloader, observer, manager, server));
    QCOMPARE(observer.calls.size(), 2);
    QVERIFY2(observer.calls.at(1).startsWith(QStringLiteral("error:6:Cannot write to file")),
             qPrintable(observer.calls.at(1)));
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", kBody.left(4096)}}));

    observer.reset();
    downloader.Resume(server.url("/files/file.bin"), &manager, QStringLiteral("file.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, QStringList({"name:file.bin", "finished"}));
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", kBody}}));
    // The later resume asks for exactly the bytes after the 4096 kept.
    QCOMPARE(requestLog(server).last(), QStringLiteral("GET /files/file.bin bytes=4096-"));
}

void DownloaderTest::linksAreNeverFollowed_data()
{
    QTest::addColumn<QString>("action");    // "start" or "resume" under the name file.bin
    QTest::addColumn<bool>("targetExists"); // the link leads to a file, else nowhere
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("requests");

    const QStringList renamed = {"name:file(1).bin", "finished"};
    const QStringList fetched = {"GET /files/file.bin"};
    QTest::newRow("start, link to nowhere") << "start" << false << renamed << fetched;
    QTest::newRow("start, link to a file") << "start" << true << renamed << fetched;
    QTest::newRow("resume, link to nowhere")
        << "resume" << false << QStringList{"error:6:Not a regular file"} << QStringList();
    QTest::newRow("resume, link to a file")
        << "resume" << true << QStringList{"error:6:Not a regular file"} << QStringList();
}

// A name that exists as a link, also one leading nowhere, is never written
// through: a start takes the next free name, a resume fails; the link and
// what it leads to stay as they were.
void DownloaderTest::linksAreNeverFollowed()
{
    QFETCH(QString, action);
    QFETCH(bool, targetExists);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, requests);

    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    QVERIFY(folder.isValid() && elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("target.bin"));
    if (targetExists) {
        writeFiles(elsewhere.path(), {{"target.bin", "someone's file"}});
    }
    // file.bin in the folder is a link to a file in another folder, or to nothing.
    QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("file.bin"))));
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetKeepPartialOnFailure(true);
    downloader.SetTotalSize(kBody.size());
    QVERIFY(downloader.SetTargetFolder(folder.path()));

    if (action == QLatin1String("start")) {
        downloader.Start(server.url("/files/file.bin"), &manager, QStringLiteral("file.bin"));
    } else {
        // The resume is expected to log a warning matching "no regular file", which ignoreMessage
        // keeps from failing the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no regular file"));
        downloader.Resume(server.url("/files/file.bin"), &manager, QStringLiteral("file.bin"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, calls);
    QCOMPARE(requestLog(server), requests);
    // The link still points where it did, and the target's contents are untouched.
    QCOMPARE(QFile::symLinkTarget(folder.filePath(QStringLiteral("file.bin"))), target);
    QCOMPARE(filesIn(elsewhere.path()),
             targetExists ? Files({{"target.bin", "someone's file"}}) : Files());
    if (calls.contains(QStringLiteral("finished"))) {
        QCOMPARE(downloader.FileName(), folder.filePath(QStringLiteral("file(1).bin")));
        QCOMPARE(filesIn(folder.path()).value(QStringLiteral("file(1).bin")), kBody);
    }
}

// A folder that cannot be made fails every start with the file error and
// writes nothing anywhere, the working folder included.
void DownloaderTest::folderThatCannotBeMadeFailsTheDownload()
{
    QTemporaryDir root;
    QTemporaryDir work;
    QVERIFY(root.isValid() && work.isValid());
    // "plain" is a file, so a folder under it cannot be made.
    writeFiles(root.path(), {{"plain", "a file"}});
    const QString previous = QDir::currentPath();
    // The working folder is switched to an empty one so any write relative to it would show up
    // below.
    QVERIFY(QDir::setCurrent(work.path()));
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    const QString folder = root.filePath(QStringLiteral("plain/downloads"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create " + folder));
    // The refused folder still makes Start and Resume fail with the folder's error rather than
    // write elsewhere.
    QVERIFY(!downloader.SetTargetFolder(folder));
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, QStringList({"error:6:Cannot create the folder " + folder}));

    observer.reset();
    downloader.Resume(server.url("/files/file.bin"), &manager, QStringLiteral("file.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, QStringList({"error:6:Cannot create the folder " + folder}));

    // Without any folder, no name relative to the working folder is taken.
    Downloader unset(nullptr);
    unset.SetObserver(&observer);
    observer.reset();
    unset.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, QStringList({"error:6:No folder to download into"}));
    // Restored before the checks so a failing QCOMPARE does not leave the process in the temporary
    // folder.
    QDir::setCurrent(previous);
    QCOMPARE(QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"plain"}));
    QVERIFY(requestLog(server).isEmpty());

    // A relative folder is taken as the absolute one it names.
    QVERIFY(QDir::setCurrent(root.path()));
    Downloader relative(nullptr);
    relative.SetObserver(&observer);
    observer.reset();
    QVERIFY(relative.SetTargetFolder(QStringLiteral("sub")));
    QDir::setCurrent(previous);
    relative.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(relative.FileName(), root.filePath(QStringLiteral("sub/file.bin")));
}

// A transfer that receives nothing for the stall limit fails as a network
// failure; the bytes so far stay for a resume.
void DownloaderTest::stalledTransferFailsAsANetworkFailure()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", stalledAfter(4000));
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetKeepPartialOnFailure(true);
    QVERIFY(downloader.SetTargetFolder(folder.path()));

    // The stall limit is set on the class, so it is put back to 0 right after the wait, before any
    // check can return early.
    Downloader::SetStallLimit(300);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nothing received for 300 ms"));
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    const bool done = QTest::qWaitFor([&] { return observer.done; }, kTimeoutMs);
    Downloader::SetStallLimit(0);
    QVERIFY(done);
    QCOMPARE(observer.calls,
             QStringList({"name:file.bin", QStringLiteral("error:7:Downloader: network error: %1")
                                               .arg(int(QNetworkReply::TimeoutError))}));
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", kBody.left(4000)}}));
    // The server no longer holds a stalled connection once the downloader gives up.
    QTRY_COMPARE(server.stalledCount(), 0); // the connection was given up
}

namespace {

// None serves whole; Close and Reset cut at half of the gzip form; the AfterPause cuts stall there
// first and drop later; StreamUnfinished serves only the first half as a complete body.
enum class Cut { None, Close, Reset, CloseAfterPause, ResetAfterPause, StreamUnfinished };

} // namespace

Q_DECLARE_METATYPE(Cut)

void DownloaderTest::encodedAnswerCutShort_data()
{
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<bool>("sizeKnown");
    QTest::addColumn<bool>("rangesEncoded"); // the server encodes its ranges as well

    QTest::newRow("whole") << Cut::None << false << false;
    QTest::newRow("close") << Cut::Close << false << false;
    QTest::newRow("reset") << Cut::Reset << false << false;
    QTest::newRow("close after a pause") << Cut::CloseAfterPause << false << false;
    QTest::newRow("reset after a pause") << Cut::ResetAfterPause << false << false;
    QTest::newRow("stream unfinished within its length") << Cut::StreamUnfinished << false << false;
    QTest::newRow("close, ranges encoded") << Cut::Close << false << true;
    QTest::newRow("reset after a pause, ranges encoded") << Cut::ResetAfterPause << false << true;
    QTest::newRow("close, size known") << Cut::Close << true << false;
    QTest::newRow("reset, size known, ranges encoded") << Cut::Reset << true << true;
    QTest::newRow("close after a pause, size known") << Cut::CloseAfterPause << true << false;
}

// A gzip answer that ends before its announced length or before the end of
// its stream is a network failure, never a complete file: its decoded bytes
// stay, and the retry (at once when the size is known, else by a resume)
// asks for the rest unencoded, or starts again when the server encodes its
// ranges too. The file ends as the served one, byte for byte.
void DownloaderTest::encodedAnswerCutShort()
{
    QFETCH(Cut, cut);
    QFETCH(bool, sizeKnown);
    QFETCH(bool, rangesEncoded);
    // 80000 bytes: 60000 that hardly compress followed by 20000 of pattern, so half of the gzip
    // form ends inside the file.
    const QByteArray file = poorlyCompressible(60000) + TestHttpServer::patternBytes(0, 20000);
    const QByteArray encoded = compressed(file);
    QVERIFY(!encoded.isEmpty());
    const qint64 half = encoded.size() / 2;

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    const HttpRoute whole = fileRoute(encoded).withHeader("Content-Encoding", "gzip");
    HttpRoute first = whole;
    switch (cut) {
    case Cut::None:
        break;
    case Cut::Close:
    case Cut::Reset:
        first.dropAfter = half;
        break;
    case Cut::CloseAfterPause:
    case Cut::ResetAfterPause:
        first.stallAfter = half;
        break;
    case Cut::StreamUnfinished:
        first.body = encoded.left(int(half));
        break;
    }
    // Reset variants end the connection with a reset instead of a close.
    first.resetOnDrop = cut == Cut::Reset || cut == Cut::ResetAfterPause;
    int gets = 0;
    // gets counts plain GETs, captured by reference; only the first is cut. Ranged requests get
    // the plain file, or the whole gzip answer when ranges are encoded too.
    server.setHandler("/files/file.bin", [&](const HttpRequest& request) {
        if (request.hasHeader("Range")) {
            return rangesEncoded ? whole : fileRoute(file);
        }
        return request.method == "GET" && ++gets == 1 ? first : whole;
    });

    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetKeepPartialOnFailure(true);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    downloader.SetTotalSize(sizeKnown ? file.size() : 0);
    const QUrl url = server.url("/files/file.bin");
    downloader.Start(url, &manager, QString());
    if (cut == Cut::CloseAfterPause || cut == Cut::ResetAfterPause) {
        // Everything sent is taken in before the connection ends: the
        // network layer then sees no error at all.
        const qint64 decodable = gunzippedPrefix(encoded.left(int(half))).size();
        QVERIFY(decodable > 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.stalledCount(), 1, kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(downloader.FileName()).size(), decodable, kTimeoutMs);
        server.dropStalled();
    }
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);

    QStringList expected = {"GET /files/file.bin"};
    // Without a known size the cut is an error and the decoded prefix stays, a true prefix of the
    // file; a resume then asks for the bytes after it.
    if (cut != Cut::None && !sizeKnown) {
        QCOMPARE(
            observer.calls,
            QStringList({"name:file.bin", QStringLiteral("error:7:Downloader: network error: %1")
                                              .arg(int(QNetworkReply::RemoteHostClosedError))}));
        const QByteArray kept = filesIn(folder.path()).value("file.bin");
        QVERIFY(!kept.isEmpty());
        QVERIFY(kept.size() < file.size());
        QVERIFY(file.startsWith(kept));
        expected << QStringLiteral("GET /files/file.bin bytes=%1-").arg(kept.size());
        observer.reset();
        downloader.Resume(url, &manager, QString());
        QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    } else if (cut != Cut::None) {
        const QStringList ranged = requestLog(server).filter(QStringLiteral("bytes="));
        QCOMPARE(ranged.size(), 1);
        expected << ranged.first();
    }
    // An encoded answer to the range cannot continue the file, so a plain GET starts over.
    if (cut != Cut::None && rangesEncoded) {
        expected << "GET /files/file.bin";
    }
    QCOMPARE(observer.calls.last(), QStringLiteral("finished"));
    QCOMPARE(observer.calls.filter(QStringLiteral("error")), QStringList());
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", file}}));
    QCOMPARE(downloader.TotalSize(), qint64(file.size()));
    QVERIFY(!observer.progress.isEmpty());
    QCOMPARE(observer.progress.last(), qint64(file.size()));
    QCOMPARE(requestLog(server), expected);
    // Each request names the encodings it takes; a range asks for none.
    for (const HttpRequest& request : server.requests()) {
        QCOMPARE(request.header("Accept-Encoding"),
                 request.hasHeader("Range") ? QByteArray("identity") : QByteArray("gzip, deflate"));
    }
}

void DownloaderTest::duplicateNamePolicy_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("folderInTheWay");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("requests");

    // Policy 1 replaces the old file with one request; a folder of that name fails the start with
    // error 11 and no request.
    QTest::newRow("replace") << 1 << false << QStringList{"name:file.bin", "finished"} << kBody
                             << 1;
    QTest::newRow("replace fails")
        << 1 << true << QStringList{"error:11:Cannot delete file to replace"} << QByteArray() << 0;
    // An unknown policy fails before any request and leaves the old file.
    QTest::newRow("unknown policy")
        << 7 << false << QStringList{"error:11:Unknown duplicate file name policy"}
        << QByteArray("old") << 0;
}

void DownloaderTest::duplicateNamePolicy()
{
    QFETCH(int, policy);
    QFETCH(bool, folderInTheWay);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, file);
    QFETCH(int, requests);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A folder of that name cannot be deleted as a file.
    if (folderInTheWay) {
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("file.bin/inside")));
    } else {
        writeFiles(folder.path(), {{"file.bin", "old"}});
    }
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());

    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetDuplicateNamePolicy(policy);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);

    QCOMPARE(observer.calls, calls);
    // Probes excluded, so only GETs are counted.
    QCOMPARE(server.requests().size() - probeCount(server), requests);
    if (folderInTheWay) {
        QVERIFY(QFileInfo(folder.path() + QStringLiteral("/file.bin/inside")).isDir());
    } else {
        QCOMPARE(filesIn(folder.path()), Files({{"file.bin", file}}));
    }
}

// A start that fails before it has a name of its own must not delete the
// file of the download before it.
void DownloaderTest::failedStartKeepsTheEarlierFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);

    observer.reset();
    // The second start fails on the policy before it has a name; the first download's file must
    // stay.
    downloader.SetDuplicateNamePolicy(7);
    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    QCOMPARE(observer.calls, QStringList({"error:11:Unknown duplicate file name policy"}));
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", kBody}}));
}

void DownloaderTest::pauseAndCancelOutsideADownloadDoNothing()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/files/file.bin", fileRoute());
    QNetworkAccessManager manager;
    RecordingObserver observer;
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    QVERIFY(downloader.SetTargetFolder(folder.path()));

    // Before any download, Pause and Cancel report nothing.
    downloader.Pause();
    downloader.Cancel();
    QVERIFY(observer.calls.isEmpty());

    downloader.Start(server.url("/files/file.bin"), &manager, QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);
    // After the finish, they report nothing either and leave the file.
    downloader.Cancel();
    downloader.Pause();
    QCOMPARE(observer.calls, QStringList({"name:file.bin", "finished"}));
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", kBody}}));
}

void DownloaderTest::proxyAuthentication()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The test server plays the proxy of the remote host.
    TestHttpServer proxy;
    QVERIFY(proxy.listen());
    proxy.setHandler("/files/file.bin",
                     guarded("Proxy-Authorization", 407, "Proxy-Authenticate"));

    QNetworkAccessManager manager;
    // Every request of this manager goes through the test server acting as HTTP proxy.
    manager.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    RecordingObserver observer;
    observer.answer = QStringLiteral("user:pass");
    Downloader downloader(nullptr);
    downloader.SetObserver(&observer);
    downloader.SetTotalSize(10000);
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    // The host is under the reserved .invalid domain, which never resolves, so only the proxy can
    // answer.
    downloader.Start(QUrl(QStringLiteral("http://fennow.invalid/files/file.bin")), &manager,
                     QString());
    QTRY_VERIFY_WITH_TIMEOUT(observer.done, kTimeoutMs);

    QCOMPARE(observer.calls, QStringList({"name:file.bin", "login", "finished"}));
    QCOMPARE(filesIn(folder.path()), Files({{"file.bin", kBody}}));
    // The user is told that the proxy asks, not the site.
    QCOMPARE(observer.question.host, QStringLiteral("127.0.0.1"));
    QVERIFY(observer.question.proxy);
}

void DownloaderTest::targetFolder()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Downloader downloader(nullptr);
    // Missing parents are made; an empty path and a path under a plain file are refused.
    QVERIFY(downloader.SetTargetFolder(folder.path() + QStringLiteral("/a/b/c")));
    QVERIFY(QFileInfo(folder.path() + QStringLiteral("/a/b/c")).isDir());
    QVERIFY(downloader.SetTargetFolder(folder.path()));
    QVERIFY(!downloader.SetTargetFolder(QString()));

    writeFiles(folder.path(), {{"plain", "x"}});
    QVERIFY(!downloader.SetTargetFolder(folder.path() + QStringLiteral("/plain/sub")));
}

// Runs the test class with a QCoreApplication; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(DownloaderTest)
#include "tst_downloader.moc"
