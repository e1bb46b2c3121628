#pragma once

#include <QList>
#include <QObject>

#include "baseplugin.h"

// The root entry of the add-on list. Its name follows the language: it is
// bound through BasePlugin::setName.
class RootPlugin : public QObject, public BasePlugin
{
    Q_OBJECT

public:
    explicit RootPlugin(QList<BasePlugin*>* plugins);

    void setName(const QString& name) override;

signals:
    void pluginSelected(const QString& id);
    void onPluginNameChanged(const QString& id);

private:
    QList<BasePlugin*>* m_plugins; // the registry's add-ons, not owned
};
