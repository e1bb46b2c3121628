#include "singleapplication.h"

#include <functional>

#include <sys/stat.h>

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

namespace {

const int kLengthBytes = 4;
const char kAck = '\x06';
const int kConnectRetryMs = 50;
// What waits for a receiver during the start-up login, at most.
const qint64 kMaxPendingBytes = 16 * qint64(SingleApplication::kMaxMessageBytes);
const char kAnswered[] = "answered";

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

// Device and inode of a file, empty when there is none.
QByteArray fileIdentity(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QByteArray();
    }
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

// One try: connects, sends the frame and waits for the answer.
bool deliverFrame(const QString& path, const QByteArray& frame,
                  const std::function<int()>& remaining)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(remaining())) {
        return false;
    }
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            return false;
        }
    }
    return socket.waitForReadyRead(remaining()) && socket.read(1) == QByteArray(1, kAck);
}

} // namespace

SingleApplication::SingleApplication(const QString& appId, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_socketPath(socketPath(appId))
    , m_lock(new QLockFile(lockFilePath(appId)))
{
    // Only a lock whose process is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::onNewConnection);
        listen();
        // The server gives up its socket on an error (no descriptor left)
        // and says nothing; the file can be removed under it as well.
        auto* watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, &SingleApplication::checkListener);
        watch->start(kListenerCheckMs);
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
    const QString& path = m_socketPath;
    m_server->close();
    // A socket file left by a crashed instance, or put in our socket's
    // place, is ours to replace: we hold the lock.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        // Tried again at each check; said once.
        if (!m_listenFailed) {
            qWarning() << "SingleApplication: cannot listen on" << path << m_server->errorString();
        }
        m_listenFailed = true;
        m_socketIdentity.clear();
        return;
    }
    if (m_listenFailed) {
        qWarning() << "SingleApplication: listening again on" << path;
    }
    m_listenFailed = false;
    m_socketIdentity = fileIdentity(path);
}

void SingleApplication::checkListener()
{
    const QString& path = m_socketPath;
    if (m_server->isListening() && fileIdentity(path) == m_socketIdentity) {
        return;
    }
    if (!m_listenFailed) {
        qWarning() << "SingleApplication: lost the socket" << path
                   << (m_server->isListening() ? QStringLiteral("(file removed or replaced)")
                                               : m_server->errorString())
                   << "; listening again";
    }
    listen();
}

bool SingleApplication::sendMessage(const QString& message, int timeout)
{
    if (!m_running) {
        return false;
    }
    const QByteArray text = message.toUtf8();
    if (text.size() > kMaxMessageBytes) {
        qWarning() << "SingleApplication::sendMessage: a message of" << text.size()
                   << "bytes is over the limit";
        return false;
    }
    QByteArray frame(kLengthBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(text.size()), frame.data());
    frame += text;

    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return int(qMax<qint64>(0, timeout - clock.elapsed())); };
    // The running instance may hold the lock before it listens, or turn the
    // connection away while others take its room.
    for (;;) {
        if (deliverFrame(m_socketPath, frame, remaining)) {
            return true;
        }
        if (remaining() == 0) {
            return false;
        }
        QThread::msleep(kConnectRetryMs);
    }
}

void SingleApplication::setConnectionTimeout(int milliseconds)
{
    m_connectionTimeoutMs = milliseconds;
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
        // Closed at once, so that a flood of connections never takes the
        // process's last descriptors.
        if (m_connections >= kMaxConnections) {
            if (m_refused++ == 0) {
                qWarning() << "SingleApplication:" << m_connections
                           << "connections open; refusing more";
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, &SingleApplication::onConnectionClosed);
        socket->setReadBufferSize(kLengthBytes + kMaxMessageBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(
            m_connectionTimeoutMs, socket, [socket, timeout = m_connectionTimeoutMs] {
                if (!socket->property(kAnswered).toBool()) {
                    qWarning()
                        << "SingleApplication: closed a connection that sent no whole message in"
                        << timeout << "ms";
                }
                socket->abort();
                socket->deleteLater();
            });
        readMessage(socket);
    }
}

void SingleApplication::onConnectionClosed()
{
    --m_connections;
    if (m_refused > 0 && m_connections < kMaxConnections) {
        qWarning() << "SingleApplication: refused" << m_refused << "connections while busy";
        m_refused = 0;
    }
}

void SingleApplication::readMessage(QLocalSocket* socket)
{
    if (socket->property(kAnswered).toBool() || socket->bytesAvailable() < kLengthBytes) {
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(socket->peek(kLengthBytes).constData());
    if (length > quint32(kMaxMessageBytes)) {
        qWarning() << "SingleApplication: dropped a message of" << length << "bytes";
        socket->setProperty(kAnswered, true);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + qint64(length)) {
        return;
    }
    const bool held =
        !isSignalConnected(QMetaMethod::fromSignal(&SingleApplication::messageReceived));
    if (held && m_pendingBytes + length > kMaxPendingBytes) {
        // Not answered: the sender learns that it was not taken in.
        qWarning() << "SingleApplication: dropped a message of" << length
                   << "bytes; too much is waiting for a receiver";
        socket->setProperty(kAnswered, true);
        socket->abort();
        return;
    }
    socket->read(kLengthBytes);
    const QString message = QString::fromUtf8(socket->read(length));
    socket->setProperty(kAnswered, true);
    socket->write(QByteArray(1, kAck));
    socket->disconnectFromServer();
    qDebug() << "SingleApplication: message of" << length << "bytes from another instance";
    deliver(message, int(length));
}

void SingleApplication::deliver(const QString& message, int bytes)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&SingleApplication::messageReceived))) {
        m_pending.append(message);
        m_pendingBytes += bytes;
        return;
    }
    emit messageReceived(message);
}

void SingleApplication::deliverPending()
{
    const QStringList pending = std::exchange(m_pending, QStringList());
    m_pendingBytes = 0;
    for (const QString& message : pending) {
        deliver(message, message.toUtf8().size());
    }
}
