#include <algorithm>
#include <cstdio>
#include <ctime>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include "benchsupport.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "rarfixturewriter.h"
#include "settings/definitions.h"
#include "style/fennowstyle.h"
#include "task/dlmanager.h"
#include "task/dltask.h"

// A RAR archive of --entries N small files downloaded (from a local file
// link) and extracted the program's whole way, in the main window with the
// real style: download list, scheduler, task, extraction thread. It measures the
// longest time the window's thread does not turn its event loop (goal: under
// 100 ms) and the CPU time that thread spends from the start of the download
// until the item lists every extracted file, or, past the item's listing
// bound, until the extraction ends (goal: under one second up to 40,000
// files, 25 ms per 1,000 files above), then saves the list and reads it back
// as the next start does: the item must come back with all its files. bsdtar
// extracts the same archive for comparison. Without arguments it runs itself
// at 10,000 and 40,000 files: the window's thread may take at most 4.5 times
// as long for four times the files.
namespace {

constexpr int kMaxEntries = 99999;
constexpr qint64 kStallGoalMs = 100;
constexpr qint64 kBookkeepingGoalMs = 1000;
constexpr int kBookkeepingGoalFiles = 40000;
constexpr int kSmallRun = 10000;
constexpr int kLargeRun = 40000;
constexpr double kGrowthGoal = 4.5;
constexpr int kTickMs = 5;
constexpr int kTimeoutMs = 600000;

qint64 threadCpuMs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString verdict(bool ok)
{
    return ok ? QStringLiteral("ok") : QStringLiteral("SLOW");
}

QString perThousand(double ms, int files)
{
    return QStringLiteral("%1 ms per 1,000 files").arg(ms * 1000 / qMax(1, files), 0, 'f', 1);
}

QString writeArchive(const QString& folder, int entries)
{
    testsupport::RarFixtureWriter writer(testsupport::RarFixtureWriter::Format::Rar5);
    for (int i = 0; i < entries; ++i) {
        const QByteArray number = QByteArray::number(i);
        writer.addFile("files/" + QByteArray(5 - number.size(), '0') + number + ".txt",
                       "entry " + number + "\n");
    }
    QDir().mkpath(folder);
    return writer.write(folder, QStringLiteral("many")).value(0);
}

// bsdtar's time for the same complete archive, wall and processor time.
void runBsdtar(const QString& archive, const QString& folder, int entries)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty()) {
        out() << "bsdtar is not installed: no comparison" << Qt::endl;
        return;
    }
    const BsdtarRun run = extractWithBsdtar(archive, folder);
    const qint64 wallMs = qRound64(run.wallSeconds * 1000);
    if (run.status != 0) {
        out() << "bsdtar -xf failed with status " << run.status << Qt::endl;
        return;
    }
    out() << "bsdtar -xf of the same archive: " << wallMs << " ms (" << perThousand(wallMs, entries)
          << "), CPU " << qRound64(run.cpuSeconds * 1000) << " ms" << Qt::endl;
    QDir(folder).removeRecursively();
}

// Runs this benchmark at each size in a process of its own, so that each
// starts as the program does; compares the window thread's CPU times.
int runSizes(const QString& program)
{
    QList<qint64> cpu;
    bool ok = true;
    for (int entries : {kSmallRun, kLargeRun}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, {QStringLiteral("--entries"), QString::number(entries)});
        if (!run.waitForFinished(kTimeoutMs + 120000)) {
            run.kill();
            run.waitForFinished();
        }
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
        out() << output;
        out().flush();
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("CPU (\\d+) ms")).match(output);
        ok = ok && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
             match.hasMatch();
        cpu.append(match.hasMatch() ? match.captured(1).toLongLong() : -1);
    }
    if (cpu.first() <= 0 || cpu.last() <= 0) {
        out() << "a run did not end" << Qt::endl;
        return 1;
    }
    const double growth = double(cpu.last()) / double(cpu.first());
    out() << QStringLiteral("window's thread: %1 files take %2 times the CPU of %3 files (goal <= "
                            "%4)  %5")
                 .arg(kLargeRun)
                 .arg(growth, 0, 'f', 2)
                 .arg(kSmallRun)
                 .arg(kGrowthGoal, 0, 'f', 1)
                 .arg(verdict(growth <= kGrowthGoal))
          << Qt::endl;
    return ok && growth <= kGrowthGoal ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    int entries = 0;
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--entries")) {
        entries = arguments.at(2).toInt();
    }
    if (arguments.size() != 1 && (arguments.size() != 3 || entries <= 0 || entries > kMaxEntries)) {
        out() << "usage: bench_largearchive [--entries N], N from 1 to 99999" << Qt::endl;
        return 2;
    }
    if (arguments.size() == 1) {
        return runSizes(app.applicationFilePath());
    }
    installApplicationStyle();
    const QString downloads = home.filePath(QStringLiteral("downloads/"));
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    settings::LocalSettings_VideoFolder.setValue(downloads);
    settings::LocalSettings_AutoPlay.setValue(false);
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::Home.setValue(home.filePath(QStringLiteral("home")));

    const QString archive = writeArchive(home.filePath(QStringLiteral("source")), entries);
    if (archive.isEmpty()) {
        out() << "cannot write the archive" << Qt::endl;
        return 1;
    }
    out() << "archive of " << entries << " files, " << QFileInfo(archive).size() / 1024 << " KiB"
          << Qt::endl;

    MainWindow* window = MainWindow::instance();
    DownloadCollectionModel* model = window->downloadModel();
    DLManager* manager = window->downloadManager();
    window->resize(974, 644);
    window->show();
    QApplication::processEvents();

    model->addUrls({QUrl::fromLocalFile(archive)}, false);
    TreeItem* item = model->getItem(model->index(0, 0));

    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    qint64 longestStallAtMs = 0;
    qint64 allListedMs = -1;
    qint64 extractionEndedMs = -1;
    qint64 cpuAtStart = 0;
    qint64 cpuAtListed = 0;
    qint64 cpuAtEnd = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (gap > longestStall) {
            longestStall = gap;
            longestStallAtMs = clock.elapsed();
        }
        if (allListedMs < 0 && item->extractedFileName().size() >= entries) {
            allListedMs = clock.elapsed();
            cpuAtListed = threadCpuMs();
        }
    });
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The task hands every file over before it ends.
        if (extractionEndedMs >= 0) {
            loop.quit();
        }
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);

    clock.start();
    cpuAtStart = threadCpuMs();
    sinceTick.start();
    tick.start();
    manager->startLoad();
    QTimer::singleShot(0, manager, &DLManager::startLoad);
    const QList<DLTask*> tasks = manager->findChildren<DLTask*>();
    if (tasks.size() != 1) {
        out() << "no task was started" << Qt::endl;
        return 1;
    }
    // The task is retired once its extraction has ended.
    QObject::connect(tasks.constFirst(), &QObject::destroyed, [&] {
        extractionEndedMs = clock.elapsed();
        cpuAtEnd = threadCpuMs();
    });
    loop.exec();
    tick.stop();

    const int listed = item->extractedFileName().size();
    if (extractionEndedMs < 0 || item->status() != Complete) {
        out() << "the download or its extraction did not end: " << listed << " files listed"
              << Qt::endl;
        return 1;
    }
    // Past the item's listing bound the files beyond it are extracted but
    // not listed: the work counts until the extraction ends.
    const bool allListed = allListedMs >= 0;
    const qint64 bookkeepingMs = (allListed ? cpuAtListed : cpuAtEnd) - cpuAtStart;
    const qint64 goalMs =
        kBookkeepingGoalMs * qMax(entries, kBookkeepingGoalFiles) / kBookkeepingGoalFiles;
    const bool fast = longestStall < kStallGoalMs && bookkeepingMs < goalMs;
    if (allListed) {
        out() << "all " << listed << " files listed " << allListedMs << " ms after the start ("
              << perThousand(allListedMs, entries) << "), the task retired after "
              << extractionEndedMs << " ms" << Qt::endl;
    } else {
        out() << listed << " of " << entries << " files listed (the item's list is full), the "
              << "extraction ended " << extractionEndedMs << " ms after the start ("
              << perThousand(extractionEndedMs, entries) << ")" << Qt::endl;
    }
    out() << "window's thread: longest stall " << longestStall << " ms at " << longestStallAtMs
          << " ms (goal < " << kStallGoalMs << "), CPU " << bookkeepingMs << " ms, "
          << perThousand(bookkeepingMs, entries) << " (goal < " << goalMs << ")  " << verdict(fast)
          << Qt::endl;
    runBsdtar(archive, home.filePath(QStringLiteral("bsdtar")), entries);

    QElapsedTimer saving;
    saving.start();
    const bool saved = model->saveToFile();
    const qint64 saveMs = saving.elapsed();
    QElapsedTimer reading;
    reading.start();
    bool whole = false;
    {
        DownloadCollectionModel reloaded;
        const qint64 readMs = reading.elapsed();
        const TreeItem* back = reloaded.getItem(reloaded.index(0, 0));
        whole = saved && reloaded.rowCount() == 1 && back->status() == Complete &&
                back->extractedFileName() == item->extractedFileName();
        out() << "list saved in " << saveMs << " ms ("
              << QFileInfo(DownloadCollectionModel::savedListPath()).size() / 1024
              << " KiB), read back in " << readMs << " ms: "
              << (whole ? QStringLiteral("the item and its files came back")
                        : QStringLiteral("NOT READ BACK WHOLE"))
              << Qt::endl;
    }
    MainWindow::destroyInstance();
    return fast && whole ? 0 : 1;
}
