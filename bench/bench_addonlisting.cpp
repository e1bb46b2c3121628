#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include "addonfixture.h"
#include "baseplugin.h"
#include "python/pythonhost.h"
#include "xbmc/xbmcplugin.h"

// One listing run of an add-on whose script delivers 1,000 entries: the first
// run of the process, which starts the interpreter, and further runs with the
// interpreter warm. Goal: a warm run under 100 ms.
namespace {

constexpr int kRounds = 7;
constexpr qint64 kGoalMs = 100;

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

} // namespace

int main(int argc, char* argv[])
{
    // No window is shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = testsupport::writeAddOn(dir.path(), QStringLiteral("thousand"), kScript);
    QTextStream out(stdout);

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
    return median < kGoalMs ? 0 : 2;
}
