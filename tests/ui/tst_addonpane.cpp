/*
 * Drives the main window's add-on pane against a temporary home folder and a local HTTP server
 * that serves the add-on's clip. initTestCase starts the server and sets the global settings once.
 * Before each test, init rewrites the add-on and the file holding the server address. After each
 * test, cleanup destroys the MainWindow singleton and removes the add-on folder, so every test
 * builds a fresh MainWindow::instance(). Tests reach the pane, its menu and its listing by object
 * name and through the pane's own signals. They read results from the window's download model and
 * the usage statistics.
 */
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "addonfixture.h"
#include "listing/categorieswidget.h"
#include "listing/channelsview.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "model/downloadcollectionmodel.h"
#include "model/treeitem.h"
#include "panel/pluginscombobox.h"
#include "panel/pluginswidget.h"
#include "settings/definitions.h"
#include "temporarysetting.h"
#include "testhttpserver.h"
#include "uisupport.h"
#include "usagestatisticscollector.h"

using testsupport::HttpRoute;
using testsupport::temporarily;

namespace {

// Upper bound in milliseconds for the download to reach Complete; QTRY_COMPARE_WITH_TIMEOUT polls
// until then, so a quick download ends the wait sooner.
const int kWaitMs = 20000;

// Videos lists Clip, whose address the add-on resolves to the test server's
// file named in server.txt; Slow holds (its lines follow), so that it is still
// running while the test tries the window's add-on controls.
const char* const kScript = R"py(
import os
import sys

import xbmcgui
import xbmcplugin

here = os.path.dirname(__file__)
with open(os.path.join(here, 'server.txt')) as address:
    server = address.read().strip()
base, handle, query = sys.argv[0], int(sys.argv[1]), sys.argv[2]
if not query:
    xbmcplugin.addDirectoryItem(handle, base + '?mode=videos', xbmcgui.ListItem('Videos'), True)
    xbmcplugin.addDirectoryItem(handle, base + '?mode=slow', xbmcgui.ListItem('Slow'), True)
elif query == '?mode=videos':
    xbmcplugin.addDirectoryItem(handle, base + '?mode=play', xbmcgui.ListItem('Clip'), False)
elif query == '?mode=play':
    xbmcplugin.setResolvedUrl(handle, True, xbmcgui.ListItem(path=server + '/clip.mp4'))
elif query == '?mode=slow':
)py";

// Scans column 0 of the list's model for a row whose display text equals name and returns the
// centre of its visual rectangle. (-1, -1) means there is no such row yet, and callers test for
// that through x() >= 0.
QPoint rowCentre(ChannelsView* list, const QString& name)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == name) {
            return list->visualRect(index).center();
        }
    }
    return QPoint(-1, -1);
}

// The click goes to the viewport because item views take mouse input there, and visualRect already
// gives the point in viewport coordinates.
void clickRow(ChannelsView* list, const QString& name)
{
    const QPoint centre = rowCentre(list, name);
    // A missing row fails with its name in the message instead of clicking at (-1, -1).
    QVERIFY2(centre.x() >= 0, qPrintable(QStringLiteral("no row ") + name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

} // namespace

// The main window's add-on pane: its button, menu button and panel, the
// guard while a script runs, and a pick that ends as a finished download.
class AddonPaneTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void paneIsSetUp();
    void emptyAddOnFolderHidesThePane();
    void nonWebAddressesAreNotAdded();
    void addOnControlsWaitForARun();
    void pickedEntryIsDownloaded();

private:
    // Folder of the single add-on that init writes; server.txt is placed here for the script to
    // read.
    QString addOnFolder() const { return m_home.path() + QStringLiteral("/Plugins/video.pane"); }
    // Looks up a tool button of the window by object name; the result is null when the window has
    // no child of that name.
    QToolButton* button(const char* name) const
    {
        return m_window->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    testsupport::TestHttpServer m_server;
    QTemporaryDir m_home;
    QTemporaryDir m_downloads;
    // Set by each test from MainWindow::instance() and cleared in cleanup after the singleton is
    // destroyed; not owned by the test object.
    MainWindow* m_window = nullptr;
};

// Runs once before all tests. The server must listen before init can write its address. The
// settings are global, so they are set here for every test: downloads go into m_downloads with a
// trailing slash, and Home points at m_home, under which init writes Plugins.
void AddonPaneTest::initTestCase()
{
    QVERIFY(m_server.listen());
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    settings::LocalSettings_ShowWelcomeDialog.setValue(false);
    settings::LocalSettings_AutoPlay.setValue(false);
    settings::LocalSettings_VideoFolder.setValue(m_downloads.path() + QLatin1Char('/'));
    settings::Home.setValue(m_home.path());
}

void AddonPaneTest::init()
{
    // Removes the saved download list so every test starts with an empty download model;
    // nonWebAddressesAreNotAdded expects 0 rows and pickedEntryIsDownloaded expects exactly 1.
    QFile::remove(DownloadCollectionModel::savedListPath());
    // The script is kScript followed by the hold lines indented by four spaces, which sit under
    // the final elif and form the Slow branch.
    testsupport::writeAddOn(m_home.path() + QStringLiteral("/Plugins"),
                            QStringLiteral("video.pane"), kScript + testsupport::holdLines("    "));
    testsupport::writeFile(
        addOnFolder() + QStringLiteral("/server.txt"),
        m_server.url(QStringLiteral("/")).toString(QUrl::StripTrailingSlash).toUtf8());
}

// Destroying the singleton lets the next test's instance() build a new window that reads the
// freshly written Plugins folder; the folder is removed here and written again by init.
void AddonPaneTest::cleanup()
{
    MainWindow::destroyInstance();
    m_window = nullptr;
    QDir(m_home.path() + QStringLiteral("/Plugins")).removeRecursively();
}

// Checks the pane's first state: shown inside wPlugins, toggle checked with the Close tooltip, the
// splitter's second part not collapsible, and the picker on its placeholder text.
void AddonPaneTest::paneIsSetUp()
{
    m_window = MainWindow::instance();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    PluginsWidget* pane = m_window->addOnPane();
    QVERIFY(pane != nullptr);
    auto* container = m_window->findChild<QWidget*>(QStringLiteral("wPlugins"));
    QVERIFY(container->isAncestorOf(pane));
    QVERIFY(container->isVisible());
    QVERIFY(button("tbPluginsWidget")->isChecked());
    QCOMPARE(button("tbPluginsWidget")->toolTip(), QStringLiteral("Close Add-ons"));
    QVERIFY(!m_window->findChild<QSplitter*>(QStringLiteral("splitter"))->isCollapsible(1));
    QCOMPARE(pane->picker()->currentText(), QStringLiteral("Select Add On"));

    // Closed by its own button, shown again by the window's: the same listing.
    pane->picker()->setCurrentIndex(1);
    // Emitting the signal stands in for the pane's close button. The picker was first moved to
    // index 1, so reopening can show whether the selection is kept instead of falling back to the
    // placeholder.
    emit pane->closeBtnClicked();
    QVERIFY(!container->isVisible());
    QVERIFY(!button("tbPluginsWidget")->isChecked());
    QCOMPARE(button("tbPluginsWidget")->toolTip(), QStringLiteral("Show Add-ons"));
    // Reopening through the window's toggle must show the same pane object with the add-on still
    // selected.
    button("tbPluginsWidget")->click();
    QVERIFY(container->isVisible());
    QCOMPARE(pane->picker()->currentText(), QStringLiteral("video.pane"));
}

// The add-on folder is removed before instance() is first called, so the window is built with no
// add-ons. The pane must stay hidden and its toggle disabled, while the menu button stays visible.
void AddonPaneTest::emptyAddOnFolderHidesThePane()
{
    QDir(m_home.path() + QStringLiteral("/Plugins")).removeRecursively();
    m_window = MainWindow::instance();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(!m_window->findChild<QWidget*>(QStringLiteral("wPlugins"))->isVisible());
    QVERIFY(!button("tbPluginsWidget")->isEnabled());
    QVERIFY(button("tbPluginsMenu")->isVisible());
}

// Feeds addresses with file, ftp and plugin schemes straight into the window's selection slot.
// None may add a download row or open a modal dialog, which the watcher counts. The window is
// never shown because only the model and the modal count are checked.
void AddonPaneTest::nonWebAddressesAreNotAdded()
{
    m_window = MainWindow::instance();
    testsupport::ModalWatcher watcher;
    for (const char* address : {"file:///etc/passwd", "ftp://h/v.mp4", "plugin://x/?a=1"}) {
        m_window->onXbmcUrlSelected(QUrl(QString::fromLatin1(address)));
    }
    QCOMPARE(m_window->downloadModel()->rowCount(), 0);
    QCOMPARE(watcher.shown(), 0);
}

// Double-clicking Slow starts a script run that holds. The callback given to whenScriptHolds tries
// each pane control during the hold, and each control that did nothing is recorded in held. Once
// the run ends, the same controls must work.
void AddonPaneTest::addOnControlsWaitForARun()
{
    m_window = MainWindow::instance();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    PluginsWidget* pane = m_window->addOnPane();
    pane->selectPlugin(QStringLiteral("video.pane"));
    auto* container = m_window->findChild<QWidget*>(QStringLiteral("wPlugins"));
    QStringList held;
    testsupport::whenScriptHolds(addOnFolder(), this, [&]() {
        bool menuShown = false;
        // whenMenuShown returns the timer that watches for the menu; deleting it right after the
        // click keeps it from catching a later menu.
        QTimer* watch = whenMenuShown(m_window, [&menuShown](QMenu* menu) {
            menuShown = true;
            menu->close();
        });
        // The menu runs its own loop inside the click: by the time the click
        // returns it has been shown and closed, or it was never shown.
        button("tbPluginsMenu")->click();
        delete watch;
        if (!menuShown) {
            held << QStringLiteral("menu");
        }
        button("tbPluginsWidget")->click();
        // A click that left the pane both visible and checked counts as refused.
        if (container->isVisible() && button("tbPluginsWidget")->isChecked()) {
            held << QStringLiteral("pane button");
        }
        emit pane->closeBtnClicked();
        if (container->isVisible()) {
            held << QStringLiteral("close button");
        }
    });
    // This double-click starts the run that whenScriptHolds waits on; held is only filled once the
    // script has reached its hold.
    pane->listing()->on_lvCategories_fileDoubleClicked(1, QStringLiteral("Slow"),
                                                       CategoryType::kFolder);
    // All three controls must have been refused, in the order they were tried.
    QCOMPARE(held, (QStringList{"menu", "pane button", "close button"}));
    // After the run every control works again.
    whenMenuShown(this, [](QMenu* menu) { menu->close(); });
    button("tbPluginsMenu")->click();
    emit pane->closeBtnClicked();
    QVERIFY(!container->isVisible());
}

// Serves a 300,000-byte clip and picks the add-on from the menu after closing the pane. It then
// walks Videos and Clip in the listing and expects one download that completes with exactly the
// served bytes, and statistics that count the path once.
void AddonPaneTest::pickedEntryIsDownloaded()
{
    // Each byte is i * 7 truncated to char, so the content varies and a shifted or cut file shows
    // in the comparison; for example, byte 37 is 259, stored as 3.
    QByteArray clip(300000, '\0');
    for (int i = 0; i < clip.size(); ++i) {
        clip[i] = char(i * 7);
    }
    m_server.setRoute("/clip.mp4", HttpRoute::ok(clip, "video/mp4"));
    // Raises the concurrent download limit, kept in loads until the test returns.
    auto loads = temporarily(settings::LocalSettings_MaximumNumberLoads, 5);

    m_window = MainWindow::instance();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    PluginsWidget* pane = m_window->addOnPane();
    auto* container = m_window->findChild<QWidget*>(QStringLiteral("wPlugins"));
    // The user closes the pane, then picks the add-on from the add-on menu.
    emit pane->closeBtnClicked();
    QVERIFY(!container->isVisible());
    // Answers the menu from inside its own loop by choosing video.pane, which must show the pane
    // again with that add-on selected.
    whenMenuShown(this, [](QMenu* menu) { chooseMenuEntry(menu, QStringLiteral("video.pane")); });
    button("tbPluginsMenu")->click();
    QVERIFY(container->isVisible());
    QCOMPARE(pane->picker()->currentText(), QStringLiteral("video.pane"));

    ChannelsView* list = pane->listing()->view();
    // The listing fills from the script run, so the test polls until the row exists before
    // clicking it.
    QTRY_VERIFY(rowCentre(list, QStringLiteral("Videos")).x() >= 0);
    clickRow(list, QStringLiteral("Videos"));
    QTRY_VERIFY(rowCentre(list, QStringLiteral("Clip")).x() >= 0);
    clickRow(list, QStringLiteral("Clip"));

    DownloadCollectionModel* model = m_window->downloadModel();
    // The row is expected by the time the Clip click returns, so it is counted without waiting.
    QCOMPARE(model->rowCount(), 1);
    TreeItem* item = model->getItem(model->index(0, 0));
    // Waits up to kWaitMs for the item's status to reach Complete.
    QTRY_COMPARE_WITH_TIMEOUT(item->status(), int(Complete), kWaitMs);
    QFile file(item->downloadedFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), clip);
    // Confirms that the clip was actually requested from the test server.
    QCOMPARE(m_server.requestsFor("/clip.mp4").isEmpty(), false);
    // The statistics know the way there by the names of its steps.
    UsageStatisticsCollector* statistics = UsageStatisticsCollector::instance();
    QVERIFY(statistics->ensureLoaded());
    // The key joins the add-on name and the Videos step with '>'; the clicked Clip is not part of
    // it.
    QCOMPARE(statistics->xbmcNavigation().value(QStringLiteral("video.pane>Videos")), 1);
    QCOMPARE(statistics->xbmcDownloads().value(QStringLiteral("video.pane>Videos")), 1);
}

QTEST_MAIN(AddonPaneTest)
#include "tst_addonpane.moc"
