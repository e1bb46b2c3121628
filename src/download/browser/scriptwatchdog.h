#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

class QWebPage;

// Bounds how long the pages of the program hold the window's thread, which
// they share with the rest of the program. Time here is the processor time
// the window's thread spends on a page's code, so that a busy machine stops
// no page, and the time a page's synchronous requests keep the thread
// waiting:
// - a page may hold the thread kTimeLimitMs between two times it comes
//   round to its event loop; its script that runs then is stopped;
// - a page nobody sees may keep the thread busy for kBudgetMs of any
//   kBudgetSpanMs, in one script or in slices, as browsers hold background
//   tabs; past that its script is stopped;
// - any page may keep the thread waiting on its synchronous requests for
//   kBudgetMs of any kBudgetSpanMs, its work while nobody sees it counted
//   in; a wait that ends within kWaitGraceMs of the thread leaving its event
//   loop is not counted. Past that its synchronous requests fail at once;
// - a page nobody sees may keep the thread from coming round for kHoldMs of
//   any kHoldSpanMs on the clock, which stops a page in slices that a busy
//   machine draws out, while one long run of an ordinary page is judged by
//   the processor time it took.
// Only the page over its limit loses its scripts: its script is stopped
// while it runs, and the page runs none from the next time the thread comes
// round.
// Only the web engine can stop a script: its watchdog (its JSC_watchdog
// option, read once when it starts, so set when the application starts)
// stops a script that has run kEngineLimitMs once its timer has fired. The
// engine arms that timer with a work item of its work queue; the items'
// timers are taken over here, and an item is fired only while the page to
// stop runs. Fired at any other time, it would stop whichever script next
// finds the engine's limit passed, also one of another page or one that
// merely began with a long call into the engine's own code (parsing a large
// script); so the items of the window's engine that come due while no
// script is to be stopped are let go unfired. The PageSampler tells whose
// code the thread runs, which lays its time to the pages. A script that
// waits on a dialog the user answers is not stopped for the time the user
// takes.
//
// Web workers have engines of their own, which get the option too. No
// worker is stopped: their items are held until the worker's thread ends
// (see HeldWorkerItems).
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
    static constexpr int kBudgetMs = 2000 * kSlowdown;
    static constexpr int kBudgetSpanMs = 4000 * kSlowdown;
    // A wait this short keeps the program answering as a script's slice does.
    static constexpr int kWaitGraceMs = 100;
    static constexpr int kHoldMs = 9000 * kSlowdown;
    static constexpr int kHoldSpanMs = 12000 * kSlowdown;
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

    // How long a synchronous request of page may keep the thread waiting
    // now; 0: the request fails at once. -1 for a page not watched here.
    qint64 waitAllowanceMs(const QWebPage* page) const;
    // A synchronous request of page kept the thread waiting from fromMs to
    // toMs after it went away from its event loop.
    void waited(const QWebPage* page, qint64 fromMs, qint64 toMs);

    // Test seam: while set, each work item the window's engine hands over,
    // which it does holding its own lock, finds the clock firing every item
    // it holds at that very moment, as the clock may while it stops a page.
    static void setFireHeldItemsOnHandOver(bool fire);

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
    quint64 idOf(const QWebPage* page) const;
    void publishPages();
    void takeOverWorkItem(QObject* item);
    void clearLeftOverFiring();

    std::unique_ptr<Clock> m_clock;
    QTimer m_beat;
    QList<Page> m_pages;
    int m_dialogs = 0;
    // Runs an empty script after a firing that may have found no script.
    std::unique_ptr<QWebPage> m_blankPage;
};
