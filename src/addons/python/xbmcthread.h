#pragma once

#include <atomic>

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

class QEventLoop;

// One run of an add-on script on a thread of its own.
class XbmcThread : public QThread
{
public:
    XbmcThread(const QString& path, const QString& scriptFile, const QStringList& argv);

    QString errorText() const { return m_errorText; }

    // Starts the run and waits for its end with the GUI thread's events
    // flowing. When the program quits meanwhile: false at once, the run
    // interrupted and shut out of the add-on model; the program saves what
    // it keeps, and its end waits a few seconds at most for the run. The
    // thread must then be left alone, never deleted.
    bool runAndWait();

    // Ends the run: a KeyboardInterrupt raised in the script, and any wait
    // of the script thread cut short. From any thread; never waits.
    void interrupt();
    bool isInterrupted() const { return m_interrupted; }

    // The run on the calling thread, null on any other thread.
    static XbmcThread* current();

    // Lets the script thread wait in a local event loop that interrupt()
    // quits; register the loop before running it.
    class Wait
    {
    public:
        explicit Wait(QEventLoop* loop);
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        // True when the run was interrupted already: do not wait then.
        bool interrupted() const { return m_thread != nullptr && m_thread->m_interrupted; }

    private:
        XbmcThread* m_thread;
    };

    static const char* const kInterruptedText;

protected:
    void run() override;

private:
    QString m_path;
    QString m_scriptFile;
    QString m_errorText;
    QStringList m_argv;

    std::atomic<bool> m_interrupted{false};
    std::atomic<unsigned long> m_pythonThreadId{0};
    QMutex m_waitMutex;
    QEventLoop* m_waitLoop = nullptr;
};
