#include "scriptwatchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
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
#include <QThread>
#include <QTimerEvent>
#include <QWaitCondition>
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

qint64 ticks(SteadyClock::time_point time)
{
    return time.time_since_epoch().count();
}

SteadyClock::time_point fromTicks(qint64 count)
{
    return SteadyClock::time_point(SteadyClock::duration(count));
}

} // namespace

// Holds the engine's work items of the window's thread and fires each once,
// by posting its timer event to it (it runs and deletes itself on its own
// thread): from the clock thread when a script is to be stopped, from the
// event loop otherwise. Lays the window thread's busy time to the pages.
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

    void add(QObject* item, int timerId, int intervalMs)
    {
        // The engine counts its deadline in microseconds and its work queue
        // in whole milliseconds: one more keeps the firing after it.
        const auto due = SteadyClock::now() + milliseconds(intervalMs + 1);
        QMutexLocker lock(&m_mutex);
        m_items.push_back({item, timerId, due});
        startThread();
        m_wake.wakeAll();
    }

    void setWatching(bool watching)
    {
        QMutexLocker lock(&m_mutex);
        m_lastBeat = ticks(SteadyClock::now());
        m_watching = watching;
        m_lastCpu = windowCpuNs();
        m_cpuAtBeat = m_lastCpu;
        m_nextSample = SteadyClock::now() + milliseconds(kSampleMs);
        if (!watching) {
            m_stops.clear();
            m_spent.clear();
            m_stretch.clear();
        }
        startThread();
        m_wake.wakeAll();
    }

    // The pages, each with whether the user sees it.
    void setPages(std::map<quint64, bool> pages)
    {
        QMutexLocker lock(&m_mutex);
        for (auto spent = m_spent.begin(); spent != m_spent.end();) {
            spent = pages.count(spent->first) != 0 ? std::next(spent) : m_spent.erase(spent);
        }
        for (auto stretch = m_stretch.begin(); stretch != m_stretch.end();) {
            stretch =
                pages.count(stretch->first) != 0 ? std::next(stretch) : m_stretch.erase(stretch);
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
        m_lastBeat = ticks(SteadyClock::now());
        m_cpuAtBeat = windowCpuNs();
    }

    // Due items fired now find no script running: the engine takes them
    // for stale ones.
    void fireDue()
    {
        QMutexLocker lock(&m_mutex);
        fireDue(SteadyClock::now());
    }

    std::vector<std::pair<quint64, Stop>> takeStops()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_stops, {});
    }

private:
    struct Item
    {
        QObject* item;
        int timerId;
        SteadyClock::time_point due;
    };

    // With the mutex held.
    void startThread()
    {
        if (!m_thread) {
            m_thread.reset(QThread::create([this] { run(); }));
            m_thread->setObjectName(QStringLiteral("ScriptWatchdog"));
            m_thread->start();
        }
    }

    // With the mutex held; whether any item was fired.
    bool fireDue(SteadyClock::time_point now)
    {
        const auto firstLater = std::partition(m_items.begin(), m_items.end(),
                                               [now](const Item& item) { return item.due <= now; });
        for (auto item = m_items.begin(); item != firstLater; ++item) {
            QCoreApplication::postEvent(item->item, new QTimerEvent(item->timerId));
        }
        const bool fired = firstLater != m_items.begin();
        m_items.erase(m_items.begin(), firstLater);
        return fired;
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

    // With the mutex held. What the window's thread did since the last look
    // is laid to the page whose code it runs now.
    void sample(QMutexLocker& lock, SteadyClock::time_point now)
    {
        const qint64 cpu = windowCpuNs();
        const qint64 used = cpu - m_lastCpu;
        m_lastCpu = cpu;
        m_overBudgetRuns = false;
        if (used < qint64(kSampleMs) * 1000000 / 4) {
            return;
        }
        // What the thread did since it last came round is one stretch.
        if (fromTicks(m_lastBeat) >= m_lastSampled) {
            m_stretch.clear();
        }
        m_lastSampled = now;
        const quint64 page = samplePage(lock);
        const auto known = m_pages.find(page);
        if (page == 0 || known == m_pages.end() || known->second) {
            return;
        }
        const qint64 stretch = m_stretch[page] += used;
        std::deque<std::pair<SteadyClock::time_point, qint64>>& spent = m_spent[page];
        spent.emplace_back(now, used);
        const auto spanStart = now - milliseconds(kHiddenSpanMs);
        while (!spent.empty() && spent.front().first < spanStart) {
            spent.pop_front();
        }
        qint64 total = 0;
        for (const auto& slice : spent) {
            total += slice.second;
        }
        const qint64 left = std::min(qint64(kHiddenStretchMs) * 1000000 - stretch,
                                     qint64(kHiddenBudgetMs) * 1000000 - total);
        if (left < 0 && m_overBudget.insert(page).second) {
            m_stops.emplace_back(page, Stop::OverBudget);
        }
        // Looked at again when the budget would run out, should the page go
        // on.
        if (left > 0) {
            m_nextSample = std::min(m_nextSample, now + std::chrono::nanoseconds(left));
        }
        // Its running script is stopped as soon as the engine can, and so is
        // each one it starts before the window's thread comes round.
        m_overBudgetRuns = m_overBudget.count(page) != 0;
        m_overBudgetSeen = now;
        if (m_overBudgetRuns) {
            fireDue(now);
        }
    }

    void run()
    {
        const milliseconds limit(kTimeLimitMs);
        QMutexLocker lock(&m_mutex);
        while (!m_quit) {
            auto now = SteadyClock::now();
            if (m_watching && now >= m_nextSample) {
                m_nextSample = now + milliseconds(kSampleMs);
                sample(lock, now);
                now = SteadyClock::now();
            }
            if (fromTicks(m_lastBeat) > m_overBudgetSeen) {
                m_overBudgetRuns = false;
            }
            const auto stuckFrom = fromTicks(m_lastBeat) + limit;
            if (now >= stuckFrom && m_watching &&
                std::any_of(m_items.begin(), m_items.end(),
                            [now](const Item& item) { return item.due <= now; })) {
                // Laid to its page before the engine unwinds it. The engine
                // stops only a script that computed, not one that waited on
                // the network (its request fails in time).
                const quint64 page = samplePage(lock);
                const bool computed =
                    windowCpuNs() - m_cpuAtBeat >= qint64(kEngineLimitMs) * 1000000;
                if (fireDue(SteadyClock::now()) && computed) {
                    m_stops.emplace_back(page, Stop::RanTooLong);
                }
            } else if (now >= stuckFrom || m_overBudgetRuns) {
                fireDue(now);
            }
            auto wake = m_watching ? m_nextSample : SteadyClock::time_point::max();
            for (const Item& item : m_items) {
                wake = std::min(wake, m_overBudgetRuns ? item.due : std::max(item.due, stuckFrom));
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
    std::atomic<qint64> m_lastBeat{0};
    // The window thread's processor time when it last came round.
    std::atomic<qint64> m_cpuAtBeat{0};
    bool m_watching = false;
    qint64 m_lastCpu = 0;
    SteadyClock::time_point m_nextSample;
    std::map<quint64, bool> m_pages;
    std::map<quint64, std::deque<std::pair<SteadyClock::time_point, qint64>>> m_spent;
    // Of each page, since the window's thread last came round.
    std::map<quint64, qint64> m_stretch;
    SteadyClock::time_point m_lastSampled;
    std::set<quint64> m_overBudget;
    // The window's thread was last seen running a page past its budget.
    bool m_overBudgetRuns = false;
    SteadyClock::time_point m_overBudgetSeen;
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
        for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
            m_clock->add(item, timer.timerId, timer.interval);
        }
        return;
    }
    // A worker's: run on the work queue's thread once it is there, deleted
    // on the window's.
    QMetaObject::invokeMethod(item, [item, window] { runAndLetGo(item, window); },
                              Qt::QueuedConnection);
}

void ScriptWatchdog::beat()
{
    m_clock->beat();
    // Not from a loop nested in a script, which a dialog of the page or of
    // the program runs: the script would be stopped when it goes on.
    if (m_dialogs == 0 && thread()->loopLevel() <= 1) {
        m_clock->fireDue();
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
