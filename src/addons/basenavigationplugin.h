#pragma once

#include <QList>
#include <QUrl>

#include "baseplugin.h"
#include "categorynode.h"

class BaseNavigationChannel;

// An add-on whose listing is browsed level by level: at depth 0 its own
// channels, below that the levels of the channel being browsed.
class BaseNavigationPlugin : public BasePlugin
{
public:
    BaseNavigationPlugin(const QString& type, const QString& id, const QString& name,
                         const QIcon& icon, int flags);

    virtual QString itemImage(int index) const;
    // Back to the root listing; the channels and their caches stay.
    virtual void reset();
    virtual QUrl itemUrl(int index, bool resolve);
    // forward with index >= 0 opens item index; forward with a negative index
    // goes back -index levels; not forward lists the level on show.
    virtual bool navigate(QList<CategoryNode>* out, int index, bool forward);
    virtual int itemType(int index);
    virtual const QString& item(int index);
    virtual int itemCount();

    int depth() const { return m_depth; }
    BaseNavigationChannel* currentChannel() const { return m_currentChannel; }
    const QList<CategoryNode>& items() const { return m_items; }
    void clearItems() { m_items.clear(); }
    void appendItem(const CategoryNode& node) { m_items.append(node); }
    bool hasPlayableItems() const;

private:
    BaseNavigationChannel* navigationChannel(int index) const;
    bool move(QList<CategoryNode>* out, int index, bool forward);
    bool listRoot(QList<CategoryNode>* out);
    bool step(int index);

    int m_depth = 0;
    BaseNavigationChannel* m_currentChannel = nullptr; // one of channels(), not owned
    QList<CategoryNode> m_items;
};
