/*
 * Tests the debug log written by Logger: which file in the data folder it picks, how entries are
 * stamped, escaped and cut, and how two threads keep entries whole. It also covers moving on to a
 * further file, stopping after a per-run number of files, and what is passed to the previous
 * message handler and stderr. initTestCase installs capturingHandler before enabling the log, so
 * Logger chains to it and takeCaptured shows what was passed on. Cases needing a fresh process
 * rerun this executable via runLoggingChild, and main then goes to runScenario.
 */
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "childprocess.h"
#include "log/logger.h"
#include "utilities/utilities.h"

using utilities::Logger;

namespace {

// The whole of one entry: time, thread id, text up to the next entry.
const QString kEntryPattern = QStringLiteral(
    "\\n(\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d): (\\d+) ([^\\n]*)");

// One parsed entry; parseEntries has already moved time into UTC.
struct Entry
{
    QDateTime time;
    qint64 threadId = 0;
    QString text;
};

// Every entry of the log text; false when anything lies between entries.
bool parseEntries(const QString& log, QList<Entry>* entries)
{
    // \G anchors each match at position, so any text before the first entry or between entries
    // stops the parse; every entry, the first one included, must begin with a line end.
    static const QRegularExpression entry(QStringLiteral("\\G") + kEntryPattern);
    int position = 0;
    // An empty string gives true with no entries.
    while (position < log.size()) {
        const QRegularExpressionMatch match = entry.match(log, position);
        if (!match.hasMatch()) {
            return false;
        }
        // Two-digit years are read as 19yy.
        const QDateTime time =
            QDateTime::fromString(match.captured(1), QStringLiteral("dd.MM.yy hh:mm:ss:zzz"))
                .addYears(100);
        // Rebuilding with the same date and time under UTC keeps the written fields unchanged
        // instead of converting them from local time, so they compare directly with
        // currentDateTimeUtc; addYears(100) has already moved the year into the 2000s.
        entries->append({QDateTime(time.date(), time.time(), Qt::UTC),
                         match.captured(2).toLongLong(), match.captured(3)});
        // The text group stops before a line end, so the next entry's leading line end begins the
        // next match.
        position = match.capturedEnd();
    }
    return true;
}

// The whole file as UTF-8, or a null string when it cannot be opened, for instance when it does
// not exist.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text written after the zeros of a sparse fixture.
QString tail(const QString& path, qint64 bytes = 4096)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Reads at most the last bytes bytes; a file shorter than that is read from its start.
    file.seek(qMax<qint64>(0, file.size() - bytes));
    const QByteArray read = file.readAll();
    // Keeps what follows the last NUL byte; with no NUL, lastIndexOf gives -1 and the whole part
    // read is kept. For a fixture resized to 1000 bytes and then given two entries, only the
    // entries remain.
    return QString::fromUtf8(read.mid(read.lastIndexOf('\0') + 1));
}

QString dataFolder()
{
    // Names are appended to this path with no separator, so the tests rely on it ending in one.
    return utilities::dataDirectory();
}

void emptyDataFolder()
{
    const QString folder = dataFolder();
    // Removes regular and hidden files but not subfolders, so each test starts with no log file.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(folder + name);
    }
}

// Maps each file name to its size, so a test can show that nothing but the chosen file changed.
QMap<QString, qint64> folderSizes()
{
    QMap<QString, qint64> sizes;
    const QFileInfoList entries = QDir(dataFolder()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        sizes.insert(entry.fileName(), entry.size());
    }
    return sizes;
}

// Messages that the handler installed before the log receives.
QMutex g_capturedLock;
// Guarded by g_capturedLock because twoThreadsWriteWholeEntries passes messages on from two
// threads at once.
QStringList g_captured;

void capturingHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    QMutexLocker locker(&g_capturedLock);
    // Each item is the numeric QtMsgType and the text, for example "1 abc" for a warning, since
    // QtWarningMsg is 1.
    g_captured.append(QString::number(type) + QLatin1Char(' ') + message);
}

QStringList takeCaptured()
{
    QMutexLocker locker(&g_capturedLock);
    QStringList captured;
    // Swapping under the lock returns everything captured so far and leaves the list empty in a
    // single step.
    captured.swap(g_captured);
    return captured;
}

qint64 threadId()
{
    // The kernel thread id, which each entry must carry as the number after its time stamp.
    return ::gettid();
}

// Child runs, each with its own data folder: what reaches stderr and the
// files there.
int runScenario(const QString& scenario)
{
    // Each branch sends one message under a different log state; an unknown name returns 2, and
    // the child exits with that code.
    if (scenario == QLatin1String("echo")) {
        Logger::setEnabled(true);
        qWarning("echoed once\nnot a line of its own");
    } else if (scenario == QLatin1String("switched-off")) {
        Logger::setEnabled(true);
        // Switching off after switching on leaves the file made when the log was on, so this
        // scenario expects one file.
        Logger::setEnabled(false);
        qWarning("after switching off\nnot a line of its own");
    } else if (scenario == QLatin1String("off")) {
        // As the program starts without the debug log.
        Logger::setEnabled(false);
        // The raw line end must still reach stderr as a single escaped line, even though the log
        // is off.
        qDebug("Extracting a\nFORGED-LINE.mp4");
    } else if (scenario == QLatin1String("never-on")) {
        // Logger is never called here, so the run shows what happens with no setting at all.
        qWarning("nothing logged");
    } else if (scenario == QLatin1String("fatal")) {
        Logger::setEnabled(true);
        // qFatal ends the process abnormally, which the parent reads as a crash.
        qFatal("the end");
    } else {
        return 2;
    }
    return 0;
}

struct ChildOutput
{
    // Set when the child did not exit normally, as after qFatal or the kill on timeout.
    bool crashed = false;
    QString errorOutput;
    QStringList logFiles; // name:content
};

// Runs this executable with --child and the scenario in an environment rooted in a temporary
// folder. It collects stderr and every .txt log in the child's data folder before that folder is
// removed on return.
ChildOutput runLoggingChild(const QString& scenario)
{
    QTemporaryDir root;
    QProcessEnvironment environment = testsupport::isolatedEnvironment(root.path());
    // Qt's own handler would otherwise write to the journal.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), scenario});
    ChildOutput output;
    // After 60 seconds the child is killed and reaped, which makes the run count as crashed.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
    }
    output.crashed = child.exitStatus() != QProcess::NormalExit;
    output.errorOutput = QString::fromUtf8(child.readAllStandardError());
    // The folder is rebuilt from XDG_DATA_HOME as the child saw it; this process's dataFolder
    // points elsewhere.
    const QString folder =
        environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Fennow/Fennow");
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Dirs);
    for (const QString& name : names) {
        // Each file becomes its name, a colon, then its content; a file that starts with an entry
        // therefore has a line end right after the colon.
        output.logFiles.append(name + QLatin1Char(':') + readAll(folder + QLatin1Char('/') + name));
    }
    return output;
}

} // namespace

class DebugLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fileChoice_data();
    void fileChoice();
    void entries_data();
    void entries();
    void twoThreadsWriteWholeEntries();
    void fullFileIsFollowedByTheNext();
    void oneRunWritesABoundedAmount();

    void echoAndChaining();
    void switchedOffOrNeverOn_data();
    void switchedOffOrNeverOn();
    void fatalMessageEndsTheProcessAfterItsEntry();
};

void DebugLogTest::initTestCase()
{
    // Installed before the log is enabled, so Logger keeps capturingHandler as the handler it
    // passes messages on to. Enabling writes a started message at debug level (type 0), which is
    // passed on as well.
    qInstallMessageHandler(&capturingHandler);
    Logger::setEnabled(true);
    QCOMPARE(takeCaptured(), QStringList{QStringLiteral("0 --- Logging Started ---")});
}

void DebugLogTest::fileChoice_data()
{
    // Each row lists the files already present and the one the log must write to. Names match
    // regardless of letter case and with any text between the base name and .txt. Among files
    // under the limit the largest is picked; if the first entry would not fit, the log moves on to
    // the lowest free number. In "full files with a gap", the unnumbered file and number 2 are
    // full, so number 1 is chosen.
    QTest::addColumn<QStringList>("existing"); // name:size
    QTest::addColumn<QString>("chosen");
    // full lies over the limit; limit equals it, and a file of exactly that size already counts as
    // full.
    const QString full = QStringLiteral(":6000000");
    const QString limit = QStringLiteral(":5242880");
    QTest::newRow("none") << QStringList() << "Fennow.txt";
    QTest::newRow("one small") << QStringList{"Fennow.txt:1000"} << "Fennow.txt";
    QTest::newRow("room for the first entry") << QStringList{"Fennow.txt:5242000"} << "Fennow.txt";
    // Chosen, but the first entry does not fit: it starts the next file.
    QTest::newRow("one byte under the limit") << QStringList{"Fennow.txt:5242879"} << "Fennow1.txt";
    QTest::newRow("exactly the limit") << QStringList{"Fennow.txt" + limit} << "Fennow1.txt";
    QTest::newRow("numbered one under the limit")
        << QStringList{"Fennow.txt" + full, "Fennow1.txt:1000"} << "Fennow1.txt";
    QTest::newRow("largest under the limit")
        << QStringList{"Fennow.txt:100", "Fennow7.txt:3000", "Fennow3.txt" + full} << "Fennow7.txt";
    QTest::newRow("letter case") << QStringList{"FENNOW.TXT:100"} << "FENNOW.TXT";
    QTest::newRow("any text between the name and .txt")
        << QStringList{"Fennow.txt" + full, "Fennow-old.txt:200"} << "Fennow-old.txt";
    QTest::newRow("other names") << QStringList{"Other.txt:10", "Fennow.log:10", "config.xml:10"}
                                 << "Fennow.txt";
    // Counting the full files would give Fennow2.txt, itself full.
    QTest::newRow("full files with a gap")
        << QStringList{"Fennow.txt" + full, "Fennow2.txt" + full} << "Fennow1.txt";
    QTest::newRow("first free number")
        << QStringList{"Fennow.txt" + full, "Fennow1.txt" + full, "Fennow2.txt" + limit}
        << "Fennow3.txt";
}

void DebugLogTest::fileChoice()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, chosen);
    const QString folder = dataFolder();
    emptyDataFolder();
    for (const QString& spec : existing) {
        QFile file(folder + spec.section(QLatin1Char(':'), 0, 0));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize fills the file with zero bytes, which lets tail find the written text after the
        // last zero.
        QVERIFY(file.resize(spec.section(QLatin1Char(':'), 1).toLongLong())); // sparse
    }
    QMap<QString, qint64> expected = folderSizes();
    // A chosen name absent from the fixtures means the log had to create that file.
    const bool created = !expected.contains(chosen);

    Logger::openLogFile();
    const QString marker = QStringLiteral("file choice: ") + QTest::currentDataTag();
    qDebug("%s", qPrintable(marker));

    const QMap<QString, qint64> after = folderSizes();
    // The default of 0 covers a new file, which had no size before.
    QVERIFY2(after.value(chosen) > expected.value(chosen, 0), qPrintable(chosen));
    expected.insert(chosen, after.value(chosen));
    QCOMPARE(after, expected); // nothing else written or created
    const QString written = tail(folder + chosen);
    QVERIFY(written.endsWith(QStringLiteral(" Debug ") + marker));
    QVERIFY(written.contains(QStringLiteral(" Debug --- Logging Started ---\n")));
    // Owner-only, whether made now or there before.
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(folder + chosen).constData(), &status), 0);
    // Only the permission bits are compared; 0600 means read and write for the owner alone.
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    if (created) {
        // A new file's first line is empty.
        QList<Entry> entries;
        QVERIFY(parseEntries(written, &entries));
        // Exactly two entries, the started line and the marker, with nothing before them:
        // parseEntries fails on any text ahead of the first line end.
        QCOMPARE(entries.size(), 2);
    }
    // Drops the messages passed on here, so the next test starts with an empty list.
    takeCaptured();
}

void DebugLogTest::entries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    // Only the empty debug row has a null entryText; an empty message at other levels still writes
    // an entry.
    QTest::addColumn<QString>("entryText"); // null: no entry and nothing passed on
    QTest::newRow("debug") << int(QtDebugMsg) << "hello"
                           << "Debug hello";
    QTest::newRow("warning") << int(QtWarningMsg) << "abc"
                             << "Warning abc";
    QTest::newRow("critical") << int(QtCriticalMsg) << "bad"
                              << "Critical bad";
    QTest::newRow("empty warning") << int(QtWarningMsg) << ""
                                   << "Warning ";
    QTest::newRow("empty debug") << int(QtDebugMsg) << "" << QString();
    QTest::newRow("info has no level word") << int(QtInfoMsg) << "note"
                                            << "note";
    QTest::newRow("non-ASCII") << int(QtWarningMsg) << QStringLiteral("Größe 5 €")
                               << QStringLiteral("Warning Größe 5 €");
    // A name from outside never starts a line that looks like the program's.
    QTest::newRow("line end in a name")
        << int(QtDebugMsg) << QStringLiteral("Extracting a\n01.01.26 00:00:00:000: 1 Debug b.mp4")
        << QStringLiteral("Debug Extracting a\\n01.01.26 00:00:00:000: 1 Debug b.mp4");
    QTest::newRow("other control characters")
        << int(QtWarningMsg)
        << QString::fromUtf8("cr\r tab\t nul") + QChar(0) +
               QString::fromUtf8(" esc\x1b del\x7f c1\u0085 ls\u2028 ps\u2029 \\n")
        << QStringLiteral("Warning cr\\r tab\\t nul\\x00 esc\\x1b del\\x7f c1\\x85 ls\\u2028 "
                          "ps\\u2029 \\n");
    // The entry text is held to kMaxEntryCharacters before the note. "Warning " takes 8, leaving
    // kMaxEntryCharacters - 8 of the kMaxEntryCharacters + 5 y's, so 13 are reported left out.
    QTest::newRow("too long") << int(QtWarningMsg)
                              << QString(Logger::kMaxEntryCharacters + 5, QLatin1Char('y'))
                              << QStringLiteral("Warning ") +
                                     QString(Logger::kMaxEntryCharacters - 8, QLatin1Char('y')) +
                                     QStringLiteral(" [13 more characters left out]");
    // Each written as six characters: the entry is cut as written.
    const QString escape = QStringLiteral("\\u2028");
    // Only whole escapes fit after "Warning ", and the note counts message characters, not written
    // ones. With kMaxEntryCharacters of 100, (100 - 8) / 6 = 15 separators are written as 90
    // characters, and 100 - 15 = 85 are reported left out.
    const int escapes = (Logger::kMaxEntryCharacters - 8) / escape.size();
    QTest::newRow("too long once escaped")
        << int(QtWarningMsg) << QString(Logger::kMaxEntryCharacters, QChar::LineSeparator)
        << QStringLiteral("Warning ") + escape.repeated(escapes) +
               QStringLiteral(" [%1 more characters left out]")
                   .arg(Logger::kMaxEntryCharacters - escapes);
}

void DebugLogTest::entries()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, entryText);
    emptyDataFolder();
    // Opening on an empty folder creates a new file; its started message is taken away next, so
    // only this test's message is captured.
    Logger::openLogFile();
    takeCaptured();
    const QString path = dataFolder() + QStringLiteral("Fennow.txt");
    const qint64 sizeBefore = QFileInfo(path).size();
    const QDateTime before = QDateTime::currentDateTimeUtc();

    // Calls the installed handler directly with an empty context, so the level comes from type
    // alone.
    qt_message_output(QtMsgType(type), QMessageLogContext(), message);

    const QDateTime after = QDateTime::currentDateTimeUtc();
    if (entryText.isNull()) {
        QCOMPARE(QFileInfo(path).size(), sizeBefore);
        QCOMPARE(takeCaptured(), QStringList());
        return;
    }
    // What is passed on is the original message, neither escaped nor cut.
    QCOMPARE(takeCaptured(), QStringList{QString::number(type) + QLatin1Char(' ') + message});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reading from the old size leaves only what this one message added.
    QVERIFY(file.seek(sizeBefore));
    QList<Entry> entries;
    QVERIFY(parseEntries(QString::fromUtf8(file.readAll()), &entries));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).text, entryText);
    QVERIFY(file.size() <= Logger::kSizeLimit);
    QCOMPARE(entries.at(0).threadId, threadId());
    // The stamp is UTC, to the millisecond.
    QVERIFY2(entries.at(0).time >= before.addMSecs(-1) && entries.at(0).time <= after,
             qPrintable(entries.at(0).time.toString(Qt::ISODateWithMs)));
}

void DebugLogTest::twoThreadsWriteWholeEntries()
{
    emptyDataFolder();
    Logger::openLogFile();
    takeCaptured();
    const QString path = dataFolder() + QStringLiteral("Fennow.txt");
    const qint64 sizeBefore = QFileInfo(path).size();
    // 200 entries per thread, each padded with 400 characters, so a write cut by the other thread
    // would show up as a broken line and fail the parse.
    const int perThread = 200;
    const QString padding(400, QLatin1Char('x'));
    qint64 ids[2] = {0, 0};
    auto writer = [&](int thread) {
        // Written inside the thread and read only after join, which orders the write before the
        // read.
        ids[thread] = threadId();
        for (int i = 0; i < perThread; ++i) {
            qWarning("thread %d entry %d %s", thread, i, qPrintable(padding));
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    QCOMPARE(takeCaptured().size(), 2 * perThread);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(sizeBefore));
    QList<Entry> entries;
    QVERIFY(parseEntries(QString::fromUtf8(file.readAll()), &entries));
    QCOMPARE(entries.size(), 2 * perThread);
    int next[2] = {0, 0};
    for (const Entry& entry : qAsConst(entries)) {
        // Any id other than the first thread's is taken as the second; the compare below then
        // fails for an id that is neither.
        const int thread = entry.threadId == ids[0] ? 0 : 1;
        QCOMPARE(entry.threadId, ids[thread]);
        // next[thread] checks that each thread's entries keep their own order even when
        // interleaved with the other thread's.
        QCOMPARE(entry.text, QStringLiteral("Warning thread %1 entry %2 %3")
                                 .arg(thread)
                                 .arg(next[thread]++)
                                 .arg(padding));
    }
    QCOMPARE(next[0], perThread);
    QCOMPARE(next[1], perThread);
}

void DebugLogTest::fullFileIsFollowedByTheNext()
{
    emptyDataFolder();
    const QString folder = dataFolder();
    {
        // The block closes the fixture before the log opens it.
        QFile nearlyFull(folder + QStringLiteral("Fennow.txt"));
        QVERIFY(nearlyFull.open(QIODevice::WriteOnly));
        QVERIFY(nearlyFull.resize(Logger::kSizeLimit - 1000));
    }
    Logger::openLogFile();
    const qint64 started = QFileInfo(folder + QStringLiteral("Fennow.txt")).size();
    // The started entry was added to the nearly full file, leaving it less than 1000 bytes of
    // room.
    QVERIFY(started > Logger::kSizeLimit - 1000);

    const QString big(2000, QLatin1Char('b'));
    // writeLine text carries no level word, unlike messages that go through the handler.
    Logger::writeLine(big);
    Logger::writeLine(QStringLiteral("small"));
    // The old file did not grow: the 2000-character line could not fit into under 1000 bytes, and
    // the short line after it followed to the new file.
    QCOMPARE(QFileInfo(folder + QStringLiteral("Fennow.txt")).size(), started);
    QList<Entry> entries;
    QVERIFY(parseEntries(readAll(folder + QStringLiteral("Fennow1.txt")), &entries));
    // Exactly two entries, so the new file gets no started line of its own.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).text, big);
    QCOMPARE(entries.at(1).text, QStringLiteral("small"));
    takeCaptured();
}

void DebugLogTest::oneRunWritesABoundedAmount()
{
    emptyDataFolder();
    Logger::openLogFile();
    const QString large(Logger::kMaxEntryCharacters, QLatin1Char('z'));
    // Enough of the largest entries to fill every file allowed in one run, plus ten. With 3 files
    // of 1000 bytes and 100-character lines, this gives 3 * 1000 / 100 + 10 = 40.
    const int enough = int(Logger::kMaxFilesPerRun * Logger::kSizeLimit / large.size()) + 10;
    for (int i = 0; i < enough; ++i) {
        Logger::writeLine(large);
    }
    const QMap<QString, qint64> sizes = folderSizes();
    QCOMPARE(sizes.size(), Logger::kMaxFilesPerRun);
    qint64 total = 0;
    for (const qint64 size : sizes) {
        QVERIFY(size <= Logger::kSizeLimit);
        total += size;
    }
    // More than half of the total capacity is used, so the files are filled before the log moves
    // on rather than left mostly empty.
    QVERIFY(total > Logger::kMaxFilesPerRun * Logger::kSizeLimit / 2);

    // The last file says so once; nothing grows after.
    Logger::writeLine(QStringLiteral("more"));
    // After the notice no file changes size, not even for a short line.
    QCOMPARE(folderSizes(), sizes);
    QString lastFile;
    // The notice may be in any file, so each tail is searched, and the last name in sorted order
    // that holds it is kept.
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        if (tail(dataFolder() + it.key(), 200).contains(QLatin1String("size limit"))) {
            lastFile = it.key();
        }
    }
    QVERIFY(!lastFile.isEmpty());
    QVERIFY(tail(dataFolder() + lastFile, 200)
                .endsWith(QStringLiteral("reached their size limit; further entries go to "
                                         "standard error only")));
    takeCaptured();
}

void DebugLogTest::echoAndChaining()
{
    // Installing the handler again chains neither to itself nor twice.
    Logger::openLogFile();
    // A second open must not install the handler over itself; the next warning reaching
    // capturingHandler exactly once, as type 1, shows this.
    Logger::openLogFile();
    takeCaptured();
    qWarning("passed on once");
    QCOMPARE(takeCaptured(), QStringList{QStringLiteral("1 passed on once")});

    // Qt's own handler is no previous handler: stderr gets the message once.
    const ChildOutput output = runLoggingChild(QStringLiteral("echo"));
    QVERIFY(!output.crashed);
    QCOMPARE(output.errorOutput.count(QStringLiteral("echoed once\\nnot a line of its own\n")), 1);
    QCOMPARE(output.logFiles.size(), 1);
    // The colon is followed by the line end that begins the first entry.
    QVERIFY(output.logFiles.at(0).startsWith(QStringLiteral("Fennow.txt:\n")));
    QList<Entry> entries;
    QVERIFY(
        parseEntries(output.logFiles.at(0).mid(QStringLiteral("Fennow.txt:").size()), &entries));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).text, QStringLiteral("Debug --- Logging Started ---"));
    QCOMPARE(entries.at(1).text, QStringLiteral("Warning echoed once\\nnot a line of its own"));
}

void DebugLogTest::switchedOffOrNeverOn_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("line"); // on stderr
    // logFiles is 1 only where the log was switched on at some point and so made its file.
    QTest::addColumn<int>("logFiles");

    QTest::newRow("switched off") << "switched-off"
                                  << "after switching off\\nnot a line of its own" << 1;
    QTest::newRow("off from the start, a line end") << "off"
                                                    << "Extracting a\\nFORGED-LINE.mp4" << 0;
    QTest::newRow("never switched") << "never-on"
                                    << "nothing logged" << 0;
}

// Without the log, a message still reaches stderr once, as one line; no
// entry is written.
void DebugLogTest::switchedOffOrNeverOn()
{
    QFETCH(QString, scenario);
    QFETCH(QString, line);
    QFETCH(int, logFiles);

    const ChildOutput output = runLoggingChild(scenario);
    QVERIFY(!output.crashed);
    // The escaped line, followed by its line end, must appear exactly once.
    QCOMPARE(output.errorOutput.count(line + QLatin1Char('\n')), 1);
    const QString firstPart = line.section(QStringLiteral("\\n"), 0, 0);
    const QString secondPart = line.section(QStringLiteral("\\n"), 1);
    // Had the raw line end got through, the second part would begin a line of its own.
    if (!secondPart.isEmpty()) {
        QVERIFY2(!output.errorOutput.contains(QLatin1Char('\n') + secondPart),
                 qPrintable(output.errorOutput));
    }
    QCOMPARE(output.logFiles.size(), logFiles);
    for (const QString& file : output.logFiles) {
        // No file may contain even the first part, so nothing was logged while the log was off.
        QVERIFY(!file.contains(firstPart));
    }
}

// The child must crash, print the message once, and leave one file whose last entry is the fatal
// one, so that entry is written before the process ends.
void DebugLogTest::fatalMessageEndsTheProcessAfterItsEntry()
{
    const ChildOutput output = runLoggingChild(QStringLiteral("fatal"));
    QVERIFY(output.crashed);
    QCOMPARE(output.errorOutput.count(QStringLiteral("the end")), 1);
    QCOMPARE(output.logFiles.size(), 1);
    QVERIFY2(output.logFiles.at(0).endsWith(QStringLiteral(" Fatal the end")),
             qPrintable(output.logFiles.at(0)));
}

int main(int argc, char* argv[])
{
    // The application object is created first in both roles; a child run returns its scenario's
    // result and never runs the tests.
    QCoreApplication app(argc, argv);
    QString scenario;
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(scenario);
    }
    DebugLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debuglog.moc"
