// Cuts the synchronous requests of many pages, whose answers come at every
// moment of the cut, and stops the scripts of many pages, in worker
// processes of its own, idle and with every core busy; counts the workers
// that died or hung. A worker is this program started with --worker.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include "benchsupport.h"
#include "browser/dlstrategywebview.h"
#include "browser/dlwebview.h"
#include "serverthread.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "testhttpserver.h"

using testsupport::HttpRoute;

namespace {

// One row of the result table: a label to print and the key a worker gets after --worker.
struct Case
{
    const char* name;
    // runWorker chooses how the answer server behaves, and which page it serves, by comparing this
    // key.
    const char* key;
};

// Each case runs twice in main, first with the machine idle and then with every core busy, in this
// order.
const Case kCases[] = {
    {"synchronous requests answered at once, cut", "at-once"},
    {"synchronous requests answered in 1 ms, cut", "in-1-ms"},
    {"synchronous requests answered in 20 ms, cut", "in-20-ms"},
    {"synchronous requests answered at once with 3,000 headers, cut", "headers"},
    {"scripts in slices and many short ones, stopped", "stopped"},
};

// A worker with no new page for this long hangs.
const int kStuckMs = 60000;
// Pages a worker runs before the next one takes over.
const int kPagesPerWorker = 20;

// Every served page is this minimal HTML document with the given body inside.
QByteArray page(const QByteArray& body)
{
    return "<html><head><title>file</title></head><body>" + body + "</body></html>";
}

// Asks synchronously until a request fails, and tells whether every answer
// before it came whole.
QByteArray asking(const QUrl& answer)
{
    // The script repeats synchronous requests until one throws or returns something other than
    // "ok", then reports through ErrorHappened with code 7; runWorker expects "7 answered,
    // NetworkError", meaning at least one whole answer and then a network error.
    return page("<script>var answered = 0, ended = '';"
                "while (!ended) {"
                "    var request = new XMLHttpRequest();"
                "    request.open('GET', '" +
                answer.toEncoded() +
                "', false);"
                "    try {"
                "        request.send();"
                "        if (request.responseText === 'ok') { ++answered; }"
                "        else { ended = 'a cut answer'; }"
                "    } catch (e) { ended = e.name; } }"
                "globalObj.ErrorHappened(7, (answered > 0 ? 'answered, ' : 'none answered, ') +"
                "    ended);</script>");
}

// Works in slices past its budget, and starts many short scripts besides:
// its scripts are stopped and it is shown.
const QByteArray kStopped = page("<script>function work() {"
                                 "    var end = Date.now() + 700; while (Date.now() < end) {}"
                                 "    for (var i = 0; i < 20; ++i) { setTimeout(function () {}, 0); }"
                                 "    setTimeout(work, 0); }"
                                 "work();</script>");

// Runs the given number of pages one after another, each in a new DLStrategyWebView, and prints
// one line starting with "page" per page; runCase counts progress from those lines.
int runWorker(const QString& key, int pages)
{
    QTextStream out(stdout);
    // The /answer route lives on its own server thread, apart from the server below that serves
    // the page.
    const testsupport::ServerThread answers([&key](testsupport::TestHttpServer& server) {
        // The answer comes from a different port than the page, so the cross-origin header is
        // needed for the script to read responseText.
        HttpRoute answer =
            HttpRoute::ok("ok", "text/plain").withHeader("Access-Control-Allow-Origin", "*");
        // A low byte rate spreads the answer over time, so a cut can land while it is still
        // arriving; the 20 ms case uses an even lower rate.
        if (key == QLatin1String("in-1-ms")) {
            answer.bytesPerSecond = 1000;
        } else if (key == QLatin1String("in-20-ms")) {
            answer.bytesPerSecond = 50;
        } else if (key == QLatin1String("headers")) {
            // 3,000 filler headers make each answer large even though its body is still "ok".
            for (int i = 0; i < 3000; ++i) {
                answer.withHeader("X-Filler-" + QByteArray::number(i), "x");
            }
        }
        server.setRoute("/answer", answer);
    });
    testsupport::TestHttpServer server;
    // If listening fails the worker exits normally with status 2, so the parent counts it neither
    // as a death nor as a hang.
    if (!server.listen(QHostAddress(QStringLiteral("127.0.0.1")))) {
        return 2;
    }
    const bool stopped = key == QLatin1String("stopped");
    server.setRoute("/page", HttpRoute::ok(stopped ? kStopped
                                                   : asking(answers.url(QStringLiteral("/answer")))));

    // A new job for each page: it is created here and destroyed at the end of the iteration.
    for (int i = 0; i < pages; ++i) {
        DLStrategyWebView job;
        QString result;
        QObject::connect(&job, &DLStrategyWebView::ErrorHappened,
                         [&result](int code, const QString& text) {
                             result = QStringLiteral("%1 %2").arg(code).arg(text);
                         });
        job.start(server.url(QStringLiteral("/page")), QString());
        QElapsedTimer clock;
        clock.start();
        bool shown = false;
        // Events are pumped 20 ms at a time until the job reports or kStuckMs passes; with no
        // report, result stays empty and the page is printed as wrong.
        while (result.isEmpty() && clock.elapsed() < kStuckMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // In the stopped case, success means a DLWebView window has become visible; it is
            // closed at once and recorded as "shown".
            if (stopped) {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* window = qobject_cast<DLWebView*>(widget);
                    if (window != nullptr && window->isVisible()) {
                        shown = true;
                        window->close();
                    }
                }
                if (shown) {
                    result = QStringLiteral("shown");
                }
            }
        }
        // Stops whatever the job still has running before it is destroyed.
        job.stopAll();
        const bool expected = result == (stopped ? QStringLiteral("shown")
                                                 : QStringLiteral("7 answered, NetworkError"));
        out << (expected ? "page ok" : "page wrong: " + result) << "\n";
        out.flush();
        // processEvents here runs outside an event loop, so objects scheduled with deleteLater
        // would pile up page after page; this deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

// Totals for one case, summed over all its workers.
struct Tally
{
    int pages = 0;
    int wrong = 0;
    int deaths = 0;
    int hangs = 0;
};

// Owned by a unique_ptr in runCase's list, so the raw pointer the signal handlers capture keeps
// its address while the vector grows.
struct Worker
{
    QProcess process;
    QElapsedTimer sinceLastPage;
    QTimer watch;
    // batch is how many pages this worker was given; done is how many "page" lines it has printed
    // so far.
    int batch = 0;
    int done = 0;
    // Set before the kill, so the crash that follows is counted as a hang and not also as a death.
    bool hung = false;
};

// Runs workers for one case until pages have been done, workers at a time.
// What a worker that died or hung left undone goes to another, until the
// case's workers have died or hung as often as it has pages.
Tally runCase(const QString& program, const QString& key, int pages, int workers)
{
    Tally tally;
    int assigned = 0;
    std::vector<std::unique_ptr<Worker>> running;
    QEventLoop loop;
    // Starts workers until the running count is full, every page is assigned, or deaths plus hangs
    // reach the page count; with 100 pages and 4 workers, four batches of 20 start, and a fifth
    // starts when one finishes.
    const auto startWorkers = [&] {
        while (static_cast<int>(running.size()) < workers && assigned < pages &&
               tally.deaths + tally.hangs < pages) {
            auto worker = std::make_unique<Worker>();
            Worker* w = worker.get();
            w->batch = qMin(kPagesPerWorker, pages - assigned);
            assigned += w->batch;
            // Worker stderr is discarded; only stdout carries results.
            w->process.setStandardErrorFile(QProcess::nullDevice());
            w->sinceLastPage.start();
            QObject::connect(&w->process, &QProcess::readyReadStandardOutput, [w, &tally] {
                while (w->process.canReadLine()) {
                    const QByteArray line = w->process.readLine().trimmed();
                    if (!line.startsWith("page")) {
                        continue;
                    }
                    w->sinceLastPage.restart();
                    ++w->done;
                    ++tally.pages;
                    if (line != "page ok") {
                        ++tally.wrong;
                        out() << "  " << QString::fromUtf8(line) << "\n";
                    }
                }
            });
            // Checks every second; a worker that prints no page line for 90 s (kStuckMs plus 30 s)
            // is killed. The margin lets the worker's own 60 s limit per page run out first.
            QObject::connect(&w->watch, &QTimer::timeout, [w, &tally] {
                if (w->sinceLastPage.elapsed() > kStuckMs + 30000 &&
                    w->process.state() == QProcess::Running) {
                    ++tally.hangs;
                    w->hung = true;
                    w->process.kill();
                }
            });
            w->watch.start(1000);
            QObject::connect(&w->process,
                             QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                             [w, &tally, &assigned, &loop](int, QProcess::ExitStatus status) {
                                 w->watch.stop();
                                 if (status == QProcess::CrashExit && !w->hung) {
                                     ++tally.deaths;
                                 }
                                 assigned -= w->batch - w->done;
                                 loop.quit();
                             });
            w->process.start(program, {QStringLiteral("--worker"), key, QStringLiteral("--pages"),
                                       QString::number(w->batch)});
            running.push_back(std::move(worker));
        }
    };
    startWorkers();
    while (!running.empty()) {
        loop.exec();
        // Finished workers are erased here, after loop.exec returns, not inside the finished
        // handler, which still runs within the QProcess being deleted.
        for (auto worker = running.begin(); worker != running.end();) {
            worker = (*worker)->process.state() == QProcess::NotRunning ? running.erase(worker)
                                                                        : std::next(worker);
        }
        startWorkers();
    }
    return tally;
}

// Keeps every core busy while it lives.
class BusyCores
{
public:
    BusyCores()
    {
        // hardware_concurrency may return 0, so at least one spinner is started.
        const unsigned cores = qMax(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_spinners.emplace_back([this] {
                // A relaxed load is enough: the flag is the only data shared between the threads.
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores()
    {
        // The flag must be set before the joins, otherwise each join would wait forever on a
        // spinning thread.
        m_stop = true;
        for (std::thread& spinner : m_spinners) {
            spinner.join();
        }
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_spinners;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    int pages = 100;
    // By default half the ideal thread count, at least one.
    int workers = qMax(1, QThread::idealThreadCount() / 2);
    QString workerCase;
    // Only options followed by a value are read; a trailing option without a value is ignored.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--pages")) {
            pages = qMax(1, arguments.at(++i).toInt());
        } else if (arguments.at(i) == QLatin1String("--workers")) {
            workers = qMax(1, arguments.at(++i).toInt());
        } else if (arguments.at(i) == QLatin1String("--worker")) {
            workerCase = arguments.at(++i);
        }
    }
    if (!workerCase.isEmpty()) {
        qInstallMessageHandler(quietDebug);
        settings::StorageManager::instance()->loadAll();
        settings::RemoteSettings_TimeoutForStrategy.setValue(30);
        const QString quietScript = home.filePath(QStringLiteral("quiet.js"));
        QFile script(quietScript);
        if (!script.open(QIODevice::WriteOnly) || script.write("// nothing to do here\n") < 0) {
            return 2;
        }
        script.close();
        settings::SiteStrategies.setValue(QVariantMap{{QStringLiteral("127.0.0.1"), quietScript}});
        return runWorker(workerCase, pages);
    }

    out() << "case | load | pages | wrong results | deaths | hangs | minutes (goal: no "
             "death, no hang, no wrong result)\n";
    out().flush();
    bool met = true;
    // The BusyCores object lives only for one case's iteration, so the spinning threads stop once
    // that row is printed.
    for (const bool busy : {false, true}) {
        for (const Case& pageCase : kCases) {
            std::unique_ptr<BusyCores> load;
            if (busy) {
                load = std::make_unique<BusyCores>();
            }
            QElapsedTimer clock;
            clock.start();
            const Tally tally = runCase(QCoreApplication::applicationFilePath(),
                                        QString::fromLatin1(pageCase.key), pages, workers);
            // The goal is met only if no case in either load had a wrong result, a death or a
            // hang.
            met = met && tally.wrong == 0 && tally.deaths == 0 && tally.hangs == 0;
            out() << pageCase.name << " | " << (busy ? "every core busy" : "idle") << " | "
                  << tally.pages << " | " << tally.wrong << " | " << tally.deaths << " | "
                  << tally.hangs << " | " << QString::number(clock.elapsed() / 60000.0, 'f', 1)
                  << "\n";
            out().flush();
        }
    }
    out() << (met ? "goal met\n" : "goal missed\n");
    return met ? 0 : 1;
}
