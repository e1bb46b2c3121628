/*
 * Fills a download model with 10,000 items and times five explicit saves with the auto-save delay
 * at 0, then sets the delay to 100 ms and, for five single status changes, measures the longest
 * turn of the event loop while the scheduled save runs. A last explicit save follows before the
 * model is destroyed. Five fresh models are then built and each construction is timed; the last
 * one must read back exactly 10,000 rows. The medians are printed against the goals.
 */
#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include "benchsupport.h"
#include "model/downloadcollectionmodel.h"

// Saving the download list at exit and reading it at start-up, for a list of
// 10,000 items. Goal: each well under one second. And the save a few seconds
// after a change: the longest the event loop (the window) is held up by it,
// goal under 200 ms.
namespace {

constexpr int kItems = 10000;
constexpr int kRounds = 5;
constexpr qint64 kGoalMs = 1000;
constexpr qint64 kHoldGoalMs = 200;
// The wait in longestHoldByAutoSave is four times this, 400 ms, so the save scheduled by a change
// has time to fire within it.
constexpr int kAutoSaveDelayForBenchMs = 100;

void fill(DownloadCollectionModel& model)
{
    QList<QUrl> urls;
    urls.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        urls.append(
            QUrl(QStringLiteral("http://www.files.example/folder/file-%1.part01.rar").arg(i)));
    }
    model.addUrls(urls, false);
    // The statuses repeat every five rows: row 7 gets Complete and row 9 gets Downloading.
    const int statuses[] = {Queued, Complete, Paused, Failed, Downloading};
    for (int row = 0; row < kItems; ++row) {
        TreeItem* item = model.getItem(model.index(row, 0));
        item->assignStatus(statuses[row % 5]);
        item->setActualURL(QStringLiteral("http://cdn.files.example/d/%1/file.rar").arg(row));
        item->setSize(734003200 + row);
        item->setSizeCurrDownl(367001600 + row);
        item->setPercentDWL(50);
        item->setDownloadedFileName(
            QStringLiteral("/home/user/Videos/file-%1.part01.rar").arg(row));
        item->setExtractedFileName({QStringLiteral("/home/user/Videos/movie-%1.mkv").arg(row),
                                    QStringLiteral("/home/user/Videos/readme-%1.txt").arg(row)});
        item->setArchive1stVolumeFilename(
            QStringLiteral("/home/user/Videos/file-%1.part01.rar").arg(row));
    }
}

// With five rounds this returns the third of the sorted values; for an even count it takes the
// upper middle one.
qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString verdict(qint64 ms, qint64 goal = kGoalMs)
{
    return ms < goal ? QStringLiteral("ok") : QStringLiteral("SLOW");
}

// Changes one item and runs the event loop until the save it schedules has
// been handed on; returns the longest gap between two turns of the loop.
qint64 longestHoldByAutoSave(DownloadCollectionModel& model, int round)
{
    // The record carries only the item's id and the new status, Paused, and is handed to
    // on_statusChange as a status change would be.
    ItemDC record;
    record.setId(model.getItem(model.index(round, 0))->id());
    record.assignStatus(Paused);
    model.on_statusChange(record);

    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer turn;
    // With an interval of 0 the timer fires on every turn of the loop, so the time between two
    // timeouts is how long one turn took; restart returns that time and starts the next.
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTurn.restart()); });
    QEventLoop loop;
    QTimer::singleShot(kAutoSaveDelayForBenchMs * 4, &loop, &QEventLoop::quit);
    // Started just before the loop, so the first gap is counted from the change too.
    sinceTurn.start();
    turn.start();
    loop.exec();
    return longest;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    useFoldersOf(home, false);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QVector<qint64> saves;
    QVector<qint64> holds;
    QVector<qint64> loads;
    int rowsRead = 0;
    {
        DownloadCollectionModel model;
        // With the delay at 0 the explicit saves are timed without an auto-save pending.
        model.setAutoSaveDelay(0);
        fill(model);
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (!model.saveToFile()) {
                out << "saving the list failed\n";
                return 1;
            }
            saves.append(timer.elapsed());
        }
        model.setAutoSaveDelay(kAutoSaveDelayForBenchMs);
        for (int round = 0; round < kRounds; ++round) {
            // Each round changes a different row, 0 to 4.
            holds.append(longestHoldByAutoSave(model, round));
        }
        // The exit save waits for the last one written on the side.
        model.saveToFile();
    }
    // Only the constructor is timed; rowsRead keeps the row count of the last model read.
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        DownloadCollectionModel model;
        loads.append(timer.elapsed());
        rowsRead = model.rowCount();
    }
    if (rowsRead != kItems) {
        out << "read " << rowsRead << " items instead of " << kItems << "\n";
        return 1;
    }

    const qint64 save = median(saves);
    const qint64 hold = median(holds);
    const qint64 load = median(loads);
    out << "saved list of " << kItems << " items ("
        << QFileInfo(DownloadCollectionModel::savedListPath()).size() / 1024 << " KiB), median of "
        << kRounds << " rounds, goal under " << kGoalMs << " ms each\n";
    out << "  save at exit: " << save << " ms  " << verdict(save) << "\n";
    out << "  save after a change, window held up: " << hold << " ms  "
        << verdict(hold, kHoldGoalMs) << " (goal under " << kHoldGoalMs << " ms)\n";
    out << "  load: " << load << " ms  " << verdict(load) << "\n";
    // The verdicts are only printed: the exit status is 0 whatever the times, and 1 only for a
    // failed save or a wrong row count.
    return 0;
}
