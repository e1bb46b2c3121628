#include "singleapplication.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QtEndian>

namespace {

const int kLengthBytes = 4;
const char kAck = '\x06';
const int kConnectRetryMs = 50;

// The user's runtime folder (XDG_RUNTIME_DIR, owner-only); the data folder
// when there is none.
QString instanceFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    QDir().mkpath(folder);
    return folder;
}

} // namespace

SingleApplication::SingleApplication(const QString& appId, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_appId(appId)
    , m_lock(new QLockFile(lockFilePath(appId)))
{
    // Only a lock whose process is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return;
    }
    m_running = m_lock->error() == QLockFile::LockFailedError;
    if (!m_running) {
        qWarning() << "SingleApplication: cannot use the lock file" << lockFilePath(appId);
    }
}

SingleApplication::~SingleApplication() = default;

QString SingleApplication::lockFilePath(const QString& appId)
{
    return instanceFolder() + QLatin1Char('/') + appId + QStringLiteral(".lock");
}

QString SingleApplication::socketPath(const QString& appId)
{
    return instanceFolder() + QLatin1Char('/') + appId + QStringLiteral(".socket");
}

bool SingleApplication::isRunning() const
{
    return m_running;
}

void SingleApplication::listen()
{
    const QString path = socketPath(m_appId);
    // A socket file left by a crashed instance is ours to replace: we hold
    // the lock.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::onNewConnection);
    if (!m_server->listen(path)) {
        qWarning() << "SingleApplication: cannot listen on" << path << m_server->errorString();
    }
}

bool SingleApplication::sendMessage(const QString& message, int timeout)
{
    if (!m_running) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return int(qMax<qint64>(0, timeout - clock.elapsed())); };

    QLocalSocket socket;
    // The running instance may hold the lock before it listens.
    for (;;) {
        socket.connectToServer(socketPath(m_appId));
        if (socket.waitForConnected(remaining())) {
            break;
        }
        if (remaining() == 0) {
            return false;
        }
        QThread::msleep(kConnectRetryMs);
    }

    const QByteArray text = message.toUtf8();
    QByteArray frame(kLengthBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(text.size()), frame.data());
    socket.write(frame + text);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            return false;
        }
    }
    return socket.waitForReadyRead(remaining()) && socket.read(1) == QByteArray(1, kAck);
}

void SingleApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_activationWindow = window;
    if (activateOnMessage) {
        connect(this, &SingleApplication::messageReceived, this, &SingleApplication::activateWindow,
                Qt::UniqueConnection);
    } else {
        disconnect(this, &SingleApplication::messageReceived, this,
                   &SingleApplication::activateWindow);
    }
}

QWidget* SingleApplication::activationWindow() const
{
    return m_activationWindow;
}

void SingleApplication::activateWindow()
{
    if (!m_activationWindow) {
        return;
    }
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}

void SingleApplication::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&SingleApplication::messageReceived) &&
        !m_pending.isEmpty()) {
        // Queued, so whoever connects next in the same breath receives them too.
        QMetaObject::invokeMethod(this, &SingleApplication::deliverPending, Qt::QueuedConnection);
    }
    QApplication::connectNotify(signal);
}

void SingleApplication::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readMessage(socket);
    }
}

void SingleApplication::readMessage(QLocalSocket* socket)
{
    if (socket->property("answered").toBool() || socket->bytesAvailable() < kLengthBytes) {
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(socket->peek(kLengthBytes).constData());
    if (length > quint32(kMaxMessageBytes)) {
        qWarning() << "SingleApplication: dropped a message of" << length << "bytes";
        socket->setProperty("answered", true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + qint64(length)) {
        return;
    }
    socket->read(kLengthBytes);
    const QString message = QString::fromUtf8(socket->read(length));
    socket->setProperty("answered", true);
    socket->write(QByteArray(1, kAck));
    socket->disconnectFromServer();
    qDebug() << "SingleApplication: message of" << length << "bytes from another instance";
    deliver(message);
}

void SingleApplication::deliver(const QString& message)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&SingleApplication::messageReceived))) {
        m_pending.append(message);
        return;
    }
    emit messageReceived(message);
}

void SingleApplication::deliverPending()
{
    const QStringList pending = std::exchange(m_pending, QStringList());
    for (const QString& message : pending) {
        deliver(message);
    }
}
