#pragma once

#include <QIcon>
#include <QList>
#include <QString>

class BaseChannel;

// One add-on of the add-on model; not a QObject.
class BasePlugin
{
public:
    // Bit of flags(): the add-on can be browsed.
    static constexpr int kNavigable = 0x01;

    BasePlugin(const QString& type, const QString& id, const QString& name, const QIcon& icon,
               int flags);
    virtual ~BasePlugin() = 0;

    BasePlugin(const BasePlugin&) = delete;
    BasePlugin& operator=(const BasePlugin&) = delete;

    // The add-on folder; the name becomes the folder's name when it has none.
    virtual void setPath(const QString& path);
    virtual QString name() const;
    // -1: the add-on's own icon.
    virtual QIcon icon(int index) const;
    virtual QString version() const;
    virtual bool activate();
    virtual bool deactivate();
    // The error text of the last script run, empty when it succeeded.
    virtual QString lastError() const;
    virtual bool isValid() const;
    virtual bool hasScript() const;
    virtual void setId(const QString& id);
    // The display name.
    virtual void setName(const QString& name);

    const QString& type() const { return m_type; }
    QString id() const { return m_id; }
    QString path() const { return m_path; }
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    void setVersion(const QString& version) { m_version = version; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    // Invalid also means without a script; a script makes the add-on valid.
    void setValid(bool valid);
    void setHasScript(bool hasScript);
    void setLastError(const QString& error) { m_lastError = error; }

    const QList<BaseChannel*>& channels() const { return m_channels; }
    int channelCount() const { return m_channels.size(); }
    BaseChannel* channelAt(int index) const;
    // Takes ownership; a null channel is ignored.
    void addChannel(BaseChannel* channel);
    void deleteChannels();

private:
    QString m_type;
    QString m_id;
    QString m_name;
    QIcon m_icon;
    QString m_path;
    QString m_version;
    bool m_isValid = false;
    bool m_hasScript = false;
    int m_flags;
    QString m_lastError;
    QList<BaseChannel*> m_channels;
};

// The active add-on (or the list of add-ons), null when none. Only the
// add-on registry sets it; the emulated Python modules work on it.
extern BasePlugin* currentPlugin;
