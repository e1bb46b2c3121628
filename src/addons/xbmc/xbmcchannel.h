#pragma once

#include <QList>
#include <QUrl>

#include "basechannel.h"
#include "xbmc/xbmcitemrecord.h"

class XbmcPlugin;

// One entry an add-on script delivered: a folder that lists further entries
// when opened, or a playable item that has, or can be resolved to, a URL.
// Children delivered while the entry is opened or resolved are its own.
class XbmcChannel : public BaseNavigationChannel
{
public:
    XbmcChannel(const XbmcItemRecord* item, XbmcPlugin* plugin, int number);
    ~XbmcChannel() override;

    QUrl url(int index, bool resolve) override;
    int kind() const override;
    QString itemImage(int index) const override;
    void reset() override;
    bool loadItems(QList<CategoryNode>& out, int index, bool force) override;

    // Passed down the current-child chain to the entry being resolved.
    void setUrl(const QString& text);
    // Passed down the current-child chain; refused once the entry is visited.
    bool addChild(const XbmcItemRecord* item);
    // The URL, running the script for it once when doResolve is set.
    QUrl resolve(bool doResolve);

    const XbmcItemRecord& item() const { return m_item; }
    bool isVisited() const { return m_visited; }
    const QList<XbmcChannel*>& children() const { return m_children; }
    QUrl knownUrl() const { return m_url; }

protected:
    bool listsOwnLevel() const override { return m_depth == 0; }

private:
    bool runScript();
    void listChildren(QList<CategoryNode>& out) const;

    XbmcPlugin* m_plugin;
    bool m_visited = false;
    XbmcChannel* m_currentChild = nullptr; // one of m_children
    int m_depth = 0;
    XbmcItemRecord m_item;
    QList<XbmcChannel*> m_children;
    QUrl m_url;
};
