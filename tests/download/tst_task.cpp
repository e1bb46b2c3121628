#include <QApplication>
#include <QCryptographicHash>
#include <QtTest>

#include "childprocess.h"
#include "player/playermanager.h"
#include "rarfixturewriter.h"
#include "settings/storagemanager.h"
#include "task/dltask.h"
#include "taskfixture.h"

using testfixture::TaskFixture;
using testsupport::RarFixtureWriter;

namespace {

const QByteArray kMovie = RarFixtureWriter::randomData(300000, 7);
const QByteArray kNotes = "what the archive holds\n";

QString hashOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// A movie and a note, in volumes of volumeSize bytes (0: one archive),
// written into folder as "movie.part1.rar" ... or "movie.rar".
QStringList writeArchive(const QString& folder, qint64 volumeSize)
{
    RarFixtureWriter writer(RarFixtureWriter::Format::Rar5);
    writer.addFile("movie.avi", kMovie);
    writer.addFile("notes.txt", kNotes);
    writer.setVolumeSize(volumeSize);
    QDir().mkpath(folder);
    return writer.write(folder, QStringLiteral("movie"));
}

QList<DLTask*> tasksOf(const DLManager& manager)
{
    return manager.findChildren<DLTask*>();
}

// The next run after an exit during an extraction: the saved list is read,
// the scheduler starts its item, which is extracted again without a new
// download; prints what the list then holds.
int runAfterExit()
{
    settings::StorageManager::instance()->loadAll();
    DownloadCollectionModel model;
    DLManager manager(&model);
    const TreeItem* item = model.getItem(model.index(0, 0));
    testsupport::printChildValue(QStringLiteral("statusAtStart"), QString::number(item->status()));
    testsupport::printChildValue(QStringLiteral("folder"),
                                 settings::LocalSettings_VideoFolder.value());
    manager.startLoad();
    const QString movie = settings::LocalSettings_VideoFolder.value() + QStringLiteral("movie.avi");
    const bool extracted = QTest::qWaitFor(
        [&] { return testfixture::readFile(movie) == kMovie && tasksOf(manager).isEmpty(); },
        testfixture::kWaitMs);
    testsupport::printChildValue(QStringLiteral("extracted"), extracted ? "yes" : "no");
    testsupport::printChildValue(QStringLiteral("status"), QString::number(item->status()));
    testsupport::printChildValue(QStringLiteral("files"), item->extractedFileName().join('|'));
    testsupport::printChildValue(
        QStringLiteral("notes"),
        hashOf(testfixture::readFile(settings::LocalSettings_VideoFolder.value() +
                                     QStringLiteral("notes.txt"))));
    return 0;
}

} // namespace

// One task's road from its item to files on disk, driven through the
// scheduler as the program does.
class TaskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void archiveIsExtractedAtTheEnd();
    void exitDuringExtractionExtractsAgainInTheNextRun();

private:
    QTemporaryDir m_playerFolder;
};

void TaskTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_playerFolder.isValid());
    settings::player__path.setValue(testfixture::writeFakePlayer(m_playerFolder.path()));
}

void TaskTest::cleanup()
{
    PlayerManager::instance()->stop();
    QFile::remove(m_playerFolder.filePath(QStringLiteral("played.args")));
}

// A downloaded archive is extracted into the download folder; its files are
// listed in the item (the archive itself is not), and the movie in it plays.
void TaskTest::archiveIsExtractedAtTheEnd()
{
    TaskFixture fixture;
    const QString source = writeArchive(fixture.root() + QStringLiteral("/source"), 0).constFirst();
    const int id = fixture.add({QUrl::fromLocalFile(source).toString()}).constFirst();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);

    const QString movie = fixture.folder() + QStringLiteral("movie.avi");
    const QString notes = fixture.folder() + QStringLiteral("notes.txt");
    QCOMPARE(testfixture::readFile(movie), kMovie);
    QCOMPARE(testfixture::readFile(notes), kNotes);
    const TreeItem* item = fixture.item(id);
    QCOMPARE(item->downloadedFileName(), fixture.folder() + QStringLiteral("movie.rar"));
    QCOMPARE(item->extractedFileName(), (QStringList{movie, notes}));
    QCOMPARE(item->play(), int(PlayReady));
    QTRY_COMPARE(testfixture::playedArguments(m_playerFolder.path()).value(0), movie);
}

// An exit while a finished download is still being extracted (its second
// volume has not arrived) marks the item; the next run extracts it again
// from its first volume without downloading anything.
void TaskTest::exitDuringExtractionExtractsAgainInTheNextRun()
{
    settings::LocalSettings_AutoPlay.setValue(false);
    QStringList volumes;
    QString firstVolume;
    QString downloadFolder;
    {
        TaskFixture fixture;
        downloadFolder = fixture.folder();
        volumes = writeArchive(fixture.root() + QStringLiteral("/source"), 200000);
        QCOMPARE(volumes.size(), 2);
        const int id = fixture.add({QUrl::fromLocalFile(volumes[0]).toString()}).constFirst();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
        fixture.manager->startLoad();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
        // The movie's first part is out; the rest waits for the second volume.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(id)->extractedFileName().isEmpty(),
                                 testfixture::kWaitMs);
        QCOMPARE(tasksOf(*fixture.manager).size(), 1);
        QVERIFY(!fixture.manager->hasTasks()); // an extracting task is no running one

        fixture.manager->prepareToExit();
        firstVolume = fixture.folder() + QStringLiteral("movie.part1.rar");
        QCOMPARE(fixture.item(id)->archive1stVolumeFilename(), firstVolume);
        QCOMPARE(fixture.status(id), int(Downloading));
        QVERIFY(fixture.model->saveToFile());
        settings::StorageManager::instance()->saveAll();
        fixture.manager.reset();
        fixture.model.reset();

        // The second volume arrives; the first cannot be downloaded again.
        QVERIFY(QFile::copy(volumes[1], fixture.folder() + QStringLiteral("movie.part2.rar")));
        QVERIFY(QFile::remove(volumes[0]));
        QFile::remove(fixture.folder() + QStringLiteral("movie.avi"));

        const testsupport::ChildRun next = testsupport::runChild(QStringLiteral("after-exit"));
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.values.value(QStringLiteral("statusAtStart")), QString::number(Queued));
        QCOMPARE(next.values.value(QStringLiteral("folder")), fixture.folder());
        QCOMPARE(next.values.value(QStringLiteral("extracted")), QStringLiteral("yes"));
        QCOMPARE(next.values.value(QStringLiteral("status")), QString::number(Complete));
        // The list of the first extraction stays as it was.
        QCOMPARE(next.values.value(QStringLiteral("files")),
                 fixture.folder() + QStringLiteral("movie.avi"));
        QCOMPARE(next.values.value(QStringLiteral("notes")), hashOf(kNotes));
    }
    settings::LocalSettings_AutoPlay.setValue(true);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString scenario;
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return scenario == QLatin1String("after-exit") ? runAfterExit() : 2;
    }
    TaskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_task.moc"
