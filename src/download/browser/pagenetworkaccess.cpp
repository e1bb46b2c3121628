#include "pagenetworkaccess.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <QAbstractEventDispatcher>
#include <QAuthenticator>
#include <QBasicTimer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QThread>
#include <QTimerEvent>
#include <QWebFrame>
#include <QWebPage>

#include "browser/picturereply.h"
#include "browser/scriptwatchdog.h"
#include "network/cookieheaders.h"
#include "utilities/refusedreply.h"
#include "utilities/utilities.h"

namespace {

// Set on a reply whose request may ask the user for a login.
const char kMayAskForLogin[] = "fennowMayAskForLogin";
// Set on a main frame: the document it is about to load.
const char kExpectedDocument[] = "fennowExpectedDocument";
// Set on a main frame: the answer for that document brings none.
const char kNoDocument[] = "fennowNoDocument";
// Set on a main frame: where the answer for that document redirects it.
const char kRedirectedTo[] = "fennowRedirectedTo";

// What Qt names the object that serves one request on its network thread,
// and its slot that ends the request: a synchronous one then ends as timed
// out.
const char kRequestServer[] = "QHttpThreadDelegate";
const char kEndRequest[] = "abortRequest()";

// The server's slot that ends its request; invalid where Qt has none.
QMetaMethod endOf(const QObject* server)
{
    return server->metaObject()->method(server->metaObject()->indexOfSlot(kEndRequest));
}

// As the engine names a web address: an empty path as "/", and without the
// scheme's default port, which Qt keeps as a redirect's target has them.
QUrl comparable(const QUrl& url)
{
    QUrl plain = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (plain.path().isEmpty() && !plain.host().isEmpty()) {
        plain.setPath(QStringLiteral("/"));
    }
    const QString scheme = plain.scheme();
    if ((scheme == QLatin1String("http") && plain.port() == 80) ||
        (scheme == QLatin1String("https") && plain.port() == 443)) {
        plain.setPort(-1);
    }
    return plain;
}

// Ends one synchronous request once its time is up. Qt serves the request on
// a thread of its own: the slot that starts it waits in an event loop there
// until the answer has come, and the slot that ends it tells that loop to
// quit, so it may run only while the loop still runs; once the start has
// returned, the loop is gone and the end would reach into it.
//
// Qt's own 30 s bound ends a request the same way, from a timer the start
// arms on that thread, whenever that fires. The thread lives on after the
// start until the window's thread has taken the answer over, rebuilding its
// headers in time that grows with the square of their number: with a
// hundred thousand headers, past Qt's bound, whose end then reached into
// the loop that was gone. So Qt's bound is let go as soon as the start's
// loop runs; this cut ends the request long before.
//
// This object is made a child of the object that serves the request as Qt
// moves it onto its thread, so it moves along and goes with it; it watches
// that object's events, and the first one on the new thread is the start.
// From there it runs its timer on that thread, and when it fires, it ends
// the request only from within the start's own loop: nested deeper than the
// start was delivered, the start has not returned. Any other time the
// request has ended already and is left alone. Nothing is handed over from
// another thread, so no moment is unsafe: an answer that comes as the time
// runs out either ends the loop first or is cut with it.
class RequestCut : public QObject
{
public:
    RequestCut(QObject* server, QDeadlineTimer deadline, std::shared_ptr<std::atomic<bool>> cut)
        : QObject(server)
        , m_deadline(deadline)
        , m_cut(std::move(cut))
    {
        server->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (QThread::currentThread() != m_window) {
            // The start, about to run on the request's thread.
            watched->removeEventFilter(this);
            m_startLevel = QThread::currentThread()->loopLevel();
            m_timer.start(int(std::max<qint64>(0, m_deadline.remainingTime())), Qt::PreciseTimer,
                          this);
            // Comes within the start's loop, once Qt has armed its bound.
            QMetaObject::invokeMethod(
                this, [this] { letQtsBoundGo(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        m_timer.stop();
        if (QThread::currentThread()->loopLevel() > m_startLevel) {
            m_cut->store(true);
            endOf(parent()).invoke(parent(), Qt::DirectConnection);
        }
    }

private:
    // Qt's bound is a timer of this thread's event dispatcher that reaches
    // the server's end; it fires all the same, and reaches nothing.
    void letQtsBoundGo()
    {
        QObject* server = parent();
        const QMetaMethod end = endOf(server);
        if (!end.isValid()) {
            return;
        }
        const QObjectList timers = QAbstractEventDispatcher::instance()->children();
        for (QObject* timer : timers) {
            const int timeout = timer->metaObject()->indexOfSignal("timeout()");
            if (timeout >= 0) {
                QObject::disconnect(timer, timer->metaObject()->method(timeout), server, end);
            }
        }
    }

    QThread* const m_window = QThread::currentThread();
    const QDeadlineTimer m_deadline;
    const std::shared_ptr<std::atomic<bool>> m_cut;
    QBasicTimer m_timer;
    int m_startLevel = 0;
};

// Bounds the synchronous requests of the window's thread. Window's thread
// only: while a request is made, the object that serves it is seen as Qt
// moves it onto its thread, and given a RequestCut.
class SynchronousCut : public QObject
{
public:
    static SynchronousCut* instance()
    {
        static QPointer<SynchronousCut> cut;
        if (cut.isNull() && QCoreApplication::instance() != nullptr) {
            cut = new SynchronousCut(QCoreApplication::instance());
        }
        return cut.data();
    }

    // How long the window's thread has been away from its event loop, as
    // the synchronous requests made since it last came round tell.
    qint64 awayMs()
    {
        if (!m_heldSince.isValid()) {
            m_heldSince.start();
            QMetaObject::invokeMethod(
                this, [this] { m_heldSince.invalidate(); }, Qt::QueuedConnection);
        }
        return m_heldSince.elapsed();
    }

    // Makes a synchronous request through makeRequest and has it end as
    // timed out once limitMs have passed; timedOut tells whether it did.
    QNetworkReply* send(qint64 limitMs, const std::function<QNetworkReply*()>& makeRequest,
                        bool* timedOut)
    {
        m_deadline = QDeadlineTimer(limitMs, Qt::PreciseTimer);
        m_cut = std::make_shared<std::atomic<bool>>(false);
        QCoreApplication::instance()->installEventFilter(this);
        QNetworkReply* reply = makeRequest();
        QCoreApplication::instance()->removeEventFilter(this);
        // The request's thread has returned from the start before Qt hands
        // the reply back, so whatever it did is seen here.
        *timedOut = m_cut->load() && reply->error() == QNetworkReply::TimeoutError;
        m_cut.reset();
        return reply;
    }

protected:
    // Every object of the window's thread passes here while a request is
    // made, the engine's too, which carries no type information for the
    // undefined-behaviour sanitizer's check of an object's dynamic type.
    __attribute__((no_sanitize("vptr"))) bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThreadChange &&
            qstrcmp(watched->metaObject()->className(), kRequestServer) == 0) {
            // Seen only while the request is made, and the window's thread
            // makes no other meanwhile: this is its server.
            new RequestCut(watched, m_deadline, m_cut);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit SynchronousCut(QObject* parent)
        : QObject(parent)
    {}

    QElapsedTimer m_heldSince;
    QDeadlineTimer m_deadline;
    std::shared_ptr<std::atomic<bool>> m_cut;
};

} // namespace

PageNetworkAccess::PageNetworkAccess(std::shared_ptr<BridgePolicy> policy, SitePages sitePages,
                                     QObject* parent)
    : QNetworkAccessManager(parent)
    , m_policy(std::move(policy))
    , m_sitePages(sitePages)
{
    connect(this, &QNetworkAccessManager::authenticationRequired, this,
            &PageNetworkAccess::onAuthenticationRequired);
}

void PageNetworkAccess::expectDocument(QWebFrame* frame, const QUrl& url)
{
    if (frame != nullptr && frame->parentFrame() == nullptr) {
        frame->setProperty(kExpectedDocument, comparable(url));
        frame->setProperty(kNoDocument, QVariant());
        frame->setProperty(kRedirectedTo, QVariant());
    }
}

bool PageNetworkAccess::broughtNoDocument(const QWebFrame* frame)
{
    return frame->property(kNoDocument).toBool();
}

bool PageNetworkAccess::redirectsTo(const QWebFrame* frame, const QUrl& url)
{
    if (frame == nullptr) {
        return false;
    }
    const QUrl target = frame->property(kRedirectedTo).toUrl();
    return !target.isEmpty() && sameDocument(target, url);
}

bool PageNetworkAccess::sameDocument(const QUrl& one, const QUrl& other)
{
    return comparable(one) == comparable(other);
}

void PageNetworkAccess::endRequests(const QNetworkReply* kept)
{
    const QList<QPointer<QNetworkReply>> sent = std::exchange(m_sent, {});
    for (const QPointer<QNetworkReply>& reply : sent) {
        if (reply == kept) {
            m_sent.append(reply);
        } else if (!reply.isNull() && !reply->isFinished()) {
            reply->abort();
        }
    }
}

QNetworkReply* PageNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                QIODevice* outgoingData)
{
    if (!mayLoad(request)) {
        m_policy->write("PageNetworkAccess::createRequest: refused " +
                        utilities::shownAddress(request.url()));
        return new utilities::RefusedReply(request, operation, QNetworkReply::ProtocolUnknownError,
                                           QStringLiteral("Not loaded by the scripted browser"),
                                           this);
    }
    auto* frame = qobject_cast<QWebFrame*>(request.originatingObject());
    const QUrl address = comparable(request.url());
    const bool document = frame != nullptr && frame->parentFrame() == nullptr &&
                          frame->property(kExpectedDocument).toUrl() == address;
    // The job's own requests and the documents of a page's main frame.
    const bool mayAsk = frame == nullptr || document;
    QNetworkRequest sent = request;
    if (!mayAsk) {
        // Nor is it answered with a login the network layer holds: the one in
        // the link's address, or one the user gave.
        sent.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    }
    QNetworkReply* reply =
        sent.attribute(QNetworkRequest::SynchronousRequestAttribute).toBool()
            ? sendSynchronously(operation, sent, outgoingData)
            : QNetworkAccessManager::createRequest(operation, sent, outgoingData);
    download::joinCookieHeaders(reply);
    reply->setProperty(kMayAskForLogin, mayAsk);
    // The engine drops an answer 204 or 205 to a document, and the frame
    // keeps the one it has; it follows a redirect, resolved against the
    // address that answered, within the same load. Told by the headers,
    // before the engine reads the answer.
    if (document) {
        const QPointer<QWebFrame> target(frame);
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, target, address] {
            if (target.isNull() || target->property(kExpectedDocument).toUrl() != address) {
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 204 || status == 205) {
                target->setProperty(kNoDocument, true);
            }
            const QUrl redirect =
                reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (!redirect.isEmpty()) {
                target->setProperty(kRedirectedTo, comparable(reply->url().resolved(redirect)));
            }
        });
    }
    // What a page's frame asks for may be a picture the engine decodes.
    if (frame != nullptr) {
        reply = new PictureReply(reply, frame, BridgePolicy::lineLog(m_policy), this);
    }
    if (!reply->isFinished()) {
        m_sent.removeAll(QPointer<QNetworkReply>());
        m_sent.append(reply);
    }
    return reply;
}

// A page's own data: and about:blank reach nothing.
bool PageNetworkAccess::mayLoad(const QNetworkRequest& request) const
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("data") ||
        (scheme == QLatin1String("about") && url.path() == QLatin1String("blank"))) {
        return true;
    }
    if (scheme != QLatin1String("qrc")) {
        return false;
    }
    const auto* frame = qobject_cast<const QWebFrame*>(request.originatingObject());
    if (frame == nullptr) {
        return true;
    }
    return frame->url().scheme() == QLatin1String("qrc") ||
           (m_sitePages == SitePages::Loaded && m_policy->isStrategyPage(url));
}

// Qt's own bound for a synchronous request, 30 s, gives way to the cut here
// (RequestCut), the transfer timeout does not apply to one, and its reply
// arrives only once the window's thread is free again. The requests made
// while the thread is away share the time a script may hold it, and each
// page's waits count against it as the ScriptWatchdog says.
QNetworkReply* PageNetworkAccess::sendSynchronously(Operation operation,
                                                    const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    // Qt files a synchronous answer in the cache before it hands the reply
    // over, looking up each of its headers among the others, in time that
    // grows with the square of their number: before anything here could
    // refuse an answer whose headers are too large. So no such answer is
    // kept.
    QNetworkRequest uncached = request;
    uncached.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const auto makeRequest = [&] {
        return QNetworkAccessManager::createRequest(operation, uncached, outgoingData);
    };
    SynchronousCut* cut = SynchronousCut::instance();
    if (cut == nullptr) {
        return makeRequest();
    }
    const qint64 awayMs = cut->awayMs();
    qint64 leftMs = ScriptWatchdog::kTimeLimitMs - awayMs;
    ScriptWatchdog* watchdog = ScriptWatchdog::instance();
    const auto* frame = qobject_cast<const QWebFrame*>(request.originatingObject());
    const QWebPage* page = frame != nullptr ? frame->page() : nullptr;
    if (watchdog != nullptr && page != nullptr) {
        const qint64 allowedMs = watchdog->waitAllowanceMs(page);
        if (allowedMs >= 0) {
            leftMs = std::min(leftMs, allowedMs);
        }
    }
    bool timedOut = leftMs <= 0;
    if (!timedOut) {
        QNetworkReply* reply = cut->send(leftMs, makeRequest, &timedOut);
        if (watchdog != nullptr && page != nullptr) {
            watchdog->waited(page, awayMs, cut->awayMs());
        }
        if (!timedOut) {
            return reply;
        }
        reply->deleteLater();
    }
    // Ended without an answer: a status that arrived would make the page
    // take the cut answer for a whole one.
    m_policy->write(QStringLiteral("PageNetworkAccess: the synchronous requests of a page held "
                                   "the window as long as they may (%1 ms at a stretch, %2 ms "
                                   "of any %3 ms); this one fails as timed out: %4")
                        .arg(ScriptWatchdog::kTimeLimitMs)
                        .arg(ScriptWatchdog::kBudgetMs)
                        .arg(ScriptWatchdog::kBudgetSpanMs)
                        .arg(utilities::shownAddress(request.url())));
    return new utilities::RefusedReply(request, operation, QNetworkReply::TimeoutError,
                                       QStringLiteral("Operation timed out"), this);
}

// What the user answers goes to the address that asked; a page must not
// borrow the question for another site, nor for a picture, script or frame
// of its own.
void PageNetworkAccess::onAuthenticationRequired(QNetworkReply* reply,
                                                 QAuthenticator* authenticator)
{
    if (reply->property(kMayAskForLogin).toBool() &&
        belongsToSite(reply->url(), m_policy->site())) {
        emit loginWanted(reply, authenticator);
        return;
    }
    m_policy->write("PageNetworkAccess: refused the login that a page's request asked for: " +
                    utilities::shownAddress(reply->url()));
}
