/*
 * Tests ExtractThread on RAR4 and RAR5 sets and on ZIP archives, often while their files are still
 * growing. Archives come from RarFixtureWriter or from makeZip, which uses QuaZip.
 * GrowingFileWriter appends data in chunks on its own thread, and its chunk hooks can hold the
 * writing until the extraction thread has logged a wait. A Recorder collects the thread's signals,
 * queued to the test thread, and captureLog records every log line so tests can wait for and count
 * messages such as "Waiting for" a volume. Before each test, init gives it a fresh temporary
 * directory and empties the captured log.
 */
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include "extract/extractthread.h"
#include "growingfilewriter.h"
#include "rarfixturewriter.h"
#include "utilities/credentials.h"

using testsupport::GrowingFileWriter;
using testsupport::RarFixtureWriter;
using Format = RarFixtureWriter::Format;

// Lets QFETCH carry a Format column in the data-driven RAR tests.
Q_DECLARE_METATYPE(RarFixtureWriter::Format)

namespace {

// logLines is written from the extraction thread and read from chunk hooks on the feeder thread,
// so every access goes through logMutex.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

// Records every message. Debug messages are not passed on, which keeps them out of the test output
// while they can still be counted. previousHandler is set in initTestCase before this runs.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (type != QtDebugMsg) {
        previousHandler(type, context, message);
    }
}

// Counts lines that contain text, not occurrences: a line that holds it twice counts once.
int logCount(const QString& text)
{
    QMutexLocker lock(&logMutex);
    int count = 0;
    for (const QString& line : qAsConst(logLines)) {
        count += line.contains(text) ? 1 : 0;
    }
    return count;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A missing or unreadable file reads as empty, so comparing it with non-empty data fails.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An empty password stores the entry without encryption.
struct ZipEntry
{
    QString name;
    QByteArray data;
    QByteArray password;
};

// Builds the archive in memory and returns it empty if any step fails; callers check isEmpty. The
// CRC-32 is computed up front and passed to open because QuaZip needs it before writing an
// encrypted entry; unencrypted entries are given it too.
QByteArray makeZip(const QList<ZipEntry>& entries)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) {
        return QByteArray();
    }
    for (const ZipEntry& entry : entries) {
        QuaZipFile file(&zip);
        const quint32 crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), entry.data.size()));
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name),
                       entry.password.isEmpty() ? nullptr : entry.password.constData(), crc)) {
            return QByteArray();
        }
        file.write(entry.data);
        file.close();
    }
    zip.close();
    return buffer.data();
}

// Reads the only entry with a password; false on any error.
bool readWith(QByteArray zip, const QByteArray& password, QByteArray* data)
{
    // Reads in 4096-byte chunks: a negative read is an error and 0 is the end. Success also
    // requires the archive to report UNZ_OK after close.
    QBuffer buffer(&zip);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdUnzip) || !archive.goToFirstFile()) {
        return false;
    }
    QuaZipFile entry(&archive);
    if (!entry.open(QIODevice::ReadOnly, password.constData())) {
        return false;
    }
    data->clear();
    char chunk[4096];
    for (;;) {
        const qint64 got = entry.read(chunk, sizeof chunk);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        data->append(chunk, static_cast<int>(got));
    }
    entry.close();
    return entry.getZipError() == UNZ_OK;
}

// An entry that a wrong password reads without an error: what it decrypts
// to happens to inflate to a few bytes and end, before the stored size,
// where the checksum would be checked. The encryption header is random and
// about one in 250 does it; empty when none is found.
QByteArray makeZipMisreadBy(const QByteArray& wrongPassword, const ZipEntry& entry)
{
    // Each makeZip call gets a fresh random encryption header, so retrying can find one. At about
    // 1 in 250 per try, 100000 tries all but surely find one; when none does, the result is empty
    // and the caller's isEmpty check fails.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const QByteArray zip = makeZip({entry});
        QByteArray read;
        if (readWith(zip, wrongPassword, &read) && read.size() < entry.data.size()) {
            return zip;
        }
    }
    return QByteArray();
}

// Receives the thread's reports on the test thread, as a task would.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // Every connection is queued, so the slots run on the test thread while QTRY_ macros spin its
    // event loop; the fields below are read only there.
    explicit Recorder(ExtractThread* thread)
    {
        connect(thread, &ExtractThread::extractError, this, &Recorder::onError,
                Qt::QueuedConnection);
        connect(thread, &ExtractThread::extractFilename, this, &Recorder::onFilename,
                Qt::QueuedConnection);
        connect(thread, &ExtractThread::extractProgress, this, &Recorder::onProgress,
                Qt::QueuedConnection);
        connect(thread, &ExtractThread::needPassword, this, &Recorder::onNeedPassword,
                Qt::QueuedConnection);
        connect(thread, &QThread::finished, this, &Recorder::onFinished, Qt::QueuedConnection);
    }

    QStringList errors;
    QStringList filenames;
    // done and total keep only the latest progress report, not a sum.
    qint64 done = 0;
    qint64 total = 0;
    int questions = 0;
    // When false, the retriever is never given credentials, which leaves the thread waiting on the
    // question.
    bool answer = true;
    // An empty password is the "cancelled" row in zipPasswordQuestion.
    QString password;
    bool finished = false;

public slots:
    void onError(const QString& error) { errors.append(error); }
    void onFilename(const QString& name) { filenames.append(name); }
    void onProgress(qint64 bytes, qint64 of)
    {
        done = bytes;
        total = of;
    }
    void onNeedPassword(utilities::ICredentialsRetriever* retriever)
    {
        ++questions;
        if (answer) {
            retriever->setCredentials(utilities::Credentials(QString(), QString(), password));
        }
    }
    void onFinished() { finished = true; }
};

} // namespace

class ExtractThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rarSetWrittenProgressively_data();
    void rarSetWrittenProgressively();
    void pauseHoldsAVolumeWait();
    void stopEndsWaits();
    void rarSetOpenedAtLaterVolume();
    void encryptedRarEntryFailsWithoutQuestion();
    void openErrors_data();
    void openErrors();
    void suffixIsCaseSensitive_data();
    void suffixIsCaseSensitive();
    void streamSizeIsAnsweredWhole();
    void spoiledEntryIsRemoved_data();
    void spoiledEntryIsRemoved();

    void zipFirstEntryWhileItGrows();
    void zipPasswordQuestion_data();
    void zipPasswordQuestion();
    void hostileNamesStayInFolder();
    void entryNamedLikeItsArchive_data();
    void entryNamedLikeItsArchive();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // The trailing slash lets entry names be appended directly. The directory is not created here;
    // suffixIsCaseSensitive checks that it never appears.
    QString folder() const { return m_dir->filePath("videos") + "/"; }

    QScopedPointer<QTemporaryDir> m_dir;
};

void ExtractThreadTest::initTestCase()
{
    // Installed once for all tests; init only clears what was captured.
    previousHandler = qInstallMessageHandler(captureLog);
}

void ExtractThreadTest::init()
{
    // Each test gets its own directory, so files from earlier tests cannot satisfy its checks.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QMutexLocker lock(&logMutex);
    logLines.clear();
}

void ExtractThreadTest::rarSetWrittenProgressively_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("rar4") << Format::Rar4;
    QTest::newRow("rar5") << Format::Rar5;
}

// 150000 + 700 bytes in volumes of 60000 bytes give three volumes, which is checked. The feeder
// writes 8192-byte chunks. After the whole first volume is written, its hook blocks the feeder
// thread until the extraction thread logs its wait for the second, so the path that waits for a
// volume is always taken.
void ExtractThreadTest::rarSetWrittenProgressively()
{
    QFETCH(Format, format);
    const int volumeSize = 60000;
    RarFixtureWriter writer(format);
    writer.setVolumeSize(volumeSize);
    const QByteArray movie = RarFixtureWriter::randomData(150000, 21);
    const QByteArray notes = RarFixtureWriter::randomData(700, 22);
    writer.addFile("movie.bin", movie);
    writer.addFile("sub/notes.txt", notes);
    const QList<QByteArray> volumes = writer.volumes();
    const QStringList names = writer.volumeNames(path("film"), volumes.size());
    QCOMPARE(volumes.size(), 3);

    QList<GrowingFileWriter::File> files;
    for (int i = 0; i < volumes.size(); ++i) {
        files.append({names.at(i), volumes.at(i)});
    }
    GrowingFileWriter feeder(files, 8192);
    // After the first volume, hold until the thread waits for the second.
    feeder.setChunkHook([&](int file, qint64 written) {
        if (file == 0 && written == volumes.first().size()) {
            while (logCount("Waiting for " + names.at(1)) == 0) {
                QThread::msleep(1);
            }
        }
    });
    // The first volume exists but is empty when extraction starts; all its bytes come from the
    // feeder.
    QVERIFY(writeFile(names.first(), QByteArray()));

    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(names.first(), volumeSize);
    feeder.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 30000);
    QVERIFY(feeder.wait(5000));

    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(recorder.filenames, (QStringList{folder() + "movie.bin", folder() + "sub/notes.txt"}));
    QCOMPARE(readFile(folder() + "movie.bin"), movie);
    QCOMPARE(readFile(folder() + "sub/notes.txt"), notes);
    // The last progress report covers notes.txt alone: done and total are both 700.
    QCOMPARE(recorder.done, qint64(notes.size()));
    QCOMPARE(recorder.total, qint64(notes.size()));
    // The wait for a volume is logged once, not on every pass.
    QCOMPARE(logCount("Waiting for " + names.at(1)), 1);
    QCOMPARE(logCount("Next volume: " + names.at(2)), 1);
    // Once extraction has ended, no volume is current.
    QCOMPARE(thread.currentVolume(), QString());
}

// 2900 + 900 bytes in volumes of 3000 bytes give two volumes, with second.bin starting in the
// first. Only the first volume is written, so the thread writes part of second.bin and then waits.
// It is paused while waiting, and the second volume appears while it is paused. For 400 ms nothing
// moves; resume then finishes the entry.
void ExtractThreadTest::pauseHoldsAVolumeWait()
{
    RarFixtureWriter writer(Format::Rar5);
    writer.setVolumeSize(3000);
    const QByteArray first = RarFixtureWriter::randomData(2900, 23);
    const QByteArray second = RarFixtureWriter::randomData(900, 24);
    writer.addFile("first.bin", first);
    writer.addFile("second.bin", second);
    const QList<QByteArray> volumes = writer.volumes();
    const QStringList names = writer.volumeNames(path("paused"), volumes.size());
    QCOMPARE(volumes.size(), 2);
    QVERIFY(writeFile(names.at(0), volumes.at(0)));

    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(names.at(0), 3000);
    QTRY_COMPARE(logCount("Waiting for " + names.at(1)), 1);
    // While waiting, the current volume is still the one it read last.
    QCOMPARE(thread.currentVolume(), names.at(0));
    thread.pause();
    QTRY_VERIFY(logCount("ExtractThread is paused - waiting") > 0);
    // The second entry starts in the first volume and goes on in the second.
    const qint64 written = QFileInfo(folder() + "second.bin").size();
    QVERIFY(written < second.size());
    QVERIFY(writeFile(names.at(1), volumes.at(1)));

    // Held: the volume is there, but nothing moves until resume.
    QTest::qWait(400);
    QVERIFY(thread.isRunning());
    QCOMPARE(logCount("Next volume: "), 0);
    QCOMPARE(QFileInfo(folder() + "second.bin").size(), written);

    thread.resume();
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(readFile(folder() + "second.bin"), second);
}

// Each block stops the thread in a different kind of wait and requires stop to return with the
// thread finished; where timed, this must take under 500 ms.
void ExtractThreadTest::stopEndsWaits()
{
    RarFixtureWriter writer(Format::Rar5);
    writer.setVolumeSize(3000);
    writer.addFile("first.bin", RarFixtureWriter::randomData(2900, 25));
    writer.addFile("second.bin", RarFixtureWriter::randomData(900, 26));
    const QList<QByteArray> volumes = writer.volumes();
    const QStringList names = writer.volumeNames(path("stopped"), volumes.size());
    QVERIFY(writeFile(names.at(0), volumes.at(0)));

    // Waiting for a volume.
    {
        ExtractThread thread(folder());
        thread.startExtraction(names.at(0), 3000);
        QTRY_COMPARE(logCount("Waiting for " + names.at(1)), 1);
        QElapsedTimer timer;
        timer.start();
        thread.stop();
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(thread.isFinished());
    }
    // Paused while waiting for a volume.
    {
        ExtractThread thread(folder());
        thread.startExtraction(names.at(0), 3000);
        // The log is not cleared between blocks, so the first block's wait message makes this
        // count 2.
        QTRY_COMPARE(logCount("Waiting for " + names.at(1)), 2);
        thread.pause();
        QTRY_VERIFY(logCount("ExtractThread is paused - waiting") > 0);
        thread.stop();
        QVERIFY(thread.isFinished());
    }
    // Waiting for bytes of a volume that stopped growing.
    {
        // The first volume is cut to 1500 bytes: the first entry starts, and its name is reported,
        // but its remaining bytes never arrive.
        QVERIFY(writeFile(names.at(0), volumes.at(0).left(1500)));
        ExtractThread thread(folder());
        Recorder recorder(&thread);
        thread.startExtraction(names.at(0), 3000);
        QTRY_COMPARE(recorder.filenames.size(), 1);
        QElapsedTimer timer;
        timer.start();
        thread.stop();
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(thread.isFinished());
    }
    // Paused part-way through a ZIP entry, after its first piece: what was
    // written stays, as it does of a RAR.
    {
        const QByteArray data = RarFixtureWriter::randomData(300000, 29);
        const QByteArray zip = makeZip({{"part.bin", data, {}}});
        QVERIFY(writeFile(path("part.zip"), zip));
        ExtractThread thread(folder());
        Recorder recorder(&thread);
        // A direct connection runs the lambda on the extraction thread at the first progress
        // report, so the pause takes effect right after the first piece of the entry.
        connect(
            &thread, &ExtractThread::extractProgress, &thread, [&thread] { thread.pause(); },
            Qt::DirectConnection);
        // Earlier blocks have already logged pauses, so the test waits for a count above this
        // baseline.
        const int pausedBefore = logCount("ExtractThread is paused - waiting");
        thread.startExtraction(path("part.zip"), zip.size());
        QTRY_VERIFY(logCount("ExtractThread is paused - waiting") > pausedBefore);
        thread.stop();
        QVERIFY(thread.isFinished());
        QTRY_VERIFY(recorder.finished);
        QCOMPARE(recorder.errors, QStringList());
        const QByteArray written = readFile(folder() + "part.bin");
        // The partial file is a true prefix of the entry's data, not empty and not the whole.
        QVERIFY(!written.isEmpty() && written.size() < data.size());
        QCOMPARE(written, data.left(written.size()));
    }
    // Waiting for the answer to a password question.
    {
        const QByteArray zip = makeZip({{"secret.bin", "data", "pw"}});
        QVERIFY(writeFile(path("secret.zip"), zip));
        ExtractThread thread(folder());
        Recorder recorder(&thread);
        recorder.answer = false;
        thread.startExtraction(path("secret.zip"), zip.size());
        QTRY_COMPARE(recorder.questions, 1);
        thread.stop();
        QVERIFY(thread.isFinished());
    }
    // None of the five stops above logs this message.
    QCOMPARE(logCount("the extraction has not ended yet"), 0);
}

// 8000 bytes in volumes of 3000 bytes make a set of several volumes. Starting at the second volume
// gives a single "not first" error and extracts nothing.
void ExtractThreadTest::rarSetOpenedAtLaterVolume()
{
    RarFixtureWriter writer(Format::Rar4);
    writer.setVolumeSize(3000);
    writer.addFile("movie.bin", RarFixtureWriter::randomData(8000, 27));
    const QStringList names = writer.write(m_dir->path(), "later");
    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(names.at(1), 3000);
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList{"not first"});
    QCOMPARE(recorder.filenames, QStringList());
}

// An encrypted RAR entry fails under its own name without a password question, and the plain entry
// after it is still extracted.
void ExtractThreadTest::encryptedRarEntryFailsWithoutQuestion()
{
    RarFixtureWriter writer(Format::Rar5);
    writer.addEncryptedFile("secret.bin", QByteArray(64, 's'));
    writer.addFile("plain.bin", "plain");
    const QString archive = writer.write(m_dir->path(), "enc").first();
    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(archive, QFileInfo(archive).size());
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList{"secret.bin"});
    QCOMPARE(recorder.questions, 0);
    QVERIFY(!QFileInfo::exists(folder() + "secret.bin"));
    QCOMPARE(readFile(folder() + "plain.bin"), QByteArray("plain"));
}

void ExtractThreadTest::openErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QTest::newRow("rar") << "broken.rar"
                         << "open";
    QTest::newRow("zip") << "broken.zip"
                         << "open for read";
}

// 300 'x' bytes are a valid archive of neither kind; the file suffix decides which opener runs,
// and the error text shows which one did.
void ExtractThreadTest::openErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QVERIFY(writeFile(path(name), QByteArray(300, 'x')));
    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(path(name), 300);
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList{error});
}

void ExtractThreadTest::suffixIsCaseSensitive_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("RAR") << "upper.RAR";
    QTest::newRow("Zip") << "mixed.Zip";
}

// A valid RAR written under an upper- or mixed-case suffix is not treated as an archive: no error,
// no file, and the output folder is never created.
void ExtractThreadTest::suffixIsCaseSensitive()
{
    QFETCH(QString, name);
    RarFixtureWriter writer(Format::Rar5);
    writer.addFile("inside.bin", "inside");
    QVERIFY(writeFile(path(name), writer.volumes().first()));
    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(path(name), QFileInfo(path(name)).size());
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(recorder.filenames, QStringList());
    QVERIFY(!QFileInfo::exists(folder()));
}

// The size is above the 32-bit range. The thread answers with the size given to startExtraction
// both for that path, which does not exist, and for a later .part2.rar volume that holds one byte.
void ExtractThreadTest::streamSizeIsAnsweredWhole()
{
    const qint64 size = Q_INT64_C(5000000000);
    QVERIFY(writeFile(path("big.part2.rar"), "x"));
    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(path("big.part1.bin"), size);
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(thread.GetStreamSize(QFile::encodeName(path("big.part1.bin")).constData()), size);
    QCOMPARE(thread.GetStreamSize(QFile::encodeName(path("big.part2.rar")).constData()), size);
}

void ExtractThreadTest::spoiledEntryIsRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("rar4 set, middle volume spoiled") << "rar4";
    QTest::newRow("rar5 set, middle volume spoiled") << "rar5";
    QTest::newRow("zip, first entry spoiled") << "zip";
}

// The entry whose data fails its checksum is gone, and the log says so;
// every other entry is whole.
void ExtractThreadTest::spoiledEntryIsRemoved()
{
    // Each row has one damaged entry, movie.bin, which must fail by name and be removed.
    // RarFixtureWriter::spoil is given the archive bytes and a piece of the movie's data, and must
    // report success.
    QFETCH(QString, kind);
    const QByteArray before = RarFixtureWriter::randomData(2000, 31);
    const QByteArray movie = RarFixtureWriter::randomData(9000, 32);
    const QByteArray after = RarFixtureWriter::randomData(2000, 33);
    QList<QByteArray> archive;
    QStringList names;
    qint64 length = 0;
    if (kind == "zip") {
        // ZIP extraction handles only the first entry (see zipFirstEntryWhileItGrows), so when
        // that entry is removed, the folder ends up empty.
        archive = {makeZip({{"movie.bin", movie, {}}, {"after.bin", after, {}}})};
        QVERIFY(RarFixtureWriter::spoil(&archive[0], movie.mid(4000)));
        names = QStringList{path("film.zip")};
        length = archive.first().size();
    } else {
        RarFixtureWriter writer(kind == "rar4" ? Format::Rar4 : Format::Rar5);
        // 2000 + 9000 + 2000 bytes in volumes of 3000 bytes give five volumes; the spoiled third
        // one lies inside movie.bin. For a set, the length passed in is the volume size; for a
        // ZIP, it is the whole file.
        length = 3000;
        writer.setVolumeSize(length);
        writer.addFile("before.bin", before);
        writer.addFile("movie.bin", movie);
        writer.addFile("after.bin", after);
        archive = writer.volumes();
        QCOMPARE(archive.size(), 5);
        QVERIFY(RarFixtureWriter::spoil(&archive[2], movie));
        names = writer.volumeNames(path("film"), archive.size());
    }
    for (int i = 0; i < archive.size(); ++i) {
        QVERIFY(writeFile(names.at(i), archive.at(i)));
    }

    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(names.first(), length);
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList{"movie.bin"});
    QCOMPARE(logCount("removed movie.bin: its data fails its checksum"), 1);
    QVERIFY(!QFileInfo::exists(folder() + "movie.bin"));
    if (kind == "zip") {
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList());
    } else {
        QCOMPARE(readFile(folder() + "before.bin"), before);
        QCOMPARE(readFile(folder() + "after.bin"), after);
        QCOMPARE(QDir(folder()).entryList(QDir::Files), (QStringList{"after.bin", "before.bin"}));
    }
}

// A 300000-byte entry is fed in 16384-byte chunks; around the halfway point the feeder holds until
// the thread logs that it is waiting for an offset. Only the first entry is extracted, so done
// ends at that entry's size while total is the whole archive's size.
void ExtractThreadTest::zipFirstEntryWhileItGrows()
{
    const QByteArray first = RarFixtureWriter::randomData(300000, 28);
    const QByteArray zip = makeZip({{"dir/first.bin", first, {}}, {"second.txt", "second", {}}});
    QVERIFY(!zip.isEmpty());
    const QString archive = path("growing.zip");

    GrowingFileWriter feeder({{archive, zip}}, 16384);
    // Halfway, hold until the thread waits for bytes.
    feeder.setChunkHook([&](int, qint64 written) {
        // The window is one chunk wide, so only one chunk's hook holds, the one that ends just
        // past the middle.
        if (written >= zip.size() / 2 && written < zip.size() / 2 + 16384) {
            while (logCount("zlib::waitfor::Waiting for offset") == 0) {
                QThread::msleep(1);
            }
        }
    });
    QVERIFY(writeFile(archive, QByteArray()));
    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(archive, zip.size());
    feeder.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.finished, 30000);
    QVERIFY(feeder.wait(5000));

    QCOMPARE(recorder.errors, QStringList());
    QCOMPARE(recorder.filenames, QStringList{folder() + "dir/first.bin"});
    QCOMPARE(readFile(folder() + "dir/first.bin"), first);
    QVERIFY(!QFileInfo::exists(folder() + "second.txt"));
    QCOMPARE(recorder.done, qint64(first.size()));
    QCOMPARE(recorder.total, qint64(zip.size()));
}

void ExtractThreadTest::zipPasswordQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("misread");
    QTest::addColumn<bool>("extracted");
    QTest::newRow("right") << "secret" << false << true;
    QTest::newRow("wrong") << "wrong" << false << false;
    QTest::newRow("wrong, the entry ends short without an error") << "wrong" << true << false;
    QTest::newRow("cancelled") << "" << false << false;
}

// Every row asks exactly one question, so a wrong or empty answer is not asked again. In the
// misread row, the wrong password reads the entry short without a ZIP error, and extraction must
// still fail and leave no file.
void ExtractThreadTest::zipPasswordQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, misread);
    QFETCH(bool, extracted);
    const QByteArray data = RarFixtureWriter::randomData(50000, 29);
    const ZipEntry locked{"locked.bin", data, "secret"};
    const QByteArray zip =
        misread ? makeZipMisreadBy(answer.toLatin1(), locked) : makeZip({locked});
    QVERIFY(!zip.isEmpty());
    QVERIFY(writeFile(path("locked.zip"), zip));

    ExtractThread thread(folder());
    Recorder recorder(&thread);
    recorder.password = answer;
    thread.startExtraction(path("locked.zip"), zip.size());
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.questions, 1);
    if (extracted) {
        QCOMPARE(recorder.errors, QStringList());
        QCOMPARE(readFile(folder() + "locked.bin"), data);
    } else {
        QCOMPARE(recorder.errors, QStringList{"locked.bin"});
        QVERIFY(!QFileInfo::exists(folder() + "locked.bin"));
    }
}

// The folder is made first, so "../evil.txt" points at path("evil.txt") in the temporary
// directory. RAR rejects that entry by name and still extracts good.txt; ZIP fails with "open for
// write". In neither case does anything land outside the folder.
void ExtractThreadTest::hostileNamesStayInFolder()
{
    QDir().mkpath(folder());
    RarFixtureWriter writer(Format::Rar5);
    writer.addFile("../evil.txt", "evil");
    writer.addFile("good.txt", "good");
    const QString rar = writer.write(m_dir->path(), "hostile").first();
    {
        ExtractThread thread(folder());
        Recorder recorder(&thread);
        thread.startExtraction(rar, QFileInfo(rar).size());
        QTRY_VERIFY(recorder.finished);
        QCOMPARE(recorder.errors, QStringList{"../evil.txt"});
        QCOMPARE(recorder.filenames, QStringList{folder() + "good.txt"});
    }

    const QByteArray zip = makeZip({{"../evil.txt", "evil", {}}});
    QVERIFY(writeFile(path("hostile.zip"), zip));
    {
        ExtractThread thread(folder());
        Recorder recorder(&thread);
        thread.startExtraction(path("hostile.zip"), zip.size());
        QTRY_VERIFY(recorder.finished);
        QCOMPARE(recorder.errors, QStringList{"open for write"});
        QCOMPARE(recorder.filenames, QStringList());
    }
    QVERIFY(!QFileInfo::exists(path("evil.txt")));
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"good.txt"});
}

void ExtractThreadTest::entryNamedLikeItsArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("error");
    QTest::newRow("rar") << "rar"
                         << "film.rar"
                         << "film.rar";
    QTest::newRow("later volume of a rar set") << "rar set"
                                               << "film.part2.rar"
                                               << "film.part2.rar";
    QTest::newRow("zip") << "zip"
                         << "film.zip"
                         << "open for write";
}

// The archive sits in the folder its entries go to, and its entry is named like the archive or one
// of its volumes. Every volume must stay byte-for-byte unchanged. A RAR rejects the entry by name
// and still extracts filler.bin; a ZIP fails with "open for write" and reports nothing.
void ExtractThreadTest::entryNamedLikeItsArchive()
{
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    QFETCH(QString, error);
    // The archive lies in the folder its entries go to, as a download does.
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray filler = RarFixtureWriter::randomData(8000, 29);
    QList<QByteArray> archive;
    QStringList names;
    qint64 length = 0;
    if (kind == "zip") {
        archive = {makeZip({{entry, "entry", {}}})};
        names = QStringList{folder() + "film.zip"};
    } else {
        RarFixtureWriter writer(Format::Rar4);
        // A volume size of 0 gives a single-volume archive, and a length of 0 makes the call below
        // pass the file's own size.
        writer.setVolumeSize(kind == "rar set" ? 3000 : 0);
        writer.addFile(entry.toUtf8(), "entry");
        writer.addFile("filler.bin", filler);
        archive = writer.volumes();
        names = writer.volumeNames(folder() + "film", archive.size());
        length = kind == "rar set" ? 3000 : 0;
    }
    for (int i = 0; i < archive.size(); ++i) {
        QVERIFY(writeFile(names.at(i), archive.at(i)));
    }

    ExtractThread thread(folder());
    Recorder recorder(&thread);
    thread.startExtraction(names.first(), length > 0 ? length : archive.first().size());
    QTRY_VERIFY(recorder.finished);
    QCOMPARE(recorder.errors, QStringList{error});
    // Never reported as a file of the download: it would go with them.
    QCOMPARE(recorder.filenames,
             kind == "zip" ? QStringList() : QStringList{folder() + "filler.bin"});
    for (int i = 0; i < archive.size(); ++i) {
        QCOMPARE(readFile(names.at(i)), archive.at(i));
    }
    if (kind != "zip") {
        QCOMPARE(readFile(folder() + "filler.bin"), filler);
    }
}

// No QApplication is needed here; the event loop that QTRY_ spins is enough to deliver the
// Recorder's queued slots.
QTEST_GUILESS_MAIN(ExtractThreadTest)
#include "tst_extractthread.moc"
