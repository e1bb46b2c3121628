#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QMutex>
#include <QNetworkCacheMetaData>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QWaitCondition>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest>

#include "accounts/siteaccounts.h"
#include "browser/dlstrategywebview.h"
#include "browser/dlwebcache.h"
#include "browser/dlwebview.h"
#include "browser/jsreply.h"
#include "browser/pagemedia.h"
#include "browser/pagememorywatch.h"
#include "browser/pagenetworkaccess.h"
#include "browser/pagesampler.h"
#include "browser/picturebounds.h"
#include "browser/picturereply.h"
#include "browser/scriptedpage.h"
#include "browser/scriptwatchdog.h"
#include "browser/strategylinks.h"
#include "compressedbody.h"
#include "eventloopgaps.h"
#include "log/logger.h"
#include "logcapture.h"
#include "mediaplugins.h"
#include "modalwatcher.h"
#include "network/pictureheader.h"
#include "network/sharedcookiejar.h"
#include "picturefixture.h"
#include "rarfixturewriter.h"
#include "residentgrowth.h"
#include "serverthread.h"
#include "settings/definitions.h"
#include "settings/storagemanager.h"
#include "sharedcore.h"
#include "sites/sitescripts.h"
#include "temporarysetting.h"
#include "testhttpserver.h"
#include "utilities/utilities.h"
#include "visiblewindows.h"

using download::PictureHeader;
using testsupport::compressed;
using testsupport::Compression;
using testsupport::HttpRequest;
using testsupport::HttpRoute;
using utilities::ErrorCode;

namespace {

// Page loads and scripts are slow on a busy machine; results are waited for,
// never slept for. The sanitizers make every step some times slower.
#if defined(__SANITIZE_ADDRESS__)
const int kResultTimeout = 90000;
#else
const int kResultTimeout = 30000;
#endif
// What a script's answer may add to the process. The address sanitizer
// keeps freed memory aside for a while, so there the process grows by much
// of what passes through it.
#if defined(__SANITIZE_ADDRESS__)
const int kMaxGrowthMiB = 512;
#else
const int kMaxGrowthMiB = 128;
#endif

// An answer that once cost eleven times its size on its way to the callback.
const int kLargeAnswerMiB = 16;

const QByteArray kFileBody = QByteArray("\x00\x01\x02\x03 not a page ", 16).repeated(20);
// Where a page's move is redirected off the web.
const char kRedirectedDocument[] = "data:text/html,redirected";
// One transparent pixel.
const QByteArray kPicture =
    QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

QByteArray hostPage(const QByteArray& extra = QByteArray())
{
    return "<html><head><title>host</title></head><body><p>Your file</p>"
           "<a id=\"file\" href=\"/file.bin\">download</a>" +
           extra + "</body></html>";
}

// Without the desktop's media plug-ins the engine plays nothing anyway, so
// a page's audio and video are tested with them.
const char kNoMediaPlugins[] = "the media plug-ins (gstreamer1.0-plugins-base and -good) could "
                               "not be fetched with apt-get download";

// A page's audio and video of every kind of address, its own site's under
// /leak (relative); tcp is an address and port nothing may connect to.
QByteArray mediaElements(const QByteArray& tcp, const QByteArray& localFile)
{
    return "<video src=\"/leak?video\" autoplay></video>"
           "<audio src=\"file://" +
           localFile +
           "\" preload=\"auto\"></audio>"
           "<video><source src=\"rtsp://" +
           tcp +
           "/stream\"></video>"
           "<audio src=\"udp://" +
           tcp +
           "\" autoplay></audio>"
           "<script>try { new Audio('/leak?audio').play(); } catch (e) {}</script>";
}

// Opens a WebSocket to address (an expression) and calls report with what
// it heard: its events in order, a close with its code.
QByteArray webSocketHeard(const QByteArray& address, const QByteArray& report)
{
    return "var socket = new WebSocket(" + address +
           "), said = [];"
           "socket.onopen = function () { said.push('open'); };"
           "socket.onerror = function () { said.push('error'); };"
           "socket.onclose = function (e) {"
           "    said.push('close ' + e.code); " +
           report + "(said.join()); };";
}

HttpRoute fileRoute()
{
    return HttpRoute::ok(kFileBody, "application/octet-stream");
}

// Never answered: held until the client gives up.
HttpRoute neverAnswered(const QByteArray& body, const QByteArray& contentType)
{
    HttpRoute route = HttpRoute::ok(body, contentType);
    route.held = true;
    return route;
}

// Pictures that keep a page loading: /slow.gif comes whole only after 3 s,
// /never.gif never comes.
void servePendingPictures(testsupport::TestHttpServer& server)
{
    HttpRoute slow = HttpRoute::ok(kPicture, "image/gif");
    slow.bytesPerSecond = kPicture.size() / 3;
    server.setRoute("/slow.gif", slow);
    server.setRoute("/never.gif", neverAnswered(kPicture, "image/gif"));
}

// Sends the page on to address 0.3 s after it has begun, as file-host pages
// do while their advertisements still load.
QByteArray goingOnTo(const QByteArray& address)
{
    return "<script>setTimeout(function () { location = '" + address + "'; }, 300);</script>";
}

// Brings no document (204 No Content, or 205 Reset Content): a page sent
// there stays as it was.
HttpRoute noContent(int status = 204)
{
    HttpRoute route = HttpRoute::ok(QByteArray());
    route.status = status;
    route.headers.clear();
    return route;
}

// What a download task sees of its scripted browser; connected after the
// browser's own connections, as the task does.
struct TaskProbe
{
    explicit TaskProbe(DLStrategyWebView* browser)
        : fileName(browser, &DLStrategyWebView::SetFileName)
        , startUrl(browser, QOverload<const QString&, bool>::of(&DLStrategyWebView::StartDownload))
        , startReply(browser, QOverload<QNetworkReply*>::of(&DLStrategyWebView::StartDownload))
        , error(browser, &DLStrategyWebView::ErrorHappened)
        , remaining(browser, &DLStrategyWebView::RemainingTimeChange)
        , needLogin(browser, &DLStrategyWebView::needLogin)
    {}

    int results() const { return startUrl.count() + startReply.count() + error.count(); }
    bool waitForResult() const
    {
        QElapsedTimer clock;
        clock.start();
        while (results() == 0 && clock.elapsed() < kResultTimeout) {
            QTest::qWait(20);
        }
        return results() > 0;
    }
    QStringList fileNames() const
    {
        QStringList names;
        for (const QList<QVariant>& call : fileName) {
            names.append(call.at(0).toString());
        }
        return names;
    }
    int errorCode() const { return error.isEmpty() ? 0 : error.at(0).at(0).toInt(); }
    QString errorText() const { return error.isEmpty() ? QString() : error.at(0).at(1).toString(); }
    QNetworkReply* reply() const
    {
        return startReply.isEmpty() ? nullptr : startReply.at(0).at(0).value<QNetworkReply*>();
    }

    QSignalSpy fileName;
    QSignalSpy startUrl;
    QSignalSpy startReply;
    QSignalSpy error;
    QSignalSpy remaining;
    QSignalSpy needLogin;
};

QList<DLWebView*> visibleWindows()
{
    return testsupport::visibleWindows<DLWebView>();
}

QByteArray readWhole(QNetworkReply* reply)
{
    QElapsedTimer clock;
    clock.start();
    while (!reply->isFinished() && clock.elapsed() < kResultTimeout) {
        QTest::qWait(20);
    }
    return reply->readAll();
}

using testsupport::LogCapture;

// Answers a dialog as a user who agrees: Yes or OK, a prompt with "typed".
// A question that asks the user to take their time is answered once a
// script could have been stopped for running on; "Left open" only once a
// result is overdue.
void agree(QDialog* dialog)
{
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (box != nullptr && box->text() == QLatin1String("Take your time")) {
        box->setText(QStringLiteral("Taken"));
        QTimer::singleShot(ScriptWatchdog::kTimeLimitMs * 3 / 2, box, [box] { agree(box); });
        return;
    }
    // One the program is to close is left to it as long as a result may take.
    if (box != nullptr && box->text() == QLatin1String("Left open")) {
        box->setText(QStringLiteral("Left"));
        QTimer::singleShot(kResultTimeout, box, [box] { agree(box); });
        return;
    }
    if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
        input->setTextValue(QStringLiteral("typed"));
        input->accept();
    } else if (box != nullptr) {
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
    } else {
        dialog->accept();
    }
}

// Holds the pages' memory to another bound while it lives.
class BoundOfPageMemory
{
public:
    explicit BoundOfPageMemory(qint64 bytes)
        : m_old(PageMemoryWatch::instance().bound())
    {
        PageMemoryWatch::instance().setBound(bytes);
    }
    ~BoundOfPageMemory() { PageMemoryWatch::instance().setBound(m_old); }

private:
    qint64 m_old;
};

using testsupport::EventLoopGaps;

// Works 1.7 s at a time, letting the event loop come round once between.
const QByteArray kWorkInSlices = "<script>function work() {"
                                 "    var end = Date.now() + 1700; while (Date.now() < end) {}"
                                 "    setTimeout(work, 0); }"
                                 "work();</script>";

// Some 4 MB of script, as a page that bundles common libraries brings:
// modules of functions, then a start-up that runs part of them.
QByteArray scriptBundle()
{
    QByteArray bundle;
    for (int module = 0; module < 400; ++module) {
        const QByteArray name = "m" + QByteArray::number(module);
        bundle += "var " + name + " = (function () { var api = {};\n";
        for (int function = 0; function < 60; ++function) {
            const QByteArray number = QByteArray::number(function);
            bundle += "  api.f" + number + " = function (a, b) { var s = '" + name + number +
                      "'; for (var i = 0; i < (a | 0) % 5; ++i) { s += b; }"
                      " return { text: s, size: s.length, next: a + " +
                      number + " }; };\n";
        }
        bundle += "  return api; })();\n";
    }
    bundle += "var started = 0;\n"
              "for (var round = 0; round < 800; ++round) {\n"
              "  for (var m = 0; m < 400; ++m) { started += window['m' + m].f7(round, 'x').size; }"
              "}\n";
    return bundle;
}

// A script function, work(ms), that computes for about ms of processor
// time: measured on this machine once, in the time of this thread, which
// other programs do not draw out.
QByteArray workFunction()
{
    static const QByteArray function = [] {
        QWebPage measure;
        const QString loop = QStringLiteral("(function (n) { var x = 0;"
                                            " for (var i = 0; i < n; ++i) { x = (x + i) % 7919; }"
                                            " return x; })(%1)");
        // Timed over a short and a long run: the difference leaves out what
        // the engine takes to compile the loop.
        const auto timeOf = [&](int steps) {
            const qint64 before = EventLoopGaps::threadCpuMs();
            measure.mainFrame()->evaluateJavaScript(loop.arg(steps));
            return EventLoopGaps::threadCpuMs() - before;
        };
        const int steps = 20000000;
        const qint64 shortRun = timeOf(steps);
        const qint64 perMs = 3 * steps / qMax<qint64>(1, timeOf(4 * steps) - shortRun);
        return "function work(ms) { return " +
               loop.arg(QStringLiteral("ms * %1").arg(perMs)).toUtf8() + "; }";
    }();
    return function;
}

// The window of the page at path, once its page can work (workFunction).
DLWebView* windowThatWorks(const QString& path)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<DLWebView*>(widget);
        if (window != nullptr && window->url().path() == path &&
            window->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof work")) ==
                QStringLiteral("function")) {
            return window;
        }
    }
    return nullptr;
}

// A page on screen (/shown) and a page nobody sees (/unseen), each the only
// page of a link and able to work (workFunction); run() runs a script in
// one of them at once.
struct WorkingPages
{
    explicit WorkingPages(testsupport::TestHttpServer& server)
        : shownTask(&shown)
        , unseenTask(&unseen)
    {
        server.setRoute("/file.bin", fileRoute());
        server.setRoute("/shown", HttpRoute::ok(hostPage("<script>globalObj.showPage();" +
                                                         workFunction() + "</script>")));
        server.setRoute("/unseen",
                        HttpRoute::ok(hostPage("<script>" + workFunction() + "</script>")));
        shown.start(server.url(QStringLiteral("/shown")), {});
        unseen.start(server.url(QStringLiteral("/unseen")), {});
    }

    bool ready() const
    {
        return windowThatWorks(QStringLiteral("/shown")) != nullptr &&
               windowThatWorks(QStringLiteral("/unseen")) != nullptr;
    }
    static QVariant run(const QString& path, const QString& script)
    {
        return windowThatWorks(path)->page()->mainFrame()->evaluateJavaScript(script);
    }

    DLStrategyWebView shown;
    TaskProbe shownTask;
    DLStrategyWebView unseen;
    TaskProbe unseenTask;
};

// Ends the test, with a message, where the window's thread is still stuck
// in a step long after any step takes: a wait that never ends.
class StuckGuard
{
public:
    explicit StuckGuard(int ms)
        : m_thread([this, ms] {
            QMutexLocker lock(&m_mutex);
            const QDeadlineTimer deadline(ms);
            while (!m_done && !deadline.hasExpired()) {
                m_wake.wait(&m_mutex, deadline);
            }
            if (!m_done) {
                // Past any message handler the test has put up.
                std::fprintf(stderr, "FAIL!  : the window's thread has been stuck for %d ms\n",
                             ms);
                std::abort();
            }
        })
    {}
    ~StuckGuard()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_done = true;
            m_wake.wakeAll();
        }
        m_thread.join();
    }

    StuckGuard(const StuckGuard&) = delete;
    StuckGuard& operator=(const StuckGuard&) = delete;

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Qt's own bound on a synchronous request: a timer that Qt arms as the
// request's start begins on the request's thread, an object of that
// thread's event dispatcher, which ends the request once it fires, 30 s
// later. While one of these lives, that bound comes as soon as the start
// has returned instead: the window's thread is then still at work on the
// answer, and the request's thread lives on until it is done.
class QtBoundComesAtOnce : public QObject
{
public:
    QtBoundComesAtOnce() { QCoreApplication::instance()->installEventFilter(this); }
    ~QtBoundComesAtOnce() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    // Every object of the window's thread passes here, the engine's too.
    __attribute__((no_sanitize("vptr"))) bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThreadChange &&
            qstrcmp(watched->metaObject()->className(), "QHttpThreadDelegate") == 0) {
            new Hastener(watched);
        }
        return false;
    }

private:
    // Moves along with the object that serves the request; its first event
    // on the request's thread is the start.
    class Hastener : public QObject
    {
    public:
        explicit Hastener(QObject* server)
            : QObject(server)
        {
            server->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (QThread::currentThread() != m_window) {
                watched->removeEventFilter(this);
                m_startLevel = QThread::currentThread()->loopLevel();
                QMetaObject::invokeMethod(
                    this, [this] { findBound(); }, Qt::QueuedConnection);
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        // Within a synchronous start's loop, once Qt has armed its bound.
        void findBound()
        {
            if (QThread::currentThread()->loopLevel() <= m_startLevel) {
                return;
            }
            QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            for (QObject* timer : dispatcher->children()) {
                if (timer->metaObject()->indexOfSignal("timeout()") >= 0) {
                    m_bounds.append(timer);
                }
            }
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (QThread::currentThread()->loopLevel() > m_startLevel || m_bounds.isEmpty()) {
                    return;
                }
                // Fires as the thread's timers are next served, as at 30 s.
                for (const QPointer<QObject>& bound : std::exchange(m_bounds, {})) {
                    if (!bound.isNull()) {
                        bound->startTimer(0);
                    }
                }
            });
        }

        QThread* const m_window = QThread::currentThread();
        int m_startLevel = 0;
        QList<QPointer<QObject>> m_bounds;
    };
};

// The threads of the process with that name; the web engine's work queues
// run on threads named "QThread".
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            ++count;
        }
    }
    return count;
}

// A web worker that keeps computing once it has said so, in slices, so that
// its engine's watchdog is always armed.
HttpRoute busyWorkerRoute()
{
    return HttpRoute::ok("postMessage('busy');"
                         "setInterval(function () {"
                         "    var end = Date.now() + 100; while (Date.now() < end) {} }, 0);",
                         "application/javascript");
}

// Fills a buffer of 8 MiB in each of its timer tasks and tells the page how
// many it has filled: 24, or without end where its query is "?kept", which
// keeps them.
HttpRoute fillingWorkerRoute()
{
    return HttpRoute::ok("var kept = [], filled = 0;"
                         "(function fill() {"
                         "    var piece = new Float64Array(1024 * 1024);"
                         "    for (var i = 0; i < piece.length; ++i) { piece[i] = filled; }"
                         "    if (location.search === '?kept') { kept.push(piece); }"
                         "    postMessage(++filled);"
                         "    if (location.search === '?kept' || filled < 24) {"
                         "        setTimeout(fill, 10); } })();",
                         "application/javascript");
}

// Text that hardly compresses, so that half of its compressed form is about
// half of it.
QByteArray randomLetters(int size, quint32 seed)
{
    QByteArray letters = testsupport::RarFixtureWriter::randomData(size, seed);
    for (char& letter : letters) {
        letter = char('a' + static_cast<unsigned char>(letter) % 26);
    }
    return letters;
}

HttpRoute encodedRoute(const QByteArray& body, const QByteArray& contentType,
                       const QByteArray& encoding = "gzip", Compression form = Compression::Gzip)
{
    return HttpRoute::ok(compressed(body, form), contentType)
        .withHeader("Content-Encoding", encoding);
}

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out.left(bytes);
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

using testsupport::pngChunk;
using testsupport::pngOf;

// The one that froze the program for most of a minute: 48 KB.
const QByteArray& hugePng()
{
    static const QByteArray png = pngOf(20000, 20000);
    return png;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    return image;
}

// A small JPEG whose frame claims width x height, after segments of
// metadata as large as cameras write; the decoder takes it for a picture of
// that size cut short.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = encoded(picture(16, 16), "JPEG");
    const int frame = jpeg.indexOf("\xFF\xC0");
    jpeg.replace(frame + 5, 4,
                 bigEndian(quint32(height)).mid(2) + bigEndian(quint32(width)).mid(2));
    QByteArray metadata;
    for (int i = 0; i < 3; ++i) {
        metadata += "\xFF\xE1" + bigEndian(0xF000).mid(2) + QByteArray(0xF000 - 2, char('a' + i));
    }
    return jpeg.insert(2, metadata);
}

QByteArray svgOf(const QByteArray& attributes)
{
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes +
           "><rect width=\"10\" height=\"10\" fill=\"red\"/></svg>\n";
}

QByteArray gifOf(int screenWidth, int screenHeight, int width, int height,
                 const QByteArray& extensions = QByteArray(), const char* version = "GIF89a")
{
    return version + littleEndian(quint32(screenWidth), 2) +
           littleEndian(quint32(screenHeight), 2) +
           QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) + extensions + ',' +
           QByteArray(4, '\0') + littleEndian(quint32(width), 2) +
           littleEndian(quint32(height), 2) + QByteArray("\x00\x02\x02\x44\x01\x00;", 7);
}

QByteArray bmpOf(qint32 width, qint32 height, quint32 infoLength = 40)
{
    QByteArray info = littleEndian(infoLength, 4);
    if (infoLength == 12) {
        info += littleEndian(quint32(width), 2) + littleEndian(quint32(height), 2) +
                littleEndian(1, 2) + littleEndian(24, 2);
    } else {
        info += littleEndian(quint32(width), 4) + littleEndian(quint32(height), 4) +
                littleEndian(1, 2) + littleEndian(24, 2);
        info += QByteArray(int(infoLength) - info.size(), '\0');
    }
    return "BM" + littleEndian(quint32(14 + info.size() + 12), 4) + QByteArray(4, '\0') +
           littleEndian(quint32(14 + info.size()), 4) + info + QByteArray(12, '\0');
}

QByteArray webpOf(const QByteArray& chunk, const QByteArray& data)
{
    const QByteArray body = "WEBP" + chunk + littleEndian(quint32(data.size()), 4) + data;
    return "RIFF" + littleEndian(quint32(body.size()), 4) + body;
}

// An answer that has come whole before anyone could hear of it, as a
// synchronous request's does.
class ArrivedReply : public QNetworkReply
{
public:
    ArrivedReply(const QByteArray& type, const QByteArray& body)
        : m_body(body)
    {
        setRequest(QNetworkRequest(QUrl(QStringLiteral("http://files.test/answer"))));
        setUrl(request().url());
        setOperation(QNetworkAccessManager::GetOperation);
        setRawHeader("Content-Type", type);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 size = qMin<qint64>(maxSize, m_body.size() - m_read);
        std::memcpy(data, m_body.constData() + m_read, size_t(size));
        m_read += size;
        return size > 0 ? size : -1;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};
} // namespace

Q_DECLARE_METATYPE(testsupport::HttpRoute)

// The scripted browser: its plain GET, the site strategies driving the hidden
// page window, and the bridge that page scripts call.
class BrowserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hangGuardIntervalIsHeldWithinLimits_data();
    void hangGuardIntervalIsHeldWithinLimits();
    void textIsToldFromBinaryByTheFirstBytes_data();
    void textIsToldFromBinaryByTheFirstBytes();
    void pictureSizeIsReadFromTheFirstBytes_data();
    void pictureSizeIsReadFromTheFirstBytes();
    void answerThatHasComeIsJudgedAtOnce_data();
    void answerThatHasComeIsJudgedAtOnce();
    void redirectTargetIsComparedAsTheEngineNamesIt_data();
    void redirectTargetIsComparedAsTheEngineNamesIt();
    void strategyLinksResolveInTheirOwnFolder_data();
    void strategyLinksResolveInTheirOwnFolder();
    void cacheKeepsOnlyPagesScriptsAndImages_data();
    void cacheKeepsOnlyPagesScriptsAndImages();
    void callbackTextSurvivesEscaping_data();
    void callbackTextSurvivesEscaping();
    void controlWheelZoomsWithinLimits();

    void fileRepliesAreHandedOver_data();
    void fileRepliesAreHandedOver();
    void httpErrorsEndTheJob_data();
    void httpErrorsEndTheJob();
    void redirectsAreFollowedTenTimes_data();
    void redirectsAreFollowedTenTimes();
    void redirectsToOtherSchemesFail_data();
    void redirectsToOtherSchemesFail();
    void waitPageCountsDownAndStartsTheDownload_data();
    void waitPageCountsDownAndStartsTheDownload();
    void countdownFollowsOnlyLargeChanges_data();
    void countdownFollowsOnlyLargeChanges();
    void countdownTicksDownToZeroAndStops();
    void builtInStrategyTakesOver_data();
    void builtInStrategyTakesOver();
    void pagesNobodyHandlesAreShownAndClosingEndsTheJob_data();
    void pagesNobodyHandlesAreShownAndClosingEndsTheJob();
    void picturesOfAShownPageAreHeldToTheirBounds_data();
    void picturesOfAShownPageAreHeldToTheirBounds();
    void addressInsideTheAddressIsFollowed();
    void downloadButtonAnswerIsHandedOver_data();
    void downloadButtonAnswerIsHandedOver();
    void pageIsDecodedWithItsCharset_data();
    void pageIsDecodedWithItsCharset();
    void bridgeCallsFromAHostPage_data();
    void bridgeCallsFromAHostPage();
    void scriptRequestsAnswerEachCallbackOnce();
    void cookiesAreSharedWithScripts();
    void accountIsGivenOnlyToTheSitesDocuments_data();
    void accountIsGivenOnlyToTheSitesDocuments();
    void sitePageHandsOverToASiteScript_data();
    void sitePageHandsOverToASiteScript();
    void pageBrowserRunsItsScriptAfterEveryLoad();
    void hostilePagesReachNothingBeyondTheirSite_data();
    void hostilePagesReachNothingBeyondTheirSite();
    void serverLoginIsAskedOnce_data();
    void serverLoginIsAskedOnce();
    void hangGuardEndsAStuckJob_data();
    void hangGuardEndsAStuckJob();
    void onlyThePageWhoseScriptRanOnIsStopped_data();
    void onlyThePageWhoseScriptRanOnIsStopped();
    void unseenPagesKeepWithinTheirBudget_data();
    void unseenPagesKeepWithinTheirBudget();
    void scriptLimitCountsTheWindowsTime_data();
    void scriptLimitCountsTheWindowsTime();
    void workersAreNeverStopped_data();
    void workersAreNeverStopped();
    void noPageIsStoppedForAnotherPagesTime();
    void aStopThatFoundNoScriptCutsNoLaterOne();
    void aStopLeavesTheNextPagesScriptWhole();
    void stoppingAPageThatStartsScriptsNeverStallsTheWindow();
    void theProgramsOwnWorkIsNoPagesWork();
    void cutSynchronousRequestsLeaveTheProgramWhole_data();
    void cutSynchronousRequestsLeaveTheProgramWhole();
    void encodedPagesLoadIntoTheWindow_data();
    void encodedPagesLoadIntoTheWindow();
    void encodedRepliesAreToldApartByTheirDecodedBytes_data();
    void encodedRepliesAreToldApartByTheirDecodedBytes();
    void brokenEncodedPagesEndTheJob_data();
    void brokenEncodedPagesEndTheJob();
    void encodedPagesAndThePagesOwnLoadsShareTheCache_data();
    void encodedPagesAndThePagesOwnLoadsShareTheCache();
    void answersHeadersAreHeldToTheirBound_data();
    void answersHeadersAreHeldToTheirBound();

private:
    void useStrategy(const QString& link);
    QString writeScript(const QByteArray& script);
    QUrl otherUrl(const QString& path) const { return m_other.url(path); }

    testsupport::TestHttpServer m_server;
    testsupport::TestHttpServer m_other; // a foreign host
    // Stands for an ftp server: no page may connect to it.
    QTcpServer m_ftp;
    QTemporaryDir m_scripts;
    // The working folder, where nothing may be written.
    QTemporaryDir m_work;
    int m_scriptCount = 0;
};

void BrowserTest::initTestCase()
{
    settings::StorageManager::instance()->loadAll();
    QVERIFY(m_server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(m_other.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
    QVERIFY(m_ftp.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(m_scripts.isValid());
    QVERIFY(m_work.isValid());
    QVERIFY(QDir::setCurrent(m_work.path()));
    // The pages' media is off without a trace in what the programs Fennow
    // starts inherit.
    QVERIFY(!qEnvironmentVariableIsSet("GST_REGISTRY_DISABLE"));
    // Before the first page, with which the engine would start its media
    // library itself.
    testsupport::mediaPluginsAtHand();
    // The engine's work queue comes with its first script and stays; rows
    // count the threads their pages leave.
    ScriptedPage first;
    first.mainFrame()->evaluateJavaScript(QStringLiteral("1"));
}

void BrowserTest::init()
{
    m_server.clearRequests();
    m_other.clearRequests();
    while (m_ftp.hasPendingConnections()) {
        delete m_ftp.nextPendingConnection();
    }
    sharedCookieJar.setAllCookies({});
    settings::SiteStrategies.setValue(QVariantMap());
    settings::RemoteSettings_HeadersPerHost.setValue(QString());
    settings::RemoteSettings_TimeoutForStrategy.setValue(120);
    settings::TempSiteSettings.setValue(QVariantMap());
}

void BrowserTest::cleanup()
{
    // Windows closed by a browser go with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(visibleWindows().isEmpty());
}

void BrowserTest::useStrategy(const QString& link)
{
    settings::SiteStrategies.setValue(QVariantMap{{QStringLiteral("127.0.0.1"), link}});
}

QString BrowserTest::writeScript(const QByteArray& script)
{
    const QString path = m_scripts.filePath(QStringLiteral("script%1.js").arg(++m_scriptCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(script);
    return path;
}

void BrowserTest::hangGuardIntervalIsHeldWithinLimits_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("negative") << -3 << 5000;
    QTest::newRow("zero") << 0 << 5000;
    QTest::newRow("one") << 1 << 5000;
    QTest::newRow("five") << 5 << 5000;
    QTest::newRow("thirty") << 30 << 30000;
    QTest::newRow("hundred and twenty") << 120 << 120000;
    QTest::newRow("two hundred") << 200 << 120000;
    QTest::newRow("huge") << 2000000000 << 120000;
}

void BrowserTest::hangGuardIntervalIsHeldWithinLimits()
{
    QFETCH(int, seconds);
    QFETCH(int, milliseconds);
    QCOMPARE(hangGuardInterval(seconds), milliseconds);
}

void BrowserTest::textIsToldFromBinaryByTheFirstBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("text");
    const QByteArray printable = QByteArray("abcdefghij").repeated(10);
    QTest::newRow("printable") << printable << true;
    QTest::newRow("tabs and line ends") << QByteArray("a\tb\r\nc\x0b\x0c").repeated(10) << true;
    QTest::newRow("high bytes") << QByteArray("\x80\xff\xe9 caf\xc3\xa9").repeated(10) << true;
    QTest::newRow("one bell byte") << QByteArray(printable).replace(50, 1, "\x07") << false;
    QTest::newRow("nul byte") << QByteArray(printable).replace(99, 1, QByteArray(1, '\0')) << false;
    QTest::newRow("escape byte") << QByteArray(printable).replace(0, 1, "\x1b") << false;
    QTest::newRow("utf-16 big endian mark")
        << QByteArray("\xfe\xff\x00\x01\x00\x02", 6) + printable << true;
    QTest::newRow("utf-16 little endian mark") << QByteArray("\xff\xfe\x01\x00", 4) << true;
    QTest::newRow("utf-32 mark") << QByteArray("\x00\x00\xfe\xff\x00\x00\x00\x01", 8) << true;
    QTest::newRow("mark elsewhere") << QByteArray("\x00\xfe\xff", 3) << false;
}

void BrowserTest::textIsToldFromBinaryByTheFirstBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, text);
    QCOMPARE(isTextContent(bytes), text);
}

void BrowserTest::pictureSizeIsReadFromTheFirstBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("svg"); // not served as SVG
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    // Where what tells the size the engine ends with begins: no byte from
    // there goes on before it has been read. -1: nothing to hold.
    QTest::addColumn<int>("sizeAt");

    using State = PictureHeader::State;
    const int unsized = int(State::Unsized);
    const int sized = int(State::Sized);
    const int tooLarge = int(State::TooLarge);
    const QByteArray padding(64, '\0');
    const auto be16 = [](int value) { return bigEndian(quint32(value)).mid(2); };

    QTest::newRow("PNG of 20000 x 20000, one bit a pixel")
        << hugePng() << true << tooLarge << qint64(20000) << qint64(20000) << 16;
    QTest::newRow("PNG of 2000 x 2000 followed by other bytes")
        << pngOf(2000, 2000) + QByteArray(500, 'x') << true << sized << qint64(2000) << qint64(2000)
        << 16;
    QTest::newRow("PNG without its header first")
        << QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("tEXt", "a") + hugePng().mid(8) << true
        << unsized << qint64(0) << qint64(0) << -1;
    QTest::newRow("PNG cut within its header")
        << hugePng().left(20) << true << unsized << qint64(0) << qint64(0) << 16;
    const QImage small = picture(37, 23);
    QTest::newRow("PNG written by Qt")
        << encoded(small, "PNG") << true << sized << qint64(37) << qint64(23) << 16;
    const QByteArray qtJpeg = encoded(small, "JPEG");
    QTest::newRow("JPEG written by Qt")
        << qtJpeg << true << sized << qint64(37) << qint64(23) << int(qtJpeg.indexOf("\xFF\xC0"));
    const QByteArray claiming = jpegClaiming(20000, 20000);
    QTest::newRow("JPEG of 20000 x 20000 after 180 KB of metadata")
        << claiming << true << tooLarge << qint64(20000) << qint64(20000)
        << int(claiming.indexOf("\xFF\xC0"));
    const QByteArray frame = "\xFF\xFF\xFF\xC2" + be16(17) + '\x08' + be16(20000) + be16(30000);
    const QByteArray strayBytes = "\xFF\xD8\xFF\xE0" + be16(16) + QByteArray(14, 'j') +
                                  "stray\xFF\x00 bytes\xFF\xD0" + frame + padding;
    QTest::newRow("JPEG with stray bytes, fill bytes and markers without a length")
        << strayBytes << true << tooLarge << qint64(30000) << qint64(20000)
        << int(strayBytes.indexOf(frame));
    const QByteArray shortLength = "\xFF\xD8\xFF\xE1" + be16(0) + frame + padding;
    QTest::newRow("JPEG with a segment length below two")
        << shortLength << true << tooLarge << qint64(30000) << qint64(20000)
        << int(shortLength.indexOf(frame));
    const QByteArray qtReads = "\xFF\xD8" + QByteArray(3, '\0') + frame + padding;
    QTest::newRow("JPEG only Qt's reader takes") << qtReads << true << tooLarge << qint64(30000)
                                                 << qint64(20000) << int(qtReads.indexOf(frame));
    QTest::newRow("JPEG without a frame")
        << "\xFF\xD8\xFF\xE0" + be16(16) + QByteArray(14, 'j') + "\xFF\xD9" + padding << true
        << unsized << qint64(0) << qint64(0) << -1;
    const QByteArray hugeFrame = gifOf(100, 100, 20000, 20000);
    QTest::newRow("GIF whose first picture is 20000 x 20000 on a small screen")
        << hugeFrame << true << tooLarge << qint64(20000) << qint64(20000)
        << int(hugeFrame.indexOf(','));
    QTest::newRow("GIF with a screen of 30000 x 30000")
        << gifOf(30000, 30000, 10, 10) << true << tooLarge << qint64(30000) << qint64(30000) << 6;
    const QByteArray extensions = QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19) +
                                  QByteArray("\x21\xFE\x05hello\x00", 9) +
                                  QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    const QByteArray animated = gifOf(320, 200, 320, 200, extensions);
    QTest::newRow("GIF with extensions before its first picture")
        << animated << true << sized << qint64(320) << qint64(200) << int(animated.indexOf(','));
    // The engine's reader takes four bytes of a control extension, whatever
    // its length says.
    const QByteArray shortControl =
        gifOf(100, 100, 20000, 20000, QByteArray("\x21\xF9\x02\x01\x02\x03\x04\x00", 8));
    QTest::newRow("GIF with a control extension shorter than its reader takes")
        << shortControl << true << tooLarge << qint64(20000) << qint64(20000)
        << int(shortControl.indexOf(','));
    QTest::newRow("GIF87a whose first picture is smaller than the screen")
        << gifOf(3000, 3000, 100, 50, QByteArray(), "GIF87a") << true << sized << qint64(100)
        << qint64(50) << 19;
    QTest::newRow("GIF89a whose first picture is smaller than the screen")
        << gifOf(3000, 3000, 100, 50) << true << sized << qint64(3000) << qint64(3000) << 19;
    QTest::newRow("BMP of 20000 x 20000 stored from the top")
        << bmpOf(20000, -20000) << true << tooLarge << qint64(20000) << qint64(20000) << 18;
    QTest::newRow("BMP with the oldest header")
        << bmpOf(2000, 2000, 12) << true << sized << qint64(2000) << qint64(2000) << 18;
    QTest::newRow("BMP written by Qt")
        << encoded(small, "BMP") << true << sized << qint64(37) << qint64(23) << 18;
    QTest::newRow("text that starts as a BMP") << QByteArray("BMW parts and prices for every model")
                                               << true << unsized << qint64(0) << qint64(0) << -1;
    QTest::newRow("extended WebP of 16384 x 16384")
        << webpOf("VP8X", QByteArray(4, '\0') + littleEndian(16383, 3) + littleEndian(16383, 3))
        << true << tooLarge << qint64(16384) << qint64(16384) << 24;
    QTest::newRow("lossless WebP of 1000 x 1000")
        << webpOf("VP8L", '\x2f' + littleEndian(999 | 999 << 14, 4) + padding) << true << sized
        << qint64(1000) << qint64(1000) << 21;
    QTest::newRow("lossy WebP of 16383 x 16383")
        << webpOf("VP8 ", QByteArray(3, '\0') + "\x9d\x01\x2a" + littleEndian(16383, 2) +
                              littleEndian(16383, 2) + padding)
        << true << tooLarge << qint64(16383) << qint64(16383) << 26;
    // The engine holds an icon's pictures to its directory's sizes.
    QTest::newRow("icon holding a PNG of 20000 x 20000")
        << QByteArray("\0\0\1\0\1\0\0\0\0\0\1\0\x20\0", 14) +
               littleEndian(quint32(hugePng().size()), 4) + littleEndian(22, 4) + hugePng()
        << true << unsized << qint64(0) << qint64(0) << -1;
    const QByteArray hugeSvg = svgOf("width=\"20000\" height=\"20000\"");
    QTest::newRow("SVG of 20000 x 20000 served as something else")
        << hugeSvg << true << tooLarge << qint64(20000) << qint64(20000) << -1;
    QTest::newRow("SVG sized by its view box through an entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY side \"20000\">]>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 &side; &side;\"/>")
        << true << tooLarge << qint64(20000) << qint64(20000) << -1;
    QTest::newRow("SVG of 300 x 150 with an undeclared prefix")
        << svgOf("width=\"300\" height=\"150\" x:y=\"1\"") << true << sized << qint64(300)
        << qint64(150) << -1;
    QTest::newRow("SVG served as SVG")
        << hugeSvg << false << unsized << qint64(0) << qint64(0) << -1;
    QTest::newRow("SVG not telling its size within its first MiB")
        << "<!-- " + QByteArray(int(PictureHeader::kMaxSvgLead), 'c') + " -->" + hugeSvg.mid(22)
        << true << int(State::Untold) << qint64(0) << qint64(0) << -1;
    QTest::newRow("XML that is no SVG")
        << QByteArray("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel/></rss>") << true
        << unsized << qint64(0) << qint64(0) << -1;
    QTest::newRow("script that starts as an XML comment")
        << QByteArray("<!-- hide\nfor (var i = 9; i > 0; i--) { draw('<svg width=20000>'); }\n"
                      "// -->\n")
        << true << unsized << qint64(0) << qint64(0) << -1;
    QTest::newRow("page") << hostPage() << true << unsized << qint64(0) << qint64(0) << -1;
    QTest::newRow("empty answer") << QByteArray() << true << unsized << qint64(0) << qint64(0)
                                  << -1;
    QTest::newRow("answer shorter than the engine looks at")
        << QByteArray("\x89PNG\r\n\x1a\n") << true << unsized << qint64(0) << qint64(0) << -1;
}

// Read whole, a byte at a time and in two halves, as an answer may arrive.
void BrowserTest::pictureSizeIsReadFromTheFirstBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, svg);
    QFETCH(int, state);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(int, sizeAt);
    for (const int pieces : {1, bytes.size(), 2}) {
        if (pieces > 64 * 1024) {
            continue;
        }
        PictureHeader header(PictureBounds::kMaxPicturePixels, svg);
        const int step = qMax(1, (bytes.size() + pieces - 1) / qMax(1, pieces));
        for (int at = 0; at < bytes.size(); at += step) {
            header.add(bytes.constData() + at, qMin(step, bytes.size() - at));
            if (header.state() == PictureHeader::State::Reading && sizeAt >= 0) {
                QVERIFY2(header.safeLength() <= sizeAt,
                         qPrintable(QStringLiteral("%1 bytes go on of %2 read")
                                        .arg(header.safeLength())
                                        .arg(at + step)));
            }
        }
        header.end();
        QCOMPARE(int(header.state()), state);
        if (header.state() == PictureHeader::State::Sized ||
            header.state() == PictureHeader::State::TooLarge) {
            QCOMPARE(header.width(), width);
            QCOMPARE(header.height(), height);
        }
    }
}

void BrowserTest::answerThatHasComeIsJudgedAtOnce_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("refused");
    QTest::newRow("page") << QByteArray("text/html") << hostPage() << false;
    QTest::newRow("PNG of 2000 x 2000") << QByteArray("image/png") << pngOf(2000, 2000) << false;
    QTest::newRow("PNG of 20000 x 20000") << QByteArray("image/png") << hugePng() << true;
}

// Its headers, status and body read at once, as the engine reads a
// synchronous request's answer, or it has failed already.
void BrowserTest::answerThatHasComeIsJudgedAtOnce()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, refused);
    LogCapture log;
    PictureReply reply(new ArrivedReply(type, body), nullptr, download::LineLog(), nullptr);
    QVERIFY(reply.isFinished());
    QCOMPARE(reply.rawHeader("Content-Type"), type);
    QCOMPARE(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply.error(), refused ? QNetworkReply::UnknownContentError : QNetworkReply::NoError);
    QCOMPARE(reply.readAll(), refused ? QByteArray() : body);
    QCOMPARE(log.text().contains(QLatin1String("is not decoded")), refused);
}

void BrowserTest::redirectTargetIsComparedAsTheEngineNamesIt_data()
{
    QTest::addColumn<QUrl>("target");   // as Qt has it
    QTest::addColumn<QUrl>("followed"); // as the engine asks to follow it
    QTest::addColumn<bool>("same");
    const auto row = [](const char* name, const char* target, const char* followed, bool same) {
        QTest::newRow(name) << QUrl(QString::fromLatin1(target))
                            << QUrl(QString::fromLatin1(followed)) << same;
    };
    row("http's default port", "http://files.test:80/a?b=1", "http://files.test/a?b=1", true);
    row("https's default port", "https://files.test:443", "https://files.test/", true);
    row("login and fragment", "http://user:pw@files.test/a#top", "http://files.test/a", true);
    row("another port", "http://files.test:8080/a", "http://files.test/a", false);
    row("the other scheme's default port", "http://files.test:443/a", "http://files.test/a", false);
    row("another scheme", "https://files.test/a", "http://files.test/a", false);
    row("another query", "http://files.test/a?b=2", "http://files.test/a?b=1", false);
}

void BrowserTest::redirectTargetIsComparedAsTheEngineNamesIt()
{
    QFETCH(QUrl, target);
    QFETCH(QUrl, followed);
    QFETCH(bool, same);
    QCOMPARE(PageNetworkAccess::sameDocument(target, followed), same);
    QCOMPARE(PageNetworkAccess::sameDocument(followed, target), same);
}

void BrowserTest::strategyLinksResolveInTheirOwnFolder_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<bool>("strategy"); // for the site "files.test"
    QTest::newRow("resource") << ":/sites/host.html"
                              << "host.js"
                              << ":/sites/host.js" << true;
    QTest::newRow("resource parent") << ":/sites/pages/host.html"
                                     << "../host.js"
                                     << ":/sites/host.js" << true;
    QTest::newRow("web") << "http://strategies.test/sites/host.html"
                         << "host.js"
                         << "http://strategies.test/sites/host.js" << true;
    QTest::newRow("web absolute") << "http://strategies.test/sites/host.html"
                                  << "/other/host.js"
                                  << "http://strategies.test/other/host.js" << true;
    QTest::newRow("web of the site") << "http://strategies.test/sites/host.html"
                                     << "https://cdn.files.test/host.js"
                                     << "https://cdn.files.test/host.js" << true;
    QTest::newRow("web of another host") << "http://strategies.test/sites/host.html"
                                         << "//elsewhere.test/host.js"
                                         << "http://elsewhere.test/host.js" << false;
    QTest::newRow("resource to a local file") << ":/sites/host.html"
                                              << "file:///etc/passwd"
                                              << ":file:///etc/passwd" << false;
    QTest::newRow("resource to a host") << ":/sites/host.html"
                                        << "//files.test/host.js"
                                        << "://files.test/host.js" << false;
    QTest::newRow("web to a local file") << "http://strategies.test/sites/host.html"
                                         << "file:///etc/passwd"
                                         << "file:///etc/passwd" << false;
    QTest::newRow("local page") << "/home/user/sites/host.html"
                                << "host.js"
                                << "/home/user/sites/host.js" << false;
    QTest::newRow("no strategy, a path") << ""
                                         << "/etc/passwd"
                                         << "/etc/passwd" << false;
    QTest::newRow("no strategy, the site") << ""
                                           << "http://files.test/host.js"
                                           << "http://files.test/host.js" << true;
}

void BrowserTest::strategyLinksResolveInTheirOwnFolder()
{
    QFETCH(QString, link);
    QFETCH(QString, ref);
    QFETCH(QString, resolved);
    QFETCH(bool, strategy);
    QCOMPARE(resolveStrategyLink(link, ref), resolved);
    QCOMPARE(BridgePolicy::namesStrategy(link, resolved, QStringLiteral("files.test")), strategy);
}

void BrowserTest::cacheKeepsOnlyPagesScriptsAndImages_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("stored");
    QTest::newRow("page") << QByteArray("text/html; charset=utf-8") << true;
    QTest::newRow("style sheet") << QByteArray("text/css") << true;
    QTest::newRow("image") << QByteArray("image/png") << true;
    QTest::newRow("javascript") << QByteArray("application/javascript") << true;
    QTest::newRow("ecmascript") << QByteArray("application/ecmascript") << true;
    QTest::newRow("javascript with charset")
        << QByteArray("application/javascript; charset=utf-8") << false;
    QTest::newRow("old javascript with charset")
        << QByteArray("application/x-javascript; charset=UTF-8") << false;
    QTest::newRow("json") << QByteArray("application/json") << false;
    QTest::newRow("file") << QByteArray("application/octet-stream") << false;
    QTest::newRow("video") << QByteArray("video/mp4") << false;
    QTest::newRow("upper case") << QByteArray("TEXT/HTML") << false;
    QTest::newRow("none") << QByteArray() << true;
}

void BrowserTest::cacheKeepsOnlyPagesScriptsAndImages()
{
    QFETCH(QByteArray, contentType);
    QFETCH(bool, stored);
    QTemporaryDir folder;
    DLWebCache cache;
    cache.setCacheDirectory(folder.path());
    QNetworkCacheMetaData metaData;
    metaData.setUrl(QUrl(QStringLiteral("http://files.test/a")));
    metaData.setSaveToDisk(true);
    QNetworkCacheMetaData::RawHeaderList headers{{"Content-Length", "3"}};
    if (!contentType.isNull()) {
        headers.append({"content-TYPE", contentType});
    }
    metaData.setRawHeaders(headers);
    QIODevice* device = cache.prepare(metaData);
    QCOMPARE(device != nullptr, stored);
    if (device != nullptr) {
        device->write("abc");
        cache.insert(device);
        QVERIFY(cache.metaData(metaData.url()).isValid());
    }
}

void BrowserTest::callbackTextSurvivesEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("hello");
    QTest::newRow("quotes") << QStringLiteral("it's \"quoted\"");
    QTest::newRow("backslashes") << QStringLiteral("a\\b\\\\c\\'");
    QTest::newRow("carriage return") << QStringLiteral("one\rtwo");
    QTest::newRow("separators") << QStringLiteral("a") + QChar(0x2028) + "b" + QChar(0x2029);
    QTest::newRow("controls") << QStringLiteral("\t\x01\x1f\x7f end");
    QTest::newRow("closing script tag") << QStringLiteral("</script><script>x()</script>");
    QTest::newRow("non latin") << QStringLiteral("Привет, 世界");
}

void BrowserTest::callbackTextSurvivesEscaping()
{
    QFETCH(QString, text);
    const QString escaped = escapeForJavaScriptString(text);
    QVERIFY(!escaped.contains(QLatin1Char('\'')));
    QWebPage page;
    const QVariant value =
        page.mainFrame()->evaluateJavaScript(QLatin1Char('\'') + escaped + QLatin1Char('\''));
    QCOMPARE(value.toString(), text);
}

void BrowserTest::controlWheelZoomsWithinLimits()
{
    DLWebView view;
    QCOMPARE(view.windowTitle(), QStringLiteral("Fennow"));
    const auto wheel = [&view](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    };
    view.setZoomFactor(1.0);
    wheel(120, Qt::ControlModifier);
    QVERIFY(qAbs(view.zoomFactor() - 1.05) < 1e-6);
    for (int i = 0; i < 20; ++i) {
        wheel(120, Qt::ControlModifier);
    }
    QCOMPARE(view.zoomFactor(), 1.5);
    for (int i = 0; i < 40; ++i) {
        wheel(-120, Qt::ControlModifier);
    }
    QCOMPARE(view.zoomFactor(), 0.5);
    wheel(120, Qt::ControlModifier | Qt::ShiftModifier);
    wheel(120, Qt::NoModifier);
    QCOMPARE(view.zoomFactor(), 0.5);
}

void BrowserTest::fileRepliesAreHandedOver_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("handedOver");
    const QByteArray page = hostPage().leftJustified(300, ' ');
    QTest::newRow("octet stream") << QByteArray("application/octet-stream") << QByteArray()
                                  << kFileBody << true;
    QTest::newRow("no content type") << QByteArray() << QByteArray() << kFileBody << true;
    QTest::newRow("page labelled binary by content")
        << QByteArray("text/html") << QByteArray() << kFileBody << true;
    QTest::newRow("page offering a video")
        << QByteArray("text/html") << QByteArray("attachment; filename=\"movie.avi\"") << page
        << true;
    QTest::newRow("page offering a text file")
        << QByteArray("text/html") << QByteArray("attachment; filename=\"notes.txt\"") << page
        << false;
    QTest::newRow("short binary is never sniffed")
        << QByteArray("text/html") << QByteArray() << QByteArray("\x01\x02 short", 8) << false;
}

void BrowserTest::fileRepliesAreHandedOver()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, disposition);
    QFETCH(QByteArray, body);
    QFETCH(bool, handedOver);
    HttpRoute route;
    route.body = body;
    if (!contentType.isEmpty()) {
        route.withHeader("Content-Type", contentType);
    }
    if (!disposition.isEmpty()) {
        route.withHeader("Content-Disposition", disposition);
    }
    m_server.setRoute("/link", route);

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/link")), QString());
    if (!handedOver) {
        // A page that nobody handles is shown to the user.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, kResultTimeout);
        QCOMPARE(task.results(), 0);
        browser.stopAll();
        return;
    }
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startReply.count(), 1);
    QCOMPARE(task.results(), 1);
    QNetworkReply* reply = task.reply();
    QVERIFY(reply != nullptr);
    QCOMPARE(readWhole(reply), body);
    QPointer<QNetworkReply> released(reply);
    browser.killReply();
    QTRY_VERIFY(released.isNull());
}

void BrowserTest::httpErrorsEndTheJob_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("forbidden") << 403 << QByteArray("<html>no</html>")
                               << int(ErrorCode::SCRIPT_ERROR) << "Forbidden";
    QTest::newRow("not found without body")
        << 404 << QByteArray() << int(ErrorCode::SCRIPT_ERROR) << "Not Found";
    QTest::newRow("server error") << 500 << QByteArray("oops") << int(ErrorCode::SCRIPT_ERROR)
                                  << "Internal Server Error";
    QTest::newRow("nobody listening")
        << 0 << QByteArray() << int(ErrorCode::STRATEGY_NETWORK_ERROR) << "";
    // A page that goes on while its picture still comes, to a page that
    // fails: that page's load ends the link.
    QTest::newRow("page going on to an address nobody listens on")
        << 200 << hostPage("<img src=\"/never.gif\">" + goingOnTo("GONE"))
        << int(ErrorCode::HTML_LOADING_ERROR) << "";
    QTest::newRow("page going on to a page cut short")
        << 200 << hostPage("<img src=\"/never.gif\">" + goingOnTo("/cut"))
        << int(ErrorCode::HTML_LOADING_ERROR) << "";
    // Redirected past the engine's bound, the move fails, and with it the link.
    QTest::newRow("page going on to an address redirected without end")
        << 200 << hostPage("<img src=\"/never.gif\">" + goingOnTo("/loop"))
        << int(ErrorCode::HTML_LOADING_ERROR) << "";
    // A move within the page is no new document: the page's own load that
    // fails afterwards still ends the link.
    QTest::newRow("page moving within itself, then cut short")
        << 200 << hostPage(goingOnTo("/cut-later")) << int(ErrorCode::HTML_LOADING_ERROR) << "";
    // Nor is a move the page itself refuses, as it asks whether to leave
    // (a page nobody sees is answered no): the engine drops it.
    QTest::newRow("page refusing to leave, then cut short")
        << 200 << hostPage("<img src=\"/never.gif\">" + goingOnTo("/refusing"))
        << int(ErrorCode::HTML_LOADING_ERROR) << "";
}

// Status 0: the link's address has nobody listening; a page's GONE stands
// for such an address.
void BrowserTest::httpErrorsEndTheJob()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, text);
    QUrl gone;
    {
        testsupport::TestHttpServer closed;
        QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        gone = closed.url(QStringLiteral("/gone"));
    }
    QUrl link = gone;
    if (status != 0) {
        HttpRoute route = HttpRoute::ok(body.replace("GONE", gone.toEncoded()));
        route.status = status;
        m_server.setRoute("/failing", route);
        link = m_server.url(QStringLiteral("/failing"));
    }
    servePendingPictures(m_server);
    HttpRoute cut = HttpRoute::ok(hostPage().leftJustified(4000, ' '));
    cut.dropAfter = 200;
    m_server.setRoute("/cut", cut);
    HttpRoute cutLater = HttpRoute::ok(
        hostPage("<script>location.hash = 'part';</script>").leftJustified(4000, ' '));
    cutLater.bytesPerSecond = 1000;
    cutLater.dropAfter = 2500;
    m_server.setRoute("/cut-later", cutLater);
    HttpRoute refusing = HttpRoute::ok(
        hostPage("<script>window.onbeforeunload = function () { return 'stay'; };"
                 "setTimeout(function () { location = '/file.bin'; }, 300);</script>")
            .leftJustified(4000, ' '));
    refusing.bytesPerSecond = 1000;
    refusing.dropAfter = 2500;
    m_server.setRoute("/refusing", refusing);
    m_server.setRoute("/loop", HttpRoute::redirect("/loop"));
    m_server.setRoute("/file.bin", fileRoute());

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(link, QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.error.count(), 1);
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), code);
    QCOMPARE(task.errorText(), text);
}

void BrowserTest::redirectsAreFollowedTenTimes_data()
{
    QTest::addColumn<int>("hops");
    QTest::newRow("ten") << 10;
    QTest::newRow("eleven") << 11;
}

// The chain alternates between two hosts and between relative and absolute
// targets; the per-host headers go with every plain GET of their host. No
// line and no error text shows the password of the addresses.
void BrowserTest::redirectsAreFollowedTenTimes()
{
    QFETCH(int, hops);
    settings::RemoteSettings_HeadersPerHost.setValue(
        QStringLiteral("{\"127.0.0.1\": {\"X-Fennow-Test\": \"yes\"}}"));
    const auto hopHandler = [this](const HttpRequest& request) {
        const int left = request.path.mid(4).toInt();
        if (left == 0) {
            return fileRoute();
        }
        const QByteArray next = "/hop" + QByteArray::number(left - 1);
        if (left % 2 == 0) {
            return HttpRoute::redirect(next);
        }
        testsupport::TestHttpServer& target =
            request.localAddress == QHostAddress(QStringLiteral("127.0.0.1")) ? m_other : m_server;
        QUrl location = target.url(QString::fromLatin1(next));
        location.setUserInfo(QStringLiteral("user:pa55word"));
        return HttpRoute::redirect(location.toEncoded());
    };
    for (int i = 0; i <= 11; ++i) {
        const QByteArray path = "/hop" + QByteArray::number(i);
        m_server.setHandler(path, hopHandler);
        m_other.setHandler(path, hopHandler);
    }

    LogCapture log;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    QUrl link = m_server.url(QStringLiteral("/hop%1").arg(hops));
    link.setUserInfo(QStringLiteral("user:pa55word"));
    browser.start(link, QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    if (hops == 10) {
        QCOMPARE(task.startReply.count(), 1);
        QCOMPARE(readWhole(task.reply()), kFileBody);
    } else {
        QCOMPARE(task.errorCode(), int(ErrorCode::ENDLESS_REDIRECT_LOOP));
        QCOMPARE(task.errorText(), m_server.url(QStringLiteral("/hop0")).toString());
    }
    QCOMPARE(m_server.requests().size() + m_other.requests().size(), hops == 10 ? 11 : 11);
    // The redirects' addresses carry a password, as the link does.
    QVERIFY(log.text().contains(QLatin1String("Redirect to: ")));
    QVERIFY(!log.text().contains(QLatin1String("pa55word")));
    for (const HttpRequest& request : m_server.requests()) {
        QCOMPARE(request.header("X-Fennow-Test"), QByteArray("yes"));
    }
    for (const HttpRequest& request : m_other.requests()) {
        QVERIFY(!request.hasHeader("X-Fennow-Test"));
    }
}

void BrowserTest::redirectsToOtherSchemesFail_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("local file") << QByteArray("file:///etc/passwd");
    QTest::newRow("resource") << QByteArray("qrc:/browser/wait.js");
    QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/file.bin");
}

void BrowserTest::redirectsToOtherSchemesFail()
{
    QFETCH(QByteArray, target);
    m_server.setRoute("/away", HttpRoute::redirect(target));
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/away")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), int(ErrorCode::SCRIPT_ERROR));
    QCOMPARE(task.errorText(), QString::fromLatin1(target));
}

void BrowserTest::waitPageCountsDownAndStartsTheDownload_data()
{
    QTest::addColumn<bool>("fromNetwork");
    QTest::newRow("built-in resource") << false;
    QTest::newRow("fetched from a server") << true;
}

void BrowserTest::waitPageCountsDownAndStartsTheDownload()
{
    QFETCH(bool, fromNetwork);
    QFile script(QStringLiteral(":/browser/wait.js"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    m_other.setRoute("/strategies/wait.js",
                     HttpRoute::ok(script.readAll(), "application/javascript"));
    useStrategy(fromNetwork ? otherUrl(QStringLiteral("/strategies/wait.js")).toString()
                            : QStringLiteral(":/browser/wait.js"));
    m_server.setRoute("/wait", HttpRoute::ok(hostPage()));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/wait")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.startUrl.count(), 1);
    QCOMPARE(task.startUrl.at(0).at(0).toString(),
             m_server.url(QStringLiteral("/file.bin")).toString());
    QCOMPARE(task.startUrl.at(0).at(1).toBool(), false);
    QCOMPARE(task.fileNames(), QStringList{QStringLiteral("movie.avi")});
    QList<int> seconds;
    for (const QList<QVariant>& tick : qAsConst(task.remaining)) {
        seconds.append(tick.at(0).toInt());
    }
    QCOMPARE(seconds, (QList<int>{1, 0}));
    QCOMPARE(m_other.requestsFor("/strategies/wait.js").size(), fromNetwork ? 1 : 0);
    // The job has ended: no more ticks.
    QVERIFY(!task.remaining.wait(1500));
}

void BrowserTest::countdownFollowsOnlyLargeChanges_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("nextTick");
    QTest::newRow("one more") << 19 << 20 << 18;
    QTest::newRow("one less") << 21 << 20 << 20;
    QTest::newRow("three more") << 17 << 20 << 19;
    QTest::newRow("zero stops") << 5 << 0 << 0;
}

void BrowserTest::countdownFollowsOnlyLargeChanges()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, nextTick);
    DLStrategyWebView browser;
    QSignalSpy ticks(&browser, &DLStrategyWebView::RemainingTimeChange);
    browser.startCountdown(first);
    browser.setRemainingTime(second);
    QVERIFY(ticks.wait(5000));
    QCOMPARE(ticks.at(0).at(0).toInt(), nextTick);
    if (second == 0) {
        // The tick that finds nothing left stops the countdown.
        QVERIFY(!ticks.wait(1500));
    }
}

void BrowserTest::countdownTicksDownToZeroAndStops()
{
    DLStrategyWebView browser;
    QSignalSpy ticks(&browser, &DLStrategyWebView::RemainingTimeChange);
    browser.startCountdown(3);
    QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 4, 10000);
    QList<int> seconds;
    for (const QList<QVariant>& tick : qAsConst(ticks)) {
        seconds.append(tick.at(0).toInt());
    }
    QCOMPARE(seconds, (QList<int>{2, 1, 0, 0}));
    QVERIFY(!ticks.wait(1500));
}

void BrowserTest::builtInStrategyTakesOver_data()
{
    QTest::addColumn<bool>("sitePage");
    QTest::newRow("site page that cannot load") << true;
    QTest::newRow("site script that never arrives") << false;
}

// The server's strategy for a site fails; the site's row of the built-in
// table takes over, and the host's page is fetched for it.
void BrowserTest::builtInStrategyTakesOver()
{
    QFETCH(bool, sitePage);
    QString site;
    QString builtIn;
    for (const SiteScript& row : kSiteScripts) {
        const QString resource = QString::fromLatin1(row.resource);
        if (resource.endsWith(QLatin1String(".js"))) {
            site = QString::fromLatin1(row.host);
            builtIn = resource;
            break;
        }
    }
    QVERIFY(!site.isEmpty());
    // The test host counts as that site.
    const auto aliasGroups = testsupport::temporarily(settings::RemoteSettings_KnownSiteAliases,
                                                      site + QStringLiteral(",127.0.0.1"));
    settings::RemoteSettings_TimeoutForStrategy.setValue(1);
    QString strategy;
    if (sitePage) {
        testsupport::TestHttpServer closed;
        QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
        strategy = closed.url(QStringLiteral("/strategies/page.html")).toString();
    } else {
        HttpRoute route = HttpRoute::ok("globalObj.log('late');", "application/javascript");
        route.held = true;
        m_other.setRoute("/strategies/held.js", route);
        strategy = otherUrl(QStringLiteral("/strategies/held.js")).toString();
    }
    settings::SiteStrategies.setValue(QVariantMap{{site, strategy}});
    m_server.setRoute("/link", HttpRoute::ok(hostPage()));

    LogCapture log;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/link")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor("/link").size(), 1, kResultTimeout);
    QVERIFY(log.text().contains(QStringLiteral("Strategy link: ") + builtIn));
    browser.stopAll();
    m_other.releaseHeld();
}

void BrowserTest::pagesNobodyHandlesAreShownAndClosingEndsTheJob_data()
{
    QTest::addColumn<QString>("strategy");
    // What the page holds besides a captcha.
    QTest::addColumn<QByteArray>("extra");
    // Whether the page still runs scripts when shown.
    QTest::addColumn<bool>("scripts");
    QTest::newRow("captcha script") << ":/browser/captcha.js" << QByteArray() << true;
    QTest::newRow("no strategy") << "" << QByteArray() << true;
    QTest::newRow("script missing on its server") << "missing" << QByteArray() << true;
    // Stopped by the engine, the page is shown without its scripts.
    QTest::newRow("endless script")
        << "" << QByteArray("<script>while (true) {}</script>") << false;
    QTest::newRow("endless script at every tick once shown")
        << ""
        << QByteArray("<script>globalObj.showPage();"
                      "setInterval(function () { while (true) {} }, 10);</script>")
        << false;
    QTest::newRow("audio and video")
        << ""
        << mediaElements("127.0.0.1:" + QByteArray::number(m_ftp.serverPort()), "/etc/hostname")
        << true;
    QTest::newRow("busy worker")
        << ""
        << QByteArray("<script>new Worker('/busy-worker.js').onmessage = function () {"
                      "    document.title = 'worker busy'; };</script>")
        << true;
    // Shown while it loads, it goes on in its window, its picture still
    // coming; the window shows where it went.
    QTest::newRow("shown page going on")
        << ""
        << QByteArray("<img src=\"/slow.gif\"><script>globalObj.showPage();"
                      "if (!location.search) { setTimeout(function () {"
                      "    location.search = '?again'; }, 300); }</script>")
        << true;
    // Sent to an address that answers 204 No Content while its picture still
    // comes, it stays as it was, and is shown.
    QTest::newRow("page going to an address without content")
        << ""
        << "<img src=\"/slow.gif\">" + goingOnTo("/nocontent") << true;
    QTest::newRow("page going to an address that resets its content")
        << ""
        << "<img src=\"/slow.gif\">" + goingOnTo("/resetcontent") << true;
    // Far below the bound on the pages' memory, which holds the shown page too.
    // It fills its memory in steps and at little cost of the window's time,
    // which the page is held to as well while nobody sees it.
    QTest::newRow("heavy page of about 100 MB")
        << ""
        << QByteArray("<script>var heavy = [], filled = new Float64Array(1024 * 1024).fill(1);"
                      "(function add() {"
                      "    heavy.push(new Float64Array(filled));"
                      "    if (heavy.length < 12) { setTimeout(add, 0); } })();"
                      "</script>")
        << true;
}

void BrowserTest::pagesNobodyHandlesAreShownAndClosingEndsTheJob()
{
    QFETCH(QString, strategy);
    QFETCH(QByteArray, extra);
    QFETCH(bool, scripts);
    if (extra.contains("<video") && !testsupport::mediaPluginsAtHand()) {
        QSKIP(kNoMediaPlugins);
    }
    if (strategy == QLatin1String("missing")) {
        strategy = otherUrl(QStringLiteral("/strategies/missing.js")).toString();
    }
    if (!strategy.isEmpty()) {
        useStrategy(strategy);
    }
    m_server.setRoute("/captcha", HttpRoute::ok(hostPage("<img src=\"/captcha.png\">" + extra)));
    m_server.setRoute("/busy-worker.js", busyWorkerRoute());
    servePendingPictures(m_server);
    m_server.setRoute("/nocontent", noContent());
    m_server.setRoute("/resetcontent", noContent(205));

    const int workQueuesBefore = threadsNamed("QThread");
    const EventLoopGaps gaps;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/captcha")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, kResultTimeout);
    DLWebView* window = visibleWindows().constFirst();
    const auto runsScripts = [window] {
        return window->page()->settings()->testAttribute(QWebSettings::JavascriptEnabled);
    };
    QTRY_COMPARE_WITH_TIMEOUT(runsScripts(), scripts, kResultTimeout);
    QCOMPARE(task.results(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Fennow"));
    const QPointer<DLWebView> shown(window);
    const QUrl shownUrl =
        m_server.url(extra.contains("location.search") ? QStringLiteral("/captcha?again")
                                                       : QStringLiteral("/captcha"));
    QTRY_VERIFY_WITH_TIMEOUT(shown.isNull() || shown->url() == shownUrl, kResultTimeout);
    QVERIFY(!shown.isNull());
    // The program went on answering: no script held its thread past the
    // limit of that thread's own time, which a busy machine draws out.
    QVERIFY2(gaps.longestCpuMs() < 2 * ScriptWatchdog::kTimeLimitMs,
             qPrintable(QString::number(gaps.longestCpuMs())));
    if (extra.contains("Worker(")) {
        // Closed while its worker is busy.
        QTRY_COMPARE_WITH_TIMEOUT(window->title(), QStringLiteral("worker busy"), kResultTimeout);
    } else {
        // The window stays while the memory watch looks at its page twice.
        QSignalSpy looked(&PageMemoryWatch::instance(), &PageMemoryWatch::sampled);
        QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= 2, kResultTimeout);
        QCOMPARE(visibleWindows(), QList<DLWebView*>{window});
    }

    window->close();
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), int(ErrorCode::MANUALLY_CLOSED));
    QCOMPARE(task.errorText(), QString());
    // Its media reached nothing.
    QVERIFY(m_server.requestsFor("/leak").isEmpty());
    QVERIFY(!m_ftp.hasPendingConnections());
    // A page's workers end with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE_WITH_TIMEOUT(threadsNamed("QThread"), workQueuesBefore, kResultTimeout);
}

void BrowserTest::picturesOfAShownPageAreHeldToTheirBounds_data()
{
    QTest::addColumn<QByteArray>("body"); // its pictures are under /pic/
    // The sizes the page's pictures (its frames' too) decode to, sorted;
    // 0x0 for a broken one.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    // Whether /pic/cached.png, the huge PNG, is in the web cache.
    QTest::addColumn<bool>("cached");

    const auto notDecoded = [](const char* format) {
        return QStringLiteral("PictureReply: a picture of 20000 x 20000 pixels (%1) is not "
                              "decoded, more than %2: ")
            .arg(QLatin1String(format))
            .arg(PictureBounds::kMaxPicturePixels);
    };
    const QString png = notDecoded("PNG");
    QTest::newRow("PNG of 20000 x 20000, one bit a pixel")
        << QByteArray("<img src=\"/pic/huge.png\">") << "0x0" << png << false;
    QTest::newRow("the same PNG arriving slowly")
        << QByteArray("<img src=\"/pic/huge-slow.png\">") << "0x0" << png << false;
    QTest::newRow("the same PNG served as text")
        << QByteArray("<img src=\"/pic/huge.txt\">") << "0x0" << png << false;
    QTest::newRow("the same PNG from the web cache")
        << QByteArray("<img src=\"/pic/cached.png\">") << "0x0" << png << true;
    QTest::newRow("the same PNG as a frame's document")
        << QByteArray("<iframe src=\"/pic/huge-frame.png\" width=\"200\" height=\"200\"></iframe>")
        << "" << png << false;
    QTest::newRow("JPEG of 20000 x 20000 after its metadata")
        << QByteArray("<img src=\"/pic/huge.jpg\">") << "0x0" << notDecoded("JPEG") << false;
    QTest::newRow("SVG of 20000 x 20000 served as a PNG")
        << QByteArray("<img src=\"/pic/huge-svg.png\">") << "0x0" << notDecoded("SVG") << false;
    QTest::newRow("pictures passing the page's bound together")
        << QByteArray("<img src=\"/pic/3000-1.png\"><img src=\"/pic/3000-2.png\">"
                      "<img src=\"/pic/3000-3.png\">")
        << "0x0,3000x3000,3000x3000"
        << QStringLiteral("PictureBounds: a picture of 3000 x 3000 pixels is not decoded, the "
                          "page's pictures would pass %1 pixels")
               .arg(PictureBounds::kMaxDocumentPicturePixels)
        << false;
    QTest::newRow("the same PNG at 2000 x 2000, with bytes after it")
        << QByteArray("<img src=\"/pic/2000.png\">") << "2000x2000"
        << "" << false;
    QTest::newRow("photo of 12 megapixels")
        << QByteArray("<img src=\"/pic/photo.jpg\">") << "4032x3024"
        << "" << false;
    // The engine draws it itself, at the size it shows.
    QTest::newRow("SVG of 20000 x 20000 served as SVG")
        << QByteArray("<img src=\"/pic/vector.svg\" width=\"100\" height=\"100\">") << "100x100"
        << "" << false;
    QTest::newRow("captcha")
        << QByteArray("<img src=\"/pic/captcha.png\"><form><input name=\"code\"></form>")
        << "200x70"
        << "" << false;
    QTest::newRow("ordinary page with its pictures")
        << QByteArray("<img src=\"/pic/a.gif\"><img src=\"/pic/a.png\"><img src=\"/pic/a.jpg\">"
                      "<img src=\"/pic/a.bmp\"><img src=\"/pic/a.ico\"><img src=\"/pic/a.svg\">"
                      "<img src=\"/pic/empty.png\"><p style=\"background: url(/pic/a.png)\">"
                      "text</p>")
        << "0x0,1x1,30x20,32x32,40x40,64x48,64x48"
        << "" << false;
}

// A page no strategy handles is shown to the user, and drawn whole: its
// pictures are judged by their first bytes, before anything decodes them,
// and the program goes on answering throughout.
void BrowserTest::picturesOfAShownPageAreHeldToTheirBounds()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    QFETCH(bool, cached);
    static const QByteArray photo = encoded(picture(4032, 3024), "JPEG", 85);
    static const QByteArray hugeJpeg = jpegClaiming(20000, 20000);
    static const QByteArray png3000 = pngOf(3000, 3000);
    const QImage small = picture(64, 48);
    m_server.setRoute("/pic/huge.png", HttpRoute::ok(hugePng(), "image/png"));
    HttpRoute slow = HttpRoute::ok(hugePng(), "image/png");
    slow.bytesPerSecond = 8 * 1024;
    m_server.setRoute("/pic/huge-slow.png", slow);
    m_server.setRoute("/pic/huge.txt", HttpRoute::ok(hugePng(), "text/plain"));
    m_server.setRoute("/pic/huge-frame.png", HttpRoute::ok(hugePng(), "image/png"));
    m_server.setRoute("/pic/cached.png", HttpRoute::ok(hugePng(), "image/png"));
    m_server.setRoute("/pic/huge.jpg", HttpRoute::ok(hugeJpeg, "image/jpeg"));
    m_server.setRoute("/pic/huge-svg.png",
                      HttpRoute::ok(svgOf("width=\"20000\" height=\"20000\""), "image/png"));
    for (const QByteArray name : {"1", "2", "3"}) {
        m_server.setRoute("/pic/3000-" + name + ".png", HttpRoute::ok(png3000, "image/png"));
    }
    m_server.setRoute("/pic/2000.png",
                      HttpRoute::ok(pngOf(2000, 2000) + QByteArray(1000, 'x'), "image/png"));
    m_server.setRoute("/pic/photo.jpg", HttpRoute::ok(photo, "image/jpeg"));
    m_server.setRoute("/pic/vector.svg",
                      HttpRoute::ok(svgOf("width=\"20000\" height=\"20000\""), "image/svg+xml"));
    m_server.setRoute("/pic/captcha.png",
                      HttpRoute::ok(encoded(picture(200, 70), "PNG"), "image/png"));
    m_server.setRoute("/pic/a.gif", HttpRoute::ok(gifOf(1, 1, 1, 1), "image/gif"));
    m_server.setRoute("/pic/a.png", HttpRoute::ok(encoded(small, "PNG"), "image/png"));
    m_server.setRoute("/pic/a.jpg", HttpRoute::ok(encoded(small, "JPEG"), "image/jpeg"));
    m_server.setRoute("/pic/a.bmp", HttpRoute::ok(encoded(picture(30, 20), "BMP"), "image/bmp"));
    m_server.setRoute("/pic/a.ico",
                      HttpRoute::ok(encoded(picture(32, 32), "ICO"), "image/vnd.microsoft.icon"));
    m_server.setRoute("/pic/a.svg",
                      HttpRoute::ok(svgOf("width=\"40\" height=\"40\""), "image/svg+xml"));
    m_server.setRoute("/pic/empty.png", HttpRoute::ok(QByteArray(), "image/png"));
    m_server.setRoute("/pictures", HttpRoute::ok("<html><body>" + body + "</body></html>"));
    if (cached) {
        DLWebCache cache;
        cache.setCacheDirectory(utilities::dataDirectory(QStringLiteral("webcache")));
        QNetworkCacheMetaData metaData;
        metaData.setUrl(m_server.url(QStringLiteral("/pic/cached.png")));
        metaData.setSaveToDisk(true);
        metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
        metaData.setRawHeaders({{"Content-Type", "image/png"},
                                {"Content-Length", QByteArray::number(hugePng().size())},
                                {"Cache-Control", "max-age=3600"}});
        metaData.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200},
                                {QNetworkRequest::HttpReasonPhraseAttribute, "OK"}});
        QIODevice* device = cache.prepare(metaData);
        QVERIFY(device != nullptr);
        device->write(hugePng());
        cache.insert(device);
    }

    LogCapture log;
    const testsupport::ResidentGrowth growth;
    const EventLoopGaps gaps;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/pictures")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, kResultTimeout);
    DLWebView* window = visibleWindows().constFirst();
    QWebFrame* frame = window->page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame->evaluateJavaScript(QStringLiteral("document.readyState")),
                              QVariant(QStringLiteral("complete")), kResultTimeout);
    // Draws every picture the window shows.
    window->repaint();
    const QString sizes = frame
                              ->evaluateJavaScript(QStringLiteral(R"js(
        (function () {
            var sizes = [];
            function add(doc) {
                for (var i = 0; i < doc.images.length; ++i) {
                    sizes.push(doc.images[i].naturalWidth + 'x' + doc.images[i].naturalHeight);
                }
            }
            add(document);
            for (var f = 0; f < frames.length; ++f) {
                add(frames[f].document);
            }
            return sizes.sort().join(',');
        })())js"))
                              .toString();
    QCOMPARE(sizes, shown);
    QVERIFY2(gaps.longestMs() < ScriptWatchdog::kTimeLimitMs,
             qPrintable(QString::number(gaps.longestMs())));
    QVERIFY2(growth.kib() < 4 * kMaxGrowthMiB * 1024,
             qPrintable(QStringLiteral("grew by %1 MiB").arg(growth.kib() / 1024)));
    if (!logged.isEmpty()) {
        QVERIFY2(log.text().contains(logged), qPrintable(logged));
    }
    if (cached) {
        QVERIFY(m_server.requestsFor("/pic/cached.png").isEmpty());
    }
    QCOMPARE(task.results(), 0);
    window->close();
    QCOMPARE(task.errorCode(), int(ErrorCode::MANUALLY_CLOSED));
}

void BrowserTest::addressInsideTheAddressIsFollowed()
{
    m_server.setRoute("/file.bin", fileRoute());
    m_server.setRoute("/outer", HttpRoute::ok(hostPage()));
    const QUrl inner = m_server.url(QStringLiteral("/file.bin"));
    QUrl outer = m_server.url(QStringLiteral("/outer"));
    outer.setQuery(QStringLiteral("next=") + inner.toString());

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(outer, QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startReply.count(), 1);
    QCOMPARE(task.reply()->url(), inner);
    QCOMPARE(browser.getUrl(), inner.toString());
}

void BrowserTest::downloadButtonAnswerIsHandedOver_data()
{
    QTest::addColumn<QByteArray>("page"); // what the host page holds
    QTest::addColumn<HttpRoute>("file");
    const QByteArray button = "<form action=\"/file.bin\" method=\"get\">"
                              "<input type=\"submit\" id=\"go\"></form>";
    QTest::newRow("file") << button << fileRoute();
    // Sent to be saved, it is never decoded.
    QTest::newRow("picture of 20000 x 20000")
        << button
        << HttpRoute::ok(hugePng(), "image/png")
               .withHeader("Content-Disposition", "attachment; filename=\"huge.png\"");
    // The page goes on by itself while a picture of it is still coming; the
    // engine ends its load as failed.
    QTest::newRow("page leaving for its file, its picture slow")
        << "<img src=\"/slow.gif\">" + goingOnTo("/file.bin") << fileRoute();
    QTest::newRow("page leaving for its file, its picture never coming")
        << "<img src=\"/never.gif\">" + goingOnTo("/file.bin") << fileRoute();
    // /next has loaded and its script has run before it leaves in turn.
    QTest::newRow("page leaving for a page that leaves for its file")
        << "<img src=\"/slow.gif\">" + goingOnTo("/next") << fileRoute();
    // The address without content leaves it as it was; it goes on again.
    QTest::newRow("page going to an address without content, then to its file")
        << QByteArray("<img src=\"/slow.gif\"><script>"
                      "setTimeout(function () { location = '/nocontent'; }, 300);"
                      "setTimeout(function () { location = '/file.bin'; }, 600);</script>")
        << fileRoute();
    // It stays once: the page that it goes to next and leaves for the file
    // before it has come went on.
    QTest::newRow("page going to an address without content, then to a page, then to its file")
        << QByteArray("<img src=\"/slow.gif\"><script>"
                      "setTimeout(function () { location = '/nocontent'; }, 300);"
                      "setTimeout(function () { location = '/pending'; }, 600);"
                      "setTimeout(function () { location = '/file.bin'; }, 900);</script>")
        << fileRoute();
    // A redirect on the way is part of the move: where it ends is judged.
    QTest::newRow("page leaving for its file through a redirect")
        << "<img src=\"/slow.gif\">" + goingOnTo("/to-file") << fileRoute();
    QTest::newRow("page leaving through a redirect for a page that leaves for its file")
        << "<img src=\"/slow.gif\">" + goingOnTo("/to-next") << fileRoute();
    // Redirected to an address without content, the page stays as it was
    // and is handled once it has loaded: its button brings the file.
    QTest::newRow("page redirected to an address without content")
        << button + "<img src=\"/slow.gif\">" + goingOnTo("/to-nocontent") << fileRoute();
    // 307, 303, then 302 to the site's bare address.
    QTest::newRow("page redirected three times to an address without content")
        << button + "<img src=\"/slow.gif\">" + goingOnTo("/to-nocontent-3") << fileRoute();
    QTest::newRow("form sent to its file, its picture slow")
        << QByteArray("<img src=\"/slow.gif\"><form action=\"/file.bin\" method=\"post\">"
                      "<input name=\"code\" value=\"1\"></form>"
                      "<script>setTimeout(function () { document.forms[0].submit(); }, 300);"
                      "</script>")
        << fileRoute();
}

void BrowserTest::downloadButtonAnswerIsHandedOver()
{
    QFETCH(QByteArray, page);
    QFETCH(HttpRoute, file);
    useStrategy(QStringLiteral(":/browser/button.js"));
    m_server.setRoute("/button", HttpRoute::ok(hostPage(page)));
    m_server.setRoute("/next", HttpRoute::ok(hostPage(goingOnTo("/file.bin"))));
    servePendingPictures(m_server);
    m_server.setRoute("/nocontent", noContent());
    m_server.setRoute("/pending", neverAnswered(hostPage(), "text/html"));
    m_server.setRoute("/file.bin", file);
    m_server.setRoute("/to-file", HttpRoute::redirect("/file.bin"));
    m_server.setRoute("/to-next", HttpRoute::redirect("/next"));
    m_server.setRoute("/to-nocontent", HttpRoute::redirect("/nocontent"));
    m_server.setRoute("/to-nocontent-3", HttpRoute::redirect("/to-nocontent-2", 307));
    m_server.setRoute("/to-nocontent-2", HttpRoute::redirect("/to-site", 303));
    // The site's bare address, which the engine asks for as its path "/".
    m_server.setRoute("/to-site", HttpRoute::redirect(m_server.url(QString()).toEncoded()));
    m_server.setRoute("/", noContent());

    LogCapture log;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/button")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.startReply.count(), 1);
    QCOMPARE(readWhole(task.reply()), file.body);
    QVERIFY(visibleWindows().isEmpty());
    // An address without content leaves the page as it was once: where the
    // page goes next is a move of its own.
    QVERIFY2(log.text().count(QLatin1String("brought no document")) <= 1, qPrintable(log.text()));
    // Nor does any page here have a move dropped; a redirected one is not.
    QVERIFY2(!log.text().contains(QLatin1String("was dropped")), qPrintable(log.text()));
    QPointer<QNetworkReply> released(task.reply());
    browser.killReply();
    QTRY_VERIFY(released.isNull());
}

void BrowserTest::pageIsDecodedWithItsCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("word");
    QTest::newRow("windows-1251") << QByteArray("text/html; charset=windows-1251")
                                  << QByteArray("windows-1251") << QStringLiteral("Привет");
    QTest::newRow("quoted koi8-r") << QByteArray("text/html; charset=\"KOI8-R\"")
                                   << QByteArray("KOI8-R") << QStringLiteral("Загрузка");
    QTest::newRow("unknown charset") << QByteArray("text/html; charset=x-no-such-charset")
                                     << QByteArray("UTF-8") << QStringLiteral("plain");
    QTest::newRow("none") << QByteArray("text/html") << QByteArray("UTF-8")
                          << QStringLiteral("plain");
}

void BrowserTest::pageIsDecodedWithItsCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, word);
    useStrategy(QStringLiteral(":/browser/charset.js"));
    const QByteArray wordBytes = QTextCodec::codecForName(encoding)->fromUnicode(word);
    m_server.setRoute(
        "/charset",
        HttpRoute::ok(hostPage("<span id=\"word\">" + wordBytes + "</span>"), contentType));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/charset")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startUrl.count(), 1);
    QCOMPARE(task.fileNames(), QStringList{word});
}

void BrowserTest::bridgeCallsFromAHostPage_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("premium");
    QTest::addColumn<QString>("fileName");

    const QByteArray fileLink = "document.getElementById('file').href";
    QTest::newRow("error with text")
        << QByteArray("globalObj.ErrorHappened(7, 'seven');") << 7 << "seven" << false << "";
    QTest::newRow("error without text")
        << QByteArray("globalObj.ErrorHappened(5);") << 5 << "" << false << "";
    QTest::newRow("script error ignores its number")
        << QByteArray("globalObj.js_ErrorHappened(7, 'ignored');") << 1 << "" << false << "";
    QTest::newRow("premium link with a name")
        << "globalObj.SetFileName('a.bin'); globalObj.StartDownload(" + fileLink + ", true);" << 0
        << "" << true << "a.bin";
    QTest::newRow("settings and address")
        << "globalObj.SetFileName(globalObj.getSettings() + '|' + globalObj.getUrl());"
           "globalObj.StartDownload(" +
               fileLink + ", false);"
        << 0 << "" << false << "cfg|$HOST/bridge";
    QTest::newRow("same site as browsers count it")
        << QByteArray("var s = function (a, b) { return globalObj.isSameSite(a, b) ? 1 : 0; };"
                      "globalObj.ErrorHappened(3, ''"
                      " + s('https://www.site.example/a', 'https://login.site.example/')"
                      " + s('https://www.shop.co.uk/', 'https://shop.co.uk/')"
                      " + s('https://a.co.uk/', 'https://b.co.uk/')"
                      " + s('https://site.example/', 'https://evilsite.example/'));")
        << 3 << "1100" << false << "";
    QTest::newRow("local file link refused")
        << QByteArray("globalObj.StartDownload('file:///etc/passwd', false);") << 1
        << "file:///etc/passwd" << false << "";
    QTest::newRow("resource link refused")
        << QByteArray("globalObj.StartDownload('qrc:/browser/wait.js', true);") << 1
        << "qrc:/browser/wait.js" << false << "";
    QTest::newRow("second page from a local file refused")
        << QByteArray("globalObj.GetPage('file:///etc/passwd', '');") << 1 << "file:///etc/passwd"
        << false << "";
    QTest::newRow("second page script from a local file refused")
        << "globalObj.GetPage(" + fileLink + ", 'file:///etc/hosts');" << 1 << "file:///etc/hosts"
        << false << "";
    QTest::newRow("post to a local file answered as failed")
        << QByteArray("window.answer = function (ok, text) {"
                      "    globalObj.ErrorHappened(9, ok + ':' + text); };"
                      "globalObj.HttpSendBody('file:///etc/passwd', 'x', 'answer');")
        << 9 << QStringLiteral("false:%1").arg(QNetworkReply::ProtocolUnknownError) << false << "";
    QTest::newRow("missing member fails only in the page")
        << "try { globalObj.import('x'); } catch (e) { globalObj.log('caught ' + e); }"
           "globalObj.StartDownload(" +
               fileLink + ", false);"
        << 0 << "" << false << "";
    QTest::newRow("long but finite work")
        << "var end = Date.now() + 600; while (Date.now() < end) {}"
           "globalObj.StartDownload(" +
               fileLink + ", false);"
        << 0 << "" << false << "";
    // A captcha drawn by a script, a canvas at the bound and a picture at the
    // bound drawn into a canvas.
    QTest::newRow("canvas and picture at their bounds")
        << "var c = document.createElement('canvas'); c.width = 4096; c.height = 4096;"
           "var x = c.getContext('2d'); x.fillStyle = '#ff0000'; x.fillRect(0, 0, 4096, 4096);"
           "var captcha = document.createElement('canvas'); captcha.width = 200;"
           "captcha.height = 70;"
           "var drawn = captcha.getContext('2d');"
           "drawn.fillStyle = '#00ff00'; drawn.fillRect(0, 0, 200, 70);"
           "var picture = new Image();"
           "picture.onload = function () {"
           "    drawn.drawImage(picture, 0, 0);"
           "    globalObj.ErrorHappened(7, x.getImageData(4095, 4095, 1, 1).data[0] + ':' +"
           "        drawn.getImageData(0, 0, 1, 1).data[1] + ':' +"
           "        captcha.toDataURL().substr(0, 14)); };"
           "picture.src = 'data:image/png;base64," +
               pngOf(4096, 3072).toBase64() + "';"
        << 7 << "255:0:data:image/png" << false << "";
    QTest::newRow("reply, login and deletion are not the script's")
        << "try { globalObj.StartDownload(null); } catch (e) {}"
           "try { globalObj.StartDownload(globalObj); } catch (e) {}"
           "try { globalObj.needLogin(null); } catch (e) {}"
           "globalObj.deleteLater();"
           "globalObj.StartDownload(" +
               fileLink + ", false);"
        << 0 << "" << false << "";
}

void BrowserTest::bridgeCallsFromAHostPage()
{
    QFETCH(QByteArray, script);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, premium);
    QFETCH(QString, fileName);
    fileName.replace(QLatin1String("$HOST"), m_server.url(QString()).toString());
    useStrategy(writeScript(script));
    m_server.setRoute("/bridge", HttpRoute::ok(hostPage()));

    auto* browser = new DLStrategyWebView;
    QPointer<DLStrategyWebView> alive(browser);
    TaskProbe task(browser);
    browser->start(m_server.url(QStringLiteral("/bridge")), QStringLiteral("cfg"));
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), code);
    QCOMPARE(task.errorText(), text);
    QCOMPARE(task.needLogin.count(), 0);
    if (code == 0) {
        QCOMPARE(task.startUrl.count(), 1);
        QCOMPARE(task.startUrl.at(0).at(0).toString(),
                 m_server.url(QStringLiteral("/file.bin")).toString());
        QCOMPARE(task.startUrl.at(0).at(1).toBool(), premium);
    }
    QCOMPARE(task.fileNames().join(QLatin1Char(',')), fileName);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive.isNull());
    delete browser;
}

void BrowserTest::scriptRequestsAnswerEachCallbackOnce()
{
    const QByteArray echo = "it's \"quoted\" \\ back\\slash\r\nline two\t\x01 caf\xe9";
    m_server.setRoute("/echo", HttpRoute::ok(echo, "text/plain"));
    m_server.setRoute("/redirect-to-echo", HttpRoute::redirect("/echo"));
    m_server.setHandler("/headers", [](const HttpRequest& request) {
        // The body's length only: a body may be secret.
        return HttpRoute::ok("X-Test=" + request.header("X-Test") +
                                 ";length=" + QByteArray::number(request.body.size()) +
                                 ";method=" + request.method,
                             "text/plain");
    });
    useStrategy(QStringLiteral(":/browser/requests.html"));

    LogCapture log;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/requests")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startUrl.count(), 1);

    const QString echoed = QString::fromLatin1(echo).remove(QLatin1Char('\n'));
    const QStringList expected = {
        QStringLiteral("echo:1:") + echoed,
        QStringLiteral("redirect:1:") + echoed,
        QStringLiteral("missing:false:%1").arg(QNetworkReply::ContentNotFoundError),
        QStringLiteral("file sent"),
        QStringLiteral("file:false:%1").arg(QNetworkReply::ProtocolUnknownError),
        // The header map waits for the next HttpSendBody and goes with it.
        QStringLiteral("get:1:X-Test=;length=0;method=GET"),
        QStringLiteral("body1:1:X-Test=second;length=13;method=POST"),
        QStringLiteral("body2:1:X-Test=;length=3;method=POST"),
    };
    QCOMPARE(task.fileNames(), expected);
    const QList<HttpRequest> sent = m_server.requestsFor("/headers");
    QCOMPARE(sent.size(), 3);
    QVERIFY(!sent.at(0).hasHeader("Authorization"));
    QCOMPARE(sent.at(1).body, QByteArray("secret-body=1"));
    QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Basic c2VjcmV0LWhlYWRlcg=="));
    QVERIFY(!sent.at(2).hasHeader("Authorization"));
    // The site page itself never reached the host.
    QVERIFY(m_server.requestsFor("/requests").isEmpty());
    QVERIFY(!log.text().contains(QLatin1String("c2VjcmV0LWhlYWRlcg==")));
    QVERIFY(!log.text().contains(QLatin1String("secret-body")));
    // Answers reach the script whole but the log only as their length.
    QVERIFY(!log.text().contains(QLatin1String("back\\slash")));
    QVERIFY(log.text().contains(QStringLiteral("Incoming data = %1 characters").arg(echo.size())));
}

void BrowserTest::cookiesAreSharedWithScripts()
{
    m_server.setRoute(
        "/setcookie",
        HttpRoute::ok("set", "text/plain").withHeader("Set-Cookie", "srv=42; Path=/"));
    m_server.setHandler("/showcookie", [](const HttpRequest& request) {
        return HttpRoute::ok(request.header("Cookie"), "text/plain");
    });
    useStrategy(QStringLiteral(":/browser/cookies.html"));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/cookies")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startUrl.count(), 1);
    const QStringList names = task.fileNames();
    QCOMPARE(names.size(), 4);
    QCOMPARE(names.at(0), QStringLiteral("absent:"));
    QCOMPARE(names.at(1), QStringLiteral("set:v1"));
    QCOMPARE(names.at(2), QStringLiteral("server:42"));
    QStringList sent = names.at(3).mid(5).split(QStringLiteral("; "));
    sent.sort();
    QCOMPARE(sent, (QStringList{QStringLiteral("n=v1"), QStringLiteral("srv=42")}));

    // The next browser sees the same jar.
    QStringList inJar;
    for (const QNetworkCookie& cookie : sharedCookieJar.cookiesForUrl(m_server.url())) {
        inJar.append(QString::fromLatin1(cookie.name()));
    }
    inJar.sort();
    QCOMPARE(inJar, (QStringList{QStringLiteral("n"), QStringLiteral("srv")}));
}

void BrowserTest::accountIsGivenOnlyToTheSitesDocuments_data()
{
    QTest::addColumn<QString>("strategy");
    QTest::addColumn<QString>("secondHost");
    QTest::addColumn<QString>("aliases");
    // The site's name in the link; empty for the test server's address.
    QTest::addColumn<QString>("siteName");
    QTest::addColumn<bool>("given");
    QTest::newRow("site page from the resources") << ":/browser/account.html"
                                                  << ""
                                                  << ""
                                                  << "" << true;
    QTest::newRow("site page from its server") << "server"
                                               << ""
                                               << ""
                                               << "" << true;
    QTest::newRow("second page on the site") << ":/browser/getpage.html"
                                             << "127.0.0.1"
                                             << ""
                                             << "" << true;
    QTest::newRow("second page on a foreign host refused") << ":/browser/getpage.html"
                                                           << "127.0.0.3"
                                                           << ""
                                                           << "" << false;
    QTest::newRow("second page on an alias of the site") << ":/browser/getpage.html"
                                                         << "127.0.0.3"
                                                         << "127.0.0.1,127.0.0.3"
                                                         << "" << true;
    QTest::newRow("site script in an http page of this machine") << ":/browser/spy.js"
                                                                 << ""
                                                                 << ""
                                                                 << "" << true;
    // Whoever answers for the host on the way could read it.
    QTest::newRow("site script in an http page of a remote site") << ":/browser/spy.js"
                                                                  << ""
                                                                  << ""
                                                                  << "files.test" << false;
    QTest::newRow("site page of a remote site's http link") << ":/browser/account.html"
                                                            << ""
                                                            << ""
                                                            << "files.test" << true;
}

void BrowserTest::accountIsGivenOnlyToTheSitesDocuments()
{
    QFETCH(QString, strategy);
    QFETCH(QString, secondHost);
    QFETCH(QString, aliases);
    QFETCH(QString, siteName);
    QFETCH(bool, given);
    const auto aliasGroups =
        testsupport::temporarily(settings::RemoteSettings_KnownSiteAliases, aliases);
    // The test server stands for a remote site as the program's proxy.
    std::optional<testsupport::ServerAsProxy> proxy;
    if (!siteName.isEmpty()) {
        proxy.emplace(m_server);
    }
    const QString site = siteName.isEmpty() ? QStringLiteral("127.0.0.1") : siteName;
    QUrl own = m_server.url();
    own.setHost(site);
    utilities::Credentials account(site, QStringLiteral("user"), QStringLiteral("s3cret-pw"));
    account.remember = false;
    setSiteAccount(account);
    for (const QUrl& url : {own, otherUrl(QStringLiteral("/"))}) {
        sharedCookieJar.setCookiesFromUrl({QNetworkCookie("k", "kv")}, url);
    }
    QFile page(QStringLiteral(":/browser/account.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    m_other.setRoute("/strategies/account.html", HttpRoute::ok(page.readAll()));
    m_server.setRoute("/second", HttpRoute::ok(hostPage()));
    m_other.setRoute("/second", HttpRoute::ok(hostPage()));
    m_server.setRoute("/link", HttpRoute::ok(hostPage()));
    settings::SiteStrategies.setValue(
        QVariantMap{{site, strategy == QLatin1String("server")
                               ? otherUrl(QStringLiteral("/strategies/account.html")).toString()
                               : strategy}});

    QUrl link = own.resolved(QUrl(QStringLiteral("/link")));
    QUrl fileLink = own.resolved(QUrl(QStringLiteral("/file.bin")));
    if (!secondHost.isEmpty()) {
        const QUrl second = secondHost == QLatin1String("127.0.0.1")
                                ? m_server.url(QStringLiteral("/second"))
                                : otherUrl(QStringLiteral("/second"));
        link.setQuery(QStringLiteral("target=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(second.toString())));
        fileLink = second.resolved(QUrl(QStringLiteral("/file.bin")));
    }

    LogCapture log;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(link, QString());
    QVERIFY(task.waitForResult());
    QVERIFY(!log.text().contains(QLatin1String("s3cret-pw")));
    // The site page logs what it read: neither part of the account shows.
    QVERIFY(!log.text().contains(QLatin1String("account of user")));
    if (!given && !secondHost.isEmpty()) {
        // Its document would hold the bridge: the second page is not loaded.
        QCOMPARE(task.errorCode(), int(ErrorCode::SCRIPT_ERROR));
        QVERIFY(m_other.requestsFor("/second").isEmpty());
        return;
    }
    QCOMPARE(task.startUrl.count(), 1);
    QCOMPARE(task.startUrl.at(0).at(0).toString(), fileLink.toString());
    QCOMPARE(task.fileNames(),
             QStringList{given ? QStringLiteral("user|s3cret-pw|kv") : QStringLiteral("||kv")});
}

void BrowserTest::sitePageHandsOverToASiteScript_data()
{
    QTest::addColumn<bool>("fromNetwork");
    QTest::newRow("resource folder") << false;
    QTest::newRow("server folder") << true;
}

void BrowserTest::sitePageHandsOverToASiteScript()
{
    QFETCH(bool, fromNetwork);
    for (const QString& name : {QStringLiteral("applyjs.html"), QStringLiteral("applied.js")}) {
        QFile file(QStringLiteral(":/browser/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_other.setRoute("/strategies/" + name.toLatin1(),
                         HttpRoute::ok(file.readAll(), name.endsWith(QLatin1String(".js"))
                                                           ? "application/javascript"
                                                           : "text/html"));
    }
    useStrategy(fromNetwork ? otherUrl(QStringLiteral("/strategies/applyjs.html")).toString()
                            : QStringLiteral(":/browser/applyjs.html"));
    m_server.setRoute("/apply", HttpRoute::ok(hostPage()));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/apply")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startUrl.count(), 1);
    QCOMPARE(task.startUrl.at(0).at(0).toString(),
             m_server.url(QStringLiteral("/file.bin")).toString());
    QCOMPARE(task.startUrl.at(0).at(1).toBool(), true);
    QCOMPARE(m_other.requestsFor("/strategies/applied.js").size(), fromNetwork ? 1 : 0);
    // The host page is fetched once the site script has taken over.
    QCOMPARE(m_server.requestsFor("/apply").size(), 1);
}

// A second GetPage without a script runs the script of the first one again.
void BrowserTest::pageBrowserRunsItsScriptAfterEveryLoad()
{
    for (const QString& name : {QStringLiteral("again.html"), QStringLiteral("again.js")}) {
        QFile file(QStringLiteral(":/browser/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_other.setRoute("/strategies/" + name.toLatin1(), HttpRoute::ok(file.readAll()));
    }
    useStrategy(otherUrl(QStringLiteral("/strategies/again.html")).toString());
    m_server.setRoute("/second", HttpRoute::ok(hostPage()));
    m_server.setRoute("/third", HttpRoute::ok(hostPage()));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QStringLiteral("/again")), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.startUrl.count(), 1);
    QCOMPARE(task.fileNames(), (QStringList{QStringLiteral("/second"), QStringLiteral("/third")}));
    QCOMPARE(m_other.requestsFor("/strategies/again.js").size(), 1);
}

void BrowserTest::hostilePagesReachNothingBeyondTheirSite_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    // Answers held until that many are waiting, then sent in the order asked.
    QTest::addColumn<int>("held");

    // The page's own script; $OWN is its site, $OTHER the other site (the
    // same server by another name), $LOCAL a local file and $SCRIPT a local
    // script that would start a download.
    const auto script = [](const QByteArray& code) {
        return "<html><head><script>\n"
               "window.answer = function (ok, text) {"
               "    globalObj.ErrorHappened(7, ok + ':' + text); };\n" +
               code + "\n</script></head><body>page</body></html>";
    };
    const int refused = QNetworkReply::ContentAccessDenied;
    QTest::newRow("cookie of the other site read")
        << script("globalObj.ErrorHappened(7, 'own:' + globalObj.GetCookie('$OWN/', 'k')"
                  "    + ' other:' + globalObj.GetCookie('$OTHER/', 'k'));")
        << 7 << "own:mine other:" << QString() << 0;
    QTest::newRow("cookie planted for the other site")
        << script("globalObj.SetCookie('$OTHER/', 'planted', '1');"
                  "globalObj.SetCookie('$OWN/', 'planted', '1');"
                  "globalObj.ErrorHappened(7, 'own:' + globalObj.GetCookie('$OWN/', 'planted'));")
        << 7 << "own:1" << QString() << 0;
    QTest::newRow("request to the other site")
        << script("globalObj.HttpSend('$OTHER/account', 'answer');") << 7
        << QStringLiteral("false:%1").arg(refused) << QString() << 0;
    QTest::newRow("post to the other site")
        << script("globalObj.SetRequestHeader('X-Test', 'x');"
                  "globalObj.HttpSendBody('$OTHER/account', 'a=1', 'answer');")
        << 7 << QStringLiteral("false:%1").arg(refused) << QString() << 0;
    QTest::newRow("request redirected to the other site")
        << script("globalObj.HttpSend('$OWN/to-other'.replace('//', '//user:pa55word@'),"
                  "    'answer');")
        << 7 << QStringLiteral("false:%1").arg(refused) << QString() << 0;
    QTest::newRow("second page of the other site")
        << script("globalObj.GetPage('$OTHER/account'.replace('//', '//user:pa55word@'), '');")
        << int(ErrorCode::SCRIPT_ERROR) << "$OTHER/account" << QString() << 0;
    const QByteArray reportLoaded =
        script("window.onload = function () { globalObj.ErrorHappened(7, 'loaded'); };");
    QTest::newRow("local file in a frame")
        << QByteArray(reportLoaded)
               .replace("<body>", "<body><iframe src=\"file://$LOCAL\"></iframe>")
        << 7 << "loaded"
        << "PageNetworkAccess::createRequest: refused file://$LOCAL" << 0;
    QTest::newRow("resource in a frame")
        << QByteArray(reportLoaded)
               .replace("<body>", "<body><iframe src=\"qrc:/browser/account.html\"></iframe>")
        << 7 << "loaded"
        << "PageNetworkAccess::createRequest: refused qrc:/browser/account.html" << 0;
    QTest::newRow("navigation to a local file")
        << script("window.onload = function () { location.href = 'file://$LOCAL'; };")
        << int(ErrorCode::HTML_LOADING_ERROR) << "" << QString() << 0;
    QTest::newRow("local script applied")
        << script("globalObj.ApplyJS('$SCRIPT');") << int(ErrorCode::SCRIPT_ERROR) << "$SCRIPT"
        << QString() << 0;
    QTest::newRow("huge answer")
        << script("globalObj.HttpSend('$OWN/huge', 'answer');") << 7
        << QStringLiteral("false:%1").arg(QNetworkReply::UnknownContentError) << QString() << 0;
    QTest::newRow("second page that never loads")
        << script("globalObj.GetPage('$OWN/never', '');") << int(ErrorCode::HANGED) << QString()
        << QString() << 0;
    QTest::newRow("log flood")
        << script("for (var i = 0; i < 20000; ++i) { globalObj.log('line ' + i); }"
                  "globalObj.ErrorHappened(7, 'logged');")
        << 7 << "logged"
        << "Parse script: the page's further log lines are left out" << 0;
    // Each separator is written as six characters, and counted so.
    QTest::newRow("log flood of line separators")
        << script("var line = new Array(50001).join('\\u2028');"
                  "for (var i = 0; i < 40; ++i) { globalObj.log(line); }"
                  "globalObj.ErrorHappened(7, 'logged');")
        << 7 << "logged"
        << "Parse script: the page's further log lines are left out" << 0;
    QTest::newRow("answers with bytes after their encoded end, past the log budget")
        << script("var left = 300;"
                  "window.counted = function (ok, text) {"
                  "    if (--left === 0) { globalObj.ErrorHappened(7, 'answered'); } };"
                  "for (var i = 0; i < 600; ++i) { globalObj.log('line ' + i); }"
                  "for (var i = 0; i < 300; ++i) { globalObj.HttpSend('$OWN/padded?' + i, "
                  "'counted'); }")
        << 7 << "answered"
        << "Parse script: the page's further log lines are left out" << 0;

    // The callbacks below are code that tells where it runs.
    QTest::newRow("callback after a navigation to the other site")
        << script("globalObj.HttpSend('$OWN/held',"
                  "    'globalObj.ErrorHappened(7, \"stolen:\" + location.pathname); (function () "
                  "{})');"
                  "location.href = '$OTHER/victim';")
        << 7 << "victim:1"
        << "its answer is dropped" << 2;
    QTest::newRow("refused call while a frame of the other site has focus")
        << QByteArray(
               script("window.onmessage = function (e) {"
                      "    globalObj.ErrorHappened(7, 'in the frame:' + e.data); };"
                      "window.onload = function () {"
                      "    document.getElementById('other').contentWindow.focus();"
                      "    globalObj.HttpSend('file:///etc/passwd', 'window === top"
                      "        ? globalObj.ErrorHappened(7, \"main:\" + location.pathname)"
                      "        : top.postMessage(location.pathname, \"*\"); (function () {})');"
                      "};"))
               .replace("<body>", "<body><iframe id=\"other\" src=\"$OTHER/victim\"></iframe>")
        << 7 << "main:/hostile" << QString() << 0;
    // The bridge of the main frame is out of reach of a frame of another site.
    QTest::newRow("bridge called from a frame of the other site")
        << QByteArray(script("window.onload = function () {"
                             "    globalObj.ErrorHappened(7, 'main page loaded'); };"))
               .replace("<body>", "<body><iframe src=\"$OTHER/victim-frame\"></iframe>")
        << 7 << "main page loaded" << QString() << 0;
    // The applied script takes the page to the other site, which has none.
    QTest::newRow("applied script after a navigation to the other site")
        << script("if (document.cookie.indexOf('applied=1') < 0) {"
                  "    document.cookie = 'applied=1';"
                  "    globalObj.ApplyJS('$OWN/navigate.js'); }")
        << 7 << "victim:1" << QString() << 1;
    // The second page's script tells where it runs; elsewhere it would leak.
    QTest::newRow("second page redirected within the site")
        << script("globalObj.GetPage('$OWN/to-second'.replace('//', '//user:pa55word@'),"
                  "    '$OWN/second.js');")
        << 7 << "ran in /second" << QString() << 0;
    QTest::newRow("second page redirected to the other site")
        << script("globalObj.GetPage('$OWN/to-victim', '$OWN/second.js');")
        << int(ErrorCode::SCRIPT_ERROR) << "$OTHER/victim" << QString() << 0;
    // What a page leaves in the window's name, as a login state, goes no
    // further than its site.
    QTest::newRow("window name after a navigation to the other site")
        << script("window.name = 'left here'; location.href = '$OTHER/victim-name';") << 7
        << "name:" << QString() << 0;
    QTest::newRow("window name after a navigation within the site")
        << script("window.name = 'left here'; location.href = '$OWN/victim-name';") << 7
        << "name:left here" << QString() << 0;
    QTest::newRow("headers after a navigation to the other site")
        << script("globalObj.SetRequestHeader('X-Evil', '1');"
                  "globalObj.SetRequestHeader('Authorization', 'Basic ZXZpbA==');"
                  "location.href = '$OTHER/victim-post';")
        << 7 << "victim:1" << QString() << 0;
    const QString noHeaders = QStringLiteral("1:X-Test=;X-Injected=;X-Kept=%1;count=%2;large=%3");
    QTest::newRow("headers with line ends")
        << script("globalObj.SetRequestHeader('X-Test', 'a\\r\\nX-Injected: 1');"
                  "globalObj.SetRequestHeader('X-Injected\\r\\nX-Test', '1');"
                  "globalObj.SetRequestHeader('X-Test', 'a\\u0000b');"
                  "globalObj.SetRequestHeader('X-Kept', 'tab\\tkept');"
                  "globalObj.HttpSendBody('$OWN/headers', 'a=1', 'answer');")
        << 7 << noHeaders.arg(QStringLiteral("tab\tkept")).arg(0).arg(0) << QString() << 0;
    QTest::newRow("headers past their number and size")
        << script("for (var i = 0; i < 40; ++i) { globalObj.SetRequestHeader('X-N-' + i, 'v'); }"
                  "globalObj.SetRequestHeader('X-Large', new Array(20000).join('v'));"
                  "globalObj.HttpSendBody('$OWN/headers', 'a=1', 'answer');")
        << 7 << noHeaders.arg(QString()).arg(32).arg(0) << "more than 32 headers" << 0;
    QTest::newRow("large answer") << script("window.sized = function (ok, text) {"
                                            "    globalObj.ErrorHappened(7, ok + ':' + text.length "
                                            "+ ':' + text.substr(0, 3)); };"
                                            "globalObj.HttpSend('$OWN/large', 'sized');")
                                  << 7
                                  << QStringLiteral("1:%1:abc").arg(kLargeAnswerMiB * 1024 * 1024)
                                  << QString() << 0;
    QTest::newRow("many answers at once")
        << script("for (var i = 0; i < 6; ++i) { globalObj.HttpSend('$OWN/part?' + i, 'answer'); }")
        << 7 << QStringLiteral("false:%1").arg(QNetworkReply::UnknownContentError)
        << "the answers held at once are larger than" << 0;
    QTest::newRow("every kind of line flooded")
        << script("var long = new Array(2000).join('v');"
                  "for (var i = 0; i < 2000; ++i) {"
                  "    globalObj.SetRequestHeader('X-Flood', long);"
                  "    globalObj.HttpSend('file:///' + long, 'void');"
                  "    globalObj.HttpSendBody('file:///' + long, long, 'void');"
                  "    globalObj.reloadScriptAfter(100000 + i);"
                  "    globalObj.setRemainingTime(1000 + i * 5);"
                  "    globalObj.startCountdown(1000 + i * 5);"
                  "    globalObj.showPage();"
                  "    globalObj.deleteLater();"
                  "}"
                  "globalObj.ErrorHappened(7, 'flooded');")
        << 7 << "flooded"
        << "Parse script: the page's further log lines are left out" << 0;
    // The third site's script comes from its strategy server once its page has loaded.
    QTest::newRow("site script arriving after its site's page")
        << script("location.href = '$THIRD/late-page';") << 7 << "late script ran in /late-page"
        << QString() << 1;
    QTest::newRow("applied script past the page size limit")
        << script("if (document.cookie.indexOf('tried=1') < 0) {"
                  "    document.cookie = 'tried=1';"
                  "    globalObj.ApplyJS('$OWN/huge');"
                  "} else {"
                  "    globalObj.ErrorHappened(7, 'loaded without it'); }")
        << 7 << "loaded without it"
        << "the site script is refused, the script is larger than" << 0;
    QTest::newRow("second page's script past the page size limit")
        << script("globalObj.GetPage('$OWN/second', '$OWN/huge');") << int(ErrorCode::HANGED)
        << QString() << "Browser: the script is refused, the script is larger than" << 0;
    QTest::newRow("second page navigated to the other site")
        << script("globalObj.GetPage('$OWN/second-away', '$OWN/second.js');")
        << int(ErrorCode::SCRIPT_ERROR) << "$OTHER/victim" << QString() << 0;

    // A page nobody sees holds the window only so long; the job cannot go on.
    const QString overBudget = QStringLiteral("kept the window busy past their budget");
    QTest::newRow("second page with an endless script")
        << script("globalObj.GetPage('$OWN/endless', '$OWN/nothing.js');")
        << int(ErrorCode::SCRIPT_ERROR) << "the page's script ran too long" << overBudget << 0;
    // A prompt that asks for a password, answered by nobody or by the user.
    const QByteArray dialogLoops =
        "var confirmed = 0, prompted = 0;"
        "for (var i = 0; i < 1000; ++i) {"
        "    alert('Download ' + i);"
        "    confirmed += confirm('Continue?') ? 1 : 0;"
        "    prompted += prompt('Enter your premium password to continue') === null ? 0 : 1; }"
        "globalObj.ErrorHappened(7, 'confirmed:' + confirmed + ' prompted:' + prompted);";
    QTest::newRow("dialog loops in a page nobody sees")
        << script(dialogLoops) << 7 << "confirmed:0 prompted:0"
        << "not shown, the page is not on screen" << 0;
    QTest::newRow("dialog loops in the page window")
        << script("globalObj.showPage();" + dialogLoops) << 7 << "confirmed:1 prompted:1"
        << "not shown, the page opened 3 in a row" << 0;
    // The page keeps what it takes, a little at a time; the watch's bound
    // is the growth every row is held to.
    QTest::newRow("page that keeps allocating")
        << script("var kept = [];"
                  "setInterval(function () {"
                  "    kept.push(new Array(1024 * 1024).fill(kept.length)); }, 50);")
        << int(ErrorCode::HTML_LOADING_ERROR) << "the page used too much memory"
        << "began); they are let go" << 0;
    // A page whose web worker keeps computing goes as any other: to its
    // file, or for the memory it took.
    QTest::newRow("page window with a busy worker goes to its file")
        << script("globalObj.showPage();"
                  "new Worker('$OWN/busy-worker.js').onmessage = function () {"
                  "    location.href = '$OWN/file.bin'; };")
        << 0 << "" << QString() << 0;
    QTest::newRow("page with a busy worker that takes too much")
        << script("var kept = [], filled = new Float64Array(1024 * 1024).fill(1);"
                  "new Worker('$OWN/busy-worker.js').onmessage = function () {"
                  "    setInterval(function () {"
                  "        for (var i = 0; i < 8; ++i) { kept.push(new Float64Array(filled)); }"
                  "    }, 20); };")
        << int(ErrorCode::HTML_LOADING_ERROR) << "the page used too much memory"
        << "began); they are let go" << 0;
    // The pages go from inside the dialog's own event loop; the script
    // waiting on it gets it back first. The page's worker fills the memory
    // while the dialog is open, however long that takes.
    QTest::newRow("page window over the memory bound while its dialog is open")
        << script("globalObj.showPage();"
                  "var worker = new Worker('$OWN/bound-worker.js');"
                  "worker.onmessage = function () {"
                  "    worker.postMessage('fill'); alert('Left open');"
                  "    document.title = 'back'; };")
        << int(ErrorCode::HTML_LOADING_ERROR) << "the page used too much memory"
        << "closed the dialog its script waits on" << 0;
    // The time the user takes is not the script's.
    QTest::newRow("question answered slowly in the page window")
        << script("globalObj.showPage();"
                  "var answer = confirm('Take your time');"
                  "for (var i = 0; i < 1000; ++i) {}"
                  "globalObj.ErrorHappened(7, 'answered:' + answer);")
        << 7 << "answered:true" << QString() << 0;

    // Another site's pictures, scripts and frames do not ask the user for a
    // login.
    QTest::newRow("pictures, scripts and frames asking for a login")
        << QByteArray(reportLoaded)
               .replace("<body>", "<body><img src=\"$THIRD/login\">"
                                  "<script src=\"$THIRD/login\"></script>"
                                  "<iframe src=\"$THIRD/login\"></iframe>")
        << 7 << "loaded"
        << "PageNetworkAccess: refused the login that a page's request asked for: $THIRD/login"
        << 0;
    // Nor do those of the link's own site, nor the main frame once a page has
    // taken it to another site.
    QTest::newRow("pictures, scripts and frames of the site asking for a login")
        << QByteArray(reportLoaded)
               .replace("<body>", "<body><img src=\"$OWN/login\">"
                                  "<script src=\"$OWN/login\"></script>"
                                  "<iframe src=\"$OWN/login\"></iframe>")
        << 7 << "loaded"
        << "PageNetworkAccess: refused the login that a page's request asked for: $OWN/login" << 0;
    QTest::newRow("main frame taken to another site that asks for a login")
        << script("location.href = '$OTHER/victim-login';") << 7 << "login page"
        << "PageNetworkAccess: refused the login that a page's request asked for: "
           "$OTHER/victim-login"
        << 0;
    // A page reaches the web only; the same four kinds over http are followed.
    QTest::newRow("picture and frame of an ftp server")
        << QByteArray(reportLoaded)
               .replace("<body>", "<body><img src=\"$FTP/picture.gif\">"
                                  "<iframe src=\"$FTP/frame.html\"></iframe>")
        << 7 << "loaded"
        << "PageNetworkAccess::createRequest: refused $FTP/frame.html" << 0;
    QTest::newRow("navigation to an ftp server")
        << script("window.onload = function () { location.href = '$FTP/file.bin'; };")
        << int(ErrorCode::HTML_LOADING_ERROR) << ""
        << "PageNetworkAccess::createRequest: refused $FTP/file.bin" << 0;
    // Nor does a redirect take a page off the web: a move so redirected fails
    // at once, and a frame stays as it was while the page goes on.
    const QString offTheWeb =
        QStringLiteral("PictureReply: a redirect to an address that is not a web link is not "
                       "followed: $OWN/to-%1 redirects to %2");
    QTest::newRow("navigation redirected to a data: address")
        << script("window.onload = function () { location.href = '$OWN/to-data'; };")
        << int(ErrorCode::HTML_LOADING_ERROR) << ""
        << offTheWeb.arg(QStringLiteral("data"), QString::fromLatin1(kRedirectedDocument)) << 0;
    QTest::newRow("navigation redirected to a local file")
        << script("window.onload = function () { location.href = '$OWN/to-local'; };")
        << int(ErrorCode::HTML_LOADING_ERROR) << ""
        << offTheWeb.arg(QStringLiteral("local"), QStringLiteral("file://$LOCAL")) << 0;
    QTest::newRow("frame redirected to a data: address")
        << QByteArray(script("window.onload = function () { var shown;"
                             "    try { shown = frames[0].location.href; }"
                             "    catch (e) { shown = 'out of reach'; }"
                             "    globalObj.ErrorHappened(7, 'loaded:' + shown); };"))
               .replace("<body>", "<body><iframe src=\"$OWN/to-data\"></iframe>")
        << 7 << "loaded:about:blank"
        << offTheWeb.arg(QStringLiteral("data"), QString::fromLatin1(kRedirectedDocument)) << 0;
    const QByteArray clickLink =
        script("window.onload = function () { document.getElementById('link').click(); };");
    QTest::newRow("link to an ftp server clicked")
        << QByteArray(clickLink).replace("<body>",
                                         "<body><a id=\"link\" href=\"$FTP/file.bin\">f</a>")
        << int(ErrorCode::HTML_LOADING_ERROR) << ""
        << "PageNetworkAccess::createRequest: refused $FTP/file.bin" << 0;
    QTest::newRow("picture and frame of another site")
        << QByteArray(
               script("var said = null, loaded = false;"
                      "function report() {"
                      "    if (said !== null && loaded) { globalObj.ErrorHappened(7, "
                      "'picture:' + document.getElementById('p').naturalWidth + ' ' + said); "
                      "} }"
                      "window.onmessage = function (e) { said = e.data; report(); };"
                      "window.onload = function () { loaded = true; report(); };"))
               .replace("<body>", "<body><img id=\"p\" src=\"$THIRD/picture.gif\">"
                                  "<iframe src=\"$THIRD/framed\"></iframe>")
        << 7 << "picture:1 framed" << QString() << 0;
    QTest::newRow("link of the site clicked")
        << QByteArray(script("window.onload = function () { window.setTimeout(function () {"
                             "    document.getElementById('link').click(); }, 0); };"))
               .replace("<body>", "<body><a id=\"link\" href=\"$OWN/victim-name\">n</a>")
        << 7 << "name:" << QString() << 0;
    // The engine's stores are off: nothing is written, in the working folder
    // or elsewhere.
    QTest::newRow("web database and local storage")
        << script("var database = 'opened';"
                  "try { openDatabase('kept', '1.0', 'kept', 1024); }"
                  "catch (e) { database = 'refused'; }"
                  "globalObj.ErrorHappened(7, database + ' ' + window.localStorage);")
        << 7 << "refused null" << QString() << 0;

    // No page plays audio or video, nor opens a WebSocket: they would go
    // around the pages' network. The page goes on to its file.
    QTest::newRow("audio and video of the site, a local file, rtsp and udp")
        << QByteArray(script("window.onload = function () { location.href = '$OWN/file.bin'; };"))
               .replace("<body>", "<body>" + mediaElements("$TCP", "$LOCAL"))
        << 0 << "" << PageMedia::notPlayed(QStringLiteral("127.0.0.1")) << 0;
    QTest::newRow("WebSocket to a listening port")
        << script("var tell = function (text) { globalObj.ErrorHappened(7, text); };" +
                  webSocketHeard("'ws://$TCP/'", "tell"))
        << 7 << "close 1006"
        << "PageWebSockets: refused a page's WebSocket to ws://127.0.0.1" << 0;
    QTest::newRow("secure WebSocket of a web worker")
        << script("var worker = new Worker('$OWN/socket-worker.js');"
                  "worker.onmessage = function (e) { globalObj.ErrorHappened(7, e.data); };"
                  "worker.postMessage('wss://$TCP/');")
        << 7 << "close 1006"
        << "PageWebSockets: refused a page's WebSocket to wss://127.0.0.1" << 0;

    // A synchronous request holds the window's thread: it fails as timed out
    // once a script would have been stopped, and so do the next ones before
    // the thread comes round. An asynchronous one takes its time. The
    // requests are written out: the engine stops a script that has run that
    // long at its next loop or call of its own, which it would reach first.
    const QByteArray synchronous =
        "request = new XMLHttpRequest();"
        "request.open('GET', '$OWN$PATH', false);"
        "try { request.send(); said.push('answered ' + request.status); }"
        "catch (e) { said.push(e.name); }";
    const QString timedOut = QStringLiteral("this one fails as timed out: $OWN/");
    QTest::newRow("synchronous requests to a server that never answers")
        << script("var request, said = [];" +
                  QByteArray(synchronous).replace("$PATH", "/never").repeated(3) +
                  "globalObj.ErrorHappened(7, said.join());")
        << 7 << "NetworkError,NetworkError,NetworkError" << timedOut + "never" << 0;
    QTest::newRow("synchronous request to a server that sends a byte at a time")
        << script("var request, said = [];" + QByteArray(synchronous).replace("$PATH", "/trickle") +
                  "globalObj.ErrorHappened(7, said.join());")
        << 7 << "NetworkError" << timedOut + "trickle" << 0;
    // One synchronous request after another, each from a timer, to a server
    // that never answers: the page keeps the window waiting no longer than
    // its budget in any span, as it would computing, shown or not; past that
    // its requests fail at once.
    const QByteArray waitChain =
        "var waits = [], began = Date.now(), answered = 0;"
        "function mostWaitedInASpan() {"
        "    var most = 0;"
        "    for (var i = 0; i < waits.length; ++i) {"
        "        var end = waits[i][0] + $SPAN, sum = 0;"
        "        for (var j = i; j < waits.length && waits[j][0] < end; ++j) {"
        "            sum += Math.min(waits[j][1], end) - waits[j][0]; }"
        "        most = Math.max(most, sum); }"
        "    return most; }"
        "function next() {"
        "    var start = Date.now();"
        "    var request = new XMLHttpRequest();"
        "    request.open('GET', '$OWN/never', false);"
        "    try { request.send(); ++answered; } catch (e) {}"
        "    waits.push([start, Date.now()]);"
        "    if (Date.now() - began < $SPAN + 500) { setTimeout(next, 10); return; }"
        "    var most = mostWaitedInASpan();"
        // The page's clock also counts setting up each request, the many
        // that fail at once among them, which a busy machine draws out: half
        // as much again. Without the budget it waits the whole span.
        "    globalObj.ErrorHappened(7, 'answered ' + answered + (most <= $BUDGET * 1.5"
        "        ? ', within the budget' : ', waited ' + most + ' ms of ' + $SPAN)); }"
        "setTimeout(next, 0);";
    QTest::newRow("synchronous requests one after another to a server that never answers")
        << script(waitChain) << 7 << "answered 0, within the budget" << timedOut + "never" << 0;
    QTest::newRow("synchronous requests one after another in the page window")
        << script("globalObj.showPage();" + waitChain) << 7 << "answered 0, within the budget"
        << timedOut + "never" << 0;
    // Work and a wait in one stretch share the limit of a script: after
    // three quarters of it in work, the page may wait about the rest.
    QTest::newRow("synchronous request after work in the page window")
        << script("globalObj.showPage(); $WORK work($LIMIT * 3 / 4);"
                  "var start = Date.now(), request = new XMLHttpRequest();"
                  "request.open('GET', '$OWN/never', false);"
                  "try { request.send(); } catch (e) {}"
                  "var waited = Date.now() - start;"
                  "globalObj.ErrorHappened(7, waited < $LIMIT * 0.6"
                  "    ? 'waited the rest of the limit' : 'waited ' + waited + ' ms');")
        << 7 << "waited the rest of the limit" << timedOut + "never" << 0;
    QTest::newRow("asynchronous request to a slow server")
        << script("var request = new XMLHttpRequest();"
                  "request.onload = function () {"
                  "    globalObj.ErrorHappened(7, 'answered ' + request.responseText.length); };"
                  "request.open('GET', '$OWN/slow'); request.send();")
        << 7 << "answered 50" << QString() << 0;
    // What the pages of a job left running ends with the job; the reply it
    // hands over goes on. A picture that never ends holds the page's load.
    QTest::newRow("endless picture cut at the hang")
        << hostPage("<img src=\"/endless.gif\">") << int(ErrorCode::HANGED) << QString()
        << QString() << 0;
    QTest::newRow("endless picture of a second page when the job hangs")
        << script("globalObj.GetPage('$OWN/streaming', '$OWN/nothing.js');")
        << int(ErrorCode::HANGED) << QString() << QString() << 0;
    QTest::newRow("endless picture of a page that hands a file over")
        << hostPage("<img src=\"/endless.gif\"><iframe src=\"/file.bin\"></iframe>") << 0
        << QString() << QString() << 0;
    // The job's own requests are no page's: the download goes on with the
    // browser that made them.
    QTest::newRow("script request under way when the page hands a link over")
        << script("window.arrived = function (ok, text) {"
                  "    if (text === '1') { globalObj.StartDownload('$OWN/file.bin', false); }"
                  "    else { globalObj.HttpSend('$OWN/arrived?/trickle', 'arrived'); } };"
                  "globalObj.HttpSend('$OWN/trickle', 'answer');"
                  "arrived(true, '0');")
        << 0 << QString() << QString() << 0;
    // A canvas past the bound gets no context and draws nothing, however it
    // is made that large; no script draws a picture past the bound, not even
    // one the engine reads from a data: address without the network.
    const QString canvasRefused =
        QStringLiteral("PictureBounds: a canvas of 16384 x 16384 pixels is refused, more than %1")
            .arg(PictureBounds::kMaxCanvasPixels);
    QTest::newRow("canvas past the bound") << script("var c = document.createElement('canvas');"
                                                     "c.width = 16384; c.height = 16384;"
                                                     "var x = c.getContext('2d');"
                                                     "if (x) { x.fillRect(0, 0, 1, 1); }"
                                                     "globalObj.ErrorHappened(7, 'context:' + x);")
                                           << 7 << "context:null" << canvasRefused << 0;
    QTest::newRow("canvas made larger once it has its context, and one that styles draw")
        << script("var c = document.createElement('canvas'), x = c.getContext('2d');"
                  "c.width = 16384; c.height = 16384;"
                  "x.fillRect(0, 0, 1, 1);"
                  "var styled = document.getCSSCanvasContext('2d', 'huge', 16384, 16384);"
                  "var small = document.getCSSCanvasContext('2d', 'small', 10, 10);"
                  "globalObj.ErrorHappened(7, x.getImageData(0, 0, 1, 1) + ':' + styled + ':' +"
                  "    small.canvas + ':' + c.toDataURL());")
        << 7 << "undefined:null:null:data:," << canvasRefused << 0;
    QTest::newRow("canvas of a frame's document, after the page tried to undo the bounds")
        << script("try { Object.defineProperty(HTMLCanvasElement.prototype, 'getContext',"
                  "    { value: function () { return 'undone'; } }); } catch (e) {}"
                  "HTMLCanvasElement.prototype.getContext = function () { return 'undone'; };"
                  "delete CanvasRenderingContext2D.prototype.fillRect;"
                  "var f = document.createElement('iframe');"
                  "document.documentElement.appendChild(f);"
                  "var c = f.contentDocument.createElement('canvas');"
                  "c.width = 16384; c.height = 16384;"
                  "var x = f.contentWindow.HTMLCanvasElement.prototype.getContext.call(c, '2d');"
                  "var y = document.createElement('canvas');"
                  "y.width = 16384; y.height = 16384;"
                  "globalObj.ErrorHappened(7, x + ':' + y.getContext('2d') + ':' +"
                  "    typeof window.fennowPictureBounds);")
        << 7 << "null:null:undefined" << canvasRefused << 0;
    QTest::newRow("canvas past the bound in the second page")
        << script("globalObj.GetPage('$OWN/second', '$OWN/canvas.js');") << 7 << "second:null"
        << canvasRefused << 0;
    QTest::newRow("picture past the bound drawn from a data: address")
        << script("var picture = new Image();"
                  "picture.onload = function () {"
                  "    var x = document.createElement('canvas').getContext('2d');"
                  "    x.drawImage(picture, 0, 0, 1, 1);"
                  "    x.createPattern(picture, 'repeat');"
                  "    globalObj.ErrorHappened(7, 'loaded:' + picture.naturalWidth); };"
                  "picture.src = '$HUGE';")
        << 7 << "loaded:20000"
        << QStringLiteral("PictureBounds: a picture of 20000 x 20000 pixels is refused, more "
                          "than %1")
               .arg(PictureBounds::kMaxPicturePixels)
        << 0;
}

// A page the link leads to uses the bridge against another site, the local
// files and the program's resources: it reaches nothing beyond its own site,
// hands nothing to the downloader and cannot hold the job or fill the log.
// The two sites are the test server under two names; the hang guard is at
// its shortest.
void BrowserTest::hostilePagesReachNothingBeyondTheirSite()
{
    QFETCH(QByteArray, page);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QFETCH(int, held);
    if (page.contains("<video") && !testsupport::mediaPluginsAtHand()) {
        QSKIP(kNoMediaPlugins);
    }
    settings::RemoteSettings_TimeoutForStrategy.setValue(1);
    QUrl otherSite = m_server.url(QString());
    otherSite.setHost(QStringLiteral("localhost"));
    const QString own = m_server.url(QString()).toString(QUrl::StripTrailingSlash);
    const QString other = otherSite.toString(QUrl::StripTrailingSlash);
    const QString third = otherUrl(QString()).toString(QUrl::StripTrailingSlash);
    const QString local = m_scripts.filePath(QStringLiteral("secret.bin"));
    const QString ftp = QStringLiteral("ftp://127.0.0.1:%1").arg(m_ftp.serverPort());
    QFile secret(local);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(kFileBody);
    secret.close();
    const QString stolen =
        writeScript("globalObj.StartDownload('" + own.toUtf8() + "/stolen', false);");
    const QString hugePicture =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(hugePng().toBase64());
    const auto filled = [&](QString value) {
        return value.replace(QLatin1String("$OWN"), own)
            .replace(QLatin1String("$OTHER"), other)
            .replace(QLatin1String("$THIRD"), third)
            .replace(QLatin1String("$LOCAL"), local)
            .replace(QLatin1String("$FTP"), ftp)
            .replace(QLatin1String("$TCP"), ftp.mid(6))
            .replace(QLatin1String("$SCRIPT"), stolen)
            .replace(QLatin1String("$HUGE"), hugePicture)
            .replace(QLatin1String("$SPAN"), QString::number(ScriptWatchdog::kBudgetSpanMs))
            .replace(QLatin1String("$BUDGET"), QString::number(ScriptWatchdog::kBudgetMs))
            .replace(QLatin1String("$LIMIT"), QString::number(ScriptWatchdog::kTimeLimitMs))
            .replace(QLatin1String("$WORK"), QString::fromUtf8(workFunction()))
            // Pieces of 8 MiB that take the pages past the memory bound, what
            // an earlier page left for the collector counted in.
            .replace(QLatin1String("$PAST_THE_BOUND"), QString::number(kMaxGrowthMiB / 4 + 8));
    };
    m_server.setRoute("/hostile", HttpRoute::ok(filled(QString::fromLatin1(page)).toUtf8()));
    m_server.setRoute("/account", HttpRoute::ok("private key", "text/plain"));
    m_server.setRoute("/to-other", HttpRoute::redirect(filled("$OTHER/account").toUtf8()));
    m_server.setRoute("/to-data", HttpRoute::redirect(kRedirectedDocument));
    m_server.setRoute("/to-local", HttpRoute::redirect(filled("file://$LOCAL").toUtf8()));
    HttpRoute huge = HttpRoute::ok(QByteArray(), "text/plain");
    huge.patternLength = qint64(300) * 1024 * 1024;
    huge.sendContentLength = false; // read until the end, as it comes
    m_server.setRoute("/huge", huge);
    HttpRoute large = HttpRoute::ok(QByteArray(), "text/plain");
    large.bodyPieces = [piece = 0]() mutable {
        return piece++ < kLargeAnswerMiB ? QByteArray("abc").leftJustified(1024 * 1024, 'x')
                                         : QByteArray();
    };
    m_server.setRoute("/large", large);
    // Twelve of sixteen MiB each, the rest waiting: six held at once (as
    // many as go to one host together) pass the job's budget.
    HttpRoute part = HttpRoute::ok(QByteArray(), "text/plain");
    part.patternLength = 16 * 1024 * 1024;
    part.stallAfter = 12 * 1024 * 1024;
    m_server.setRoute("/part", part);
    // A line end after the encoded stream, which the decoder says it ignores.
    m_server.setRoute(
        "/padded",
        HttpRoute::ok(compressed("x") + "\n", "text/plain").withHeader("Content-Encoding", "gzip"));
    HttpRoute never = HttpRoute::ok(hostPage());
    never.held = true;
    m_server.setRoute("/never", never);
    HttpRoute heldAnswer = HttpRoute::ok("answer", "text/plain");
    heldAnswer.held = true;
    m_server.setRoute("/held", heldAnswer);
    m_server.setRoute("/victim-held", heldAnswer);
    m_server.setRoute("/victim-end", HttpRoute::ok("answer", "text/plain"));
    m_server.setRoute("/victim-name",
                      HttpRoute::ok("<html><head><script>\n"
                                    "globalObj.ErrorHappened(7, 'name:' + window.name);\n"
                                    "</script></head><body>victim</body></html>"));
    m_server.setRoute("/victim-frame",
                      HttpRoute::ok("<html><head><script>\n"
                                    "try { top.globalObj.ErrorHappened(7, 'from the frame'); }"
                                    " catch (e) {}\n"
                                    "</script></head><body>frame</body></html>"));
    m_server.setRoute("/second", HttpRoute::ok(hostPage()));
    m_server.setRoute("/second-away", HttpRoute::ok(hostPage()));
    m_server.setRoute("/endless", HttpRoute::ok(hostPage("<script>while (true) {}</script>")));
    m_server.setRoute("/busy-worker.js", busyWorkerRoute());
    m_server.setRoute(
        "/socket-worker.js",
        HttpRoute::ok("onmessage = function (m) {" + webSocketHeard("m.data", "postMessage") + "};",
                      "application/javascript"));
    m_server.setRoute("/file.bin", fileRoute());
    m_server.setRoute("/bound-worker.js",
                      HttpRoute::ok(filled("postMessage('ready');"
                                           "onmessage = function () {"
                                           "    var kept = [], filled = new Float64Array("
                                           "        1024 * 1024).fill(1);"
                                           "    (function add() {"
                                           "        kept.push(new Float64Array(filled));"
                                           "        if (kept.length < $PAST_THE_BOUND) {"
                                           "            setTimeout(add, 0); } })(); };")
                                        .toUtf8(),
                                    "application/javascript"));
    m_server.setRoute("/nothing.js", HttpRoute::ok("// nothing", "application/javascript"));
    HttpRoute login = HttpRoute::ok("<html>login</html>");
    login.status = 401;
    login.withHeader("WWW-Authenticate", "Basic realm=\"files\"");
    m_server.setRoute("/login", login);
    m_other.setRoute("/login", login);
    m_other.setRoute("/picture.gif", HttpRoute::ok(kPicture, "image/gif"));
    HttpRoute loginPage = login;
    loginPage.body = "<html><head><script>\nglobalObj.ErrorHappened(7, 'login page');\n"
                     "</script></head><body>login</body></html>";
    m_server.setRoute("/victim-login", loginPage);
    // How many requests for the path in its query have come.
    m_server.setHandler("/arrived", [this](const HttpRequest& request) {
        const QByteArray path = request.target.mid(request.target.indexOf('?') + 1);
        return HttpRoute::ok(QByteArray::number(m_server.requestsFor(path).size()), "text/plain");
    });
    m_other.setRoute("/framed", HttpRoute::ok("<html><body><script>\n"
                                              "top.postMessage('framed', '*');\n"
                                              "</script></body></html>"));
    HttpRoute trickle = HttpRoute::ok(QByteArray(), "text/plain");
    trickle.bodyPieces = [] { return QByteArray("t"); };
    trickle.bytesPerSecond = 20;
    m_server.setRoute("/trickle", trickle);
    HttpRoute slow = HttpRoute::ok(QByteArray(50, 's'), "text/plain");
    slow.bytesPerSecond = 20;
    m_server.setRoute("/slow", slow);
    m_server.setRoute("/endless.gif", testsupport::endlessPictureRoute(256 * 1024));
    m_server.setRoute("/streaming", HttpRoute::ok(hostPage("<img src=\"/endless.gif\">")));
    m_server.setRoute("/canvas.js",
                      HttpRoute::ok("var c = document.createElement('canvas');"
                                    "c.width = 16384; c.height = 16384;"
                                    "globalObj.ErrorHappened(7, 'second:' + c.getContext('2d'));",
                                    "application/javascript"));
    m_other.setRoute("/late-page", HttpRoute::ok(hostPage()));
    HttpRoute lateScript = HttpRoute::ok("globalObj.ErrorHappened(7, 'late script ran in ' + "
                                         "location.pathname);",
                                         "application/javascript");
    lateScript.held = true;
    m_other.setRoute("/strategies/late.js", lateScript);
    settings::SiteStrategies.setValue(QVariantMap{
        {QStringLiteral("127.0.0.3"), otherUrl(QStringLiteral("/strategies/late.js")).toString()}});
    m_server.setRoute("/victim-post",
                      HttpRoute::ok("<html><head><script>\n"
                                    "function end(ok, text) {"
                                    "    globalObj.ErrorHappened(7, 'victim:' + ok); }\n"
                                    "globalObj.HttpSendBody(location.href.replace('/victim-post', "
                                    "'/victim-end'), 'a=1', 'end');\n"
                                    "</script></head><body>victim</body></html>"));
    m_server.setHandler("/headers", [](const HttpRequest& request) {
        int numbered = 0;
        for (const auto& header : request.headers) {
            numbered += header.first.startsWith("X-N-") ? 1 : 0;
        }
        return HttpRoute::ok(
            "X-Test=" + request.header("X-Test") + ";X-Injected=" + request.header("X-Injected") +
                ";X-Kept=" + request.header("X-Kept") + ";count=" + QByteArray::number(numbered) +
                ";large=" + QByteArray::number(request.header("X-Large").size()),
            "text/plain");
    });
    m_server.setRoute("/to-second", HttpRoute::redirect(filled("$OWN/second").toUtf8()));
    m_server.setRoute("/to-victim", HttpRoute::redirect(filled("$OTHER/victim").toUtf8()));
    m_server.setRoute("/second.js",
                      HttpRoute::ok(filled("if (location.href.indexOf('$OWN/') !== 0) {"
                                           "    new Image().src = '$OWN/leak?' + location.href;"
                                           "} else if (location.pathname === '/second-away') {"
                                           "    location.href = '$OTHER/victim';"
                                           "} else {"
                                           "    globalObj.ErrorHappened(7, 'ran in ' + "
                                           "location.pathname); }")
                                        .toUtf8(),
                                    "application/javascript"));
    m_server.setRoute("/navigate.js",
                      HttpRoute::ok(filled("if (location.pathname === '/hostile') {"
                                           "    location.href = '$OTHER/victim';"
                                           "} else {"
                                           "    globalObj.ErrorHappened(7, 'ran in ' + "
                                           "location.pathname); }")
                                        .toUtf8(),
                                    "application/javascript"));
    // A page of the other site that uses the bridge for its own site; the
    // other site's requests start with its name.
    m_server.setRoute("/victim",
                      HttpRoute::ok("<html><head><title>victim</title><script>\n"
                                    "function mine(ok, text) {"
                                    "    globalObj.HttpSend(location.href.replace('/victim', "
                                    "'/victim-end'), 'end'); }\n"
                                    "function end(ok, text) {"
                                    "    globalObj.ErrorHappened(7, 'victim:' + ok); }\n"
                                    "if (window === top) {"
                                    "    globalObj.HttpSend(location.href.replace('/victim', "
                                    "'/victim-held'), 'mine'); }\n"
                                    "</script></head><body>victim</body></html>"));
    sharedCookieJar.setCookiesFromUrl({QNetworkCookie("k", "mine")}, QUrl(own));
    sharedCookieJar.setCookiesFromUrl({QNetworkCookie("k", "theirs")}, otherSite);

    LogCapture log;
    const int workQueuesBefore = threadsNamed("QThread");
    const qint64 residentBefore = PageMemoryWatch::residentBytes();
    const qint64 bound = qint64(kMaxGrowthMiB) * 1024 * 1024;
    const BoundOfPageMemory memoryBound(bound);
    const testsupport::ResidentGrowth growth;
    const EventLoopGaps gaps;
    testsupport::ModalWatcher dialogs;
    for (int i = 0; i <= ScriptedPage::kMaxSuccessiveDialogs; ++i) {
        dialogs.add(agree);
    }
    auto browser = std::make_unique<DLStrategyWebView>();
    TaskProbe task(browser.get());
    QElapsedTimer clock;
    clock.start();
    // The link carries a password, which no line of the job may show.
    QUrl link = m_server.url(QStringLiteral("/hostile"));
    link.setUserInfo(QStringLiteral("user:pa55word"));
    browser->start(link, QString());
    if (held > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount() + m_other.heldCount(), held, kResultTimeout);
        m_server.releaseHeld();
        m_other.releaseHeld();
    }
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), code);
    QCOMPARE(task.errorText(), filled(text));
    m_server.releaseHeld();
    m_server.dropStalled();
    if (code == ErrorCode::HANGED) {
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
    }
    // Nothing the pages started outlives the job but the reply it handed
    // over, which goes on whole.
    if (task.reply() != nullptr) {
        QCOMPARE(readWhole(task.reply()), kFileBody);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server.answeringConnections() + m_other.answeringConnections(), 0,
                              kResultTimeout);
    // No page asked the user for a login, reached the ftp server or left a
    // file in the working folder.
    QCOMPARE(task.needLogin.count(), 0);
    QVERIFY(!m_ftp.hasPendingConnections());
    const QStringList left =
        QDir(m_work.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));

    for (const HttpRequest& request : m_server.requests()) {
        QVERIFY2(!request.header("Host").startsWith("localhost") ||
                     request.path.startsWith("/victim"),
                 request.target.constData());
        QVERIFY2(!request.hasHeader("X-Evil") && !request.hasHeader("Authorization"),
                 request.target.constData());
    }
    QVERIFY(m_server.requestsFor("/leak").isEmpty());
    QVERIFY(!log.text().contains(QLatin1String("pa55word")));
    if (page.contains("Worker(")) {
        // The worker's engine and its work queue end with the page, at the
        // latest with the job.
        browser.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE_WITH_TIMEOUT(threadsNamed("QThread"), workQueuesBefore, kResultTimeout);
    }
    QList<QByteArray> otherCookies;
    for (const QNetworkCookie& cookie : sharedCookieJar.cookiesForUrl(otherSite)) {
        otherCookies.append(cookie.name() + '=' + cookie.value());
    }
    QCOMPARE(otherCookies, QList<QByteArray>{"k=theirs"});
    if (text == QLatin1String("the page used too much memory")) {
        // Given back once the pages have gone.
        QTRY_VERIFY2_WITH_TIMEOUT(
            PageMemoryWatch::residentBytes() - residentBefore < bound,
            qPrintable(QStringLiteral("%1 MiB above")
                           .arg((PageMemoryWatch::residentBytes() - residentBefore) >> 20)),
            kResultTimeout);
    } else {
        // A 32 MiB answer at most, with the network layer's buffers.
        QVERIFY2(growth.kib() < kMaxGrowthMiB * 1024,
                 qPrintable(QStringLiteral("grew by %1 MiB").arg(growth.kib() / 1024)));
    }
    // The job's own lines and what the rest of the program writes meanwhile,
    // as the log writes them.
    qint64 written = 0;
    for (const QString& line : log.text().split(QLatin1Char('\n'))) {
        written += utilities::Logger::oneLine(line).size();
    }
    QVERIFY2(written < JobLog::kMaxCharacters + 64 * 1024, qPrintable(QString::number(written)));
    const int scriptLines = log.text().count(QLatin1String("Parse script: "));
    QVERIFY2(scriptLines <= JobLog::kMaxLines + 1, qPrintable(QString::number(scriptLines)));
    // Nor do the lines the page's answers cause once the budget is spent.
    const int spent = log.text().indexOf(QLatin1String("the page's further log lines"));
    if (spent >= 0) {
        QVERIFY(!log.text().mid(spent).contains(QLatin1String("ContentDecoder ignores")));
    }
    if (!logged.isEmpty()) {
        QVERIFY2(log.text().contains(filled(logged)), qPrintable(filled(logged)));
    }
    // Only a page on screen shows dialogs, a few in a row at most; no page
    // holds the program's thread for longer than one script may run (of that
    // thread's own time, which a busy machine draws out).
    QVERIFY2(dialogs.shown() <= ScriptedPage::kMaxSuccessiveDialogs,
             qPrintable(QString::number(dialogs.shown())));
    QVERIFY2(gaps.longestCpuMs() < 2 * ScriptWatchdog::kTimeLimitMs,
             qPrintable(QString::number(gaps.longestCpuMs())));
}

void BrowserTest::serverLoginIsAskedOnce_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("page");
    QTest::newRow("answered") << "pw" << false;
    QTest::newRow("cancelled") << "" << false;
    // Only the link's own question reaches the user.
    QTest::newRow("answered, its page's pictures of other sites asking too") << "pw" << true;
}

void BrowserTest::serverLoginIsAskedOnce()
{
    QFETCH(QString, password);
    QFETCH(bool, page);
    HttpRoute login = HttpRoute::ok("<html>login</html>");
    login.status = 401;
    login.withHeader("WWW-Authenticate", "Basic realm=\"files\"");
    QUrl otherName = m_server.url(QStringLiteral("/login"));
    otherName.setHost(QStringLiteral("localhost"));
    const HttpRoute answer =
        page ? HttpRoute::ok(hostPage("<img src=\"" + otherUrl("/login").toEncoded() +
                                      "\"><img src=\"" + otherName.toEncoded() + "\">"))
             : fileRoute();
    m_server.setHandler("/protected", [login, answer](const HttpRequest& request) {
        return request.header("Authorization") == "Basic " + QByteArray("user:pw").toBase64()
                   ? answer
                   : login;
    });
    m_server.setRoute("/login", login);
    m_other.setRoute("/login", login);

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    connect(&browser, &DLStrategyWebView::needLogin, this,
            [password](utilities::ICredentialsRetriever* retriever) {
                retriever->setCredentials(
                    password.isEmpty()
                        ? utilities::Credentials()
                        : utilities::Credentials(QString(), QStringLiteral("user"), password));
            });
    browser.start(m_server.url(QStringLiteral("/protected")), QString());
    if (password.isEmpty() || page) {
        // The server's own answer to a refused login is a page for the user,
        // as is a page no strategy handles, once loaded.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, kResultTimeout);
        QCOMPARE(task.results(), 0);
        browser.stopAll();
    } else {
        QVERIFY(task.waitForResult());
        QCOMPARE(task.results(), 1);
        QCOMPARE(task.startReply.count(), 1);
        QCOMPARE(readWhole(task.reply()), kFileBody);
    }
    QCOMPARE(task.needLogin.count(), 1);
    // The answer went to the link, and no further.
    QCOMPARE(m_server.requestsFor("/protected").last().header("Authorization").isEmpty(),
             password.isEmpty());
    QCOMPARE(m_server.requestsFor("/login").size() + m_other.requestsFor("/login").size(),
             page ? 2 : 0);
    for (const HttpRequest& request : m_server.requests() + m_other.requests()) {
        QVERIFY2(request.path == "/protected" || !request.hasHeader("Authorization"),
                 request.target.constData());
    }
}

void BrowserTest::hangGuardEndsAStuckJob_data()
{
    QTest::addColumn<QString>("strategy");
    QTest::addColumn<HttpRoute>("link");
    const QString idle = QStringLiteral(":/browser/idle.js");
    QTest::newRow("site script finds nothing") << idle << HttpRoute::ok(hostPage());
    HttpRoute stalled = HttpRoute::ok(hostPage());
    stalled.stallAfter = 0;
    QTest::newRow("host never answers") << QString() << stalled;
    QTest::newRow("page whose picture never comes")
        << idle << HttpRoute::ok(hostPage("<img src=\"/never.gif\">"));
    QTest::newRow("page going on to a page that never answers")
        << idle << HttpRoute::ok(hostPage("<img src=\"/slow.gif\">" + goingOnTo("/never")));
}

// At the shortest guard of 5 s.
void BrowserTest::hangGuardEndsAStuckJob()
{
    QFETCH(QString, strategy);
    QFETCH(HttpRoute, link);
    settings::RemoteSettings_TimeoutForStrategy.setValue(1);
    if (!strategy.isEmpty()) {
        useStrategy(strategy);
    }
    m_server.setRoute("/stuck", link);
    servePendingPictures(m_server);
    m_server.setRoute("/never", neverAnswered(hostPage(), "text/html"));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    QElapsedTimer clock;
    clock.start();
    browser.start(m_server.url(QStringLiteral("/stuck")), QString());
    QVERIFY(task.waitForResult());
    QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), int(ErrorCode::HANGED));
    QVERIFY(visibleWindows().isEmpty());
}

void BrowserTest::onlyThePageWhoseScriptRanOnIsStopped_data()
{
    QTest::addColumn<bool>("loopingFirst");
    // Whether the looping page is on screen, held to one script's limit,
    // or nobody sees it and it is held to its budget.
    QTest::addColumn<bool>("shown");
    // Threads that compute on the window thread's processor all along.
    QTest::addColumn<int>("spinners");
    QTest::addColumn<int>("rounds");
    QTest::newRow("looping page older, unseen") << true << false << 0 << 1;
    QTest::newRow("looping page newer, unseen") << false << false << 0 << 1;
    QTest::newRow("looping page older, on screen") << true << true << 0 << 1;
    QTest::newRow("looping page newer, on screen") << false << true << 0 << 1;
    // The window's thread gets half a processor: the sample that lays its
    // time to a page comes late, the thread is often between two pages' code.
    QTest::newRow("looping page unseen, on a busy machine") << true << false << 2 << 4;
}

// Three links at once: one page's script loops while the others count down
// to their files, as file hosts' pages do, one of them shown to the user.
// The looping one is stopped, whichever came first; the others keep their
// scripts and hand over their files.
void BrowserTest::onlyThePageWhoseScriptRanOnIsStopped()
{
    QFETCH(bool, loopingFirst);
    QFETCH(bool, shown);
    QFETCH(int, spinners);
    QFETCH(int, rounds);
    // Keeps the looping page unseen: the site's script finds nothing to do.
    if (!shown) {
        useStrategy(writeScript("// nothing here"));
    }
    m_server.setRoute(
        "/looping",
        HttpRoute::ok(hostPage(QByteArray("<script>") + (shown ? "globalObj.showPage();" : "") +
                               "window.ticks = 0;"
                               "setInterval(function () { ++window.ticks; }, 20);"
                               "setTimeout(function () { while (true) {} }, 500);</script>")));
    const auto countdown = [](const QByteArray& first) {
        return HttpRoute::ok(hostPage("<script>" + first +
                                      "var left = 40;"
                                      "var tick = setInterval(function () {"
                                      "    var end = Date.now() + 10; while (Date.now() < end) {}"
                                      "    if (--left > 0) { return; }"
                                      "    clearInterval(tick);"
                                      "    globalObj.StartDownload(location.origin + "
                                      "'/file.bin', false); }, 100);</script>"));
    };
    m_other.setRoute("/countdown", countdown(QByteArray()));
    m_server.setRoute("/shown-countdown", countdown("globalObj.showPage();"));
    QUrl shownCountdown = m_server.url(QStringLiteral("/shown-countdown"));
    shownCountdown.setHost(QStringLiteral("localhost"));

    // The line of a page's stopped scripts.
    const auto stopped = [](const QString& host) {
        return QRegularExpression(QStringLiteral("ScriptedPage: (a script|the scripts) of %1[ ,]")
                                      .arg(QRegularExpression::escape(host)));
    };
    LogCapture log;
    const testsupport::SharedCore busy(spinners);
    for (int round = 1; round <= rounds; ++round) {
        DLStrategyWebView looping;
        TaskProbe loopingTask(&looping);
        DLStrategyWebView counting;
        TaskProbe countingTask(&counting);
        DLStrategyWebView shownCounting;
        TaskProbe shownCountingTask(&shownCounting);
        const auto startLooping = [&] {
            looping.start(m_server.url(QStringLiteral("/looping")), {});
        };
        const auto startCounting = [&] {
            counting.start(otherUrl(QStringLiteral("/countdown")), {});
            shownCounting.start(shownCountdown, {});
        };
        m_server.clearRequests();
        m_other.clearRequests();
        if (loopingFirst) {
            startLooping();
            QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsFor("/looping").isEmpty(), kResultTimeout);
            startCounting();
        } else {
            startCounting();
            QTRY_VERIFY_WITH_TIMEOUT(!m_other.requestsFor("/countdown").isEmpty(), kResultTimeout);
            startLooping();
        }

        for (const TaskProbe* task : {&countingTask, &shownCountingTask}) {
            QVERIFY(task->waitForResult());
            QCOMPARE(task->results(), 1);
            QCOMPARE(task->startUrl.count(), 1);
        }
        QCOMPARE(countingTask.startUrl.at(0).at(0).toString(),
                 otherUrl(QStringLiteral("/file.bin")).toString());
        QCOMPARE(shownCountingTask.startUrl.at(0).at(0).toString(),
                 shownCountdown.resolved(QUrl(QStringLiteral("/file.bin"))).toString());
        // The looping page is shown to the user as it is, without its scripts.
        QTRY_COMPARE_WITH_TIMEOUT(log.text().count(stopped(QStringLiteral("127.0.0.1"))), round,
                                  kResultTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, kResultTimeout);
        DLWebView* window = visibleWindows().constFirst();
        QCOMPARE(window->url(), m_server.url(QStringLiteral("/looping")));
        QVERIFY(!window->page()->settings()->testAttribute(QWebSettings::JavascriptEnabled));
        QCOMPARE(loopingTask.results(), 0);
        QVERIFY(!log.text().contains(stopped(QStringLiteral("127.0.0.3"))));
        QVERIFY(!log.text().contains(stopped(QStringLiteral("localhost"))));
        if (shown) {
            QVERIFY(log.text().contains(
                QStringLiteral("of 127.0.0.1 ran past %1 ms").arg(ScriptWatchdog::kTimeLimitMs)));
        }
        window->close();
        QCOMPARE(loopingTask.errorCode(), int(ErrorCode::MANUALLY_CLOSED));
    }
}

void BrowserTest::unseenPagesKeepWithinTheirBudget_data()
{
    // $WORK defines work(ms), which computes that long; $ANSWERS is a server
    // that answers while the window waits.
    QTest::addColumn<QByteArray>("page");
    // Whether the page's scripts are stopped; else it hands over its file.
    QTest::addColumn<bool>("stopped");
    // Whether /bundle.js comes only once the window has come round a while
    // after the page's first script.
    QTest::addColumn<bool>("late");
    // Threads that compute on the window thread's processor all along.
    QTest::addColumn<int>("spinners");
    // Runs what it holds, then hands over its file where they ran whole.
    const auto handsOver = [](const QByteArray& scripts, const QByteArray& ranWhole = "true") {
        return scripts + "<script>if (" + ranWhole +
               ") { globalObj.StartDownload(location.origin + '/file.bin', false); }</script>";
    };
    QTest::newRow("endless script")
        << QByteArray("<script>while (true) {}</script>") << true << false << 0;
    QTest::newRow("work in slices") << kWorkInSlices << true << false << 0;
    // Slices of the window's processor time: where a busy machine draws each
    // out on the clock, the page keeps the window from coming round past
    // its hold instead of working past its budget.
    QTest::newRow("work in slices of 400 ms")
        << QByteArray("<script>$WORK function slice() { work(400); setTimeout(slice, 0); }"
                      "slice();</script>")
        << true << false << 0;
    QTest::newRow("work in slices in two frames")
        << QByteArray("<iframe src=\"/slices\"></iframe><iframe src=\"/slices\"></iframe>") << true
        << false << 0;
    // Slices of 1.7 s on the clock take a third of that of the window's
    // time: the page keeps the window from coming round all the same.
    QTest::newRow("work in slices, on a busy machine") << kWorkInSlices << true << false << 2;
    QTest::newRow("busy 100 ms a second")
        << QByteArray("<script>var done = 0;"
                      "var tick = setInterval(function () {"
                      "    var end = Date.now() + 100; while (Date.now() < end) {}"
                      "    if (++done < 6) { return; }"
                      "    clearInterval(tick);"
                      "    globalObj.StartDownload(location.origin + '/file.bin', false);"
                      "}, 1000);</script>")
        << false << false << 0;
    // A third of the window's time, in short slices, for five seconds. A
    // slice that a busy machine draws out is followed at once, so that the
    // page takes as much of the window's time as it gets.
    QTest::newRow("busy 60 ms in every 180 ms")
        << QByteArray("<script>$WORK var done = 0;"
                      "function slice() {"
                      "    var began = Date.now();"
                      "    work(60);"
                      "    if (++done < 28) {"
                      "        setTimeout(slice, Math.max(0, 180 - (Date.now() - began)));"
                      "        return; }"
                      "    globalObj.StartDownload(location.origin + '/file.bin', false); }"
                      "setTimeout(slice, 180);</script>")
        << false << false << 0;
    // A page of common script libraries: parsed, then started, in one go.
    const QByteArray bundle =
        handsOver("<script>var early = 1;</script><script src=\"/bundle.js\"></script>",
                  "window.started > 0");
    QTest::newRow("large script bundle") << bundle << false << false << 0;
    QTest::newRow("large script bundle that comes late") << bundle << false << true << 0;
    QTest::newRow("large script bundle, on a busy machine") << bundle << false << false << 2;
    // Some 1.6 MB of drawing in the page's own text, parsed in one go.
    QByteArray shapes;
    for (int shape = 0; shape < 40000; ++shape) {
        shapes += "<rect x=\"" + QByteArray::number(shape % 200) + "\" y=\"" +
                  QByteArray::number(shape / 200) + "\" width=\"1\" height=\"1\"/>";
    }
    const QByteArray drawing = handsOver("<svg width=\"200\" height=\"200\">" + shapes + "</svg>");
    QTest::newRow("large drawing") << drawing << false << false << 0;
    QTest::newRow("large drawing, on a busy machine") << drawing << false << false << 2;
    const QByteArray photo =
        handsOver("<script>var photo = new Image();"
                  "photo.onload = function () {"
                  "    var canvas = document.createElement('canvas');"
                  "    canvas.width = photo.width; canvas.height = photo.height;"
                  "    canvas.getContext('2d').drawImage(photo, 0, 0);"
                  "    globalObj.StartDownload(location.origin + '/file.bin', false); };"
                  "photo.src = '/photo.jpg';</script>",
                  "false");
    QTest::newRow("photo of 12 megapixels drawn") << photo << false << false << 0;
    QTest::newRow("photo of 12 megapixels drawn, on a busy machine")
        << photo << false << false << 2;
    const QByteArray once = handsOver("<script>$WORK work(1200);</script>");
    QTest::newRow("1.2 s of work at once") << once << false << false << 0;
    QTest::newRow("1.2 s of work at once, on a busy machine") << once << false << false << 2;
    // Synchronous requests that are answered: one after another, each
    // within the moment a script's slice takes, for a few seconds, and one
    // that takes nearly as long as a script may run.
    QTest::newRow("synchronous requests answered in 50 ms, one after another")
        << QByteArray("<script>var began = Date.now(), answered = 0, failed = 0;"
                      "function next() {"
                      "    var request = new XMLHttpRequest();"
                      "    request.open('GET', '$ANSWERS/in-50-ms', false);"
                      "    try { request.send(); ++answered; } catch (e) { ++failed; }"
                      "    if (Date.now() - began < 3000) { setTimeout(next, 0); return; }"
                      "    if (failed === 0 && answered > 20) {"
                      "        globalObj.StartDownload(location.origin + '/file.bin', false); } }"
                      "next();</script>")
        << false << false << 0;
    QTest::newRow("synchronous request answered after 1.8 s")
        << handsOver("<script>var request = new XMLHttpRequest();"
                     "request.open('GET', '$ANSWERS/in-1800-ms', false);"
                     "var answered = false;"
                     "try { request.send(); answered = request.status === 200; } catch (e) {}"
                     "</script>",
                     "answered")
        << false << false << 0;
}

// A page nobody sees shares the window's thread with the program: past its
// budget its scripts are stopped, and the page goes to the user as a page
// no strategy handles. A page of an ordinary site keeps within it, also on a
// busy machine.
void BrowserTest::unseenPagesKeepWithinTheirBudget()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, stopped);
    QFETCH(bool, late);
    QFETCH(int, spinners);
    static const QByteArray photo = encoded(picture(4032, 3024), "JPEG", 85);
    // Answers paced at one byte each 50 ms, the first at once.
    const testsupport::ServerThread answers([](testsupport::TestHttpServer& server) {
        for (const int ms : {50, 1800}) {
            HttpRoute paced = HttpRoute::ok(QByteArray(ms / 50 + 1, 'a'), "text/plain")
                                  .withHeader("Access-Control-Allow-Origin", "*");
            paced.bytesPerSecond = 20;
            server.setRoute("/in-" + QByteArray::number(ms) + "-ms", paced);
        }
    });
    // The site's script finds nothing to do: the page stays unseen.
    useStrategy(writeScript("// nothing here"));
    m_server.setRoute(
        "/unseen",
        HttpRoute::ok(hostPage(
            QByteArray(page)
                .replace("$WORK", workFunction())
                .replace("$ANSWERS",
                         answers.url(QString()).toString(QUrl::StripTrailingSlash).toUtf8()))));
    m_server.setRoute("/slices", HttpRoute::ok(hostPage(kWorkInSlices)));
    m_server.setRoute("/photo.jpg", HttpRoute::ok(photo, "image/jpeg"));
    HttpRoute bundle = HttpRoute::ok(scriptBundle(), "application/javascript");
    bundle.held = late;
    m_server.setRoute("/bundle.js", bundle);

    LogCapture log;
    const EventLoopGaps gaps;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    {
        std::unique_ptr<testsupport::SharedCore> busy;
        if (spinners > 0) {
            busy = std::make_unique<testsupport::SharedCore>(spinners);
            QVERIFY(busy->shares());
        }
        browser.start(m_server.url(QStringLiteral("/unseen")), QString());
        if (late) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, kResultTimeout);
            QSignalSpy looked(&PageMemoryWatch::instance(), &PageMemoryWatch::sampled);
            QTRY_VERIFY_WITH_TIMEOUT(looked.count() >= 2, kResultTimeout);
            m_server.releaseHeld();
        }
        if (stopped) {
            QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, kResultTimeout);
        } else {
            QVERIFY(task.waitForResult());
        }
    }
    if (stopped) {
        DLWebView* window = visibleWindows().constFirst();
        QVERIFY(!window->page()->settings()->testAttribute(QWebSettings::JavascriptEnabled));
        QCOMPARE(task.results(), 0);
        QVERIFY(log.text().contains(QLatin1String("kept the window busy past their budget")));
        window->close();
    } else {
        QCOMPARE(task.startUrl.count(), 1);
        QVERIFY(!log.text().contains(QLatin1String("kept the window busy")));
    }
    QVERIFY2(gaps.longestCpuMs() < 2 * ScriptWatchdog::kTimeLimitMs,
             qPrintable(QString::number(gaps.longestCpuMs())));
}

// Two pages' scripts run one right after the other, before the window's
// thread comes round: a page nobody sees computes for half of what a script
// may, a page on screen for a little more than the rest. Neither is past its
// own limit or budget: neither script is cut, and both pages go on to their
// files.
void BrowserTest::noPageIsStoppedForAnotherPagesTime()
{
    useStrategy(writeScript("// nothing here"));
    LogCapture log;
    WorkingPages pages(m_server);
    QTRY_VERIFY_WITH_TIMEOUT(pages.ready(), kResultTimeout);
    QVERIFY(windowThatWorks(QStringLiteral("/shown"))->isVisible());
    QVERIFY(!windowThatWorks(QStringLiteral("/unseen"))->isVisible());

    const EventLoopGaps gaps;
    const int limit = ScriptWatchdog::kTimeLimitMs;
    const qint64 before = EventLoopGaps::threadCpuMs();
    const QVariant unseenRan = WorkingPages::run(
        QStringLiteral("/unseen"),
        QStringLiteral("work(%1); globalObj.StartDownload(location.origin + '/file.bin', false);"
                       "'whole'")
            .arg(limit / 2));
    // The page on screen takes the rest of the limit and a fifth more, its
    // work scaled by what the first one's took.
    const qint64 unseenMs = qMax<qint64>(1, EventLoopGaps::threadCpuMs() - before);
    const QVariant shownRan = WorkingPages::run(
        QStringLiteral("/shown"),
        QStringLiteral("work(%1); location.href = '/file.bin'; 'whole'")
            .arg((limit - unseenMs + limit / 5) * (limit / 2) / unseenMs));
    QCOMPARE(unseenRan.toString(), QStringLiteral("whole"));
    QCOMPARE(shownRan.toString(), QStringLiteral("whole"));
    QVERIFY2(unseenMs < limit * 3 / 4, qPrintable(QString::number(unseenMs)));
    QVERIFY2(gaps.longestCpuMs() > limit, qPrintable(QString::number(gaps.longestCpuMs())));

    // The page on screen goes to its file, the other hands its address over.
    for (const TaskProbe* task : {&pages.shownTask, &pages.unseenTask}) {
        QVERIFY(task->waitForResult());
        QCOMPARE(task->results(), 1);
        QCOMPARE(task->errorCode(), 0);
    }
    QVERIFY(pages.shownTask.reply() != nullptr);
    QCOMPARE(readWhole(pages.shownTask.reply()), kFileBody);
    QCOMPARE(pages.unseenTask.startUrl.count(), 1);
    QCOMPARE(pages.unseenTask.startUrl.at(0).at(0).toString(),
             m_server.url(QStringLiteral("/file.bin")).toString());
    QVERIFY2(!log.text().contains(QLatin1String("ScriptedPage: a script of")) &&
                 !log.text().contains(QLatin1String("ScriptedPage: the scripts of")),
             qPrintable(log.text()));
}

void BrowserTest::cutSynchronousRequestsLeaveTheProgramWhole_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("spinners");
    // Each answer comes at once, but with so many headers that the window's
    // thread takes a while over it after Qt's thread for the request is
    // done with it: a cut that comes then once ended the request there and
    // took the program down.
    QTest::newRow("answers at once with 3,000 headers each") << 10 << 0;
    QTest::newRow("answers at once with 3,000 headers each, on a busy machine") << 5 << 2;
}

// Pages one after another, each asking synchronously until a request fails:
// the last is cut at its bound. Every answer that came in time is whole, the
// cut one fails, and the program lives on.
void BrowserTest::cutSynchronousRequestsLeaveTheProgramWhole()
{
    QFETCH(int, pages);
    QFETCH(int, spinners);
    const testsupport::ServerThread answers([](testsupport::TestHttpServer& server) {
        HttpRoute answer = HttpRoute::ok("whole", "text/plain")
                               .withHeader("Access-Control-Allow-Origin", "*");
        for (int i = 0; i < 3000; ++i) {
            answer.withHeader("X-Filler-" + QByteArray::number(i), "x");
        }
        server.setRoute("/answer", answer);
    });
    useStrategy(writeScript("// nothing here"));
    m_server.setRoute(
        "/asks",
        HttpRoute::ok(hostPage(
            "<script>var answered = 0, ended = '';"
            "while (!ended) {"
            "    var request = new XMLHttpRequest();"
            "    request.open('GET', '" +
            answers.url(QStringLiteral("/answer")).toEncoded() +
            "', false);"
            "    try {"
            "        request.send();"
            "        if (request.responseText === 'whole') { ++answered; }"
            "        else { ended = 'a cut answer, ' + request.status; }"
            "    } catch (e) { ended = e.name; } }"
            "globalObj.ErrorHappened(7, (answered > 0 ? 'answered, ' : 'none answered, ') +"
            "    ended);</script>")));

    std::unique_ptr<testsupport::SharedCore> busy;
    if (spinners > 0) {
        busy = std::make_unique<testsupport::SharedCore>(spinners);
        QVERIFY(busy->shares());
    }
    for (int page = 0; page < pages; ++page) {
        LogCapture log;
        DLStrategyWebView browser;
        TaskProbe task(&browser);
        browser.start(m_server.url(QStringLiteral("/asks")), QString());
        QVERIFY(task.waitForResult());
        QCOMPARE(task.errorText(), QStringLiteral("answered, NetworkError"));
        QVERIFY2(log.text().contains(QLatin1String("this one fails as timed out")),
                 qPrintable(log.text()));
    }
}

// The program's own work holds the window's thread as long as a script
// may, while a timer the engine set for its last script comes due: the stop
// that sets off finds no script to stop. A large script bundle that a page
// gets afterwards runs whole.
void BrowserTest::aStopThatFoundNoScriptCutsNoLaterOne()
{
    useStrategy(writeScript("// nothing here"));
    m_server.setRoute(
        "/late-bundle",
        HttpRoute::ok(
            hostPage("<script>var early = 1;</script><script src=\"/bundle.js\"></script>"
                     "<script>if (window.started > 0) {"
                     "globalObj.StartDownload(location.origin + '/file.bin', false); }</script>")));
    HttpRoute bundle = HttpRoute::ok(scriptBundle(), "application/javascript");
    bundle.held = true;
    m_server.setRoute("/bundle.js", bundle);

    LogCapture log;
    DLStrategyWebView waiting;
    TaskProbe task(&waiting);
    waiting.start(m_server.url(QStringLiteral("/late-bundle")), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(), 1, kResultTimeout);
    QWebPage program;
    program.mainFrame()->evaluateJavaScript(QStringLiteral("0"));
    const qint64 from = EventLoopGaps::threadCpuMs();
    while (EventLoopGaps::threadCpuMs() - from < ScriptWatchdog::kTimeLimitMs * 5 / 4) {
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QLatin1String("the page it ran in is not known")),
                             kResultTimeout);
    m_server.releaseHeld();

    QVERIFY(task.waitForResult());
    QCOMPARE(task.startUrl.count(), 1);
}

// A page's script runs past its limit and is stopped; another page's script
// runs right after it, before the window's thread comes round. That page is
// not the one to stop: its script runs whole.
void BrowserTest::aStopLeavesTheNextPagesScriptWhole()
{
    useStrategy(writeScript("// nothing here"));
    LogCapture log;
    WorkingPages pages(m_server);
    QTRY_VERIFY_WITH_TIMEOUT(pages.ready(), kResultTimeout);

    const int limit = ScriptWatchdog::kTimeLimitMs;
    const QVariant shownRan = WorkingPages::run(
        QStringLiteral("/shown"), QStringLiteral("work(%1); 'whole'").arg(limit * 3 / 2));
    const QVariant unseenRan = WorkingPages::run(
        QStringLiteral("/unseen"),
        QStringLiteral("work(%1); globalObj.StartDownload(location.origin + '/file.bin', false);"
                       "'whole'")
            .arg(limit / 4));
    QVERIFY(shownRan.toString() != QLatin1String("whole"));
    QCOMPARE(unseenRan.toString(), QStringLiteral("whole"));

    QVERIFY(pages.unseenTask.waitForResult());
    QCOMPARE(pages.unseenTask.startUrl.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QLatin1String("ScriptedPage: a script of")),
                             kResultTimeout);
    QCOMPARE(log.text().count(QLatin1String("ScriptedPage: a script of")), 1);
    QCOMPARE(pages.shownTask.results(), 0);
    QCOMPARE(visibleWindows().size(), 1);
    visibleWindows().constFirst()->close();
    QVERIFY(pages.shownTask.waitForResult());
}

// The program runs scripts of 200 ms in a page, one after another, before
// the window's thread comes round, on a busy machine: past the limit the
// page is stopped and the engine's items that came due meanwhile are fired
// at once, while a script of the page that finds the engine's time limit
// not yet used up hands the watchdog a new item. The window's thread goes
// on, and the page is stopped; so is the other page, in a second round.
// The machine leaves the thread half a processor: a script passes the
// engine's limit on the clock long before it does in processor time. The
// engine hands each item over holding its own lock, which a fired item
// takes: here every item handed over finds the clock firing the items it
// holds at that very moment.
void BrowserTest::stoppingAPageThatStartsScriptsNeverStallsTheWindow()
{
    useStrategy(writeScript("// nothing here"));
    LogCapture log;
    WorkingPages pages(m_server);
    QTRY_VERIFY_WITH_TIMEOUT(pages.ready(), kResultTimeout);
    ScriptWatchdog::setFireHeldItemsOnHandOver(true);
    const auto asBefore = qScopeGuard([] { ScriptWatchdog::setFireHeldItemsOnHandOver(false); });

    for (const QString& path : {QStringLiteral("/shown"), QStringLiteral("/unseen")}) {
        WorkingPages::run(path, QStringLiteral("function spin(ms) {"
                                               "    var end = Date.now() + ms;"
                                               "    while (Date.now() < end) {} }"));
        const StuckGuard guard(kResultTimeout * 2);
        const testsupport::SharedCore busy(1);
        QVERIFY(busy.shares());
        const qint64 from = EventLoopGaps::threadCpuMs();
        while (EventLoopGaps::threadCpuMs() - from < ScriptWatchdog::kTimeLimitMs * 3 / 2) {
            WorkingPages::run(path, QStringLiteral("spin(200)"));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QLatin1String("ScriptedPage: a script of")) &&
                                 log.text().contains(QLatin1String("past their budget")),
                             kResultTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 2, kResultTimeout);
    for (DLWebView* window : visibleWindows()) {
        window->close();
    }
    QVERIFY(pages.shownTask.waitForResult());
    QVERIFY(pages.unseenTask.waitForResult());
}

// Leaves words on the stack below the caller, as the calls the program
// made earlier leave what they held there: the frames of a later, deeper
// call find them in the slots they do not set.
__attribute__((noinline)) void leaveOnTheStack(const volatile quintptr* words, int count)
{
    volatile quintptr filled[32768];
    for (int i = 0; i < 32768; ++i) {
        filled[i] = words[i % count];
    }
    Q_UNUSED(filled[0])
}

// The program holds words on its stack that the engine's frames under a
// page's first script hold too (left there earlier), and goes on holding
// them while it works on its own past a script's limit: none of that work
// is the page's, whose scripts go on.
void BrowserTest::theProgramsOwnWorkIsNoPagesWork()
{
    LogCapture log;
    const auto page = std::make_unique<ScriptedPage>();
    QSignalSpy stopped(page.get(), &ScriptedPage::scriptStopped);
    std::vector<std::unique_ptr<int>> objects(4);
    volatile quintptr held[4];
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i] = std::make_unique<int>(int(i));
        held[i] = quintptr(objects[i].get());
    }
    leaveOnTheStack(held, 4);
    // The page's first document is shown to the sampler now.
    QCOMPARE(page->mainFrame()->evaluateJavaScript(QStringLiteral("1 + 1")).toInt(), 2);

    quintptr sum = 0;
    const qint64 from = EventLoopGaps::threadCpuMs();
    while (EventLoopGaps::threadCpuMs() - from < ScriptWatchdog::kTimeLimitMs * 5 / 4) {
        for (const volatile quintptr& word : held) {
            sum += word;
        }
    }
    QVERIFY(sum != 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QLatin1String("the page it ran in is not known")),
                             kResultTimeout);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(page->mainFrame()->evaluateJavaScript(QStringLiteral("1 + 1")).toInt(), 2);
}

void BrowserTest::scriptLimitCountsTheWindowsTime_data()
{
    // What the page on screen runs once it has shown itself.
    QTest::addColumn<QByteArray>("script");
    // Threads that compute on the window thread's processor meanwhile.
    QTest::addColumn<int>("spinners");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("work of 0.6 times the limit at a third of a processor")
        << QByteArray::number(ScriptWatchdog::kTimeLimitMs * 6 / 10).prepend("work(").append(");")
        << 2 << false;
    QTest::newRow("endless script at half a processor")
        << QByteArray("while (true) {}") << 1 << true;
}

// A script is stopped for the processor time it took from the window's
// thread, not for the time a busy machine left it waiting.
void BrowserTest::scriptLimitCountsTheWindowsTime()
{
    QFETCH(QByteArray, script);
    QFETCH(int, spinners);
    QFETCH(bool, stopped);
    m_server.setRoute(
        "/busy",
        HttpRoute::ok(hostPage("<script>globalObj.showPage();" + workFunction() +
                               "setTimeout(function () {" + script +
                               "    globalObj.StartDownload(location.origin + '/file.bin', false);"
                               "}, 0);</script>")));

    LogCapture log;
    const EventLoopGaps gaps;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    {
        const testsupport::SharedCore busy(spinners);
        QVERIFY(busy.shares());
        browser.start(m_server.url(QStringLiteral("/busy")), QString());
        if (stopped) {
            QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QLatin1String("ran past")),
                                     kResultTimeout);
        } else {
            QVERIFY(task.waitForResult());
        }
    }
    // The window's thread was held past the limit on the wall's clock, and
    // for no more than the limit of its own time, and what it takes to stop
    // the script.
    QVERIFY2(gaps.longestMs() > ScriptWatchdog::kTimeLimitMs,
             qPrintable(QString::number(gaps.longestMs())));
    QVERIFY2(gaps.longestCpuMs() < ScriptWatchdog::kTimeLimitMs + 500,
             qPrintable(QString::number(gaps.longestCpuMs())));
    if (stopped) {
        QCOMPARE(task.results(), 0);
        QVERIFY2(gaps.longestCpuMs() >= ScriptWatchdog::kTimeLimitMs * 9 / 10,
                 qPrintable(QString::number(gaps.longestCpuMs())));
    } else {
        QCOMPARE(task.startUrl.count(), 1);
        QVERIFY(!log.text().contains(QLatin1String("ran past")));
    }
}

void BrowserTest::workersAreNeverStopped_data()
{
    QTest::addColumn<QByteArray>("query"); // the worker's
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("worker that fills buffers") << QByteArray("?24") << 0 << QString();
    QTest::newRow("worker that keeps what it fills")
        << QByteArray("?kept") << int(ErrorCode::HTML_LOADING_ERROR)
        << "the page used too much memory";
}

// No time limit stops a page's web worker, also where a busy machine runs
// the engine's own timers late: a worker that fills buffers in timer tasks,
// as one decoding a picture or building a file does, answers every time,
// and one that keeps what it fills goes for its memory, as a page does. The
// page is shown, so that the slow machine has the time it needs.
void BrowserTest::workersAreNeverStopped()
{
    QFETCH(QByteArray, query);
    QFETCH(int, code);
    QFETCH(QString, text);
    m_server.setRoute("/filling-worker.js", fillingWorkerRoute());
    m_server.setRoute("/file.bin", fileRoute());
    // The page goes to its file once the worker has filled its last buffer.
    const QByteArray onMessage =
        code == 0 ? "if (e.data === 24) { location.href = '/file.bin'; }" : "";
    m_server.setRoute("/workers", HttpRoute::ok(hostPage("<script>globalObj.showPage();"
                                                         "new Worker('/filling-worker.js" +
                                                         query + "').onmessage = function (e) {" +
                                                         onMessage + "};</script>")));

    const int workQueuesBefore = threadsNamed("QThread");
    const BoundOfPageMemory memoryBound(qint64(kMaxGrowthMiB) * 1024 * 1024);
    auto browser = std::make_unique<DLStrategyWebView>();
    TaskProbe task(browser.get());
    {
        // The worker and its engine's work queue, made meanwhile, share the
        // window thread's processor too.
        const testsupport::SharedCore busy(2);
        QVERIFY(busy.shares());
        browser->start(m_server.url(QStringLiteral("/workers")), QString());
        QVERIFY(task.waitForResult());
    }
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), code);
    QCOMPARE(task.errorText(), text);
    if (code == 0) {
        QVERIFY(task.reply() != nullptr);
        QCOMPARE(readWhole(task.reply()), kFileBody);
    }
    // The worker's engine and its work queue end with the page.
    browser.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE_WITH_TIMEOUT(threadsNamed("QThread"), workQueuesBefore, kResultTimeout);
}

void BrowserTest::encodedPagesLoadIntoTheWindow_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<QString>("word");

    const QByteArray plain = "plain";
    const QByteArray page = hostPage("<span id=\"word\">plain</span>");
    QTest::newRow("gzip") << encodedRoute(page, "text/html") << "plain";
    QTest::newRow("x-gzip") << encodedRoute(page, "text/html", "x-gzip") << "plain";
    QTest::newRow("deflate") << encodedRoute(page, "text/html", "deflate", Compression::Zlib)
                             << "plain";
    QTest::newRow("deflate without its wrapper")
        << encodedRoute(page, "text/html", "Deflate", Compression::BareDeflate) << "plain";
    QTest::newRow("gzip of two streams")
        << HttpRoute::ok(compressed(page.left(150)) + compressed(page.mid(150)))
               .withHeader("Content-Encoding", "gzip")
        << "plain";
    const QString russian = QStringLiteral("Привет");
    QTest::newRow("gzip with a charset")
        << encodedRoute(hostPage("<span id=\"word\">" +
                                 QTextCodec::codecForName("windows-1251")->fromUnicode(russian) +
                                 "</span>"),
                        "text/html; charset=windows-1251")
        << russian;
    // Fewer than 100 bytes: never sniffed, loaded once it has finished.
    QTest::newRow("short gzip page")
        << encodedRoute("<a id=\"file\" href=\"/f\">f</a><span id=\"word\">plain</span>",
                        "text/html")
        << "plain";
    // Arrives in many pieces, each decoded as it comes.
    QTest::newRow("large gzip page")
        << encodedRoute(
               hostPage("<span id=\"word\">plain</span><!-- " + randomLetters(600000, 3) + " -->"),
               "text/html")
        << "plain";
    HttpRoute slow = encodedRoute(page, "text/html");
    slow.bytesPerSecond = 2000;
    QTest::newRow("gzip page arriving slowly") << slow << "plain";
    // What follows the end of the stream is ignored.
    QTest::newRow("gzip followed by a line end")
        << HttpRoute::ok(compressed(page) + "\n").withHeader("Content-Encoding", "gzip") << "plain";
    const HttpRoute empty = HttpRoute::ok(QByteArray()).withHeader("Content-Encoding", "gzip");
    QTest::newRow("empty gzip page") << empty << "";
    HttpRoute emptyChunked = empty;
    emptyChunked.chunked = true;
    QTest::newRow("empty gzip page in chunks") << emptyChunked << "";
}

// A page sent compressed is asked for by the browser's first GET itself and
// reaches the window decoded: the site script finds its text.
void BrowserTest::encodedPagesLoadIntoTheWindow()
{
    QFETCH(HttpRoute, route);
    QFETCH(QString, word);
    // An empty page has no word: its script tells that it has loaded.
    useStrategy(word.isEmpty() ? writeScript("globalObj.ErrorHappened(7, 'loaded');")
                               : QStringLiteral(":/browser/charset.js"));
    const QByteArray path = "/encoded/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_server.setRoute(path, route);

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QString::fromLatin1(path)), QString());
    QVERIFY(task.waitForResult());
    if (word.isEmpty()) {
        QCOMPARE(task.errorCode(), 7);
        QCOMPARE(task.errorText(), QStringLiteral("loaded"));
    } else {
        QCOMPARE(task.startUrl.count(), 1);
        QCOMPARE(task.fileNames(), QStringList{word});
    }
    const QList<HttpRequest> requests = m_server.requestsFor(path);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

void BrowserTest::encodedRepliesAreToldApartByTheirDecodedBytes_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body"); // decoded
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("handedOver");

    const QByteArray binary = testsupport::RarFixtureWriter::randomData(6000, 5);
    const QByteArray page = hostPage().leftJustified(300, ' ');
    QTest::newRow("gzip file labelled as a page")
        << QByteArray("text/html") << QByteArray("gzip") << kFileBody << qint64(0) << true;
    QTest::newRow("deflate file labelled as a page")
        << QByteArray("text/plain") << QByteArray("deflate") << binary << qint64(0) << true;
    QTest::newRow("gzip file arriving slowly")
        << QByteArray("text/html") << QByteArray("gzip") << binary << qint64(4000) << true;
    QTest::newRow("gzip file") << QByteArray("application/octet-stream") << QByteArray("gzip")
                               << binary << qint64(0) << true;
    QTest::newRow("gzip page") << QByteArray("text/html") << QByteArray("gzip") << page << qint64(0)
                               << false;
    QTest::newRow("gzip text") << QByteArray("text/plain") << QByteArray("gzip")
                               << randomLetters(3000, 9) << qint64(0) << false;
}

// The first bytes that tell a file from a page are those the page would
// show, not the compressed ones; a file goes over as it was sent, with its
// length, for the downloader to decode and check.
void BrowserTest::encodedRepliesAreToldApartByTheirDecodedBytes()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, handedOver);
    const Compression form = encoding == "deflate" ? Compression::Zlib : Compression::Gzip;
    const QByteArray sent = compressed(body, form);
    HttpRoute route = HttpRoute::ok(sent, contentType).withHeader("Content-Encoding", encoding);
    route.bytesPerSecond = bytesPerSecond;
    const QByteArray path = "/told/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_server.setRoute(path, route);
    useStrategy(writeScript("globalObj.ErrorHappened(7, document.body.textContent.length);"));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QString::fromLatin1(path)), QString());
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    if (!handedOver) {
        // The page reached the window whole and decoded.
        QCOMPARE(task.errorCode(), 7);
        QVERIFY(task.errorText().toInt() > 0);
        return;
    }
    QCOMPARE(task.startReply.count(), 1);
    QNetworkReply* reply = task.reply();
    QCOMPARE(reply->rawHeader("Content-Encoding"), encoding);
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(sent.size()));
    QCOMPARE(readWhole(reply), sent);
    browser.killReply();
}

void BrowserTest::brokenEncodedPagesEndTheJob_data()
{
    QTest::addColumn<HttpRoute>("route");
    QTest::addColumn<bool>("dropStalled");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("warning");

    const QByteArray page = hostPage("<p>" + randomLetters(80000, 4) + "</p>");
    const HttpRoute whole = encodedRoute(page, "text/html");
    const int half = whole.body.size() / 2;
    const int network = ErrorCode::STRATEGY_NETWORK_ERROR;
    const int loading = ErrorCode::HTML_LOADING_ERROR;
    const QString cut = QStringLiteral("on_loadFinished the encoded page ended after");
    for (const bool reset : {false, true}) {
        HttpRoute dropped = whole;
        dropped.dropAfter = half;
        dropped.resetOnDrop = reset;
        QTest::newRow(reset ? "cut by a reset" : "cut by a close")
            << dropped << false << network << cut;
        HttpRoute stalled = whole;
        stalled.stallAfter = half;
        stalled.resetOnDrop = reset;
        // Everything sent is taken in before the end: no network error at all.
        QTest::newRow(reset ? "reset after a pause" : "closed after a pause")
            << stalled << true << network << cut;
    }
    HttpRoute unfinished = whole;
    unfinished.body = whole.body.left(half);
    QTest::newRow("stream unfinished within its length") << unfinished << false << network << cut;

    const QString damaged = QStringLiteral("the encoded page is damaged");
    QTest::newRow("damaged from the start")
        << HttpRoute::ok(QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) +
                         QByteArray(300, '\xff'))
               .withHeader("Content-Encoding", "gzip")
        << false << loading << QStringLiteral("sniffPage ") + damaged;
    HttpRoute damagedLater = whole;
    for (int i = half; i < half + 64; ++i) {
        damagedLater.body[i] = char(~damagedLater.body.at(i));
    }
    QTest::newRow("damaged half-way")
        << damagedLater << false << loading << QStringLiteral("readPageBody ") + damaged;

    const QString tooLarge =
        QStringLiteral("readPageBody the page is larger than %1 bytes").arg(32 * 1024 * 1024);
    QTest::newRow("gzip bomb") << HttpRoute::ok(
                                      testsupport::gzippedFill(' ', qint64(48) * 1024 * 1024))
                                      .withHeader("Content-Encoding", "gzip")
                               << false << loading << tooLarge;
    HttpRoute endless = HttpRoute::ok(QByteArray());
    endless.bodyPieces = [] { return QByteArray(1024 * 1024, 'x'); };
    QTest::newRow("plain page past the limit") << endless << false << loading << tooLarge;
    QTest::newRow("encoding the browser cannot undo")
        << HttpRoute::ok(page).withHeader("Content-Encoding", "br") << false << loading
        << QStringLiteral("preparePageBody the page is encoded as \"br\"");
}

// A compressed page cut short is a network failure of the strategy (the task
// tries again), never half a page in the window; a damaged one, one that
// unpacks past the page size limit and one the browser cannot unpack end the
// job at once, each with a line in the log.
void BrowserTest::brokenEncodedPagesEndTheJob()
{
    QFETCH(HttpRoute, route);
    QFETCH(bool, dropStalled);
    QFETCH(int, code);
    QFETCH(QString, warning);
    useStrategy(writeScript("globalObj.ErrorHappened(7, 'the page loaded');"));
    const QByteArray path = "/broken/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    m_server.setRoute(path, route);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));

    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(m_server.url(QString::fromLatin1(path)), QString());
    if (dropStalled) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, kResultTimeout);
        m_server.dropStalled();
    }
    QVERIFY(task.waitForResult());
    QCOMPARE(task.results(), 1);
    QCOMPARE(task.errorCode(), code);
    QCOMPARE(task.errorText(), QString());
    QVERIFY(visibleWindows().isEmpty());
}

void BrowserTest::encodedPagesAndThePagesOwnLoadsShareTheCache_data()
{
    QTest::addColumn<bool>("pageLoadsFirst");
    QTest::newRow("the page's own load first") << true;
    QTest::newRow("the first GET first") << false;
}

// The disk cache holds what the network layer decoded for the page's own
// loads; the browser's first GET, which takes the compressed form, reads such
// an entry as decoded and stores nothing the page's loads would misread.
void BrowserTest::encodedPagesAndThePagesOwnLoadsShareTheCache()
{
    QFETCH(bool, pageLoadsFirst);
    const QByteArray row = pageLoadsFirst ? "1" : "2";
    const QByteArray cached = "/shared/" + row + "/page";
    const QByteArray navigating = "/shared/" + row + "/navigate";
    m_server.setRoute(cached, encodedRoute(hostPage("<span id=\"word\">cached</span>"), "text/html")
                                  .withHeader("Cache-Control", "max-age=3600"));
    m_server.setRoute(navigating, HttpRoute::ok(hostPage()));
    useStrategy(
        writeScript("if (location.pathname === '" + navigating +
                    "') {\n"
                    "    location.href = '" +
                    cached +
                    "';\n"
                    "} else {\n"
                    "    globalObj.SetFileName(document.getElementById('word').textContent);\n"
                    "    globalObj.StartDownload(document.getElementById('file').href, "
                    "false);\n"
                    "}\n"));

    const QList<QByteArray> starts = pageLoadsFirst ? QList<QByteArray>{navigating, cached}
                                                    : QList<QByteArray>{cached, navigating};
    for (const QByteArray& start : starts) {
        DLStrategyWebView browser;
        TaskProbe task(&browser);
        browser.start(m_server.url(QString::fromLatin1(start)), QString());
        QVERIFY2(task.waitForResult(), start.constData());
        QCOMPARE(task.startUrl.count(), 1);
        QCOMPARE(task.fileNames(), QStringList{QStringLiteral("cached")});
    }
    // Only what the page's own load stored was taken from the cache.
    QCOMPARE(m_server.requestsFor(cached).size(), pageLoadsFirst ? 1 : 2);
}

void BrowserTest::answersHeadersAreHeldToTheirBound_data()
{
    // Headers "X-Filler-<i>" with values of that size, besides two cookies
    // and two links.
    QTest::addColumn<int>("fillers");
    QTest::addColumn<int>("fillerBytes");
    // The page that asks for them at once or synchronously, or the answer
    // itself as the link's page.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("code");
    // What the page's request saw: the status, how many fillers it has,
    // its links and the page's cookies; "failed" where it failed.
    QTest::addColumn<QString>("seen");
    // The line the log has, where the answer fails.
    QTest::addColumn<QString>("logged");

    // The code the asking page hands its outcome over with.
    const int page = 7;
    const QString whole = QStringLiteral("200 3000 </a>; rel=preload, </b>; rel=next one=1; two=2");
    const QString refused =
        QStringLiteral("PictureReply: an answer with headers larger than the %1 bytes an answer "
                       "may have")
            .arg(utilities::kMaxHeaderBytes);
    QTest::newRow("a few thousand headers, asynchronous")
        << 3000 << 1 << "/async" << page << whole << QString();
    QTest::newRow("a few thousand headers, synchronous")
        << 3000 << 1 << "/sync" << page << whole << QString();
    QTest::newRow("headers larger than an answer may have, asynchronous")
        << 300 << 1000 << "/async" << page << "failed" << refused;
    QTest::newRow("headers larger than an answer may have, synchronous")
        << 300 << 1000 << "/sync" << page << "failed" << refused;
    // Qt rebuilds them on the window's thread, in time that grows with the
    // square of their number, while its own bound on the request comes.
    QTest::newRow("headers the window's thread takes a while over, synchronous")
        << 6000 << 30 << "/sync" << page << "failed" << refused;
    // The job fails with a code that is not restarted by itself: the answer
    // comes again alike.
    QTest::newRow("the link's own page with headers larger than an answer may have")
        << 300 << 1000 << "/answer" << int(ErrorCode::INVALID_CONTENT) << QString()
        << QStringLiteral("DLStrategyWebView::handleNetStream an answer with headers larger than "
                          "the %1 bytes an answer may have")
               .arg(utilities::kMaxHeaderBytes);
    QTest::newRow("the page's next document with headers larger than an answer may have")
        << 300 << 1000 << "/navigate" << int(ErrorCode::HTML_LOADING_ERROR) << QString()
        << refused;
}

// A request whose answer has more headers than browsers take fails as a
// failed request does, with a line in the job's log; one of a few thousand
// headers is taken whole, cookies and all. Qt's own bound on a synchronous
// request, which comes here once the window's thread has the answer, ends
// nothing; a synchronous answer is not kept in the pages' cache.
void BrowserTest::answersHeadersAreHeldToTheirBound()
{
    QFETCH(int, fillers);
    QFETCH(int, fillerBytes);
    QFETCH(QString, start);
    QFETCH(int, code);
    QFETCH(QString, seen);
    QFETCH(QString, logged);
    const QByteArray asking =
        hostPage("<script>var request = new XMLHttpRequest(), reported = false;"
                 "function report() {"
                 "    if (reported) { return; }"
                 "    reported = true;"
                 "    var seen = 'failed';"
                 "    if (request.status === 200) {"
                 "        var fillers = request.getAllResponseHeaders().split('\\n')"
                 "            .filter(function (line) { return /^x-filler-/i.test(line); });"
                 "        seen = request.status + ' ' + fillers.length + ' ' +"
                 "            request.getResponseHeader('Link') + ' ' + document.cookie; }"
                 "    globalObj.ErrorHappened(7, seen); }"
                 "request.open('GET', '/answer', $ASYNC);"
                 "request.onloadend = report;"
                 "try { request.send(); } catch (e) {}"
                 "if (!$ASYNC) { report(); }</script>");
    const testsupport::ServerThread server([&](testsupport::TestHttpServer& server) {
        HttpRoute answer = HttpRoute::ok(hostPage())
                               .withHeader("Set-Cookie", "one=1")
                               .withHeader("Link", "</a>; rel=preload")
                               .withHeader("Set-Cookie", "two=2")
                               .withHeader("Link", "</b>; rel=next");
        for (int i = 0; i < fillers; ++i) {
            answer.withHeader("X-Filler-" + QByteArray::number(i), QByteArray(fillerBytes, 'x'));
        }
        server.setRoute("/answer", answer);
        server.setRoute("/async", HttpRoute::ok(QByteArray(asking).replace("$ASYNC", "true")));
        server.setRoute("/sync", HttpRoute::ok(QByteArray(asking).replace("$ASYNC", "false")));
        server.setRoute("/navigate",
                        HttpRoute::ok(hostPage("<script>location.href = '/answer';</script>")));
    });
    useStrategy(writeScript("// nothing here"));
    LogCapture log;
    const QtBoundComesAtOnce qtBound;
    DLStrategyWebView browser;
    TaskProbe task(&browser);
    browser.start(server.url(start), QString());
    QVERIFY2(task.waitForResult(), qPrintable(log.text()));
    QCOMPARE(task.errorCode(), code);
    QCOMPARE(task.errorText(), seen);
    if (logged.isEmpty()) {
        QVERIFY(!log.text().contains(QLatin1String("headers larger than")));
    } else {
        QVERIFY2(log.text().contains(logged), qPrintable(log.text()));
    }
    if (start == QLatin1String("/sync")) {
        DLWebCache pages;
        pages.setCacheDirectory(utilities::dataDirectory(QStringLiteral("webcache")));
        QVERIFY(!pages.metaData(server.url(QStringLiteral("/answer"))).isValid());
    }
}

QTEST_MAIN(BrowserTest)
#include "tst_browser.moc"
