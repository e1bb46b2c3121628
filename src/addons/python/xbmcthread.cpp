#include "python/xbmcthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>

#include "python/emulatedmodules.h"
#include "python/pythonhost.h"

const char* const XbmcThread::kInterruptedText = "KeyboardInterrupt";

namespace {

// How long the end of the program waits for a run it interrupted.
constexpr unsigned long kExitJoinMilliseconds = 1000;

} // namespace

XbmcThread::XbmcThread(const QString& path, const QString& scriptFile, const QStringList& argv)
    : m_path(path)
    , m_scriptFile(scriptFile)
    , m_argv(argv)
{}

XbmcThread* XbmcThread::current()
{
    return dynamic_cast<XbmcThread*>(QThread::currentThread());
}

void XbmcThread::run()
{
    lockInterpreter();
    if (!isInterpreterStarted()) {
        m_errorText = QStringLiteral("The Python interpreter could not be started");
    } else {
        m_pythonThreadId = PyThread_get_thread_ident();
        if (m_interrupted) {
            m_errorText = QString::fromLatin1(kInterruptedText);
        } else {
            importEmulatedModules();
            m_errorText = runScriptFile(m_scriptFile, m_path, m_argv);
        }
        m_pythonThreadId = 0;
    }
    unlockInterpreter();
}

bool XbmcThread::runAndWait()
{
    startInterpreter();
    QEventLoop loop;
    bool ended = false;
    connect(this, &QThread::finished, &loop, [&ended, &loop]() {
        ended = true;
        loop.quit();
    });
    start();
    // No busy wait: the loop sleeps until the thread's end wakes it. A
    // quitting application makes every event loop return, this one too.
    loop.exec();
    if (ended) {
        wait();
        return true;
    }
    qDebug() << "XbmcThread::runAndWait: the program quits, the script is interrupted";
    interrupt();
    if (wait(kExitJoinMilliseconds)) {
        return true;
    }
    qWarning() << "XbmcThread::runAndWait: the script did not end in time";
    abandonRun();
    return false;
}

void XbmcThread::interrupt()
{
    {
        QMutexLocker locker(&m_waitMutex);
        m_interrupted = true;
        if (m_waitLoop != nullptr) {
            QMetaObject::invokeMethod(m_waitLoop, "quit", Qt::QueuedConnection);
        }
    }
    if (!isInterpreterStarted()) {
        return;
    }
    // The script thread lets go of the interpreter lock between instructions
    // and while it waits, so this cannot block for long.
    const PyGILState_STATE state = PyGILState_Ensure();
    if (m_pythonThreadId != 0) {
        PyThreadState_SetAsyncExc(m_pythonThreadId, PyExc_KeyboardInterrupt);
    }
    PyGILState_Release(state);
}

XbmcThread::Wait::Wait(QEventLoop* loop)
    : m_thread(XbmcThread::current())
{
    if (m_thread != nullptr) {
        QMutexLocker locker(&m_thread->m_waitMutex);
        m_thread->m_waitLoop = loop;
    }
}

XbmcThread::Wait::~Wait()
{
    if (m_thread != nullptr) {
        QMutexLocker locker(&m_thread->m_waitMutex);
        m_thread->m_waitLoop = nullptr;
    }
}
