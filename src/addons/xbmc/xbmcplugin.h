#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "basenavigationplugin.h"
#include "xbmc/xbmcitemrecord.h"
#include "xbmc/xbmcsettingrecord.h"

class QDomElement;
class XbmcThread;

// One installed XBMC add-on: a folder with addon.xml, a Python script, an
// optional resources/lib, an English string table and settings. Its entries
// come from running the script; the script hands them over through the
// sinks below, on its own thread, while the GUI thread waits for the run.
class XbmcPlugin : public BaseNavigationPlugin
{
public:
    XbmcPlugin(const QString& path, const QString& name, const QString& id);
    ~XbmcPlugin() override;

    void setPath(const QString& path) override;
    // Reads strings and settings and runs the script for the root listing,
    // until that succeeds once.
    bool activate() override;
    // Refused while the script runs.
    bool deactivate() override;
    QUrl itemUrl(int index, bool resolve) override;

    // True from the start of a run to its end, its wait included.
    bool isScriptRunning() const { return m_running; }
    // Runs of any add-on in progress.
    static int runsInProgress();
    // Runs the script for a plugin URL and waits; true when it left no error.
    bool runScript(const QString& url);
    QString scriptFile() const { return m_scriptFile; }

    // The profile folder all add-ons share, ending with a separator.
    static QString profilePath();
    // sys.argv of a run for a plugin URL of the add-on in that folder.
    static QStringList scriptArguments(const QString& folder, const QString& url);

    // Sinks, called on the script thread.
    bool addItem(int handle, const XbmcItemRecord* item, int totalItems);
    void setResolvedUrl(const QString& url);
    const XbmcSettingRecord& setting(const QString& id) const;
    void setSetting(const XbmcSettingRecord& record);
    QString localizedString(int id) const;

private:
    void readAddonXml();
    void readStrings();
    void readSettings();
    void readSettingsFile();
    bool parseSetting(const QDomElement& element);

    bool m_activated = false;
    int m_resolveIndex = -1;
    QString m_scriptFile = QStringLiteral("default.py");
    QMap<int, QString> m_strings;
    QList<XbmcSettingRecord*> m_settings;
    // Ids whose value a script set: a later reading of settings.xml keeps it.
    QSet<QString> m_setByScript;
    XbmcThread* m_thread = nullptr;
    bool m_running = false;
};
