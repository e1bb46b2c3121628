#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include "childprocess.h"
#include "singleapplication.h"

namespace {

const QString kId = QStringLiteral("FennowTest");

// A later start: sends what the scenario names and prints whether the
// running instance took it in.
int runScenario(SingleApplication& app, const QString& scenario)
{
    testsupport::printChildValue(QStringLiteral("running"), QString::number(app.isRunning()));
    QString message;
    if (scenario == QLatin1String("empty")) {
        message = QString();
    } else if (scenario == QLatin1String("links")) {
        message = QStringLiteral("http://127.0.0.1/Gr\u00fc\u00dfe\nhttp://127.0.0.1/two");
    } else if (scenario == QLatin1String("too long")) {
        message = QString(SingleApplication::kMaxMessageBytes + 1, QLatin1Char('x'));
    }
    testsupport::printChildValue(QStringLiteral("taken"),
                                 QString::number(app.sendMessage(message, 5000)));
    return 0;
}

SingleApplication* application()
{
    return qobject_cast<SingleApplication*>(QCoreApplication::instance());
}

QByteArray frame(quint32 length, const QByteArray& text)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes + text;
}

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
    void heldUntilSomeoneListens();
    void activationWindow();

private:
    void listen();

    QStringList m_received;
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(application());
    QVERIFY(!application()->isRunning());
}

void SingleInstanceTest::init()
{
    m_received.clear();
    listen();
}

void SingleInstanceTest::listen()
{
    disconnect(application(), &SingleApplication::messageReceived, this, nullptr);
    connect(application(), &SingleApplication::messageReceived, this,
            [this](const QString& message) { m_received.append(message); });
}

void SingleInstanceTest::laterStarts_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("received");

    QTest::newRow("empty message") << "empty" << true << QStringList{QString()};
    QTest::newRow("links") << "links" << true
                           << QStringList{QStringLiteral(
                                  "http://127.0.0.1/Gr\u00fc\u00dfe\nhttp://127.0.0.1/two")};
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
    QTRY_COMPARE(m_received, received);
}

void SingleInstanceTest::framesInPieces()
{
    QLocalSocket socket;
    socket.connectToServer(SingleApplication::socketPath(kId));
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray whole = frame(5, "hello");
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
    QSignalSpy closed(&socket, &QLocalSocket::disconnected);
    socket.connectToServer(SingleApplication::socketPath(kId));
    QVERIFY(socket.waitForConnected(5000));
    // The announced length alone is enough: nothing is read or kept.
    socket.write(frame(SingleApplication::kMaxMessageBytes + 1, "x"));
    QVERIFY(closed.wait(5000));
    QVERIFY(m_received.isEmpty());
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
    QVERIFY(m_received.isEmpty());
    QTRY_COMPARE(m_received, QStringList{QStringLiteral("held")});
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
    socket.write(frame(0, QByteArray()));
    QTRY_COMPARE(m_received, QStringList{QString()});
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    app->setActivationWindow(nullptr, false);
}

int main(int argc, char* argv[])
{
    SingleApplication app(kId, argc, argv);
    QString scenario;
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(app, scenario);
    }
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
