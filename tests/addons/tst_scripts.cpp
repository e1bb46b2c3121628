/*
 * Runs add-on scripts in the embedded Python interpreter, which initTestCase starts once for the
 * whole case, and checks what each run leaves behind. Each test writes an add-on folder under one
 * temporary directory shared by every test, builds an XbmcPlugin or XbmcThread on it, and runs it
 * while an ActivePlugin for it is in scope. runText wraps that for a single run. Interpreter state
 * outlives each run, so pythonValue can inspect sys.path, sys.argv and sys.modules afterwards, and
 * several tests check what carries over to the next run and what is cleared. Other tests cover
 * error texts, where a script may lie, the order of concurrent runs, threads a run leaves behind,
 * and browsing and resolving listings.
 */
#include <time.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "addonfixture.h"
#include "logcapture.h"
#include "python/pythonhost.h"
#include "python/xbmcthread.h"
#include "scriptsupport.h"
#include "xbmc/xbmcchannel.h"
#include "xbmc/xbmcplugin.h"

using testsupport::addonXml;
using testsupport::scriptRuns;
using testsupport::writeAddOn;
using testsupport::writeFile;

namespace {

// Runs the folder's script once without a plugin URL, under an ActivePlugin scoped to this call,
// and returns lastError, so an empty string means the run succeeded.
QString runText(const QString& folder)
{
    XbmcPlugin plugin(folder, QString(), QString());
    ActivePlugin active(&plugin);
    plugin.runScript(QString());
    return plugin.lastError();
}

QStringList rows(BaseNavigationPlugin& plugin)
{
    QStringList result;
    for (int i = 0; i < plugin.itemCount(); ++i) {
        result << plugin.item(i);
    }
    return result;
}

} // namespace

// Add-on scripts in the embedded interpreter: run outcomes, the prologue,
// what carries over between runs, and listings browsed and resolved.
class AddonsScriptsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void guiThreadWaitsWithoutSpinning();
    void runOutcomes_data();
    void runOutcomes();
    void missingScript();
    void emptyScriptNameStillRunsThePrologue();
    void exceptionIsLoggedWithItsFrames();
    void scriptMustLieInsideItsFolder_data();
    void scriptMustLieInsideItsFolder();
    void folderNamesAreJustNames_data();
    void folderNamesAreJustNames();
    void libraryFolderOnlyWhenPresent();
    void moduleImportedByOneRunIsFoundByTheNext();
    void eachAddOnImportsItsOwnModules();
    void runsOfTwoAddOnsDoNotOverlap();
    void threadLeftByARunIsShutOut_data();
    void threadLeftByARunIsShutOut();
    void activationRunsUntilItSucceeds();
    void listingIsBrowsedForwardAndBack();
    void playableEntriesResolve();

private:
    // Shared by every test and data row, so each writes a folder under its own name, often the
    // data tag.
    QTemporaryDir m_dir;
};

void AddonsScriptsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Later tests rely on this one interpreter, and their checks through pythonValue see the state
    // left by the preceding run.
    startInterpreter();
    QVERIFY(isInterpreterStarted());
}

void AddonsScriptsTest::guiThreadWaitsWithoutSpinning()
{
    const QString folder =
        writeAddOn(m_dir.path(), QStringLiteral("waiting"), "import xbmc\nxbmc.sleep(300)\n");
    XbmcPlugin plugin(folder, QString(), QString());
    ActivePlugin active(&plugin);
    bool eventDuringRun = false;
    // A zero-delay timer fires only if the event loop runs while runScript blocks; it records
    // whether a script was running at that moment.
    QTimer::singleShot(0, this, [&]() { eventDuringRun = plugin.isScriptRunning(); });
    timespec before{};
    // The thread CPU clock counts only this thread's work, not the script's sleep.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    QElapsedTimer wall;
    wall.start();
    QVERIFY(plugin.runScript(QString()));
    QVERIFY(wall.elapsed() >= 300);
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    // Seconds and nanoseconds are combined so a negative nanosecond part is offset by the seconds:
    // 5.9 s to 6.3 s gives 1*1000 + (300000000-900000000)/1000000 = 400 ms.
    const qint64 cpuMs =
        (after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1000000;
    // Under 100 ms of CPU across a wait of at least 300 ms means the GUI thread did not loop
    // busily.
    QVERIFY2(cpuMs < 100, qPrintable(QString::number(cpuMs)));
    QVERIFY(eventDuringRun); // the GUI thread's events flow meanwhile
}

void AddonsScriptsTest::runOutcomes_data()
{
    QTest::addColumn<QByteArray>("script");
    // Matched against lastError, so an empty error is written as ^$.
    QTest::addColumn<QString>("error"); // a regular expression
    QTest::addColumn<int>("entries");

    QTest::newRow("listing") << QByteArray(testsupport::kListingScript) << "^$" << 3;
    QTest::newRow("nothing done") << QByteArray("x = 1\n") << "^$" << 0;
    QTest::newRow("ValueError") << QByteArray("def fail():\n    raise ValueError('boom')\n\n"
                                              "fail()\n")
                                << "^boom$" << 0;
    QTest::newRow("exception without message")
        << QByteArray("raise RuntimeError()\n") << "^RuntimeError$" << 0;
    QTest::newRow("non-ASCII message")
        << QByteArray("raise ValueError('Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac')\n")
        << QString::fromUtf8("^Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac$") << 0;
    // sys.exit() with no argument ends the run cleanly, and the raise after it never executes.
    QTest::newRow("sys.exit()") << QByteArray("import sys\nsys.exit()\nraise ValueError('on')\n")
                                << "^$" << 0;
    QTest::newRow("sys.exit(0)") << QByteArray("import sys\nsys.exit(0)\n") << "^$" << 0;
    // A nonzero exit code becomes the error text as its digits, and a text argument becomes that
    // text.
    QTest::newRow("sys.exit(3)") << QByteArray("import sys\nsys.exit(3)\n") << "^3$" << 0;
    QTest::newRow("sys.exit(text)") << QByteArray("import sys\nsys.exit('bye')\n") << "^bye$" << 0;
    QTest::newRow("syntax error") << QByteArray("x = 1\ndef broken(:\n    pass\n") << "line 2" << 0;
    // The explicit length keeps all 7 bytes; without it the array would stop at the embedded null
    // byte.
    QTest::newRow("null byte") << QByteArray("x = 1\0\n", 7) << "null" << 0;
    // Entries added before the exception are kept, so one entry remains even though the run
    // failed.
    QTest::newRow("entries before the error stay")
        << QByteArray("import xbmcgui, xbmcplugin\n"
                      "xbmcplugin.addDirectoryItem(0, 'http://h/a', xbmcgui.ListItem('a'))\n"
                      "raise KeyError('late')\n")
        << "late" << 1;
}

void AddonsScriptsTest::runOutcomes()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    QFETCH(int, entries);

    // The data tag names the folder, so each row gets its own add-on.
    const QString folder = writeAddOn(m_dir.path(), QTest::currentDataTag(), script);
    XbmcPlugin plugin(folder, QString(), QString());
    QVERIFY(plugin.hasScript());
    ActivePlugin active(&plugin);
    const bool ok = plugin.runScript(QString());
    QVERIFY2(QRegularExpression(error).match(plugin.lastError()).hasMatch(),
             qPrintable(plugin.lastError()));
    // A run succeeds exactly when its error text is empty.
    QCOMPARE(ok, plugin.lastError().isEmpty());
    QCOMPARE(plugin.channelCount(), entries);
    QVERIFY(!plugin.isScriptRunning());
    // The program goes on: the next run works.
    QCOMPARE(runText(writeAddOn(m_dir.path(), QStringLiteral("next"), "x = 2\n")), QString());
}

void AddonsScriptsTest::missingScript()
{
    const QString folder = m_dir.path() + QStringLiteral("/missing");
    writeFile(folder + QStringLiteral("/addon.xml"),
              addonXml(QStringLiteral("missing"), QStringLiteral("Missing"), QStringLiteral("1.0"),
                       QStringLiteral("main.py")));
    XbmcPlugin plugin(folder, QString(), QString());
    // The descriptor is valid but the script it names is absent: the plugin is valid, has no
    // script, and its run fails with this text.
    QVERIFY(plugin.isValid());
    QVERIFY(!plugin.hasScript());
    ActivePlugin active(&plugin);
    QVERIFY(!plugin.runScript(QString()));
    QCOMPARE(plugin.lastError(), QStringLiteral("Cannot open the file"));
}

void AddonsScriptsTest::emptyScriptNameStillRunsThePrologue()
{
    const QString folder = m_dir.path() + QStringLiteral("/prologue");
    QDir().mkpath(folder);
    const QStringList argv{QStringLiteral("plugin://prologue/"), QStringLiteral("0"),
                           QStringLiteral("?a=1")};
    // An empty script name is refused, yet the thread still sets argv, __file__ and sys.path
    // before giving up.
    XbmcThread thread(folder, QString(), argv);
    // runAndWait returns true even though the script name is refused; the failure appears only in
    // errorText.
    QVERIFY(thread.runAndWait());
    QCOMPARE(thread.errorText(), QStringLiteral("Invalid file name"));
    QCOMPARE(pythonValue(QStringLiteral("sys.argv")), QStringLiteral("['plugin://prologue/', "
                                                                     "'0', '?a=1']"));
    // With an empty name, __file__ is the folder followed by a slash.
    QCOMPARE(pythonValue(QStringLiteral("__file__")), folder + QLatin1Char('/'));
    // The folder appears exactly once in sys.path.
    QCOMPARE(pythonValue(QStringLiteral("sys.path.count(%1)")
                             .arg(QLatin1Char('\'') + folder + QLatin1Char('\''))),
             QStringLiteral("1"));
}

void AddonsScriptsTest::exceptionIsLoggedWithItsFrames()
{
    const QString folder =
        writeAddOn(m_dir.path(), QStringLiteral("logged"),
                   "def inner():\n    raise ValueError('boom')\n\n\ndef outer():\n    inner()\n\n\n"
                   "outer()\n");
    const QString file = folder + QStringLiteral("/default.py");
    QTest::ignoreMessage(QtDebugMsg, "\"Python Exception: boom\"");
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("\" at '%1'(9) : <module>\"").arg(file)));
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("\" at '%1'(6) : outer\"").arg(file)));
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("\" at '%1'(2) : inner\"").arg(file)));
    QCOMPARE(runText(folder), QStringLiteral("boom"));
}

void AddonsScriptsTest::scriptMustLieInsideItsFolder_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("linkTarget"); // default.py becomes a link to it when set
    QTest::addColumn<bool>("runs");

    const QString evil = m_dir.path() + QStringLiteral("/outside/evil.py");
    // A relative name that climbs out of the folder.
    QTest::newRow("climbing out") << "../outside/evil.py"
                                  << "" << false;
    QTest::newRow("climbing out below") << "sub/../../outside/evil.py"
                                        << "" << false;
    // An absolute path outside the folder.
    QTest::newRow("absolute") << evil << "" << false;
    // A default.py inside the folder that is a link to a file outside it.
    QTest::newRow("link leading out") << "default.py" << evil << false;
    // A link whose relative target own.py resolves inside the folder, and so runs.
    QTest::newRow("link inside") << "default.py"
                                 << "own.py" << true;
    // A script in a subfolder is inside and runs.
    QTest::newRow("subfolder") << "sub/own.py"
                               << "" << true;
}

void AddonsScriptsTest::scriptMustLieInsideItsFolder()
{
    QFETCH(QString, library);
    QFETCH(QString, linkTarget);
    QFETCH(bool, runs);

    const QString marker = m_dir.path() + QStringLiteral("/marker");
    // Every script a row may run creates this marker, so deleting it first lets its presence show
    // whether any script ran.
    QFile::remove(marker);
    const QByteArray writesMarker =
        QStringLiteral("open(%1, 'w').close()\n").arg('\'' + marker + '\'').toUtf8();
    writeFile(m_dir.path() + QStringLiteral("/outside/evil.py"), writesMarker);

    const QString folder = m_dir.path() + QStringLiteral("/inside-") + QTest::currentDataTag();
    writeFile(
        folder + QStringLiteral("/addon.xml"),
        addonXml(QStringLiteral("inside"), QStringLiteral("Inside"), QStringLiteral("1"), library));
    writeFile(folder + QStringLiteral("/own.py"), writesMarker);
    writeFile(folder + QStringLiteral("/sub/own.py"), writesMarker);
    if (!linkTarget.isEmpty()) {
        // A relative target is resolved from the link's own folder.
        QVERIFY(QFile::link(linkTarget, folder + QStringLiteral("/default.py")));
    }

    XbmcPlugin plugin(folder, QString(), QString());
    // hasScript already rejects a script outside the folder, before any run is attempted.
    QCOMPARE(plugin.hasScript(), runs);
    ActivePlugin active(&plugin);
    QCOMPARE(plugin.runScript(QString()), runs);
    QCOMPARE(QFile::exists(marker), runs);
    if (!runs) {
        // Any rejected location reports the same text as an empty script name.
        QCOMPARE(plugin.lastError(), QStringLiteral("Invalid file name"));
    }
}

void AddonsScriptsTest::folderNamesAreJustNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("quotes and spaces") << QStringLiteral("it's a \"test\" folder");
    QTest::newRow("backslash") << QStringLiteral("back\\slash");
    // The name holds a quote, line feeds and Python statements; it must reach the script only as a
    // value, because if it were spliced into source, os._exit(1) would end the test process.
    QTest::newRow("line feed") << QStringLiteral("line\nfeed')\nimport os\nos._exit(1)#");
    QTest::newRow("non-ASCII") << QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
}

void AddonsScriptsTest::folderNamesAreJustNames()
{
    QFETCH(QString, folder);
    const QString path = writeAddOn(m_dir.path(), folder,
                                    "import os, sys\n"
                                    "here = os.path.dirname(__file__)\n"
                                    "assert here in sys.path, sys.path\n"
                                    "name = os.path.basename(here)\n"
                                    "assert sys.argv == ['plugin://' + name + '/', '0', ''], "
                                    "sys.argv\n"
                                    "assert os.path.isfile(__file__)\n");
    QCOMPARE(runText(path), QString());
}

void AddonsScriptsTest::libraryFolderOnlyWhenPresent()
{
    const QString plain = writeAddOn(m_dir.path(), QStringLiteral("plain"), "x = 1\n");
    QCOMPARE(runText(plain), QString());
    // A folder without resources/lib adds no such entry to sys.path.
    QCOMPARE(pythonValue(QStringLiteral("'%1/resources/lib' in sys.path").arg(plain)),
             QStringLiteral("False"));

    const QString withLibrary =
        writeAddOn(m_dir.path(), QStringLiteral("library"), "import libonly\n");
    // The module exists only in resources/lib, so the import succeeds only if that folder is on
    // sys.path.
    writeFile(withLibrary + QStringLiteral("/resources/lib/libonly.py"), "VALUE = 7\n");
    QCOMPARE(runText(withLibrary), QString());
    QCOMPARE(pythonValue(QStringLiteral("'%1/resources/lib' in sys.path").arg(withLibrary)),
             QStringLiteral("True"));
}

void AddonsScriptsTest::moduleImportedByOneRunIsFoundByTheNext()
{
    const QString folder = writeAddOn(m_dir.path(), QStringLiteral("carrying"),
                                      "import sys\n"
                                      "import carried\n"
                                      "carried.runs.append(sys.argv[2] or 'first')\n");
    writeFile(folder + QStringLiteral("/resources/lib/carried.py"), "runs = []\n");
    XbmcPlugin plugin(folder, QString(), QString());
    ActivePlugin active(&plugin);
    QVERIFY(plugin.runScript(QString()));
    // The query of the plugin URL, here ?second, becomes sys.argv[2].
    QVERIFY(plugin.runScript(QStringLiteral("plugin://carrying/?second")));
    // Both runs of the same add-on used one module object, so its list holds both entries.
    QCOMPARE(pythonValue(QStringLiteral("sys.modules['carried'].runs")),
             QStringLiteral("['first', '?second']"));

    // Another add-on's run no longer finds it.
    QCOMPARE(runText(writeAddOn(m_dir.path(), QStringLiteral("after carrying"),
                                "import sys\nassert 'carried' not in sys.modules\n")),
             QString());
}

void AddonsScriptsTest::eachAddOnImportsItsOwnModules()
{
    // Both add-ons run the same script; their resources/lib hold modules of
    // the same names: Alpha's in packages with __init__.py, Beta's without.
    const QByteArray script = "import sys\n"
                              "import xbmcgui, xbmcplugin\n"
                              "import resources.lib.menu as menu\n"
                              "import helper\n"
                              "base, handle, query = sys.argv[0], int(sys.argv[1]), sys.argv[2]\n"
                              "names = helper.children(query[1:]) if query else menu.ROOT\n"
                              "for name in names:\n"
                              "    xbmcplugin.addDirectoryItem(handle, base + '?' + name,\n"
                              "                                xbmcgui.ListItem(name), True)\n";
    const QString alpha = writeAddOn(m_dir.path(), QStringLiteral("alpha"), script);
    writeFile(alpha + QStringLiteral("/resources/__init__.py"), "");
    writeFile(alpha + QStringLiteral("/resources/lib/__init__.py"), "");
    writeFile(alpha + QStringLiteral("/resources/lib/menu.py"), "ROOT = ['A1', 'A2']\n");
    writeFile(alpha + QStringLiteral("/resources/lib/helper.py"),
              "def children(entry):\n    return [entry + '.alpha']\n");
    const QString beta = writeAddOn(m_dir.path(), QStringLiteral("beta"), script);
    writeFile(beta + QStringLiteral("/resources/lib/menu.py"), "ROOT = ['B1', 'B2', 'B3']\n");
    writeFile(beta + QStringLiteral("/resources/lib/helper.py"),
              "def children(entry):\n    return [entry + '.beta']\n");

    XbmcPlugin alphaPlugin(alpha, QString(), QString());
    XbmcPlugin betaPlugin(beta, QString(), QString());
    // A negative index activates the add-on; otherwise it opens that row of the current level.
    // Failures become a single row starting with failed: so QCOMPARE shows the error.
    auto listing = [](XbmcPlugin& plugin, int open) {
        ActivePlugin active(&plugin);
        const bool ok = open < 0 ? plugin.activate() : plugin.navigate(nullptr, open, true);
        // Each call takes its own ActivePlugin, so alpha and beta alternate between runs.
        return ok ? rows(plugin) : QStringList{QStringLiteral("failed: ") + plugin.lastError()};
    };
    QCOMPARE(listing(alphaPlugin, -1), (QStringList{"A1", "A2"}));
    QCOMPARE(listing(betaPlugin, -1), (QStringList{"B1", "B2", "B3"}));
    // Another add-on's folders are gone from the path; the running one's first.
    QCOMPARE(pythonValue(QStringLiteral("sys.path[:2] == [%1, %1 + '/resources/lib']")
                             .arg(QLatin1Char('\'') + beta + QLatin1Char('\''))),
             QStringLiteral("True"));
    // Nothing from alpha's folder is left anywhere on sys.path.
    QCOMPARE(pythonValue(QStringLiteral("[p for p in sys.path if %1 in p]")
                             .arg(QLatin1Char('\'') + alpha + QLatin1Char('\''))),
             QStringLiteral("[]"));

    // Row 1 carries the query ?A2, so helper.children receives A2 and alpha's helper returns
    // A2.alpha.
    QCOMPARE(listing(alphaPlugin, 1), QStringList{"A2.alpha"});
    QCOMPARE(listing(betaPlugin, 0), QStringList{"B1.beta"});
    // Fresh plugin objects rerun from the top after the other add-on ran, and still import their
    // own modules.
    XbmcPlugin alphaAgain(alpha, QString(), QString());
    QCOMPARE(listing(alphaAgain, -1), (QStringList{"A1", "A2"}));
    QCOMPARE(listing(alphaAgain, 0), QStringList{"A1.alpha"});
    XbmcPlugin betaAgain(beta, QString(), QString());
    QCOMPARE(listing(betaAgain, -1), (QStringList{"B1", "B2", "B3"}));
    QCOMPARE(listing(betaAgain, 2), QStringList{"B3.beta"});
}

void AddonsScriptsTest::runsOfTwoAddOnsDoNotOverlap()
{
    const QString log = m_dir.path() + QStringLiteral("/order.log");
    const QString script = QStringLiteral("import sys\n"
                                          "name = sys.argv[2]\n"
                                          "with open(%1, 'a') as log:\n"
                                          "    log.write(name + ' start\\n')\n"
                                          "total = 0\n"
                                          "for i in range(300000):\n"
                                          "    total += i\n"
                                          "with open(%1, 'a') as log:\n"
                                          "    log.write(name + ' end\\n')\n")
                               .arg('\'' + log + '\'');
    const QString folder = writeAddOn(m_dir.path(), QStringLiteral("order"), script.toUtf8());
    XbmcThread a(folder, QStringLiteral("default.py"),
                 {QStringLiteral("plugin://order/"), QStringLiteral("0"), QStringLiteral("a")});
    XbmcThread b(folder, QStringLiteral("default.py"),
                 {QStringLiteral("plugin://order/"), QStringLiteral("0"), QStringLiteral("b")});
    // Both threads are started before either is waited on, so they compete for the interpreter.
    a.start();
    b.start();
    // Scripts need nothing of this thread; the limit only keeps a fault from
    // hanging the run.
    QVERIFY(a.wait(60000));
    QVERIFY(b.wait(60000));
    QCOMPARE(a.errorText(), QString());
    QCOMPARE(b.errorText(), QString());

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // Which thread runs first is not fixed, so the expected order is built from the first line.
    const QString firstName = lines.at(0).left(1);
    const QString secondName = firstName == QLatin1String("a") ? "b" : "a";
    // Each run's start and end must be adjacent: the first run ends before the second starts.
    QCOMPARE(lines, (QStringList{firstName + " start", firstName + " end", secondName + " start",
                                 secondName + " end"}));
}

void AddonsScriptsTest::threadLeftByARunIsShutOut_data()
{
    // Each row calls into a different module from the stray thread: listing, playing, playlist or
    // settings.
    QTest::addColumn<QByteArray>("call"); // what the thread repeats

    QTest::newRow("addDirectoryItem")
        << QByteArray("xbmcplugin.addDirectoryItem(0, stray, xbmcgui.ListItem('stray'))");
    QTest::newRow("addDirectoryItems")
        << QByteArray("xbmcplugin.addDirectoryItems(0, [(stray, xbmcgui.ListItem('stray'))])");
    QTest::newRow("Player.play") << QByteArray("xbmc.Player().play(stray)");
    QTest::newRow("PlayList.add") << QByteArray("xbmc.PlayList(1).add(stray)");
    QTest::newRow("setSetting") << QByteArray(
        "xbmcaddon.Addon('x').setSetting('quality', 'stray')");
}

// A thread that a run started and left behind keeps calling every few
// milliseconds: nothing of it reaches its own add-on after its run, nor the
// next add-on's run.
void AddonsScriptsTest::threadLeftByARunIsShutOut()
{
    QFETCH(QByteArray, call);

    // Both scripts import these modules, so each row's call can be pasted into the loop.
    const QByteArray modules = "import os, threading, time\n"
                               "import xbmc, xbmcaddon, xbmcgui, xbmcplugin\n";
    // The background thread waits for an ended file, then repeats the row's call and writes
    // refused each time a RuntimeError is raised, until a stop file appears, when it writes
    // stopped. The run itself lists only Own.
    const QString leaving =
        writeAddOn(m_dir.path(), QStringLiteral("leaving ") + QTest::currentDataTag(),
                   modules +
                       "folder = os.path.dirname(__file__)\n"
                       "stray = 'http://127.0.0.1:1/stray'\n"
                       "def mark(name):\n"
                       "    open(os.path.join(folder, name), 'w').close()\n"
                       "def keep_calling():\n"
                       "    while not os.path.exists(os.path.join(folder, 'ended')):\n"
                       "        time.sleep(0.002)\n"
                       "    while not os.path.exists(os.path.join(folder, 'stop')):\n"
                       "        try:\n"
                       "            " +
                       call +
                       "\n"
                       "        except RuntimeError:\n"
                       "            mark('refused')\n"
                       "        time.sleep(0.002)\n"
                       "    mark('stopped')\n"
                       "threading.Thread(target=keep_calling).start()\n"
                       "xbmcplugin.addDirectoryItem(0, 'http://127.0.0.1:1/own', "
                       "xbmcgui.ListItem('Own'))\n");
    const QString next = writeAddOn(
        m_dir.path(), QStringLiteral("next ") + QTest::currentDataTag(),
        modules +
            "playlist = xbmc.PlayList(1)\n"
            "playlist.clear()\n"
            "xbmcplugin.addDirectoryItem(0, 'http://127.0.0.1:1/b1', xbmcgui.ListItem('B1'))\n"
            "xbmc.sleep(50)\n"
            "xbmc.Player().play(playlist)\n"
            "xbmc.sleep(50)\n"
            "label = 'B2 ' + xbmcaddon.Addon('next').getSetting('quality')\n"
            "xbmcplugin.addDirectoryItem(0, 'http://127.0.0.1:1/b2', xbmcgui.ListItem(label))\n");

    // Captures the log, so the refusal lines can be counted at the end.
    testsupport::LogCapture log;
    XbmcPlugin first(leaving, QString(), QString());
    {
        ActivePlugin active(&first);
        QVERIFY(first.activate());
        QCOMPARE(rows(first), QStringList{"Own"});
        // ended is written only after activate returned, so every repeated call comes after the
        // run.
        writeFile(leaving + QStringLiteral("/ended"), QByteArray());
        // Waits until at least one call has been refused, then checks that no stray row reached
        // the listing.
        QTRY_VERIFY(QFileInfo::exists(leaving + QStringLiteral("/refused")));
        QCOMPARE(rows(first), QStringList{"Own"});
    }
    XbmcPlugin second(next, QString(), QString());
    {
        ActivePlugin active(&second);
        QVERIFY(second.activate());
        // The second add-on's playlist, play and setting read all work while the stray thread
        // keeps calling; the setting is empty, so the label ends in a space.
        QCOMPARE(rows(second), (QStringList{"B1", "B2 "}));
    }
    // The stop file lets the stray thread leave its loop, and stopped confirms it has left before
    // the log is counted.
    writeFile(leaving + QStringLiteral("/stop"), QByteArray());
    QTRY_VERIFY(QFileInfo::exists(leaving + QStringLiteral("/stopped")));
    QCOMPARE(rows(first), QStringList{"Own"});

    // Hundreds of refused calls, a line for each run they came after.
    const int lines = log.text().count(QStringLiteral("ModelCall::ModelCall: "));
    // Many refusals produce only one to three log lines, not one line per call.
    QVERIFY2(lines >= 1 && lines <= 3, qPrintable(log.text()));
    QVERIFY2(log.text().contains(QStringLiteral(" refused: the add-on run of the calling thread "
                                                "has ended")),
             qPrintable(log.text()));
}

void AddonsScriptsTest::activationRunsUntilItSucceeds()
{
    const QString folder =
        writeAddOn(m_dir.path(), QStringLiteral("retry"), "raise ValueError('not yet')\n");
    XbmcPlugin plugin(folder, QString(), QString());
    ActivePlugin active(&plugin);
    QVERIFY(plugin.deactivate()); // never ran
    // Each failed activation runs the script again, so after the script is replaced the next
    // activation succeeds.
    QVERIFY(!plugin.activate());
    QCOMPARE(plugin.lastError(), QStringLiteral("not yet"));

    writeFile(folder + QStringLiteral("/default.py"), testsupport::kListingScript);
    QVERIFY(plugin.activate());
    QVERIFY(plugin.lastError().isEmpty());
    QVERIFY(plugin.activate()); // no further run
    // Only the listing script records its runs; '-' marks the run without a query, and the
    // repeated activation added none.
    QCOMPARE(scriptRuns(folder), QStringList{"-"});
    QVERIFY(plugin.deactivate());
}

void AddonsScriptsTest::listingIsBrowsedForwardAndBack()
{
    const QString folder =
        writeAddOn(m_dir.path(), QStringLiteral("browse"), testsupport::kListingScript);
    XbmcPlugin plugin(folder, QString(), QString());
    ActivePlugin active(&plugin);
    QVERIFY(plugin.activate());
    QCOMPARE(rows(plugin), (QStringList{"Films", "Series", "Trailer"}));
    QCOMPARE(plugin.itemType(0), CategoryType::kFolder);
    QCOMPARE(plugin.itemType(2), CategoryType::kPlayable);
    QCOMPARE(plugin.itemImage(2), QStringLiteral("http://127.0.0.1:1/trailer.png"));

    // Row 0, Films, is a folder, so opening it runs the script with its query and moves to depth
    // 1.
    QVERIFY(plugin.navigate(nullptr, 0, true)); // Films
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(rows(plugin), (QStringList{"Classics", "Resolved", "Played", "Silent"}));
    QVERIFY(plugin.hasPlayableItems());
    QVERIFY(plugin.navigate(nullptr, 0, true)); // Classics
    QCOMPARE(plugin.depth(), 2);
    QCOMPARE(rows(plugin), QStringList{"Old film"});
    QCOMPARE(plugin.itemImage(0), QStringLiteral("http://127.0.0.1:1/old.png"));
    QCOMPARE(plugin.itemUrl(0, true), QUrl(QStringLiteral("http://127.0.0.1:1/old.mp4")));

    // -1 goes up one level and shows the parent's rows again without a run.
    QVERIFY(plugin.navigate(nullptr, -1, true));
    QCOMPARE(plugin.depth(), 1);
    QCOMPARE(rows(plugin), (QStringList{"Classics", "Resolved", "Played", "Silent"}));
    QVERIFY(plugin.navigate(nullptr, -1, true));
    QCOMPARE(plugin.depth(), 0);
    QCOMPARE(rows(plugin), (QStringList{"Films", "Series", "Trailer"}));

    // Entering again comes from the cache; going deeper lists without a run.
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QVERIFY(plugin.navigate(nullptr, 0, true));
    QCOMPARE(rows(plugin), QStringList{"Old film"});
    // From depth 2 this returns to the top level, as the next step showing depth 1 bears out.
    QVERIFY(plugin.navigate(nullptr, -2, true));
    // Three runs in total: the top level, Films and Classics; revisiting them used the cache.
    QCOMPARE(scriptRuns(folder), (QStringList{"-", "?mode=films", "?mode=classics"}));

    // A folder whose run delivers nothing: an empty level, and no failure.
    QVERIFY(plugin.navigate(nullptr, 1, true));
    QCOMPARE(plugin.itemCount(), 0);
    // Index 0 does not exist on an empty level, so navigation fails and the depth stays 1.
    QVERIFY(!plugin.navigate(nullptr, 0, true));
    QCOMPARE(plugin.depth(), 1);
}

void AddonsScriptsTest::playableEntriesResolve()
{
    const QString folder =
        writeAddOn(m_dir.path(), QStringLiteral("resolve"), testsupport::kListingScript);
    XbmcPlugin plugin(folder, QString(), QString());
    ActivePlugin active(&plugin);
    QVERIFY(plugin.activate());
    // A root entry with an address needs no run.
    QCOMPARE(plugin.itemUrl(2, true), QUrl(QStringLiteral("http://127.0.0.1:1/trailer.mp4")));
    QVERIFY(plugin.navigate(nullptr, 0, true));

    // The unresolved address of a Films entry is its own plugin URL with its mode.
    const QString base = QStringLiteral("plugin://resolve/?mode=");
    QCOMPARE(plugin.itemUrl(1, false), QUrl(base + "resolve")); // not resolved: own path
    // Resolving runs the script with the entry's query, and the address the script hands back
    // replaces the plugin URL.
    QCOMPARE(plugin.itemUrl(1, true), QUrl(QStringLiteral("http://127.0.0.1:1/resolved.mp4")));
    QCOMPARE(plugin.itemUrl(2, true), QUrl(QStringLiteral("http://127.0.0.1:1/played.mp4")));
    // When the run gives no address, the entry resolves to its own plugin URL.
    QCOMPARE(plugin.itemUrl(3, true), QUrl(base + "silent"));
    // Each resolution ran the script once, after the two listing runs.
    const QStringList runs = scriptRuns(folder);
    QCOMPARE(runs,
             (QStringList{"-", "?mode=films", "?mode=resolve", "?mode=play", "?mode=silent"}));
    // Resolved once: asking again runs nothing.
    QCOMPARE(plugin.itemUrl(3, true), QUrl(base + "silent"));
    QCOMPARE(plugin.itemUrl(1, true), QUrl(QStringLiteral("http://127.0.0.1:1/resolved.mp4")));
    QCOMPARE(scriptRuns(folder), runs);
    // Resolution does not change the level on show.
    QCOMPARE(rows(plugin), (QStringList{"Classics", "Resolved", "Played", "Silent"}));
}

QTEST_MAIN(AddonsScriptsTest)
#include "tst_scripts.moc"
