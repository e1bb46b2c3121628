#include <csignal>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include "addonfixture.h"
#include "fennowprocess.h"

using apptest::FennowRun;
using apptest::Home;
using apptest::kShown;

namespace {

const int kWaitMs = 60000;
// The end waits a few seconds at most for scripts; saving comes first.
const int kEndMs = 15000;
const QString kLink = QStringLiteral("http://127.0.0.1:1/kept-before-the-end.avi");

// Backtracks for ever, in C code that holds the interpreter lock.
const QByteArray kStuckInC = "re.match(r'(a+)+$', 'a' * 40 + 'b')\n";

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The built program with add-ons that misbehave, picked in the add-on pane as
// a user does (through a test plugin). It quits on SIGTERM while an add-on's script, or a thread it
// started, is stuck in C code: within a few seconds, with status 0, and the
// download list saved with a link a second start handed over just before.
// It takes in the links of second starts while it shows a huge listing.
class AddOnsTest : public QObject
{
    Q_OBJECT

private slots:
    void quitsWhileAScriptIsStuck_data();
    void quitsWhileAScriptIsStuck();
    void secondStartsDuringAHugeListingKeepTheirLinks();
};

void AddOnsTest::quitsWhileAScriptIsStuck_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("runEnds");

    const QByteArray start = "import os, re, threading, time\n"
                             "folder = os.path.dirname(__file__)\n"
                             "def mark(name):\n"
                             "    open(os.path.join(folder, name), 'w').close()\n";
    QTest::newRow("run stuck") << start + "mark('running')\n" + kStuckInC << false;
    // The run ends; the test lets the thread go on once the add-on is open.
    QTest::newRow("thread stuck") << start +
                                         "def stuck():\n"
                                         "    while not os.path.exists(os.path.join(folder, "
                                         "'go')):\n"
                                         "        time.sleep(0.005)\n"
                                         "    mark('running')\n"
                                         "    " +
                                         kStuckInC + "threading.Thread(target=stuck).start()\n"
                                  << true;
}

void AddOnsTest::quitsWhileAScriptIsStuck()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, runEnds);

    Home home;
    const QString addOn = testsupport::writeAddOn(home.dataFile(QStringLiteral("Plugins")),
                                                  QStringLiteral("stuck"), script);

    FennowRun first(home);
    first.pickAddOn(QStringLiteral("stuck"));
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    if (runEnds) {
        // Logged as a quoted text, its quotes escaped.
        QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("\\\"stuck\\\" activated")), kWaitMs);
        QVERIFY(testsupport::writeFile(addOn + QStringLiteral("/go"), QByteArray()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(addOn + QStringLiteral("/running")), kWaitMs);

    // The window still takes links in.
    FennowRun second(home);
    second.start({kLink});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), kWaitMs);
    QCOMPARE(second.exitCode(), 0);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QVERIFY2(sinceSignal.elapsed() < kEndMs, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(first.has(QStringLiteral("MainWindow::prepairToExit")));
    QVERIFY(first.has(QStringLiteral("the interpreter is left as it is")));
    QVERIFY(readBytes(home.dataFile(QStringLiteral("modelState.xml"))).contains(kLink.toUtf8()));
}

void AddOnsTest::secondStartsDuringAHugeListingKeepTheirLinks()
{
    Home home;
    // 10,000 entries with labels of 10 KB each.
    testsupport::writeAddOn(home.dataFile(QStringLiteral("Plugins")), QStringLiteral("huge"),
                            "import xbmcgui, xbmcplugin\n"
                            "for i in range(10000):\n"
                            "    label = ('Entry %d ' % i).ljust(10 * 1024, 'x')\n"
                            "    xbmcplugin.addDirectoryItem(0, 'http://127.0.0.1:1/%d.mp4' % i,\n"
                            "                                xbmcgui.ListItem(label))\n");

    FennowRun first(home);
    first.pickAddOn(QStringLiteral("huge"));
    first.start();
    QTRY_VERIFY_WITH_TIMEOUT(first.has(kShown), kWaitMs);
    // The run is over; the listing is about to show.
    QTRY_VERIFY_WITH_TIMEOUT(first.has(QStringLiteral("\\\"huge\\\" activated")), kWaitMs);
    std::vector<std::unique_ptr<FennowRun>> seconds;
    QStringList links;
    for (int i = 0; i < 9; ++i) {
        links << QStringLiteral("http://127.0.0.1:1/handed-over-%1.avi").arg(i);
        seconds.push_back(std::make_unique<FennowRun>(home));
        seconds.back()->start({links.last()});
    }
    for (const auto& second : seconds) {
        QTRY_VERIFY_WITH_TIMEOUT(second->finished(), kWaitMs);
        QCOMPARE(second->exitCode(), 0);
    }
    first.signal(SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(first.finished(), kWaitMs);
    QCOMPARE(first.exitCode(), 0);
    const QByteArray saved = readBytes(home.dataFile(QStringLiteral("modelState.xml")));
    for (const QString& link : qAsConst(links)) {
        QVERIFY2(saved.contains(link.toUtf8()), qPrintable(link));
    }
}

QTEST_GUILESS_MAIN(AddOnsTest)

#include "tst_addons.moc"
