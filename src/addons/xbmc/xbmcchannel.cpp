/*
 * Builds a tree of entries from what add-on scripts deliver. Each channel owns its children;
 * m_currentChild marks the opened child and m_depth counts the levels opened below this one. Calls
 * such as setUrl and addChild go down the current-child chain, so a script's output reaches the
 * deepest opened entry. An entry runs its script at most once: m_visited is set after the run, and
 * items whose path is already an address start out visited.
 */
#include "xbmcchannel.h"

#include "xbmc/xbmcplugin.h"

namespace {

const QString kUnsupportedStreamUrl = QStringLiteral("http://not_supports");

bool isRtmpAddress(const QString& text)
{
    static const char* const prefixes[] = {"rtmpe://", "rtmpt://", "rtmp://", "URL:rtmp://"};
    for (const char* prefix : prefixes) {
        // Addresses with these prefixes are stored by setUrl as the fixed placeholder URL instead
        // of their own text.
        if (text.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// Items whose path is already an address need no script run.
bool isDirectAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("mms://")) ||
           isRtmpAddress(text);
}

} // namespace

XbmcChannel::XbmcChannel(const XbmcItemRecord* item, XbmcPlugin* plugin, int number)
    : BaseNavigationChannel(number, QString())
    , m_plugin(plugin)
{
    // A null item gives an unnamed channel with an empty path.
    if (item == nullptr) {
        return;
    }
    m_item = *item;
    setName(m_item.label);
    // A playable item with a direct address needs no script run; an rtmp path still ends up as the
    // placeholder.
    if (!m_item.isFolder && isDirectAddress(m_item.path)) {
        m_visited = true;
        setUrl(m_item.path);
    }
}

XbmcChannel::~XbmcChannel()
{
    qDeleteAll(m_children);
}

int XbmcChannel::kind() const
{
    return m_item.isFolder ? CategoryType::kFolder : CategoryType::kPlayable;
}

QString XbmcChannel::itemImage(int index) const
{
    if (m_currentChild != nullptr) {
        // While a child is open, images come from the opened level; otherwise an index picks a
        // child's own thumbnail, and -1 or an out-of-range index gives this entry's own.
        return m_currentChild->itemImage(index);
    }
    if (index >= 0 && index < m_children.size()) {
        return m_children.at(index)->itemImage(-1);
    }
    return m_item.thumbnailImage;
}

void XbmcChannel::reset()
{
    if (m_currentChild == nullptr) {
        return;
    }
    // Resets the whole opened chain recursively before detaching it.
    m_currentChild->reset();
    m_currentChild = nullptr;
    m_depth = 0;
}

void XbmcChannel::setUrl(const QString& text)
{
    if (m_currentChild != nullptr) {
        m_currentChild->setUrl(text);
    } else if (isRtmpAddress(text)) {
        m_url = QUrl(kUnsupportedStreamUrl);
    } else {
        m_url = QUrl(text);
    }
}

bool XbmcChannel::addChild(const XbmcItemRecord* item)
{
    if (m_currentChild != nullptr) {
        return m_currentChild->addChild(item);
    }
    // m_visited is set only after the script returns, so children delivered during the run are
    // accepted and later ones are refused.
    if (m_visited || item == nullptr) {
        return false;
    }
    m_children.append(new XbmcChannel(item, m_plugin, 0));
    return true;
}

QUrl XbmcChannel::url(int index, bool resolve)
{
    if (m_currentChild != nullptr) {
        return m_currentChild->url(index, resolve);
    }
    if (index >= 0 && index < m_children.size()) {
        // Made current only for the resolve, so that the child's script delivers its URL and
        // children to the child itself; it is detached again afterwards.
        m_currentChild = m_children.at(index);
        const QUrl result = m_currentChild->resolve(resolve);
        m_currentChild = nullptr;
        return result;
    }
    return this->resolve(resolve);
}

bool XbmcChannel::runScript()
{
    const bool ok = m_plugin != nullptr && m_plugin->runScript(m_item.path);
    // Set even when the run fails, so a failing script is not run again.
    m_visited = true;
    return ok;
}

QUrl XbmcChannel::resolve(bool doResolve)
{
    if (m_url.isEmpty() && !m_visited && doResolve) {
        runScript();
    }
    if (!m_url.isEmpty()) {
        return m_url;
    }
    // With no URL, the first child's path is tried, then this entry's own path.
    return QUrl(m_children.isEmpty() ? m_item.path : m_children.first()->m_item.path);
}

void XbmcChannel::listChildren(QList<CategoryNode>& out) const
{
    for (const XbmcChannel* child : m_children) {
        out.append(CategoryNode{child->name(), child->kind()});
    }
}

bool XbmcChannel::loadItems(QList<CategoryNode>& out, int index, bool force)
{
    if (!m_visited && !runScript()) {
        return false;
    }
    // Forward: a non-negative index opens that child, or is passed on to the opened child when a
    // level is already open.
    if (force && index >= 0) {
        if (m_depth != 0) {
            if (!m_currentChild->loadItems(out, index, true)) {
                return false;
            }
            ++m_depth;
            return true;
        }
        if (index >= m_children.size()) {
            return false;
        }
        m_currentChild = m_children.at(index);
        m_depth = 1;
        if (!m_currentChild->loadItems(out, index, false)) {
            m_currentChild = nullptr;
            m_depth = 0;
            return false;
        }
        return true;
    }
    if (force) {
        // Back by -index levels. Example: at depth 2, index -1 gives depth 1, and the opened child
        // goes from depth 1 to 0 and lists its own children.
        m_depth += index;
        if (m_depth > 0) {
            if (m_currentChild != nullptr) {
                m_currentChild->loadItems(out, index, true);
            }
            return true;
        }
        // Stepping back to this level or beyond closes the opened chain and lists this level
        // again.
        m_depth = 0;
        reset();
        listChildren(out);
        return true;
    }
    if (m_currentChild != nullptr) {
        return m_currentChild->loadItems(out, index, false);
    }
    listChildren(out);
    return true;
}
