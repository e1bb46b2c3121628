#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

class QWebPage;

// Bounds how long the pages of the program hold the window's thread, which
// they share with the rest of the program:
// - a script of a page on screen is stopped once it ran kTimeLimitMs without
//   returning;
// - a page nobody sees may keep the thread busy for kHiddenStretchMs at a
//   stretch (before the event loop comes round) and kHiddenBudgetMs of any
//   kHiddenSpanMs, in one script or in slices, as browsers hold background
//   tabs; past either its script is stopped.
// Only the web engine can stop a script: its watchdog (its JSC_watchdog
// option, read once when it starts, so set when the application starts)
// stops one that ran kEngineLimitMs when its timer fires. The engine arms
// that timer with a work item of its work queue, which Qt lets fire a little
// early; the engine takes an early firing for a stale one and arms no other,
// so the script would run on for good. The work items' timers are therefore
// taken over here and fired from a clock thread, never before they are due,
// and only when a script is to be stopped: the window's thread has not come
// round for kTimeLimitMs, or a page nobody sees is past its budget (the
// PageSampler tells whose code the thread runs). A script that waits on a
// dialog the user answers is not stopped for the time the user takes.
//
// Web workers have engines of their own, which get the option too; their
// work items are fired at once, as stale ones (a worker holds no window),
// and deleted on the window's thread: the last of them to go takes its work
// queue's thread down, which it cannot do on that very thread.
//
// GUI thread only, apart from the clock.
class ScriptWatchdog : public QObject
{
    Q_OBJECT

public:
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers make every script several times slower: their build
    // gives scripts three times as long, as its other time limits.
    static constexpr int kSlowdown = 3;
#else
    static constexpr int kSlowdown = 1;
#endif
    static constexpr int kTimeLimitMs = 2000 * kSlowdown;
    static constexpr int kHiddenStretchMs = 750 * kSlowdown;
    static constexpr int kHiddenBudgetMs = 2000 * kSlowdown;
    static constexpr int kHiddenSpanMs = 4000 * kSlowdown;
    static constexpr int kEngineLimitMs = 50 * kSlowdown;

    enum class Stop { RanTooLong, OverBudget };
    Q_ENUM(Stop)

    // The one of the application; null before there is one.
    static ScriptWatchdog* instance();

    ~ScriptWatchdog() override;

    // The pages whose scripts are watched; id is the page's for the
    // PageSampler. A page counts as seen while its view is visible.
    void pageCreated(QWebPage* page, quint64 id);
    void pageDestroyed(quint64 id);
    // Held while a page's script waits on a dialog the user answers.
    void dialogOpened();
    void dialogClosed();

signals:
    // The engine stopped a script of page, or page went past its budget;
    // page is 0 where the thread's code could not be laid to a page.
    void scriptStopped(quint64 page, ScriptWatchdog::Stop why);

private:
    class Clock;
    struct Page
    {
        QPointer<QWebPage> page;
        quint64 id;
    };

    explicit ScriptWatchdog(QObject* parent);
    friend void startScriptWatchdog();
    static bool onEvent(void** data);

    void beat();
    void publishPages();
    void takeOverWorkItem(QObject* item);

    std::unique_ptr<Clock> m_clock;
    QTimer m_beat;
    QList<Page> m_pages;
    int m_dialogs = 0;
};
