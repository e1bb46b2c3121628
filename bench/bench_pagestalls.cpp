// Loads the pages that once held the window's thread longest or took the
// most memory, each as the only page of a link, and prints for each the
// longest time the window answered nothing and the program's peak growth.

#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVariantMap>

#include "benchsupport.h"
#include "browser/dlstrategywebview.h"
#include "browser/dlwebview.h"
#include "browser/pagememorywatch.h"
#include "browser/scriptwatchdog.h"
#include "eventloopgaps.h"
#include "picturefixture.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "testhttpserver.h"

using testsupport::HttpRoute;

namespace {

// The bounds the pages must keep to: no longer than a script may run, and
// the little it takes to stop it. A page that works is held to the window
// thread's processor time, which a busy machine draws out on the clock; a
// page that waits is held to the clock.
const qint64 kGoalStallMs = ScriptWatchdog::kTimeLimitMs + 200;
const qint64 kGoalGrowth = PageMemoryWatch::kDefaultBound;
// A page that does not end its link is watched this long.
const int kWatchMs = 6500;

struct PageCase
{
    const char* name;
    QByteArray path;
    // Whether nobody sees the page: the site's script keeps it in the
    // hidden window. Else no strategy handles it and it is shown.
    bool unseen;
    // Whether it holds the window by waiting rather than working.
    bool waits;
};

// The peak of the program's resident memory, read on a thread of its own,
// so that what a stalled window's thread takes counts too.
class ResidentPeak
{
public:
    ResidentPeak()
        : m_peak(PageMemoryWatch::residentBytes())
        , m_thread([this] {
            while (!m_stop) {
                const qint64 now = PageMemoryWatch::residentBytes();
                qint64 peak = m_peak;
                while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {}
    ~ResidentPeak()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 peak() const { return m_peak; }

private:
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QByteArray page(const QByteArray& body)
{
    return "<html><head><title>file</title></head><body>" + body + "</body></html>";
}

const QByteArray kSlices = "<script>function work() {"
                           "    var end = Date.now() + 1700; while (Date.now() < end) {}"
                           "    setTimeout(work, 0); }"
                           "work();</script>";

void setRoutes(testsupport::TestHttpServer& server)
{
    server.setRoute("/picture", HttpRoute::ok(page("<img src=\"/huge.png\">")));
    server.setRoute("/huge.png", HttpRoute::ok(testsupport::pngOf(20000, 20000), "image/png"));
    server.setRoute("/canvas", HttpRoute::ok(page("<script>"
                                                  "var c = document.createElement('canvas');"
                                                  "c.width = 16384; c.height = 16384;"
                                                  "var x = c.getContext('2d');"
                                                  "if (x) { x.fillRect(0, 0, 16384, 16384); }"
                                                  "</script>")));
    server.setRoute("/endless.gif", testsupport::endlessPictureRoute(80 * 1024 * 1024));
    server.setRoute("/stream", HttpRoute::ok(page("<img src=\"/endless.gif\">")));
    HttpRoute never = HttpRoute::ok("never", "text/plain");
    never.held = true;
    server.setRoute("/never", never);
    server.setRoute("/synchronous", HttpRoute::ok(page("<script>"
                                                       "for (var i = 0; i < 3; ++i) {"
                                                       "    var r = new XMLHttpRequest();"
                                                       "    r.open('GET', '/never', false);"
                                                       "    try { r.send(); } catch (e) {} }"
                                                       "</script>")));
    server.setRoute("/slices", HttpRoute::ok(page(kSlices)));
    server.setRoute("/frames", HttpRoute::ok(page("<iframe src=\"/slices\"></iframe>"
                                                  "<iframe src=\"/slices\"></iframe>")));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    QApplication app(argc, argv);
    settings::StorageManager::instance()->loadAll();
    settings::RemoteSettings_TimeoutForStrategy.setValue(5);
    QTextStream out(stdout);

    testsupport::TestHttpServer server;
    if (!server.listen(QHostAddress(QStringLiteral("127.0.0.1")))) {
        out << "bench_pagestalls: the local server does not listen\n";
        return 1;
    }
    setRoutes(server);
    const QString quietScript = home.filePath(QStringLiteral("quiet.js"));
    QFile script(quietScript);
    if (!script.open(QIODevice::WriteOnly) || script.write("// nothing to do here\n") < 0) {
        out << "bench_pagestalls: cannot write " << quietScript << "\n";
        return 1;
    }
    script.close();

    // The desktop paints a shown window; so does this.
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<DLWebView*>(widget) != nullptr && widget->isVisible()) {
                widget->repaint();
            }
        }
    });
    painter.start(100);

    const PageCase cases[] = {
        {"picture of 20000 x 20000 pixels (48 KB), shown", "/picture", false, false},
        {"canvas of 16384 x 16384 pixels, shown", "/canvas", false, false},
        {"endless picture at 80 MB/s, until the hang guard", "/stream", true, false},
        {"3 synchronous requests that are never answered, unseen", "/synchronous", true, true},
        {"work in 1.7 s slices, unseen", "/slices", true, false},
        {"work in 1.7 s slices in two frames, unseen", "/frames", true, false},
    };
    bool met = true;
    out << "page | longest stall (of processor time) | peak growth | goal (stall of processor "
           "time for work, on the clock for waits < "
        << kGoalStallMs << " ms, growth < " << kGoalGrowth / (1024 * 1024) << " MiB)\n";
    for (const PageCase& pageCase : cases) {
        settings::SiteStrategies.setValue(
            pageCase.unseen ? QVariantMap{{QStringLiteral("127.0.0.1"), quietScript}}
                            : QVariantMap());
        const qint64 before = PageMemoryWatch::residentBytes();
        auto* job = new DLStrategyWebView;
        bool ended = false;
        QObject::connect(job, &DLStrategyWebView::ErrorHappened, [&ended] { ended = true; });
        QObject::connect(job,
                         QOverload<const QString&, bool>::of(&DLStrategyWebView::StartDownload),
                         [&ended] { ended = true; });
        qint64 stall = 0;
        qint64 cpuStall = 0;
        qint64 growth = 0;
        {
            const ResidentPeak peak;
            const testsupport::EventLoopGaps gaps(5);
            QElapsedTimer clock;
            clock.start();
            job->start(server.url(QString::fromLatin1(pageCase.path)), QString());
            while (!ended && clock.elapsed() < kWatchMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            stall = gaps.longestMs();
            cpuStall = gaps.longestCpuMs();
            growth = peak.peak() - before;
        }
        job->stopAll();
        job->deleteLater();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        server.releaseHeld();
        const bool caseMet =
            (pageCase.waits ? stall : cpuStall) < kGoalStallMs && growth < kGoalGrowth;
        met = met && caseMet;
        out << pageCase.name << " | " << stall << " ms (" << cpuStall << " ms) | "
            << growth / (1024 * 1024) << " MiB | " << (caseMet ? "met" : "missed") << "\n";
        out.flush();
    }
    out << (met ? "goal met\n" : "goal missed\n");
    return met ? 0 : 1;
}
