#include "baseplugin.h"

BasePlugin::BasePlugin(const QString& type, const QString& id, const QString& name,
                       const QIcon& icon, int flags)
    : m_type(type)
    , m_id(id)
    , m_name(name)
    , m_icon(icon)
    , m_flags(flags)
{}

BasePlugin::~BasePlugin() = default;

QString BasePlugin::name() const
{
    return m_name;
}

void BasePlugin::setName(const QString& name)
{
    m_name = name;
}
