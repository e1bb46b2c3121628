#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include "browser/scriptwatchdog.h"
#include "fennowprocess.h"
#include "mediaplugins.h"
#include "testhttpserver.h"

using apptest::FennowRun;
using apptest::Home;
using apptest::kShown;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;

namespace {

const int kWaitMs = 60000;
const QByteArray kMoviePath = "/files/holiday.avi";
const qint64 kMovieSize = 3 * 1024 * 1024 + 17;

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The maker's server, which the program logs in to as it starts, is the
// test server: it answers with no settings.
void answerLogin(TestHttpServer& server, Home& home)
{
    server.setRoute("/login", HttpRoute::ok("<login_reply><properties></properties></login_reply>",
                                            "text/xml"));
    home.setRegistryValue(QStringLiteral("UpdateURL"),
                          server.url(QStringLiteral("/login")).toString());
}

// Stands in for VLC: notes its arguments, one a line, and ends.
QString writeFakePlayer(const QString& folder)
{
    const QString path = folder + QStringLiteral("/vlc");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return QString();
    }
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1/played.args\"\n")
                     .arg(folder)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The saved properties of the first download in a saved list.
QXmlStreamAttributes savedItem(const QByteArray& savedList)
{
    QXmlStreamReader reader(savedList);
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() &&
            !reader.attributes().value(QStringLiteral("InitialURL")).isEmpty()) {
            return reader.attributes();
        }
        if (reader.hasError()) {
            break;
        }
    }
    return QXmlStreamAttributes();
}

// The cookies config.xml keeps (LocalSettings/ZippedCookies), as text.
QByteArray savedCookies(const QString& configFile)
{
    const QRegularExpression stored(
        QStringLiteral("name=\"ZippedCookies\">\\s*<value>([^<]*)</value>"));
    const QRegularExpressionMatch match = stored.match(QString::fromUtf8(readBytes(configFile)));
    return match.hasMatch() ? qUncompress(QByteArray::fromBase64(match.captured(1).toLatin1()))
                            : QByteArray();
}

QString savedValue(const QByteArray& savedList, const QString& property)
{
    return savedItem(savedList).value(property).toString();
}

} // namespace

// The built program as a user meets it: a link handed over by a second
// start is downloaded from the local server and played; SIGTERM (a desktop
// logout) leaves as Exit does, and the next start finds the download
// complete.
class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void linkOfASecondStartIsDownloadedAndKept();
    void pageLeavesNothingInTheWorkingFolder();
    void pageMediaOfAFifoHoldsNothing();
    void secondStartsAreTakenWhileAPageWaits();
};

void EndToEndTest::linkOfASecondStartIsDownloadedAndKept()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute movie;
    movie.patternLength = kMovieSize;
    movie.withHeader("Content-Type", "video/x-msvideo");
    movie.withHeader("Set-Cookie", "visit=kept; Path=/; Max-Age=86400");
    server.setRoute(kMoviePath, movie);

    Home home;
    answerLogin(server, home);
    // No player stored: the program finds "vlc" on the path.
    home.setPlayerValue(QStringLiteral("player_path"), QString());
    QTemporaryDir bin;
    const QString player = writeFakePlayer(bin.path());
    QVERIFY(!player.isEmpty());
    home.prependToPath(bin.path());
    const QString link = server.url(QString::fromLatin1(kMoviePath)).toString();
    const QString savedList = home.dataFile(QStringLiteral("modelState.xml"));

    {
        FennowRun first(home);
        first.start();
        QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);

        FennowRun second(home);
        second.start({link});
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
        QCOMPARE(second.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("DLTask::onFinished")), kWaitMs);
        // A single video: it is played when complete.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath(QStringLiteral("played.args"))),
                                 kWaitMs);
        first.signal(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(first.has(QStringLiteral("MainWindow::prepairToExit")));
    }

    // Saved as Exit saves: the list and the cookies.
    QVERIFY(savedCookies(home.dataFile(QStringLiteral("config.xml"))).contains("visit=kept"));
    const QByteArray saved = readBytes(savedList);
    QCOMPARE(savedValue(saved, QStringLiteral("InitialURL")), link);
    QCOMPARE(savedValue(saved, QStringLiteral("status")), QStringLiteral("4")); // Complete
    const QString file = savedValue(saved, QStringLiteral("downloadedFileName"));
    QCOMPARE(readBytes(file), TestHttpServer::patternBytes(0, kMovieSize));
    const QString played =
        QString::fromUtf8(readBytes(bin.filePath(QStringLiteral("played.args"))));
    QVERIFY2(played.contains(file), qPrintable(played));
    const int fetches = server.requestsFor(kMoviePath).size();

    // The next run restores the item as complete: nothing is fetched again,
    // and it leaves the list as it found it.
    {
        FennowRun next(home);
        next.start();
        QTRY_VERIFY_WITH_TIMEOUT(next.has(kShown), kWaitMs);
        next.signal(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(next.finished(), kWaitMs);
        QCOMPARE(next.exitCode(), 0);
    }
    QCOMPARE(server.requestsFor(kMoviePath).size(), fetches);
    const QByteArray again = readBytes(savedList);
    QCOMPARE(savedValue(again, QStringLiteral("InitialURL")), link);
    QCOMPARE(savedValue(again, QStringLiteral("status")), QStringLiteral("4"));
    QCOMPARE(savedValue(again, QStringLiteral("downloadedFileName")), file);
}

// A page of a link asks the web engine for a web database and local storage:
// nothing appears in the folder the program was started in, and the
// engine's folders in the data folder are the user's alone.
void EndToEndTest::pageLeavesNothingInTheWorkingFolder()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/stores", HttpRoute::ok("<html><head><script>\n"
                                             "try { openDatabase('kept', '1.0', 'kept', 1024); }"
                                             " catch (e) {}\n"
                                             "try { localStorage.setItem('kept', '1'); }"
                                             " catch (e) {}\n"
                                             "new Image().src = '/tried';\n"
                                             "</script></head><body>stores</body></html>"));
    Home home;
    answerLogin(server, home);
    QTemporaryDir work;
    QVERIFY(work.isValid());

    FennowRun first(home);
    first.setWorkingFolder(work.path());
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    FennowRun second(home);
    second.setWorkingFolder(work.path());
    second.start({server.url(QStringLiteral("/stores")).toString()});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    // The page's script has run past both.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/tried").isEmpty(), kWaitMs);
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);

    const QStringList left =
        QDir(work.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    for (const QString& folder : {QStringLiteral("webengine"), QStringLiteral("webcache")}) {
        const QFileInfo info(home.dataFile(folder));
        QVERIFY2(info.isDir(), qPrintable(folder));
        QVERIFY2((info.permissions() & others) == 0, qPrintable(folder));
    }
}

// With the desktop's media plug-ins present, a page's video names a FIFO
// that nobody writes, which the media library would open for reading on the
// window's thread, for good, and its audio names the page's own site: the
// program still takes the link of a further start and heeds SIGTERM, and
// the audio is never asked for.
void EndToEndTest::pageMediaOfAFifoHoldsNothing()
{
    QTemporaryDir packages;
    QVERIFY(packages.isValid());
    const QString plugins = testsupport::fetchMediaPlugins(packages.path());
    if (plugins.isEmpty()) {
        QSKIP("the media plug-ins (gstreamer1.0-plugins-base and -good) could not be fetched "
              "with apt-get download");
    }
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QByteArray fifo = QFile::encodeName(local.filePath(QStringLiteral("fifo")));
    QVERIFY(mkfifo(fifo.constData(), 0600) == 0);

    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/media", HttpRoute::ok("<html><head><script>\n"
                                            "window.onload = function () {"
                                            "    new Image().src = '/loaded'; };\n"
                                            "</script></head><body>only a person gets on"
                                            "<video src=\"file://" +
                                            fifo +
                                            "\" autoplay></video>"
                                            "<audio src=\"/leak\" autoplay></audio>"
                                            "</body></html>"));
    server.setRoute("/later", HttpRoute::ok("<html><body>a later link</body></html>"));
    Home home;
    answerLogin(server, home);
    home.setVariable(QStringLiteral("GST_PLUGIN_PATH_1_0"), plugins);

    FennowRun first(home);
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    FennowRun second(home);
    second.start({server.url(QStringLiteral("/media")).toString()});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);
    // The page has loaded: its media elements were met.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/loaded").isEmpty(), kWaitMs);

    FennowRun third(home);
    third.start({server.url(QStringLiteral("/later")).toString()});
    QTRY_VERIFY_WITH_TIMEOUT(third.finished(), kWaitMs);
    QCOMPARE(third.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/later").isEmpty(), kWaitMs);
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(first.has(QStringLiteral("a page of 127.0.0.1 holds audio or video")));
    QVERIFY(server.requestsFor("/leak").isEmpty());
}

// A page makes one synchronous request after another, each from a timer, to
// a server that never answers, for as long as its link runs: every further
// start, one after another for several seconds, hands its link over within
// the time it waits for the running program.
void EndToEndTest::secondStartsAreTakenWhileAPageWaits()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    HttpRoute never = HttpRoute::ok("never", "text/plain");
    never.held = true;
    server.setRoute("/never", never);
    server.setRoute("/waiting", HttpRoute::ok("<html><head><script>\n"
                                              "function next() {"
                                              "    var request = new XMLHttpRequest();"
                                              "    request.open('GET', '/never', false);"
                                              "    try { request.send(); } catch (e) {}"
                                              "    setTimeout(next, 10); }\n"
                                              "setTimeout(next, 0);\n"
                                              "</script></head><body>waiting</body></html>"));
    server.setRoute("/later", HttpRoute::ok("<html><body>a later link</body></html>"));
    Home home;
    answerLogin(server, home);

    FennowRun first(home);
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    {
        FennowRun second(home);
        second.start({server.url(QStringLiteral("/waiting")).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
        QCOMPARE(second.exitCode(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!server.requestsFor("/never").isEmpty(), kWaitMs);
    QElapsedTimer sinceFirstRequest;
    sinceFirstRequest.start();

    // Three times the span in which the page may keep the program waiting.
    int starts = 0;
    while (sinceFirstRequest.elapsed() < 3 * ScriptWatchdog::kBudgetSpanMs) {
        FennowRun further(home);
        further.start({server.url(QStringLiteral("/later?%1").arg(++starts)).toString()});
        QTRY_VERIFY_WITH_TIMEOUT(further.finished(), kWaitMs);
        // A sanitizer build lets a page wait longer than a second start waits
        // for its answer; there only the count of requests below holds.
        if (ScriptWatchdog::kSlowdown == 1)
            QVERIFY2(further.exitCode() == 0, qPrintable(QStringLiteral("start %1").arg(starts)));
    }
    // Each request that reached the server kept the program waiting as long
    // as a script may run: one at most in each span.
    const qint64 spans = sinceFirstRequest.elapsed() / ScriptWatchdog::kBudgetSpanMs;
    QVERIFY2(server.requestsFor("/never").size() <= spans + 1,
             qPrintable(QStringLiteral("%1 requests in %2 spans")
                            .arg(server.requestsFor("/never").size())
                            .arg(spans)));

    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);
    server.releaseHeld();
}

QTEST_GUILESS_MAIN(EndToEndTest)

#include "tst_endtoend.moc"
