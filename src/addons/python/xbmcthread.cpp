#include "python/xbmcthread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>

#include "python/emulatedmodules.h"
#include "python/pythonhost.h"

const char* const XbmcThread::kInterruptedText = "KeyboardInterrupt";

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
        // Set before the test: an interrupt() from now on reaches the script.
        m_pythonThreadId = PyThread_get_thread_ident();
        if (m_interrupted) {
            m_errorText = QString::fromLatin1(kInterruptedText);
        } else {
            openModelToRun(this);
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
    // Nothing waits for the script here: C code may hold the interpreter for
    // ever, and the program has its list and settings to save first.
    qDebug() << "XbmcThread::runAndWait: the program quits, the script is interrupted";
    closeModelForGood();
    interrupt();
    abandonRun(this);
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
    interruptPythonThread(m_pythonThreadId);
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
