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

// Each script leaves a marker file where it starts to keep running in its
// own way; the program quits once the marker is there.
QByteArray scenarioScript(const QString& scenario)
{
    const QByteArray start = "import os\nimport xbmc\n"
                             "marker = os.path.join(os.path.dirname(__file__), 'running')\n";
    if (scenario == QLatin1String("busy")) {
        return start + "open(marker, 'w').close()\nwhile True:\n    pass\n";
    }
    if (scenario == QLatin1String("sleeping")) {
        return start + "open(marker, 'w').close()\nxbmc.sleep(10 ** 15)\n";
    }
    if (scenario == QLatin1String("thread")) {
        // The run itself ends; a thread it started waits for ever.
        return start + "import threading\n"
                       "threading.Thread(target=threading.Event().wait).start()\n"
                       "open(marker, 'w').close()\n";
    }
    // Swallows every interruption: it cannot be joined.
    return start + "while True:\n    try:\n        open(marker, 'w').close()\n"
                   "        while True:\n            pass\n"
                   "    except BaseException:\n        pass\n";
}

// The program quits while the script runs; the scenario prints how the run
// ended and whether the interpreter was finalised afterwards.
int runScenario(int argc, char* argv[], const QString& scenario)
{
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        const QString folder =
            testsupport::writeAddOn(dir.path(), scenario.toUtf8(), scenarioScript(scenario));
        XbmcPlugin plugin(folder, QString(), QString());
        ActivePlugin active(&plugin);
        QElapsedTimer sinceQuit;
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
        });
        app.exec();
    }
    testsupport::printChildValue(QStringLiteral("finalised"), isInterpreterStarted() ? "0" : "1");
    return 0;
}

} // namespace

// A script still running when the program quits.
class AddonsExitTest : public QObject
{
    Q_OBJECT

private slots:
    void runIsInterruptedAndJoined_data();
    void runIsInterruptedAndJoined();
    void runThatCannotBeJoinedDoesNotHoldTheExit();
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
    QVERIFY2(run.values.value("elapsed").toInt() < 1000, qPrintable(run.values.value("elapsed")));
    QCOMPARE(run.values.value("finalised"), QStringLiteral("1"));
}

void AddonsExitTest::runThatCannotBeJoinedDoesNotHoldTheExit()
{
    const testsupport::ChildRun run = testsupport::runChild(QStringLiteral("stubborn"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values.value("ok"), QStringLiteral("0"));
    const int elapsed = run.values.value("elapsed").toInt();
    QVERIFY2(elapsed >= 1000 && elapsed < 5000, qPrintable(run.values.value("elapsed")));
    // The interpreter is left alone under the running script.
    QCOMPARE(run.values.value("finalised"), QStringLiteral("0"));
}

void AddonsExitTest::threadLeftByAScriptDoesNotHoldTheExit()
{
    const testsupport::ChildRun run = testsupport::runChild(QStringLiteral("thread"));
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
