/*
 * Tests the RAR reading layer. rar::StreamFile reads files whose full length a stream-info manager
 * reports before all their bytes are on disk, and it waits for the missing bytes. The archive
 * handle functions (open, read header, process, close) are driven by extractAll the way the
 * extraction thread drives them. RarFixtureWriter builds single archives or volume sets in RAR 4
 * or 5 format, which tests may also spoil, encrypt, or have GrowingFileWriter feed piece by piece
 * on another thread while a Worker extracts. The test managers report lengths, wait for files and
 * count stop queries; a rising count is the signal that the layer is waiting, and the test then
 * writes more bytes or calls stop.
 */
#include <atomic>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "extract/archivehandle.h"
#include "extract/istreaminfomanager.h"
#include "extract/streamfile.h"
#include "extract/volumenames.h"
#include "growingfilewriter.h"
#include "rarfixturewriter.h"

using testsupport::GrowingFileWriter;
using testsupport::RarFixtureWriter;
using Format = RarFixtureWriter::Format;
using Naming = RarFixtureWriter::Naming;

// Registered so the writer's enums can be used as test data columns; Landed below is registered
// for the same reason.
Q_DECLARE_METATYPE(RarFixtureWriter::Format)
Q_DECLARE_METATYPE(RarFixtureWriter::Naming)

// Which file lands on disk in one write while the layer opens it.
enum class Landed { Archive, NextVolume, NotFirstVolume };
Q_DECLARE_METATYPE(Landed)

namespace {

// A manager like the extraction thread's: one length for every file, and a
// wait (checking stop) for any file but the first until it exists.
class TestManager : public IStreamInfoManager
{
public:
    // A length of -1 is what the layer treats as an ordinary file (see
    // ordinaryFileWithoutManager); any other value is reported for every name. The first name is
    // never waited for, since it is the file being opened and the tests write it beforehand.
    explicit TestManager(qint64 length, const QString& first = QString())
        : m_length(length)
        , m_first(first)
    {}

    qint64 GetStreamSize(const char* fileName) override
    {
        const QString name = QFile::decodeName(fileName);
        {
            QMutexLocker lock(&m_mutex);
            m_asked.append(name);
        }
        // Polls every 5 ms until the file exists; a stop turns the wait into -1, the same answer
        // as an unknown file.
        while (name != m_first && !QFileInfo::exists(name)) {
            if (m_stop) {
                return -1;
            }
            QThread::msleep(5);
        }
        return m_length;
    }

    bool IsStopped() override
    {
        // Every query is counted: a rising count is how tests tell that the layer sits in one of
        // its waits.
        ++m_stopQueries;
        return m_stop;
    }

    QStringList asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }

    int stopQueries() const { return m_stopQueries; }
    void stop() { m_stop = true; }

private:
    const qint64 m_length;
    const QString m_first;
    // Atomic because stop() and stopQueries() are called from the test thread while the extraction
    // thread polls.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stopQueries{0};
    mutable QMutex m_mutex;
    QStringList m_asked;
};

// A manager that knows the length every file will have and never waits for
// one to appear: the files exist from the start and grow while they are read.
// It says stop after some seconds of waiting, so a layer that waits for bytes
// that never come fails instead of hanging.
class KnownLengths : public IStreamInfoManager
{
public:
    // Names not in the map get -1 and are read as ordinary files.
    explicit KnownLengths(const QMap<QString, qint64>& lengths)
        : m_lengths(lengths)
    {}

    qint64 GetStreamSize(const char* fileName) override
    {
        return m_lengths.value(QFile::decodeName(fileName), -1);
    }
    // After 100 queries the answer turns to stop, so a wait for bytes that never arrive ends in
    // failure.
    bool IsStopped() override { return ++m_queries > 100; }

private:
    const QMap<QString, qint64> m_lengths;
    int m_queries = 0;
};

// Makes a file land on disk in one write at the layer's n-th look at it (a
// measure of the bytes on disk), whatever the layer does around that look.
class Landing
{
public:
    Landing(const QString& path, const QByteArray& bytes, int atLook)
        : m_path(path)
        , m_bytes(bytes)
        , m_atLook(atLook)
    {
        // The hook is static on StreamFile and captures this, so only one Landing may exist at a
        // time, and the destructor must clear the hook before the object goes away; copying is
        // deleted for the same reason.
        rar::StreamFile::SetMeasureHook([this](const QByteArray& name) {
            // Only looks at this path are counted. At the chosen look the whole content is
            // appended in one write, so with atLook 3 the first two looks leave the file empty.
            if (QFile::decodeName(name) == m_path && ++m_looks == m_atLook) {
                QFile file(m_path);
                // landed stays false if the write fails or the chosen look never comes; the test
                // checks it.
                m_landed = file.open(QIODevice::Append) && file.write(m_bytes) == m_bytes.size();
            }
        });
    }
    ~Landing() { rar::StreamFile::SetMeasureHook(nullptr); }
    Landing(const Landing&) = delete;
    Landing& operator=(const Landing&) = delete;

    bool landed() const { return m_landed; }

private:
    const QString m_path;
    const QByteArray m_bytes;
    const int m_atLook;
    int m_looks = 0;
    bool m_landed = false;
};

// Filled by recordCallback through the user-data pointer. volumes holds volumes that were opened,
// asked holds requests for missing volumes, both as file names without the folder.
struct Callbacks
{
    QStringList volumes; // names notified, in order
    QStringList asked;   // names asked for
    // Sum of the byte counts reported while data is extracted or tested.
    qint64 processed = 0;
    int passwordQuestions = 0;
    // When set, every volume request is answered with -1, so the layer gives up on the missing
    // volume.
    bool refuse = false;
};

int recordCallback(unsigned int message, intptr_t userData, intptr_t p1, intptr_t p2)
{
    auto* calls = reinterpret_cast<Callbacks*>(userData);
    switch (message) {
    // p2 tells a notice of a volume just opened apart from a request for one that was not found;
    // p1 is the volume's path, and only its file name is kept.
    case RAR_CHANGE_VOLUME:
        (p2 == RAR_VOL_NOTIFY ? calls->volumes : calls->asked)
            .append(QFileInfo(QFile::decodeName(reinterpret_cast<const char*>(p1))).fileName());
        return calls->refuse ? -1 : 0;
    case RAR_PROCESS_DATA:
        calls->processed += p2;
        return 0;
    // Password requests are always refused and counted; encryptedEntryFailsClearly expects none.
    case RAR_NEED_PASSWORD:
        ++calls->passwordQuestions;
        return -1;
    default:
        return 0;
    }
}

struct Outcome
{
    // -1 marks a step that was not reached. names, results and flags hold one item per header
    // read, in order.
    int openResult = -1;
    int endResult = -1;
    QStringList names;
    QList<int> results;
    QList<unsigned int> flags;
};

// Opens path, extracts every entry that is not a directory into destination
// and closes: the loop of the extraction thread.
Outcome extractAll(const QString& path, const QString& destination, IStreamInfoManager* manager,
                   Callbacks* calls = nullptr, int operation = RAR_EXTRACT)
{
    Outcome outcome;
    // name outlives the open call, so ArcName points into live bytes while the archive is opened.
    QByteArray name = QFile::encodeName(path);
    ArchiveOpenData open = {};
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    ArchiveHandle handle = OpenArchiveHandle(&open, manager);
    // OpenResult is kept even when opening fails, which openFailures compares.
    outcome.openResult = static_cast<int>(open.OpenResult);
    if (!handle) {
        return outcome;
    }
    if (calls) {
        // The callback is set only after a successful open, so nothing reported before this point
        // is recorded.
        SetArchiveCallback(handle, &recordCallback, reinterpret_cast<intptr_t>(calls));
    }
    QByteArray dest = QFile::encodeName(destination);
    // A destination name the tests expect the layer to ignore: entries keep their archived paths.
    QByteArray destName("ignored/name.bin");
    ArchiveHeaderData header = {};
    for (;;) {
        const int result = ReadArchiveHeader(handle, &header);
        // Any result other than success ends the loop; RAR_END_ARCHIVE is the normal end, and
        // other codes are kept for the tests.
        if (result != RAR_SUCCESS) {
            outcome.endResult = result;
            break;
        }
        outcome.names.append(QString::fromUtf8(header.FileName));
        outcome.flags.append(header.Flags);
        // Directory entries are not processed; they count as successes.
        if ((header.Flags & RAR_HF_DIRECTORY) == RAR_HF_DIRECTORY) {
            outcome.results.append(RAR_SUCCESS);
            continue;
        }
        // operation is RAR_EXTRACT unless a test asks for RAR_TEST or RAR_SKIP.
        outcome.results.append(ProcessArchiveFile(handle, operation, dest.data(), destName.data()));
    }
    CloseArchiveHandle(handle);
    return outcome;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mode lets tests append, which is how they grow files the layer is reading.
bool writeFile(const QString& path, const QByteArray& data,
               QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(data) == data.size();
}

// Runs work on a thread of its own, so the test thread can feed files.
class Worker : public QThread
{
public:
    explicit Worker(std::function<void()> work)
        : m_work(std::move(work))
    {}
    // Waits for the thread in the destructor, so a test that returns early never destroys a
    // running thread whose work still refers to the test's locals.
    ~Worker() override { wait(); }

protected:
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Lists files only, including links to files and hidden or system entries, at every depth;
    // folders themselves do not appear.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are relative to folder and sorted, so tests can compare whole lists.
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

} // namespace

class RarLayerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void ordinaryFileWithoutManager();
    void lengthComesFromManager();
    void readWaitsUntilTheBytesExist();
    void readAtTheEndFailsOnceStopped();
    void seekWaitsForItsTarget();

    void nextVolumeName_data();
    void nextVolumeName();

    void closeNullHandle();
    void openFailures_data();
    void openFailures();

    void extractKeepsArchivedPaths_data();
    void extractKeepsArchivedPaths();
    void testAndSkip_data();
    void testAndSkip();
    void brokenDataIsReported_data();
    void brokenDataIsReported();
    void hostileNamesStayInside_data();
    void hostileNamesStayInside();
    void linkInDestinationIsNotFollowed();
    void linkTargetsResolvedOnDisk_data();
    void linkTargetsResolvedOnDisk();
    void entryNeverReplacesAVolume_data();
    void entryNeverReplacesAVolume();
    void encryptedEntryFailsClearly_data();
    void encryptedEntryFailsClearly();
    void encryptedHeadersFailAtOpen_data();
    void encryptedHeadersFailAtOpen();

    void volumeSets_data();
    void volumeSets();
    void setOpenedAtLaterVolume_data();
    void setOpenedAtLaterVolume();
    void missingVolumeIsAskedFor();
    void nextVolumeAppearingLater_data();
    void nextVolumeAppearingLater();
    void nextVolumeUnderEitherName_data();
    void nextVolumeUnderEitherName();
    void fileLandingWhileOpened_data();
    void fileLandingWhileOpened();
    void growingSetIsExtractedWhileWritten_data();
    void growingSetIsExtractedWhileWritten();
    void entriesKnownFromTheirHeaders_data();
    void entriesKnownFromTheirHeaders();
    void thousandsOfVolumes_data();
    void thousandsOfVolumes();
    void stopEndsAWaitingExtraction();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void RarLayerTest::init()
{
    // init runs before every data row, so each row gets a fresh folder, and no file from an
    // earlier row can satisfy or disturb a check.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void RarLayerTest::ordinaryFileWithoutManager()
{
    QVERIFY(writeFile(path("plain"), QByteArray(1000, 'p')));
    rar::StreamFile file;
    // Without a manager the file is ordinary: a read at offset 900 returns the 100 bytes left,
    // then 0, without waiting.
    QVERIFY(file.Open(QFile::encodeName(path("plain")), false, nullptr));
    QVERIFY(!file.IsStream());
    QCOMPARE(file.FileLength(), qint64(1000));
    QVERIFY(file.RawSeek(900, rar::StreamFile::FromStart));
    char buffer[500];
    QCOMPARE(file.DirectRead(buffer, sizeof(buffer)), qint64(100));
    QCOMPARE(file.DirectRead(buffer, sizeof(buffer)), qint64(0));

    // A manager answering -1 also leaves the file ordinary, and a missing file fails to open.
    TestManager ordinary(-1);
    QVERIFY(file.Open(QFile::encodeName(path("plain")), false, &ordinary));
    QVERIFY(!file.IsStream());
    QCOMPARE(file.FileLength(), qint64(1000));
    QVERIFY(!file.Open(QFile::encodeName(path("missing")), false, nullptr));
}

void RarLayerTest::lengthComesFromManager()
{
    QVERIFY(writeFile(path("growing"), QByteArray(300000, 'g')));
    TestManager manager(1000000, path("growing"));
    rar::StreamFile file;
    QVERIFY(file.Open(QFile::encodeName(path("growing")), false, &manager));
    QVERIFY(file.IsStream());
    // The length is the manager's 1,000,000, not the 300,000 bytes on disk, and the manager is
    // asked exactly once, with the full path.
    QCOMPARE(file.FileLength(), qint64(1000000));
    QCOMPARE(manager.asked(), QStringList{path("growing")});
    QCOMPARE(file.StreamManager(), static_cast<IStreamInfoManager*>(&manager));
}

void RarLayerTest::readWaitsUntilTheBytesExist()
{
    const QByteArray content = RarFixtureWriter::randomData(355536, 7);
    QVERIFY(writeFile(path("growing"), content.left(300000)));
    TestManager manager(1000000, path("growing"));
    rar::StreamFile file;
    QVERIFY(file.Open(QFile::encodeName(path("growing")), false, &manager));
    // The read needs bytes 290,000 to 355,535 (290,000 + 65,536), while only 300,000 exist.
    QVERIFY(file.RawSeek(290000, rar::StreamFile::FromStart));

    QByteArray buffer(65536, '\0');
    std::atomic<qint64> got{-2};
    Worker reader([&] { got = file.DirectRead(buffer.data(), buffer.size()); });
    reader.start();

    // It waits: the stop query is the sign of a pass that found bytes missing.
    QTRY_VERIFY(manager.stopQueries() > 0);
    // After this append 355,535 bytes exist, one short of what the read needs, so it must keep
    // waiting rather than return a short count.
    QVERIFY(writeFile(path("growing"), content.mid(300000, 55535), QIODevice::Append));
    const int queries = manager.stopQueries();
    // More than two further queries show the layer looked again after the append, not merely
    // finished a look begun before it.
    QTRY_VERIFY(manager.stopQueries() > queries + 2);
    QCOMPARE(got.load(), qint64(-2));

    QVERIFY(writeFile(path("growing"), content.mid(355535), QIODevice::Append));
    QVERIFY(reader.wait(10000));
    // The last byte completes the range, and the read returns all 65,536 bytes in order.
    QCOMPARE(got.load(), qint64(65536));
    QCOMPARE(buffer, content.mid(290000, 65536));
}

void RarLayerTest::readAtTheEndFailsOnceStopped()
{
    QVERIFY(writeFile(path("stalled"), QByteArray(5000, 's')));
    TestManager manager(1000000, path("stalled"));
    rar::StreamFile file;
    QVERIFY(file.Open(QFile::encodeName(path("stalled")), false, &manager));
    // Positioned where the bytes on disk end but far from the reported length, so the read waits
    // instead of reporting end of file.
    QVERIFY(file.RawSeek(5000, rar::StreamFile::FromStart));

    char buffer[1000];
    std::atomic<qint64> got{-2};
    Worker reader([&] { got = file.DirectRead(buffer, sizeof(buffer)); });
    reader.start();
    QTRY_VERIFY(manager.stopQueries() > 1);
    QCOMPARE(got.load(), qint64(-2));
    manager.stop();
    QVERIFY(reader.wait(5000));
    // A stop makes the waiting read fail with -1, not return a short or zero count.
    QCOMPARE(got.load(), qint64(-1));
}

void RarLayerTest::seekWaitsForItsTarget()
{
    QVERIFY(writeFile(path("seek"), QByteArray(1000, 'a')));
    TestManager manager(10000, path("seek"));
    rar::StreamFile file;
    QVERIFY(file.Open(QFile::encodeName(path("seek")), false, &manager));

    std::atomic<int> done{-1};
    // 8,000 before the reported end of 10,000 is offset 2,000, beyond the 1,000 bytes on disk, so
    // the seek waits.
    Worker seeker([&] { done = file.RawSeek(-8000, rar::StreamFile::FromEnd) ? 1 : 0; });
    seeker.start();
    QTRY_VERIFY(manager.stopQueries() > 0);
    QCOMPARE(done.load(), -1);
    QVERIFY(writeFile(path("seek"), QByteArray(1000, 'b'), QIODevice::Append));
    QVERIFY(seeker.wait(5000));
    QCOMPARE(done.load(), 1);
    // Once 2,000 bytes exist the seek succeeds and lands at 2,000.
    QCOMPARE(file.Tell(), qint64(2000));

    // A seek to 9,000, which is never written, ends with false once stopped.
    Worker stopped([&] { done = file.RawSeek(9000, rar::StreamFile::FromStart) ? 1 : 0; });
    stopped.start();
    const int queries = manager.stopQueries();
    QTRY_VERIFY(manager.stopQueries() > queries);
    manager.stop();
    QVERIFY(stopped.wait(5000));
    QCOMPARE(done.load(), 0);
}

void RarLayerTest::nextVolumeName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("partNumbering");
    QTest::addColumn<QByteArray>("next");

    // With part numbering the number before ".rar" goes up by one, keeping its width (09 to 10)
    // and growing when it overflows (99 to 100). A name without such a number, even with digits in
    // a folder, falls back to ".r00".
    QTest::newRow("part") << QByteArray("/d/x.part1.rar") << true << QByteArray("/d/x.part2.rar");
    QTest::newRow("part keeps width")
        << QByteArray("x.part09.rar") << true << QByteArray("x.part10.rar");
    QTest::newRow("part grows") << QByteArray("x.part99.rar") << true
                                << QByteArray("x.part100.rar");
    QTest::newRow("part 001") << QByteArray("x.part001.rar") << true << QByteArray("x.part002.rar");
    QTest::newRow("no digits") << QByteArray("x.rar") << true << QByteArray("x.r00");
    QTest::newRow("digits only in folder")
        << QByteArray("/d2/x.rar") << true << QByteArray("/d2/x.r00");
    // Without part numbering the extension counts on: ".rar" goes to ".r00", digits carry into the
    // letter (".r99" to ".s00"), case is kept, and after ".z99" comes the next character, ".{00".
    QTest::newRow("first extension")
        << QByteArray("x.part1.rar") << false << QByteArray("x.part1.r00");
    QTest::newRow("extension") << QByteArray("x.r00") << false << QByteArray("x.r01");
    QTest::newRow("extension carry") << QByteArray("x.r99") << false << QByteArray("x.s00");
    QTest::newRow("upper case") << QByteArray("X.RAR") << false << QByteArray("X.R00");
    QTest::newRow("upper case carry") << QByteArray("X.R99") << false << QByteArray("X.S00");
    QTest::newRow("past z99") << QByteArray("x.z99") << false << QByteArray("x.{00");
}

void RarLayerTest::nextVolumeName()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, partNumbering);
    QFETCH(QByteArray, next);
    QCOMPARE(rar::nextVolumeName(name, partNumbering), next);
}

void RarLayerTest::closeNullHandle()
{
    // A null handle gives RAR_ECLOSE.
    QCOMPARE(CloseArchiveHandle(nullptr), int(RAR_ECLOSE));
}

void RarLayerTest::openFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("result");

    // A missing file fails with RAR_EOPEN; a file that exists but holds something other than an
    // archive, including an empty one, fails with RAR_BAD_ARCHIVE.
    QTest::newRow("missing") << QByteArray() << false << int(RAR_EOPEN);
    QTest::newRow("not an archive")
        << QByteArray("PK\x03\x04 something else entirely") << true << int(RAR_BAD_ARCHIVE);
    QTest::newRow("empty") << QByteArray() << true << int(RAR_BAD_ARCHIVE);
}

void RarLayerTest::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(int, result);
    if (create) {
        QVERIFY(writeFile(path("x.rar"), content));
    }
    const Outcome outcome = extractAll(path("x.rar"), path("out"), nullptr);
    QCOMPARE(outcome.openResult, result);
}

void RarLayerTest::extractKeepsArchivedPaths_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("separator");
    QTest::newRow("rar4") << Format::Rar4 << QString();
    QTest::newRow("rar5") << Format::Rar5 << QString();
    // A trailing separator on the destination must give the same result.
    QTest::newRow("rar5 trailing separator") << Format::Rar5 << QString("/");
}

void RarLayerTest::extractKeepsArchivedPaths()
{
    QFETCH(Format, format);
    QFETCH(QString, separator);
    const QByteArray data = RarFixtureWriter::randomData(70000, 1);
    RarFixtureWriter writer(format);
    writer.addDirectory("dir");
    writer.addFile("dir/file.bin", data);
    writer.addFile("top.txt", "top\n");
    // The link target is relative to the link's folder, which is the top here.
    writer.addSymlink("link", "dir/file.bin");
    const QStringList archive = writer.write(m_dir->path(), "single");
    QCOMPARE(archive.size(), 1);

    Callbacks calls;
    const Outcome outcome = extractAll(archive.first(), path("out") + separator, nullptr, &calls);
    QCOMPARE(outcome.openResult, 0);
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(outcome.names, (QStringList{"dir", "dir/file.bin", "top.txt", "link"}));
    QCOMPARE(outcome.results, (QList<int>{0, 0, 0, 0}));
    // Only the first entry, the directory, is checked for the directory flag.
    QCOMPARE(outcome.flags.first() & RAR_HF_DIRECTORY, unsigned(RAR_HF_DIRECTORY));
    QCOMPARE(readFile(path("out/dir/file.bin")), data);
    QCOMPARE(readFile(path("out/top.txt")), QByteArray("top\n"));
    QCOMPARE(QFileInfo(path("out/link")).symLinkTarget(),
             QFileInfo(path("out/dir/file.bin")).absoluteFilePath());
    // 70,000 data bytes plus the 4 of "top\n": the directory and the link add nothing to the
    // processed count.
    QCOMPARE(calls.processed, qint64(data.size() + 4));
    // The destination name never redirects an entry.
    QVERIFY(!QFileInfo::exists(path("out/ignored")));
    // filesBelow lists no folders, so exactly the two files and the link remain, and nothing else
    // was created.
    QCOMPARE(filesBelow(path("out")), (QStringList{"dir/file.bin", "link", "top.txt"}));
}

void RarLayerTest::testAndSkip_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("rar4") << Format::Rar4;
    QTest::newRow("rar5") << Format::Rar5;
}

void RarLayerTest::testAndSkip()
{
    QFETCH(Format, format);
    RarFixtureWriter writer(format);
    writer.addFile("a.bin", RarFixtureWriter::randomData(5000, 2));
    writer.addFile("b.bin", RarFixtureWriter::randomData(3000, 3));
    const QString archive = writer.write(m_dir->path(), "t").first();

    Callbacks tested;
    // Testing reads and checks all 8,000 data bytes (5,000 + 3,000) but writes nothing.
    Outcome outcome = extractAll(archive, path("out"), nullptr, &tested, RAR_TEST);
    QCOMPARE(outcome.results, (QList<int>{0, 0}));
    QCOMPARE(tested.processed, qint64(8000));

    Callbacks skipped;
    // Skipping reads no data at all, and neither operation creates the destination folder.
    outcome = extractAll(archive, path("out"), nullptr, &skipped, RAR_SKIP);
    QCOMPARE(outcome.results, (QList<int>{0, 0}));
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(skipped.processed, qint64(0));
    QVERIFY(!QFileInfo::exists(path("out")));
}

void RarLayerTest::brokenDataIsReported_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<bool>("cut");
    QTest::newRow("rar4 spoiled") << Format::Rar4 << false;
    QTest::newRow("rar5 spoiled") << Format::Rar5 << false;
    QTest::newRow("rar4 ends before its size") << Format::Rar4 << true;
    QTest::newRow("rar5 ends before its size") << Format::Rar5 << true;
}

// An entry whose data is broken leaves no file under its name; the entries
// around it are extracted.
void RarLayerTest::brokenDataIsReported()
{
    QFETCH(Format, format);
    QFETCH(bool, cut);
    RarFixtureWriter writer(format);
    const QByteArray data = RarFixtureWriter::randomData(4000, 4);
    writer.addFile("before.txt", "before");
    writer.addFile("broken.bin", data);
    writer.addFile("after.txt", "after");
    // volumes() gives the archive bytes without writing files, so they can be damaged before they
    // go to disk.
    QByteArray archive = writer.volumes().first();
    if (cut) {
        // Cutting 3,000 bytes into the 4,000 data bytes removes the end of this entry and every
        // entry after it.
        archive.truncate(archive.indexOf(data) + 3000);
    } else {
        // Spoiling alters the data past its first 1,000 bytes, while the archive keeps its full
        // length.
        QVERIFY(RarFixtureWriter::spoil(&archive, data.mid(1000)));
    }
    QVERIFY(writeFile(path("broken.rar"), archive));

    const Outcome outcome = extractAll(path("broken.rar"), path("out"), nullptr);
    // In both cases the broken entry fails and leaves no file, while the entry before it is
    // intact.
    QVERIFY(outcome.results.value(1) != RAR_SUCCESS);
    QVERIFY(!QFileInfo::exists(path("out/broken.bin")));
    QCOMPARE(readFile(path("out/before.txt")), QByteArray("before"));
    if (!cut) {
        // Only when the archive is whole does the next entry follow: RAR_BAD_DATA for the spoiled
        // one, success after it.
        QCOMPARE(outcome.results, (QList<int>{0, int(RAR_BAD_DATA), 0}));
        QCOMPARE(readFile(path("out/after.txt")), QByteArray("after"));
    }
}

void RarLayerTest::hostileNamesStayInside_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("linkTarget");

    // Each name is tried in both formats: climbing out with "..", absolute paths, and links whose
    // targets lead out of the destination.
    for (Format format : {Format::Rar4, Format::Rar5}) {
        const char* tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(tag + QString(what)));
        };
        row("parent") << format << QByteArray("../evil.txt") << QByteArray();
        row("deep parent") << format << QByteArray("a/../../evil.txt") << QByteArray();
        row("absolute") << format << QByteArray("/tmp/fennow-evil.txt") << QByteArray();
        row("link up") << format << QByteArray("up") << QByteArray("../evil.txt");
        row("link absolute") << format << QByteArray("abs") << QByteArray("/etc/passwd");
        row("link deep") << format << QByteArray("d/up") << QByteArray("../../evil.txt");
    }
    // RAR 4 writes Windows separators.
    QTest::newRow("rar4 backslash parent")
        << Format::Rar4 << QByteArray("..\\evil.txt") << QByteArray();
    // Names no one can type or see as they are.
    for (Format format : {Format::Rar4, Format::Rar5}) {
        const char* tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(tag + QString(what)));
        };
        // Names with control characters, an escape sequence, a line break, the delete character or
        // bytes that are not valid text must be refused as well.
        row("control character") << format << QByteArray("bad\x01name.txt") << QByteArray();
        row("escape in a folder") << format << QByteArray("dir\x1b[31m/evil.txt") << QByteArray();
        row("line break") << format << QByteArray("two\nlines.txt") << QByteArray();
        row("delete character") << format << QByteArray("del\x7f.txt") << QByteArray();
        row("bytes that are no text") << format << QByteArray("bad\xff\xfe.txt") << QByteArray();
    }
    QTest::newRow("rar5 C1 control character") << Format::Rar5
                                               << QByteArray("csi\xc2\x9b"
                                                             "31m.txt")
                                               << QByteArray();
}

void RarLayerTest::hostileNamesStayInside()
{
    QFETCH(Format, format);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, linkTarget);
    RarFixtureWriter writer(format);
    if (linkTarget.isEmpty()) {
        writer.addFile(name, "evil");
    } else {
        writer.addSymlink(name, linkTarget);
    }
    writer.addFile("good.txt", "good");
    const QString archive = writer.write(m_dir->path(), "hostile").first();
    // Extracting two levels down means an escape by ".." would land inside "deep", where
    // filesBelow would see it.
    QDir().mkpath(path("deep/out"));

    const Outcome outcome = extractAll(archive, path("deep/out"), nullptr);
    // The hostile entry is refused with RAR_ECREATE, and extraction goes on with the next one.
    QCOMPARE(outcome.results, (QList<int>{int(RAR_ECREATE), 0}));
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(readFile(path("deep/out/good.txt")), QByteArray("good"));
    QCOMPARE(filesBelow(path("deep")), QStringList{"out/good.txt"});
    // The listing includes hidden and system entries, so no refused name can hide in the
    // destination.
    QCOMPARE(QDir(path("deep/out"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"good.txt"});
    QVERIFY(!QFileInfo::exists("/tmp/fennow-evil.txt"));
}

void RarLayerTest::linkInDestinationIsNotFollowed()
{
    // A link in the folder, left by earlier work, must not carry entries out.
    QDir().mkpath(path("outside"));
    QDir().mkpath(path("out"));
    // out/escape leads to a real folder outside; out/over.txt is a link to a file that does not
    // exist.
    QVERIFY(QFile::link(path("outside"), path("out/escape")));
    QVERIFY(QFile::link(path("outside/target.txt"), path("out/over.txt")));
    RarFixtureWriter writer(Format::Rar5);
    writer.addFile("escape/evil.txt", "evil");
    writer.addFile("over.txt", "replaced");
    writer.addSymlink("via", "escape/target.txt");
    const QString archive = writer.write(m_dir->path(), "links").first();

    const Outcome outcome = extractAll(archive, path("out"), nullptr);
    // An entry through the escape link and a link whose target passes through it are refused.
    // over.txt is written as a plain file in place of the link, so outside stays empty.
    QCOMPARE(outcome.results, (QList<int>{int(RAR_ECREATE), 0, int(RAR_ECREATE)}));
    QVERIFY(!QFileInfo(path("out/via")).isSymLink());
    QVERIFY(QDir(path("outside")).isEmpty());
    QVERIFY(!QFileInfo(path("out/over.txt")).isSymLink());
    QCOMPARE(readFile(path("out/over.txt")), QByteArray("replaced"));
}

void RarLayerTest::linkTargetsResolvedOnDisk_data()
{
    // Entries in order: "name -> target" makes a link, a bare name a file.
    QTest::addColumn<Format>("format");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("results");

    const int refused = RAR_ECREATE;
    for (Format format : {Format::Rar4, Format::Rar5}) {
        const QString tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(tag + what));
        };
        // On disk, up leads to the destination itself, so d1/d2/up/../.. climbs two levels above
        // it, although read as plain text the same path stays at d1. Targets are judged by what
        // they reach on disk.
        row("up through a link to the folder two levels up")
            << format << QStringList{"d1/d2/up -> ../..", "x -> d1/d2/up/../.."}
            << QList<int>{0, refused};
        row("up through a link to the folder itself")
            << format << QStringList{"here -> .", "x -> here/.."} << QList<int>{0, refused};
        // Here up leads to d1, so the path through it ends one level above the destination.
        row("up through a link one level up")
            << format << QStringList{"d1/f", "d1/d2/up -> ..", "x -> d1/d2/up/../.."}
            << QList<int>{0, 0, refused};
        row("on through links that stay inside")
            << format << QStringList{"sub/f", "d/in -> ../sub", "x -> d/in/f"}
            << QList<int>{0, 0, 0};
        // A plain folder on disk may be left with ".." and entered again.
        row("up out of a folder on disk")
            << format << QStringList{"sub/f", "x -> sub/../sub/f"} << QList<int>{0, 0};
        // A later entry may make the name a link to the folder itself.
        row("up out of a name not on disk yet")
            << format << QStringList{"x -> later/..", "later -> ."} << QList<int>{refused, 0};
        // A later entry may replace the link by one to the folder itself.
        row("up out of a link") << format
                                << QStringList{"sub/f", "d -> sub", "x -> d/../sub/f", "d -> ."}
                                << QList<int>{0, 0, refused, 0};
        // The link lies in d1/d2, where the link on its way leads.
        row("up from a folder reached through a link")
            << format << QStringList{"d1/d2/f", "p -> d1/d2", "p/x -> ../../d1/d2/f"}
            << QList<int>{0, 0, 0};
        row("too far up from a folder reached through a link")
            << format << QStringList{"d1/d2/f", "p -> d1/d2", "p/x -> ../../.."}
            << QList<int>{0, 0, refused};
        // A circle of links cannot be resolved and is refused.
        row("links that lead round in a circle")
            << format << QStringList{"a -> b", "b -> a", "x -> a/f"} << QList<int>{0, 0, refused};
    }
}

void RarLayerTest::linkTargetsResolvedOnDisk()
{
    QFETCH(Format, format);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, results);
    RarFixtureWriter writer(format);
    QStringList names;
    // Each entry becomes a link when it holds " -> "; otherwise it becomes a file whose content is
    // its own name.
    for (const QString& entry : qAsConst(entries)) {
        const QStringList link = entry.split(" -> ");
        names.append(link.first());
        if (link.size() == 2) {
            writer.addSymlink(link.first().toUtf8(), link.last().toUtf8());
        } else {
            writer.addFile(entry.toUtf8(), entry.toUtf8());
        }
    }
    const QString archive = writer.write(m_dir->path(), "links").first();
    // Two levels of folders above the destination let an escape land where the final check can see
    // it.
    QDir().mkpath(path("deep/er/out"));

    const Outcome outcome = extractAll(archive, path("deep/er/out"), nullptr);
    QCOMPARE(outcome.names, names);
    QCOMPARE(outcome.results, results);
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));

    const QString root = QFileInfo(path("deep/er/out")).canonicalFilePath();
    for (int i = 0; i < names.size(); ++i) {
        const QFileInfo made(path("deep/er/out/" + names.at(i)));
        // A refused entry leaves nothing at its name, unless a later entry of the same name, such
        // as a replacing link, made something there.
        if (results.at(i) != 0 && !names.mid(i + 1).contains(names.at(i))) {
            QVERIFY2(!made.exists() && !made.isSymLink(), qPrintable(names.at(i)));
        }
        // What a link made leads to lies below the folder.
        const QString resolved = made.canonicalFilePath();
        // canonicalFilePath is empty for a name that does not exist or a link that leads nowhere;
        // anything that does resolve must be the destination or below it.
        QVERIFY2(resolved.isEmpty() || resolved == root || resolved.startsWith(root + "/"),
                 qPrintable(names.at(i) + " leads to " + resolved));
    }
    // A last link that was made leads to the file of the first entry.
    const QString last = path("deep/er/out/" + names.last());
    // When the last entry is a link that leads to a file, that file is the first entry's, whose
    // content is its own name, as in "x -> d/in/f" reaching sub/f.
    if (results.last() == 0 && QFileInfo(last).isFile()) {
        QCOMPARE(readFile(last), entries.first().toUtf8());
    }
    // The expression keeps paths that do not start with "er/out/", so the list must be empty:
    // nothing was written elsewhere under deep.
    QCOMPARE(filesBelow(path("deep")).filter(QRegularExpression("^(?!er/out/)")), QStringList());
}

void RarLayerTest::entryNeverReplacesAVolume_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<int>("volumeSize");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("results");

    const int refused = RAR_ECREATE;
    for (Format format : {Format::Rar4, Format::Rar5}) {
        const QString tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        auto row = [&](const char* what) -> QTestData& {
            return QTest::newRow(qPrintable(tag + what));
        };
        // With volume size 0 there is one archive, so only its own name is taken and film.r00 is
        // free; reaching the archive through a link is refused too.
        row("single archive") << format << Naming::Parts << 0
                              << QStringList{"film.rar", "film.r00", "other.txt"}
                              << QList<int>{refused, 0, 0};
        row("single archive through a link to the folder")
            << format << Naming::Parts << 0 << QStringList{"here -> .", "here/film.rar"}
            << QList<int>{0, refused};
        // Later volumes may still be downloading: none of their possible
        // names is taken, in either numbering scheme, however many volumes
        // the set has. Part numbers grow without leading zeros.
        row("set in parts") << format << Naming::Parts << 3000
                            << QStringList{"film.part1.rar",     "film.part2.rar", "film.part9.rar",
                                           "film.part1500.rar",  "film.part1.r00", "film.part1.txt",
                                           "film.part2.rar.txt", "film.part01.rar"}
                            << QList<int>{refused, refused, refused, refused, refused, 0, 0, 0};
        // ".z99" goes on to ".{00", ".}00" is volume 1,102.
        row("set with extensions") << format << Naming::Extensions << 3000
                                   << QStringList{"film.rar", "film.r00",       "film.s12",
                                                  "film.}00", "film.part2.rar", "sub/film.r00"}
                                   << QList<int>{refused, refused, refused, refused, 0, 0};
        // Upper case goes on in upper case: "FILM.R05" follows "FILM.RAR".
        row("set with upper-case extensions")
            << format << Naming::UpperCaseExtensions << 1300
            << QStringList{"FILM.RAR", "FILM.R00",       "FILM.R05",
                           "FILM.S12", "FILM.part2.rar", "film.r00"}
            << QList<int>{refused, refused, refused, refused, 0, 0};
    }
}

void RarLayerTest::entryNeverReplacesAVolume()
{
    QFETCH(Format, format);
    QFETCH(Naming, naming);
    QFETCH(int, volumeSize);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, results);
    RarFixtureWriter writer(format);
    writer.setVolumeSize(volumeSize);
    writer.setNaming(naming);
    QStringList names;
    for (const QString& entry : qAsConst(entries)) {
        const QStringList link = entry.split(" -> ");
        names.append(link.first());
        if (link.size() == 2) {
            writer.addSymlink(link.first().toUtf8(), link.last().toUtf8());
        } else {
            writer.addFile(entry.toUtf8(), "entry " + entry.toUtf8());
        }
    }
    // 8,000 filler bytes spread the entries over several 3,000- or 1,300-byte volumes; 100 bytes
    // keep a single archive.
    const QByteArray filler = RarFixtureWriter::randomData(volumeSize > 0 ? 8000 : 100, 14);
    writer.addFile("filler.bin", filler);
    names.append("filler.bin");
    results.append(0);
    // The archive lies in the folder its entries go to, as a download does.
    QVERIFY(QDir().mkpath(path("videos")));
    // The archive goes into the destination folder itself, so a refused name there would otherwise
    // overwrite a volume.
    const QStringList volumes =
        writer.write(path("videos"), naming == Naming::UpperCaseExtensions ? "FILM" : "film");
    QCOMPARE(volumes.size() > 1, volumeSize > 0);
    const QList<QByteArray> bytes = writer.volumes();

    const Outcome outcome = extractAll(volumes.first(), path("videos"), nullptr);
    QCOMPARE(outcome.names, names);
    QCOMPARE(outcome.results, results);
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    for (int i = 0; i < volumes.size(); ++i) {
        // Every volume keeps exactly the bytes written, whatever entries bear its name.
        QCOMPARE(readFile(volumes.at(i)), bytes.at(i));
    }
    QStringList volumeFiles;
    for (const QString& volume : volumes) {
        volumeFiles.append(QFileInfo(volume).canonicalFilePath());
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QFileInfo entry(path("videos/" + names.at(i)));
        if (results.at(i) == 0 && !entries.at(i).contains(" -> ")) {
            QCOMPARE(readFile(entry.filePath()), "entry " + entries.at(i).toUtf8());
        } else if (results.at(i) != 0 && !volumeFiles.contains(entry.canonicalFilePath())) {
            QVERIFY2(!entry.exists(), qPrintable(names.at(i)));
        }
    }
    QCOMPARE(readFile(path("videos/filler.bin")), filler);
}

void RarLayerTest::encryptedEntryFailsClearly_data()
{
    testAndSkip_data();
}

void RarLayerTest::encryptedEntryFailsClearly()
{
    QFETCH(Format, format);
    RarFixtureWriter writer(format);
    writer.addFile("ok.txt", "ok");
    // The encrypted entry lies between two plain ones to show that extraction goes on past it.
    writer.addEncryptedFile("secret.txt", QByteArray(32, 'x'));
    writer.addFile("after.txt", "after");
    const QString archive = writer.write(m_dir->path(), "enc").first();

    Callbacks calls;
    const Outcome outcome = extractAll(archive, path("out"), nullptr, &calls);
    QCOMPARE(outcome.names, (QStringList{"ok.txt", "secret.txt", "after.txt"}));
    // The encrypted entry fails with RAR_UNKNOWN and its flag set, without a password request, and
    // the entry after it still extracts.
    QCOMPARE(outcome.results, (QList<int>{0, int(RAR_UNKNOWN), 0}));
    QCOMPARE(outcome.flags.at(1) & RAR_HF_ENCRYPTED, unsigned(RAR_HF_ENCRYPTED));
    QCOMPARE(calls.passwordQuestions, 0);
    QVERIFY(!QFileInfo::exists(path("out/secret.txt")));
    QCOMPARE(readFile(path("out/after.txt")), QByteArray("after"));
}

void RarLayerTest::encryptedHeadersFailAtOpen_data()
{
    testAndSkip_data();
}

void RarLayerTest::encryptedHeadersFailAtOpen()
{
    QFETCH(Format, format);
    RarFixtureWriter writer(format);
    writer.setHeadersEncrypted(true);
    writer.addFile("ok.txt", "ok");
    const QString archive = writer.write(m_dir->path(), "henc").first();

    QByteArray name = QFile::encodeName(archive);
    // The extended open data carries Flags, which tell why the open failed: the headers themselves
    // are encrypted.
    ArchiveOpenDataEx open = {};
    open.ArcName = name.data();
    QCOMPARE(OpenArchiveHandleEx(&open, nullptr), ArchiveHandle(nullptr));
    QCOMPARE(open.OpenResult, unsigned(RAR_UNKNOWN));
    QCOMPARE(open.Flags & RAR_OF_ENCRYPTED_HEADERS, unsigned(RAR_OF_ENCRYPTED_HEADERS));
}

void RarLayerTest::volumeSets_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Naming>("naming");
    QTest::addColumn<int>("volumeSize");
    QTest::addColumn<QList<int>>("sizes");

    for (Format format : {Format::Rar4, Format::Rar5}) {
        const QString tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        // 7,000 bytes in 3,000-byte volumes split an entry over several volumes; 2,900 bytes
        // nearly fill the first volume; 3,950 in 4,000 leaves a small last volume; 500-byte
        // volumes make dozens.
        QTest::newRow(qPrintable(tag + "parts, split entries"))
            << format << Naming::Parts << 3000 << QList<int>{7000, 100};
        QTest::newRow(qPrintable(tag + "extensions, split entries"))
            << format << Naming::Extensions << 3000 << QList<int>{7000, 100};
        QTest::newRow(qPrintable(tag + "volume ends between entries"))
            << format << Naming::Parts << 3000 << QList<int>{2900, 100, 100};
        QTest::newRow(qPrintable(tag + "small last volume"))
            << format << Naming::Parts << 4000 << QList<int>{3950, 20, 20};
        QTest::newRow(qPrintable(tag + "many volumes"))
            << format << Naming::Extensions << 500 << QList<int>{20000, 300, 7000};
    }
}

void RarLayerTest::volumeSets()
{
    QFETCH(Format, format);
    QFETCH(Naming, naming);
    QFETCH(int, volumeSize);
    QFETCH(QList<int>, sizes);

    RarFixtureWriter writer(format);
    writer.setVolumeSize(volumeSize);
    writer.setNaming(naming);
    QStringList expectedNames;
    QList<QByteArray> contents;
    for (int i = 0; i < sizes.size(); ++i) {
        contents.append(RarFixtureWriter::randomData(sizes.at(i), 10 + i));
        expectedNames.append(QString("file%1.bin").arg(i));
        writer.addFile(expectedNames.last().toUtf8(), contents.last());
    }
    const QStringList volumes = writer.write(m_dir->path(), "set");
    QVERIFY(volumes.size() > 1);

    // Every file is complete: a manager that waits for missing volumes
    // must never be asked for one past the last.
    TestManager manager(-1, volumes.first());
    Callbacks calls;
    const Outcome outcome = extractAll(volumes.first(), path("out"), &manager, &calls);
    QCOMPARE(outcome.openResult, 0);
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(outcome.names, expectedNames);
    QCOMPARE(outcome.results, QVector<int>(sizes.size(), 0).toList());
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(readFile(path("out/" + expectedNames.at(i))), contents.at(i));
    }
    QStringList following;
    for (int i = 1; i < volumes.size(); ++i) {
        following.append(QFileInfo(volumes.at(i)).fileName());
    }
    // Every volume after the first is notified in order, the manager is asked for each volume
    // once, the first included, and no volume is ever requested as missing.
    QCOMPARE(calls.volumes, following);
    QCOMPARE(manager.asked(), volumes);
    QVERIFY(calls.asked.isEmpty());
}

void RarLayerTest::setOpenedAtLaterVolume_data()
{
    testAndSkip_data();
}

void RarLayerTest::setOpenedAtLaterVolume()
{
    QFETCH(Format, format);
    RarFixtureWriter writer(format);
    writer.setVolumeSize(3000);
    writer.addFile("movie.bin", RarFixtureWriter::randomData(8000, 5));
    const QStringList volumes = writer.write(m_dir->path(), "later");
    // 8,000 bytes in 3,000-byte volumes make three.
    QCOMPARE(volumes.size(), 3);

    const Outcome outcome = extractAll(volumes.at(1), path("out"), nullptr);
    QCOMPARE(outcome.openResult, 0);
    QVERIFY(!outcome.flags.isEmpty());
    // Opening at the second volume still works: its first header continues movie.bin and is
    // flagged as split before.
    QCOMPARE(outcome.flags.first() & RAR_HF_SPLIT_BEFORE, unsigned(RAR_HF_SPLIT_BEFORE));
    QCOMPARE(outcome.names.first(), QString("movie.bin"));
}

void RarLayerTest::missingVolumeIsAskedFor()
{
    RarFixtureWriter writer(Format::Rar5);
    writer.setVolumeSize(3000);
    writer.addFile("movie.bin", RarFixtureWriter::randomData(5000, 6));
    const QStringList volumes = writer.write(m_dir->path(), "gone");
    // The second volume is deleted and no manager is given, so the layer must ask through the
    // callback.
    QVERIFY(QFile::remove(volumes.at(1)));

    Callbacks calls;
    calls.refuse = true;
    const Outcome outcome = extractAll(volumes.first(), path("out"), nullptr, &calls);
    QCOMPARE(calls.asked, QStringList{"gone.part2.rar"});
    // The request names only the file, and refusing it fails the entry with RAR_EOPEN.
    QCOMPARE(outcome.results, QList<int>{int(RAR_EOPEN)});
}

void RarLayerTest::nextVolumeAppearingLater_data()
{
    testAndSkip_data();
}

void RarLayerTest::nextVolumeAppearingLater()
{
    QFETCH(Format, format);
    RarFixtureWriter writer(format);
    writer.setVolumeSize(3000);
    // 2,900 bytes take most of a 3,000-byte volume, so second.bin lies in the second.
    const QByteArray first = RarFixtureWriter::randomData(2900, 8);
    const QByteArray second = RarFixtureWriter::randomData(500, 9);
    writer.addFile("first.bin", first);
    writer.addFile("second.bin", second);
    const QList<QByteArray> volumes = writer.volumes();
    QCOMPARE(volumes.size(), 2);
    // volumeNames gives the set's file names without writing them; only the first volume is put on
    // disk.
    const QStringList names = writer.volumeNames(path("late"), 2);
    QVERIFY(writeFile(names.at(0), volumes.at(0)));

    TestManager manager(-1, names.at(0));
    Outcome outcome;
    // Extraction runs on a Worker so this thread can write the missing volume while it waits.
    Worker extraction([&] { outcome = extractAll(names.at(0), path("out"), &manager); });
    extraction.start();

    // The header after the first volume's last entry waits for the second,
    // under either of its possible names (the files are ordinary, so only
    // that wait asks whether to stop).
    QTRY_VERIFY(manager.stopQueries() > 0);
    // first.bin is complete while extraction still waits for the second volume.
    QTRY_COMPARE(readFile(path("out/first.bin")), first);
    QVERIFY(extraction.isRunning());
    QVERIFY(writeFile(names.at(1), volumes.at(1)));
    QVERIFY(extraction.wait(20000));
    QCOMPARE(outcome.names, (QStringList{"first.bin", "second.bin"}));
    QCOMPARE(outcome.results, (QList<int>{0, 0}));
    QCOMPARE(readFile(path("out/second.bin")), second);
}

void RarLayerTest::fileLandingWhileOpened_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Landed>("landed");
    QTest::addColumn<int>("atLook");

    for (Format format : {Format::Rar4, Format::Rar5}) {
        const QString tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        for (int look = 1; look <= 3; ++look) {
            const QString when = QString(", at look %1").arg(look);
            QTest::newRow(qPrintable(tag + "small archive" + when))
                << format << Landed::Archive << look;
            QTest::newRow(qPrintable(tag + "next volume" + when))
                << format << Landed::NextVolume << look;
            QTest::newRow(qPrintable(tag + "set opened at a later volume" + when))
                << format << Landed::NotFirstVolume << look;
        }
    }
}

// An archive file that is empty when the layer opens it and then lands on
// disk in one write, at whichever moment the layer looks, is read as the
// archive it is: the layer decides only on bytes it has scanned.
void RarLayerTest::fileLandingWhileOpened()
{
    QFETCH(Format, format);
    QFETCH(Landed, landed);
    QFETCH(int, atLook);

    RarFixtureWriter writer(format);
    const QByteArray movie = RarFixtureWriter::randomData(5000, 14);
    writer.addFile("movie.bin", movie);
    writer.addFile("notes.txt", "notes");
    if (landed != Landed::Archive) {
        writer.setVolumeSize(3000);
    }
    const QList<QByteArray> volumes = writer.volumes();
    // Each file's final length is known in advance; the late file is created empty and lands at
    // the chosen look.
    const QStringList names = writer.volumeNames(path("landing"), volumes.size());
    QMap<QString, qint64> lengths;
    for (int i = 0; i < volumes.size(); ++i) {
        lengths.insert(names.at(i), volumes.at(i).size());
    }
    // The late file is the archive itself for a single archive, otherwise the second volume, which
    // in the last case is also the one opened.
    const int late = landed == Landed::Archive ? 0 : 1;
    for (int i = 0; i < volumes.size(); ++i) {
        QVERIFY(writeFile(names.at(i), i == late ? QByteArray() : volumes.at(i)));
    }

    KnownLengths manager(lengths);
    Landing landing(names.at(late), volumes.at(late), atLook);
    const QString opened = names.at(landed == Landed::NotFirstVolume ? 1 : 0);
    const Outcome outcome = extractAll(opened, path("out"), &manager);
    // The landing must have happened during the extraction, or the row would prove nothing.
    QVERIFY(landing.landed());
    QCOMPARE(outcome.openResult, 0);
    // Opened at the second volume, only its first header is checked: a continuation of movie.bin.
    if (landed == Landed::NotFirstVolume) {
        QVERIFY(!outcome.flags.isEmpty());
        QCOMPARE(outcome.flags.first() & RAR_HF_SPLIT_BEFORE, unsigned(RAR_HF_SPLIT_BEFORE));
        QCOMPARE(outcome.names.first(), QString("movie.bin"));
        return;
    }
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(outcome.names, (QStringList{"movie.bin", "notes.txt"}));
    QCOMPARE(outcome.results, (QList<int>{0, 0}));
    QCOMPARE(readFile(path("out/movie.bin")), movie);
    QCOMPARE(readFile(path("out/notes.txt")), QByteArray("notes"));
}

void RarLayerTest::nextVolumeUnderEitherName_data()
{
    growingSetIsExtractedWhileWritten_data();
}

// A base name ending in digits fits both numbering schemes ("set2019.r00"
// and "set2020.rar" both follow "set2019.rar"): the layer waits for
// whichever appears, keeps to its scheme and asks the manager for no name
// that is not there.
void RarLayerTest::nextVolumeUnderEitherName()
{
    QFETCH(Format, format);
    QFETCH(Naming, naming);
    RarFixtureWriter writer(format);
    writer.setVolumeSize(3000);
    writer.setNaming(naming);
    const QByteArray first = RarFixtureWriter::randomData(2900, 15);
    const QByteArray second = RarFixtureWriter::randomData(4000, 16);
    writer.addFile("first.bin", first);
    writer.addFile("second.bin", second);
    const QList<QByteArray> volumes = writer.volumes();
    QCOMPARE(volumes.size(), 3);
    // Volumes of 3,000 bytes holding 2,900 and 4,000 data bytes give three volumes named after
    // set2019, whose digits fit either scheme.
    const QStringList names = writer.volumeNames(path("set2019"), 3);
    QVERIFY(writeFile(names.at(0), volumes.at(0)));

    TestManager manager(-1, names.at(0));
    Outcome outcome;
    // Declared before the scope guard, so at scope exit the guard's stop runs first, and the
    // Worker's destructor then waits on a layer that can end.
    Worker extraction([&] { outcome = extractAll(names.at(0), path("out"), &manager); });
    // A layer stuck on a name that never comes must not hold the test.
    const auto stopAtTheEnd = qScopeGuard([&manager] { manager.stop(); });
    extraction.start();
    QTRY_COMPARE(readFile(path("out/first.bin")), first);
    QVERIFY(writeFile(names.at(1), volumes.at(1)));
    QVERIFY(writeFile(names.at(2), volumes.at(2)));
    QVERIFY(extraction.wait(20000));
    QCOMPARE(outcome.names, (QStringList{"first.bin", "second.bin"}));
    QCOMPARE(outcome.results, (QList<int>{0, 0}));
    QCOMPARE(readFile(path("out/second.bin")), second);
    // The manager was asked only for the three real names, in order, never for a name of the other
    // scheme.
    QCOMPARE(manager.asked(), names);
}

void RarLayerTest::growingSetIsExtractedWhileWritten_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<Naming>("naming");
    QTest::newRow("rar4 parts") << Format::Rar4 << Naming::Parts;
    QTest::newRow("rar4 extensions") << Format::Rar4 << Naming::Extensions;
    QTest::newRow("rar5 parts") << Format::Rar5 << Naming::Parts;
    QTest::newRow("rar5 extensions") << Format::Rar5 << Naming::Extensions;
}

void RarLayerTest::growingSetIsExtractedWhileWritten()
{
    QFETCH(Format, format);
    QFETCH(Naming, naming);
    // 350,000 + 1,500 bytes in 100,000-byte volumes make four volumes, the last one short.
    const int volumeSize = 100000;
    RarFixtureWriter writer(format);
    writer.setVolumeSize(volumeSize);
    writer.setNaming(naming);
    writer.setPartDigits(2);
    const QByteArray movie = RarFixtureWriter::randomData(350000, 11);
    const QByteArray notes = RarFixtureWriter::randomData(1500, 12);
    writer.addFile("movie.bin", movie);
    writer.addFile("sub/notes.txt", notes);
    const QList<QByteArray> volumes = writer.volumes();
    const QStringList names = writer.volumeNames(path("grow"), volumes.size());
    QCOMPARE(volumes.size(), 4);
    QVERIFY(volumes.last().size() < volumeSize);

    QList<GrowingFileWriter::File> files;
    for (int i = 0; i < volumes.size(); ++i) {
        files.append({names.at(i), volumes.at(i)});
    }
    // Every volume is assumed to be as long as a full one.
    TestManager manager(volumeSize, names.first());
    // The feeder writes all volumes on its own thread, 4,096 bytes at a time.
    GrowingFileWriter feeder(files, 4096);
    // Halfway through each volume, hold until the reader waits for bytes.
    feeder.setChunkHook([&](int, qint64 written) {
        // The window is one chunk wide, so the hold happens once per volume: the feeder waits for
        // a new stop query, that is, until the reader has caught up and is waiting.
        if (written >= volumeSize / 2 && written < volumeSize / 2 + 4096) {
            const int queries = manager.stopQueries();
            while (manager.stopQueries() == queries) {
                QThread::msleep(1);
            }
        }
    });
    // The first volume exists but is empty when extraction starts, so even the open waits for
    // bytes.
    QVERIFY(writeFile(names.first(), QByteArray()));
    Outcome outcome;
    Worker extraction([&] { outcome = extractAll(names.first(), path("out"), &manager); });
    extraction.start();
    feeder.start();

    QVERIFY(extraction.wait(60000));
    QVERIFY(feeder.wait(10000));
    QVERIFY(!feeder.failed());
    QCOMPARE(outcome.openResult, 0);
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(outcome.results, (QList<int>{0, 0}));
    QCOMPARE(readFile(path("out/movie.bin")), movie);
    QCOMPARE(readFile(path("out/sub/notes.txt")), notes);
    // Each volume name was asked for once, in order.
    QCOMPARE(manager.asked(), names);
}

void RarLayerTest::entriesKnownFromTheirHeaders_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("volumeSize");
    QTest::addColumn<bool>("growing");

    for (Format format : {Format::Rar4, Format::Rar5}) {
        const QString tag = format == Format::Rar4 ? "rar4 " : "rar5 ";
        for (bool growing : {false, true}) {
            const QString how = growing ? ", growing" : "";
            // Headers over far more than one read of the layer.
            QTest::newRow(qPrintable(tag + "one file" + how)) << format << 3000 << 0 << growing;
            QTest::newRow(qPrintable(tag + "volumes, split entries" + how))
                << format << 150 << 2000 << growing;
        }
    }
}

// What the headers tell of each entry (encrypted, its CRC) reaches that
// entry and no other, read in order across volumes, while they grow too.
void RarLayerTest::entriesKnownFromTheirHeaders()
{
    QFETCH(Format, format);
    QFETCH(int, entries);
    QFETCH(int, volumeSize);
    QFETCH(bool, growing);

    RarFixtureWriter writer(format);
    writer.setVolumeSize(volumeSize);
    QStringList names;
    QList<QByteArray> contents;
    QList<int> expected;
    for (int i = 0; i < entries; ++i) {
        // Only with volumes is every third entry large, 1,500 to 2,999 bytes: entry 3 gets 1,500 +
        // 111 = 1,611 and splits across volumes. The others have 40 bytes.
        const bool large = volumeSize > 0 && i % 3 == 0;
        contents.append(RarFixtureWriter::randomData(large ? 1500 + (i * 37) % 1500 : 40, i));
        names.append(QString("e%1.bin").arg(i));
        // Small entries whose index is 5 mod 13 are encrypted (5, 18, 31 in the one-file rows),
        // and small ones whose index is 3 mod 17 get a damaged byte (3, 20, 37).
        if (!large && i % 13 == 5) {
            writer.addEncryptedFile(names.last().toUtf8(), contents.last());
            expected.append(RAR_UNKNOWN);
        } else {
            writer.addFile(names.last().toUtf8(), contents.last());
            expected.append(!large && i % 17 == 3 ? RAR_BAD_DATA : 0);
        }
    }
    QList<QByteArray> volumes = writer.volumes();
    QCOMPARE(volumes.size() > 1, volumeSize > 0);
    for (int i = 0; i < entries; ++i) {
        if (expected.at(i) != RAR_BAD_DATA) {
            continue;
        }
        bool flipped = false;
        for (QByteArray& volume : volumes) {
            // The entry's bytes are found as they are in the volume; byte 20, which lies inside
            // even a 40-byte entry, is flipped by XOR, and the check below makes sure the damage
            // was done.
            const int at = volume.indexOf(contents.at(i));
            if (at >= 0) {
                volume[at + 20] = static_cast<char>(volume.at(at + 20) ^ 0x5A);
                flipped = true;
            }
        }
        QVERIFY(flipped);
    }
    const QStringList files = writer.volumeNames(path("many"), volumes.size());

    QScopedPointer<TestManager> manager;
    QScopedPointer<GrowingFileWriter> feeder;
    if (growing) {
        QList<GrowingFileWriter::File> parts;
        for (int i = 0; i < volumes.size(); ++i) {
            parts.append({files.at(i), volumes.at(i)});
        }
        manager.reset(
            new TestManager(volumeSize > 0 ? volumeSize : volumes.first().size(), files.first()));
        feeder.reset(new GrowingFileWriter(parts, 700));
        // Now and then, hold until the reader has caught up with the writer.
        // The hook runs on the writer's thread after this block: it keeps its
        // own count.
        TestManager* reader = manager.data();
        feeder->setChunkHook([chunks = 0, reader](int, qint64) mutable {
            if (++chunks % 24 == 0) {
                const int queries = reader->stopQueries();
                while (reader->stopQueries() == queries) {
                    QThread::msleep(1);
                }
            }
        });
        // The first file exists empty before extraction starts, so the open already waits for
        // bytes.
        QVERIFY(writeFile(files.first(), QByteArray()));
    } else {
        for (int i = 0; i < volumes.size(); ++i) {
            QVERIFY(writeFile(files.at(i), volumes.at(i)));
        }
    }

    Outcome outcome;
    // manager stays null in the complete case, so all files are read as ordinary.
    Worker extraction([&] { outcome = extractAll(files.first(), path("out"), manager.data()); });
    extraction.start();
    if (feeder) {
        feeder->start();
        QVERIFY(feeder->wait(60000));
        QVERIFY(!feeder->failed());
    }
    QVERIFY(extraction.wait(60000));
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(outcome.names, names);
    QCOMPARE(outcome.results, expected);
    for (int i = 0; i < entries; ++i) {
        // The encrypted flag must be set on exactly the encrypted entries, showing that header
        // facts are not shifted to a neighbouring entry.
        const bool encrypted = outcome.flags.at(i) & RAR_HF_ENCRYPTED;
        QCOMPARE(encrypted, expected.at(i) == RAR_UNKNOWN);
        if (expected.at(i) == 0) {
            QCOMPARE(readFile(path("out/" + names.at(i))), contents.at(i));
        }
    }
}

void RarLayerTest::thousandsOfVolumes_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("partDigits");
    QTest::addColumn<bool>("growing");
    // One digit grows to four ("part999" to "part1000"); four keep their width.
    QTest::newRow("rar4 part0001, complete") << Format::Rar4 << 4 << false;
    QTest::newRow("rar4 part0001, growing") << Format::Rar4 << 4 << true;
    QTest::newRow("rar5 part1, complete") << Format::Rar5 << 1 << false;
    QTest::newRow("rar5 part1, growing") << Format::Rar5 << 1 << true;
}

// A set goes on however many volumes it has, also when the volumes after
// the thousandth are still to come.
void RarLayerTest::thousandsOfVolumes()
{
    QFETCH(Format, format);
    QFETCH(int, partDigits);
    QFETCH(bool, growing);
    const int volumeSize = 160;
    RarFixtureWriter writer(format);
    writer.setVolumeSize(volumeSize);
    writer.setPartDigits(partDigits);
    QStringList entries;
    QList<QByteArray> contents;
    for (int i = 0; i < 330; ++i) {
        entries.append(QString("f%1.bin").arg(i));
        // 330 entries of 100 to 1,199 bytes in 160-byte volumes give more than 2,000 volumes.
        contents.append(RarFixtureWriter::randomData(100 + (i * 211) % 1100, 40 + i));
        writer.addFile(entries.last().toUtf8(), contents.last());
    }
    const QList<QByteArray> volumes = writer.volumes();
    QVERIFY2(volumes.size() > 2000, qPrintable(QString::number(volumes.size())));
    const QStringList names = writer.volumeNames(path("set"), volumes.size());

    // Growing: the thousandth volume is the last one there when reading starts.
    const int present = growing ? 1000 : volumes.size();
    for (int i = 0; i < present; ++i) {
        QVERIFY(writeFile(names.at(i), volumes.at(i)));
    }
    // When growing, a length of 160 makes every volume a stream that may still grow; when
    // complete, -1 keeps them ordinary.
    TestManager manager(growing ? volumeSize : -1, names.first());
    const auto stopAtTheEnd = qScopeGuard([&manager] { manager.stop(); });
    Outcome outcome;
    Worker extraction([&] { outcome = extractAll(names.first(), path("out"), &manager); });
    extraction.start();
    if (growing) {
        // asked() records a name before waiting for it, so this shows the layer has reached the
        // 1,001st volume, which does not exist yet.
        QTRY_VERIFY_WITH_TIMEOUT(manager.asked().contains(names.at(present)), 30000);
        QVERIFY(extraction.isRunning());
        QList<GrowingFileWriter::File> rest;
        for (int i = present; i < volumes.size(); ++i) {
            rest.append({names.at(i), volumes.at(i)});
        }
        // Chunks of half a volume, 80 bytes.
        GrowingFileWriter feeder(rest, volumeSize / 2);
        // Halfway through the first of them, hold until the reader waits for bytes.
        feeder.setChunkHook([&](int file, qint64 written) {
            if (file == 0 && written == volumeSize / 2) {
                const int queries = manager.stopQueries();
                // The hold also ends once extraction is over, so a reader that no longer waits
                // cannot stall the feeder.
                while (manager.stopQueries() == queries && extraction.isRunning()) {
                    QThread::msleep(1);
                }
            }
        });
        feeder.start();
        QVERIFY(feeder.wait(60000));
        QVERIFY(!feeder.failed());
    }
    QVERIFY(extraction.wait(60000));
    QCOMPARE(outcome.openResult, 0);
    QCOMPARE(outcome.endResult, int(RAR_END_ARCHIVE));
    QCOMPARE(outcome.names, entries);
    QCOMPARE(outcome.results, QVector<int>(entries.size(), 0).toList());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(readFile(path("out/" + entries.at(i))), contents.at(i));
    }
    // Every one of the more than 2,000 volume names was asked for once, in order, including where
    // the part number gains a digit.
    QCOMPARE(manager.asked(), names);
}

void RarLayerTest::stopEndsAWaitingExtraction()
{
    RarFixtureWriter writer(Format::Rar5);
    writer.setVolumeSize(50000);
    writer.addFile("movie.bin", RarFixtureWriter::randomData(120000, 13));
    const QList<QByteArray> volumes = writer.volumes();
    const QStringList names = writer.volumeNames(path("stop"), volumes.size());
    // Only 30,000 of the first volume's 50,000 bytes are written, so the layer waits in the middle
    // of movie.bin.
    QVERIFY(writeFile(names.at(0), volumes.at(0).left(30000)));

    TestManager manager(50000, names.at(0));
    Outcome outcome;
    Worker extraction([&] { outcome = extractAll(names.at(0), path("out"), &manager); });
    extraction.start();
    QTRY_VERIFY(manager.stopQueries() > 2);
    QVERIFY(extraction.isRunning());
    manager.stop();
    QVERIFY(extraction.wait(5000));
    // A stop while waiting for bytes fails the entry with RAR_EREAD.
    QCOMPARE(outcome.results, QList<int>{int(RAR_EREAD)});
    // A stop is no fault of the data: what was written stays.
    QVERIFY(QFileInfo::exists(path("out/movie.bin")));

    // Stopped while waiting for a volume that never comes: in the manager
    // (one possible name) or in the layer (a name of either scheme). The
    // files are ordinary, so only the layer's wait asks whether to stop.
    for (Naming naming : {Naming::Extensions, Naming::Parts}) {
        writer.setNaming(naming);
        const QString base = naming == Naming::Parts ? "waitparts" : "waitext";
        const QStringList set = writer.volumeNames(path(base), volumes.size());
        QVERIFY(writeFile(set.at(0), writer.volumes().at(0)));
        TestManager waiting(-1, set.at(0));
        Worker second([&] { outcome = extractAll(set.at(0), path(base + "-out"), &waiting); });
        second.start();
        // Either the manager holds in GetStreamSize for the second name, or the layer polls for a
        // name of either scheme and queries stop.
        QTRY_VERIFY(waiting.asked().contains(set.at(1)) || waiting.stopQueries() > 0);
        waiting.stop();
        QVERIFY(second.wait(5000));
        // Either way the stop ends the entry with RAR_EOPEN, and the part already written stays.
        QCOMPARE(outcome.results, QList<int>{int(RAR_EOPEN)});
        QVERIFY(QFileInfo::exists(path(base + "-out/movie.bin")));
    }
}

QTEST_GUILESS_MAIN(RarLayerTest)
#include "tst_rarlayer.moc"
