/*
 * Keeps the registry of installed add-ons: Plugins turns each folder of the add-on folder into an
 * XbmcPlugin held in m_plugins, and PluginsGui tracks the one active add-on, builds the add-on
 * menu and opens the manager dialog. The root listing holds a pointer to m_plugins, so every
 * rescan shows up in it. A reload always clears first (signal, deactivate, delete) and then scans.
 * Menu entries carry either an add-on id as a string or a menu code as an unsigned number, and
 * menuResult tells them apart by that type.
 */
#include "registry/plugins.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenu>

#include "manager/pluginsmanagergui.h"
#include "msgdialog.h"
#include "pluginsdirectory.h"
#include "translation/uitexts.h"
#include "utilities/utilities.h"
#include "xbmc/xbmcplugin.h"

void PluginsNode::setFromPlugin(const BasePlugin* plugin)
{
    // A null add-on resets every field, so the node's state falls back to NotValid.
    if (plugin == nullptr) {
        *this = PluginsNode();
        return;
    }
    name = plugin->name();
    version = plugin->version();
    type = plugin->type();
    path = plugin->path();
    // Invalid wins over having a script: an invalid add-on with a script is still NotValid.
    state = !plugin->isValid()    ? NotValid
            : plugin->hasScript() ? ValidWithScript
                                  : ValidWithoutScript;
}

// The root listing gets the address of m_plugins, not a copy, so it always sees the current
// add-ons; the root itself is never in m_plugins.
PluginsGui::PluginsGui()
    : m_root(&m_plugins)
{
    currentPlugin = nullptr;
}

PluginsGui::~PluginsGui()
{
    // Deactivates before deleting, because currentPlugin may point into m_plugins.
    deactivatePlugin();
    qDeleteAll(m_plugins);
}

bool PluginsGui::isScriptRunning()
{
    return XbmcPlugin::runsInProgress() > 0;
}

BasePlugin* PluginsGui::pluginAt(int index, bool withRoot) const
{
    if (withRoot) {
        if (index == 0) {
            // The root is a member of this object, so the const method has to cast away const to
            // hand it out.
            return const_cast<RootPlugin*>(&m_root);
        }
        // Example with withRoot: index 0 gives the root, index 1 gives m_plugins[0]; anything past
        // the end, or below 0, gives null.
        --index;
    }
    return index >= 0 && index < m_plugins.size() ? m_plugins.at(index) : nullptr;
}

BasePlugin* PluginsGui::findPlugin(const QString& id) const
{
    // The root id is checked first; scanPlugins keeps any folder with that id out of m_plugins, so
    // it never shadows an add-on.
    if (id == m_root.id()) {
        return const_cast<RootPlugin*>(&m_root);
    }
    for (BasePlugin* plugin : m_plugins) {
        if (plugin->id() == id) {
            return plugin;
        }
    }
    return nullptr;
}

bool PluginsGui::deactivatePlugin()
{
    qDebug() << "Deactivating Add-On...";
    bool ok = false;
    // With nothing active this returns false, yet currentPlugin is cleared either way, even when
    // deactivate() fails.
    if (currentPlugin != nullptr) {
        ok = currentPlugin->deactivate();
        qDebug() << QStringLiteral("\"%1\"%2 deactivated")
                        .arg(currentPlugin->name(), ok ? QString() : QStringLiteral(" not"));
    }
    currentPlugin = nullptr;
    return ok;
}

bool PluginsGui::activatePlugin(const QString& id)
{
    emit beginActivation();
    qDebug() << QStringLiteral("Activating Add-On %1...").arg(id);
    // The old add-on is left even when the new id is unknown or fails to activate, so afterwards
    // no add-on may be active.
    deactivatePlugin();
    currentPlugin = findPlugin(id);
    const bool activated = currentPlugin != nullptr && currentPlugin->activate();
    if (activated) {
        qDebug() << QStringLiteral("\"%1\" activated").arg(currentPlugin->name());
    } else {
        // A failed activation leaves no add-on active rather than a half-active one.
        currentPlugin = nullptr;
    }
    emit endActivation();
    return activated;
}

void PluginsGui::fillPluginsMenu(QMenu* menu, bool full) const
{
    if (m_plugins.isEmpty()) {
        // A disabled placeholder with no data; choosing it cannot happen, and menuResult would
        // read it as Nothing.
        menu->addAction(TranslatableText::translate(uitext::PluginsMenu::kNoAddonsInstalled))
            ->setEnabled(false);
    }
    for (const BasePlugin* plugin : m_plugins) {
        // Only add-ons flagged navigable are offered, the same filter the root listing uses.
        if ((plugin->flags() & BasePlugin::kNavigable) == 0) {
            continue;
        }
        QAction* action = menu->addAction(plugin->name());
        // The id is stored as a QString, which is how menuResult recognises an add-on entry.
        action->setData(plugin->id());
        const QIcon icon = plugin->icon(-1);
        if (!icon.isNull()) {
            // The icon is rendered to a 16 by 16 pixmap so every entry gets the same size.
            action->setIcon(QIcon(icon.pixmap(16, 16, QIcon::Normal, QIcon::Off)));
        }
    }
    if (full) {
        menu->addSeparator();
        menu->addAction(TranslatableText::translate(uitext::PluginsMenu::kManageAddons))
            ->setData(uint(PluginsMenuResult::Manage));
        QAction* install =
            menu->addAction(TranslatableText::translate(uitext::PluginsMenu::kInstallAddon));
        // Menu codes are stored as uint so menuResult can tell them from add-on ids; the install
        // entry stays disabled.
        install->setData(uint(PluginsMenuResult::Install));
        install->setEnabled(false);
    }
}

PluginsMenuResult PluginsGui::menuResult(const QAction* chosen)
{
    PluginsMenuResult result;
    // A dismissed menu gives null, which yields code Nothing and an empty id.
    if (chosen == nullptr) {
        return result;
    }
    const QVariant data = chosen->data();
    // Example: the manage entry holds uint 2 and gives code Manage; an entry holding "some.id"
    // gives code AddOn with that id.
    if (data.userType() == QMetaType::UInt) {
        result.code = int(data.toUInt());
    } else if (data.userType() == QMetaType::QString) {
        result.code = PluginsMenuResult::AddOn;
        result.id = data.toString();
    }
    return result;
}

QString PluginsGui::showPluginsMenu(QWidget* parent, bool full, const QPoint& globalPos)
{
    // Kept as the parent for the manager dialog and for removal warnings; removePlugins shows no
    // dialog until a menu has been shown.
    m_dialogParent = parent;
    QMenu menu(parent);
    fillPluginsMenu(&menu, full);
    const PluginsMenuResult result = menuResult(menu.exec(globalPos));
    if (result.code == PluginsMenuResult::AddOn) {
        return result.id;
    }
    // Install and Nothing both end here with an empty string and no action.
    if (result.code == PluginsMenuResult::Manage) {
        showPluginsManager();
    }
    return QString();
}

// The base class opens no dialog; Plugins overrides this.
void PluginsGui::showPluginsManager()
{}

Plugins::Plugins()
{
    reloadPlugins();
}

void Plugins::scanPlugins()
{
    const QString folder = pluginsDirectory();
    // A missing add-on folder is created so that later scans and installs have a place.
    if (!QFileInfo(folder).isDir()) {
        qDebug().noquote() << "Cannot find plugins directory: " + folder;
        QDir().mkpath(folder);
    }
    // Sorted by name ignoring case, so when two folders share an id the one that comes first
    // alphabetically is kept.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                             QDir::Name | QDir::IgnoreCase);
    // Add-ons are picked by id: of folders that declare one id only the first
    // is listed, so that the one picked is the one that runs. The list of
    // add-ons holds its id already.
    QHash<QString, QString> folderOfId{{rootPlugin()->id(), QString()}};
    // Example: folders "A" and "b" both declare id x; "A" is listed and "b" is deleted with a
    // warning that names A's path.
    for (const QFileInfo& entry : entries) {
        auto* plugin = new XbmcPlugin(entry.absoluteFilePath(), entry.fileName(), entry.fileName());
        const auto taken = folderOfId.constFind(plugin->id());
        if (taken != folderOfId.constEnd()) {
            // The root id maps to an empty path, which stands for the list of add-ons in the
            // warning.
            const QString holder = taken->isEmpty() ? QStringLiteral("the list of add-ons")
                                                    : QDir::toNativeSeparators(*taken);
            qWarning().noquote() << QStringLiteral("Plugins::scanPlugins: add-on folder %1 left "
                                                   "out: its id \"%2\" is that of %3")
                                        .arg(QDir::toNativeSeparators(plugin->path()), plugin->id(),
                                             holder);
            delete plugin;
            continue;
        }
        folderOfId.insert(plugin->id(), plugin->path());
        m_plugins.append(plugin);
    }
}

void Plugins::clearPlugins()
{
    // Emitted before anything is deleted, so listeners can drop their add-on pointers while those
    // pointers are still valid.
    emit pluginsRemoved();
    deactivatePlugin();
    qDeleteAll(m_plugins);
    // Cleared after deleting, so the list never holds freed pointers across the following scan.
    m_plugins.clear();
}

void Plugins::reloadPlugins()
{
    clearPlugins();
    scanPlugins();
    emit pluginsReloaded();
}

QList<PluginsNode> Plugins::pluginNodes() const
{
    QList<PluginsNode> nodes;
    // One node per listed add-on in scan order; the root is not included.
    for (const BasePlugin* plugin : m_plugins) {
        PluginsNode node;
        node.setFromPlugin(plugin);
        nodes.append(node);
    }
    return nodes;
}

void Plugins::removePlugins(const QStringList& folders)
{
    const QString addOnFolder = QDir::cleanPath(pluginsDirectory());
    QStringList failed;
    for (const QString& folder : folders) {
        // Only a folder directly inside the add-on folder, by its own name.
        const QFileInfo entry(QDir::cleanPath(folder));
        // Example: with add-on folder /x/addons, /x/addons/foo/ is cleaned to /x/addons/foo and
        // accepted; /x/addons/foo/bar and /x/addons itself are refused because their parent folder
        // differs.
        const bool inside = QDir::cleanPath(entry.absolutePath()) == addOnFolder &&
                            !entry.fileName().isEmpty() && entry.fileName() != QLatin1String("..");
        // A refused path is reported as failed without any attempt to remove it.
        if (!inside || !utilities::removeDirectory(entry.absoluteFilePath())) {
            qWarning() << "Plugins::removePlugins: cannot remove" << folder;
            failed.append(folder);
        }
    }
    // Reloads even when every removal failed, since a partial removal may have changed a folder.
    reloadPlugins();
    if (failed.isEmpty()) {
        return;
    }
    emit removalFailed(failed);
    if (m_dialogParent != nullptr) {
        QStringList shown;
        for (const QString& folder : failed) {
            // The dialog text is HTML joined with <br/>, so each path is escaped first.
            shown.append(QDir::toNativeSeparators(folder).toHtmlEscaped());
        }
        MsgDialog::warning(m_dialogParent,
                           TranslatableText::translate(uitext::PluginsManager::kError),
                           tr("These add-on folders could not be removed completely:<br/>%1")
                               .arg(shown.join(QStringLiteral("<br/>"))),
                           QDialogButtonBox::Ok);
    }
}

void Plugins::onAllPluginsRemoved()
{
    emit allPluginsRemoved();
}

void Plugins::showPluginsManager()
{
    PluginsManagerGui manager(m_dialogParent);
    // The dialog is modal and lives on the stack, so these connections end with it; a removal
    // rescans while exec() is still running.
    connect(&manager, &PluginsManagerGui::onRemovePlugins, this, &Plugins::removePlugins);
    connect(&manager, &PluginsManagerGui::allPluginsRemoved, this, &Plugins::onAllPluginsRemoved);
    // The manager gets a snapshot of the nodes as they are when it opens.
    manager.addPlugins(pluginNodes());
    manager.exec();
}
