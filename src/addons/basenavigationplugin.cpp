#include "basenavigationplugin.h"

#include "basechannel.h"

BaseNavigationPlugin::BaseNavigationPlugin(const QString& type, const QString& id,
                                           const QString& name, const QIcon& icon, int flags)
    : BasePlugin(type, id, name, icon, flags | kNavigable)
{}

BaseNavigationChannel* BaseNavigationPlugin::navigationChannel(int index) const
{
    return dynamic_cast<BaseNavigationChannel*>(channelAt(index));
}

QString BaseNavigationPlugin::itemImage(int index) const
{
    if (m_currentChannel != nullptr) {
        return m_currentChannel->itemImage(index);
    }
    if (BaseNavigationChannel* channel = navigationChannel(index)) {
        return channel->itemImage(index);
    }
    return QString();
}

void BaseNavigationPlugin::reset()
{
    if (m_currentChannel == nullptr) {
        return;
    }
    m_currentChannel->reset();
    m_currentChannel = nullptr;
    m_depth = 0;
    m_items.clear();
}

QUrl BaseNavigationPlugin::itemUrl(int index, bool resolve)
{
    if (m_currentChannel != nullptr && m_depth != 0) {
        return m_currentChannel->url(index, resolve);
    }
    if (m_depth == 0) {
        if (BaseNavigationChannel* channel = navigationChannel(index)) {
            return channel->url(index, resolve);
        }
    }
    return QUrl();
}

bool BaseNavigationPlugin::navigate(QList<CategoryNode>* out, int index, bool forward)
{
    if (channelCount() == 0) {
        return false;
    }
    // A failed step leaves the navigation as it was: an entry that failed to
    // open at the root must not stay current for the next one.
    const int depth = m_depth;
    BaseNavigationChannel* channel = m_currentChannel;
    if (move(out, index, forward)) {
        return true;
    }
    m_depth = depth;
    m_currentChannel = channel;
    return false;
}

bool BaseNavigationPlugin::move(QList<CategoryNode>* out, int index, bool forward)
{
    if (!forward) {
        if (!m_items.isEmpty()) {
            if (out != nullptr) {
                *out = m_items;
            }
            return true;
        }
        return m_depth == 0 ? listRoot(out) : step(index);
    }
    if (index < 0) {
        return m_depth + index <= 0 ? listRoot(out) : step(index);
    }
    if (m_depth == 0 && m_currentChannel == nullptr) {
        if (index >= channelCount()) {
            return false;
        }
        m_currentChannel = navigationChannel(index);
    }
    return step(index);
}

bool BaseNavigationPlugin::listRoot(QList<CategoryNode>* out)
{
    m_depth = 0;
    if (m_currentChannel != nullptr) {
        m_currentChannel->reset();
        m_currentChannel = nullptr;
    }
    BaseNavigationChannel* only = channelCount() == 1 ? navigationChannel(0) : nullptr;
    if (channelCount() > 1 || (only != nullptr && !only->name().isEmpty())) {
        m_items.clear();
        for (int i = 0; i < channelCount(); ++i) {
            BaseNavigationChannel* channel = navigationChannel(i);
            const QString name = channel != nullptr ? channel->name() : QString();
            m_items.append(CategoryNode{name.isEmpty() ? QString::number(i + 1) : name,
                                        channel != nullptr ? channel->kind() : 0});
        }
        if (out != nullptr) {
            *out = m_items;
        }
        return true;
    }
    // A single unnamed channel is not a level of its own: its first level is
    // the root, at depth 1 also when a step back led here.
    m_currentChannel = only;
    return step(0);
}

bool BaseNavigationPlugin::step(int index)
{
    if (m_currentChannel == nullptr) {
        return false;
    }
    m_depth += index < 0 ? index : 1;
    const bool force = m_depth > 1 || index < 0;
    return m_currentChannel->getItems(&m_items, index, force);
}

int BaseNavigationPlugin::itemType(int index)
{
    navigate(nullptr, 0, false);
    return index >= 0 && index < m_items.size() ? m_items.at(index).type : CategoryType::kPathStep;
}

const QString& BaseNavigationPlugin::item(int index)
{
    static const QString empty;
    navigate(nullptr, 0, false);
    return index >= 0 && index < m_items.size() ? m_items.at(index).name : empty;
}

int BaseNavigationPlugin::itemCount()
{
    navigate(nullptr, 0, false);
    return m_items.size();
}

bool BaseNavigationPlugin::hasPlayableItems() const
{
    for (const CategoryNode& node : m_items) {
        if ((node.type & CategoryType::kPlayableBit) != 0) {
            return true;
        }
    }
    return false;
}
