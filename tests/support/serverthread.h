#pragma once

#include <functional>

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QUrl>

#include "testhttpserver.h"

namespace testsupport {

// A TestHttpServer that answers on a thread of its own, for requests the
// test's thread waits on without coming round to its event loop (a page's
// synchronous requests). Its routes are set as it starts; it listens on
// 127.0.0.1 until it goes.
class ServerThread
{
public:
    explicit ServerThread(const std::function<void(TestHttpServer&)>& setRoutes)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, &setRoutes] {
                m_server = new TestHttpServer;
                setRoutes(*m_server);
                m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")));
                m_url = m_server->url(QString());
            },
            Qt::BlockingQueuedConnection);
    }

    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Of a path on the server.
    QUrl url(const QString& path) const { return m_url.resolved(QUrl(path)); }

    // Runs what with the server, on its thread, and waits for it.
    void run(const std::function<void(TestHttpServer&)>& what) const
    {
        QMetaObject::invokeMethod(
            const_cast<QObject*>(&m_context), [this, &what] { what(*m_server); },
            Qt::BlockingQueuedConnection);
    }

    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

private:
    QThread m_thread;
    QObject m_context;
    TestHttpServer* m_server = nullptr;
    QUrl m_url;
};

} // namespace testsupport
