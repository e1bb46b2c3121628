#pragma once

#include <QList>
#include <QObjectList>
#include <QString>

#include "model/itemdc.h"

// A node of the download list: the list model owns one invisible root whose
// children are the downloads. A node owns its children (they are deleted
// with it); the parent pointer is not an owner and is no QObject parent.
//
// Every TreeItem takes the next identifier of a counter that starts at 0 in
// each run, whoever creates it, so identifiers are unique within a run and
// never reused. They are not saved.
class TreeItem : public ItemDC
{
    Q_OBJECT
    Q_PROPERTY(QObjectList childItems READ childObjects WRITE setChildItems)

public:
    // Takes the next identifier; the source is the site name of url. With a
    // parent, the priority is the parent's current child count. The item is
    // not added to the parent's children: the caller appends or inserts it.
    explicit TreeItem(const QString& url = QString(), TreeItem* parent = nullptr);
    // The same with the site name already known: a long intake works it out
    // once per host, not once per link.
    TreeItem(const QString& url, const QString& source, TreeItem* parent);
    ~TreeItem() override;

    // Two nodes never share children; see takeOver.
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    // Makes this node the dragged or moved item: its record (identifier
    // included) and its children, which other gives up and this node now owns.
    void takeOver(TreeItem& other);

    // Null when row is out of range.
    TreeItem* child(int row) const;
    int childCount() const { return m_childItems.size(); }
    const QList<TreeItem*>& children() const { return m_childItems; }
    // 0 without a parent; the position in the parent, -1 when not in it.
    int row() const;
    // The last position of child, -1 when absent. A child remembers where it
    // was found: while the children keep their places, finding it again takes
    // no search, and after a change one search places them all anew.
    int indexOfChild(const TreeItem* child) const;
    TreeItem* parentItem() const { return m_parentItem; }

    // Neither the child's parent nor its priority is changed.
    void appendChild(TreeItem* child);
    // count placeholder items for the link "test" at position, each before
    // the ones this call inserted earlier; false when position is outside
    // 0..childCount. columns is not used.
    bool insertChildren(int position, int count, int columns);
    // Deletes count children from position; false (and nothing changes)
    // unless all of them exist.
    bool removeChildren(int position, int count);
    // Deletes child and everything below it; false when it is not a child.
    bool removeChild(TreeItem* child);
    void deleteChildren();

    // Depth-first pre-order, this node first; null when none matches.
    TreeItem* findById(int id);
    // The same walk, matching the link exactly.
    TreeItem* findByInitialURL(const QString& url);
    // priority := next, then next + 1 for the children in pre-order.
    void renumberPriorities(int& next);

    // The childItems property: the saved list reads and writes the children
    // through it.
    QObjectList childObjects() const;
    // Deletes the current children (except those given again) and takes the
    // given items as children, in order. Objects that are no TreeItem, appear
    // twice or already belong to another node are skipped.
    void setChildItems(const QObjectList& items);

private:
    bool isAncestorOrSelf(const TreeItem* item) const;
    // Notes each child's position in it.
    void placeChildren() const;

    QList<TreeItem*> m_childItems;
    TreeItem* m_parentItem = nullptr;
    // Where this node was last seen among the children of the node that
    // listed it; checked before it is trusted.
    mutable int m_placeInParent = -1;
};
