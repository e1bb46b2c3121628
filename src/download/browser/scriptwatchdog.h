#pragma once

#include <memory>

#include <QObject>
#include <QTimer>

// Bounds how long a page's script runs without returning, for every page of
// the program, shown or not: the web engine's own watchdog (its JSC_watchdog
// option, in milliseconds) stops such a script. The engine reads the option
// once, when it starts, so it is set when the application starts, before
// any page exists. Site scripts and ordinary pages return within
// milliseconds.
//
// The engine arms its watchdog with a timer of its work queue, which Qt lets
// fire a little early; the engine takes an early firing for a stale one and
// arms no other, so the script would run on for good. The timers of the
// engine's work items are therefore taken over here and fired from a clock
// thread, never before they are due, and only while the event loop has not
// come round for the whole limit: a script that waits on a dialog the user
// answers (the event loop runs meanwhile) is not stopped for the time the
// user takes. GUI thread only, apart from the clock.
class ScriptWatchdog : public QObject
{
    Q_OBJECT

public:
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers make every script several times slower: their build
    // gives scripts three times as long, as its other time limits.
    static constexpr int kTimeLimitMs = 6000;
#else
    static constexpr int kTimeLimitMs = 2000;
#endif

    // The one of the application; null before there is one.
    static ScriptWatchdog* instance();

    ~ScriptWatchdog() override;

    // The event loop is watched while pages exist.
    void pageCreated();
    void pageDestroyed();
    // Held while a page's script waits on a dialog the user answers.
    void dialogOpened();
    void dialogClosed();

signals:
    // The engine stopped a script that ran past the limit, while pages
    // existed.
    void scriptStopped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Clock;

    explicit ScriptWatchdog(QObject* parent);
    friend void startScriptWatchdog();

    void beat();

    std::unique_ptr<Clock> m_clock;
    QTimer m_beat;
    int m_pages = 0;
    int m_dialogs = 0;
};
