#include "baseplugin.h"

#include <QDir>

#include "basechannel.h"
#include "translation/uitexts.h"

BasePlugin* currentPlugin = nullptr;

BasePlugin::BasePlugin(const QString& type, const QString& id, const QString& name,
                       const QIcon& icon, int flags)
    : m_type(type)
    , m_id(id)
    , m_name(name)
    , m_icon(icon)
    , m_version(TranslatableText::translate(uitext::PluginsNode::kUnknown))
    , m_flags(flags)
{}

BasePlugin::~BasePlugin()
{
    deleteChannels();
}

void BasePlugin::setPath(const QString& path)
{
    m_path = path;
    if (name().isEmpty()) {
        m_name = QDir(path).dirName();
    }
}

QString BasePlugin::name() const
{
    return m_name;
}

QIcon BasePlugin::icon(int index) const
{
    return index == -1 ? m_icon : QIcon();
}

QString BasePlugin::version() const
{
    return m_version;
}

bool BasePlugin::activate()
{
    return true;
}

bool BasePlugin::deactivate()
{
    return true;
}

QString BasePlugin::lastError() const
{
    return m_lastError;
}

bool BasePlugin::isValid() const
{
    return m_isValid;
}

bool BasePlugin::hasScript() const
{
    return m_hasScript;
}

void BasePlugin::setId(const QString& id)
{
    m_id = id;
}

void BasePlugin::setName(const QString& name)
{
    m_name = name;
}

void BasePlugin::setValid(bool valid)
{
    m_isValid = valid;
    if (!valid) {
        m_hasScript = false;
    }
}

void BasePlugin::setHasScript(bool hasScript)
{
    m_hasScript = hasScript;
    if (hasScript) {
        m_isValid = true;
    }
}

BaseChannel* BasePlugin::channelAt(int index) const
{
    return index >= 0 && index < m_channels.size() ? m_channels.at(index) : nullptr;
}

void BasePlugin::addChannel(BaseChannel* channel)
{
    if (channel != nullptr) {
        m_channels.append(channel);
    }
}

void BasePlugin::deleteChannels()
{
    qDeleteAll(m_channels);
    m_channels.clear();
}
