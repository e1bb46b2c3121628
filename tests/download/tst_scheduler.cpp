#include <QApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include "childprocess.h"
#include "settings/storagemanager.h"
#include "task/dltask.h"
#include "taskfixture.h"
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

} // namespace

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
    void pauseAndContinueRunningDownload();
    void cancelRemovesOnlyTheDownloadsFile();
    void exitWithRunningDownloadResumesInTheNextRun();

private:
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
};

void SchedulerTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    m_server.setHandler("/stalls.bin", stallsUnlessRanged());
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

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task in m_prepareTasks"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);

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
// delay and its code, keeps no file, and is started again by the first
// startLoad after the delay.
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

    item->setTimeMark(secondsAgo(11));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("late.bin")), kPayload);
}

// A paused download keeps its partial file; continued, it asks for the rest.
void SchedulerTest::pauseAndContinueRunningDownload()
{
    TaskFixture fixture;
    const int id = fixture.add({m_server.url(QStringLiteral("/stalls.bin")).toString()}).first();
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, id));
    QCOMPARE(fixture.status(id), int(Downloading));
    QVERIFY(fixture.manager->hasTasks());

    fixture.model->pauseItem(fixture.index(id));
    QCOMPARE(fixture.status(id), int(Paused));
    QVERIFY(!fixture.manager->hasTasks());
    const QString file = fixture.item(id)->downloadedFileName();
    QCOMPARE(QFileInfo(file).size(), kStallAt);
    QCOMPARE(fixture.item(id)->speed(), 0.0);

    fixture.model->continueItem(fixture.index(id));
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

// The program exits while a download runs; the saved list brings the item
// back queued and the next run goes on from the bytes on disk.
void SchedulerTest::exitWithRunningDownloadResumesInTheNextRun()
{
    TaskFixture fixture;
    const int id = fixture.add({m_server.url(QStringLiteral("/stalls.bin")).toString()}).first();
    fixture.manager->startLoad();
    QVERIFY(waitForStall(fixture, id));
    const QString file = fixture.item(id)->downloadedFileName();

    // What the main window does on quit, then main at its end.
    QVERIFY(fixture.manager->hasTasks());
    fixture.manager->prepareToExit();
    QVERIFY(fixture.model->saveToFile());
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
