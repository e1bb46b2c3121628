#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "rootplugin.h"

class BasePlugin;
class QAction;
class QMenu;
class QWidget;

// An add-on as the manager dialog shows it.
struct PluginsNode
{
    enum State { NotValid = 0, ValidWithoutScript = 2, ValidWithScript = 3 };

    QString name;
    QString type;
    QString path;
    QString version;
    int state = NotValid;

    void setFromPlugin(const BasePlugin* plugin);
    // NotValid for a node without a type.
    int stateValue() const { return type.isEmpty() ? NotValid : state; }
    bool operator==(const PluginsNode& other) const { return path == other.path; }
};

// What the add-on menu gave.
struct PluginsMenuResult
{
    enum Code { Nothing = 0, AddOn = 1, Manage = 2, Install = 3 };

    int code = Nothing;
    QString id;
};

// Which add-on is active, the add-on menu and the list of add-ons. Owns the
// add-ons and the root listing.
class PluginsGui : public QObject
{
    Q_OBJECT

public:
    PluginsGui();
    ~PluginsGui() override;

    // The one guard of the add-on interface: true while an add-on script
    // runs. Nothing may then start a run, change the active add-on or touch
    // a listing; every control asks here.
    static bool isScriptRunning();

    int pluginCount() const { return m_plugins.size(); }
    // With withRoot, index 0 is the list of add-ons and the add-ons follow.
    BasePlugin* pluginAt(int index, bool withRoot) const;
    BasePlugin* findPlugin(const QString& id) const;
    RootPlugin* rootPlugin() { return &m_root; }

    // Leaves the active add-on, makes the add-on with that id active and
    // activates it (its first script run happens here).
    bool activatePlugin(const QString& id);
    bool deactivatePlugin();

    // Shows the add-on menu and answers the chosen add-on's id; "Manage
    // addons" opens the manager dialog. Empty when no add-on was chosen.
    QString showPluginsMenu(QWidget* parent, bool full, const QPoint& globalPos);
    // The menu's entries, and what a chosen entry means.
    void fillPluginsMenu(QMenu* menu, bool full) const;
    static PluginsMenuResult menuResult(const QAction* chosen);

signals:
    void beginActivation();
    void endActivation();

protected:
    virtual void showPluginsManager();

    QWidget* m_dialogParent = nullptr;
    QList<BasePlugin*> m_plugins;

private:
    RootPlugin m_root;
};

// The registry of installed add-ons: one XBMC add-on per folder of the
// add-on folder, scanned at construction and after removals.
class Plugins : public PluginsGui
{
    Q_OBJECT

public:
    Plugins();

    void reloadPlugins();
    QList<PluginsNode> pluginNodes() const;

signals:
    void pluginsReloaded();
    void pluginsRemoved();
    void allPluginsRemoved();
    // Folders that could not be removed (the user has been told).
    void removalFailed(const QStringList& folders);

public slots:
    // Removes add-on folders inside the add-on folder (a link is removed
    // itself, never what it points to) and scans again.
    void removePlugins(const QStringList& folders);
    void onAllPluginsRemoved();

protected:
    void showPluginsManager() override;

private:
    void scanPlugins();
    void clearPlugins();
};

Q_DECLARE_METATYPE(PluginsNode)
Q_DECLARE_METATYPE(QList<PluginsNode>)
