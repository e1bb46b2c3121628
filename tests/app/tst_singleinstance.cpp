/*
 * The test executable is itself a SingleApplication under kId. main either runs one scenario as a
 * later start, when started as a child through testsupport::runChildServing, or runs the test
 * slots as the first instance. Tests reach that instance by spawning such children or by writing
 * frames to its local socket themselves: a 4-byte big-endian length, then the bytes. Each emitted
 * messageReceived lands in m_received. init clears it, reconnects the listener and resets the
 * connection timeout before every test, so tests that disconnect the listener, change the timeout,
 * or remove the socket or lock file and wait for log lines of recovery don't affect the next.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include "childprocess.h"
#include "logcapture.h"
#include "singleapplication.h"

namespace {

const QString kId = QStringLiteral("FennowTest");

// A later start: sends what the scenario names and prints whether the
// running instance took it in.
int runScenario(SingleApplication& app, const QString& scenario)
{
    // QString::number on a bool prints "1" or "0", which is what laterStarts compares against.
    testsupport::printChildValue(QStringLiteral("running"), QString::number(app.isRunning()));
    QString message;
    // Any scenario not named below also sends a null message, like "empty".
    if (scenario == QLatin1String("empty")) {
        message = QString();
    } else if (scenario == QLatin1String("links")) {
        message = QStringLiteral("http://127.0.0.1/Gr\u00fc\u00dfe\nhttp://127.0.0.1/two");
    } else if (scenario == QLatin1String("longest")) {
        // Exactly at the bound; "too long" is one character past it, which laterStarts expects to
        // be refused.
        message = QString(SingleApplication::kMaxMessageBytes, QLatin1Char('x'));
    } else if (scenario == QLatin1String("too long")) {
        message = QString(SingleApplication::kMaxMessageBytes + 1, QLatin1Char('x'));
    }
    // The child returns 0 whatever happens, so the outcome is carried only by the printed "taken"
    // value.
    testsupport::printChildValue(QStringLiteral("taken"),
                                 QString::number(app.sendMessage(message, 5000)));
    return 0;
}

// Null if the core application is not a SingleApplication; initTestCase checks this once before
// any test relies on it.
SingleApplication* application()
{
    return qobject_cast<SingleApplication*>(QCoreApplication::instance());
}

// The length is passed apart from the text so a frame can announce more than it carries: frame(10,
// "hello") is 9 bytes that announce a 10-byte body, leaving the receiver waiting for 5 more.
QByteArray frame(quint32 length, const QByteArray& text)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes + text;
}

// Returns null when no connection is made within 5 s, so every caller checks the pointer before
// use.
std::unique_ptr<QLocalSocket> connectedSocket()
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(SingleApplication::socketPath(kId));
    return socket->waitForConnected(5000) ? std::move(socket) : nullptr;
}

// Sockets the server refused or closed are no longer in ConnectedState and drop out of the count.
int countConnected(const std::vector<std::unique_ptr<QLocalSocket>>& sockets)
{
    return int(std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
        return socket->state() == QLocalSocket::ConnectedState;
    }));
}

// lstat does not follow a symlink at the path; a failed call gives 0, which callers treat as no
// file.
ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// True for the listening socket but false for the plain file the "replaced" case writes in its
// place.
bool isSocketFile(const QString& path)
{
    return QFileInfo(path).exists() && !QFileInfo(path).isFile();
}

// A later start of this test's own executable hands over links; true when
// they were taken in.
bool laterStartDelivers()
{
    // Both a clean exit and "taken" equal to "1" are needed; a child that crashed or was refused
    // gives false.
    const testsupport::ChildRun child = testsupport::runChildServing(QStringLiteral("links"));
    return child.exitCode == 0 && child.values.value(QStringLiteral("taken")) == QLatin1String("1");
}

// The same two links, one with non-ASCII letters, that the "links" scenario sends as one
// newline-separated message.
const QString kLinks = QStringLiteral("http://127.0.0.1/Gr\u00fc\u00dfe\nhttp://127.0.0.1/two");

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void laterStarts_data();
    void laterStarts();
    void framesInPieces();
    void oversizedFrameIsDropped();
    void connectionsPastTheCapAreRefused();
    void unfinishedConnectionsTimeOut_data();
    void unfinishedConnectionsTimeOut();
    void lostListenerComesBack_data();
    void lostListenerComesBack();
    void receiverRunsAnEventLoop();
    void peerSocketIsLeftAlone();
    void removedLockIsTakenBack();
    void heldUntilSomeoneListens();
    void heldMessagesAreBounded();
    void activationWindow();

private:
    void listen();

    // Messages in arrival order, collected only while the connection made by listen() stands.
    QStringList m_received;
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(application());
    // This process started first, so it must not see another instance.
    QVERIFY(!application()->isRunning());
}

void SingleInstanceTest::init()
{
    m_received.clear();
    listen();
    // Some tests shorten or lengthen the timeout; resetting it here keeps that from carrying over.
    application()->setConnectionTimeout(SingleApplication::kConnectionTimeoutMs);
}

void SingleInstanceTest::listen()
{
    // Dropping any earlier connection first keeps repeated calls from connecting twice and
    // recording each message twice.
    disconnect(application(), &SingleApplication::messageReceived, this, nullptr);
    connect(application(), &SingleApplication::messageReceived, this,
            [this](const QString& message) { m_received.append(message); });
}

void SingleInstanceTest::laterStarts_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("received");

    // An empty message is still taken in and emitted as one empty string.
    QTest::newRow("empty message") << "empty" << true << QStringList{QString()};
    QTest::newRow("links") << "links" << true << QStringList{kLinks};
    QTest::newRow("1 MiB") << "longest" << true
                           << QStringList{QString(SingleApplication::kMaxMessageBytes, 'x')};
    QTest::newRow("over 1 MiB") << "too long" << false << QStringList();
}

void SingleInstanceTest::laterStarts()
{
    QFETCH(QString, scenario);
    QFETCH(bool, taken);
    QFETCH(QStringList, received);

    const testsupport::ChildRun child = testsupport::runChildServing(scenario);
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.values.value(QStringLiteral("running")), QStringLiteral("1"));
    QCOMPARE(child.values.value(QStringLiteral("taken")), QString::number(taken));
    // Delivery is asynchronous to the child's exit, so the list is polled.
    QTRY_COMPARE(m_received, received);
}

void SingleInstanceTest::framesInPieces()
{
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::socketPath(kId));
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray whole = frame(5, "hello");
    // Each of the 9 bytes goes alone, with events processed in between, so the server's read
    // handler sees the length and the body in pieces.
    for (const char byte : whole) {
        socket.write(&byte, 1);
        QVERIFY(socket.waitForBytesWritten(5000));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(m_received, QStringList{QStringLiteral("hello")});
    // Taken in: one byte of answer.
    QTRY_COMPARE(socket.bytesAvailable(), qint64(1));
}

void SingleInstanceTest::oversizedFrameIsDropped()
{
    QLocalSocket socket;
    // The spy is made before connecting so a quick close is not missed.
    QSignalSpy closed(&socket, &QLocalSocket::disconnected);
    socket.connectToServer(SingleApplication::socketPath(kId));
    QVERIFY(socket.waitForConnected(5000));
    // The announced length alone is enough: nothing is read or kept.
    socket.write(frame(SingleApplication::kMaxMessageBytes + 1, "x"));
    QVERIFY(closed.wait(5000));
    QVERIFY(m_received.isEmpty());
}

void SingleInstanceTest::connectionsPastTheCapAreRefused()
{
    // Long enough that only a refusal closes a connection here.
    application()->setConnectionTimeout(120000);
    testsupport::LogCapture log;
    // With a cap of N, 3N sockets are opened and 2N of them must be refused.
    const int extra = 2 * SingleApplication::kMaxConnections;
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < SingleApplication::kMaxConnections + extra; ++i) {
        idle.push_back(connectedSocket());
        QVERIFY(idle.back());
        // Lets the server accept each connection before the next one is made.
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(countConnected(idle), SingleApplication::kMaxConnections);
    QVERIFY(log.text().contains(QStringLiteral("refusing more")));
    // Room is made as the idle ones end.
    idle.clear();
    // The refusal count, 2N, is logged once idle connections end.
    QTRY_VERIFY(log.text().contains(QStringLiteral("refused %1 connections").arg(extra)));
    QVERIFY(laterStartDelivers());
    QTRY_COMPARE(m_received, QStringList{kLinks});
}

void SingleInstanceTest::unfinishedConnectionsTimeOut_data()
{
    QTest::addColumn<QByteArray>("sent");

    // Each row leaves the frame unfinished: no bytes, 2 of the 4 length bytes, 9 of 14 bytes, or
    // half of a maximal body.
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("part of the length") << QByteArray(2, '\0');
    QTest::newRow("half a message") << frame(10, "hello");
    QTest::newRow("half of 1 MiB")
        << frame(SingleApplication::kMaxMessageBytes,
                 QByteArray(SingleApplication::kMaxMessageBytes / 2, 'x'));
}

void SingleInstanceTest::unfinishedConnectionsTimeOut()
{
    QFETCH(QByteArray, sent);

    // 300 ms, far below the 30 s the test waits for the close.
    application()->setConnectionTimeout(300);
    testsupport::LogCapture log;
    std::unique_ptr<QLocalSocket> socket = connectedSocket();
    QVERIFY(socket);
    QSignalSpy closed(socket.get(), &QLocalSocket::disconnected);
    socket->write(sent);
    QVERIFY(closed.wait(30000));
    QVERIFY(m_received.isEmpty());
    QVERIFY(log.text().contains(QStringLiteral("sent no whole message in 300 ms")));
    // Its room is free again.
    QVERIFY(laterStartDelivers());
    QTRY_COMPARE(m_received, QStringList{kLinks});
}

void SingleInstanceTest::lostListenerComesBack_data()
{
    QTest::addColumn<QString>("loss");

    QTest::newRow("socket file removed") << "removed";
    QTest::newRow("socket file replaced") << "replaced";
    QTest::newRow("no descriptor left to accept with") << "descriptors";
}

void SingleInstanceTest::lostListenerComesBack()
{
    QFETCH(QString, loss);

    // The capture starts before the disturbance so the recovery lines are caught.
    testsupport::LogCapture log;
    const QString path = SingleApplication::socketPath(kId);
    QVERIFY(isSocketFile(path));
    if (loss == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (loss == QLatin1String("replaced")) {
        QVERIFY(QFile::remove(path));
        // Opening write-only creates an empty regular file at the socket path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // The connection waits in the kernel; accepting it then fails, and
        // the server gives up its socket.
        std::unique_ptr<QLocalSocket> waiting = connectedSocket();
        QVERIFY(waiting);
        rlimit old = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        // The lowest free descriptor number; every number below it is in use. If it is 12, a soft
        // limit of 12 allows only descriptors 0 to 11, so no new one can be opened and the pending
        // accept fails.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit exhausted = old;
        exhausted.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
        // Waited for while the limit still holds, so the failure happens; restoring it afterwards
        // lets the server open a new socket.
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("lost the socket")), 30000);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &old), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("lost the socket")), 30000);
    // The server has put a socket back at the path in every case.
    QTRY_VERIFY_WITH_TIMEOUT(isSocketFile(path), 30000);
    QVERIFY(laterStartDelivers());
    QTRY_COMPARE(m_received, QStringList{kLinks});
}

void SingleInstanceTest::receiverRunsAnEventLoop()
{
    // A receiver that opens a dialog runs an event loop, in which the
    // connection that brought the message ends and goes: the message is not
    // emitted from inside that connection's read handler.
    disconnect(application(), &SingleApplication::messageReceived, this, nullptr);
    // Counts receivers inside their nested loop; it must be back to 0 at the end.
    int inLoop = 0;
    connect(application(), &SingleApplication::messageReceived, this,
            [this, &inLoop](const QString& message) {
                ++inLoop;
                QEventLoop loop;
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
                loop.exec();
                --inLoop;
                m_received.append(message);
            });
    {
        // The message comes in two parts, so that its end reaches the read
        // handler; the sender leaves while the receiver's loop runs.
        QLocalSocket socket;
        socket.connectToServer(SingleApplication::socketPath(kId));
        QVERIFY(socket.waitForConnected(5000));
        // 9 bytes: the first 6 carry the length and "fi", the rest "rst".
        const QByteArray whole = frame(5, "first");
        socket.write(whole.left(6));
        QVERIFY(socket.waitForBytesWritten(5000));
        // Gives the server time to read the first part before the rest arrives.
        QTest::qWait(200);
        // The abort fires 300 ms later, inside the receiver's 1 s loop, so the connection ends
        // while its message is still being handled.
        QTimer::singleShot(300, &socket, [&socket] { socket.abort(); });
        socket.write(whole.mid(6));
        QVERIFY(socket.waitForBytesWritten(5000));
        QTRY_COMPARE(m_received, QStringList{QStringLiteral("first")});
    }
    // The channel still works, also while the connection outlives its time.
    application()->setConnectionTimeout(300);
    QVERIFY(laterStartDelivers());
    QTRY_COMPARE(m_received, (QStringList{QStringLiteral("first"), kLinks}));
    QCOMPARE(inLoop, 0);
}

void SingleInstanceTest::peerSocketIsLeftAlone()
{
    // Another instance (one started while this one's lock file was gone)
    // serves the socket path: this one leaves it its socket.
    testsupport::LogCapture log;
    const QString path = SingleApplication::socketPath(kId);
    QVERIFY(QFile::remove(path));
    QLocalServer peer;
    peer.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(peer.listen(path));
    // Kept to show later that the path was neither removed nor recreated by this instance.
    const ino_t inode = inodeOf(path);
    QVERIFY(inode != 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("another instance serves")), 10000);
    // At least two more listener checks pass; the counts of 1 below show the instance reported the
    // peer once and left the path alone.
    QTest::qWait(2 * SingleApplication::kListenerCheckMs + 500);
    QVERIFY(peer.isListening());
    QCOMPARE(log.text().count(QStringLiteral("another instance serves")), 1);
    QCOMPARE(log.text().count(QStringLiteral("lost the socket")), 1);
    // The path still leads to the peer.
    QCOMPARE(inodeOf(path), inode);

    // Once the peer has gone, the socket is this one's again.
    peer.close();
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("listening again on")), 10000);
    // Nothing arrived through the peer's socket.
    QVERIFY(m_received.isEmpty());
    QVERIFY(laterStartDelivers());
    QTRY_COMPARE(m_received, QStringList{kLinks});
}

void SingleInstanceTest::removedLockIsTakenBack()
{
    testsupport::LogCapture log;
    const QString lock = SingleApplication::lockFilePath(kId);
    // The instance notices the missing lock file and creates it again.
    QVERIFY(QFile::remove(lock));
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("holding the lock file again")),
                             10000);
    QVERIFY(QFile::exists(lock));
    QVERIFY(log.text().contains(QStringLiteral("lost the lock file")));
    // A later start finds it taken and hands its message over.
    const testsupport::ChildRun child = testsupport::runChildServing(QStringLiteral("links"));
    QCOMPARE(child.values.value(QStringLiteral("running")), QStringLiteral("1"));
    QCOMPARE(child.values.value(QStringLiteral("taken")), QStringLiteral("1"));
    QTRY_COMPARE(m_received, QStringList{kLinks});
    QVERIFY(!log.text().contains(QStringLiteral("without its lock file")));
}

void SingleInstanceTest::heldUntilSomeoneListens()
{
    // Messages that come while nothing is connected (the login wait) wait
    // for the first connection.
    disconnect(application(), &SingleApplication::messageReceived, this, nullptr);
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::socketPath(kId));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(frame(4, "held"));
    // Taken in, though nobody listens yet.
    QTRY_COMPARE(socket.bytesAvailable(), qint64(1));

    listen();
    // The held message is not emitted during the connect call itself but arrives later.
    QVERIFY(m_received.isEmpty());
    QTRY_COMPARE(m_received, QStringList{QStringLiteral("held")});
}

void SingleInstanceTest::heldMessagesAreBounded()
{
    // Nobody listens: what is held is bounded, and a message past the bound
    // is not taken in, so its sender knows.
    disconnect(application(), &SingleApplication::messageReceived, this, nullptr);
    const QByteArray full(SingleApplication::kMaxMessageBytes, 'x');
    int taken = 0;
    // Each round sends one maximal message; the server closes the connection either way. A taken
    // message leaves one answer byte to read, a refused one leaves none, which ends the loop.
    for (;;) {
        std::unique_ptr<QLocalSocket> socket = connectedSocket();
        QVERIFY(socket);
        QSignalSpy closed(socket.get(), &QLocalSocket::disconnected);
        socket->write(frame(quint32(full.size()), full));
        QVERIFY(closed.wait(30000));
        if (socket->read(1).isEmpty()) {
            break;
        }
        // More than 64 takes fails the test instead of looping on an unbounded hold.
        QVERIFY(++taken <= 64);
    }
    QVERIFY(taken >= 1);

    listen();
    // All held messages are delivered once someone listens.
    QTRY_COMPARE(m_received.size(), taken);
    // Delivered, so room again.
    QVERIFY(laterStartDelivers());
    QTRY_COMPARE(m_received.size(), taken + 1);
}

void SingleInstanceTest::activationWindow()
{
    SingleApplication* app = application();
    QWidget window;
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    app->setActivationWindow(&window, true);
    QCOMPARE(app->activationWindow(), &window);

    QLocalSocket socket;
    socket.connectToServer(SingleApplication::socketPath(kId));
    QVERIFY(socket.waitForConnected(5000));
    // An empty message is enough to activate the window.
    socket.write(frame(0, QByteArray()));
    QTRY_COMPARE(m_received, QStringList{QString()});
    // Receiving the message restored the minimised window.
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    // Cleared before the local window is destroyed when the function returns.
    app->setActivationWindow(nullptr, false);
}

int main(int argc, char* argv[])
{
    // Made first in both roles, so a child run under the same kId finds this instance running.
    SingleApplication app(kId, argc, argv);
    QString scenario;
    // A child only runs its scenario and exits; the test slots run in the first instance alone.
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(app, scenario);
    }
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
