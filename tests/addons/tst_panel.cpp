/*
 * Exercises the add-on panel (PluginsWidget) with its Plugins registry through Qt Test. Each test
 * writes add-on folders under a temporary home directory, builds the panel in a shown window, then
 * drives the picker, the filter line edit and the listing as a user would. init points the Home
 * setting at a fresh directory, makePanel builds the window, the panel and the registry in that
 * order and attaches the registry, and cleanup tears them down with the registry first. The
 * file-scope helpers turn the picker entries and the visible rows into string lists and open a row
 * by name, while currentPlugin is checked after steps to see which add-on stays active.
 */
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "addonfixture.h"
#include "elidedbutton.h"
#include "listing/categorieswidget.h"
#include "listing/channelsview.h"
#include "panel/pluginscombobox.h"
#include "panel/pluginswidget.h"
#include "registry/plugins.h"
#include "settings/definitions.h"
#include "temporarysetting.h"
#include "uisupport.h"
#include "xbmc/xbmcplugin.h"

using testsupport::writeAddOn;

namespace {

using HomeSetting = testsupport::TemporaryValue<settings::RegistryProperty<QString>, QString>;

// Like the listing add-on, but Films first holds, so that the run is still
// going while the test (the user) tries every control.
QByteArray waitingScript()
{
    // Inserts the hold lines, indented four spaces, right after the films branch header so they
    // run before anything else in that branch; QByteArray::replace leaves the script unchanged if
    // that header text is absent, and then Films would not hold.
    QByteArray script = testsupport::kListingScript;
    script.replace("elif mode == 'films':\n",
                   "elif mode == 'films':\n" + testsupport::holdLines("    "));
    return script;
}

// Root entries A (whose script raises when it is opened), B (two folders)
// and the playable C; A and C have pictures.
const char* const kBrokenEntryScript = R"py(
import sys
import xbmcgui
import xbmcplugin

base, handle, query = sys.argv[0], int(sys.argv[1]), sys.argv[2]
if not query:
    xbmcplugin.addDirectoryItem(
        handle, base + '?a', xbmcgui.ListItem('A', thumbnailImage='http://127.0.0.1:1/a.png'), True)
    xbmcplugin.addDirectoryItem(handle, base + '?b', xbmcgui.ListItem('B'), True)
    xbmcplugin.addDirectoryItem(
        handle, 'http://127.0.0.1:1/c.mp4',
        xbmcgui.ListItem('C', thumbnailImage='http://127.0.0.1:1/c.png'), False)
elif query == '?a':
    raise ValueError('A is broken')
elif query == '?b':
    for name in ('B1', 'B2'):
        xbmcplugin.addDirectoryItem(handle, base + '?' + name, xbmcgui.ListItem(name), True)
)py";

// Builds one "text=data" string per picker item in index order, so names and stored keys are
// checked together; the root entry gives "Select Add On=ROOT", and an item without data ends in a
// bare "=", as "Plugins=" does.
QStringList pickerEntries(const PluginsWidget& panel)
{
    QStringList entries;
    for (int i = 0; i < panel.picker()->count(); ++i) {
        entries << panel.picker()->itemText(i) + "=" + panel.picker()->itemData(i).toString();
    }
    return entries;
}

// Takes the column 0 text of each row the view does not hide, so rows removed by the filter drop
// out while the model's row count stays the same.
QStringList rows(const PluginsWidget& panel)
{
    QStringList result;
    ChannelsView* list = panel.listing()->view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (!list->isRowHidden(row)) {
            result << list->model()->index(row, 0).data().toString();
        }
    }
    return result;
}

// Finds the first row whose NameRole matches and calls the listing's double-click slot directly
// with that row, the name and its TypeRole, which is the path a real double click takes; a missing
// name fails the running test.
void open(PluginsWidget& panel, const QString& name)
{
    ChannelsView* list = panel.listing()->view();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data(ChannelModel::NameRole).toString() == name) {
            panel.listing()->on_lvCategories_fileDoubleClicked(
                row, name, index.data(ChannelModel::TypeRole).toInt());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + name));
}

// Returns the digits of the first "left:<n>px" in the picker's style sheet, or an empty string
// when there is none, which makes the caller's comparison fail.
QString arrowLeft(const PluginsComboBox* picker)
{
    const QRegularExpression left(QStringLiteral("left:(\\d+)px"));
    return left.match(picker->styleSheet()).captured(1);
}

} // namespace

// The add-on pane with the registry: picker, filter, listing, and the one
// guard while a script runs.
class AddonsPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pickerListsTheAddOns();
    void withoutAddOnsANoticeShows();
    void menuChoosesTheAddOn();
    void listOfAddOnsOpensAnAddOn();
    void filterIsClearedByAChangeOfLevel();
    void hidingThePanelLeavesTheAddOn();
    void arrowFollowsTheText();
    void playableEntryLeavesAsUrl();
    void failedRootEntryLeavesNoTrace();
    void nothingElseWhileAScriptRuns();
    void panelAndRegistryEndInEitherOrder();

private:
    void makePanel();

    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<HomeSetting> m_home;
    QScopedPointer<QWidget> m_window;
    // Owned by m_window as its Qt child and deleted with it; cleanup does not clear it, so each
    // test that uses it calls makePanel first.
    PluginsWidget* m_panel = nullptr;
    QScopedPointer<Plugins> m_plugins;
};

// Each test gets its own temporary directory, set as settings::Home before any registry exists, so
// makePanel sees exactly the add-on folders the test wrote beneath it.
void AddonsPanelTest::init()
{
    m_dir.reset(new QTemporaryDir);
    m_home.reset(new HomeSetting(settings::Home, m_dir->path()));
}

void AddonsPanelTest::cleanup()
{
    m_plugins.reset(); // before the panel that holds its list of add-ons
    // The window deletes the panel with it; the Home value and the directory go last because the
    // panel and the registry were built on them.
    m_window.reset();
    m_home.reset();
    m_dir.reset();
}

// The panel is created before the registry and only then handed it through setPlugins; waiting for
// exposure lets the popup, visibility and font-metric checks work on a real shown widget.
void AddonsPanelTest::makePanel()
{
    m_window.reset(new QWidget);
    m_window->resize(300, 500);
    m_panel = new PluginsWidget(m_window.data());
    m_panel->resize(290, 500);
    m_plugins.reset(new Plugins);
    m_panel->setPlugins(m_plugins.data());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
}

// Two add-ons give the root entry plus one entry each; with the root current, the listing shows
// the add-on names, the notice frame fLabels is hidden, the filter is usable and the panel becomes
// the Qt parent of the root plugin.
void AddonsPanelTest::pickerListsTheAddOns()
{
    const QString plugins = m_dir->path() + QStringLiteral("/Plugins");
    writeAddOn(plugins, QStringLiteral("Alpha"), testsupport::kListingScript);
    writeAddOn(plugins, QStringLiteral("Beta"), testsupport::kListingScript);
    makePanel();
    QCOMPARE(pickerEntries(*m_panel),
             (QStringList{"Select Add On=ROOT", "Alpha=Alpha", "Beta=Beta"}));
    QVERIFY(currentPlugin == m_plugins->rootPlugin());
    QCOMPARE(rows(*m_panel), (QStringList{"Alpha", "Beta"}));
    QVERIFY(m_panel->findChild<QWidget*>(QStringLiteral("fLabels"))->isHidden());
    QVERIFY(m_panel->findChild<QLineEdit*>(QStringLiteral("leSearch"))->isEnabled());
    QCOMPARE(m_plugins->rootPlugin()->parent(), static_cast<QObject*>(m_panel));
}

// With no Plugins folder the picker holds a single "Plugins" item without data, the notice shows
// instead of the listing, the filter stays empty and disabled with tbRef disabled, and no add-on
// is current.
void AddonsPanelTest::withoutAddOnsANoticeShows()
{
    makePanel();
    QCOMPARE(pickerEntries(*m_panel), QStringList{"Plugins="});
    QVERIFY(!m_panel->findChild<QWidget*>(QStringLiteral("fLabels"))->isHidden());
    QVERIFY(m_panel->listing()->isHidden());
    auto* filter = m_panel->findChild<QLineEdit*>(QStringLiteral("leSearch"));
    QVERIFY(!filter->isEnabled());
    QVERIFY(filter->text().isEmpty());
    QVERIFY(!m_panel->findChild<QToolButton*>(QStringLiteral("tbRef"))->isEnabled());
    QVERIFY(currentPlugin == nullptr);
    QVERIFY(m_panel->listing()->plugin() == nullptr);
}

// The filter gets "x" first so the test can see that choosing an add-on from the menu empties it;
// the callback records what the menu offers and picks Beta while it is open.
void AddonsPanelTest::menuChoosesTheAddOn()
{
    const QString plugins = m_dir->path() + QStringLiteral("/Plugins");
    writeAddOn(plugins, QStringLiteral("Alpha"), testsupport::kListingScript);
    writeAddOn(plugins, QStringLiteral("Beta"), testsupport::kListingScript);
    makePanel();
    auto* filter = m_panel->findChild<QLineEdit*>(QStringLiteral("leSearch"));
    filter->setText(QStringLiteral("x"));
    QStringList offered;
    whenMenuShown(this, [&offered](QMenu* menu) {
        offered = menuEntries(menu);
        chooseMenuEntry(menu, QStringLiteral("Beta"));
    });
    m_panel->picker()->showPopup();
    QCOMPARE(offered, (QStringList{"Alpha", "Beta"})); // no management entries here
    QCOMPARE(m_panel->picker()->currentText(), QStringLiteral("Beta"));
    QVERIFY(currentPlugin == m_plugins->findPlugin(QStringLiteral("Beta")));
    QCOMPARE(rows(*m_panel), (QStringList{"Films", "Series", "Trailer"}));
    QVERIFY(filter->text().isEmpty());

    // Home returns to the list of add-ons.
    m_panel->listing()->findChild<ElidedButton*>(QStringLiteral("lnkHome"))->click();
    QCOMPARE(m_panel->picker()->currentIndex(), 0);
    QVERIFY(currentPlugin == m_plugins->rootPlugin());
    QCOMPARE(rows(*m_panel), (QStringList{"Alpha", "Beta"}));
}

// Opening an add-on from the root list switches the picker, emits moved once and leaves a one-step
// path of kind kPathStep named after the add-on, with the run already finished.
void AddonsPanelTest::listOfAddOnsOpensAnAddOn()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"),
               testsupport::kListingScript);
    makePanel();
    QSignalSpy moved(m_panel, &PluginsWidget::moved);
    open(*m_panel, QStringLiteral("Alpha"));
    QCOMPARE(m_panel->picker()->currentText(), QStringLiteral("Alpha"));
    QCOMPARE(moved.size(), 1);
    const QList<CategoryNode> path = m_panel->listing()->path();
    QCOMPARE(path.size(), 1);
    QCOMPARE(path.first().name, QStringLiteral("Alpha"));
    QCOMPARE(path.first().type, CategoryType::kPathStep);
    QCOMPARE(rows(*m_panel), (QStringList{"Films", "Series", "Trailer"}));
    QVERIFY(!m_panel->listing()->isWaiting());
}

// "ER" keeps Series and Trailer and drops Films, so the filter matches substrings without regard
// to case; opening Films must clear it so all four rows of the new level show.
void AddonsPanelTest::filterIsClearedByAChangeOfLevel()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"),
               testsupport::kListingScript);
    makePanel();
    m_panel->selectPlugin(QStringLiteral("Alpha"));
    auto* filter = m_panel->findChild<QLineEdit*>(QStringLiteral("leSearch"));
    QTest::keyClicks(filter, QStringLiteral("ER"));
    QCOMPARE(rows(*m_panel), (QStringList{"Series", "Trailer"}));
    open(*m_panel, QStringLiteral("Films"));
    QVERIFY(filter->text().isEmpty());
    QCOMPARE(rows(*m_panel).size(), 4);
}

// Hiding clears the current add-on; showing again returns to the root entry at index 0 rather than
// to Alpha.
void AddonsPanelTest::hidingThePanelLeavesTheAddOn()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"),
               testsupport::kListingScript);
    makePanel();
    m_panel->selectPlugin(QStringLiteral("Alpha"));
    QVERIFY(currentPlugin != nullptr);
    m_panel->setVisible(false);
    QVERIFY(currentPlugin == nullptr);
    m_panel->setVisible(true);
    QVERIFY(currentPlugin == m_plugins->rootPlugin());
    QCOMPARE(m_panel->picker()->currentIndex(), 0);
}

// The script "x = 1" lists nothing, but the add-on still makes the picker show its root entry; the
// arrow's left offset is the text width plus 21, so text 80 px wide gives "left:101px", and
// renaming the root updates item 0 and the offset together.
void AddonsPanelTest::arrowFollowsTheText()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"), "x = 1\n");
    makePanel();
    PluginsComboBox* picker = m_panel->picker();
    const int width = picker->fontMetrics().horizontalAdvance(picker->currentText());
    QCOMPARE(arrowLeft(picker), QString::number(width + 21));
    m_plugins->rootPlugin()->setName(QStringLiteral("A much longer name of the list"));
    QCOMPARE(picker->itemText(0), QStringLiteral("A much longer name of the list"));
    const int longer = picker->fontMetrics().horizontalAdvance(picker->currentText());
    QCOMPARE(arrowLeft(picker), QString::number(longer + 21));
    QVERIFY(longer > width);
}

// Trailer is playable at Alpha's first level and Resolved sits under Films; each leaves the panel
// as one urlSelected signal carrying its URL.
void AddonsPanelTest::playableEntryLeavesAsUrl()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"),
               testsupport::kListingScript);
    makePanel();
    m_panel->selectPlugin(QStringLiteral("Alpha"));
    QSignalSpy urls(m_panel, &PluginsWidget::urlSelected);
    open(*m_panel, QStringLiteral("Trailer"));
    QCOMPARE(urls.size(), 1);
    QCOMPARE(urls.first().first().toUrl(), QUrl(QStringLiteral("http://127.0.0.1:1/trailer.mp4")));
    open(*m_panel, QStringLiteral("Films"));
    open(*m_panel, QStringLiteral("Resolved"));
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.last().first().toUrl(), QUrl(QStringLiteral("http://127.0.0.1:1/resolved.mp4")));
}

// Opening A makes the script raise; the message arrives as argument 1 of onError, while the rows,
// the one-step path and the picture lookup stay on the root level of the add-on, where index 2 is
// C.
void AddonsPanelTest::failedRootEntryLeavesNoTrace()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"),
               kBrokenEntryScript);
    makePanel();
    m_panel->selectPlugin(QStringLiteral("Alpha"));
    CategoriesWidget* listing = m_panel->listing();
    // The spies start after selectPlugin, so the selection's own signals are not counted.
    QSignalSpy errors(m_panel, &PluginsWidget::onError);
    QSignalSpy moved(m_panel, &PluginsWidget::moved);

    open(*m_panel, QStringLiteral("A"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("A is broken"));
    QCOMPARE(rows(*m_panel), (QStringList{"A", "B", "C"}));
    QCOMPARE(listing->path().size(), 1);
    // The root's preview reads the root's own entries.
    QCOMPARE(listing->plugin()->itemImage(2), QStringLiteral("http://127.0.0.1:1/c.png"));

    // B still opens normally after the failure: no second error, and moved counts only this step,
    // so the failed A emitted none.
    open(*m_panel, QStringLiteral("B"));
    QCOMPARE(rows(*m_panel), (QStringList{"B1", "B2"}));
    QCOMPARE(errors.size(), 1); // no empty level reported
    QCOMPARE(moved.size(), 1);
    QCOMPARE(listing->path().size(), 2);
    QCOMPARE(listing->path().last().name, QStringLiteral("B"));
    QCOMPARE(listing->plugin()->depth(), 1);
}

// Films holds Alpha's script while the callback given to whenScriptHolds tries every control; the
// callback runs during the open of Films near the end of the test.
void AddonsPanelTest::nothingElseWhileAScriptRuns()
{
    const QString plugins = m_dir->path() + QStringLiteral("/Plugins");
    const QString alphaFolder = writeAddOn(plugins, QStringLiteral("Alpha"), waitingScript());
    writeAddOn(plugins, QStringLiteral("Beta"), testsupport::kListingScript);
    makePanel();
    m_panel->selectPlugin(QStringLiteral("Alpha"));
    BasePlugin* alpha = currentPlugin;
    CategoriesWidget* listing = m_panel->listing();
    ChannelsView* list = listing->view();
    QSignalSpy moved(m_panel, &PluginsWidget::moved);

    // While Films runs, the user tries everything.
    QStringList refused;
    testsupport::whenScriptHolds(alphaFolder, this, [&]() {
        // Records the name whenever its condition holds; the final list names all nine, so every
        // condition must be true while the script holds.
        auto check = [&refused](const char* what, bool held) {
            if (held) {
                refused << QString::fromLatin1(what);
            }
        };
        check("guard", PluginsGui::isScriptRunning());
        check("overlay", listing->isWaiting());
        // The level on show stays on show.
        check("rows", rows(*m_panel) == QStringList({"Films", "Series", "Trailer"}));

        bool menuShown = false;
        // The menu watcher is deleted after 20 ms so it cannot catch a later menu; menuShown
        // staying false means the popup was refused.
        QTimer* watch = whenMenuShown(m_panel, [&menuShown](QMenu* menu) {
            menuShown = true;
            menu->close();
        });
        m_panel->picker()->showPopup();
        QTest::qWait(20);
        delete watch;
        check("picker popup", !menuShown);

        // One wheel notch downward and a Down key would each move the picker to Beta if the panel
        // accepted them.
        QWheelEvent wheel(QPointF(5, 5), m_panel->picker()->mapToGlobal(QPoint(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_panel->picker(), &wheel);
        QTest::keyClick(m_panel->picker(), Qt::Key_Down);
        check("picker wheel and keys", m_panel->picker()->currentText() == "Alpha");

        // A folder, a playable row, the add-on name link and the Home link are all tried; none may
        // emit moved, change the add-on or alter the two-step path.
        listing->on_lvCategories_fileDoubleClicked(1, QStringLiteral("Series"),
                                                   CategoryType::kFolder);
        listing->on_lvCategories_fileDoubleClicked(2, QStringLiteral("Trailer"),
                                                   CategoryType::kPlayable);
        listing->findChild<ElidedButton*>(QStringLiteral("lnkPluginName"))->click();
        listing->findChild<ElidedButton*>(QStringLiteral("lnkHome"))->click();
        check("listing steps",
              moved.isEmpty() && currentPlugin == alpha && listing->path().size() == 2);
        // Selecting a playable row must not show the preview while the script holds, so wImage
        // stays hidden.
        listing->on_lvCategories_fileSelected(2, QStringLiteral("Trailer"),
                                              CategoryType::kPlayable);
        check("preview", listing->findChild<QWidget*>(QStringLiteral("wImage"))->isHidden());
        m_panel->setVisible(false);
        check("hiding keeps the add-on", currentPlugin == alpha);
        m_panel->setVisible(true);
        check("still the same add-on", currentPlugin == alpha);
    });
    // Starts the held Films run; everything in the callback above happens inside this call.
    open(*m_panel, QStringLiteral("Films"));
    QCOMPARE(refused, (QStringList{"guard", "overlay", "rows", "picker popup",
                                   "picker wheel and keys", "listing steps", "preview",
                                   "hiding keeps the add-on", "still the same add-on"}));
    QVERIFY(!PluginsGui::isScriptRunning());
    QVERIFY(!listing->isWaiting());
    QCOMPARE(moved.size(), 1); // Films, once its run ended
    // Once the run ends, the Films level shows its four rows and the model holds exactly those
    // four, none hidden.
    QCOMPARE(rows(*m_panel), (QStringList{"Classics", "Resolved", "Played", "Silent"}));
    QCOMPARE(list->model()->rowCount(), 4);
}

// Deleting the panel first must detach the root plugin and leave its name intact; destroying the
// registry first must leave no RootPlugin among the panel's children.
void AddonsPanelTest::panelAndRegistryEndInEitherOrder()
{
    writeAddOn(m_dir->path() + QStringLiteral("/Plugins"), QStringLiteral("Alpha"), "x = 1\n");
    {
        Plugins registry;
        auto* panel = new PluginsWidget;
        panel->setPlugins(&registry);
        QCOMPARE(registry.rootPlugin()->parent(), static_cast<QObject*>(panel));
        delete panel; // first: the registry's list of add-ons is not its to delete
        QVERIFY(registry.rootPlugin()->parent() == nullptr);
        QCOMPARE(registry.rootPlugin()->name(), QStringLiteral("Select Add On"));
    }
    PluginsWidget panel;
    {
        Plugins registry;
        panel.setPlugins(&registry);
    }
    QVERIFY(panel.findChildren<RootPlugin*>().isEmpty());
}

QTEST_MAIN(AddonsPanelTest)
#include "tst_panel.moc"
