// How the program's RAR path grows with the entries of an archive: RAR 5
// archives of 10,000 to 300,000 small stored files (as bench_largearchive
// writes them) are extracted by the extraction thread (open, each header,
// each entry through the archive handle), as one file and as a set of
// volumes, and the single archive once more by bsdtar -xf in the same run.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include "benchsupport.h"
#include "extract/extractthread.h"
#include "rarfixturewriter.h"

namespace {

// Each size doubles the one before except the last step, 160,000 to 300,000 (x1.875), which
// perDoubling still turns into a factor per doubling through log2.
const QList<int> kDefaultEntries = {10000, 20000, 40000, 80000, 160000, 300000};
// Used only as a default: main multiplies it by 1024 for the volume size in bytes, and --volume
// replaces it with any value of at least 16.
constexpr int kDefaultVolumeKiB = 256;
// Compared with the ratio of processor times at the largest row: 3.0 s against bsdtar's 1.6 s
// gives 1.88, which is within the goal.
constexpr double kPeerGoal = 2.0;     // times bsdtar's time at the largest archive
// Checked only between the first and last rows, on the larger of the one-file and volume-set
// factors; linear growth gives x2.0.
constexpr double kDoublingGoal = 2.2; // growth of the time per doubling of the entries

// A default Timing has ok false and zero times, which is what a row keeps for bsdtar when bsdtar
// is not installed.
struct Timing
{
    bool ok = false;
    double cpu = 0;  // seconds of processor time, user and system
    double wall = 0; // seconds
};

// Zero-padded to seven digits, so 42 becomes files/0000042.txt; up to the allowed 2,000,000
// entries every name has the same length.
QByteArray entryName(int i)
{
    return "files/" + QByteArray::number(i).rightJustified(7, '0') + ".txt";
}

// The contents differ per entry, so extractedWhole can tell the last entry's bytes from any
// other's.
QByteArray entryData(int i)
{
    return "entry " + QByteArray::number(i) + "\n";
}

// main passes a volume size of 0 for the one-file archive and takes the first returned path as it;
// an empty list is treated as a failed write.
QStringList writeArchive(const QString& folder, const QString& base, int entries, qint64 volumeSize)
{
    testsupport::RarFixtureWriter writer(testsupport::RarFixtureWriter::Format::Rar5);
    writer.setVolumeSize(volumeSize);
    for (int i = 0; i < entries; ++i) {
        writer.addFile(entryName(i), entryData(i));
    }
    // The folder is created before the writer writes into it.
    QDir().mkpath(folder);
    return writer.write(folder, base);
}

// Every entry is there, the last one with its bytes.
bool extractedWhole(const QString& folder, int entries)
{
    // The last entry's bytes are checked first, so a short or wrong extraction fails before the
    // folder is counted.
    QFile last(QDir(folder).filePath(QString::fromUtf8(entryName(entries - 1))));
    if (!last.open(QIODevice::ReadOnly) || last.readAll() != entryData(entries - 1)) {
        return false;
    }
    int count = 0;
    // Without the Subdirectories flag only the files directly in files/ are counted, and the count
    // must match exactly, so a missing or extra file fails.
    QDirIterator it(QDir(folder).filePath(QStringLiteral("files")), QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count == entries;
}

// Processor time is the whole process's user and system time before and after, so it includes the
// extraction thread's work as well as this thread's.
Timing runFennow(const QString& archive, qint64 expectedSize, const QString& folder, int entries)
{
    QDir().mkpath(folder);
    ExtractThread thread(folder + QLatin1Char('/'));
    int errors = 0;
    QObject::connect(&thread, &ExtractThread::extractError, [&errors] { ++errors; });
    Timing timing;
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    clock.start();
    thread.startExtraction(archive, expectedSize);
    // Blocks until the extraction thread ends, so the wall time covers the whole extraction.
    thread.wait();
    timing.wall = clock.nsecsElapsed() / 1e9;
    timing.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    // Runs the events posted while this thread was blocked in wait(), before the result is judged.
    QCoreApplication::processEvents();
    // A run counts only when no extraction error was reported and every entry is on disk.
    timing.ok = errors == 0 && extractedWhole(folder, entries);
    return timing;
}

// Times come from the helper's own measurement of the bsdtar process; a nonzero exit status fails
// the run even if the files are there.
Timing runBsdtar(const QString& archive, const QString& folder, int entries)
{
    const BsdtarRun run = extractWithBsdtar(archive, folder);
    Timing timing;
    timing.wall = run.wallSeconds;
    timing.cpu = run.cpuSeconds;
    timing.ok = run.status == 0 && extractedWhole(folder, entries);
    return timing;
}

// Prints processor time with wall time in brackets, e.g. 1.23 s (1.40 s); a failed run shows only
// FAILED.
QString seconds(const Timing& timing)
{
    if (!timing.ok) {
        return QStringLiteral("FAILED");
    }
    return QStringLiteral("%1 s (%2 s)").arg(timing.cpu, 0, 'f', 2).arg(timing.wall, 0, 'f', 2);
}

// Milliseconds of processor time per 1,000 entries: 3.0 s for 300,000 entries gives 3000 / 300 =
// 10.0 ms.
QString perThousand(const Timing& timing, int entries)
{
    return QStringLiteral("%1 ms").arg(timing.cpu * 1000 / (entries / 1000.0), 0, 'f', 1);
}

// The factor by which the time grows when the entries double, between two sizes.
double perDoubling(double before, double after, int entriesBefore, int entriesAfter)
{
    // Returns 0 when either time is not positive (a zero-time Timing) or the sizes do not grow; it
    // is printed as x0.00.
    if (before <= 0 || after <= 0 || entriesAfter <= entriesBefore) {
        return 0;
    }
    // Example: 10,000 to 40,000 entries with time going from 1.0 s to 4.4 s gives log2(4) = 2
    // doublings and 4.4^(1/2) = 2.10 per doubling.
    return std::pow(after / before, 1.0 / std::log2(double(entriesAfter) / entriesBefore));
}

// One row per entry count, filled in the order the sizes were sorted.
struct Row
{
    int entries = 0;
    qint64 bytes = 0;
    // The number of files the volume set was written as.
    int volumes = 0;
    Timing single;
    Timing set;
    Timing bsdtar;
};

} // namespace

int main(int argc, char** argv)
{
    // quietDebug is installed before anything runs, so it handles all messages from the extraction
    // code.
    qInstallMessageHandler(quietDebug);
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    // Drops the program's own path so only options remain.
    arguments.removeFirst();

    QList<int> sizes = kDefaultEntries;
    int volumeKiB = kDefaultVolumeKiB;
    QString folder;
    bool usage = false;
    // Parsing stops at the first unknown argument or at an option that lacks its value, and usage
    // is then printed.
    for (int i = 0; i < arguments.size() && !usage; ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--entries") && i + 1 < arguments.size()) {
            sizes.clear();
            // --entries replaces the whole default list; a part that is not a number becomes 0
            // through toInt and is rejected by the check below.
            for (const QString& size : arguments.at(++i).split(QLatin1Char(','))) {
                sizes.append(size.toInt());
            }
        } else if (argument == QLatin1String("--volume") && i + 1 < arguments.size()) {
            volumeKiB = arguments.at(++i).toInt();
        } else if (argument == QLatin1String("--folder") && i + 1 < arguments.size()) {
            folder = arguments.at(++i);
        } else {
            usage = true;
        }
    }
    // After sorting, first and last are the smallest and largest for the range check, and rows
    // grow in entries as perDoubling needs; a repeated size gives a factor of 0.
    std::sort(sizes.begin(), sizes.end());
    if (usage || sizes.isEmpty() || sizes.first() < 1 || sizes.last() > 2000000 || volumeKiB < 16) {
        out() << "usage: bench_rarentries [--entries N[,N...]] [--volume KiB] [--folder DIR]\n"
                 "  N from 1 to 2,000,000 (default 10000,20000,40000,80000,160000,300000),\n"
                 "  volumes of at least 16 KiB (default 256)"
              << Qt::endl;
        return 2;
    }
    // The bsdtar column and the peer goal are used only when bsdtar is found on the path.
    const bool withBsdtar = !QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty();
    // The working folder is created under the given folder or the system's temporary folder and
    // removed with everything in it when temporary is destroyed.
    QTemporaryDir temporary(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/fennow-bench")
                                             : folder + QStringLiteral("/fennow-bench"));
    if (!temporary.isValid()) {
        out() << "cannot create a working folder" << Qt::endl;
        return 1;
    }
    out() << "RAR 5 archives of small stored files, extracted by the extraction thread and by "
          << (withBsdtar ? "bsdtar -xf" : "no bsdtar (not installed)") << ", in "
          << temporary.path() << "\nprocessor time (wall time in brackets)" << Qt::endl;
    out() << QStringLiteral("%1 %2 | %3 %4 | %5 %6 | %7")
                 .arg(QStringLiteral("entries"), 9)
                 .arg(QStringLiteral("archive"), 9)
                 .arg(QStringLiteral("Fennow, one file"), 18)
                 .arg(QStringLiteral("per 1,000"), 10)
                 .arg(QStringLiteral("Fennow, volumes"), 18)
                 .arg(QStringLiteral("volumes"), 7)
                 .arg(QStringLiteral("bsdtar"))
          << Qt::endl;

    QList<Row> rows;
    bool ok = true;
    // Each size writes both archives, extracts them, and removes its work folder at the end, so
    // only one size is on disk at a time.
    for (int entries : qAsConst(sizes)) {
        Row row;
        row.entries = entries;
        const QString work = temporary.filePath(QString::number(entries));
        const QString single =
            writeArchive(work + QStringLiteral("/single"), QStringLiteral("many"), entries, 0)
                .value(0);
        const QStringList set = writeArchive(work + QStringLiteral("/set"), QStringLiteral("many"),
                                             entries, qint64(volumeKiB) * 1024);
        if (single.isEmpty() || set.isEmpty()) {
            out() << "cannot write the archives" << Qt::endl;
            return 1;
        }
        // The one-file archive's real length is passed to the extraction thread as its expected
        // size.
        row.bytes = QFileInfo(single).size();
        row.volumes = set.size();
        row.single = runFennow(single, row.bytes, work + QStringLiteral("/fennow"), entries);
        // Every volume is assumed to be as long as a full one, as while the
        // set downloads.
        row.set = runFennow(set.first(), qint64(volumeKiB) * 1024,
                            work + QStringLiteral("/fennow-set"), entries);
        // bsdtar extracts only the one-file archive, not the volume set.
        if (withBsdtar) {
            row.bsdtar = runBsdtar(single, work + QStringLiteral("/bsdtar"), entries);
        }
        // A failure is remembered but the loop goes on, so every size is still printed before the
        // final verdict.
        ok = ok && row.single.ok && row.set.ok && (!withBsdtar || row.bsdtar.ok);
        out() << QStringLiteral("%1 %2 | %3 %4 | %5 %6 | %7")
                     .arg(entries, 9)
                     .arg(QStringLiteral("%1 KiB").arg(row.bytes / 1024), 9)
                     .arg(seconds(row.single), 18)
                     .arg(perThousand(row.single, entries), 10)
                     .arg(seconds(row.set), 18)
                     .arg(row.volumes, 7)
                     .arg(withBsdtar
                              ? seconds(row.bsdtar) + QStringLiteral(", ") +
                                    perThousand(row.bsdtar, entries) + QStringLiteral(" per 1,000")
                              : QStringLiteral("-"))
              << Qt::endl;
        rows.append(row);
        QDir(work).removeRecursively();
    }

    // Each step shows where the time grows; the goal is on the whole range,
    // as single steps of a second or two swing with the machine's load.
    for (int i = 1; i < rows.size(); ++i) {
        const Row& a = rows.at(i - 1);
        const Row& b = rows.at(i);
        out() << QStringLiteral("%1 -> %2 entries: per doubling Fennow x%3 (volumes x%4)")
                     .arg(a.entries)
                     .arg(b.entries)
                     .arg(perDoubling(a.single.cpu, b.single.cpu, a.entries, b.entries), 0, 'f', 2)
                     .arg(perDoubling(a.set.cpu, b.set.cpu, a.entries, b.entries), 0, 'f', 2);
        if (withBsdtar) {
            out() << QStringLiteral(", bsdtar x%1")
                         .arg(perDoubling(a.bsdtar.cpu, b.bsdtar.cpu, a.entries, b.entries), 0, 'f',
                              2);
        }
        out() << Qt::endl;
    }
    bool fast = true;
    // A growth factor needs at least two sizes; with one, only the bsdtar ratio can fail the speed
    // goal.
    if (rows.size() > 1) {
        const Row& a = rows.first();
        const Row& b = rows.last();
        const double single = perDoubling(a.single.cpu, b.single.cpu, a.entries, b.entries);
        const double set = perDoubling(a.set.cpu, b.set.cpu, a.entries, b.entries);
        const bool grows = std::max(single, set) <= kDoublingGoal;
        fast = fast && grows;
        out() << QStringLiteral("%1 -> %2 entries: Fennow's time grows x%3 per doubling (volumes "
                                "x%4)")
                     .arg(a.entries)
                     .arg(b.entries)
                     .arg(single, 0, 'f', 2)
                     .arg(set, 0, 'f', 2);
        if (withBsdtar) {
            out() << QStringLiteral(", bsdtar's x%1")
                         .arg(perDoubling(a.bsdtar.cpu, b.bsdtar.cpu, a.entries, b.entries), 0, 'f',
                              2);
        }
        out() << QStringLiteral(" (goal <= x%1)  %2")
                     .arg(kDoublingGoal, 0, 'f', 1)
                     .arg(grows ? QStringLiteral("ok") : QStringLiteral("SLOW"))
              << Qt::endl;
    }
    if (withBsdtar) {
        const Row& largest = rows.last();
        // When bsdtar's time is 0 the ratio is set to 0 instead of dividing by zero.
        const double ratio = largest.bsdtar.cpu > 0 ? largest.single.cpu / largest.bsdtar.cpu : 0;
        const bool near = ratio <= kPeerGoal;
        fast = fast && near;
        out() << QStringLiteral("%1 entries: Fennow %2x bsdtar's time (goal <= %3x)  %4")
                     .arg(largest.entries)
                     .arg(ratio, 0, 'f', 2)
                     .arg(kPeerGoal, 0, 'f', 1)
                     .arg(near ? QStringLiteral("ok") : QStringLiteral("SLOW"))
              << Qt::endl;
    }
    // A failed or incomplete extraction exits with 1 before the speed verdict; a slow result also
    // exits with 1, and bad options exit with 2.
    if (!ok) {
        out() << "an extraction failed or did not write every entry" << Qt::endl;
        return 1;
    }
    return fast ? 0 : 1;
}
