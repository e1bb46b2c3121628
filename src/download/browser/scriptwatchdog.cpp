#include "scriptwatchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <QWaitCondition>

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// How often the event loop is seen coming round while pages exist.
const int kBeatMs = 100;

QPointer<ScriptWatchdog> s_instance;

// The engine's delayed work item: made on the thread that asks for the work,
// given a timer there and then moved to the work queue's own thread. The
// engine is built without type information, which the undefined-behaviour
// sanitizer's check of an object's dynamic type needs.
__attribute__((no_sanitize("vptr"))) bool isEngineWorkItem(const QObject* object)
{
    return qstrcmp(object->metaObject()->className(), "WTF::WorkQueue::WorkItemQt") == 0;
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

// Holds the engine's work items and fires each once, by posting its timer
// event to it (it runs and deletes itself on its own thread): from the clock
// thread while the event loop is stuck, from the event loop otherwise.
class ScriptWatchdog::Clock
{
public:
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
        if (!m_thread) {
            m_thread.reset(QThread::create([this] { run(); }));
            m_thread->setObjectName(QStringLiteral("ScriptWatchdog"));
            m_thread->start();
        }
        m_wake.wakeAll();
    }

    void setWatching(bool watching)
    {
        m_lastBeat = ticks(SteadyClock::now());
        m_watching = watching;
        m_stopped = false;
    }

    // The event loop has come round: no script runs, or one waits on a
    // dialog.
    void beat() { m_lastBeat = ticks(SteadyClock::now()); }

    // Due items fired now find no script running: the engine takes them
    // for stale ones.
    void fireDue()
    {
        QMutexLocker lock(&m_mutex);
        fireDue(SteadyClock::now());
    }

    bool takeStopped() { return m_stopped.exchange(false); }

private:
    struct Item
    {
        QObject* item;
        int timerId;
        SteadyClock::time_point due;
    };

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

    void run()
    {
        const milliseconds limit(kTimeLimitMs);
        QMutexLocker lock(&m_mutex);
        while (!m_quit) {
            const auto now = SteadyClock::now();
            const auto stuckFrom = fromTicks(m_lastBeat) + limit;
            if (now >= stuckFrom && fireDue(now) && m_watching) {
                m_stopped = true;
            }
            auto wake = SteadyClock::time_point::max();
            for (const Item& item : m_items) {
                wake = std::min(wake, std::max(item.due, stuckFrom));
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

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::vector<Item> m_items;
    bool m_quit = false;
    std::unique_ptr<QThread> m_thread;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<bool> m_watching{false};
    std::atomic<bool> m_stopped{false};
};

void startScriptWatchdog()
{
    qputenv("JSC_watchdog", QByteArray::number(ScriptWatchdog::kTimeLimitMs));
    s_instance = new ScriptWatchdog(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(startScriptWatchdog)

ScriptWatchdog* ScriptWatchdog::instance()
{
    return s_instance.data();
}

ScriptWatchdog::ScriptWatchdog(QObject* parent)
    : QObject(parent)
    , m_clock(std::make_unique<Clock>())
{
    m_beat.setInterval(kBeatMs);
    connect(&m_beat, &QTimer::timeout, this, &ScriptWatchdog::beat);
    parent->installEventFilter(this);
}

ScriptWatchdog::~ScriptWatchdog() = default;

void ScriptWatchdog::pageCreated()
{
    if (m_pages++ == 0) {
        m_clock->setWatching(true);
        m_beat.start();
    }
}

void ScriptWatchdog::pageDestroyed()
{
    if (--m_pages == 0) {
        m_beat.stop();
        m_clock->setWatching(false);
    }
}

void ScriptWatchdog::dialogOpened()
{
    ++m_dialogs;
}

void ScriptWatchdog::dialogClosed()
{
    --m_dialogs;
}

// Every object passes here, the engine's too (see isEngineWorkItem).
__attribute__((no_sanitize("vptr"))) bool ScriptWatchdog::eventFilter(QObject* watched,
                                                                      QEvent* event)
{
    // The item still lives on this thread, its timer with it.
    if (event->type() == QEvent::ThreadChange && isEngineWorkItem(watched)) {
        QAbstractEventDispatcher* dispatcher =
            QAbstractEventDispatcher::instance(watched->thread());
        const auto timers = dispatcher != nullptr ? dispatcher->registeredTimers(watched)
                                                  : QList<QAbstractEventDispatcher::TimerInfo>();
        for (const QAbstractEventDispatcher::TimerInfo& timer : timers) {
            watched->killTimer(timer.timerId);
            m_clock->add(watched, timer.timerId, timer.interval);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScriptWatchdog::beat()
{
    m_clock->beat();
    if (m_dialogs == 0) {
        m_clock->fireDue();
    }
    if (m_clock->takeStopped()) {
        emit scriptStopped();
    }
}
