#include "singleapplication.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QStandardPaths>
#include <QSysInfo>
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
// A lock file without a record may be one a starting instance has just
// created and not yet locked: it counts as left behind once it is this old.
const int kLockSettleMs = 1000;
const int kLockAttempts = 8;
// How long a socket file's owner is given to answer a connection.
const int kPeerAnswerMs = 500;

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

// Device and inode: what tells one file at a path from another.
QByteArray identityText(const struct stat& info)
{
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

// The identity of the file at path (a link itself), empty when there is none.
QByteArray fileIdentity(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QByteArray();
    }
    return identityText(info);
}

// Whether a live process serves the socket file: it takes a connection. The
// connection is left at once, before it sends anything.
bool socketAnswers(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answers = socket.waitForConnected(kPeerAnswerMs);
    socket.abort();
    return answers;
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

// The lock file of the running instance. It is created exclusively and held
// with flock(2) for as long as the instance runs: the kernel lets go of it
// when the process ends, however it ends, so a file that nobody holds names
// no live instance. It carries the record QLockFile writes ("pid", the
// program, the host, one a line), and QLockFile's holders lock it the same
// way, so the two recognise each other's locks.
class SingleApplication::InstanceLock
{
public:
    enum Result { Taken, HeldByAnother, Failed };

    explicit InstanceLock(const QString& path)
        : m_path(path)
        , m_name(QFile::encodeName(path))
    {}
    ~InstanceLock() { release(); }

    // Takes the lock; one that no live process holds is removed first (with
    // a line in the log). atStart: a new file without a record is waited for
    // until it counts as left behind, and failures are said; else (a retry
    // at each check) such a file stays for the next try, and nothing is said
    // of failures.
    Result take(bool atStart)
    {
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            const int fd = ::open(m_name.constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                if (!hold(fd)) {
                    // Another start looks at it: this one has to try again.
                    if (fileIdentity(m_path) == identityOf(fd)) {
                        ::unlink(m_name.constData());
                    }
                    ::close(fd);
                    continue;
                }
                if (fileIdentity(m_path) != identityOf(fd)) {
                    // Taken for left behind and removed before it was locked.
                    ::close(fd);
                    continue;
                }
                const QByteArray record = QByteArray::number(qint64(::getpid())) + '\n' +
                                          QFile::encodeName(QCoreApplication::applicationName()) +
                                          '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
                if (::write(fd, record.constData(), size_t(record.size())) != record.size()) {
                    // A full disk: the lock still holds, only its record is short.
                    qWarning() << "SingleApplication: cannot write the lock file" << m_path;
                }
                m_fd = fd;
                m_identity = identityOf(fd);
                return Taken;
            }
            if (errno != EEXIST) {
                const int error = errno;
                if (atStart) {
                    qWarning() << "SingleApplication: cannot create the lock file" << m_path
                               << ::strerror(error);
                }
                return Failed;
            }
            qint64 waitMs = 0;
            switch (removeIfLeft(&waitMs, atStart)) {
            case Held:
                return HeldByAnother;
            case Young:
                if (!atStart) {
                    return HeldByAnother;
                }
                QThread::msleep(ulong(waitMs));
                break;
            case Gone:
                break;
            case Stuck:
                return Failed;
            }
        }
        if (atStart) {
            qWarning() << "SingleApplication: the lock file" << m_path << "keeps changing";
        }
        return HeldByAnother;
    }

    const QString& path() const { return m_path; }
    // Whether the lock is taken and its file still bears the name.
    bool holds() const { return m_fd >= 0 && fileIdentity(m_path) == m_identity; }
    bool isTaken() const { return m_fd >= 0; }

    // Lets go; the file goes only while it is still this lock's own.
    void release()
    {
        if (m_fd < 0) {
            return;
        }
        if (fileIdentity(m_path) == m_identity) {
            ::unlink(m_name.constData());
        }
        ::close(m_fd);
        m_fd = -1;
        m_identity.clear();
    }

private:
    enum Found { Held, Young, Gone, Stuck };

    static bool hold(int fd)
    {
        // A look by another start lasts a moment.
        for (int i = 0; i < 20; ++i) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                return true;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // A file system without such locks: the record stands for it.
                return true;
            }
            QThread::msleep(5);
        }
        return false;
    }

    static bool processRuns(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

    static QByteArray identityOf(int fd)
    {
        struct stat info = {};
        if (::fstat(fd, &info) != 0) {
            return QByteArray();
        }
        return identityText(info);
    }

    // The pid of a lock record, 0 when there is none.
    static qint64 recordedPid(int fd)
    {
        char bytes[256] = {};
        const ssize_t size = ::pread(fd, bytes, sizeof bytes - 1, 0);
        if (size <= 0) {
            return 0;
        }
        const QByteArray line = QByteArray(bytes, int(size)).split('\n').constFirst();
        bool ok = false;
        const qint64 pid = line.toLongLong(&ok);
        return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
    }

    // Looks at a lock file found at the path: a live holder keeps it; one
    // that nobody holds is removed. A file without a record is removed only
    // once it is older than kLockSettleMs, since a starting instance creates
    // the file before it locks it; waitMs says how long until then.
    Found removeIfLeft(qint64* waitMs, bool sayFailure)
    {
        const int fd = ::open(m_name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            return Gone;
        }
        // Locked here, nobody else holds it. Without such locks (a file
        // system that has none, a file that cannot be read) the process the
        // record names decides.
        bool unheld = false;
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                unheld = true;
            } else if (errno == EWOULDBLOCK || errno == EINTR) {
                ::close(fd);
                return Held;
            }
        }
        // It must still be the file at the path.
        struct stat named = {};
        if (::lstat(m_name.constData(), &named) != 0 ||
            (fd >= 0 && identityOf(fd) != identityText(named))) {
            if (fd >= 0) {
                ::close(fd);
            }
            return Gone;
        }
        const qint64 pid = fd >= 0 ? recordedPid(fd) : 0;
        QString what;
        if (pid > 0) {
            if (!unheld && processRuns(pid)) {
                ::close(fd);
                return Held;
            }
            what = unheld ? QStringLiteral("of process %1, which holds it no longer").arg(pid)
                          : QStringLiteral("of process %1, which has ended").arg(pid);
        } else {
            const qint64 modified =
                qint64(named.st_mtim.tv_sec) * 1000 + named.st_mtim.tv_nsec / 1000000;
            const qint64 age = QDateTime::currentMSecsSinceEpoch() - modified;
            if (age > -kLockSettleMs && age < kLockSettleMs) {
                if (fd >= 0) {
                    ::close(fd);
                }
                *waitMs = kLockSettleMs - qMax<qint64>(0, age);
                return Young;
            }
            what = fd < 0               ? QStringLiteral("that cannot be read")
                   : named.st_size == 0 ? QStringLiteral("that is empty")
                                        : QStringLiteral("without a process in it");
        }
        const bool removed = ::unlink(m_name.constData()) == 0 || errno == ENOENT;
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!removed) {
            if (sayFailure) {
                qWarning() << "SingleApplication: cannot remove the lock file" << m_path
                           << ::strerror(error);
            }
            return Stuck;
        }
        qWarning().noquote() << QStringLiteral("SingleApplication: took over the lock file %1 %2; "
                                               "no instance runs")
                                    .arg(m_path, what);
        return Gone;
    }

    QString m_path;
    QByteArray m_name;
    int m_fd = -1;
    QByteArray m_identity;
};

SingleApplication::SingleApplication(const QString& appId, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_socketPath(socketPath(appId))
    , m_lock(new InstanceLock(lockFilePath(appId)))
{
    switch (m_lock->take(true)) {
    case InstanceLock::Taken:
        if (socketAnswers(m_socketPath)) {
            // An instance whose lock file was removed under it still serves
            // the socket: it is the running one, and keeps its socket.
            qWarning() << "SingleApplication: an instance without its lock file serves"
                       << m_socketPath << "; it takes the message";
            m_lock->release();
            m_running = true;
            return;
        }
        startServing();
        return;
    case InstanceLock::HeldByAnother:
        m_running = true;
        return;
    case InstanceLock::Failed:
        qWarning() << "SingleApplication: cannot use the lock file" << lockFilePath(appId);
        return;
    }
}

SingleApplication::~SingleApplication()
{
    // The socket goes before the lock, so that a start that finds the lock
    // free finds no socket of this instance either; a file at the path that
    // is not ours stays.
    if (m_server) {
        m_server->close();
        if (!m_socketIdentity.isEmpty() && fileIdentity(m_socketPath) == m_socketIdentity) {
            QFile::remove(m_socketPath);
        }
    }
}

void SingleApplication::startServing()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::onNewConnection);
    listen();
    // The server gives up its socket on an error (no descriptor left) and
    // says nothing; the socket file and the lock file can be removed under
    // it as well.
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this] {
        checkListener();
        checkLock();
    });
    watch->start(kListenerCheckMs);
}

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
    // The server listens under a name of its own and its file is then moved
    // to the path: closing a server removes the file of the name it
    // listened under, and the file at the path may by then be another's.
    const QString staging =
        path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
    m_server->close();
    if (socketAnswers(path)) {
        // Another live instance serves it (one started while our lock file
        // was gone): it stays its own, and later starts reach it.
        if (!m_peerServes) {
            qWarning() << "SingleApplication: another instance serves" << path << "; leaving it";
        }
        m_peerServes = true;
        m_socketIdentity.clear();
        return;
    }
    // A socket file left by a crashed instance, or anything else put in our
    // socket's place, is ours to replace (in one step, by the move).
    QLocalServer::removeServer(staging);
    QString failure;
    if (!m_server->listen(staging)) {
        failure = m_server->errorString();
    } else if (::rename(QFile::encodeName(staging).constData(),
                        QFile::encodeName(path).constData()) != 0) {
        failure = QString::fromLocal8Bit(::strerror(errno));
    }
    if (!failure.isEmpty()) {
        // Tried again at each check; said once.
        if (!m_listenFailed) {
            qWarning() << "SingleApplication: cannot listen on" << path << failure;
        }
        m_server->close();
        m_listenFailed = true;
        m_socketIdentity.clear();
        return;
    }
    if (m_listenFailed || m_peerServes) {
        qWarning() << "SingleApplication: listening again on" << path;
    }
    m_listenFailed = false;
    m_peerServes = false;
    m_socketIdentity = fileIdentity(path);
}

void SingleApplication::checkListener()
{
    const QString& path = m_socketPath;
    // A server that failed to accept (no descriptor left) has closed its
    // socket, still counts as listening and keeps the failure's text.
    const bool serving = m_server->isListening() && m_server->errorString().isEmpty();
    if (serving && fileIdentity(path) == m_socketIdentity) {
        return;
    }
    if (!m_listenFailed && !m_peerServes) {
        qWarning() << "SingleApplication: lost the socket" << path
                   << (serving ? QStringLiteral("(file removed or replaced)")
                               : m_server->errorString())
                   << "; listening again";
    }
    listen();
}

void SingleApplication::checkLock()
{
    if (m_lock->holds()) {
        return;
    }
    // Removed under us: taken again once nobody else holds one. A file of
    // another instance is never removed (take() leaves held locks alone).
    if (m_lock->isTaken()) {
        qWarning() << "SingleApplication: lost the lock file" << m_lock->path()
                   << "; taking it again";
        m_lock->release();
    }
    if (m_lock->take(false) == InstanceLock::Taken) {
        qWarning() << "SingleApplication: holding the lock file again";
    }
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
    if (signal == QMetaMethod::fromSignal(&SingleApplication::messageReceived)) {
        // Queued, so whoever connects next in the same breath receives them too.
        scheduleDelivery();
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
    // Emitted once this read handler has returned: a receiver may open a
    // window and run its event loop, in which the connection ends and goes.
    m_pending.append({message, int(length)});
    m_pendingBytes += length;
    scheduleDelivery();
}

void SingleApplication::scheduleDelivery()
{
    if (m_deliveryScheduled || m_pending.isEmpty() ||
        !isSignalConnected(QMetaMethod::fromSignal(&SingleApplication::messageReceived))) {
        return;
    }
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &SingleApplication::deliverPending, Qt::QueuedConnection);
}

void SingleApplication::deliverPending()
{
    m_deliveryScheduled = false;
    // One at a time, each taken off first: a receiver's event loop may
    // deliver the next ones meanwhile.
    while (!m_pending.isEmpty() &&
           isSignalConnected(QMetaMethod::fromSignal(&SingleApplication::messageReceived))) {
        const Message message = m_pending.takeFirst();
        m_pendingBytes -= message.bytes;
        emit messageReceived(message.text);
    }
}
