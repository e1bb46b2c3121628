/*
 * Drives the application's main window through Qt Test and checks what shows on screen, in the
 * stored settings or in the saved list. Most slots build the single window instance, then act on
 * it through its menus, tray icon, model and buttons. initTestCase starts a private session bus
 * and a local HTTP server and points the player path and download folder at test values. init
 * resets the per-test settings and removes the saved list, and cleanup destroys the instance so
 * the next slot gets a fresh window. Modal dialogs are answered by handlers handed to
 * ModalWatcher, and exit paths run inside runUntilExit so the application's event loop can end.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "browser/dlwebview.h"
#include "dialogbuttons.h"
#include "downloadlist/downloadcollectiontreeview.h"
#include "faketranslator.h"
#include "lineeditex.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "model/itemdc.h"
#include "screenfit.h"
#include "settings/definitions.h"
#include "task/dlmanager.h"
#include "taskfixture.h"
#include "temporarysetting.h"
#include "testhttpserver.h"
#include "translation/uitexts.h"
#include "visiblewindows.h"

using testsupport::HttpRoute;
using testsupport::temporarily;
using testsupport::TestHttpServer;
using uitest::ModalWatcher;

namespace {

// Read through trayAvailable, which initTestCase hands to MainWindow::setTrayCheck. init sets it
// back to true before every test, and closeHidesWithATrayAndMinimisesWithout turns it off to reach
// the minimise branch.
bool g_trayAvailable = true;

bool trayAvailable()
{
    return g_trayAvailable;
}

// Receives what the window hands to the desktop (folders, help pages).
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    // Registers itself for file, http and https, so QDesktopServices::openUrl calls on those
    // schemes land in open instead of starting a program. The destructor unsets the schemes
    // outright, so only one such object should be alive at a time.
    OpenedUrls()
    {
        for (const char* scheme : {"file", "http", "https"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    // Unsetting here keeps later tests from calling into a destroyed object through a handler that
    // is still registered.
    ~OpenedUrls() override
    {
        for (const char* scheme : {"file", "http", "https"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    // Every URL received, in order of arrival; tests clear it between steps.
    QList<QUrl> urls;

public slots:
    // The slot name has to be open, because setUrlHandler invokes the method by the name passed to
    // it.
    void open(const QUrl& url) { urls.append(url); }
};

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, holding the URIs exactly as they were sent over the bus.
    QList<QStringList> shown;

public slots:
    // Exported with ExportAllSlots. The name and both arguments must match the
    // org.freedesktop.FileManager1 ShowItems call, or the window's call never reaches this slot.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

// The size a window has as it is first shown.
class FirstShownSize : public QObject
{
public:
    // As an event filter it sees the window's Show event before the window handles it.
    explicit FirstShownSize(QWidget* window) { window->installEventFilter(this); }
    QSize size() const { return m_size; }

protected:
    // Records the size only at the first Show; the default invalid QSize marks that no Show has
    // come yet, so later shows keep the first value. Returning false lets the window handle every
    // event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_size.isValid()) {
            m_size = static_cast<QWidget*>(watched)->size();
        }
        return false;
    }

private:
    QSize m_size;
};

// Flattens a menu into object names, with "-" for each separator, so a whole menu can be compared
// as one string. For example, the Edit menu gives "actionPaste_Links - actionCleanup ...".
QStringList actionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (QAction* action : actions) {
        names.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    return names;
}

} // namespace

// MainWindow::instance hands out one shared window, so each slot starts from a new window only
// because cleanup destroys the old one.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formHasItsObjectsMenusAndShortcuts();
    void addOnPaneIsHiddenWhenAddOnsAreOff();
    void closeHidesWithATrayAndMinimisesWithout();
    void trayActivationRestores_data();
    void trayActivationRestores();
    void exitWithoutTasksQuitsAndSavesTheList();
    void exitWithRunningTasksAsks_data();
    void exitWithRunningTasksAsks();
    void secondExitWhileTheWarningIsOpenDoesNothing();
    void buttonsFollowListAndSelection_data();
    void buttonsFollowListAndSelection();
    void cleanupMovesTheCurrentRowOnce();
    void autoPlayKeepsTheStoredChoice();
    void autoPlayIsOfferedForOneFileOnly();
    void listChangesAreAnnounced();
    void firstShowHappensOnce_data();
    void firstShowHappensOnce();
    void firstShowFitsTheArea_data();
    void firstShowFitsTheArea();
    void welcomeStartsTheDemo();
    void startupLinksArriveAtTheFirstShow();
    void messageOfALaterStartAddsItsLinks();
    void openFolderShowsTheFileOrOpensTheFolder();
    void openFolderAsksTheFileManagerOverDBus();
    void helpPagesOpenOnlyAsWebPages();
    void playerPathIsFoundOrAsked();
    void languageSwitchKeepsStateTexts();
    void credentialQuestionsAreAlwaysAnswered();

private:
    MainWindow* makeWindow();
    QWidget* child(const char* name) const;
    // Looks up a descendant of the current window by object name. It gives null when no object
    // matches or the type differs, and makeWindow must have run first.
    template <typename T> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }
    void startHeldDownload();
    void startPageWindowDownload();
    int runUntilExit(const std::function<void()>& start);

    // Set by makeWindow and reset by cleanup; the window is removed through
    // MainWindow::destroyInstance, never deleted here.
    MainWindow* m_window = nullptr;
    TestHttpServer m_server;
    QTemporaryDir m_root;
    // The private dbus-daemon, started in initTestCase and killed in cleanupTestCase.
    QProcess m_bus;
    // Counter that gives each held route or page route a path of its own, such as /held/1 and then
    // /page/2. Routes left on the shared server by earlier tests therefore never collide with new
    // ones.
    int m_held = 0;
};

void MainWindowTest::initTestCase()
{
    // A session bus of the test's own, so that no desktop's file manager or
    // tray answers; the tray decision is the test's.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
    // --print-address=1 makes the daemon write its address to standard output, and the first line
    // becomes the session bus address. If nothing is printed within ten seconds, an address that
    // leads nowhere keeps the test off any desktop bus, and the D-Bus test then skips itself.
    if (m_bus.waitForStarted() && m_bus.waitForReadyRead(10000)) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    // The window's tray check goes through g_trayAvailable, so each test decides whether a tray
    // exists.
    MainWindow::setTrayCheck(&trayAvailable);
    QVERIFY(m_server.listen());
    // With a stored player path, checkPlayerPath succeeds without asking, unless a test clears the
    // path.
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    // The download folder lies inside the temporary root and is created here, because the
    // open-folder tests write files into it.
    settings::LocalSettings_VideoFolder.setValue(m_root.path() + QStringLiteral("/downloads"));
    QDir().mkpath(m_root.path() + QStringLiteral("/downloads"));
}

void MainWindowTest::init()
{
    g_trayAvailable = true;
    // Removing the saved list keeps a list written by an earlier test from being loaded into the
    // next window.
    QFile::remove(DownloadCollectionModel::savedListPath());
    // Each test starts with the exit warning on, no welcome dialog and auto play on; tests that
    // need otherwise set these after init.
    settings::LocalSettings_ShowExitWarning.setValue(true);
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::LocalSettings_AutoPlay.setValue(true);
    // Links the tests add are never fetched; only the test server's are.
    settings::LocalSettings_MaximumNumberLoads.setValue(0);
}

void MainWindowTest::cleanup()
{
    MainWindow::destroyInstance();
    m_window = nullptr;
    // Lets go of any request a held route kept waiting, so the server carries no pending answer
    // into the next test.
    m_server.releaseHeld();
}

void MainWindowTest::cleanupTestCase()
{
    // The bus serves only this process, so killing it and waiting is enough.
    m_bus.kill();
    m_bus.waitForFinished();
}

MainWindow* MainWindowTest::makeWindow()
{
    // After cleanup's destroyInstance this builds a new window, which is not shown yet.
    m_window = MainWindow::instance();
    return m_window;
}

QWidget* MainWindowTest::child(const char* name) const
{
    return child<QWidget>(name);
}

// A download whose page never answers: its task stays in preparation.
void MainWindowTest::startHeldDownload()
{
    // A fresh path per call means requestsFor counts only this download's request.
    const QByteArray path = "/held/" + QByteArray::number(++m_held);
    HttpRoute held = HttpRoute::ok("<html></html>");
    // A held route takes the request and never answers, which keeps the task in preparation and
    // hasTasks true.
    held.held = true;
    m_server.setRoute(path, held);
    // init set the load limit to zero; raising it lets startLoad actually fetch this link.
    settings::LocalSettings_MaximumNumberLoads.setValue(5);
    m_window->downloadModel()->addUrls({m_server.url(QString::fromLatin1(path))}, false);
    m_window->downloadManager()->startLoad();
    // Waiting for the request proves the task is running before the exit logic is exercised.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor(path).size(), 1, testfixture::kWaitMs);
    QVERIFY(m_window->downloadManager()->hasTasks());
}

// A download whose page nobody handles: it waits in its page window for the
// user.
void MainWindowTest::startPageWindowDownload()
{
    const QByteArray path = "/page/" + QByteArray::number(++m_held);
    // A page with nothing the task handles opens a page window, and the wait below requires
    // exactly one such window to be visible.
    m_server.setRoute(path, HttpRoute::ok("<html><body>only a person gets on</body></html>"));
    settings::LocalSettings_MaximumNumberLoads.setValue(5);
    m_window->downloadModel()->addUrls({m_server.url(QString::fromLatin1(path))}, false);
    m_window->downloadManager()->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::visibleWindows<DLWebView>().size(), 1,
                              testfixture::kWaitMs);
    QVERIFY(m_window->downloadManager()->hasTasks());
}

// Runs the application's event loop with start as its first event, until
// something calls exit; a window still visible after start has returned
// means nothing quit, and the loop ends with 7.
int MainWindowTest::runUntilExit(const std::function<void()>& start)
{
    // The zero-delay timer fires only once exec is running, so start runs inside the application's
    // event loop and any exit it calls ends that loop. If start returns with the window still
    // visible, exit(7) ends the loop, so the test cannot hang, and the result tells the caller
    // that nothing quit. For example, answering No to the exit warning leaves the window shown,
    // and the result is 7.
    QTimer::singleShot(0, [this, start] {
        start();
        if (m_window->isVisible()) {
            QCoreApplication::exit(7);
        }
    });
    return QCoreApplication::exec();
}

void MainWindowTest::formHasItsObjectsMenusAndShortcuts()
{
    makeWindow();
    // A fresh instance exists but is not shown; showing is left to the first-show logic.
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Fennow Download Manager"));
    QCOMPARE(m_window->minimumSize(), QSize(680, 420));

    // Each name is checked on its own, so a failure message names the missing button.
    const QStringList toolButtons = {"buttonPaste",     "pauseButton",      "cancelButton",
                                     "clearButton",     "buttonOpenFolder", "buttonOptions",
                                     "tbPluginsWidget", "tbPluginsMenu"};
    for (const QString& name : toolButtons) {
        QVERIFY2(m_window->findChild<QToolButton*>(name), qPrintable(name));
    }
    QVERIFY(child<LineEditEx>("linkEdit"));
    QVERIFY(child<DownloadCollectionTreeView>("listUrls"));
    QVERIFY(child<QCheckBox>("checkBoxPlayAuto"));
    QVERIFY(child<QSplitter>("splitter"));
    for (const char* name : {"wTop", "wFiles", "frameFirst", "statusLayout", "wPlugins",
                             "bottomFrame", "centralWidget"}) {
        QVERIFY2(child(name), name);
    }
    QCOMPARE(child<QLineEdit>("linkEdit")->placeholderText(),
             QStringLiteral("Paste links here ..."));
    // Download starts disabled because the link box is empty.
    QVERIFY(!child("buttonStart")->isEnabled());

    // The account link sits in the menu bar, which is the window's own.
    auto* menuBar = child<QMenuBar>("menuBar");
    // The ancestor checks below need the bar to be an ordinary widget inside the window, so the
    // native menu bar must be off.
    QVERIFY(!menuBar->isNativeMenuBar());
    QCOMPARE(child<QLabel>("textPremiumUser")->text(), QStringLiteral("Premium user?"));
    QCOMPARE(child<QToolButton>("btnConfigure")->text(), QStringLiteral("Configure accounts"));
    QVERIFY(menuBar->isAncestorOf(child("textPremiumUser")));
    QVERIFY(menuBar->isAncestorOf(child("btnConfigure")));

    // Each menu becomes "objectName:title:actions". For example, File gives
    // "menuFile:File:actionClose_Link actionExit_Link", so order, titles and separators are all
    // compared at once.
    QStringList menus;
    for (QAction* action : menuBar->actions()) {
        menus.append(action->menu()->objectName() + QLatin1Char(':') + action->text() +
                     QLatin1Char(':') + actionNames(action->menu()->actions()).join(' '));
    }
    QCOMPARE(menus, (QStringList{
                        "menuFile:File:actionClose_Link actionExit_Link",
                        "menuPlayBack:Edit:actionPaste_Links - actionCleanup "
                        "actionPause_unpause_Resume_selected actionCancel_selected",
                        "menuTools:Tools:actionConfigurePremiumAccounts actionPreferences",
                        "menuHelp:Help:actionFennow_help actionSend_feedback actionAbout_fennow",
                    }));

    struct Shortcut
    {
        const char* action;
        QKeySequence keys;
        QString text;
    };
    // An empty QKeySequence means the action has no shortcut. Paste uses the platform's standard
    // sequence rather than fixed keys.
    const Shortcut shortcuts[] = {
        {"actionClose_Link", QKeySequence(QStringLiteral("Alt+F4")), "Close"},
        {"actionExit_Link", QKeySequence(QStringLiteral("Alt+X")), "Exit"},
        {"actionPaste_Links", QKeySequence(QKeySequence::Paste), "Paste links"},
        {"actionFennow_help", QKeySequence(QStringLiteral("F1")), "Fennow help..."},
        {"actionAbout_fennow", QKeySequence(), "About Fennow"},
    };
    for (const Shortcut& entry : shortcuts) {
        auto* action = child<QAction>(entry.action);
        QCOMPARE(action->shortcut(), entry.keys);
        QCOMPARE(action->text(), entry.text);
    }

    // The tray menu holds Show, a separator and the very same Exit action as the File menu, which
    // is compared by pointer.
    auto* tray = m_window->findChild<QSystemTrayIcon*>();
    QVERIFY(tray);
    QCOMPARE(tray->toolTip(), QStringLiteral("Fennow Player"));
    const QList<QAction*> trayActions = tray->contextMenu()->actions();
    QCOMPARE(trayActions.size(), 3);
    QCOMPARE(trayActions.at(0)->text(), QStringLiteral("&Show"));
    QVERIFY(trayActions.at(1)->isSeparator());
    QCOMPARE(trayActions.at(2), child<QAction>("actionExit_Link"));
}

void MainWindowTest::addOnPaneIsHiddenWhenAddOnsAreOff()
{
    // The window is built after the setting changes, so it lays itself out with add-ons off.
    // Visibility only means something once the window is shown and exposed, hence the wait.
    auto addOns = temporarily(settings::RemoteSettings_xbmc_DASH_addon, false);
    makeWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    for (const char* name : {"tbPluginsWidget", "tbPluginsMenu", "line_4", "wPlugins"}) {
        QVERIFY2(!child(name)->isVisible(), name);
    }
    QVERIFY(child("listUrls")->isVisible());
}

void MainWindowTest::closeHidesWithATrayAndMinimisesWithout()
{
    makeWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // With a tray available, close only hides the window; the tray menu's first entry, Show,
    // brings it back.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    // The tray's Show entry brings it back.
    m_window->findChild<QSystemTrayIcon*>()->contextMenu()->actions().first()->trigger();
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());

    // The File menu's Close acts like closing the window and hides it as well.
    child<QAction>("actionClose_Link")->trigger();
    QVERIFY(!m_window->isVisible());
    // restore brings the window back before the tray is switched off for the second half.
    m_window->restore();

    // Without a tray a hidden window could not be reached again.
    g_trayAvailable = false;
    // The same close with no tray leaves the window visible but minimised, and restore undoes the
    // minimise.
    m_window->close();
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isMinimized());
    m_window->restore();
    QVERIFY(!m_window->isMinimized());
}

void MainWindowTest::trayActivationRestores_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("restores");
    // Only a single click or a double click on the icon shows the window; the context menu and a
    // middle click leave the never-shown window hidden.
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
}

void MainWindowTest::trayActivationRestores()
{
    QFETCH(int, reason);
    QFETCH(bool, restores);
    makeWindow();
    // Emitting activated directly stands in for a click from the platform, so no visible tray is
    // needed.
    emit m_window->findChild<QSystemTrayIcon*>()->activated(
        QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(m_window->isVisible(), restores);
}

void MainWindowTest::exitWithoutTasksQuitsAndSavesTheList()
{
    makeWindow();
    m_window->show();
    // The link is added but not started, and with the load limit at zero no task runs, so Exit has
    // nothing to warn about.
    m_window->downloadModel()->addUrls({QUrl(QStringLiteral("http://a.example/file.bin"))}, false);
    // Never shown through the first show: the list is saved all the same.
    ModalWatcher answerer({uitest::press(QDialogButtonBox::No)});
    // Result 0 means the window's own exit ended the loop. A No answer is armed but must stay
    // unused, as the count of shown dialogs proves.
    QCOMPARE(runUntilExit([this] { child<QAction>("actionExit_Link")->trigger(); }), 0);
    QCOMPARE(answerer.shown(), 0);
    QVERIFY(!m_window->isVisible());
    // Reading the file after the loop shows that the save happened on the way out.
    const QByteArray saved = testfixture::readFile(DownloadCollectionModel::savedListPath());
    QVERIFY(saved.contains("http://a.example/file.bin"));
}

void MainWindowTest::exitWithRunningTasksAsks_data()
{
    QTest::addColumn<bool>("warningOn");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("tickBox");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("warningAfter");
    // Where the download waits: "" its page, "shown" a page window with the
    // main window shown, "hidden" with the main window in the tray.
    QTest::addColumn<QString>("pageWindow");

    // Each row gives: whether the warning is on, which button answers, whether the dialog's box is
    // ticked, whether a question appears, the loop's result (0 when the app exited, 7 when it
    // stayed), and whether the warning is still on afterwards. For example, "yes, don't ask again"
    // expects one question, result 0 and the warning stored as off.
    QTest::newRow("no") << true << int(QDialogButtonBox::No) << false << true << 7 << true
                        << QString();
    QTest::newRow("yes") << true << int(QDialogButtonBox::Yes) << false << true << 0 << true
                         << QString();
    QTest::newRow("yes, don't ask again")
        << true << int(QDialogButtonBox::Yes) << true << true << 0 << false << QString();
    QTest::newRow("warning off") << false << int(QDialogButtonBox::No) << false << false << 0
                                 << false << QString();
    QTest::newRow("yes, a page window open")
        << true << int(QDialogButtonBox::Yes) << false << true << 0 << true << "shown";
    QTest::newRow("yes, a page window open, the window in the tray")
        << true << int(QDialogButtonBox::Yes) << false << true << 0 << true << "hidden";
}

void MainWindowTest::exitWithRunningTasksAsks()
{
    QFETCH(bool, warningOn);
    QFETCH(int, answer);
    QFETCH(bool, tickBox);
    QFETCH(bool, asked);
    QFETCH(int, result);
    QFETCH(bool, warningAfter);
    QFETCH(QString, pageWindow);

    settings::LocalSettings_ShowExitWarning.setValue(warningOn);
    makeWindow();
    m_window->show();
    // An empty pageWindow uses a held download. Otherwise the task waits in a visible page window,
    // and "hidden" first closes the main window into the tray.
    if (pageWindow.isEmpty()) {
        startHeldDownload();
    } else {
        startPageWindowDownload();
        if (pageWindow == QLatin1String("hidden")) {
            m_window->close();
            QVERIFY(!m_window->isVisible());
        }
    }
    QStringList titles;
    // noting records each dialog's title into titles before pressing the answer. tickBox is passed
    // along, and the "don't ask again" row expects the warning to end up off.
    ModalWatcher answerer({uitest::noting(
        &titles, uitest::press(QDialogButtonBox::StandardButton(answer), tickBox))});
    QCOMPARE(runUntilExit([this] { child<QAction>("actionExit_Link")->trigger(); }), result);
    QCOMPARE(answerer.shown(), asked ? 1 : 0);
    // exitChosen must be true exactly when the loop ended with 0, that is, when the user left.
    QCOMPARE(m_window->exitChosen(), result == 0);
    if (asked) {
        QCOMPARE(titles.first(), QStringLiteral("Exit"));
    }
    QCOMPARE(settings::LocalSettings_ShowExitWarning.value(), warningAfter);
    // Leaving saves the list (the test's own end of the loop does as well).
    QVERIFY(QFile::exists(DownloadCollectionModel::savedListPath()));
    // Rows without a page window stop here; the rest check what happens to the page window and to
    // its saved download.
    if (pageWindow.isEmpty()) {
        return;
    }
    // Exit leaves no page window on screen. Closing every window stops at
    // the main window, which only hides or minimizes: were the page windows
    // not hidden first, with it shown one that Qt lists after it would stay
    // on screen, and one listed before it would be closed, which cancels its
    // download (Qt's order differs from run to run).
    QVERIFY(testsupport::visibleWindows<DLWebView>().isEmpty());
    // Closing the windows on the way out cancelled nothing: the download is
    // saved as it was, and the next start shows its page again.
    const QByteArray saved = testfixture::readFile(DownloadCollectionModel::savedListPath());
    QVERIFY(saved.contains("/page/"));
    // The number of Failed is matched inside the status attribute, so the check is on the stored
    // status and not on any page text. The saved text is printed on failure.
    QVERIFY2(!saved.contains("status=\"" + QByteArray::number(Failed) + '"'), saved.constData());
    // Destroying and rebuilding the instance stands for the next start. The new window loads the
    // saved list with its one row, and starting the load brings the page window back.
    MainWindow::destroyInstance();
    QVERIFY(testsupport::visibleWindows<DLWebView>().isEmpty());
    makeWindow();
    QCOMPARE(m_window->downloadModel()->rowCount(), 1);
    m_window->downloadManager()->startLoad();
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::visibleWindows<DLWebView>().size(), 1,
                              testfixture::kWaitMs);
}

void MainWindowTest::secondExitWhileTheWarningIsOpenDoesNothing()
{
    makeWindow();
    m_window->show();
    startHeldDownload();
    // The tray menu's last entry is the shared Exit action.
    QAction* trayExit = m_window->findChild<QSystemTrayIcon*>()->contextMenu()->actions().last();
    int nestedDialogs = -1;
    // While the warning is open, the first handler triggers Exit again from the tray. A second
    // dialog would become the active modal widget, so nestedDialogs 0 means the warning stayed the
    // only one. The second Yes handler is armed for a nested dialog and must stay unused, as
    // shown() stays 1.
    ModalWatcher answerer({[&](QDialog* warning) {
                               // The tray's Exit while the warning is open.
                               trayExit->trigger();
                               nestedDialogs = QApplication::activeModalWidget() == warning ? 0 : 1;
                               uitest::press(QDialogButtonBox::Yes)(warning);
                           },
                           uitest::press(QDialogButtonBox::Yes)});
    QCOMPARE(runUntilExit([this] { child<QAction>("actionExit_Link")->trigger(); }), 0);
    QCOMPARE(nestedDialogs, 0);
    QCOMPARE(answerer.shown(), 1);

    // Once it is over, Exit works again.
    m_window->show();
    // The first exit hid the window, so it is shown again. With the warning off, a second Exit
    // must end the loop with 0, which proves the guard against nested exits was released.
    settings::LocalSettings_ShowExitWarning.setValue(false);
    QCOMPARE(runUntilExit([this] { child<QAction>("actionExit_Link")->trigger(); }), 0);
}

void MainWindowTest::buttonsFollowListAndSelection_data()
{
    QTest::addColumn<QList<int>>("statuses"); // of every row
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("pauseText");
    QTest::addColumn<bool>("pauseEnabled");
    QTest::addColumn<bool>("cancelEnabled");
    QTest::addColumn<bool>("clearEnabled");

    // Each row sets the status of every row and which rows are selected, then gives the expected
    // Pause text and which commands are enabled. For example, in "mixed" one running and one
    // paused row give Pause disabled but Cancel enabled. In these rows, Clear depends only on
    // whether the list has rows.
    QTest::newRow("empty list") << QList<int>{} << QList<int>{} << "Pause" << false << false
                                << false;
    QTest::newRow("nothing selected")
        << QList<int>{Queued, Complete} << QList<int>{} << "Pause" << false << false << true;
    QTest::newRow("running") << QList<int>{Downloading} << QList<int>{0} << "Pause" << true << true
                             << true;
    QTest::newRow("paused") << QList<int>{Paused, Failed} << QList<int>{0, 1} << "Resume" << true
                            << true << true;
    QTest::newRow("complete") << QList<int>{Complete} << QList<int>{0} << "Pause" << false << false
                              << true;
    QTest::newRow("mixed") << QList<int>{Downloading, Paused} << QList<int>{0, 1} << "Pause"
                           << false << true << true;
}

void MainWindowTest::buttonsFollowListAndSelection()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QList<int>, selected);
    QFETCH(QString, pauseText);
    QFETCH(bool, pauseEnabled);
    QFETCH(bool, cancelEnabled);
    QFETCH(bool, clearEnabled);

    makeWindow();
    DownloadCollectionModel* model = m_window->downloadModel();
    // A hand-built root with one child per status replaces the model's tree, so statuses are set
    // directly without running any task.
    auto* root = new TreeItem();
    for (int i = 0; i < statuses.size(); ++i) {
        auto* item = new TreeItem(QStringLiteral("http://a.example/%1").arg(i), root);
        item->assignStatus(statuses.at(i));
        root->appendChild(item);
    }
    model->setRootItem(root);
    auto* view = child<DownloadCollectionTreeView>("listUrls");
    for (int row : selected) {
        view->selectionModel()->select(model->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The buttons are read after an explicit refresh, once the selection is in place.
    m_window->refreshButtons();

    auto* pause = child<QToolButton>("pauseButton");
    QCOMPARE(pause->text(), pauseText);
    QCOMPARE(pause->isEnabled(), pauseEnabled);
    // The picture goes with the text, on the button and its menu entry; a
    // disabled Pause has a picture of its own.
    const auto image = [](const QPixmap& pixmap) {
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QSize size(20, 18);
    const bool resume = pauseText == QLatin1String("Resume");
    for (const QIcon& icon :
         {pause->icon(), child<QAction>("actionPause_unpause_Resume_selected")->icon()}) {
        QCOMPARE(image(icon.pixmap(size)), image(QPixmap(resume ? QStringLiteral(":/resume.png")
                                                                : QStringLiteral(":/pause.png"))));
        if (!resume) {
            QCOMPARE(image(icon.pixmap(size, QIcon::Disabled)),
                     image(QPixmap(QStringLiteral(":/pause_disabled.png"))));
        }
    }
    QCOMPARE(child<QAction>("actionPause_unpause_Resume_selected")->isEnabled(), pauseEnabled);
    QCOMPARE(child("cancelButton")->isEnabled(), cancelEnabled);
    QCOMPARE(child<QAction>("actionCancel_selected")->isEnabled(), cancelEnabled);
    QCOMPARE(child("clearButton")->isEnabled(), clearEnabled);
    QCOMPARE(child<QAction>("actionCleanup")->isEnabled(), clearEnabled);

    // Download follows the link box.
    QVERIFY(!child("buttonStart")->isEnabled());
    // A single space already enables Download: the button follows whether the box has text, not
    // whether that text is a link.
    child<QLineEdit>("linkEdit")->setText(QStringLiteral(" "));
    QVERIFY(child("buttonStart")->isEnabled());
}

// Cleanup takes the completed rows away at once: the current row and the
// command state are not handed from row to row through every removal (each
// step lays out the whole list or reads the whole selection), and the rows
// that stay stay selected.
void MainWindowTest::cleanupMovesTheCurrentRowOnce()
{
    makeWindow();
    m_window->show();
    DownloadCollectionModel* model = m_window->downloadModel();
    auto* root = new TreeItem();
    // Rows 0 to 9 and every even row after them are complete, 25 in all, which leaves the 15 odd
    // rows from 11 to 39 paused.
    for (int i = 0; i < 40; ++i) {
        auto* item = new TreeItem(QStringLiteral("http://a.example/%1").arg(i), root);
        // Completed rows among paused ones: the selection falls apart into
        // many pieces.
        item->assignStatus(i < 10 || i % 2 == 0 ? Complete : Paused);
        root->appendChild(item);
    }
    model->setRootItem(root);
    m_window->refreshButtons();
    auto* view = child<DownloadCollectionTreeView>("listUrls");
    view->selectAll();
    // Row 5 is a complete row, and NoUpdate makes it current without disturbing the full
    // selection.
    view->selectionModel()->setCurrentIndex(model->index(5, 0), QItemSelectionModel::NoUpdate);
    // Both spies start after setup, so they count only what the clear causes: one change of the
    // current row and at most two command-state signals.
    QSignalSpy currentChanged(view->selectionModel(), &QItemSelectionModel::currentChanged);
    QSignalSpy states(view, &DownloadCollectionTreeView::signalButtonchangePauseImage);

    child<QToolButton>("clearButton")->click();

    QCOMPARE(model->rowCount(), 15);
    // Nothing stays above it: the nearest row below.
    QCOMPARE(model->getItem(view->currentIndex())->initialURL(),
             QStringLiteral("http://a.example/11"));
    QCOMPARE(currentChanged.size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 15);
    // The actual count is printed on failure; a signal per removed row would give far more than
    // two.
    QVERIFY2(states.size() <= 2, qPrintable(QString::number(states.size())));
    QCOMPARE(states.last(), (QVariantList{false, true, true}));
}

void MainWindowTest::autoPlayKeepsTheStoredChoice()
{
    settings::LocalSettings_AutoPlay.setValue(false);
    makeWindow();
    auto* box = child<QCheckBox>("checkBoxPlayAuto");
    // The box starts from the stored choice and is enabled while the list is empty.
    QVERIFY(!settings::LocalSettings_AutoPlay.value());
    QVERIFY(!box->isChecked());
    QVERIFY(box->isEnabled());

    m_window->show();
    // A real mouse click near the box's left edge toggles it the way a user would, and the setting
    // must follow at once.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QVERIFY(box->isChecked());
    QVERIFY(settings::LocalSettings_AutoPlay.value());
    // Rebuilding the window shows that the choice was stored, not only held by the widget.
    MainWindow::destroyInstance();

    makeWindow();
    QVERIFY(child<QCheckBox>("checkBoxPlayAuto")->isChecked());
}

void MainWindowTest::autoPlayIsOfferedForOneFileOnly()
{
    makeWindow();
    auto* box = child<QCheckBox>("checkBoxPlayAuto");
    DownloadCollectionModel* model = m_window->downloadModel();
    const QString shortText = QStringLiteral("Play videos automatically");

    model->addUrls({QUrl(QStringLiteral("http://a.example/1"))}, false);
    // With one link the box is enabled and shows the stored choice.
    QVERIFY(box->isEnabled());
    QVERIFY(box->isChecked());
    QCOMPARE(box->text(), shortText);

    model->addUrls({QUrl(QStringLiteral("http://a.example/2"))}, false);
    // A second link disables and unticks the box and adds a reason to its text.
    QVERIFY(!box->isEnabled());
    QVERIFY(!box->isChecked());
    QVERIFY(box->text().startsWith(shortText + QStringLiteral(" (Auto play is not available")));
    QVERIFY(settings::LocalSettings_AutoPlay.value()); // the choice itself stays

    // Back to one row, the box is enabled and ticked again from the unchanged stored choice.
    model->removeItemById(model->getItem(model->index(1, 0))->id());
    model->addUrls({}, false); // the list tells that it changed
    QVERIFY(box->isEnabled());
    QVERIFY(box->isChecked());
    QCOMPARE(box->text(), shortText);
}

void MainWindowTest::listChangesAreAnnounced()
{
    makeWindow();
    // urlsWereUpdated carries the whole list of links as a string list.
    QSignalSpy updates(m_window, &MainWindow::urlsWereUpdated);
    DownloadCollectionModel* model = m_window->downloadModel();
    const QStringList links = {"http://a.example/1", "http://a.example/2", "http://a.example/3"};
    model->addUrls({QUrl(links[0]), QUrl(links[1]), QUrl(links[2])}, false);
    // QSignalSpy::wait waits for a new emission, so its success shows the announcement came after
    // addUrls returned, and the size check shows there was only one.
    QVERIFY(updates.wait());
    QCOMPARE(updates.size(), 1); // one announcement for one change
    QCOMPARE(updates.takeFirst().first().toStringList(), links);

    // A move passes through placeholder rows; only the result is announced.
    model->moveItems({model->index(2, 0)}, -1);
    QVERIFY(updates.wait());
    QCOMPARE(updates.takeLast().first().toStringList(),
             (QStringList{links[0], links[2], links[1]}));

    model->removeItemById(model->getItem(model->index(0, 0))->id());
    QVERIFY(updates.wait());
    QCOMPARE(updates.takeLast().first().toStringList(), (QStringList{links[2], links[1]}));
}

void MainWindowTest::firstShowHappensOnce_data()
{
    QTest::addColumn<bool>("welcome");
    QTest::addColumn<bool>("fits");
    // Rows with fits resize the window to 700 x 500 before the first show; the others keep the
    // form's own size.
    QTest::newRow("welcome dialog on") << true << true;
    QTest::newRow("welcome dialog off") << false << true;
    // The form's size is larger than the test's screen (800 x 600).
    QTest::newRow("welcome dialog on, small screen") << true << false;
    QTest::newRow("welcome dialog off, small screen") << false << false;
}

void MainWindowTest::firstShowHappensOnce()
{
    QFETCH(bool, welcome);
    QFETCH(bool, fits);
    settings::LocalSettings_ShowWelcomeDialog.setValue(welcome);
    makeWindow();
    // The available area leaves out panels, so fitting is checked against it rather than against
    // the full screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (fits) {
        m_window->resize(700, 500);
    } else {
        QVERIFY(m_window->width() > area.width() && m_window->height() > area.height());
    }
    const QPoint before = m_window->pos();
    const FirstShownSize firstShown(m_window);
    bool windowShownFirst = false;
    QPoint dialogPosition;
    // Rejecting the welcome lets the first show finish. Noting visibility at that moment proves
    // the window appears before the welcome.
    ModalWatcher watcher({[&](QDialog* dialog) {
        windowShownFirst = m_window->isVisible();
        dialogPosition = dialog->pos();
        dialog->reject();
    }});
    // The server client's login result, queued twice before the first arrives.
    QObject login;
    // A queued connection delivers both calls later from the event loop, the way a login result
    // would arrive. objectNameChanged fires once per new name, which gives two deliveries.
    connect(&login, &QObject::objectNameChanged, m_window, &MainWindow::checkForDemoAndShow,
            Qt::QueuedConnection);
    login.setObjectName(QStringLiteral("first"));
    login.setObjectName(QStringLiteral("second"));
    QTRY_VERIFY(m_window->isVisible());
    // processEvents lets the second queued call run after the window is visible, so the count
    // below shows it opened no second welcome.
    QCoreApplication::processEvents();
    QCOMPARE(watcher.shown(), welcome ? 1 : 0);
    if (!fits) {
        // Shrunk before it is shown, then into the screen, frame and all,
        // never below the minimum.
        QVERIFY(firstShown.size().width() <= area.width() &&
                firstShown.size().height() <= area.height());
        QTRY_VERIFY2(area.contains(m_window->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(m_window->frameGeometry().x())
                                    .arg(m_window->frameGeometry().y())
                                    .arg(m_window->frameGeometry().width())
                                    .arg(m_window->frameGeometry().height())));
        QVERIFY(m_window->width() >= m_window->minimumWidth());
        QVERIFY(m_window->height() >= m_window->minimumHeight());
    }
    if (welcome && fits) {
        // Centred on the screen, shown, then the welcome over the list.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect own = m_window->rect();
        // The centres use the mid-point of left and right, where QRect's right is left + width -
        // 1. For example, an 800-wide screen at 0 has its centre at 399.
        QCOMPARE(
            m_window->pos(),
            QPoint((screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2) -
                QPoint((own.left() + own.right()) / 2, (own.top() + own.bottom()) / 2));
    }
    if (welcome) {
        QVERIFY(windowShownFirst);
        const QWidget* list = child("listUrls");
        // The welcome must sit, in global coordinates, within a quarter of the list's height from
        // the list's top.
        QVERIFY(qAbs(dialogPosition.y() - list->mapToGlobal(QPoint(0, 0)).y()) <
                list->height() / 4);
    } else if (fits) {
        QCOMPARE(m_window->pos(), before); // shown where it is
    }

    // The second delivery and later ones change nothing: a hidden window
    // stays hidden.
    m_window->hide();
    // A third queued delivery and a direct call both run while the window is hidden; neither shows
    // it nor opens another welcome.
    login.setObjectName(QStringLiteral("third"));
    QCoreApplication::processEvents();
    m_window->checkForDemoAndShow();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(watcher.shown(), welcome ? 1 : 0);
}

void MainWindowTest::firstShowFitsTheArea_data()
{
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");

    // Each row gives the frame rectangle, the minimum size, the available area and the expected
    // result. For example, in "too high" a 644-high frame at y -22 in a 600-high area is cut to
    // 600 high and moved to y 0, keeping x 25. In "fits, moved in" the 200 x 100 frame goes to
    // 824,500, so its right and bottom edges meet the area's edges.
    const QSize minimum(775, 420);
    QTest::newRow("fits: as it is") << QRect(153, 78, 974, 644) << minimum << QRect(0, 0, 1280, 800)
                                    << QRect(153, 78, 974, 644);
    QTest::newRow("too high") << QRect(25, -22, 974, 644) << minimum << QRect(0, 0, 1024, 600)
                              << QRect(25, 0, 974, 600);
    QTest::newRow("too high, panel at the top")
        << QRect(25, -22, 974, 644) << minimum << QRect(0, 30, 1024, 570)
        << QRect(25, 30, 974, 570);
    QTest::newRow("too wide and high")
        << QRect(-87, -22, 974, 644) << minimum << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
    QTest::newRow("fits, moved in") << QRect(900, 550, 200, 100) << QSize(100, 50)
                                    << QRect(0, 0, 1024, 600) << QRect(824, 500, 200, 100);
    // Not even the minimum fits: the top-left corner stays on the screen.
    QTest::newRow("minimum too large")
        << QRect(-167, -122, 974, 644) << minimum << QRect(0, 0, 640, 400) << QRect(0, 0, 775, 420);
    // On a second screen the same rule keeps the corner at that area's own top-left, 1024,24,
    // rather than at 0,0.
    QTest::newRow("minimum too large, second screen")
        << QRect(1100, 100, 974, 644) << minimum << QRect(1024, 24, 640, 376)
        << QRect(1024, 24, 775, 420);
}

void MainWindowTest::firstShowFitsTheArea()
{
    QFETCH(QRect, outer);
    QFETCH(QSize, minimum);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    // Only fitIntoArea is exercised here, with no window involved.
    QCOMPARE(fitIntoArea(outer, minimum, area), fitted);
}

// Leaving the welcome with the demo clears completed items and adds the
// server's sample links, web links only.
void MainWindowTest::welcomeStartsTheDemo()
{
    settings::LocalSettings_ShowWelcomeDialog.setValue(true);
    // The samples are separated by a newline and by a space, and include a file link, which must
    // not reach the list.
    auto samples = temporarily(settings::RemoteSettings_SampleURLs,
                               QStringLiteral("http://a.example/demo1.avi\nfile:///etc/passwd "
                                              "https://b.example/demo2.avi"));
    makeWindow();
    DownloadCollectionModel* model = m_window->downloadModel();
    model->addUrls({QUrl(QStringLiteral("http://a.example/done.avi")),
                    QUrl(QStringLiteral("http://a.example/queued.avi"))},
                   false);
    // Row 0 is marked complete, so the demo's removal of completed items can be seen.
    model->getItem(model->index(0, 0))->assignStatus(Complete);
    ModalWatcher watcher({[](QDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("demoButton"))->click();
    }});
    // Called directly, as a login result would call it; the handler presses the welcome's demo
    // button.
    m_window->checkForDemoAndShow();
    QCOMPARE(watcher.shown(), 1);
    QStringList links;
    for (int row = 0; row < model->rowCount(); ++row) {
        links.append(model->getItem(model->index(row, 0))->initialURL());
    }
    // The queued row stays first, and the web samples follow in their given order.
    QCOMPARE(links, (QStringList{"http://a.example/queued.avi", "http://a.example/demo1.avi",
                                 "https://b.example/demo2.avi"}));
}

void MainWindowTest::startupLinksArriveAtTheFirstShow()
{
    makeWindow();
    m_window->setStartupLinks({QUrl(QStringLiteral("http://a.example/from-command-line"))});
    // Startup links are held until the first show, so nothing is added before it.
    QCOMPARE(m_window->downloadModel()->rowCount(), 0);
    m_window->checkForDemoAndShow();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->downloadModel()->rowCount(), 1);
    QCOMPARE(
        m_window->downloadModel()->getItem(m_window->downloadModel()->index(0, 0))->initialURL(),
        QStringLiteral("http://a.example/from-command-line"));
}

void MainWindowTest::messageOfALaterStartAddsItsLinks()
{
    makeWindow();
    ModalWatcher answerer({uitest::press(QDialogButtonBox::Ok)});
    // A start without links brings the window up and asks nothing.
    m_window->startOnMessage(QString());
    QVERIFY(m_window->isVisible());
    QCOMPARE(answerer.shown(), 0);
    QCOMPARE(m_window->downloadModel()->rowCount(), 0);

    m_window->hide();
    // Lines split on both \r\n and \n; the local path is dropped and the trailing empty line adds
    // nothing, so one row remains, and still no question is asked.
    m_window->startOnMessage(QStringLiteral("/etc/passwd\r\nhttp://a.example/one.bin\n"));
    QVERIFY(m_window->isVisible());
    QCOMPARE(answerer.shown(), 0);
    QCOMPARE(m_window->downloadModel()->rowCount(), 1);
    QCOMPARE(
        m_window->downloadModel()->getItem(m_window->downloadModel()->index(0, 0))->initialURL(),
        QStringLiteral("http://a.example/one.bin"));
}

void MainWindowTest::openFolderShowsTheFileOrOpensTheFolder()
{
    makeWindow();
    OpenedUrls opened;
    const QString folder = settings::LocalSettings_VideoFolder.value();
    const QString file = folder + QStringLiteral("/movie.avi");
    QVERIFY(testfixture::writeFile(file, "x"));

    // No file manager on the bus: the file's folder opens, never the file.
    m_window->on_buttonOpenFolder_clicked(file);
    // The wait is there because the folder may be opened later from the event loop.
    QTRY_COMPARE(opened.urls.size(), 1);
    QCOMPARE(opened.urls.first(), QUrl::fromLocalFile(QFileInfo(file).absolutePath()));

    // A missing file or none at all: the download folder.
    opened.urls.clear();
    // A missing file and the button's own click, which passes no file, both open the download
    // folder itself.
    m_window->on_buttonOpenFolder_clicked(folder + QStringLiteral("/gone.avi"));
    child<QToolButton>("buttonOpenFolder")->click();
    QCOMPARE(opened.urls, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
}

void MainWindowTest::openFolderAsksTheFileManagerOverDBus()
{
    // With the private daemon running, this is the test's own bus. Without the daemon the address
    // leads nowhere and the test skips.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QSKIP("dbus-daemon is not installed");
    }
    FakeFileManager fileManager;
    // The object and the service must both be registered before the window asks, so that its call
    // finds this fake.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    makeWindow();
    OpenedUrls opened;
    const QString file =
        QDir(settings::LocalSettings_VideoFolder.value()).filePath(QStringLiteral("a b.avi"));
    QVERIFY(testfixture::writeFile(file, "x"));

    m_window->on_buttonOpenFolder_clicked(file);
    QTRY_COMPARE(fileManager.shown.size(), 1);
    // The expected URI is built the same way, with fromLocalFile and then toString, so the name
    // with a space must arrive in exactly that form.
    QCOMPARE(fileManager.shown.first(), QStringList{QUrl::fromLocalFile(file).toString()});
    // Pending events run after the file manager answered, so any fallback open of the folder would
    // show up in opened.
    QCoreApplication::processEvents();
    QCOMPARE(opened.urls.size(), 0);

    // Unregistering keeps the fake from answering in later tests on the same bus.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

void MainWindowTest::helpPagesOpenOnlyAsWebPages()
{
    makeWindow();
    OpenedUrls opened;
    {
        auto help = temporarily(settings::LocalSettings_HelpURL,
                                QStringLiteral("http://help.example/support/faq"));
        auto feedback = temporarily(settings::LocalSettings_FeedbackURL,
                                    QStringLiteral("https://help.example/support/feedback"));
        // Web addresses in both settings are opened unchanged, in the order the actions are
        // triggered.
        child<QAction>("actionFennow_help")->trigger();
        child<QAction>("actionSend_feedback")->trigger();
    }
    QCOMPARE(opened.urls,
             (QList<QUrl>{QUrl(QStringLiteral("http://help.example/support/faq")),
                          QUrl(QStringLiteral("https://help.example/support/feedback"))}));
    opened.urls.clear();
    // A file URL and a bare path are both refused, and nothing reaches the handlers.
    auto help = temporarily(settings::LocalSettings_HelpURL, QStringLiteral("file:///etc/passwd"));
    auto feedback = temporarily(settings::LocalSettings_FeedbackURL, QStringLiteral("/bin/sh"));
    child<QAction>("actionFennow_help")->trigger();
    child<QAction>("actionSend_feedback")->trigger();
    QCOMPARE(opened.urls.size(), 0);
}

void MainWindowTest::playerPathIsFoundOrAsked()
{
    makeWindow();
    QTemporaryDir bin;
    const QString vlc = bin.path() + QStringLiteral("/vlc");
    QVERIFY(testfixture::writeFile(vlc, "#!/bin/sh\n"));
    const QString notProgram = bin.path() + QStringLiteral("/notes.txt");
    QVERIFY(testfixture::writeFile(notProgram, "text"));
    const QByteArray path = qgetenv("PATH");

    auto player = temporarily(settings::player__path, settings::player__path.value());
    {
        // A stored path is kept without a question.
        ModalWatcher none({uitest::press(QDialogButtonBox::Cancel)});
        QVERIFY(m_window->checkPlayerPath());

        // An executable "vlc" on the path is taken.
        settings::player__path.setValue(QString());
        // The fake player file only needs the owner's executable bit to be found, and its folder
        // is put first on PATH.
        QFile::setPermissions(vlc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        QVERIFY(m_window->checkPlayerPath());
        QCOMPARE(settings::player__path.value(), vlc);
        QCOMPARE(none.shown(), 0);
    }

    // Nothing found: the user is asked; cancel stores nothing.
    settings::player__path.setValue(QString());
    // With the executable bit removed the file on PATH no longer counts, so checkPlayerPath has to
    // ask.
    QFile::setPermissions(vlc, QFile::ReadOwner | QFile::WriteOwner);
    // choose builds a dialog handler. It checks the file dialog's title and filter, then rejects
    // the dialog for an empty name, or selects the given file and accepts.
    const auto choose = [](const QString& file) {
        return [file](QDialog* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(fileDialog);
            QCOMPARE(fileDialog->windowTitle(), QStringLiteral("Please specify VLC path"));
            QCOMPARE(fileDialog->nameFilters(), QStringList{"VLC Executable (vlc)"});
            if (file.isEmpty()) {
                fileDialog->reject();
                return;
            }
            fileDialog->selectFile(file);
            static_cast<QDialog*>(fileDialog)->accept();
        };
    };
    // The three questions are answered in turn: cancel, then the plain text file, then the fake
    // player once it is executable again.
    ModalWatcher asked({choose(QString()), choose(notProgram), choose(vlc)});
    QVERIFY(!m_window->checkPlayerPath());
    QCOMPARE(settings::player__path.value(), QString());
    // A chosen file that is no program is refused.
    QVERIFY(!m_window->checkPlayerPath());
    QCOMPARE(settings::player__path.value(), QString());
    // The executable bit is back, but PATH no longer holds the folder, so only the file chosen in
    // the third question can satisfy the check, and it is stored.
    QFile::setPermissions(vlc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", path);
    QVERIFY(m_window->checkPlayerPath());
    QCOMPARE(settings::player__path.value(), vlc);
    QCOMPARE(asked.shown(), 3);
}

void MainWindowTest::languageSwitchKeepsStateTexts()
{
    makeWindow();
    DownloadCollectionModel* model = m_window->downloadModel();
    model->addUrls({QUrl(QStringLiteral("http://a.example/1"))}, false);
    // A paused, selected row makes the button read Resume, a text set from state rather than from
    // the form.
    model->pauseItem(model->index(0, 0));
    auto* view = child<DownloadCollectionTreeView>("listUrls");
    view->selectionModel()->select(model->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto* pause = child<QToolButton>("pauseButton");
    QCOMPARE(pause->text(), QStringLiteral("Resume"));

    testsupport::FakeTranslator translator(QStringLiteral("T:"));
    // Installing a translator sends a language change, and the state text must be set anew, hence
    // the wait for "T:Resume".
    QCoreApplication::installTranslator(&translator);
    QTRY_COMPARE(pause->text(), QStringLiteral("T:Resume"));
    // The title's format string is translated first and the name inserted afterwards, so the
    // prefix comes before the name.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("T:%1 Download Manager").arg("Fennow"));
    QCOMPARE(child<QAction>("actionExit_Link")->text(), QStringLiteral("T:Exit"));
    QCOMPARE(child<QCheckBox>("checkBoxPlayAuto")->text(),
             QStringLiteral("T:Play videos automatically"));
    // Removing the translator must bring the untranslated state text back as well.
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(pause->text(), QStringLiteral("Resume"));
}

void MainWindowTest::credentialQuestionsAreAlwaysAnswered()
{
    // Records every credentials answer it is handed, in order.
    struct Retriever : utilities::ICredentialsRetriever
    {
        void setCredentials(const utilities::Credentials& credentials) override
        {
            answers.append(credentials);
        }
        QList<utilities::Credentials> answers;
    } retriever;
    makeWindow();
    ModalWatcher answerer(
        {uitest::press(QDialogButtonBox::Cancel), uitest::press(QDialogButtonBox::Cancel)});
    // Each signal opens a dialog that is answered with Cancel. Cancelling still hands over
    // credentials, empty ones, so each question gets an answer.
    emit m_window->downloadManager()->needPassword(&retriever);
    emit m_window->downloadManager()->needLogin(&retriever);
    QCOMPARE(retriever.answers.size(), 2);
    for (const utilities::Credentials& answer : retriever.answers) {
        QVERIFY(answer.login.isEmpty());
        QVERIFY(answer.password.isEmpty());
    }
}

// QTEST_MAIN creates a QApplication here, which the widgets, dialogs and tray icon need.
QTEST_MAIN(MainWindowTest)

#include "tst_mainwindow.moc"
