#pragma once

#include <QIcon>
#include <QString>

// One add-on of the add-on model; not a QObject.
class BasePlugin
{
public:
    BasePlugin(const QString& type, const QString& id, const QString& name, const QIcon& icon,
               int flags);
    virtual ~BasePlugin() = 0;

    virtual QString name() const;
    // The display name.
    virtual void setName(const QString& name);

    const QString& type() const { return m_type; }
    QString id() const { return m_id; }
    int flags() const { return m_flags; }

private:
    QString m_type;
    QString m_id;
    QString m_name;
    QIcon m_icon;
    int m_flags;
};
