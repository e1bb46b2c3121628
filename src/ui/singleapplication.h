#pragma once

#include <QApplication>
#include <QPointer>
#include <QScopedPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QWidget;

// A widgets application of which one instance runs per user: the first one
// holds a lock file and listens on a local socket, both in the user's runtime
// folder; a later one finds the lock taken and can send the first a message.
// A lock that no live process holds (left by a crash, empty, garbage) is
// taken over. Messages are framed with their length; one over 1 MiB is
// dropped. Any local process of the user can connect, so connections are few
// and short-lived, and a listener that is lost (its socket file removed, an
// error) is set up again, as is a lock file removed under the instance; a
// socket that another live instance serves is never taken from it, so at
// most one instance serves the socket.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 1024 * 1024;
    // Connections open at once; a further one is closed as it comes.
    static constexpr int kMaxConnections = 16;
    // How long a connection may take to deliver its message.
    static constexpr int kConnectionTimeoutMs = 3000;
    // How often the listener is checked.
    static constexpr int kListenerCheckMs = 1000;

    SingleApplication(const QString& appId, int& argc, char** argv);
    ~SingleApplication() override;

    // Whether another instance runs: it holds the lock, or it serves the
    // socket though its lock file has gone.
    bool isRunning() const;
    // Sends the running instance a message; true once it has taken it in.
    // One it turns away (it is busy, not yet listening) is sent again until
    // the time-out.
    bool sendMessage(const QString& message, int timeout = 5000);
    // Tests shorten kConnectionTimeoutMs for connections accepted from now on.
    void setConnectionTimeout(int milliseconds);

    // The window that activateWindow() brings up; with activateOnMessage each
    // message activates it.
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const;

    // The runtime-folder paths of the lock and the socket for an id.
    static QString lockFilePath(const QString& appId);
    static QString socketPath(const QString& appId);

public slots:
    void activateWindow();

signals:
    // Emitted from the event loop once the connection that brought the
    // message has been answered and left, never from inside its read
    // handler: a receiver may open windows and run their event loops. A
    // message that arrived while nothing was connected here is delivered
    // once something connects, so links a later start passes on are not lost.
    void messageReceived(const QString& message);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    class InstanceLock;
    struct Message
    {
        QString text;
        int bytes = 0;
    };

    void startServing();
    void listen();
    void checkListener();
    void checkLock();
    void onNewConnection();
    void onConnectionClosed();
    void readMessage(QLocalSocket* socket);
    void scheduleDelivery();
    void deliverPending();

    // Found once: the folder lookup warns each time it falls back.
    QString m_socketPath;
    QScopedPointer<InstanceLock> m_lock;
    bool m_running = false;
    QLocalServer* m_server = nullptr;
    // The socket file as it was when listening began, to notice it replaced.
    QByteArray m_socketIdentity;
    bool m_listenFailed = false;
    // Another instance serves the socket file: it is left to it.
    bool m_peerServes = false;
    int m_connectionTimeoutMs = kConnectionTimeoutMs;
    int m_connections = 0;
    int m_refused = 0;
    QPointer<QWidget> m_activationWindow;
    // Taken in, not yet emitted, in the order they came.
    QList<Message> m_pending;
    qint64 m_pendingBytes = 0;
    bool m_deliveryScheduled = false;
};
