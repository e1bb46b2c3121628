#include <memory>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QWidget>
#include <QtTest>

#include "childprocess.h"
#include "compressedbody.h"
#include "logcapture.h"
#include "player/playermanager.h"
#include "rarfixturewriter.h"
#include "settings/storagemanager.h"
#include "sites/sitehelpers.h"
#include "task/dltask.h"
#include "taskfixture.h"
#include "temporarysetting.h"
#include "testhttpserver.h"

using testfixture::TaskFixture;
using testsupport::HttpRequest;
using testsupport::HttpRoute;
using testsupport::RarFixtureWriter;
using testsupport::TestHttpServer;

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

const QByteArray kBinary = "application/octet-stream";

QList<DLTask*> tasksOf(const DLManager& manager)
{
    return manager.findChildren<DLTask*>();
}

// The task (of item id, when given) whose extraction reads a file of that
// name, or null.
DLTask* extractingTask(const DLManager& manager, const QString& volumeName, int id = -1)
{
    for (DLTask* task : tasksOf(manager)) {
        if ((id < 0 || task->id() == id) &&
            task->extractingArchive().endsWith(QLatin1Char('/') + volumeName)) {
            return task;
        }
    }
    return nullptr;
}

// A ZIP whose single entry is enciphered with "secret".
QByteArray lockedZip(const QByteArray& data)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) {
        return QByteArray();
    }
    QuaZipFile file(&zip);
    const auto crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("locked.bin")), "secret",
                   crc)) {
        return QByteArray();
    }
    file.write(data);
    file.close();
    zip.close();
    return buffer.data();
}

// Stands in for the main window: keeps every question it is asked.
class Asker : public QObject
{
public:
    explicit Asker(DLManager* manager)
    {
        connect(manager, &DLManager::needLogin, this, [this](utilities::ICredentialsRetriever* r) {
            logins.append(r);
            guards.append(dynamic_cast<QObject*>(r));
            if (onQuestion) {
                onQuestion(r);
            }
        });
        connect(manager, &DLManager::needPassword, this,
                [this](utilities::ICredentialsRetriever* r) {
                    passwords.append(r);
                    guards.append(dynamic_cast<QObject*>(r));
                    if (onQuestion) {
                        onQuestion(r);
                    }
                });
    }

    QList<utilities::ICredentialsRetriever*> logins;
    QList<utilities::ICredentialsRetriever*> passwords;
    // The retrievers as objects, null once they are gone.
    QList<QPointer<QObject>> guards;
    std::function<void(utilities::ICredentialsRetriever*)> onQuestion;
};

int visibleWindows()
{
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->isVisible() ? 1 : 0;
    }
    return count;
}

// What a modal dialog does while it is open: events run, and objects given
// to deleteLater meanwhile are deleted.
void runDialogLoop()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.quit();
    });
    loop.exec();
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
    void archiveOfManyFilesComesBackAfterASave();
    void exitDuringExtractionExtractsAgainInTheNextRun();
    void fileName_data();
    void fileName();
    void userPartOfTheLinkStaysOutOfTheLog();
    void videoPlaysWhileItDownloads_data();
    void videoPlaysWhileItDownloads();
    void streamedExtractionNeedsTheSize_data();
    void streamedExtractionNeedsTheSize();
    void firstVolumeIsInheritedWhenTheNextIsFetchedAgain();
    void loginQuestion_data();
    void loginQuestion();
    void passwordQuestion_data();
    void passwordQuestion();
    void unheardQuestionIsAnsweredEmpty();
    void encodedFileCutShortIsNeverComplete_data();
    void encodedFileCutShortIsNeverComplete();

private:
    QString playerFolder() const { return m_playerFolder.path(); }

    QTemporaryDir m_playerFolder;
    TestHttpServer m_server;
    int m_paths = 0;
};

void TaskTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_playerFolder.isValid());
    settings::player__path.setValue(testfixture::writeFakePlayer(m_playerFolder.path()));
    settings::RemoteSettings_TimeoutForStrategy.setValue(120);
    QVERIFY(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
}

void TaskTest::cleanup()
{
    PlayerManager::instance()->stop();
    QFile::remove(m_playerFolder.filePath(QStringLiteral("played.args")));
    m_server.releaseStalled();
    m_server.clearRoutes();
    settings::LocalSettings_AutoPlay.setValue(true);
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

// An archive of a few thousand small files: the item lists every one of
// them in archive order, in a list the next start reads back whole.
void TaskTest::archiveOfManyFilesComesBackAfterASave()
{
    const int count = 3000;
    TaskFixture fixture;
    RarFixtureWriter writer(RarFixtureWriter::Format::Rar4);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "many/file-" + QByteArray::number(i) + ".txt";
        writer.addFile(name, "entry " + QByteArray::number(i));
        files.append(fixture.folder() + QString::fromLatin1(name));
    }
    QVERIFY(QDir().mkpath(fixture.root() + QStringLiteral("/source")));
    const QStringList written =
        writer.write(fixture.root() + QStringLiteral("/source"), QStringLiteral("many"));
    QCOMPARE(written.size(), 1);
    const QString source = written.constFirst();
    const int id = fixture.add({QUrl::fromLocalFile(source).toString()}).constFirst();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
    QCOMPARE(fixture.item(id)->extractedFileName(), files);
    QCOMPARE(testfixture::readFile(files.constLast()), QByteArray("entry 2999"));
    QVERIFY(fixture.model->saveToFile());

    fixture.manager.reset();
    fixture.model = std::make_unique<DownloadCollectionModel>();
    QCOMPARE(fixture.model->rowCount(), 1);
    const TreeItem* item = fixture.model->getItem(fixture.model->index(0, 0));
    QCOMPARE(item->status(), int(Complete));
    QCOMPARE(item->downloadedFileName(), fixture.folder() + QStringLiteral("many.rar"));
    QCOMPARE(item->extractedFileName(), files);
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

// Which name a download gets: the link's when it names a video or an
// archive, else the better of the reply's address and its Content-Disposition.
// An address a site script hands over is weighed against its answer's
// offered name the same way.
void TaskTest::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("redirect"); // where path sends the browser, if anywhere
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<bool>("handedOver"); // by the site script of a page
    QTest::addColumn<QString>("name");

    QTest::newRow("video in the link")
        << "/files/movie.avi"
        << "/store/other.mp4" << QByteArray() << false << "movie.avi";
    QTest::newRow("archive in the link") << "/files/set.rar"
                                         << "" << QByteArray() << false << "set.rar";
    QTest::newRow("no dot: offered name")
        << "/get/12345"
        << "" << QByteArray("attachment; filename=\"clip.mkv\"") << false << "clip.mkv";
    QTest::newRow("no dot: the reply's address")
        << "/get/abcde"
        << "/store/film.mp4" << QByteArray() << false << "film.mp4";
    QTest::newRow("other file: a video offered")
        << "/docs/readme.txt"
        << "" << QByteArray("attachment; filename=\"a.avi\"") << false << "a.avi";
    QTest::newRow("other file: an archive offered only in the extended form")
        << "/docs/readme.txt"
        << "" << QByteArray("attachment; filename*=UTF-8''season%201.rar") << false
        << "season 1.rar";
    QTest::newRow("other file, nothing better") << "/docs/readme.txt"
                                                << "" << QByteArray() << false << "readme.txt";
    QTest::newRow("no name anywhere") << "/get/xyz"
                                      << "" << QByteArray() << false << "download.avi";
    QTest::newRow("handed over, no dot: offered name")
        << "/get/1/dl"
        << "" << QByteArray("attachment; filename=\"report-1.pdf\"") << true << "report-1.pdf";
    QTest::newRow("handed over, no dot: offered in the extended form")
        << "/get/2/x"
        << "" << QByteArray("attachment; filename*=UTF-8''r%C3%A9sum%C3%A9-2.pdf") << true
        << QString::fromUtf8("r\u00e9sum\u00e9-2.pdf");
    QTest::newRow("handed over, a video in the address")
        << "/get/clip.mp4"
        << "" << QByteArray("attachment; filename=\"other.zip\"") << true << "clip.mp4";
}

void TaskTest::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, redirect);
    QFETCH(QByteArray, disposition);
    QFETCH(bool, handedOver);
    QFETCH(QString, name);
    settings::LocalSettings_AutoPlay.setValue(false);

    HttpRoute file = HttpRoute::ok("the file", kBinary);
    if (!disposition.isEmpty()) {
        file.withHeader("Content-Disposition", disposition);
    }
    m_server.setRoute(redirect.isEmpty() ? path.toLatin1() : redirect.toLatin1(), file);
    if (!redirect.isEmpty()) {
        m_server.setRoute(path.toLatin1(), HttpRoute::redirect(redirect.toLatin1()));
    }
    QString link = path;
    QVariantMap strategies;
    if (handedOver) {
        // A page whose site script hands the file's address over.
        link = QStringLiteral("/handover") + path;
        m_server.setRoute(link.toLatin1(), HttpRoute::ok("<html><body>the page</body></html>"));
        const QString script = m_playerFolder.filePath(QStringLiteral("handover.js"));
        QVERIFY(testfixture::writeFile(
            script, "globalObj.StartDownload(location.href.replace('/handover/', '/'), false);"));
        strategies.insert(QStringLiteral("127.0.0.1"), script);
    }
    const auto siteScripts = testsupport::temporarily(settings::SiteStrategies, strategies);
    TaskFixture fixture;
    const int id = fixture.add({m_server.url(link).toString()}).first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::namesIn(fixture.folder()), QStringList{name});
    QCOMPARE(fixture.item(id)->downloadedFileName(), fixture.folder() + name);
    if (!isArchiveFile(name)) {
        // The item's files are the downloaded one, and no name it had before.
        QCOMPARE(fixture.item(id)->extractedFileName(), QStringList{fixture.folder() + name});
    }
}

// A link may carry a login and password for its server; no line the task
// and its download write shows them.
void TaskTest::userPartOfTheLinkStaysOutOfTheLog()
{
    settings::LocalSettings_AutoPlay.setValue(false);
    m_server.setRoute("/files/with-login.avi", HttpRoute::ok("the file", kBinary));
    QUrl link = m_server.url(QStringLiteral("/files/with-login.avi"));
    link.setUserInfo(QStringLiteral("alice:pa55word"));

    testsupport::LogCapture log;
    TaskFixture fixture;
    const int id = fixture.add({link.toString()}).first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
    QVERIFY(log.text().contains(QLatin1String("DLTask::download")));
    QVERIFY(log.text().contains(QLatin1String("download::doStart")));
    QVERIFY2(!log.text().contains(QLatin1String("alice")), qPrintable(log.text()));
    QVERIFY(!log.text().contains(QLatin1String("pa55word")));
}

// A video plays once more than LocalSettings/PlayAfter percent of it are
// there, while it still downloads, but only when it is the list's only item.
void TaskTest::videoPlaysWhileItDownloads_data()
{
    QTest::addColumn<bool>("alone");
    QTest::newRow("only item") << true;
    QTest::newRow("one of two items") << false;
}

void TaskTest::videoPlaysWhileItDownloads()
{
    QFETCH(bool, alone);
    const QByteArray path = "/video/" + QByteArray::number(++m_paths) + "/clip.avi";
    // Slowly: progress is reported at most every 100 ms.
    HttpRoute route = HttpRoute::ok(TestHttpServer::patternBytes(0, 200000), kBinary);
    route.bytesPerSecond = 400000;
    route.stallAfter = 100000;
    m_server.setRoute(path, route);

    TaskFixture fixture;
    if (!alone) {
        const int other = fixture.add({QStringLiteral("http://127.0.0.1:1/other.bin")}).first();
        fixture.item(other)->assignStatus(Paused);
    }
    const int id = fixture.add({m_server.url(QString::fromLatin1(path)).toString()}).first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.item(id)->play(), int(PlayReady), testfixture::kWaitMs);
    QCOMPARE(fixture.status(id), int(Downloading));
    QVERIFY(fixture.item(id)->percentDWL() > settings::LocalSettings_PlayAfter.value());
    const QString file = fixture.folder() + QStringLiteral("clip.avi");
    if (alone) {
        QCOMPARE(PlayerManager::instance()->playingFile(), file);
        QTRY_COMPARE(testfixture::playedArguments(playerFolder()).value(0), file);
    } else {
        QCOMPARE(PlayerManager::instance()->playingFile(), QString());
    }
}

// An archive streams into its files while it downloads only when its size is
// announced; without one, or with only the length of its encoded form, it is
// extracted once it is complete.
void TaskTest::streamedExtractionNeedsTheSize_data()
{
    QTest::addColumn<bool>("sizeKnown");
    QTest::addColumn<bool>("encoded");
    QTest::newRow("size announced") << true << false;
    QTest::newRow("no size") << false << false;
    QTest::newRow("length of the gzip form announced") << true << true;
}

void TaskTest::streamedExtractionNeedsTheSize()
{
    QFETCH(bool, sizeKnown);
    QFETCH(bool, encoded);
    settings::LocalSettings_AutoPlay.setValue(false);
    TaskFixture fixture;
    const QString archive = writeArchive(fixture.root() + QStringLiteral("/source"), 0).first();
    const QByteArray bytes = testfixture::readFile(archive);
    const QByteArray sent = encoded ? testsupport::compressed(bytes) : bytes;
    const QByteArray path = "/stream/" + QByteArray::number(++m_paths) + "/movie.rar";
    HttpRoute route = HttpRoute::ok(sent, kBinary);
    if (encoded) {
        route.withHeader("Content-Encoding", "gzip");
    }
    route.sendContentLength = sizeKnown;
    route.bytesPerSecond = 1000000;
    route.stallAfter = encoded ? sent.size() / 2 : 250000;
    m_server.setRoute(path, route);

    const int id = fixture.add({m_server.url(QString::fromLatin1(path)).toString()}).first();
    fixture.manager->startLoad();
    const QString file = fixture.folder() + QStringLiteral("movie.rar");
    if (encoded) {
        // The list shows the share of the gzip form received so far.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.item(id)->sizeCurrDownl(), route.stallAfter,
                                  testfixture::kWaitMs);
        QCOMPARE(fixture.item(id)->size(), qint64(sent.size()));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(file).size(), qint64(250000), testfixture::kWaitMs);
    }
    QCOMPARE(fixture.status(id), int(Downloading));
    if (sizeKnown && !encoded) {
        // The movie comes out of the part that is there.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.item(id)->extractedFileName().value(0),
                                  fixture.folder() + QStringLiteral("movie.avi"),
                                  testfixture::kWaitMs);
        QCOMPARE(fixture.status(id), int(Downloading));
    } else {
        QCOMPARE(tasksOf(*fixture.manager).size(), 1);
        QVERIFY(tasksOf(*fixture.manager).first()->extractingArchive().isEmpty());
        QVERIFY(fixture.item(id)->extractedFileName().isEmpty());
    }

    m_server.releaseStalled();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("movie.avi")), kMovie);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("notes.txt")), kNotes);
    // Without an announced size the file's own tells it.
    QCOMPARE(fixture.item(id)->size(), qint64(bytes.size()));
    QCOMPARE(fixture.item(id)->sizeCurrDownl(), qint64(bytes.size()));
}

// The first volume is done and its task extracts on into the second, whose
// file changes on the server and is then gone: the download starts again from
// byte 0 and fails, its file goes, that task stops, and the second item takes
// the first volume over, so its next download extracts the whole set.
void TaskTest::firstVolumeIsInheritedWhenTheNextIsFetchedAgain()
{
    settings::LocalSettings_AutoPlay.setValue(false);
    TaskFixture fixture;
    const QStringList volumes = writeArchive(fixture.root() + QStringLiteral("/source"), 200000);
    QCOMPARE(volumes.size(), 2);
    const QByteArray second = testfixture::readFile(volumes[1]);
    const QByteArray base = "/set/" + QByteArray::number(++m_paths) + '/';
    m_server.setRoute(base + "movie.part1.rar",
                      HttpRoute::ok(testfixture::readFile(volumes[0]), kBinary));
    // First a part of the second volume, then nothing; later the rest has
    // another length and the whole file is gone.
    bool failing = false;
    bool healthy = false;
    m_server.setHandler(base + "movie.part2.rar", [&](const HttpRequest& request) {
        HttpRoute route = HttpRoute::ok(second, kBinary);
        if (healthy) {
            return route;
        }
        if (failing) {
            return request.hasHeader("Range") ? HttpRoute::ok(second + "changed", kBinary)
                                              : HttpRoute::notFound();
        }
        route.stallAfter = 20000;
        return route;
    });

    const int first =
        fixture.add({m_server.url(QString::fromLatin1(base + "movie.part1.rar")).toString()})
            .first();
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(first), int(Complete), testfixture::kWaitMs);
    const int next =
        fixture.add({m_server.url(QString::fromLatin1(base + "movie.part2.rar")).toString()})
            .first();
    fixture.manager->startLoad();
    // The first item's task, not the second one's own extraction, must have
    // reached the second volume.
    QTRY_VERIFY_WITH_TIMEOUT(extractingTask(*fixture.manager, "movie.part2.rar", first) != nullptr,
                             testfixture::kWaitMs);
    QPointer<DLTask> firstTask = extractingTask(*fixture.manager, "movie.part2.rar", first);

    failing = true;
    m_server.dropStalled();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(next), int(Failed), testfixture::kWaitMs);
    QCOMPARE(fixture.item(next)->archive1stVolumeFilename(),
             fixture.folder() + QStringLiteral("movie.part1.rar"));
    QTRY_VERIFY_WITH_TIMEOUT(firstTask.isNull(), testfixture::kWaitMs);
    QVERIFY(!QFile::exists(fixture.folder() + QStringLiteral("movie.part2.rar")));

    healthy = true;
    QFile::remove(fixture.folder() + QStringLiteral("movie.avi"));
    fixture.model->continueItem(fixture.index(next));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(next), int(Complete), testfixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("movie.avi")), kMovie);
    QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("notes.txt")), kNotes);
    QCOMPARE(fixture.status(first), int(Complete));
}

// A site's login question reaches the manager's receiver through a
// retriever that stays valid until answered: answered at once it logs in,
// answered later it is harmless, and a task removed while its question is
// open waits until the answer before it goes.
void TaskTest::loginQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("answered at once") << "at once";
    QTest::newRow("answered after the question") << "later";
    QTest::newRow("item removed during the question") << "removed";
}

void TaskTest::loginQuestion()
{
    QFETCH(QString, answer);
    const QByteArray path = "/locked/" + QByteArray::number(++m_paths) + ".bin";
    m_server.setHandler(path, [](const HttpRequest& request) {
        if (request.header("Authorization") == "Basic " + QByteArray("user:pass").toBase64()) {
            return HttpRoute::ok("the file", kBinary);
        }
        HttpRoute route = HttpRoute::ok("<html>who are you</html>");
        route.status = 401;
        route.withHeader("WWW-Authenticate", "Basic realm=\"fennow\"");
        return route;
    });
    const utilities::Credentials login(QString(), QStringLiteral("user"), QStringLiteral("pass"));

    TaskFixture fixture;
    Asker asker(fixture.manager.get());
    const int id = fixture.add({m_server.url(QString::fromLatin1(path)).toString()}).first();
    bool itemGoneDuringQuestion = false;
    utilities::CredentialsQuestion question;
    if (answer == QLatin1String("at once")) {
        asker.onQuestion = [&](utilities::ICredentialsRetriever* r) {
            question = r->question();
            r->setCredentials(login);
        };
    } else if (answer == QLatin1String("removed")) {
        asker.onQuestion = [&](utilities::ICredentialsRetriever* r) {
            QVERIFY(fixture.model->removeItemById(id));
            runDialogLoop();
            itemGoneDuringQuestion = fixture.item(id) == nullptr;
            r->setCredentials(login);
        };
    }
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(asker.logins.size(), 1, testfixture::kWaitMs);
    const QPointer<QObject> guard = asker.guards.first();

    if (answer == QLatin1String("at once")) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
        QCOMPARE(testfixture::readFile(fixture.item(id)->downloadedFileName()),
                 QByteArray("the file"));
        // The question reaches the window with the host that asks.
        QCOMPARE(question.host, QStringLiteral("127.0.0.1"));
        QVERIFY(!question.proxy);
    } else if (answer == QLatin1String("later")) {
        // Unanswered, the site's page goes to the user.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(), 1, testfixture::kWaitMs);
        QVERIFY(!guard.isNull());
        asker.logins.first()->setCredentials(login);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(fixture.status(id), int(Connecting));
    } else {
        QVERIFY(itemGoneDuringQuestion);
        QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
        QVERIFY(testfixture::namesIn(fixture.folder()).isEmpty());
    }
    QCOMPARE(asker.logins.size(), 1);
}

// An archive's password question is answered after it was asked; the
// extraction waits for it. A task removed meanwhile leaves no thread waiting,
// and the late answer goes nowhere.
void TaskTest::passwordQuestion_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("answered later") << false;
    QTest::newRow("item removed before the answer") << true;
}

void TaskTest::passwordQuestion()
{
    QFETCH(bool, removed);
    TaskFixture fixture;
    const QByteArray data = RarFixtureWriter::randomData(40000, 5);
    const QString zip = fixture.root() + QStringLiteral("/locked.zip");
    QVERIFY(testfixture::writeFile(zip, lockedZip(data)));
    Asker asker(fixture.manager.get());
    const int id = fixture.add({QUrl::fromLocalFile(zip).toString()}).first();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(asker.passwords.size(), 1, testfixture::kWaitMs);
    QCOMPARE(fixture.status(id), int(Complete));
    QCOMPARE(tasksOf(*fixture.manager).size(), 1);
    const QPointer<QObject> relay = asker.guards.first();
    QVERIFY(!relay.isNull());

    const utilities::Credentials answer(QString(), QString(), QStringLiteral("secret"));
    if (removed) {
        QVERIFY(fixture.model->removeItemById(id));
        // The extraction stops instead of waiting for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
        QVERIFY(!relay.isNull());
        asker.passwords.first()->setCredentials(answer);
        QTRY_VERIFY(relay.isNull());
        QVERIFY(testfixture::readFile(fixture.folder() + QStringLiteral("locked.bin")) != data);
    } else {
        asker.passwords.first()->setCredentials(answer);
        QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
        QCOMPARE(testfixture::readFile(fixture.folder() + QStringLiteral("locked.bin")), data);
        QTRY_VERIFY(relay.isNull());
    }
    QCOMPARE(asker.passwords.size(), 1);
}

// With nobody to answer, a question is answered empty at once: the
// extraction goes on without the locked entry instead of waiting for ever.
void TaskTest::unheardQuestionIsAnsweredEmpty()
{
    TaskFixture fixture;
    const QString zip = fixture.root() + QStringLiteral("/locked.zip");
    QVERIFY(testfixture::writeFile(zip, lockedZip(RarFixtureWriter::randomData(4000, 3))));
    const int id = fixture.add({QUrl::fromLocalFile(zip).toString()}).first();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't find task"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nobody answers"));
    fixture.manager->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
    QVERIFY(!QFile::exists(fixture.folder() + QStringLiteral("locked.bin")) ||
            QFileInfo(fixture.folder() + QStringLiteral("locked.bin")).size() == 0);
}

void TaskTest::encodedFileCutShortIsNeverComplete_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("sizeKnown");
    QTest::addColumn<bool>("progressFirst"); // the cut follows a pause the list shows
    QTest::newRow("cut by a close") << false << false << false;
    QTest::newRow("cut by a reset") << true << false << false;
    QTest::newRow("cut by a close, size known") << false << true << false;
    QTest::newRow("cut by a reset, size known") << true << true << false;
    QTest::newRow("cut after progress shows") << false << false << true;
}

// A link whose file comes gzip-encoded to the scripted browser's first GET,
// and is cut half-way, never ends Complete with what was decoded so far: the
// bytes stay, and the download goes on from them (at once when the item
// knows its size, else once the restart delay is over) to the server's
// exact bytes, the rest asked for unencoded.
void TaskTest::encodedFileCutShortIsNeverComplete()
{
    QFETCH(bool, reset);
    QFETCH(bool, sizeKnown);
    QFETCH(bool, progressFirst);
    settings::LocalSettings_AutoPlay.setValue(false);
    const QByteArray file = RarFixtureWriter::randomData(120000, 13);
    const QByteArray sent = testsupport::compressed(file);
    const HttpRoute whole = HttpRoute::ok(sent, kBinary).withHeader("Content-Encoding", "gzip");
    HttpRoute cut = whole;
    (progressFirst ? cut.stallAfter : cut.dropAfter) = sent.size() / 2;
    cut.resetOnDrop = reset;
    const QByteArray path = "/encoded/" + QByteArray::number(++m_paths) + "/data.bin";
    auto plainGets = std::make_shared<int>(0);
    m_server.setHandler(path, [=](const HttpRequest& request) {
        if (request.hasHeader("Range")) {
            return HttpRoute::ok(file, kBinary);
        }
        return request.method == "GET" && ++*plainGets == 1 ? cut : whole;
    });

    TaskFixture fixture;
    const int id = fixture.add({m_server.url(QString::fromLatin1(path)).toString()}).first();
    TreeItem* item = fixture.item(id);
    item->setSize(sizeKnown ? file.size() : 0);
    const QString target = fixture.folder() + QStringLiteral("data.bin");
    int completeShort = 0;
    QObject::connect(fixture.model.get(), &QAbstractItemModel::dataChanged, [&] {
        if (fixture.status(id) == int(Complete) && testfixture::readFile(target) != file) {
            ++completeShort;
        }
    });
    fixture.manager->startLoad();
    if (progressFirst) {
        // The list shows the share of the gzip form received.
        QTRY_COMPARE_WITH_TIMEOUT(item->sizeCurrDownl(), cut.stallAfter, testfixture::kWaitMs);
        QCOMPARE(item->size(), qint64(sent.size()));
        m_server.dropStalled();
    }
    if (!sizeKnown) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Failed), testfixture::kWaitMs);
        QCOMPARE(item->lastError(), int(utilities::ErrorCode::DOWNLOADER_NETWORK_ERROR));
        // The length of the gzip form is not taken for the file's size.
        QCOMPARE(item->size(), qint64(0));
        QCOMPARE(item->waiting(), 10);
        const QByteArray kept = testfixture::readFile(target);
        QVERIFY(!kept.isEmpty());
        QVERIFY(kept.size() < file.size());
        QVERIFY(file.startsWith(kept));
        // The restart delay is over; nobody touches the list.
        item->setTimeMark(unsigned(QDateTime::currentSecsSinceEpoch() - 11));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.status(id), int(Complete), testfixture::kWaitMs);
    QCOMPARE(testfixture::readFile(target), file);
    QCOMPARE(completeShort, 0);
    QCOMPARE(item->sizeCurrDownl(), qint64(file.size()));

    QList<HttpRequest> gets;
    for (const HttpRequest& request : m_server.requestsFor(path)) {
        if (request.method == "GET") {
            gets.append(request);
        }
    }
    QCOMPARE(gets.size(), sizeKnown ? 2 : 3);
    for (int i = 0; i + 1 < gets.size(); ++i) {
        QCOMPARE(gets.at(i).header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QVERIFY(!gets.at(i).hasHeader("Range"));
    }
    const qint64 resumedFrom = gets.last().header("Range").mid(6).chopped(1).toLongLong();
    QVERIFY(resumedFrom > 0);
    QVERIFY(resumedFrom < file.size());
    QCOMPARE(gets.last().header("Range"), "bytes=" + QByteArray::number(resumedFrom) + '-');
    QCOMPARE(gets.last().header("Accept-Encoding"), QByteArray("identity"));
    QTRY_VERIFY_WITH_TIMEOUT(tasksOf(*fixture.manager).isEmpty(), testfixture::kWaitMs);
    m_server.removeRoute(path);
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
