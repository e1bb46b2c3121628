// A page whose answer sets many cookies: prints for each number the longest
// time the window's thread answered nothing while the page came and showed
// its cookies, in Fennow's scripted browser (with the shared cookie jar) and
// in a bare QWebPage, each beside the same answer whose headers are no
// cookies, and how many cookies each kept.

#include <algorithm>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include "benchsupport.h"
#include "browser/dlstrategywebview.h"
#include "network/sharedcookiejar.h"
#include "serverthread.h"
#include "settings/storagemanager.h"
#include "testhttpserver.h"
#include "windowstall.h"

using testsupport::HttpRoute;

namespace {

// What one case may take before it counts as stuck.
const int kCaseLimitMs = 120000;
// The window's longest hold for an answer with cookies may be this much
// longer than for the same answer without them.
const double kGoalRatio = 1.5;
// How often the window's thread is looked at.
const int kTickMs = 1;

// The page tells how many cookies it sees in its title and, in Fennow, to
// its job.
const QByteArray kPage = "<html><head><title>asking</title></head><body><script>"
                         "var seen = document.cookie ? document.cookie.split(';').length : 0;"
                         "document.title = 'cookies ' + seen;"
                         "if (window.globalObj) { globalObj.ErrorHappened(7, document.title); }"
                         "</script></body></html>";

// The page with headers "Set-Cookie: c<i>=v<i>; Path=/", some 35 bytes a line, or
// the same headers under another name.
HttpRoute pageSetting(int cookies, bool asCookies)
{
    HttpRoute route = HttpRoute::ok(kPage);
    const QByteArray name = asCookies ? "Set-Cookie" : "X-Set-Cookie";
    for (int i = 0; i < cookies; ++i) {
        route.withHeader(name,
                         "c" + QByteArray::number(i) + "=v" + QByteArray::number(i) + "; Path=/");
    }
    return route;
}

// A QWebPage of its own, with Qt's own cookie jar and none of the
// program's classes.
Stall bareEngine(const QUrl& page)
{
    QWebPage web;
    return measureStall(kTickMs, kCaseLimitMs, [&](std::function<void(const QString&)> done) {
        QObject::connect(web.mainFrame(), &QWebFrame::titleChanged, [done](const QString& title) {
            if (title.startsWith(QLatin1String("cookies"))) {
                done(title);
            }
        });
        web.mainFrame()->load(page);
    });
}

// The page as the link of a job in Fennow's scripted browser, its cookies
// in the shared jar, which starts empty.
Stall fennowPage(const QUrl& page)
{
    sharedCookieJar.setAllCookies({});
    DLStrategyWebView job;
    const Stall stall =
        measureStall(kTickMs, kCaseLimitMs, [&](std::function<void(const QString&)> done) {
            QObject::connect(
                &job, &DLStrategyWebView::ErrorHappened, [done](int code, const QString& text) {
                    done(code == 7 ? text : QStringLiteral("failed, code %1").arg(code));
                });
            job.start(page, QString());
        });
    job.stopAll();
    sharedCookieJar.setAllCookies({});
    return stall;
}

struct Row
{
    int cookies = 0;
    Stall bareCookies;
    Stall bareNone;
    Stall fennowCookies;
    Stall fennowNone;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    useFoldersOf(home, true);
    QApplication app(argc, argv);
    qInstallMessageHandler(quietDebug);
    settings::StorageManager::instance()->loadAll();

    std::vector<int> counts = {50, 500, 5000, 20000};
    int runs = 5;
    // The bare engine reads the cookies in time that grows with the square
    // of their number (some 145 s for 20,000 here): measured once, and only
    // up to this many.
    int bareUpTo = 5000;
    // One case alone, to look at it with a profiler.
    QString only;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--cookies")) {
            counts = numbersIn(arguments.at(i + 1));
        } else if (arguments.at(i) == QLatin1String("--runs")) {
            runs = std::max(1, arguments.at(i + 1).toInt());
        } else if (arguments.at(i) == QLatin1String("--bare-up-to")) {
            bareUpTo = arguments.at(i + 1).toInt();
        } else if (arguments.at(i) == QLatin1String("--only")) {
            only = arguments.at(i + 1);
        }
    }

    const testsupport::ServerThread server([&counts](testsupport::TestHttpServer& server) {
        for (const int cookies : counts) {
            const QByteArray number = QByteArray::number(cookies);
            server.setRoute("/cookies-" + number, pageSetting(cookies, true));
            server.setRoute("/none-" + number, pageSetting(cookies, false));
        }
    });

    out() << "Longest stall of the window's thread (of its processor time), the least of " << runs
          << " runs (the bare engine: one run, up to " << bareUpTo
          << " cookies), for a page whose answer sets so many cookies (some 35 bytes a "
             "line), and for the same answer whose headers are no cookies; the jar keeps "
          << SharedCookieJar::kMaxCookiesPerHost << " cookies a host\n"
          << "cookies | bare engine, cookies | no cookies | ratio | Fennow, cookies | "
             "no cookies | ratio\n";
    out().flush();
    std::vector<Row> rows;
    for (const int cookies : counts) {
        const QString number = QString::number(cookies);
        Row row;
        row.cookies = cookies;
        // The cases take turns, so that a change in the machine's load falls
        // on all of them alike.
        for (int round = 0; round < runs; ++round) {
            const auto run = [&](const char* name, Stall& best, const std::function<Stall()>& one) {
                runCase(only, name, best, one);
            };
            if (round == 0 && cookies <= bareUpTo) {
                run("bare", row.bareCookies,
                    [&] { return bareEngine(server.url("/cookies-" + number)); });
                run("bare-none", row.bareNone,
                    [&] { return bareEngine(server.url("/none-" + number)); });
            }
            run("fennow", row.fennowCookies,
                [&] { return fennowPage(server.url("/cookies-" + number)); });
            run("fennow-none", row.fennowNone,
                [&] { return fennowPage(server.url("/none-" + number)); });
        }
        out() << cookies << " | " << cell(row.bareCookies) << " | " << cell(row.bareNone) << " | "
              << ratio(row.bareCookies, row.bareNone) << " | " << cell(row.fennowCookies) << " | "
              << cell(row.fennowNone) << " | " << ratio(row.fennowCookies, row.fennowNone) << "\n";
        out().flush();
        rows.push_back(row);
    }

    const auto goal = std::find_if(rows.cbegin(), rows.cend(),
                                   [](const Row& row) { return row.cookies == 5000; });
    if (goal == rows.cend()) {
        return 0;
    }
    const bool met =
        goal->fennowCookies.ms <= kGoalRatio * std::max<qint64>(goal->fennowNone.ms, 1);
    out() << "goal (at 5000 cookies, Fennow's stall within " << kGoalRatio
          << " times the same answer's without cookies): " << (met ? "met" : "missed") << "\n";
    return met ? 0 : 1;
}
