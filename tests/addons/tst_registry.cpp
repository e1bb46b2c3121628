/*
 * Tests the add-on registry against a temporary home folder whose Plugins subfolder each test
 * fills before it builds the registry, because the registry reads that folder when it is built.
 * init gives every test a fresh directory and points the Home setting at it. cleanup ends that
 * override before it deletes the directory. Activation is observed through the global
 * currentPlugin and the begin/end signals. Menu choices come back as PluginsMenuResult values. The
 * manager dialog only proposes removals until OK, and the registry then deletes the folders and
 * reloads.
 */
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "addonfixture.h"
#include "manager/pluginsmanagergui.h"
#include "modalwatcher.h"
#include "msgdialog.h"
#include "pluginsdirectory.h"
#include "registry/plugins.h"
#include "settings/definitions.h"
#include "temporarysetting.h"
#include "uisupport.h"
#include "xbmc/xbmcplugin.h"

using testsupport::writeAddOn;
using testsupport::writeFile;

namespace {

// Walks indexes 0 to pluginCount()-1 with false, so index 0 is the first real add-on; with true,
// index 0 is the root entry instead, as scansTheAddOnFolder checks.
QStringList names(const PluginsGui& registry)
{
    QStringList result;
    for (int i = 0; i < registry.pluginCount(); ++i) {
        result << registry.pluginAt(i, false)->name();
    }
    return result;
}

// Reads the labels of the plugin's current level in index order, so the result compares directly
// with a QStringList literal.
QStringList rows(BaseNavigationPlugin* plugin)
{
    QStringList result;
    for (int i = 0; i < plugin->itemCount(); ++i) {
        result << plugin->item(i);
    }
    return result;
}

// Every field except name and path is fixed to values that make a valid node with a script, so a
// test varies only what it checks; equality between nodes follows the path, as managerStates
// shows.
PluginsNode node(const QString& name, const QString& path)
{
    PluginsNode result;
    result.name = name;
    result.type = QStringLiteral("XBMC");
    result.path = path;
    result.version = QStringLiteral("1.0");
    result.state = PluginsNode::ValidWithScript;
    return result;
}

} // namespace

// The registry of installed add-ons, activation, the add-on menu, the list of
// add-ons, removal and the manager dialog.
class AddonsRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scansTheAddOnFolder();
    void missingAddOnFolderIsCreated();
    void managerStates();
    void activationOneAtATime();
    void rootListsTheAddOns();
    void pickedAddOnIsTheOneThatRuns_data();
    void pickedAddOnIsTheOneThatRuns();
    void menuEntries_data();
    void menuEntries();
    void menuChoosesAnAddOn();
    void managerRemovesFromTheMenu();
    void removal();
    void managerDialog();
    void managerRemovingEverything();

private:
    // init does not create this folder; missingAddOnFolderIsCreated relies on it being absent
    // until a registry is built.
    QString plugins() const { return m_dir->path() + QStringLiteral("/Plugins"); }

    // Held in scoped pointers so that cleanup can control the order in which the setting override
    // and the directory go away.
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<testsupport::TemporaryValue<settings::RegistryProperty<QString>, QString>>
        m_home;
};

void AddonsRegistryTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // Home must name the new directory before any registry is built, because plugins() and so the
    // scanned folder derive from it.
    m_home.reset(new testsupport::TemporaryValue<settings::RegistryProperty<QString>, QString>(
        settings::Home, m_dir->path()));
}

void AddonsRegistryTest::cleanup()
{
    // The override ends first and the directory is deleted second, the reverse of the order in
    // init.
    m_home.reset();
    m_dir.reset();
}

void AddonsRegistryTest::scansTheAddOnFolder()
{
    writeAddOn(plugins(), QStringLiteral("b"), "x = 1\n");
    writeAddOn(plugins(), QStringLiteral("A"), "x = 1\n");
    writeAddOn(plugins(), QStringLiteral("c"), "x = 1\n");
    // Unreadable descriptor: the folder still appears, under its folder name and in state 0.
    writeFile(plugins() + QStringLiteral("/broken/addon.xml"), "<addon id=");
    // Descriptors that cannot be read within the limits are skipped with a
    // line in the log; the add-ons after them load.
    writeAddOn(plugins(), QStringLiteral("deep"), "x = 1\n");
    // 100000 nested elements exceed the depth limit named in the expected warning below; the
    // folder is listed in state 0 and scanning goes on.
    writeFile(plugins() + QStringLiteral("/deep/addon.xml"),
              "<addon>" + QByteArray("<a>").repeated(100000) + "</addon>");
    writeAddOn(plugins(), QStringLiteral("huge"), "x = 1\n");
    // 2*1024*1024 = 2097152 bytes of attribute text, over the 1048576-byte limit.
    writeFile(plugins() + QStringLiteral("/huge/addon.xml"),
              "<addon name=\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"/>");
    for (const char* reason :
         {"elements nested deeper than 64 levels", "larger than 1048576 bytes"}) {
        // ignoreMessage also makes each warning required, so the test fails if either skip is not
        // logged.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^XbmcPlugin::readDocument: skipped "
                                                               ".*/addon.xml \\(") +
                                                QLatin1String(reason)));
    }
    // A descriptor naming a script file that does not exist gives state 2 with the descriptor's
    // name and id.
    writeFile(plugins() + QStringLiteral("/noscript/addon.xml"),
              testsupport::addonXml("video.noscript", "No script", "2.0", "main.py"));
    // An empty folder is listed in state 0, while the hidden folder and the plain file below are
    // left out.
    QDir().mkpath(plugins() + QStringLiteral("/empty"));
    writeAddOn(plugins(), QStringLiteral(".hidden"), "x = 1\n");
    writeFile(plugins() + QStringLiteral("/file.txt"), "not an add-on");
    const QString elsewhere = writeAddOn(m_dir->path(), QStringLiteral("elsewhere"), "x = 1\n");
    // A link to a folder outside Plugins is followed and listed under the name its descriptor
    // gives.
    QVERIFY(QFile::link(elsewhere, plugins() + QStringLiteral("/linked")));

    Plugins registry;
    // The order follows folder names without regard to case (A, b, broken, c, deep, empty, huge,
    // linked, noscript), while the shown name comes from the descriptor where one could be read.
    QCOMPARE(names(registry), (QStringList{"A", "b", "broken", "c", "deep", "empty", "huge",
                                           "elsewhere", "No script"}));
    const QList<PluginsNode> nodes = registry.pluginNodes();
    QStringList states;
    for (const PluginsNode& entry : nodes) {
        states << QString::number(entry.stateValue());
    }
    // In the same order: readable add-ons with a script are 3, the descriptor without its script
    // is 2, and every unreadable or empty folder is 0.
    QCOMPARE(states, (QStringList{"3", "3", "0", "3", "0", "0", "0", "3", "2"}));
    // Lookup is by the id in the descriptor, not by the folder name noscript.
    QCOMPARE(registry.findPlugin(QStringLiteral("video.noscript"))->name(),
             QStringLiteral("No script"));
    QCOMPARE(nodes.at(1).path, plugins() + QStringLiteral("/b"));
    QCOMPARE(registry.pluginAt(0, true), static_cast<BasePlugin*>(registry.rootPlugin()));
    QCOMPARE(registry.pluginAt(0, false)->name(), QStringLiteral("A"));
    // Indexes past either end give null rather than wrapping or clamping.
    QVERIFY(registry.pluginAt(registry.pluginCount(), false) == nullptr);
    QVERIFY(registry.pluginAt(-1, false) == nullptr);
}

void AddonsRegistryTest::missingAddOnFolderIsCreated()
{
    QVERIFY(!QFileInfo::exists(plugins()));
    // The debug line must be logged; the registry then creates the folder and lists nothing.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("Cannot find plugins directory: ") + plugins()));
    Plugins registry;
    QVERIFY(QFileInfo(plugins()).isDir());
    QCOMPARE(registry.pluginCount(), 0);
}

void AddonsRegistryTest::managerStates()
{
    PluginsNode empty;
    // A node taken from no plugin is NotValid with an empty name.
    empty.setFromPlugin(nullptr);
    QCOMPARE(empty.stateValue(), int(PluginsNode::NotValid));
    QVERIFY(empty.name.isEmpty());
    PluginsNode typeless = node(QStringLiteral("n"), QStringLiteral("/p"));
    // All other fields are valid here, so the empty type alone makes the node NotValid.
    typeless.type.clear();
    QCOMPARE(typeless.stateValue(), int(PluginsNode::NotValid));
    // Nodes with different names but the same path compare equal.
    QVERIFY(node("a", "/same") == node("b", "/same"));
}

void AddonsRegistryTest::activationOneAtATime()
{
    writeAddOn(plugins(), QStringLiteral("first"), testsupport::kListingScript);
    writeAddOn(plugins(), QStringLiteral("failing"), "raise ValueError('no')\n");
    Plugins registry;
    QSignalSpy begun(&registry, &PluginsGui::beginActivation);
    QSignalSpy ended(&registry, &PluginsGui::endActivation);

    // A successful activation makes the add-on the global currentPlugin, and its first level is
    // listed at once.
    QVERIFY(registry.activatePlugin(QStringLiteral("first")));
    QCOMPARE(currentPlugin, registry.findPlugin(QStringLiteral("first")));
    QCOMPARE(rows(dynamic_cast<BaseNavigationPlugin*>(currentPlugin)),
             (QStringList{"Films", "Series", "Trailer"}));

    // A failed activation leaves no current plugin, not even the one activated before, and keeps
    // the exception's message as lastError.
    QVERIFY(!registry.activatePlugin(QStringLiteral("failing")));
    QVERIFY(currentPlugin == nullptr);
    QCOMPARE(registry.findPlugin(QStringLiteral("failing"))->lastError(), QStringLiteral("no"));

    // An unknown id fails as well and still emits a begin and end pair, so three attempts give
    // three of each.
    QVERIFY(!registry.activatePlugin(QStringLiteral("nobody")));
    QVERIFY(currentPlugin == nullptr);
    QCOMPARE(begun.size(), 3);
    QCOMPARE(ended.size(), 3);

    // The reserved id ROOT activates the list of add-ons itself.
    QVERIFY(registry.activatePlugin(QStringLiteral("ROOT")));
    QVERIFY(currentPlugin == registry.rootPlugin());
    QVERIFY(registry.deactivatePlugin());
    QVERIFY(currentPlugin == nullptr);
    QVERIFY(!registry.deactivatePlugin()); // nothing was active
}

void AddonsRegistryTest::rootListsTheAddOns()
{
    writeAddOn(plugins(), QStringLiteral("one"), "x = 1\n");
    writeAddOn(plugins(), QStringLiteral("two"), "x = 1\n");
    writeAddOn(plugins(), QStringLiteral("three"), "x = 1\n");
    Plugins registry;
    // With flags 0 the add-on stays registered but is left out of the root list and, in
    // menuEntries, of the menu.
    registry.findPlugin(QStringLiteral("three"))->setFlags(0); // cannot be browsed
    RootPlugin* root = registry.rootPlugin();
    QCOMPARE(root->name(), QStringLiteral("Select Add On"));
    QVERIFY(registry.findPlugin(QStringLiteral("ROOT")) == root);

    QVERIFY(registry.activatePlugin(QStringLiteral("ROOT")));
    QCOMPARE(rows(root), (QStringList{"one", "two"}));
    QCOMPARE(root->itemType(0), CategoryType::kAddOn);
    QSignalSpy selected(root, &RootPlugin::pluginSelected);
    // Picking row 1 emits pluginSelected with that add-on's id; the root never descends, so its
    // depth stays 0.
    QVERIFY(root->navigate(nullptr, 1, true));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().first().toString(), QStringLiteral("two"));
    // With two rows, index 2 and index -1 are both out of range, so they select nothing and return
    // false.
    QVERIFY(!root->navigate(nullptr, 2, true));
    QVERIFY(!root->navigate(nullptr, -1, true));
    QCOMPARE(root->depth(), 0);

    // Each activation lists afresh, after the previous one was left.
    QVERIFY(registry.activatePlugin(QStringLiteral("ROOT")));
    QCOMPARE(rows(root), (QStringList{"one", "two"}));
    QVERIFY(root->icon(5).isNull());
    QVERIFY(!root->icon(-1).isNull());
}

void AddonsRegistryTest::pickedAddOnIsTheOneThatRuns_data()
{
    // Each folder entry holds three fields joined by a vertical bar: folder name, id and shown
    // name.
    QTest::addColumn<QStringList>("folders"); // folder|id|name
    QTest::addColumn<int>("generated");       // more add-ons, each id and name its folder's
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("logged"); // the line that leaves a folder out, empty for none

    // Of two folders with one id only the first by folder order is kept, and the second is named
    // in a warning.
    QTest::newRow("two folders, one id")
        << QStringList{"first|video.same|First", "second|video.same|Second"} << 0
        << QStringList{"First"}
        << R"(^Plugins::scanPlugins: add-on folder .*/second left out: its id "video\.same" is )"
           R"(that of .*/first$)";
    // ROOT is reserved for the list of add-ons, so a folder declaring it is left out.
    QTest::newRow("the id of the list of add-ons")
        << QStringList{"plain|plain|Plain", "rooted|ROOT|Rooted"} << 0 << QStringList{"Plain"}
        << R"(^Plugins::scanPlugins: add-on folder .*/rooted left out: its id "ROOT" is that of )"
           R"(the list of add-ons$)";
    // An id is only a name: never a path.
    QTest::newRow("an id with ../")
        << QStringList{"climber|../outside|Climber", "plain|plain|Plain"} << 0
        << QStringList{"Climber", "Plain"} << "";
    // Zero-padding to four digits (addon-0000 to addon-1999) makes folder order and numeric order
    // agree, so the expected list is just this sequence.
    QStringList many;
    for (int i = 0; i < 2000; ++i) {
        many << QStringLiteral("addon-%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    QTest::newRow("2,000 add-ons") << QStringList() << 2000 << many << "";
}

void AddonsRegistryTest::pickedAddOnIsTheOneThatRuns()
{
    QFETCH(QStringList, folders);
    QFETCH(int, generated);
    QFETCH(QString, logged);

    // Generated folders reuse one name as folder, id and shown name, for example addon-0042 three
    // times.
    for (int i = 0; i < generated; ++i) {
        const QString name = QStringLiteral("addon-%1").arg(i, 4, 10, QLatin1Char('0'));
        folders << QStringList{name, name, name}.join(QLatin1Char('|'));
    }
    // Each script lists one entry: the name its own folder declares.
    for (const QString& folder : folders) {
        const QStringList parts = folder.split(QLatin1Char('|'));
        const QString path = plugins() + QLatin1Char('/') + parts.at(0);
        writeFile(path + QStringLiteral("/addon.xml"),
                  testsupport::addonXml(parts.at(1), parts.at(2), QStringLiteral("1.0")));
        // The script's single entry carries the declared name, so a listing shows which add-on's
        // script actually ran.
        writeFile(path + QStringLiteral("/default.py"),
                  "import xbmcgui, xbmcplugin\n"
                  "xbmcplugin.addDirectoryItem(0, 'http://127.0.0.1:1/', xbmcgui.ListItem('" +
                      parts.at(2).toUtf8() + "'))\n");
    }
    // An empty pattern means no warning is expected for the row.
    if (!logged.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    }
    Plugins registry;
    QTEST(names(registry), "listed");

    // The menu answers the id of the entry picked: the first and the last
    // entry each run their own script.
    QMenu menu;
    registry.fillPluginsMenu(&menu, false);
    const QList<QAction*> entries = menu.actions();
    // The first and last menu entries, for example addon-0000 and addon-1999, each must activate
    // by the id in the action and list exactly their own label.
    for (const QAction* entry : {entries.first(), entries.last()}) {
        QVERIFY(registry.activatePlugin(PluginsGui::menuResult(entry).id));
        QCOMPARE(rows(dynamic_cast<BaseNavigationPlugin*>(currentPlugin)),
                 QStringList{entry->text()});
    }
}

void AddonsRegistryTest::menuEntries_data()
{
    QTest::addColumn<bool>("withAddOns");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QStringList>("entries");
    // Only a full menu ends with the management entries; a registry without add-ons shows one
    // placeholder entry instead of a list.
    const QStringList management{"-", "Manage addons", "Install an addon... (off)"};
    QTest::newRow("none") << false << false << QStringList{"No addons installed (off)"};
    QTest::newRow("none, full") << false << true
                                << QStringList{"No addons installed (off)"} + management;
    // gamma is written too but its flags are set to 0 in the test, so only Alpha and beta appear,
    // ordered without regard to case.
    QTest::newRow("add-ons") << true << false << QStringList{"Alpha", "beta"};
    QTest::newRow("add-ons, full") << true << true << QStringList{"Alpha", "beta"} + management;
}

void AddonsRegistryTest::menuEntries()
{
    QFETCH(bool, withAddOns);
    QFETCH(bool, full);
    if (withAddOns) {
        writeAddOn(plugins(), QStringLiteral("Alpha"), "x = 1\n");
        writeAddOn(plugins(), QStringLiteral("beta"), "x = 1\n");
        writeAddOn(plugins(), QStringLiteral("gamma"), "x = 1\n");
    }
    Plugins registry;
    if (withAddOns) {
        registry.findPlugin(QStringLiteral("gamma"))->setFlags(0);
    }
    QMenu menu;
    registry.fillPluginsMenu(&menu, full);
    QTEST(::menuEntries(&menu), "entries");
    // The add-on entry carries code AddOn, its id and an icon; the manage entry carries code
    // Manage.
    for (QAction* action : menu.actions()) {
        const PluginsMenuResult result = PluginsGui::menuResult(action);
        if (action->text() == QLatin1String("beta")) {
            QCOMPARE(result.code, int(PluginsMenuResult::AddOn));
            QCOMPARE(result.id, QStringLiteral("beta"));
            QVERIFY(!action->icon().isNull());
        } else if (action->text() == QLatin1String("Manage addons")) {
            QCOMPARE(result.code, int(PluginsMenuResult::Manage));
        }
    }
    // A null action maps to Nothing, so a closed menu yields no choice.
    QCOMPARE(PluginsGui::menuResult(nullptr).code, int(PluginsMenuResult::Nothing));
}

void AddonsRegistryTest::menuChoosesAnAddOn()
{
    writeAddOn(plugins(), QStringLiteral("one"), "x = 1\n");
    writeAddOn(plugins(), QStringLiteral("two"), "x = 1\n");
    Plugins registry;
    QWidget parent;
    // The handler is registered before showPluginsMenu blocks on the menu; the call returns the id
    // of the entry picked.
    whenMenuShown(this, [](QMenu* menu) { chooseMenuEntry(menu, QStringLiteral("two")); });
    QCOMPARE(registry.showPluginsMenu(&parent, true, QPoint(10, 10)), QStringLiteral("two"));
    // A menu closed without a choice returns an empty string.
    whenMenuShown(this, [](QMenu* menu) { menu->close(); });
    QCOMPARE(registry.showPluginsMenu(&parent, true, QPoint(10, 10)), QString());
}

void AddonsRegistryTest::managerRemovesFromTheMenu()
{
    const QString keep = writeAddOn(plugins(), QStringLiteral("keep"), "x = 1\n");
    const QString drop = writeAddOn(plugins(), QStringLiteral("drop"), "x = 1\n");
    Plugins registry;
    QSignalSpy reloaded(&registry, &Plugins::pluginsReloaded);
    QWidget parent;
    // Handles the manager dialog opened by the Manage addons entry: drop sorts before keep, so row
    // 0 is removed and OK confirms it.
    testsupport::ModalWatcher user({[](QDialog* dialog) {
        auto* manager = qobject_cast<PluginsManagerGui*>(dialog);
        QVERIFY(manager != nullptr);
        auto* table = manager->findChild<QTableWidget*>(QStringLiteral("tvPlugins"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("drop"));
        table->selectRow(0);
        manager->findChild<QToolButton*>(QStringLiteral("btRemove"))->click();
        manager->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }});
    whenMenuShown(this,
                  [](QMenu* menu) { chooseMenuEntry(menu, QStringLiteral("Manage addons")); });
    // Manage is not an add-on, so no id comes back; confirming triggers one reload, deletes drop's
    // folder and keeps keep.
    QCOMPARE(registry.showPluginsMenu(&parent, true, QPoint(10, 10)), QString());
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(names(registry), QStringList{"keep"});
    QVERIFY(!QFileInfo::exists(drop));
    QVERIFY(QFileInfo::exists(keep));
}

void AddonsRegistryTest::removal()
{
    writeAddOn(plugins(), QStringLiteral("plain"), "x = 1\n");
    const QString elsewhere = writeAddOn(m_dir->path(), QStringLiteral("elsewhere"), "x = 1\n");
    QVERIFY(QFile::link(elsewhere, plugins() + QStringLiteral("/linked")));
    // A link inside an add-on leads out as well: only the link goes.
    const QString outsideFile = m_dir->path() + QStringLiteral("/precious.txt");
    writeFile(outsideFile, "keep me");
    QVERIFY(QFile::link(outsideFile, plugins() + QStringLiteral("/plain/link.txt")));
    QVERIFY(QFile::link(elsewhere, plugins() + QStringLiteral("/plain/linkdir")));

    Plugins registry;
    QSignalSpy removed(&registry, &Plugins::pluginsRemoved);
    QSignalSpy failed(&registry, &Plugins::removalFailed);
    // plain holds links out of Plugins and linked is itself a link; each goes without touching the
    // files or folders it points to.
    registry.removePlugins(
        {plugins() + QStringLiteral("/plain"), plugins() + QStringLiteral("/linked")});
    QCOMPARE(registry.pluginCount(), 0);
    QVERIFY(!QFileInfo::exists(plugins() + QStringLiteral("/plain")));
    QVERIFY(!QFileInfo(plugins() + QStringLiteral("/linked")).isSymLink());
    QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/default.py")));
    QVERIFY(QFileInfo::exists(outsideFile));
    // One pluginsRemoved covers the whole batch, and no failure is reported.
    QCOMPARE(removed.size(), 1);
    QVERIFY(failed.isEmpty());

    // Folders that are not add-on folders are refused, and the user is told.
    const QString marker = writeAddOn(m_dir->path(), QStringLiteral("other"), "x = 1\n");
    writeAddOn(plugins(), QStringLiteral("stays"), "x = 1\n");
    registry.reloadPlugins();
    // A folder outside Plugins, Plugins itself, a path that resolves to Plugins through .., and a
    // missing path inside Plugins.
    const QStringList refused{m_dir->path() + QStringLiteral("/other"), plugins(),
                              plugins() + QStringLiteral("/stays/.."),
                              plugins() + QStringLiteral("/missing-but-inside")};
    QWidget parent;
    whenMenuShown(this, [](QMenu* menu) { menu->close(); });
    registry.showPluginsMenu(&parent, false, QPoint()); // the dialog parent
    QString told;
    // Records the text of the message dialog, or a placeholder if it has no such label, and
    // dismisses it so removePlugins can return.
    testsupport::ModalWatcher user({[&told](QDialog* dialog) {
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("labelText"));
        told = text != nullptr ? text->text() : QStringLiteral("shown");
        dialog->reject();
    }});
    registry.removePlugins(refused);
    QCOMPARE(failed.size(), 1);
    // Only the first three paths are reported as refused; the missing path inside Plugins is not
    // among them.
    QCOMPARE(failed.first().first().toStringList(), refused.mid(0, 3));
    QVERIFY(!told.isEmpty());
    // Nothing outside Plugins is deleted and the remaining add-on survives the attempt.
    QVERIFY(QFileInfo::exists(marker));
    QCOMPARE(names(registry), QStringList{"stays"});
}

void AddonsRegistryTest::managerDialog()
{
    PluginsManagerGui manager(nullptr);
    auto* table = manager.findChild<QTableWidget*>(QStringLiteral("tvPlugins"));
    auto* remove = manager.findChild<QToolButton*>(QStringLiteral("btRemove"));
    auto* install = manager.findChild<QToolButton*>(QStringLiteral("btInstall"));
    // The install button starts disabled with a tooltip, and the extra label is hidden.
    QVERIFY(!install->isEnabled());
    QCOMPARE(install->toolTip(), QStringLiteral("Coming soon!"));
    QVERIFY(manager.findChild<QLabel*>(QStringLiteral("label"))->isHidden());
    QCOMPARE(manager.windowTitle(), QStringLiteral("Manage"));

    PluginsNode hidden = node(QStringLiteral("no path"), QString());
    // A node without a path gets no row, so four nodes give three rows and C lands in row 2.
    manager.addPlugins({node("A", "/p/a"), node("B", "/p/b"), hidden, node("C", "/p/c")});
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("C"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("1.0"));
    // Remove is enabled only while a row is selected.
    QVERIFY(!remove->isEnabled());

    QSignalSpy removals(&manager, &PluginsManagerGui::onRemovePlugins);
    QSignalSpy allGone(&manager, &PluginsManagerGui::allPluginsRemoved);
    table->selectRow(2);
    QVERIFY(remove->isEnabled());
    remove->click();
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(!remove->isEnabled());
    // Switching to multiple selection lets both remaining rows be removed with one click.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(0);
    table->selectRow(1);
    remove->click();
    QCOMPARE(table->rowCount(), 0);
    // installed() still holds the pathless node, and allPluginsRemoved is not emitted.
    QCOMPARE(manager.installed().size(), 1); // the node without a folder stays
    QVERIFY(allGone.isEmpty());
    QVERIFY(removals.isEmpty()); // proposals until OK
    manager.accept();
    QCOMPARE(removals.size(), 1);
    // Paths arrive in the order they were removed: C first, then A and B.
    QCOMPARE(removals.first().first().toStringList(), (QStringList{"/p/c", "/p/a", "/p/b"}));
}

void AddonsRegistryTest::managerRemovingEverything()
{
    PluginsManagerGui manager(nullptr);
    manager.addPlugins({node("A", "/p/a")});
    QSignalSpy removals(&manager, &PluginsManagerGui::onRemovePlugins);
    QSignalSpy allGone(&manager, &PluginsManagerGui::allPluginsRemoved);
    auto* table = manager.findChild<QTableWidget*>(QStringLiteral("tvPlugins"));
    table->selectRow(0);
    manager.findChild<QToolButton*>(QStringLiteral("btRemove"))->click();
    QCOMPARE(allGone.size(), 1); // at once, before OK
    // Rejecting the dialog discards the proposed removals, so onRemovePlugins never fires.
    manager.reject();
    QVERIFY(removals.isEmpty());

    PluginsManagerGui untouched(nullptr);
    QSignalSpy none(&untouched, &PluginsManagerGui::onRemovePlugins);
    // Accepting with nothing removed emits nothing.
    untouched.accept();
    QVERIFY(none.isEmpty());
}

QTEST_MAIN(AddonsRegistryTest)
#include "tst_registry.moc"
