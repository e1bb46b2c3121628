#include <functional>
#include <utility>

#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QSignalSpy>
#include <QtTest>

#include "browser/pagememorywatch.h"
#include "childprocess.h"
#include "filesizelimit.h"
#include "settings/storagemanager.h"
#include "task/dltask.h"
#include "taskfixture.h"
#include "temporarysetting.h"
#include "testhttpserver.h"
#include "utilities/errorcode.h"

using testfixture::TaskFixture;
using testsupport::HttpRequest;
using testsupport::HttpRoute;
using testsupport::TestHttpServer;

namespace {

const QByteArray kPayload = QByteArray(150000, 'x') + "end";
const QByteArray kBinary = "application/octet-stream";
const qint64 kFileSize = 400000;
// A download that stops here with its connection open runs until told.
const qint64 kStallAt = 60000;
const qint64 kShortStall = 1000;
// Bytes the disk takes in the test of a write error.
const qint64 kDiskRoom = 100000;

// The site script of every host in these tests: a page says what to do.
const char kSiteScript[] = R"(
(function () {
    var body = document.body;
    if (!body) {
        globalObj.reloadScriptAfter(100);
        return;
    }
    var action = body.getAttribute('data-action');
    if (action === 'premium') {
        globalObj.StartDownload(body.getAttribute('data-file'), true);
    } else if (action === 'wait') {
        globalObj.startCountdown(200);
    }
})();
)";

HttpRoute stalledFile()
{
    HttpRoute route;
    route.patternLength = 100000;
    route.stallAfter = kShortStall;
    route.withHeader("Content-Type", kBinary);
    return route;
}

HttpRoute page(const QByteArray& action, const QByteArray& file = QByteArray())
{
    return HttpRoute::ok("<html><body data-action=\"" + action + "\" data-file=\"" + file +
                         "\">a host's page</body></html>");
}

unsigned int secondsAgo(int seconds)
{
    return unsigned(QDateTime::currentSecsSinceEpoch() - seconds);
}

// The whole file, fast, to a range request; else its first kStallAt bytes,
// then nothing while the connection stays open.
TestHttpServer::Handler stallsUnlessRanged()
{
    return [](const HttpRequest& request) {
        HttpRoute route;
        route.patternLength = kFileSize;
        route.withHeader("Content-Type", kBinary);
        if (!request.hasHeader("Range")) {
            route.stallAfter = kStallAt;
        }
        return route;
    };
}

QStringList rangesAsked(const TestHttpServer& server, const QByteArray& path)
{
    QStringList ranges;
    for (const HttpRequest& request : server.requestsFor(path)) {
        if (request.method == "GET") {
            ranges.append(QString::fromLatin1(request.header("Range")));
        }
    }
    return ranges;
}

// The run after an exit with a download under way: the saved list and the
// settings are read, the scheduler resumes the item.
int runResumeAfterExit()
{
    settings::StorageManager::instance()->loadAll();
    DownloadCollectionModel model;
    DLManager manager(&model);
    const TreeItem* item = model.getItem(model.index(0, 0));
    testsupport::printChildValue(QStringLiteral("statusAtStart"), QString::number(item->status()));
    manager.startLoad();
    if (!QTest::qWaitFor([&] { return item->status() == Complete; }, testfixture::kWaitMs)) {
        qWarning() << "runResumeAfterExit: the download did not complete";
    }
    testsupport::printChildValue(QStringLiteral("status"), QString::number(item->status()));
    testsupport::printChildValue(QStringLiteral("file"), item->downloadedFileName());
    return 0;
}

// What the server does to a download of kFileSize bytes at /<n>/file.bin.
enum class Serving {
    Plain,          // the file, ranges honoured (416 past its end)
    IgnoresRanges,  // the whole file to every request
    DropThenRefuse, // the first plain request drops at kStallAt and the server
                    // goes down until the test brings it back
    StallOnce,      // the first plain request stops at kStallAt until released
};

// What goes wrong with the disk, the folder or the server.
enum class Trouble {
    ReadOnlyParent,       // the download folder's parent takes no new folder
    ParentIsAFile,        // the download folder would be below a file
    DanglingLink,         // a link to a missing file has the download's name
    LinkInPlaceOfPartial, // the list's partial file is a link to another file
    Stall,                // the server stops sending mid-body, connection open
    WriteError,           // the disk takes no more bytes
};

// Runs the given step when the scope ends, also after a failed check.
class AtScopeEnd
{
public:
    explicit AtScopeEnd(std::function<void()> step = {})
        : m_step(std::move(step))
    {}
    ~AtScopeEnd()
    {
        if (m_step) {
            m_step();
        }
    }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;
    void set(std::function<void()> step) { m_step = std::move(step); }
    // Runs the step now instead.
    void run()
    {
        if (m_step) {
            std::exchange(m_step, {})();
        }
    }

private:
    std::function<void()> m_step;
};

// Everything below root, sorted: "name" for a file, "name/" for a folder,
// "name -> target" for a link (never followed).
QStringList treeOf(const QString& root)
{
    QStringList tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            entry += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        } else if (info.isDir()) {
            entry += QLatin1Char('/');
        }
        tree.append(entry);
    }
    tree.sort();
    return tree;
}

} // namespace

Q_DECLARE_METATYPE(Serving)
Q_DECLARE_METATYPE(Trouble)

// Which items the scheduler starts, and when.
class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void directLinkStartsAtOnce();
    void whichItemsAreStarted_data();
    void whichItemsAreStarted();
    void failedDownloadRestartsAfterItsDelay();
    void downloadsSurviveNetworkFailures_data();
    void downloadsSurviveNetworkFailures();
    void troubleLeavesTheFilesSound_data();
    void troubleLeavesTheFilesSound();
    void answersOverTheHeaderBoundFailForGood_data();
    void answersOverTheHeaderBoundFailForGood();
    void pauseAndContinueRunningDownload_data();
    void pauseAndContinueRunningDownload();
    void cancelRemovesOnlyTheDownloadsFile();
    void downloadGoesOnInTheFolderOfItsFile();
    void fileInNoDownloadFolderIsNotResumed();
    void removalOfScatteredItemsStartsTheNextItem();
    void exitWithRunningDownloadResumesInTheNextRun_data();
    void exitWithRunningDownloadResumesInTheNextRun();
    void admission_data();
    void admission();
    void pausedPreparedItemEndsItsBrowser();
    void pagesOverTheMemoryBoundWaitForTheUser();

private:
    enum class Kind { Free, Premium, Held, Wait };
    // Adds an item of that kind on host ("L" local, "P" a listed premium
    // host, "O" another host), starts it and waits until it is running
    // (Free, Premium) or prepared (Held: its page never answers; Wait: its
    // host makes it wait 200 s). Returns its id, -1 on failure.
    int addTask(TaskFixture& fixture, Kind kind, const QString& host);
    TestHttpServer& server(const QString& host);

    QString sourceFile(TaskFixture& fixture, const QString& name, const QByteArray& bytes)
    {
        const QString folder = fixture.root() + QStringLiteral("/source/");
        QDir().mkpath(folder);
        testfixture::writeFile(folder + name, bytes);
        return folder + name;
    }

    // Waits until the item's download has written kStallAt bytes and stalls.
    bool waitForStall(TaskFixture& fixture, int id)
    {
        // Progress reports are rationed, so the bytes on disk tell.
        return QTest::qWaitFor(
            [&] {
                const TreeItem* item = fixture.item(id);
                return item != nullptr && item->status() == Downloading &&
                       QFileInfo(item->downloadedFileName()).size() == kStallAt;
            },
            testfixture::kWaitMs);
    }

    TestHttpServer m_server;
    TestHttpServer m_premiumHost; // listed in RemoteSettings/Hosters
    TestHttpServer m_otherHost;
    QTemporaryDir m_scripts;
    int m_paths = 0;
};

void SchedulerTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    // Read once per run, so before anything asks for it.
    settings::RemoteSettings_Hosters.setValue(QStringLiteral("127.0.0.2"));
    settings::RemoteSettings_TimeoutForStrategy.setValue(120);
    QVERIFY(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(m_premiumHost.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(m_otherHost.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
    m_server.setHandler("/stalls.bin", stallsUnlessRanged());

    QVERIFY(m_scripts.isValid());
    const QString script = m_scripts.filePath(QStringLiteral("host.js"));
    QVERIFY(testfixture::writeFile(script, kSiteScript));
    QVariantMap strategies;
    for (const char* host : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        strategies.insert(QString::fromLatin1(host), script);
    }
    settings::SiteStrategies.setValue(strategies);
}

TestHttpServer& SchedulerTest::server(const QString& host)
{
    return host == QLatin1String("P")   ? m_premiumHost
           : host == QLatin1String("O") ? m_otherHost
                                        : m_server;
}

int SchedulerTest::addTask(TaskFixture& fixture, Kind kind, const QString& host)
{
    TestHttpServer& http = server(host);
    const QByteArray n = QByteArray::number(++m_paths);
    QByteArray path;
    switch (kind) {
    case Kind::Free:
        path = "/free/" + n + ".bin";
        http.setRoute(path, stalledFile());
        break;
    case Kind::Premium:
        path = "/premium/" + n;
        http.setRoute("/file/" + n + ".bin", stalledFile());
        http.setRoute(path, page("premium", http.url("/file/" + n + ".bin").toEncoded()));
        break;
    case Kind::Held: {
        path = "/held/" + n;
        HttpRoute held = page("none");
        held.held = true;
        http.setRoute(path, held);
        break;
    }
    case Kind::Wait:
        path = "/wait/" + n;
        http.setRoute(path, page("wait"));
        break;
    }
    const int id = fixture.add({http.url(QString::fromLatin1(path)).toString()}).value(0, -1);
    fixture.manager->startLoad();
    bool reached = false;
    switch (kind) {
    case Kind::Free:
    case Kind::Premium:
        // Once its bytes are written and reported nothing reports on it any
        // more, so the speed a test gives it stays.
        reached = QTest::qWaitFor(
            [&] {
                const TreeItem* item = fixture.item(id);
                return item->status() == Downloading &&
                       QFileInfo(item->downloadedFileName()).size() == kShortStall &&
                       item->sizeCurrDownl() == kShortStall;
            },
            testfixture::kWaitMs);
        break;
    case Kind::Held:
        reached = QTest::qWaitFor([&] { return !http.requestsFor(path).isEmpty(); },
                                  testfixture::kWaitMs);
        break;
    case Kind::Wait:
        reached = QTest::qWaitFor(
            [&] {
                const TreeItem* item = fixture.item(id);
                return item->status() == Waiting && item->waiting() >= 180;
            },
            testfixture::kWaitMs);
        break;
    }
    return reached ? id : -1;
}

void SchedulerTest::init()
{
    m_server.clearRequests();
}

// A link that is no web link goes to the downloader directly and is admitted
// although its ready report came before its task was registered.
void SchedulerTest::directLinkStartsAtOnce()
{
    TaskFixture fixture;
    const QString source = sourceFile(fixture, QStringLiteral("data.bin"), kPayload);
    const int id = fixture.add({QUrl::fromLocalFile(source).toString()}).constFirst();

    QSignalSpy buttons(fixture.manager.get(), &DLManager::updateButtons);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task in m_prepareTasks"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QVERIFY(!buttons.isEmpty()); // the window refreshes its buttons

    const QString target = fixture.folder() + QStringLiteral("data.bin");
    QCOMPARE(testfixture::readFile(target), kPayload);
    const TreeItem* item = fixture.item(id);
    QCOMPARE(item->downloadedFileName(), target);
    QCOMPARE(item->extractedFileName(), QStringList{target});
    QCOMPARE(item->percentDWL(), 100);
    QCOMPARE(item->size(), qint64(kPayload.size()));
    QCOMPARE(item->sizeCurrDownl(), qint64(kPayload.size()));
    QTRY_VERIFY(!fixture.manager->hasTasks());
}

// One item in each state; startLoad either creates its task (the item shows
// Connecting at once, a direct link then completes) or leaves it alone.
void SchedulerTest::whichItemsAreStarted_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("secondsAgo"); // -1: the status never changed
    QTest::addColumn<bool>("started");

    QTest::newRow("queued") << int(Queued) << 0 << -1 << true;
    QTest::newRow("failed, delay not yet over") << int(Failed) << 10 << 9 << false;
    QTest::newRow("failed, delay just over") << int(Failed) << 10 << 12 << true;
    QTest::newRow("failed, never restarted") << int(Failed) << 0 << 1000 << false;
    QTest::newRow("failed, status never changed") << int(Failed) << 10 << -1 << false;
    QTest::newRow("failed while offline") << int(Failed) << 1 << 3 << true;
    QTest::newRow("paused") << int(Paused) << 0 << 1000 << false;
    QTest::newRow("complete") << int(Complete) << 0 << 1000 << false;
    QTest::newRow("waiting") << int(Waiting) << 0 << 1000 << false;
    QTest::newRow("connecting") << int(Connecting) << 0 << 1000 << false;
    QTest::newRow("downloading") << int(Downloading) << 0 << 1000 << false;
}

void SchedulerTest::whichItemsAreStarted()
{
    QFETCH(int, status);
    QFETCH(int, waiting);
    QFETCH(int, secondsAgo);
    QFETCH(bool, started);

    TaskFixture fixture;
    const QString source = sourceFile(fixture, QStringLiteral("data.bin"), kPayload);
    const int id = fixture.add({QUrl::fromLocalFile(source).toString()}).constFirst();
    TreeItem* item = fixture.item(id);
    item->assignStatus(status);
    item->setWaiting(waiting);
    item->setTimeMark(secondsAgo < 0 ? 0u : ::secondsAgo(secondsAgo));

    if (started) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    }
    fixture.manager->startLoad();
    if (started) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    } else {
        QCOMPARE(fixture.status(id), status);
        QVERIFY(!fixture.manager->hasTasks());
        QVERIFY(testfixture::namesIn(fixture.folder()).isEmpty());
    }
}

// A download that fails with a code of restart delay 10 is Failed with that
// delay and its code, keeps no (empty) file, and is started again by itself
// once the delay is over.
void SchedulerTest::failedDownloadRestartsAfterItsDelay()
{
    TaskFixture fixture;
    const QString source = fixture.root() + QStringLiteral("/source/late.bin");
    const int id = fixture.add({QUrl::fromLocalFile(source).toString()}).constFirst();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Failed), testfixture::kWaitMs);
    TreeItem* item = fixture.item(id);
    QCOMPARE(item->lastError(), int(utilities::ErrorCode::DOWNLOADER_NETWORK_ERROR));
    QCOMPARE(item->waiting(), 10);
    QCOMPARE(item->speed(), 0.0);
    QVERIFY(testfixture::namesIn(fixture.folder()).isEmpty());
    QTRY_VERIFY(!fixture.manager->hasTasks());

    QDir().mkpath(fixture.root() + QStringLiteral("/source"));
    QVERIFY(testfixture::writeFile(source, kPayload));
    fixture.manager->startLoad();
    QCOMPARE(fixture.status(id), int(Failed));

    // Nothing else happens in the list: the restart comes by itself.
    item->setTimeMark(secondsAgo(11));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("late.bin")), kPayload);
}

void SchedulerTest::downloadsSurviveNetworkFailures_data()
{
    QTest::addColumn<Serving>("serving");
    QTest::addColumn<QByteArray>("onDisk");  // the item's file before it starts; null: none
    QTest::addColumn<qint64>("knownSize");   // the item's size before it starts
    QTest::addColumn<QStringList>("ranges"); // Range of every GET, in order

    const QByteArray file = TestHttpServer::patternBytes(0, kFileSize);
    const QByteArray partial = file.left(kStallAt);
    const QString rest = QStringLiteral("bytes=%1-").arg(kStallAt);
    QTest::newRow("dropped, then refused for a while")
        << Serving::DropThenRefuse << QByteArray() << kFileSize << QStringList{"", "", rest};
    QTest::newRow("server ignores ranges")
        << Serving::IgnoresRanges << partial << kFileSize << QStringList{"", rest, ""};
    QTest::newRow("changed length starts from 0")
        << Serving::Plain << QByteArray(kStallAt, 'o') << kFileSize + 100000
        << QStringList{"", rest, ""};
    QTest::newRow("complete file, size known")
        << Serving::Plain << file << kFileSize << QStringList{""};
    QTest::newRow("complete file, size unknown")
        << Serving::Plain << file << qint64(0)
        << QStringList{"", QStringLiteral("bytes=%1-").arg(kFileSize)};
    QTest::newRow("bytes followed by a stall are reported")
        << Serving::StallOnce << QByteArray() << qint64(0) << QStringList{""};
}

// The item ends complete with exactly the server's bytes: what a network
// failure leaves stays and is resumed by itself, a file proven changed is
// fetched from byte 0, a complete file is not fetched again, and the list
// shows what is on disk while the data stalls.
void SchedulerTest::downloadsSurviveNetworkFailures()
{
    QFETCH(Serving, serving);
    QFETCH(QByteArray, onDisk);
    QFETCH(qint64, knownSize);
    QFETCH(QStringList, ranges);

    TestHttpServer http;
    QVERIFY(http.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QByteArray path = '/' + QByteArray::number(++m_paths) + "/file.bin";
    int plainRequests = 0;
    http.setHandler(path, [&](const HttpRequest& request) {
        HttpRoute route;
        route.patternLength = kFileSize;
        route.withHeader("Content-Type", kBinary);
        route.honourRange = serving != Serving::IgnoresRanges;
        if (request.method == "GET" && !request.hasHeader("Range") && ++plainRequests == 1) {
            if (serving == Serving::DropThenRefuse) {
                route.dropAfter = kStallAt;
                route.refuseAfterwards = true;
            } else if (serving == Serving::StallOnce) {
                route.stallAfter = kStallAt;
            }
        }
        return route;
    });

    TaskFixture fixture;
    const int id = fixture.add({http.url(QString::fromLatin1(path)).toString()}).first();
    TreeItem* item = fixture.item(id);
    const QString target = fixture.folder() + QStringLiteral("file.bin");
    item->setSize(knownSize);
    if (!onDisk.isNull()) {
        QVERIFY(testfixture::writeFile(target, onDisk));
        item->setDownloadedFileName(target);
        item->setSizeCurrDownl(onDisk.size());
    }
    fixture.manager->startLoad();

    if (serving == Serving::DropThenRefuse) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Failed), testfixture::kWaitMs);
        QCOMPARE(item->lastError(), int(utilities::ErrorCode::DOWNLOADER_NETWORK_ERROR));
        QCOMPARE(item->waiting(), 10);
        QCOMPARE(testfixture::readFile(target), TestHttpServer::patternBytes(0, kStallAt));
        // The server is back and the delay is over; nobody touches the list.
        QVERIFY(http.acceptConnections());
        item->setTimeMark(secondsAgo(11));
    } else if (serving == Serving::StallOnce) {
        QTRY_COMPARE_WITH_TIMEOUT(item->sizeCurrDownl(), kStallAt, testfixture::kWaitMs);
        QCOMPARE(item->size(), kFileSize);
        QCOMPARE(fixture.status(id), int(Downloading));
        http.releaseStalled();
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(target), TestHttpServer::patternBytes(0, kFileSize));
    QCOMPARE(item->size(), kFileSize);
    QCOMPARE(item->sizeCurrDownl(), kFileSize);
    QCOMPARE(rangesAsked(http, path), ranges);
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
}

void SchedulerTest::troubleLeavesTheFilesSound_data()
{
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<int>("error");          // the first attempt's error; 0: it completes
    QTest::addColumn<QString>("complete");   // the file that ends complete; empty: none
    QTest::addColumn<QStringList>("tree");   // below the test's folder afterwards
    QTest::addColumn<QStringList>("ranges"); // Range of every GET, in order

    const int fileError = utilities::ErrorCode::CANT_OPEN_FILE;
    const int networkError = utilities::ErrorCode::DOWNLOADER_NETWORK_ERROR;
    const QString file = QStringLiteral("downloads/file.bin");
    const QString renamed = QStringLiteral("downloads/file(1).bin");
    QTest::newRow("read-only folder parent")
        << Trouble::ReadOnlyParent << fileError << QString() << QStringList{"downloads/", "locked/"}
        << QStringList{""};
    QTest::newRow("folder below a file") << Trouble::ParentIsAFile << fileError << QString()
                                         << QStringList{"downloads/", "plain"} << QStringList{""};
    QTest::newRow("dangling link named like the download")
        << Trouble::DanglingLink << 0 << renamed
        << QStringList{"downloads/", renamed, file + " -> " + "MISSING"} << QStringList{""};
    QTest::newRow("link in place of the partial file")
        << Trouble::LinkInPlaceOfPartial << 0 << renamed
        << QStringList{"downloads/", renamed, file + " -> " + "REAL", "real.bin"}
        << QStringList{""};
    QTest::newRow("server stalls mid-body")
        << Trouble::Stall << networkError << file << QStringList{"downloads/", file}
        << QStringList{"", "", QStringLiteral("bytes=%1-").arg(kStallAt)};
    QTest::newRow("write error") << Trouble::WriteError << fileError << file
                                 << QStringList{"downloads/", file}
                                 << QStringList{"", "", QStringLiteral("bytes=%1-").arg(kDiskRoom)};
}

// Whatever goes wrong, nothing is written outside the download folder or
// through a link, no relative name is recorded, the bytes on disk stay, and
// the download completes byte for byte once the trouble is gone.
void SchedulerTest::troubleLeavesTheFilesSound()
{
    QFETCH(Trouble, trouble);
    QFETCH(int, error);
    QFETCH(QString, complete);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, ranges);

    TestHttpServer http;
    QVERIFY(http.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QByteArray path = '/' + QByteArray::number(++m_paths) + "/file.bin";
    int plainRequests = 0;
    http.setHandler(path, [&](const HttpRequest& request) {
        HttpRoute route;
        route.patternLength = kFileSize;
        route.withHeader("Content-Type", kBinary);
        if (trouble == Trouble::Stall && request.method == "GET" && !request.hasHeader("Range") &&
            ++plainRequests == 1) {
            route.stallAfter = kStallAt;
        }
        return route;
    });

    TaskFixture fixture;
    const QString root = fixture.root();
    // A file that went astray would land in the working folder.
    QTemporaryDir work;
    const QString previousWork = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    AtScopeEnd backToWork([&] { QDir::setCurrent(previousWork); });
    AtScopeEnd undo;

    const int id = fixture.add({http.url(QString::fromLatin1(path)).toString()}).first();
    TreeItem* item = fixture.item(id);
    const QString link = fixture.folder() + QStringLiteral("file.bin");
    QString folder = fixture.folder();
    switch (trouble) {
    case Trouble::ReadOnlyParent:
        if (::geteuid() == 0) {
            QSKIP("root may make folders in a read-only one");
        }
        QVERIFY(QDir().mkpath(root + QStringLiteral("/locked")));
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/locked"),
                                      QFile::ReadOwner | QFile::ExeOwner));
        undo.set([root] {
            QFile::setPermissions(root + QStringLiteral("/locked"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        folder = root + QStringLiteral("/locked/downloads");
        break;
    case Trouble::ParentIsAFile:
        QVERIFY(testfixture::writeFile(root + QStringLiteral("/plain"), "a file"));
        folder = root + QStringLiteral("/plain/downloads");
        break;
    case Trouble::DanglingLink:
        QVERIFY(QFile::link(root + QStringLiteral("/missing.bin"), link));
        tree.replaceInStrings(QStringLiteral("MISSING"), root + QStringLiteral("/missing.bin"));
        break;
    case Trouble::LinkInPlaceOfPartial:
        QVERIFY(testfixture::writeFile(root + QStringLiteral("/real.bin"), "someone's file"));
        QVERIFY(QFile::link(root + QStringLiteral("/real.bin"), link));
        tree.replaceInStrings(QStringLiteral("REAL"), root + QStringLiteral("/real.bin"));
        item->setDownloadedFileName(link);
        item->setSize(kFileSize);
        item->setSizeCurrDownl(14);
        break;
    case Trouble::Stall:
        DLTask::Downloader::SetStallLimit(500);
        undo.set([] { DLTask::Downloader::SetStallLimit(0); });
        break;
    case Trouble::WriteError: {
        const auto saved = testsupport::limitFileSize(kDiskRoom);
        QVERIFY(saved);
        undo.set([saved] { testsupport::restoreFileSizeLimit(*saved); });
        break;
    }
    }
    if (folder != fixture.folder()) {
        settings::LocalSettings_VideoFolder.setValue(folder);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("cannot create " + QRegularExpression::escape(
                                                                    QDir(folder).absolutePath())));
    }

    fixture.manager->startLoad();
    if (error != 0) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Failed), testfixture::kWaitMs);
        QCOMPARE(item->lastError(), error);
        undo.run(); // the trouble is gone
        switch (trouble) {
        case Trouble::Stall:
            // Kept, and retried by itself once the restart delay is over.
            QCOMPARE(testfixture::readFile(root + '/' + complete),
                     TestHttpServer::patternBytes(0, kStallAt));
            QCOMPARE(item->waiting(), 10);
            item->setTimeMark(secondsAgo(11));
            break;
        case Trouble::WriteError:
            // Kept; the user goes on once there is room.
            QCOMPARE(testfixture::readFile(root + '/' + complete),
                     TestHttpServer::patternBytes(0, kDiskRoom));
            QCOMPARE(item->waiting(), 0);
            QTRY_VERIFY(!fixture.manager->hasTasks());
            fixture.model->continueItem(fixture.index(id));
            break;
        default:
            QCOMPARE(item->downloadedFileName(), QString());
            QVERIFY(!QFileInfo::exists(folder));
            break;
        }
    }
    if (!complete.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
        QCOMPARE(item->downloadedFileName(), root + '/' + complete);
        QCOMPARE(testfixture::readFile(root + '/' + complete),
                 TestHttpServer::patternBytes(0, kFileSize));
    }
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
    QCOMPARE(treeOf(root), tree);
    QCOMPARE(testfixture::namesIn(work.path()), QStringList());
    QCOMPARE(rangesAsked(http, path), ranges);
    if (trouble == Trouble::LinkInPlaceOfPartial) {
        QCOMPARE(testfixture::readFile(root + QStringLiteral("/real.bin")),
                 QByteArray("someone's file"));
    }
}

void SchedulerTest::answersOverTheHeaderBoundFailForGood_data()
{
    QTest::addColumn<bool>("resumed");       // a partial file is on disk
    QTest::addColumn<QStringList>("ranges"); // Range of every GET of one try

    QTest::newRow("the link's own answer") << false << QStringList{""};
    QTest::newRow("the download's answer")
        << true << QStringList{"", QStringLiteral("bytes=%1-").arg(kStallAt)};
}

// An answer whose headers are larger than an answer may have comes again
// alike: the item fails with a code that is not restarted by itself, keeps
// its bytes, and is tried once more only when the user asks.
void SchedulerTest::answersOverTheHeaderBoundFailForGood()
{
    QFETCH(bool, resumed);
    QFETCH(QStringList, ranges);

    TestHttpServer http;
    QVERIFY(http.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QByteArray path = '/' + QByteArray::number(++m_paths) + "/file.bin";
    http.setHandler(path, [&](const HttpRequest& request) {
        HttpRoute route;
        route.patternLength = kFileSize;
        route.withHeader("Content-Type", kBinary);
        if (!resumed || request.hasHeader("Range")) {
            for (int i = 0; i < 300; ++i) {
                route.withHeader("X-Filler-" + QByteArray::number(i), QByteArray(1000, 'x'));
            }
        }
        return route;
    });

    TaskFixture fixture;
    const int id = fixture.add({http.url(QString::fromLatin1(path)).toString()}).first();
    TreeItem* item = fixture.item(id);
    const QString target = fixture.folder() + QStringLiteral("file.bin");
    const QByteArray partial = TestHttpServer::patternBytes(0, kStallAt);
    if (resumed) {
        QVERIFY(testfixture::writeFile(target, partial));
        item->setDownloadedFileName(target);
        item->setSize(kFileSize);
        item->setSizeCurrDownl(kStallAt);
    }
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Failed), testfixture::kWaitMs);
    QCOMPARE(item->lastError(), int(utilities::ErrorCode::INVALID_CONTENT));
    QCOMPARE(item->waiting(), 0);
    QTRY_VERIFY(!fixture.manager->hasTasks());
    QCOMPARE(rangesAsked(http, path), ranges);

    // Past a network error's delay the scheduler looks again, as its tick
    // does: nothing starts.
    item->setTimeMark(secondsAgo(
        utilities::ErrorCode::restartDelay(utilities::ErrorCode::STRATEGY_NETWORK_ERROR) + 1));
    fixture.manager->startLoad();
    QCOMPARE(fixture.status(id), int(Failed));
    QVERIFY(!fixture.manager->hasTasks());
    QCOMPARE(rangesAsked(http, path), ranges);

    fixture.model->continueItem(fixture.index(id));
    QTRY_COMPARE_WITH_TIMEOUT(rangesAsked(http, path), ranges + ranges, testfixture::kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Failed), testfixture::kWaitMs);
    QTRY_VERIFY(!fixture.manager->hasTasks());
    QCOMPARE(item->lastError(), int(utilities::ErrorCode::INVALID_CONTENT));
    QCOMPARE(testfixture::readFile(target), resumed ? partial : QByteArray());
}

void SchedulerTest::pauseAndContinueRunningDownload_data()
{
    QTest::addColumn<bool>("asCommand"); // the list's Pause/Resume on its rows

    QTest::newRow("one item") << false;
    QTest::newRow("command") << true;
}

// A paused download keeps its partial file; continued, it asks for the rest.
void SchedulerTest::pauseAndContinueRunningDownload()
{
    QFETCH(bool, asCommand);

    TaskFixture fixture;
    const int id = fixture.add({m_server.url(QStringLiteral("/stalls.bin")).toString()}).first();
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, id));
    QCOMPARE(fixture.status(id), int(Downloading));
    QVERIFY(fixture.manager->hasTasks());

    if (asCommand) {
        fixture.model->pauseAndContinueItems({fixture.index(id)}, {});
    } else {
        fixture.model->pauseItem(fixture.index(id));
    }
    QCOMPARE(fixture.status(id), int(Paused));
    QVERIFY(!fixture.manager->hasTasks());
    const QString file = fixture.item(id)->downloadedFileName();
    QCOMPARE(QFileInfo(file).size(), kStallAt);
    QCOMPARE(fixture.item(id)->speed(), 0.0);

    if (asCommand) {
        fixture.model->pauseAndContinueItems({}, {fixture.index(id)});
    } else {
        fixture.model->continueItem(fixture.index(id));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(file), TestHttpServer::patternBytes(0, kFileSize));
    QVERIFY(rangesAsked(m_server, "/stalls.bin").contains(QStringLiteral("bytes=60000-")));
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
}

// Removing a running item deletes its partial file and nothing else: not the
// other files of the download folder, not the files beside it.
void SchedulerTest::cancelRemovesOnlyTheDownloadsFile()
{
    TaskFixture fixture;
    QVERIFY(testfixture::writeFile(fixture.folder() + QStringLiteral("other.bin"), "other"));
    QVERIFY(testfixture::writeFile(fixture.root() + QStringLiteral("/beside.bin"), "beside"));
    const QStringList before = testfixture::namesIn(fixture.root());
    const int id = fixture.add({m_server.url(QStringLiteral("/stalls.bin")).toString()}).first();
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, id));

    QVERIFY(fixture.model->removeItemById(id));
    QVERIFY(!fixture.manager->hasTasks());
    QCOMPARE(testfixture::namesIn(fixture.folder()), QStringList{QStringLiteral("other.bin")});
    QCOMPARE(testfixture::namesIn(fixture.root()), before);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("other.bin")),
             QByteArray("other"));
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
}

// The download folder changes while a download is paused: continued, the
// download completes in the folder that holds its bytes, while a new link
// goes to the new folder.
void SchedulerTest::downloadGoesOnInTheFolderOfItsFile()
{
    TaskFixture fixture;
    const int id = fixture.add({m_server.url(QStringLiteral("/stalls.bin")).toString()}).first();
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, id));
    fixture.model->pauseItem(fixture.index(id));
    const QString file = fixture.folder() + QStringLiteral("stalls.bin");
    QCOMPARE(fixture.item(id)->downloadedFileName(), file);

    const QString moved = fixture.root() + QStringLiteral("/moved/");
    settings::LocalSettings_VideoFolder.setValue(moved);
    fixture.model->continueItem(fixture.index(id));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(fixture.item(id)->downloadedFileName(), file);
    QCOMPARE(testfixture::readFile(file), TestHttpServer::patternBytes(0, kFileSize));
    QVERIFY(rangesAsked(m_server, "/stalls.bin").contains(QStringLiteral("bytes=60000-")));
    QCOMPARE(testfixture::namesIn(moved), QStringList());

    m_server.setRoute("/fresh.bin", HttpRoute::ok(kPayload, kBinary));
    const int next = fixture.add({m_server.url(QStringLiteral("/fresh.bin")).toString()}).first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(next), int(Complete), testfixture::kWaitMs);
    QCOMPARE(fixture.item(next)->downloadedFileName(), moved + QStringLiteral("fresh.bin"));
    QCOMPARE(testfixture::readFile(moved + QStringLiteral("fresh.bin")), kPayload);
    QCOMPARE(testfixture::namesIn(fixture.folder()), QStringList{QStringLiteral("stalls.bin")});
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
}

// A saved list may name any file: one in no download folder, past or
// present, is never written to; the download starts afresh in the folder.
void SchedulerTest::fileInNoDownloadFolderIsNotResumed()
{
    TaskFixture fixture;
    m_server.setRoute("/whole.bin", HttpRoute::ok(kPayload, kBinary));
    const int id = fixture.add({m_server.url(QStringLiteral("/whole.bin")).toString()}).first();
    const QString elsewhere = fixture.root() + QStringLiteral("/whole.bin");
    QVERIFY(testfixture::writeFile(elsewhere, "not a download"));
    fixture.item(id)->setDownloadedFileName(elsewhere);
    fixture.item(id)->setSizeCurrDownl(14);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is in no download folder"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(elsewhere), QByteArray("not a download"));
    const QString file = fixture.folder() + QStringLiteral("whole.bin");
    QCOMPARE(fixture.item(id)->downloadedFileName(), file);
    QCOMPARE(testfixture::readFile(file), kPayload);
    QCOMPARE(rangesAsked(m_server, "/whole.bin"), QStringList{QString()});
}

// Items of one command leave together (a scattered selection): the running
// one's task ends and its partial file goes, the queued one never starts, and
// the command's scheduler pass starts the next item that stays, within the
// limit.
void SchedulerTest::removalOfScatteredItemsStartsTheNextItem()
{
    auto limit = testsupport::temporarily(settings::LocalSettings_MaximumNumberLoads, 2);
    TaskFixture fixture;
    QStringList urls;
    for (int n = 0; n < 5; ++n) {
        urls.append(m_server.url(QStringLiteral("/stalls.bin")).toString() +
                    QStringLiteral("?item=%1").arg(n));
    }
    const QList<int> ids = fixture.add(urls);
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, ids.at(0)));
    QVERIFY(waitForStall(fixture, ids.at(1)));
    QCOMPARE(fixture.status(ids.at(2)), int(Queued));
    const QString removedFile = fixture.item(ids.at(0))->downloadedFileName();
    const QString keptFile = fixture.item(ids.at(1))->downloadedFileName();
    QSignalSpy buttons(fixture.manager.get(), &DLManager::updateButtons);

    QCOMPARE(fixture.model->removeItemsById({ids.at(2), ids.at(0)}),
             (QList<int>{ids.at(0), ids.at(2)}));

    QVERIFY(!QFile::exists(removedFile));
    QCOMPARE(fixture.status(ids.at(3)), int(Connecting));
    QVERIFY(waitForStall(fixture, ids.at(3)));
    QCOMPARE(fixture.status(ids.at(1)), int(Downloading));
    QCOMPARE(QFileInfo(keptFile).size(), kStallAt);
    QCOMPARE(fixture.status(ids.at(4)), int(Queued));
    QCOMPARE(fixture.model->rowCount(), 3);
    QVERIFY(!buttons.isEmpty());
    for (const HttpRequest& request : m_server.requestsFor("/stalls.bin")) {
        QVERIFY(!request.target.endsWith("item=2"));
    }
}

void SchedulerTest::exitWithRunningDownloadResumesInTheNextRun_data()
{
    QTest::addColumn<bool>("folderChanged");
    QTest::newRow("same folder") << false;
    QTest::newRow("folder changed before the next start") << true;
}

// The program exits while a download runs; the saved list brings the item
// back queued and the next run goes on from the bytes on disk, in the folder
// that holds them.
void SchedulerTest::exitWithRunningDownloadResumesInTheNextRun()
{
    QFETCH(bool, folderChanged);
    TaskFixture fixture;
    const int id = fixture.add({m_server.url(QStringLiteral("/stalls.bin")).toString()}).first();
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, id));
    const QString file = fixture.item(id)->downloadedFileName();

    // What the main window does on quit, then main at its end.
    QVERIFY(fixture.manager->hasTasks());
    fixture.manager->prepareToExit();
    QVERIFY(fixture.model->saveToFile());
    if (folderChanged) {
        settings::LocalSettings_VideoFolder.setValue(fixture.root() + QStringLiteral("/moved"));
    }
    settings::StorageManager::instance()->saveAll();
    fixture.manager.reset();
    fixture.model.reset();
    QCOMPARE(QFileInfo(file).size(), kStallAt);
    m_server.clearRequests();

    const testsupport::ChildRun next = testsupport::runChildServing(QStringLiteral("resume"));
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(next.values.value(QStringLiteral("statusAtStart")), QString::number(Queued));
    QCOMPARE(next.values.value(QStringLiteral("status")), QString::number(Complete));
    QCOMPARE(next.values.value(QStringLiteral("file")), file);
    QCOMPARE(testfixture::readFile(file), TestHttpServer::patternBytes(0, kFileSize));
    QVERIFY(rangesAsked(m_server, "/stalls.bin").contains(QStringLiteral("bytes=60000-")));
}

// Each row builds running and prepared tasks one after the other, then adds
// one more item and calls startLoad once: is the item started?
void SchedulerTest::admission_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("unlimited");
    QTest::addColumn<int>("trafficLimit");  // KB/s; 0: traffic not limited
    QTest::addColumn<QStringList>("tasks"); // kind@host, "=speed" in KB/s
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("started");

    const QStringList twoRunning = {"free@L", "free@L"};
    QTest::newRow("below the task limit") << 5 << false << 0 << twoRunning << "L" << true;
    QTest::newRow("at the task limit") << 2 << false << 0 << twoRunning << "L" << false;
    QTest::newRow("unlimited means ten") << 1 << true << 0 << twoRunning << "L" << true;
    QTest::newRow("prepared tasks keep their slots")
        << 5 << false << 0 << QStringList{"free@L", "free@L", "free@L", "held@L", "held@O"} << "L"
        << false;
    QTest::newRow("a long host wait gives its slot up")
        << 5 << false << 0 << QStringList{"free@L", "free@L", "free@L", "wait@O", "held@L"} << "L"
        << true;
    const QStringList traffic = {"free@L=60", "free@L=40"};
    QTest::newRow("traffic at the limit") << 5 << false << 100 << traffic << "L" << false;
    QTest::newRow("traffic below the limit") << 5 << false << 101 << traffic << "L" << true;
    QTest::newRow("traffic not limited") << 5 << false << 0 << traffic << "L" << true;
    QTest::newRow("free download of a listed host")
        << 5 << false << 0 << QStringList{"free@P"} << "P" << false;
    QTest::newRow("prepared task of a listed host")
        << 5 << false << 0 << QStringList{"held@P"} << "P" << false;
    QTest::newRow("premium download of a listed host")
        << 5 << false << 0 << QStringList{"premium@P"} << "P" << true;
    QTest::newRow("listed host busy, another host")
        << 5 << false << 0 << QStringList{"free@P"} << "O" << true;
    QTest::newRow("free download of a host not listed")
        << 5 << false << 0 << QStringList{"free@O"} << "O" << true;
}

void SchedulerTest::admission()
{
    QFETCH(int, maximum);
    QFETCH(bool, unlimited);
    QFETCH(int, trafficLimit);
    QFETCH(QStringList, tasks);
    QFETCH(QString, host);
    QFETCH(bool, started);

    settings::LocalSettings_MaximumNumberLoads.setValue(maximum);
    settings::LocalSettings_UnlimitedLabel.setValue(unlimited);
    settings::LocalSettings_IsTrafficLimited.setValue(trafficLimit > 0);
    settings::LocalSettings_TrafficLimitKbs.setValue(trafficLimit);
    {
        TaskFixture fixture;
        const QMap<QString, Kind> kinds = {{"free", Kind::Free},
                                           {"premium", Kind::Premium},
                                           {"held", Kind::Held},
                                           {"wait", Kind::Wait}};
        for (const QString& task : qAsConst(tasks)) {
            const QStringList parts = task.split(QRegularExpression(QStringLiteral("[@=]")));
            const int id = addTask(fixture, kinds.value(parts.at(0)), parts.at(1));
            QVERIFY2(id >= 0, qPrintable(task));
            if (parts.size() > 2) {
                ItemDC speed;
                speed.setId(id);
                speed.setSpeed(parts.at(2).toDouble());
                fixture.model->on_speedChange(speed);
            }
        }
        const QByteArray path = "/candidate/" + QByteArray::number(++m_paths) + ".bin";
        server(host).setRoute(path, stalledFile());
        const int id =
            fixture.add({server(host).url(QString::fromLatin1(path)).toString()}).first();
        fixture.manager->startLoad();
        // A task made for the item shows it Connecting at once.
        QCOMPARE(fixture.status(id) != Queued, started);
    }
    for (TestHttpServer* http : {&m_server, &m_premiumHost, &m_otherHost}) {
        http->releaseHeld();
    }
    settings::LocalSettings_MaximumNumberLoads.setValue(5);
    settings::LocalSettings_UnlimitedLabel.setValue(false);
    settings::LocalSettings_IsTrafficLimited.setValue(false);
}

// A prepared item (its page has not answered yet) that is paused loses its
// scripted browser and shows Paused; continued, it is prepared anew; removed,
// its task goes.
void SchedulerTest::pausedPreparedItemEndsItsBrowser()
{
    TaskFixture fixture;
    const QByteArray path = "/slow-page/" + QByteArray::number(++m_paths);
    HttpRoute held = page("none");
    held.held = true;
    m_server.setRoute(path, held);
    const int id = fixture.add({m_server.url(QString::fromLatin1(path)).toString()}).first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor(path).size(), 1, testfixture::kWaitMs);
    QCOMPARE(fixture.status(id), int(Connecting));
    QVERIFY(fixture.manager->hasTasks());

    fixture.model->pauseItem(fixture.index(id));
    QCOMPARE(fixture.status(id), int(Paused));
    QVERIFY(!fixture.manager->hasTasks());
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
    QTRY_COMPARE(m_server.heldCount(), 0); // the browser's request was given up

    fixture.model->continueItem(fixture.index(id));
    QCOMPARE(fixture.status(id), int(Connecting));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor(path).size(), 2, testfixture::kWaitMs);

    QVERIFY(fixture.model->removeItemById(id));
    QVERIFY(!fixture.manager->hasTasks());
    QTRY_VERIFY(fixture.manager->findChildren<DLTask*>().isEmpty());
    QTRY_COMPARE(m_server.heldCount(), 0);
}

// The pages of a link that keep taking memory are let go and the item fails;
// the item that waits beside it, which began earlier, goes on. The next start
// leaves the failed item be, and continuing it resolves it again.
void SchedulerTest::pagesOverTheMemoryBoundWaitForTheUser()
{
    PageMemoryWatch& watch = PageMemoryWatch::instance();
    const AtScopeEnd restore([&watch, bound = watch.bound()] { watch.setBound(bound); });
    watch.setBound(128 * 1024 * 1024);
    TaskFixture fixture;
    const QByteArray waitingPath = "/wait/" + QByteArray::number(m_paths + 1);
    const int waiting = addTask(fixture, Kind::Wait, QStringLiteral("O"));
    QVERIFY(waiting >= 0);
    const QByteArray path = "/greedy/" + QByteArray::number(++m_paths);
    // Memory filled at little cost of the window's time, which an unseen page
    // is held to as well.
    m_server.setRoute(path, HttpRoute::ok("<html><body data-action=\"none\"><script>"
                                          "var kept = [];"
                                          "var filled = new Float64Array(1 << 20).fill(1);"
                                          "setInterval(function () {"
                                          "    kept.push(new Float64Array(filled)); }, 50);"
                                          "</script></body></html>"));
    const QString link = m_server.url(QString::fromLatin1(path)).toString();
    const int greedy = fixture.add({link}).first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(greedy), int(Failed), testfixture::kWaitMs);
    QCOMPARE(fixture.item(greedy)->lastError(), int(utilities::ErrorCode::HTML_LOADING_ERROR));
    QCOMPARE(fixture.item(greedy)->waiting(), 0);
    QCOMPARE(fixture.status(waiting), int(Waiting));

    // The next start, from the saved list.
    QVERIFY(fixture.model->saveToFile());
    fixture.manager.reset();
    fixture.model.reset();
    fixture.model = std::make_unique<DownloadCollectionModel>();
    fixture.manager = std::make_unique<DLManager>(fixture.model.get());
    TreeItem* item = nullptr;
    for (int row = 0; row < fixture.model->rowCount(); ++row) {
        TreeItem* listed = fixture.model->getItem(fixture.model->index(row, 0));
        item = listed->initialURL() == link ? listed : item;
    }
    QVERIFY(item != nullptr);
    QCOMPARE(item->status(), int(Failed));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(m_otherHost.requestsFor(waitingPath).size(), 2, testfixture::kWaitMs);
    QCOMPARE(item->status(), int(Failed));
    QCOMPARE(m_server.requestsFor(path).size(), 1);

    fixture.model->continueItem(fixture.model->indexForItem(item, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor(path).size(), 2, testfixture::kWaitMs);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString scenario;
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return scenario == QLatin1String("resume") ? runResumeAfterExit() : 2;
    }
    SchedulerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scheduler.moc"
