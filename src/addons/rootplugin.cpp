#include "rootplugin.h"

#include "translation/tr.h"
#include "translation/uitexts.h"

RootPlugin::RootPlugin(QList<BasePlugin*>* plugins)
    : BasePlugin(QStringLiteral("ROOT"), QStringLiteral("ROOT"), QString(),
                 QIcon(QStringLiteral(":/plugins_bulb.png")), 0)
    , m_plugins(plugins)
{
    utilities::Tr::bind(this, &BasePlugin::setName, uitext::RootPlugin::kRootName);
}

void RootPlugin::setName(const QString& name)
{
    if (name == BasePlugin::name()) {
        return;
    }
    BasePlugin::setName(name);
    emit onPluginNameChanged(id());
}
