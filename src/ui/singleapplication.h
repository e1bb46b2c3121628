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
// their length; one over 1 MiB is dropped.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 1024 * 1024;

    SingleApplication(const QString& appId, int& argc, char** argv);
    ~SingleApplication() override;

    // Whether another instance holds the lock.
    bool isRunning() const;
    // Sends the running instance a message; true once it has taken it in.
    bool sendMessage(const QString& message, int timeout = 5000);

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
    void onNewConnection();
    void readMessage(QLocalSocket* socket);
    void deliver(const QString& message);
    void deliverPending();

    QString m_appId;
    QScopedPointer<QLockFile> m_lock;
    bool m_running = false;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_activationWindow;
    QStringList m_pending;
};
