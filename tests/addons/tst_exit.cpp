#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "addonfixture.h"
#include "childprocess.h"
#include "python/pythonhost.h"
#include "scriptsupport.h"
#include "xbmc/xbmcplugin.h"

namespace {

// How long the end of the program waits at most for scripts: a few seconds.
// Only the lower bound is exact; how much longer a loaded machine takes is
// left open. A child that never ends is killed at runChild's time-out and
// reports no exit code: the scripts of these tests run for ever or are
// interrupted, so a child that ends with 0 has not waited for them.
constexpr int kExitWaitMs = 3000;

// Each script leaves a marker file where it starts to keep running in its
// own way; the program quits once the marker is there. A script may wait
// for "ended", which the program leaves once the run has ended.
QByteArray scenarioScript(const QString& scenario)
{
    const QByteArray start = "import os\nimport re\nimport time\nimport xbmc\n"
                             "folder = os.path.dirname(__file__)\n"
                             "marker = os.path.join(folder, 'running')\n";
    // Backtracks for ever, in C code that holds the interpreter lock.
    const QByteArray stuckInC = "re.match(r'(a+)+$', 'a' * 40 + 'b')\n";
    if (scenario == QLatin1String("busy")) {
        return start + "open(marker, 'w').close()\nwhile True:\n    pass\n";
    }
    if (scenario == QLatin1String("sleeping")) {
        return start + "open(marker, 'w').close()\nxbmc.sleep(10 ** 15)\n";
    }
    if (scenario == QLatin1String("regex")) {
        // An interruption that comes before the regular expression holds the
        // lock is swallowed: the script is always stuck in C in the end.
        return start + "while True:\n    try:\n        open(marker, 'w').close()\n        " +
               stuckInC + "    except BaseException:\n        pass\n";
    }
    // The run itself ends; a thread it started marks once the run has ended
    // (a quit before would cut the run short) and then goes on for ever.
    const auto leftThread = [&start](const QByteArray& goOn) {
        return start +
               "import threading\n"
               "def left():\n"
               "    while not os.path.exists(os.path.join(folder, 'ended')):\n"
               "        time.sleep(0.005)\n"
               "    open(marker, 'w').close()\n"
               "    " +
               goOn + "threading.Thread(target=left).start()\n";
    };
    if (scenario == QLatin1String("thread")) {
        return leftThread("threading.Event().wait()\n");
    }
    if (scenario == QLatin1String("regex thread")) {
        // It holds the interpreter lock.
        return leftThread(stuckInC);
    }
    // Swallows every interruption: it cannot be joined.
    return start + "while True:\n    try:\n        open(marker, 'w').close()\n"
                   "        while True:\n            pass\n"
                   "    except BaseException:\n        pass\n";
}

// The program quits while the script (or a thread it started) runs; the
// scenario prints how the run ended, how long after the quit its wait
// returned and the program's end came, and whether the interpreter was
// finalised.
int runScenario(int argc, char* argv[], const QString& scenario)
{
    QElapsedTimer sinceQuit;
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        const QString folder =
            testsupport::writeAddOn(dir.path(), scenario.toUtf8(), scenarioScript(scenario));
        XbmcPlugin plugin(folder, QString(), QString());
        ActivePlugin active(&plugin);
        auto quit = [&sinceQuit]() {
            if (!sinceQuit.isValid()) {
                sinceQuit.start();
                QCoreApplication::exit(0);
            }
        };
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &app, [&]() {
            if (QFile::exists(folder + QStringLiteral("/running"))) {
                quit();
            }
        });
        watch.start(5);
        QTimer::singleShot(0, &app, [&]() {
            const bool ok = plugin.runScript(QString());
            testsupport::printChildValue(QStringLiteral("ok"), ok ? "1" : "0");
            testsupport::printChildValue(QStringLiteral("error"), plugin.lastError());
            testsupport::printChildValue(QStringLiteral("elapsed"),
                                         QString::number(sinceQuit.elapsed()));
            testsupport::writeFile(folder + QStringLiteral("/ended"), QByteArray());
        });
        app.exec();
    }
    testsupport::printChildValue(QStringLiteral("ended"), QString::number(sinceQuit.elapsed()));
    testsupport::printChildValue(QStringLiteral("finalised"), isInterpreterStarted() ? "0" : "1");
    return 0;
}

} // namespace

// A script still running when the program quits, or a thread it started.
class AddonsExitTest : public QObject
{
    Q_OBJECT

private slots:
    void runIsInterruptedAndJoined_data();
    void runIsInterruptedAndJoined();
    void runThatCannotBeJoinedDoesNotHoldTheExit_data();
    void runThatCannotBeJoinedDoesNotHoldTheExit();
    void threadLeftByAScriptDoesNotHoldTheExit_data();
    void threadLeftByAScriptDoesNotHoldTheExit();
};

void AddonsExitTest::runIsInterruptedAndJoined_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("busy") << "busy";
    QTest::newRow("sleeping") << "sleeping";
}

void AddonsExitTest::runIsInterruptedAndJoined()
{
    QFETCH(QString, scenario);
    const testsupport::ChildRun run = testsupport::runChild(scenario);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value("ok"), QStringLiteral("0"));
    QCOMPARE(run.values.value("error"), QStringLiteral("KeyboardInterrupt"));
    // Nothing waits for the script before the program's own end: the run
    // returns sooner than a wait of the end's length would.
    QVERIFY2(run.values.value("elapsed").toInt() < kExitWaitMs,
             qPrintable(run.values.value("elapsed")));
    // There the script has ended within the wait: the interpreter is finalised.
    QCOMPARE(run.values.value("finalised"), QStringLiteral("1"));
}

void AddonsExitTest::runThatCannotBeJoinedDoesNotHoldTheExit_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("swallows interruptions") << "stubborn";
    QTest::newRow("stuck in a regular expression") << "regex";
}

void AddonsExitTest::runThatCannotBeJoinedDoesNotHoldTheExit()
{
    QFETCH(QString, scenario);
    const testsupport::ChildRun run = testsupport::runChild(scenario);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value("ok"), QStringLiteral("0"));
    QVERIFY2(run.values.value("elapsed").toInt() < kExitWaitMs,
             qPrintable(run.values.value("elapsed")));
    // The end waits its few seconds for the script; the exit code says it
    // did not wait for ever.
    QVERIFY2(run.values.value("ended").toInt() >= kExitWaitMs,
             qPrintable(run.values.value("ended")));
    // The interpreter is left alone under the running script.
    QCOMPARE(run.values.value("finalised"), QStringLiteral("0"));
}

void AddonsExitTest::threadLeftByAScriptDoesNotHoldTheExit_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("waiting") << "thread";
    QTest::newRow("stuck in a regular expression") << "regex thread";
}

void AddonsExitTest::threadLeftByAScriptDoesNotHoldTheExit()
{
    QFETCH(QString, scenario);
    const testsupport::ChildRun run = testsupport::runChild(scenario);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value("ok"), QStringLiteral("1"));
    // Finalising would join the thread for ever: the interpreter is left
    // as it is under it.
    QCOMPARE(run.values.value("finalised"), QStringLiteral("0"));
}

int main(int argc, char* argv[])
{
    QString scenario;
    if (testsupport::isChildRun(argc, argv, &scenario)) {
        return runScenario(argc, argv, scenario);
    }
    QCoreApplication app(argc, argv);
    AddonsExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exit.moc"
