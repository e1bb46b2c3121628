#pragma once

#include <QApplication>
#include <QLockFile>
#include <QPointer>
#include <QScopedPointer>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QWidget;

// A widgets application of which one instance runs per user: the first one
// holds a lock file and listens on a local socket, both in the user's runtime
// folder; a later one finds the lock taken and can send the first a message.
// A lock left by a crashed instance is taken over. Messages are framed with
// their length; one over 1 MiB is dropped. Any local process of the user can
// connect, so connections are few and short-lived, and a listener that is
// lost (its socket file removed, an error) is set up again.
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

    // Whether another instance holds the lock.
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
    // A message that arrived while nothing was connected here is delivered
    // once something connects, so links a later start passes on are not lost.
    void messageReceived(const QString& message);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    void listen();
    void checkListener();
    void onNewConnection();
    void onConnectionClosed();
    void readMessage(QLocalSocket* socket);
    void deliver(const QString& message, int bytes);
    void deliverPending();

    // Found once: the folder lookup warns each time it falls back.
    QString m_socketPath;
    QScopedPointer<QLockFile> m_lock;
    bool m_running = false;
    QLocalServer* m_server = nullptr;
    // The socket file as it was when listening began, to notice it replaced.
    QByteArray m_socketIdentity;
    bool m_listenFailed = false;
    int m_connectionTimeoutMs = kConnectionTimeoutMs;
    int m_connections = 0;
    int m_refused = 0;
    QPointer<QWidget> m_activationWindow;
    QStringList m_pending;
    qint64 m_pendingBytes = 0;
};
