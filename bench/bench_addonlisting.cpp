#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVector>

#include "addonfixture.h"
#include "baseplugin.h"
#include "benchsupport.h"
#include "mainwindow.h"
#include "panel/pluginscombobox.h"
#include "panel/pluginswidget.h"
#include "python/pythonhost.h"
#include "settings/definitions.h"
#include "style/fennowstyle.h"
#include "xbmc/xbmcplugin.h"

// One listing run of an add-on whose script delivers 1,000 entries: the first
// run of the process, which starts the interpreter, and further runs with the
// interpreter warm. Goal: a warm run under 100 ms.
// Then a large listing in the main window's add-on pane, with the real
// style: an add-on whose script delivers 10,000 entries with labels of 10 KB
// each is picked in the pane as a user does, and the longest stall of the
// window's event loop is measured from the pick until the listing shows, and
// for a filter typed and cleared. Goal: no stall of 200 ms or more.
namespace {

constexpr int kRounds = 7;
constexpr qint64 kGoalMs = 100;
constexpr int kLargeEntries = 10000;
constexpr int kLabelBytes = 10 * 1024;
constexpr qint64 kStallGoalMs = 200;
// The event loop's pulse: a stall shows as a longer gap between two beats.
constexpr int kBeatMs = 5;

const char* const kScript = R"py(
import sys
import xbmcgui
import xbmcplugin

handle = int(sys.argv[1])
for i in range(1000):
    item = xbmcgui.ListItem('Entry %d' % i, thumbnailImage='http://127.0.0.1:1/%d.png' % i)
    folder = i % 2 == 0
    url = sys.argv[0] + '?entry=%d' % i if folder else 'http://127.0.0.1:1/%d.mp4' % i
    xbmcplugin.addDirectoryItem(handle, url, item, folder)
xbmcplugin.endOfDirectory(handle)
)py";

// Half folders, half playable entries, each label 10 KB long.
QByteArray largeScript()
{
    return QStringLiteral(R"py(
import sys
import xbmcgui
import xbmcplugin

handle = int(sys.argv[1])
for i in range(%1):
    label = ('Entry %d ' % i).ljust(%2, 'x')
    folder = i % 2 == 0
    url = sys.argv[0] + '?entry=%d' % i if folder else 'http://127.0.0.1:1/%d.mp4' % i
    xbmcplugin.addDirectoryItem(handle, url, xbmcgui.ListItem(label), folder)
xbmcplugin.endOfDirectory(handle)
)py")
        .arg(kLargeEntries)
        .arg(kLabelBytes)
        .toUtf8();
}

// Runs the script as an activation does and reads the listing it gave.
qint64 listingRun(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    XbmcPlugin plugin(folder, QString(), QString());
    currentPlugin = &plugin;
    const bool ok = plugin.activate();
    int count = plugin.itemCount();
    for (int i = 0; i < count; ++i) {
        plugin.item(i);
    }
    const qint64 elapsed = timer.elapsed();
    currentPlugin = nullptr;
    if (!ok || count != 1000) {
        QTextStream(stderr) << "listing run failed: " << plugin.lastError() << ", " << count
                            << " entries\n";
        return -1;
    }
    return elapsed;
}

// The longest gap between two beats of the event loop while work runs, the
// work started from the event loop and followed by a second of idle loop
// (for the layouts and paints it left to do).
qint64 longestStall(const std::function<void()>& work)
{
    QElapsedTimer sinceBeat;
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout,
                     [&]() { longest = std::max(longest, sinceBeat.restart()); });
    beat.start(kBeatMs);
    sinceBeat.start();
    QEventLoop loop;
    QTimer::singleShot(50, &loop, [&]() {
        work();
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    });
    loop.exec();
    return longest;
}

QString verdict(qint64 stallMs)
{
    return stallMs < kStallGoalMs ? QStringLiteral("ok") : QStringLiteral("SLOW");
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString folder = testsupport::writeAddOn(dir.path(), QStringLiteral("thousand"), kScript);
    const qint64 cold = listingRun(folder);
    QVector<qint64> warm;
    for (int round = 0; round < kRounds; ++round) {
        warm.append(listingRun(folder));
    }
    if (cold < 0 || warm.contains(-1)) {
        return 1;
    }
    std::sort(warm.begin(), warm.end());
    const qint64 median = warm.at(kRounds / 2);
    out << "first listing run (interpreter start included): " << cold << " ms\n";
    out << "warm listing run, median of " << kRounds << ": " << median << " ms (best "
        << warm.first() << ", worst " << warm.last() << ")\n";
    out << "goal: warm run under " << kGoalMs << " ms: " << (median < kGoalMs ? "met" : "MISSED")
        << "\n";
    out.flush();

    installApplicationStyle();
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::Home.setValue(home.filePath(QStringLiteral("home")));
    testsupport::writeAddOn(home.filePath(QStringLiteral("home/Plugins")),
                            QStringLiteral("video.large"), largeScript());
    MainWindow* window = MainWindow::instance();
    window->resize(974, 644);
    window->show();
    PluginsWidget* pane = window->addOnPane();
    auto* listing = pane->findChild<QListView*>(QStringLiteral("lvCategories"));
    auto* search = pane->findChild<QLineEdit*>(QStringLiteral("leSearch"));
    QElapsedTimer shown;
    const qint64 open = longestStall([&]() {
        shown.start();
        pane->picker()->setCurrentIndex(1);
        shown.restart();
    });
    const int rows = listing->model()->rowCount();
    const qint64 typed = longestStall([&]() { search->setText(QStringLiteral("7")); });
    int visible = 0;
    for (int row = 0; row < rows; ++row) {
        visible += listing->isRowHidden(row) ? 0 : 1;
    }
    const qint64 cleared = longestStall([&]() { search->clear(); });
    const qint64 scrolled = longestStall([&]() { listing->scrollToBottom(); });

    out << "listing of " << kLargeEntries << " entries with " << kLabelBytes / 1024
        << " KB labels in the add-on pane (" << rows << " rows); goal: every stall under "
        << kStallGoalMs << " ms\n";
    out << "  longest stall while it is opened and shown: " << open << " ms  " << verdict(open)
        << "\n";
    out << "  longest stall for a filter typed (" << visible << " rows left): " << typed << " ms  "
        << verdict(typed) << "\n";
    out << "  longest stall for the filter cleared: " << cleared << " ms  " << verdict(cleared)
        << "\n";
    out << "  longest stall for a scroll to the end: " << scrolled << " ms  " << verdict(scrolled)
        << "\n";
    const bool met = median < kGoalMs && rows == kLargeEntries &&
                     std::max({open, typed, cleared, scrolled}) < kStallGoalMs;
    MainWindow::destroyInstance();
    return met ? 0 : 2;
}
