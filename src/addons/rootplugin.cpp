/*
 * Presents the registry's add-ons as one listing: each call re-filters the shared list to
 * navigable add-ons, so reloads show without notice. activate() fills the items with one entry per
 * add-on and deactivate() clears them. Navigating back hands out those items; navigating forward
 * only emits pluginSelected with the chosen add-on's id. The name follows the translation binding
 * and signals when it really changes.
 */
#include "rootplugin.h"

#include "translation/tr.h"
#include "translation/uitexts.h"

RootPlugin::RootPlugin(QList<BasePlugin*>* plugins)
    : BaseNavigationPlugin(QStringLiteral("ROOT"), QStringLiteral("ROOT"), QString(),
                           QIcon(QStringLiteral(":/plugins_bulb.png")), 0)
    , m_plugins(plugins)
{
    setHasScript(true);
    utilities::Tr::bind(this, &BasePlugin::setName, uitext::RootPlugin::kRootName);
}

QList<BasePlugin*> RootPlugin::listedPlugins() const
{
    QList<BasePlugin*> listed;
    if (m_plugins != nullptr) {
        for (BasePlugin* plugin : *m_plugins) {
            if ((plugin->flags() & kNavigable) != 0) {
                listed.append(plugin);
            }
        }
    }
    return listed;
}

QIcon RootPlugin::icon(int index) const
{
    // Index -1 asks for the root's own icon; other indices count navigable add-ons only.
    if (index == -1) {
        return BaseNavigationPlugin::icon(-1);
    }
    const QList<BasePlugin*> listed = listedPlugins();
    return index >= 0 && index < listed.size() ? listed.at(index)->icon(-1) : QIcon();
}

bool RootPlugin::activate()
{
    for (const BasePlugin* plugin : listedPlugins()) {
        // Appends without clearing; deactivate() empties the items, and PluginsGui::activatePlugin
        // always deactivates the active add-on first.
        appendItem(CategoryNode{plugin->name(), CategoryType::kAddOn});
    }
    return true;
}

bool RootPlugin::deactivate()
{
    clearItems();
    return true;
}

void RootPlugin::setName(const QString& name)
{
    // An unchanged name, for example a rebinding to the same language, emits nothing.
    if (name == BasePlugin::name()) {
        return;
    }
    BasePlugin::setName(name);
    emit onPluginNameChanged(id());
}

bool RootPlugin::navigate(QList<CategoryNode>* out, int index, bool forward)
{
    if (!forward) {
        if (out != nullptr) {
            *out = items();
        }
        return true;
    }
    const QList<BasePlugin*> listed = listedPlugins();
    // The index counts navigable add-ons in the same order that activate() listed them.
    if (index < 0 || index >= listed.size()) {
        return false;
    }
    emit pluginSelected(listed.at(index)->id());
    return true;
}
