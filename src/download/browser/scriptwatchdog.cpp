#include "scriptwatchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <pthread.h>
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>
#include <QWebFrame>
#include <QWebPage>
#include <QWidget>

#include "browser/pagesampler.h"

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// How often the event loop is seen coming round while pages exist.
const int kBeatMs = 100;
// How often the window's thread is looked at while pages exist; it is
// sampled when it was busy for at least a quarter of that.
const int kSampleMs = 50;

std::atomic<ScriptWatchdog*> s_instance{nullptr};
std::atomic<QThread*> s_windowThread{nullptr};
std::atomic<bool> s_fireHeldItemsOnHandOver{false};

// The engine's delayed work item: made on the thread that asks for the work,
// given a timer there and then moved to the work queue's own thread. The
// engine is built without type information, which the undefined-behaviour
// sanitizer's check of an object's dynamic type needs.
__attribute__((no_sanitize("vptr"))) bool isEngineWorkItem(const QObject* object)
{
    return qstrcmp(object->metaObject()->className(), "WTF::WorkQueue::WorkItemQt") == 0;
}

// A worker's work item, on its work queue's thread: runs once, then goes to
// window to be deleted there.
__attribute__((no_sanitize("vptr"))) void runAndLetGo(QObject* item, QThread* window)
{
    QMetaObject::invokeMethod(item, "execute", Qt::DirectConnection);
    item->moveToThread(window);
    item->deleteLater();
}

// A work item of the window's engine, from the clock thread: fired, it has
// the engine stop the running script at its next loop or call, once the
// script has run the engine's limit. That engine, its watchdog and its work
// queue live as long as the program: the item may go on the queue's own
// thread.
__attribute__((no_sanitize("vptr"))) void fireAndLetGo(QObject* item)
{
    QMetaObject::invokeMethod(item, "execute", Qt::DirectConnection);
    item->deleteLater();
}

// The same, unfired: it leaves a count on the watchdog, which lives on
// anyway.
__attribute__((no_sanitize("vptr"))) void letGo(QObject* item)
{
    item->deleteLater();
}

// The work items of the worker whose thread this is. Fired while the
// worker runs, an item lets the engine stop whichever of its scripts finds
// it past the time limit, late, after a long call into the engine's own
// code; so they are held until the worker's thread ends, and the engine
// has gone with it. Each keeps its engine's watchdog and work queue alive
// till then; then it runs on the queue's thread and is deleted on the
// window's: the last of them takes the queue's thread down, which it
// cannot do on that very thread.
class HeldWorkerItems
{
public:
    ~HeldWorkerItems()
    {
        QThread* window = s_windowThread.load();
        for (QObject* item : m_items) {
            QMetaObject::invokeMethod(
                item, [item, window] { runAndLetGo(item, window); }, Qt::QueuedConnection);
        }
    }

    void hold(QObject* item) { m_items.push_back(item); }

private:
    std::vector<QObject*> m_items;
};

thread_local HeldWorkerItems t_heldWorkerItems;

} // namespace

// Holds the engine's work items of the window's thread and fires them, on
// the clock thread, while the page to stop runs; the rest are let go unfired
// once the thread comes round. Lays the window thread's time to the pages.
// The clock thread holds the mutex only over its own counts: it samples the
// window's thread and fires items without it, so the window's thread, which
// may hold the engine's own lock as it hands an item over, never waits on
// the clock while the clock waits on the engine.
class ScriptWatchdog::Clock
{
public:
    explicit Clock(clockid_t windowCpu)
        : m_windowCpu(windowCpu)
    {}

    ~Clock()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_quit = true;
            m_wake.wakeAll();
        }
        if (m_thread) {
            m_thread->wait();
        }
    }

    void add(QObject* item, int intervalMs)
    {
        // The engine counts its deadline in microseconds and its work queue
        // in whole milliseconds: one more keeps the firing after it.
        const auto due = SteadyClock::now() + milliseconds(intervalMs + 1);
        if (s_fireHeldItemsOnHandOver.load()) {
            fireHeldItems();
        }
        QMutexLocker lock(&m_mutex);
        m_items.push_back({item, due});
        startThread();
        m_wake.wakeAll();
    }

    void setWatching(bool watching)
    {
        beat();
        QMutexLocker lock(&m_mutex);
        m_watching = watching;
        m_lastCpu = windowCpuNs();
        m_lastLook = SteadyClock::now();
        m_nextSample = m_lastLook + milliseconds(kSampleMs);
        if (!watching) {
            m_stops.clear();
            m_spent.clear();
            m_waited.clear();
            m_held.clear();
            m_stretch.clear();
            m_stretchWaits.clear();
        }
        startThread();
        m_wake.wakeAll();
    }

    // The pages, each with whether the user sees it.
    void setPages(std::map<quint64, bool> pages)
    {
        QMutexLocker lock(&m_mutex);
        for (std::map<quint64, Slices>* byPage : {&m_spent, &m_waited, &m_held}) {
            for (auto slices = byPage->begin(); slices != byPage->end();) {
                slices =
                    pages.count(slices->first) != 0 ? std::next(slices) : byPage->erase(slices);
            }
        }
        for (auto over = m_overBudget.begin(); over != m_overBudget.end();) {
            over = pages.count(*over) != 0 ? std::next(over) : m_overBudget.erase(over);
        }
        m_pages = std::move(pages);
    }

    // The event loop has come round: no script runs, or one waits on a
    // dialog.
    void beat()
    {
        m_cpuAtBeat = windowCpuNs();
        m_beatAt = SteadyClock::now().time_since_epoch().count();
        ++m_beats;
    }

    // No script runs: the items that have come due are let go unfired.
    // Whether an item was fired since the last call.
    bool dropDue()
    {
        QMutexLocker lock(&m_mutex);
        const auto firstLater = dueItemsFirst(SteadyClock::now());
        for (auto item = m_items.begin(); item != firstLater; ++item) {
            letGo(item->item);
        }
        m_items.erase(m_items.begin(), firstLater);
        return std::exchange(m_firedSinceDrop, false);
    }

    std::vector<std::pair<quint64, Stop>> takeStops()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_stops, {});
    }

    // How long page may keep the thread waiting now: what its work and
    // waits have left of its limit in this stretch and of its budget. -1 for
    // a page not watched.
    qint64 waitAllowanceNs(quint64 page)
    {
        QMutexLocker lock(&m_mutex);
        if (m_pages.count(page) == 0) {
            return -1;
        }
        followStretch();
        const auto now = SteadyClock::now();
        const qint64 stretchLeft =
            kLimitNs - valueOf(m_stretch, page) - valueOf(m_stretchWaits, page);
        const qint64 spanLeft = kBudgetNs - inSpan(m_spent, page, now, kBudgetSpanMs) -
                                inSpan(m_waited, page, now, kBudgetSpanMs);
        // Less than the grace is no wait: a wait within it would not count.
        if (stretchLeft <= 0 || spanLeft < kGraceNs) {
            return 0;
        }
        return std::min(stretchLeft, spanLeft);
    }

    // page kept the thread waiting from fromNs to toNs after it went away
    // from its event loop: all of it counts for its stretch, and for its
    // budget unless it ended within the grace.
    void waited(quint64 page, qint64 fromNs, qint64 toNs)
    {
        QMutexLocker lock(&m_mutex);
        if (m_pages.count(page) == 0 || toNs <= fromNs) {
            return;
        }
        followStretch();
        m_stretchWaits[page] += toNs - fromNs;
        if (toNs > kGraceNs) {
            m_waited[page].emplace_back(SteadyClock::now(), toNs - fromNs);
        }
    }

private:
    struct Item
    {
        QObject* item;
        SteadyClock::time_point due;
    };
    // What a page took of the thread, each look's or wait's with its time.
    using Slices = std::deque<std::pair<SteadyClock::time_point, qint64>>;

    static constexpr qint64 kLimitNs = qint64(kTimeLimitMs) * 1000000;
    static constexpr qint64 kBudgetNs = qint64(kBudgetMs) * 1000000;
    static constexpr qint64 kHoldNs = qint64(kHoldMs) * 1000000;
    static constexpr qint64 kGraceNs = qint64(kWaitGraceMs) * 1000000;

    static qint64 valueOf(const std::map<quint64, qint64>& byPage, quint64 page)
    {
        const auto found = byPage.find(page);
        return found != byPage.end() ? found->second : 0;
    }

    // With the mutex held: what page took within the span that ends now;
    // older slices go.
    static qint64 inSpan(std::map<quint64, Slices>& byPage, quint64 page,
                         SteadyClock::time_point now, int spanMs)
    {
        const auto found = byPage.find(page);
        if (found == byPage.end()) {
            return 0;
        }
        Slices& slices = found->second;
        const auto spanStart = now - milliseconds(spanMs);
        while (!slices.empty() && slices.front().first < spanStart) {
            slices.pop_front();
        }
        qint64 total = 0;
        for (const auto& slice : slices) {
            total += slice.second;
        }
        return total;
    }

    // With the mutex held.
    void startThread()
    {
        if (!m_thread) {
            m_thread.reset(QThread::create([this] { run(); }));
            m_thread->setObjectName(QStringLiteral("ScriptWatchdog"));
            m_thread->start();
        }
    }

    // With the mutex held: the due items come first; the first later one.
    std::vector<Item>::iterator dueItemsFirst(SteadyClock::time_point now)
    {
        return std::partition(m_items.begin(), m_items.end(),
                              [now](const Item& item) { return item.due <= now; });
    }

    // With the mutex held: the due items are fired once the clock lets go
    // of it (fireTaken). The engine stops the running script at its next
    // loop or call, once the script has run its limit.
    void fireDue(SteadyClock::time_point now)
    {
        const auto firstLater = dueItemsFirst(now);
        for (auto item = m_items.begin(); item != firstLater; ++item) {
            m_firing.push_back(item->item);
        }
        m_items.erase(m_items.begin(), firstLater);
    }

    // With the mutex held, which the firing goes without. An item takes the
    // engine's own lock, which the window's thread holds as it hands the
    // clock a new item (add): fired under the mutex, the two threads would
    // wait on each other for good. The window's thread sees a firing only
    // once it is done.
    void fireTaken(QMutexLocker& lock)
    {
        const std::vector<QObject*> firing = std::exchange(m_firing, {});
        QSemaphore* const begun = std::exchange(m_firingBegun, nullptr);
        m_firingNow = true;
        lock.unlock();
        if (begun != nullptr) {
            begun->release();
        }
        for (QObject* item : firing) {
            fireAndLetGo(item);
        }
        lock.relock();
        m_firingNow = false;
        m_firedSinceDrop = true;
    }

    // The test seam's: the clock thread fires every item held, and the
    // caller goes on once it has begun to; where it fires already, that
    // firing may wait on the caller.
    void fireHeldItems()
    {
        QSemaphore begun;
        {
            QMutexLocker lock(&m_mutex);
            if (m_items.empty() || m_firingNow) {
                return;
            }
            for (const Item& item : m_items) {
                m_firing.push_back(item.item);
            }
            m_items.clear();
            m_firingBegun = &begun;
            startThread();
            m_wake.wakeAll();
        }
        begun.acquire();
    }

    qint64 windowCpuNs() const
    {
        timespec now = {};
        if (clock_gettime(m_windowCpu, &now) != 0) {
            return 0;
        }
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    // With the mutex held, which the sample itself goes without: the window's
    // thread may want it meanwhile.
    quint64 samplePage(QMutexLocker& lock)
    {
        lock.unlock();
        const quint64 page = PageSampler::instance().sample();
        lock.relock();
        return page;
    }

    // With the mutex held. Once the window's thread has come round, what it
    // does next is a new stretch.
    void followStretch()
    {
        const quint64 beats = m_beats;
        if (beats != m_stretchBeats) {
            m_stretchBeats = beats;
            m_stretch.clear();
            m_stretchWaits.clear();
            m_stopping = 0;
            m_stoppingRuns = false;
        }
    }

    // With the mutex held. The time the window's thread has been kept from
    // its event loop since the last look, on the clock: 0 while the beat may
    // still come.
    qint64 heldSinceLastLook(SteadyClock::time_point now) const
    {
        const SteadyClock::time_point beatAt{SteadyClock::duration(m_beatAt.load())};
        if (now - beatAt < milliseconds(2 * kBeatMs)) {
            return 0;
        }
        return std::chrono::nanoseconds(now - std::max(m_lastLook, beatAt)).count();
    }

    // With the mutex held. What the window's thread did since the last look
    // is laid to the page whose code it runs now, which is stopped, while it
    // runs, once it is past its limit or budget.
    void look(QMutexLocker& lock, SteadyClock::time_point now)
    {
        const qint64 cpu = windowCpuNs();
        const qint64 used = cpu - m_lastCpu;
        const qint64 held = heldSinceLastLook(now);
        m_lastCpu = cpu;
        m_lastLook = now;
        if (used < qint64(kSampleMs) * 1000000 / 4 && held == 0) {
            return;
        }
        const quint64 page = samplePage(lock);
        followStretch();
        m_stoppingRuns = page != 0 && page == m_stopping;
        const auto known = m_pages.find(page);
        if (page == 0 || known == m_pages.end()) {
            return;
        }
        const qint64 stretch = m_stretch[page] += used;
        if (known->second) {
            if (stretch >= kLimitNs) {
                stop(page, Stop::RanTooLong, now);
            }
            return;
        }
        // Nobody sees it: past its limit at this stretch, its budget of
        // processor time or its hold on the clock, it is past its budget.
        m_spent[page].emplace_back(now, used);
        if (held > 0) {
            m_held[page].emplace_back(now, held);
        }
        const qint64 left =
            std::min({kLimitNs - stretch, kBudgetNs - inSpan(m_spent, page, now, kBudgetSpanMs),
                      kHoldNs - inSpan(m_held, page, now, kHoldSpanMs)});
        if (left <= 0) {
            stop(page, Stop::OverBudget, now);
        } else {
            // Looked at again when the budget would run out, should the page
            // go on.
            m_nextSample = std::min(m_nextSample, now + std::chrono::nanoseconds(left));
        }
    }

    // With the mutex held, while page runs. Its running script is stopped as
    // soon as the engine can, and so is each one it starts before the
    // window's thread comes round.
    void stop(quint64 page, Stop why, SteadyClock::time_point now)
    {
        if (page != m_stopping || page == 0) {
            if (page == 0 || m_overBudget.count(page) == 0) {
                m_stops.emplace_back(page, why);
            }
            if (page != 0 && why == Stop::OverBudget) {
                m_overBudget.insert(page);
            }
            m_stopping = page;
        }
        m_stoppingRuns = true;
        fireDue(now);
    }

    void run()
    {
        QMutexLocker lock(&m_mutex);
        while (!m_quit) {
            auto now = SteadyClock::now();
            if (m_watching && now >= m_nextSample) {
                m_nextSample = now + milliseconds(kSampleMs);
                look(lock, now);
                now = SteadyClock::now();
            }
            followStretch();
            // The processor time the window's thread has spent since it
            // last came round: a busy machine holds no script to account.
            const qint64 heldNs = windowCpuNs() - m_cpuAtBeat;
            const bool anyDue = std::any_of(m_items.begin(), m_items.end(),
                                            [now](const Item& item) { return item.due <= now; });
            // Where no look of the stretch could lay its time to a page,
            // whatever runs is stopped once.
            const bool unknownHolds = m_stretch.empty() && m_stopping == 0;
            if (m_watching && unknownHolds && heldNs >= kLimitNs && anyDue) {
                stop(0, Stop::RanTooLong, now);
                m_stopping = std::numeric_limits<quint64>::max();
                m_stoppingRuns = false;
            } else if (m_stoppingRuns) {
                fireDue(now);
            }
            if (!m_firing.empty()) {
                fireTaken(lock);
                continue;
            }
            auto wake = m_watching ? m_nextSample : SteadyClock::time_point::max();
            const auto heldEnough =
                now + std::chrono::nanoseconds(std::max<qint64>(0, kLimitNs - heldNs));
            for (const Item& item : m_items) {
                if (m_stoppingRuns) {
                    wake = std::min(wake, item.due);
                } else if (m_stretch.empty() && m_stopping == 0) {
                    wake = std::min(wake, std::max(item.due, heldEnough));
                }
            }
            if (wake == SteadyClock::time_point::max()) {
                m_wake.wait(&m_mutex);
            } else {
                const auto left = std::chrono::ceil<milliseconds>(wake - SteadyClock::now());
                m_wake.wait(&m_mutex,
                            QDeadlineTimer(std::max<qint64>(0, left.count()), Qt::PreciseTimer));
            }
        }
    }

    const clockid_t m_windowCpu;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::vector<Item> m_items;
    bool m_quit = false;
    std::unique_ptr<QThread> m_thread;
    // How often the window's thread came round, and its processor time and
    // the steady clock's when it last did.
    std::atomic<quint64> m_beats{0};
    std::atomic<qint64> m_cpuAtBeat{0};
    std::atomic<SteadyClock::rep> m_beatAt{0};
    bool m_watching = false;
    qint64 m_lastCpu = 0;
    SteadyClock::time_point m_lastLook;
    SteadyClock::time_point m_nextSample;
    std::map<quint64, bool> m_pages;
    // Of each page: the processor time of the looks while nobody saw it,
    // its waits past the grace, and the time it kept the thread from coming
    // round while nobody saw it.
    std::map<quint64, Slices> m_spent;
    std::map<quint64, Slices> m_waited;
    std::map<quint64, Slices> m_held;
    // Of each page, since the window's thread last came round: its
    // processor time, its waits.
    std::map<quint64, qint64> m_stretch;
    std::map<quint64, qint64> m_stretchWaits;
    quint64 m_stretchBeats = 0;
    std::set<quint64> m_overBudget;
    // The page whose scripts are being stopped in this stretch, and whether
    // the window's thread was last seen running its code.
    quint64 m_stopping = 0;
    bool m_stoppingRuns = false;
    bool m_firedSinceDrop = false;
    // Due items taken to be fired, and what the test seam waits on till
    // they are.
    std::vector<QObject*> m_firing;
    QSemaphore* m_firingBegun = nullptr;
    bool m_firingNow = false;
    std::vector<std::pair<quint64, Stop>> m_stops;
};

void startScriptWatchdog()
{
    qputenv("JSC_watchdog", QByteArray::number(ScriptWatchdog::kEngineLimitMs));
    s_windowThread = QThread::currentThread();
    s_instance = new ScriptWatchdog(QCoreApplication::instance());
    QInternal::registerCallback(QInternal::EventNotifyCallback, &ScriptWatchdog::onEvent);
}
Q_COREAPP_STARTUP_FUNCTION(startScriptWatchdog)

ScriptWatchdog* ScriptWatchdog::instance()
{
    return s_instance.load();
}

namespace {

clockid_t currentThreadCpuClock()
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

} // namespace

ScriptWatchdog::ScriptWatchdog(QObject* parent)
    : QObject(parent)
    , m_clock(std::make_unique<Clock>(currentThreadCpuClock()))
{
    m_beat.setInterval(kBeatMs);
    connect(&m_beat, &QTimer::timeout, this, &ScriptWatchdog::beat);
}

ScriptWatchdog::~ScriptWatchdog()
{
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, &ScriptWatchdog::onEvent);
    s_instance = nullptr;
}

void ScriptWatchdog::pageCreated(QWebPage* page, quint64 id)
{
    // Made here, on the window's thread, before the clock samples it.
    PageSampler::instance();
    m_pages.append({page, id});
    if (m_pages.size() == 1) {
        m_clock->setWatching(true);
        m_beat.start();
    }
    publishPages();
}

void ScriptWatchdog::pageDestroyed(quint64 id)
{
    for (int i = m_pages.size() - 1; i >= 0; --i) {
        if (m_pages.at(i).id == id || m_pages.at(i).page.isNull()) {
            m_pages.removeAt(i);
        }
    }
    if (m_pages.isEmpty()) {
        m_beat.stop();
        m_clock->setWatching(false);
    }
    publishPages();
}

void ScriptWatchdog::dialogOpened()
{
    ++m_dialogs;
}

void ScriptWatchdog::dialogClosed()
{
    --m_dialogs;
}

void ScriptWatchdog::setFireHeldItemsOnHandOver(bool fire)
{
    s_fireHeldItemsOnHandOver = fire;
}

qint64 ScriptWatchdog::waitAllowanceMs(const QWebPage* page) const
{
    const quint64 id = idOf(page);
    if (id == 0) {
        return -1;
    }
    const qint64 allowanceNs = m_clock->waitAllowanceNs(id);
    return allowanceNs < 0 ? -1 : allowanceNs / 1000000;
}

void ScriptWatchdog::waited(const QWebPage* page, qint64 fromMs, qint64 toMs)
{
    const quint64 id = idOf(page);
    if (id != 0) {
        m_clock->waited(id, fromMs * 1000000, toMs * 1000000);
    }
}

quint64 ScriptWatchdog::idOf(const QWebPage* page) const
{
    for (const Page& watched : m_pages) {
        if (watched.page == page) {
            return watched.id;
        }
    }
    return 0;
}

// Every event of every thread passes here, the engine's too (see
// isEngineWorkItem).
__attribute__((no_sanitize("vptr"))) bool ScriptWatchdog::onEvent(void** data)
{
    auto* receiver = static_cast<QObject*>(data[0]);
    const auto* event = static_cast<const QEvent*>(data[1]);
    ScriptWatchdog* watchdog = s_instance.load();
    if (watchdog == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ThreadChange:
        if (isEngineWorkItem(receiver)) {
            watchdog->takeOverWorkItem(receiver);
        }
        break;
    // The clock knows at once which pages are seen.
    case QEvent::Show:
    case QEvent::Hide:
        if (QThread::currentThread() == s_windowThread.load() &&
            std::any_of(watchdog->m_pages.cbegin(), watchdog->m_pages.cend(),
                        [receiver](const Page& page) {
                            return !page.page.isNull() && page.page->view() == receiver;
                        })) {
            watchdog->publishPages();
        }
        break;
    default:
        break;
    }
    return false;
}

// On the thread that made item, which still lives there with its timer.
__attribute__((no_sanitize("vptr"))) void ScriptWatchdog::takeOverWorkItem(QObject* item)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(item->thread());
    const auto timers = dispatcher != nullptr ? dispatcher->registeredTimers(item)
                                              : QList<QAbstractEventDispatcher::TimerInfo>();
    if (timers.isEmpty()) {
        return;
    }
    for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
        item->killTimer(timer.timerId);
    }
    QThread* window = s_windowThread.load();
    if (QThread::currentThread() == window) {
        m_clock->add(item, timers.constFirst().interval);
        return;
    }
    t_heldWorkerItems.hold(item);
}

void ScriptWatchdog::beat()
{
    m_clock->beat();
    // Not from a loop nested in a script, which a dialog of the page or of
    // the program runs: that script still needs its items.
    if (m_dialogs == 0 && thread()->loopLevel() <= 1 && m_clock->dropDue()) {
        clearLeftOverFiring();
    }
    publishPages();
    for (const auto& stop : m_clock->takeStops()) {
        if (stop.first == 0) {
            qInfo().noquote() << QStringLiteral("ScriptWatchdog: a script ran past %1 ms and was "
                                                "stopped; the page it ran in is not known")
                                     .arg(kTimeLimitMs);
        }
        emit scriptStopped(stop.first, stop.second);
    }
}

// A firing that came as the script it was for returned on its own would
// stop the next script of any page that begins with a long call into the
// engine's own code; an empty script takes it instead.
void ScriptWatchdog::clearLeftOverFiring()
{
    if (!m_blankPage) {
        m_blankPage = std::make_unique<QWebPage>();
    }
    m_blankPage->mainFrame()->evaluateJavaScript(QStringLiteral("0"));
}

void ScriptWatchdog::publishPages()
{
    std::map<quint64, bool> pages;
    for (const Page& page : qAsConst(m_pages)) {
        if (!page.page.isNull()) {
            QWidget* view = page.page->view();
            pages.emplace(page.id, view != nullptr && view->isVisible());
        }
    }
    m_clock->setPages(std::move(pages));
}
