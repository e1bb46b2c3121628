/*
 * Serves a fixed tree of folders and playable entries as a navigation channel, without any script.
 * `TreeChannel` keeps the indexes opened so far, and `level()` walks them down from the root copy
 * to reach the current level. `loadItems` moves that path and then lists the children of the level
 * it reached. `loads` and `failNext` let tests count listings and force one failure.
 */
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include "basechannel.h"
#include "basenavigationplugin.h"

// A listing without scripts for the model and view tests: a fixed tree.
struct Node
{
    QString name;
    // A node is a folder unless `playable()` builds it.
    int kind = CategoryType::kFolder;
    QList<Node> children;
    QString url;
    QString image;

    static Node folder(const QString& name, const QList<Node>& children = {})
    {
        Node node;
        node.name = name;
        node.children = children;
        return node;
    }
    static Node playable(const QString& name, const QString& url = QString(),
                         const QString& image = QString())
    {
        Node node;
        node.name = name;
        node.kind = CategoryType::kPlayable;
        node.url = url;
        node.image = image;
        return node;
    }
};

// A channel over a fixed tree that counts its listings: its current level is
// the node reached through the opened indexes.
class TreeChannel : public BaseNavigationChannel
{
public:
    TreeChannel(const QString& name, const Node& root)
        : BaseNavigationChannel(0, name)
        , m_root(root)
    {}

    int kind() const override { return CategoryType::kFolder; }
    // Clearing the opened indexes returns the channel to the root level.
    void reset() override { m_opened.clear(); }

    QUrl url(int index, bool) override
    {
        const QList<Node>& children = level().children;
        return index >= 0 && index < children.size() ? QUrl(children.at(index).url) : QUrl();
    }

    QString itemImage(int index) const override
    {
        const QList<Node>& children = level().children;
        return index >= 0 && index < children.size() ? children.at(index).image : QString();
    }

    bool loadItems(QList<CategoryNode>& out, int index, bool force) override
    {
        // Every call is counted, including ones that fail or are refused.
        ++loads;
        if (failNext) {
            failNext = false;
            return false;
        }
        // A forced non-negative index descends into that child. An index past the last child
        // returns false and leaves the path unchanged.
        if (force && index >= 0) {
            if (index >= level().children.size()) {
                return false;
            }
            m_opened.append(index);
        } else if (force) {
            // A forced negative index climbs that many levels, stopping at the root. For example,
            // path [0,0] with -1 keeps [0], and with -5 `qMax(0, -3)` keeps nothing.
            m_opened = m_opened.mid(0, qMax(0, m_opened.size() + index));
        }
        for (const Node& child : level().children) {
            out.append(CategoryNode{child.name, child.kind});
        }
        return true;
    }

    int loads = 0;
    bool failNext = false;

protected:
    bool listsOwnLevel() const override { return m_opened.isEmpty(); }

private:
    // Indexes are appended only after the bounds check in `loadItems`, so each `at()` on this walk
    // stays inside its list.
    const Node& level() const
    {
        const Node* node = &m_root;
        for (int index : m_opened) {
            node = &node->children.at(index);
        }
        return *node;
    }

    Node m_root;
    QList<int> m_opened;
};

class TreePlugin : public BaseNavigationPlugin
{
public:
    explicit TreePlugin(const QString& name = QStringLiteral("Test"))
        : BaseNavigationPlugin(QStringLiteral("TEST"), name.toLower(), name, QIcon(), 0)
    {}

    TreeChannel* add(const QString& name, const Node& root)
    {
        auto* channel = new TreeChannel(name, root);
        addChannel(channel);
        return channel;
    }
};
