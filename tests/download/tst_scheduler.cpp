#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include "taskfixture.h"
#include "utilities/errorcode.h"

using testfixture::TaskFixture;

namespace {

const QByteArray kPayload = QByteArray(150000, 'x') + "end";

unsigned int secondsAgo(int seconds)
{
    return unsigned(QDateTime::currentSecsSinceEpoch() - seconds);
}

} // namespace

// Which items the scheduler starts, and when.
class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void directLinkStartsAtOnce();
    void whichItemsAreStarted_data();
    void whichItemsAreStarted();
    void failedDownloadRestartsAfterItsDelay();

private:
    QString sourceFile(TaskFixture& fixture, const QString& name, const QByteArray& bytes)
    {
        const QString folder = fixture.root() + QStringLiteral("/source/");
        QDir().mkpath(folder);
        testfixture::writeFile(folder + name, bytes);
        return folder + name;
    }
};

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

QTEST_MAIN(SchedulerTest)

#include "tst_scheduler.moc"
