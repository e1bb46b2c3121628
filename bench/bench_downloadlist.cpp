#include <algorithm>
#include <functional>

#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QListView>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include "addonfixture.h"
#include "benchsupport.h"
#include "dialogs/addlinks.h"
#include "downloadlist/downloadcollectiontreeview.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "panel/pluginscombobox.h"
#include "panel/pluginswidget.h"
#include "settings/definitions.h"
#include "style/fennowstyle.h"
#include "testhttpserver.h"

// The download list in the main window, with the real style, holding 10,000
// items of which 50 download: each update batch (speed, bytes and percentage
// of the 50, as the downloads report them ten times a second) is applied and
// the repaint it causes is done; then the whole visible list is repainted;
// then every row is cancelled at once. Then the commands on long lists:
// Cleanup of 5,000 completed rows among 10,000, the link dialog with 10,000
// links, Pause and Resume of every row of 10,000 while two of them download,
// 100,000 links of a second start added to a list of 10,000, and the CPU the
// program uses while it waits with those 110,000 items queued behind
// downloads that hold the download limit. Goals: 16 ms for a batch and for a
// full repaint, 0.5 s for each command, 1 s for the 100,000 links, under 1%
// of a core while idle.
namespace {

constexpr int kItems = 10000;
constexpr int kDownloading = 50;
constexpr int kBatches = 100; // ten seconds of updates
constexpr int kFullRepaints = 50;
constexpr qint64 kGoalUs = 16000;
// Commands on the whole list: Cancel, Cleanup, the link dialog, Pause, Resume.
constexpr qint64 kCommandGoalUs = 500000;
constexpr int kDialogLinks = 10000;
constexpr int kAddedLinks = 100000;
constexpr qint64 kAddGoalUs = 1000000;
constexpr int kIdleSeconds = 10;
// Of one core, while nothing changes.
constexpr double kIdleGoalPercent = 1.0;
constexpr int kRunningLimit = 2;
constexpr int kFailed = 3;
constexpr qint64 kFileSize = 734003200;
constexpr int kAddOnEntries = 100;

// An add-on whose listing, open in the add-on pane, shows playable entries:
// the pane marks those already in the download list.
QByteArray addOnScript()
{
    return QStringLiteral(R"py(
import sys
import xbmcgui
import xbmcplugin

handle = int(sys.argv[1])
for i in range(%1):
    item = xbmcgui.ListItem('Clip %d' % i)
    xbmcplugin.addDirectoryItem(handle, 'http://127.0.0.1:1/clip-%d.mp4' % i, item, False)
xbmcplugin.endOfDirectory(handle)
)py")
        .arg(kAddOnEntries)
        .toUtf8();
}

// Counts the list's paint events and the area they cover.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    qint64 area = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                area += qint64(rect.width()) * rect.height();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Half of the downloads at the top of the list (on screen), half spread
// through the rest.
QVector<int> downloadingRows()
{
    QVector<int> rows;
    for (int i = 0; i < kDownloading / 2; ++i) {
        rows.append(i);
    }
    for (int i = 0; rows.size() < kDownloading; ++i) {
        const int row = kDownloading + (i * 397) % (kItems - kDownloading);
        if (!rows.contains(row)) {
            rows.append(row);
        }
    }
    return rows;
}

QList<QUrl> links(const QString& pattern, int count)
{
    QList<QUrl> urls;
    urls.reserve(count);
    for (int i = 0; i < count; ++i) {
        urls.append(QUrl(pattern.arg(i % 97).arg(i)));
    }
    return urls;
}

// kItems rows after the rows already there; running(row) tells which
// download (the others are complete).
void fill(DownloadCollectionModel& model, const std::function<bool(int)>& running)
{
    const int first = model.rowCount();
    model.addUrls(links(QStringLiteral("http://host%1.example/videos/movie-%2.mkv"), kItems),
                  false);
    for (int row = 0; row < kItems; ++row) {
        TreeItem* item = model.getItem(model.index(first + row, 0));
        const bool downloading = running(row);
        item->assignStatus(downloading ? Downloading : Complete);
        item->assignPlay(downloading ? PlayWaiting : PlayReady);
        item->setSize(kFileSize);
        item->setSizeCurrDownl(downloading ? 0 : kFileSize);
        item->setPercentDWL(downloading ? 0 : 100);
        item->setDownloadedFileName(QStringLiteral("/home/user/Movies/movie-%1.mkv").arg(row));
    }
}

// Runs the event loop for a while.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, at most ms.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// User and system CPU time of the process.
qint64 cpuUs()
{
    return qRound64(cpuSeconds(RUSAGE_SELF) * 1e6);
}

int countStatus(const DownloadCollectionModel& model, int status)
{
    int count = 0;
    for (const TreeItem* item : model.getItem(QModelIndex())->children()) {
        count += item->status() == status ? 1 : 0;
    }
    return count;
}

// Wall-clock and CPU time of one command and the events it leaves to
// handle: on a loaded machine the CPU time tells the work apart from the
// wait for a core.
struct Timing
{
    qint64 us = 0;
    qint64 cpuUs = 0;
};

Timing timed(const std::function<void()>& command)
{
    const qint64 cpuBefore = cpuUs();
    QElapsedTimer timer;
    timer.start();
    command();
    QApplication::processEvents();
    return {timer.nsecsElapsed() / 1000, cpuUs() - cpuBefore};
}

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qint64 maximum(const QVector<qint64>& values)
{
    return *std::max_element(values.begin(), values.end());
}

QString verdict(qint64 us, qint64 goalUs = kGoalUs)
{
    return us < goalUs ? QStringLiteral("ok") : QStringLiteral("SLOW");
}

QString ms(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 2) + QStringLiteral(" ms");
}

QString ms(const Timing& timing)
{
    return ms(timing.us) + QStringLiteral(" (CPU ") + ms(timing.cpuUs) + QLatin1Char(')');
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    QApplication app(argc, argv);
    installApplicationStyle();
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    settings::LocalSettings_VideoFolder.setValue(home.filePath(QStringLiteral("downloads")));
    settings::LocalSettings_MaximumNumberLoads.setValue(kRunningLimit);
    settings::LocalSettings_UnlimitedLabel.setValue(false);
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::Home.setValue(home.filePath(QStringLiteral("home")));
    testsupport::writeAddOn(home.filePath(QStringLiteral("home/Plugins")),
                            QStringLiteral("video.bench"), addOnScript());
    QTextStream out(stdout);

    MainWindow* window = MainWindow::instance();
    DownloadCollectionModel* model = window->downloadModel();
    const QVector<int> rows = downloadingRows();
    fill(*model, [&rows](int row) { return rows.contains(row); });
    auto* view = window->findChild<DownloadCollectionTreeView*>(QStringLiteral("listUrls"));
    // The add-on pane stays closed until the idle phase: the list keeps the
    // width its figures were always measured at.
    auto* paneButton = window->findChild<QAbstractButton*>(QStringLiteral("tbPluginsWidget"));
    paneButton->click();
    window->resize(974, 644);
    window->show();
    for (int i = 0; i < 20 && !view->viewport()->isVisible(); ++i) {
        QApplication::processEvents();
    }
    QApplication::processEvents();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);

    QVector<int> ids;
    for (int row : rows) {
        ids.append(model->getItem(model->index(row, 0))->id());
    }

    QVector<qint64> batches;
    for (int batch = 1; batch <= kBatches; ++batch) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < ids.size(); ++i) {
            ItemDC record;
            record.setId(ids.at(i));
            record.setSpeed(800.0 + batch + i);
            model->on_speedChange(record);
            record.setSizeCurrDownl(kFileSize / kBatches * batch - i);
            model->on_sizeCurrDownlChange(record);
        }
        QApplication::processEvents();
        batches.append(timer.nsecsElapsed() / 1000);
    }
    const int batchPaints = counter.paints;
    const qint64 viewportArea = qint64(view->viewport()->width()) * view->viewport()->height();
    const double paintedShare =
        batchPaints > 0 ? double(counter.area) / batchPaints / double(viewportArea) : 0.0;

    QVector<qint64> repaints;
    for (int round = 0; round < kFullRepaints; ++round) {
        QElapsedTimer timer;
        timer.start();
        view->viewport()->repaint();
        repaints.append(timer.nsecsElapsed() / 1000);
    }

    // Delete on the whole list: every row leaves at once.
    settings::LocalSettings_ShowCancelWarning.setValue(false);
    view->selectAll();
    const Timing cancel = timed([view] { view->on_ItemCancel(); });
    const int rowsLeft = model->rowCount();

    // Cleanup with every other row complete: 5,000 runs of one row.
    fill(*model, [](int row) { return row % 2 == 1; });
    const Timing cleanup = timed([window] { window->on_clearButton_clicked(); });
    const int cleanupLeft = model->rowCount();

    // The link dialog, from its construction to its first paint.
    const QList<QUrl> dialogLinks =
        links(QStringLiteral("http://host%1.example/videos/clip-%2.mkv"), kDialogLinks);
    const Timing dialog = timed([&dialogLinks, window] {
        AddLinks links(dialogLinks, window);
        links.show();
        QApplication::processEvents();
    });

    // The downloads from here on come from a local server whose answers
    // stall, two at a time (the limit), the rest wait queued.
    testsupport::TestHttpServer server;
    server.listen(QHostAddress::LocalHost);
    testsupport::HttpRoute stalling;
    stalling.patternLength = kFileSize;
    stalling.stallAfter = 1000;
    stalling.withHeader("Content-Type", "application/octet-stream");
    server.setRoute("/stall.bin", stalling);
    // As a second start hands them over, one a line.
    const auto stallingLinks = [&server](const QString& query, int count) {
        QStringList lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i) {
            lines.append(server.url(QStringLiteral("/stall.bin")).toString() + query.arg(i));
        }
        return lines.join(QLatin1Char('\n'));
    };

    // Pause of every row of 10,000 while two of them download, then Resume
    // of every row: the Pause button with all rows selected, twice.
    view->selectAll();
    view->on_ItemCancel();
    window->startOnMessage(stallingLinks(QStringLiteral("?p=%1"), kItems));
    const bool pauseLimitReached =
        waitFor([&] { return countStatus(*model, Downloading) == kRunningLimit; }, 60000);
    view->selectAll();
    const Timing pause = timed([window] { window->on_pauseButton_clicked(); });
    const int pausedRows = countStatus(*model, Paused);
    const Timing resume = timed([window] { window->on_pauseButton_clicked(); });
    const int resumedRows = model->rowCount() - countStatus(*model, Paused);

    // A second start hands over 100,000 links while the list holds 10,000
    // complete rows.
    view->selectAll();
    view->on_ItemCancel();
    fill(*model, [](int) { return false; });
    const QString message = stallingLinks(QStringLiteral("?n=%1"), kAddedLinks);
    const Timing add = timed([window, &message] { window->startOnMessage(message); });
    const int addedRows = model->rowCount() - kItems;

    // Idle: the two downloads hold the limit and stall, nothing changes.
    // At the end of the list a few failed items are due for their restart,
    // which waits for a free slot.
    const unsigned int longAgo = unsigned(QDateTime::currentSecsSinceEpoch() - 60);
    for (int row = model->rowCount() - kFailed; row < model->rowCount(); ++row) {
        TreeItem* item = model->getItem(model->index(row, 0));
        item->assignStatus(Failed);
        item->assignPlay(PlayFailed);
        item->setWaiting(10);
        item->setTimeMark(longAgo);
    }
    const bool limitReached =
        waitFor([&] { return countStatus(*model, Downloading) == kRunningLimit; }, 60000);
    // The add-on's listing open beside the list, as the user left it.
    paneButton->click();
    window->addOnPane()->picker()->setCurrentIndex(1);
    auto* listing = window->addOnPane()->findChild<QListView*>(QStringLiteral("lvCategories"));
    const bool listingOpen = listing && listing->model()->rowCount() == kAddOnEntries;
    // The save that the changes so far call for is made now: a few seconds
    // after the first of them, it would fall into the idle seconds or not as
    // the machine's speed has it.
    model->saveToFile();
    runFor(1000);
    QElapsedTimer idleTimer;
    idleTimer.start();
    const qint64 cpuBefore = cpuUs();
    runFor(kIdleSeconds * 1000);
    const double idlePercent =
        100.0 * double(cpuUs() - cpuBefore) / double(idleTimer.nsecsElapsed() / 1000);

    out << "download list of " << kItems << " items, " << kDownloading
        << " downloading; goal under " << ms(kGoalUs) << " each\n";
    out << "  update batch (" << kBatches << ", " << batchPaints << " repaints of "
        << QString::number(paintedShare * 100, 'f', 0) << "% of the list each): median "
        << ms(median(batches)) << ", slowest " << ms(maximum(batches)) << "  "
        << verdict(maximum(batches)) << "\n";
    out << "  full repaint (" << kFullRepaints << "): median " << ms(median(repaints))
        << ", slowest " << ms(maximum(repaints)) << "  " << verdict(maximum(repaints)) << "\n";
    out << "commands on long lists; goal under " << ms(kCommandGoalUs) << " each\n";
    out << "  cancel of every row of " << kItems << " (" << rowsLeft << " left): " << ms(cancel)
        << "  " << verdict(cancel.us, kCommandGoalUs) << "\n";
    out << "  cleanup of " << kItems / 2 << " complete rows among " << kItems << " (" << cleanupLeft
        << " left): " << ms(cleanup) << "  " << verdict(cleanup.us, kCommandGoalUs) << "\n";
    out << "  link dialog with " << kDialogLinks << " links: " << ms(dialog) << "  "
        << verdict(dialog.us, kCommandGoalUs) << "\n";
    const QString pauseNote = pauseLimitReached ? QString() : QStringLiteral(", NOT REACHED");
    out << "  pause of every row of " << kItems << " (" << pausedRows << " paused" << pauseNote
        << "): " << ms(pause) << "  " << verdict(pause.us, kCommandGoalUs) << "\n";
    out << "  resume of every row of " << kItems << " (" << resumedRows
        << " continued): " << ms(resume) << "  " << verdict(resume.us, kCommandGoalUs) << "\n";
    out << "  " << kAddedLinks << " links of a second start added to " << kItems << " rows ("
        << addedRows << " added): " << ms(add) << "  " << verdict(add.us, kAddGoalUs)
        << " (goal under " << ms(kAddGoalUs) << ")\n";
    out << "  idle with " << model->rowCount() << " items, " << countStatus(*model, Downloading)
        << " downloading at the limit, " << countStatus(*model, Failed)
        << " failed due for a restart, an add-on listing of " << kAddOnEntries << " entries open"
        << (listingOpen ? QString() : QStringLiteral(" (NOT OPEN)"))
        << (limitReached ? QString() : QStringLiteral(" (NOT REACHED)")) << ": "
        << QString::number(idlePercent, 'f', 2) << "% of a core over " << kIdleSeconds << " s  "
        << (idlePercent < kIdleGoalPercent ? QStringLiteral("ok") : QStringLiteral("BUSY"))
        << " (goal under " << kIdleGoalPercent << "%)\n";
    MainWindow::destroyInstance();
    return 0;
}
