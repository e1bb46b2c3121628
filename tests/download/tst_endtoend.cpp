/*
 * Drives one download end to end against a local HTTP server: two countdown pages each lead to one
 * volume of a two-volume RAR5 set, and a site script registered for the server's host waits out
 * each countdown before taking the link. The first volume is throttled and held part-way, so the
 * test can check that autoplay starts the player on the movie being extracted while that download
 * is still running. It then releases the hold, checks every file and the list's fields, saves as
 * on quit, and starts this binary again as a child. In the child, main routes the "restore"
 * scenario to runRestore, which prints the reloaded list as key/value pairs for the parent to
 * compare.
 */
#include <QApplication>
#include <QtTest>

#include "childprocess.h"
#include "player/playermanager.h"
#include "rarfixturewriter.h"
#include "settings/storagemanager.h"
#include "task/dltask.h"
#include "taskfixture.h"
#include "testhttpserver.h"

using testfixture::TaskFixture;
using testsupport::HttpRoute;
using testsupport::RarFixtureWriter;
using testsupport::TestHttpServer;

namespace {

// Together with kNotes, this must pack into exactly two volumes of kVolumeSize bytes; the test
// checks that count before serving anything.
const QByteArray kMovie = RarFixtureWriter::randomData(600000, 11);
const QByteArray kNotes = "Thanks for watching.\n";
const qint64 kVolumeSize = 400000;
// The first volume pauses here until the test lets it go on.
const qint64 kFirstVolumeStall = 250000;

// The host's page: a countdown, then the file's link.
QByteArray countdownPage(int seconds, const QByteArray& file)
{
    // The link's href is empty until the page's own timer counts down to 0, so a strategy that
    // reads the link early finds nothing to take. The seconds appear twice: once in the visible
    // span, which the strategy parses, and once in the timer. For example, countdownPage(2,
    // "/files/movie.part1.rar") shows 2, then 1, and sets the href about 2 s after load.
    return "<html><body>\n"
           "<p>Your download starts in <span id=\"wait\">" +
           QByteArray::number(seconds) +
           "</span> seconds.</p>\n"
           "<a id=\"file\">download</a>\n"
           "<script>\n"
           "var left = " +
           QByteArray::number(seconds) +
           ";\n"
           "var timer = setInterval(function () {\n"
           "    left -= 1;\n"
           "    document.getElementById('wait').textContent = left;\n"
           "    if (left <= 0) {\n"
           "        clearInterval(timer);\n"
           "        document.getElementById('file').setAttribute('href', '" +
           file +
           "');\n"
           "    }\n"
           "}, 1000);\n"
           "</script>\n"
           "</body></html>\n";
}

// The fixture host's site script: wait out the page's countdown, then take
// the link.
const char kCountdownStrategy[] = R"(
(function () {
    var link = document.getElementById('file');
    if (link && link.getAttribute('href')) {
        globalObj.SetFileName(link.getAttribute('href').split('/').pop());
        globalObj.StartDownload(link.href, false);
        return;
    }
    var wait = document.getElementById('wait');
    var seconds = wait ? parseInt(wait.textContent, 10) : 1;
    if (!(seconds > 0)) {
        seconds = 1;
    }
    globalObj.log('waiting ' + seconds + ' s on ' + location.href);
    globalObj.startCountdown(seconds);
    globalObj.reloadScriptAfter(seconds * 1000 + 200);
})();
)";

// The next run: the saved list is read back.
int runRestore()
{
    // Settings are loaded first, as the app does at start; the parent expects the model built next
    // to hold the two rows it saved before starting this child.
    settings::StorageManager::instance()->loadAll();
    DownloadCollectionModel model;
    // The parent looks these values up by key in next.values, for example "rows" and then
    // "row0.status", "row1.file" and so on for each row.
    testsupport::printChildValue(QStringLiteral("rows"), QString::number(model.rowCount()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const TreeItem* item = model.getItem(model.index(row, 0));
        const QString prefix = QStringLiteral("row%1.").arg(row);
        testsupport::printChildValue(prefix + QStringLiteral("status"),
                                     QString::number(item->status()));
        testsupport::printChildValue(prefix + QStringLiteral("play"),
                                     QString::number(item->play()));
        testsupport::printChildValue(prefix + QStringLiteral("file"), item->downloadedFileName());
        testsupport::printChildValue(prefix + QStringLiteral("extracted"),
                                     item->extractedFileName().join(QLatin1Char('|')));
        testsupport::printChildValue(prefix + QStringLiteral("size"),
                                     QString::number(item->size()));
    }
    return 0;
}

} // namespace

// The whole road of a download on this machine: a link to a host whose page
// counts down, the host's strategy, a two-volume archive served slowly and
// extracted while it downloads, the player, and the list in the next run.
class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void multiVolumeArchiveFromACountdownPage();

private:
    TestHttpServer m_server;
    // Holds the strategy script and the fake player, plus the file where the player records its
    // arguments.
    QTemporaryDir m_support;
};

void EndToEndTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_support.isValid());
    QVERIFY(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QString strategy = m_support.filePath(QStringLiteral("countdown.js"));
    QVERIFY(testfixture::writeFile(strategy, kCountdownStrategy));
    // Maps the server's host to the script file, so every page served here is handled by
    // kCountdownStrategy.
    settings::SiteStrategies.setValue(QVariantMap{{QStringLiteral("127.0.0.1"), strategy}});
    settings::RemoteSettings_TimeoutForStrategy.setValue(120);
    // With a fake player and autoplay on, the player starts on its own once extraction produces
    // the movie; the test only observes this.
    settings::player__path.setValue(testfixture::writeFakePlayer(m_support.path()));
    settings::LocalSettings_AutoPlay.setValue(true);
}

void EndToEndTest::cleanupTestCase()
{
    // Stops the player that autoplay started during the test.
    PlayerManager::instance()->stop();
}

void EndToEndTest::multiVolumeArchiveFromACountdownPage()
{
    TaskFixture fixture;
    RarFixtureWriter writer(RarFixtureWriter::Format::Rar5);
    writer.addFile("movie.avi", kMovie);
    writer.addFile("notes.txt", kNotes);
    writer.setVolumeSize(kVolumeSize);
    const QList<QByteArray> volumes = writer.volumes();
    QCOMPARE(volumes.size(), 2);

    // Slowly, so that progress is reported on the way.
    HttpRoute first = HttpRoute::ok(volumes[0], "application/octet-stream");
    // At this rate the first volume stops after kFirstVolumeStall of its bytes and stays stopped
    // until releaseStalled. That keeps the first task in Downloading while the player checks run.
    // The second volume has no stall.
    first.bytesPerSecond = 1000000;
    first.stallAfter = kFirstVolumeStall;
    m_server.setRoute("/files/movie.part1.rar", first);
    HttpRoute second = HttpRoute::ok(volumes[1], "application/octet-stream");
    second.bytesPerSecond = 1000000;
    m_server.setRoute("/files/movie.part2.rar", second);
    m_server.setRoute("/watch/part1", HttpRoute::ok(countdownPage(2, "/files/movie.part1.rar")));
    m_server.setRoute("/watch/part2", HttpRoute::ok(countdownPage(1, "/files/movie.part2.rar")));

    // Collects each distinct countdown value shown on a Waiting row; the check after playback
    // needs the value 1 to have appeared.
    QList<int> waitingShown;
    QObject::connect(fixture.model.get(), &QAbstractItemModel::dataChanged, [&] {
        for (int row = 0; row < fixture.model->rowCount(); ++row) {
            const TreeItem* item = fixture.model->getItem(fixture.model->index(row, 0));
            if (item->status() == Waiting && !waitingShown.contains(item->waiting())) {
                waitingShown.append(item->waiting());
            }
        }
    });

    // add returns the ids of the new rows; a single link gives a single id.
    const int firstId =
        fixture.add({m_server.url(QStringLiteral("/watch/part1")).toString()}).first();
    fixture.manager->startLoad();

    // The movie plays from what the extraction got out of the first volume,
    // while that volume still waits for its last bytes.
    const QString movie = fixture.folder() + QStringLiteral("movie.avi");
    // Playback must start while the first volume is still held: the status is still Downloading
    // and the .rar file on disk is shorter than the volume.
    QTRY_COMPARE_WITH_TIMEOUT(PlayerManager::instance()->playingFile(), movie,
                              testfixture::kWaitMs);
    QCOMPARE(fixture.status(firstId), int(Downloading));
    QVERIFY(QFileInfo(fixture.folder() + QStringLiteral("movie.part1.rar")).size() <
            volumes[0].size());
    QVERIFY(QFileInfo(movie).size() > 0);
    // The fake player writes its arguments under m_support; the first argument must be the
    // extracted movie.
    QTRY_COMPARE_WITH_TIMEOUT(testfixture::playedArguments(m_support.path()).value(0), movie,
                              testfixture::kWaitMs);
    QVERIFY2(waitingShown.contains(1), "the host's countdown was shown");

    const int secondId =
        fixture.add({m_server.url(QStringLiteral("/watch/part2")).toString()}).first();
    fixture.manager->startLoad();
    // The second link is added while the first volume is held. The test waits until exactly one
    // request is held and only then releases it, so the release cannot come before the hold.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, testfixture::kWaitMs);
    m_server.releaseStalled();

    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(firstId), int(Complete), testfixture::kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(secondId), int(Complete), testfixture::kWaitMs);
    // No DLTask is left under the manager once both downloads are done.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.manager->findChildren<DLTask*>().isEmpty(),
                             testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(movie), kMovie);
    const QString notes = fixture.folder() + QStringLiteral("notes.txt");
    QCOMPARE(testfixture::readFile(notes), kNotes);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("movie.part1.rar")),
             volumes[0]);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("movie.part2.rar")),
             volumes[1]);
    QCOMPARE(fixture.item(firstId)->extractedFileName(), (QStringList{movie, notes}));
    // The list names the page the file was taken from.
    QCOMPARE(fixture.item(firstId)->actualURL(),
             m_server.url(QStringLiteral("/watch/part1")).toString());
    QCOMPARE(fixture.item(firstId)->source(), QStringLiteral("127.0.0.1"));
    // Each volume came through its page.
    QCOMPARE(m_server.requestsFor("/watch/part1").size(), 1);
    QCOMPARE(m_server.requestsFor("/watch/part2").size(), 1);

    // Quit as the main window does, then the next run reads the list.
    fixture.manager->prepareToExit();
    QVERIFY(fixture.model->saveToFile());
    settings::StorageManager::instance()->saveAll();
    fixture.manager.reset();
    fixture.model.reset();
    // Starts this binary again in child mode; main sends the "restore" scenario to runRestore.
    const testsupport::ChildRun next = testsupport::runChild(QStringLiteral("restore"));
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(next.values.value(QStringLiteral("rows")), QStringLiteral("2"));
    QCOMPARE(next.values.value(QStringLiteral("row0.status")), QString::number(Complete));
    QCOMPARE(next.values.value(QStringLiteral("row0.play")), QString::number(PlayReady));
    QCOMPARE(next.values.value(QStringLiteral("row0.file")),
             fixture.folder() + QStringLiteral("movie.part1.rar"));
    QCOMPARE(next.values.value(QStringLiteral("row0.extracted")), movie + '|' + notes);
    // The stored size is that of the first volume, the file this row downloaded.
    QCOMPARE(next.values.value(QStringLiteral("row0.size")), QString::number(volumes[0].size()));
    QCOMPARE(next.values.value(QStringLiteral("row1.status")), QString::number(Complete));
    QCOMPARE(next.values.value(QStringLiteral("row1.file")),
             fixture.folder() + QStringLiteral("movie.part2.rar"));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString scenario;
    // In a child run, only the scenario runs; any name other than "restore" exits with 2, which
    // the parent's exitCode check would reject.
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return scenario == QLatin1String("restore") ? runRestore() : 2;
    }
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
