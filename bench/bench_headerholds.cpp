// Answers with many headers, to a page's request and to a download: prints
// for each the longest time the window's thread answered nothing, in Fennow
// and in the bare layers beneath it (Qt's network alone, and a QWebPage with
// none of the program's guards), and how each grows with the headers. The
// bare engine's synchronous request runs in a process of its own: with many
// headers, Qt's own bound on it takes that process down.

#include <algorithm>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include "benchsupport.h"
#include "browser/dlstrategywebview.h"
#include "childprocess.h"
#include "downloadendobserver.h"
#include "downloader/downloader.h"
#include "serverthread.h"
#include "settings/storagemanager.h"
#include "testhttpserver.h"
#include "utilities/utilities.h"
#include "windowstall.h"

using testsupport::HttpRoute;

namespace {

using Downloader = download::Downloader<download::speed_readable_tag, 1>;

// What one case may take before it counts as stuck: Qt alone takes minutes
// over a hundred thousand headers on a busy machine.
const int kCaseLimitMs = 600000;
// Past this number of headers a case runs once unless runs are asked for:
// each run takes minutes.
const int kManyHeaders = 30000;
// Fennow may hold the window this much longer than the bare layer beneath
// it, at the largest number of headers.
const double kGoalRatio = 1.5;
// How often the window's thread is looked at.
const int kTickMs = 5;

// An answer whose headers are "X-Filler-<i>: x", some 19 bytes each.
HttpRoute withHeaders(HttpRoute route, int headers)
{
    for (int i = 0; i < headers; ++i) {
        route.withHeader("X-Filler-" + QByteArray::number(i), "x");
    }
    return route;
}

// Asks for the answer with headers, at once or synchronously, and tells how
// it went in its title and, in Fennow, to its job.
QByteArray askingPage(int headers, bool synchronous)
{
    const QByteArray last = "X-Filler-" + QByteArray::number(headers - 1);
    return "<html><head><title>asking</title></head><body><script>"
           "function report(text) {"
           "    document.title = text;"
           "    if (window.globalObj) { globalObj.ErrorHappened(7, text); } }"
           "function outcome(request) {"
           "    return request.status !== 200 ? 'failed'"
           "         : request.getResponseHeader('" +
           last +
           "') === 'x' ? 'whole' : 'cut'; }"
           "var request = new XMLHttpRequest();"
           "request.open('GET', '/answer-" +
           QByteArray::number(headers) + "', " + (synchronous ? "false" : "true") +
           ");"
           "request.onload = function () { if (request.readyState === 4) { "
           "    report(outcome(request)); } };"
           "request.onerror = function () { report('failed'); };"
           "try { request.send(); } catch (e) { report('failed'); }" +
           (synchronous ? QByteArray("report(outcome(request));") : QByteArray()) +
           "</script></body></html>";
}

// Qt's network alone fetches the answer and reads it.
Stall qtAlone(const QUrl& url)
{
    QNetworkAccessManager manager;
    return measureStall(kTickMs, kCaseLimitMs, [&](std::function<void(const QString&)> done) {
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, [reply, done] {
            reply->readAll();
            done(reply->error() == QNetworkReply::NoError ? QStringLiteral("whole")
                                                          : QStringLiteral("failed"));
            reply->deleteLater();
        });
    });
}

// A QWebPage of its own, with none of the program's classes.
Stall bareEngine(const QUrl& page)
{
    QWebPage web;
    return measureStall(kTickMs, kCaseLimitMs, [&](std::function<void(const QString&)> done) {
        QObject::connect(web.mainFrame(), &QWebFrame::titleChanged, [done](const QString& title) {
            if (!title.isEmpty() && title != QLatin1String("asking")) {
                done(title);
            }
        });
        web.mainFrame()->load(page);
    });
}

// The page in Fennow's scripted browser.
Stall fennowPage(const QUrl& page)
{
    DLStrategyWebView job;
    const Stall stall =
        measureStall(kTickMs, kCaseLimitMs, [&](std::function<void(const QString&)> done) {
            QObject::connect(&job, &DLStrategyWebView::ErrorHappened,
                             [done](int, const QString& text) { done(text); });
            job.start(page, QString());
        });
    job.stopAll();
    return stall;
}

// Fennow's downloader fetches the file.
Stall fennowDownload(const QUrl& url, const QString& folder)
{
    QNetworkAccessManager manager;
    std::unique_ptr<DownloadEndObserver> observer;
    Downloader downloader(nullptr);
    downloader.SetTargetFolder(folder);
    downloader.SetDuplicateNamePolicy(Downloader::ReplaceDuplicate);
    downloader.SetTotalSize(1024);
    return measureStall(kTickMs, kCaseLimitMs, [&](std::function<void(const QString&)> done) {
        observer = std::make_unique<DownloadEndObserver>([done](bool ok, const QString&) {
            done(ok ? QStringLiteral("whole") : QStringLiteral("failed"));
        });
        downloader.SetObserver(observer.get());
        downloader.Start(url, &manager, QStringLiteral("file.bin"));
    });
}

// The bare engine's synchronous request, in a process of its own that runs
// this one again: a stall it measured, or none where it died.
Stall bareEngineAlone(const QUrl& page)
{
    const testsupport::ChildRun run =
        testsupport::runChild(QStringLiteral("bare-sync ") + page.toString());
    Stall stall;
    if (run.exitCode != 0) {
        stall.outcome = kDied;
        return stall;
    }
    stall.ms = run.values.value(QStringLiteral("ms")).toLongLong();
    stall.cpuMs = run.values.value(QStringLiteral("cpuMs")).toLongLong();
    stall.outcome = run.values.value(QStringLiteral("outcome"));
    return stall;
}

// Fennow's case ended where the bare layer's died, or held the window within
// the goal of the bare layer's time.
bool withinGoal(const Stall& fennow, const Stall& bare)
{
    if (fennow.ms < 0 || fennow.outcome == QLatin1String("stuck")) {
        return false;
    }
    return bare.outcome == kDied || fennow.ms <= kGoalRatio * bare.ms;
}

struct Row
{
    int headers = 0;
    Stall qt;
    Stall bareAsync;
    Stall fennowAsync;
    Stall bareSync;
    Stall fennowSync;
    Stall download;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    QApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    settings::StorageManager::instance()->loadAll();

    QString alone;
    if (testsupport::isChildRun(argc, argv, &alone)) {
        const Stall stall = bareEngine(QUrl(alone.section(QLatin1Char(' '), 1)));
        testsupport::printChildValue(QStringLiteral("ms"), QString::number(stall.ms));
        testsupport::printChildValue(QStringLiteral("cpuMs"), QString::number(stall.cpuMs));
        testsupport::printChildValue(QStringLiteral("outcome"), stall.outcome);
        return 0;
    }

    std::vector<int> counts = {1000, 3000, 10000, 30000, 60000, 100000};
    int runs = 3;
    bool runsAsked = false;
    // One case alone, to look at it with a profiler.
    QString only;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--headers")) {
            counts = numbersIn(arguments.at(i + 1));
        } else if (arguments.at(i) == QLatin1String("--runs")) {
            runs = std::max(1, arguments.at(i + 1).toInt());
            runsAsked = true;
        } else if (arguments.at(i) == QLatin1String("--only")) {
            only = arguments.at(i + 1);
        }
    }

    const testsupport::ServerThread server([&counts](testsupport::TestHttpServer& server) {
        for (const int headers : counts) {
            const QByteArray number = QByteArray::number(headers);
            server.setRoute("/answer-" + number,
                            withHeaders(HttpRoute::ok("ok", "text/plain"), headers));
            server.setRoute("/async-" + number, HttpRoute::ok(askingPage(headers, false)));
            server.setRoute("/sync-" + number, HttpRoute::ok(askingPage(headers, true)));
            server.setRoute(
                "/file-" + number,
                withHeaders(HttpRoute::ok(QByteArray(1024, 'f'), "application/octet-stream"),
                            headers));
        }
    });
    const QString folder = home.filePath(QStringLiteral("downloads"));

    out() << "Longest stall of the window's thread (of its processor time), the least of " << runs
          << " runs (" << (runsAsked ? runs : 1) << " past " << kManyHeaders
          << " headers); an answer's headers are some 19 bytes each, " << utilities::kMaxHeaderBytes
          << " bytes of them at most are taken\n"
          << "headers | Qt's rebuild alone | bare engine, asynchronous | Fennow | ratio | "
             "bare engine, synchronous | Fennow | ratio | Fennow's download | ratio to Qt "
             "alone\n";
    out().flush();
    std::vector<Row> rows;
    for (const int headers : counts) {
        const QString number = QString::number(headers);
        Row row;
        row.headers = headers;
        // The cases take turns, so that a change in the machine's load falls
        // on all of them alike.
        const int rounds = runsAsked || headers <= kManyHeaders ? runs : 1;
        for (int round = 0; round < rounds; ++round) {
            const auto run = [&](const char* name, Stall& best, const std::function<Stall()>& one) {
                runCase(only, name, best, one);
            };
            run("qt", row.qt, [&] { return qtAlone(server.url("/file-" + number)); });
            run("bare-async", row.bareAsync,
                [&] { return bareEngine(server.url("/async-" + number)); });
            run("fennow-async", row.fennowAsync,
                [&] { return fennowPage(server.url("/async-" + number)); });
            run("bare-sync", row.bareSync,
                [&] { return bareEngineAlone(server.url("/sync-" + number)); });
            run("fennow-sync", row.fennowSync,
                [&] { return fennowPage(server.url("/sync-" + number)); });
            run("download", row.download,
                [&] { return fennowDownload(server.url("/file-" + number), folder); });
        }
        out() << headers << " | " << cell(row.qt) << " | " << cell(row.bareAsync) << " | "
              << cell(row.fennowAsync) << " | " << ratio(row.fennowAsync, row.bareAsync) << " | "
              << cell(row.bareSync) << " | " << cell(row.fennowSync) << " | "
              << ratio(row.fennowSync, row.bareSync) << " | " << cell(row.download) << " | "
              << ratio(row.download, row.qt) << "\n";
        out().flush();
        rows.push_back(row);
    }

    out() << "growth per step | Qt alone | bare asynchronous | Fennow | bare synchronous | "
             "Fennow | Fennow's download\n";
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row& a = rows[i - 1];
        const Row& b = rows[i];
        out() << a.headers << " -> " << b.headers << " | x" << ratio(b.qt, a.qt) << " | x"
              << ratio(b.bareAsync, a.bareAsync) << " | x" << ratio(b.fennowAsync, a.fennowAsync)
              << " | x" << ratio(b.bareSync, a.bareSync) << " | x"
              << ratio(b.fennowSync, a.fennowSync) << " | x" << ratio(b.download, a.download)
              << "\n";
    }
    const Row& largest = rows.back();
    const bool met = withinGoal(largest.fennowAsync, largest.bareAsync) &&
                     withinGoal(largest.fennowSync, largest.bareSync) &&
                     withinGoal(largest.download, largest.qt);
    out() << "goal (at " << largest.headers << " headers, Fennow within " << kGoalRatio
          << " times the bare layer's stall, or whole where the bare layer died): "
          << (met ? "met" : "missed") << "\n";
    return met ? 0 : 1;
}
