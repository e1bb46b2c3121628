#pragma once

#include <QList>
#include <QObject>

#include "basenavigationplugin.h"

// The list of installed add-ons as a listing of its own: one entry per
// add-on that can be browsed. Choosing an entry asks for that add-on
// (pluginSelected); the root's own depth never changes. Its name follows the
// language: it is bound through BasePlugin::setName.
class RootPlugin : public QObject, public BaseNavigationPlugin
{
    Q_OBJECT

public:
    explicit RootPlugin(QList<BasePlugin*>* plugins);

    QIcon icon(int index) const override;
    // Lists the add-ons afresh.
    bool activate() override;
    bool deactivate() override;
    void setName(const QString& name) override;
    bool navigate(QList<CategoryNode>* out, int index, bool forward) override;

signals:
    void pluginSelected(const QString& id);
    void onPluginNameChanged(const QString& id);

private:
    QList<BasePlugin*> listedPlugins() const;

    QList<BasePlugin*>* m_plugins; // the registry's add-ons, not owned
};
