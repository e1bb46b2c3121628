/*
 * Implements the nodes of the download tree. Each node owns its children through a list of
 * pointers and deletes them with itself, while the parent pointer only points back. Identifiers
 * come from a file-wide counter at construction, and the class is registered with the factory so
 * that a saved list can recreate its items; children are read and restored through the childItems
 * property. indexOfChild caches each child's position in the child itself and, when that cache is
 * wrong, renews every position in one pass.
 */
#include "treeitem.h"

#include <QDebug>
#include <QSet>
#include <QUrl>

#include "serialization/classfactory.h"
#include "sites/sitehelpers.h"

namespace {

// Items are made and deleted on the GUI thread only, so a plain counter does.
int nextTreeItemId = 0;

// The link that the placeholder children made by insertChildren carry.
const QString kPlaceholderUrl = QStringLiteral("test");

// The saved list names its items by this class name.
const bool registered = registerClassFactory<TreeItem>(QStringLiteral("TreeItem"));

} // namespace

TreeItem::TreeItem(const QString& url, TreeItem* parent)
    : TreeItem(url, siteName(QUrl(url)), parent)
{}

TreeItem::TreeItem(const QString& url, const QString& source, TreeItem* parent)
    : m_parentItem(parent)
{
    // The counter only grows, so identifiers never repeat within a run, even after deletions.
    setId(nextTreeItemId++);
    setInitialURL(url);
    setSource(source);
    if (parent) {
        // The priority is the count before the caller adds the item: children made and appended
        // one by one get 0, 1, 2.
        setPriority(parent->childCount());
    }
}

TreeItem::~TreeItem()
{
    deleteChildren();
}

void TreeItem::takeOver(TreeItem& other)
{
    // Neither node may hold the other: the tree would lose or loop a branch.
    if (isAncestorOrSelf(&other) || other.isAncestorOrSelf(this)) {
        return;
    }
    // Copies the record, identifier included, and deletes this node's own children before taking
    // over other's.
    ItemDC::operator=(other);
    deleteChildren();
    m_childItems = other.m_childItems;
    // Emptying other's list keeps it from deleting the children it handed over when it is deleted
    // itself.
    other.m_childItems.clear();
    for (TreeItem* child : qAsConst(m_childItems)) {
        // The list order is unchanged, so the noted places of the moved children stay valid.
        child->m_parentItem = this;
    }
}

TreeItem* TreeItem::child(int row) const
{
    return row >= 0 && row < m_childItems.size() ? m_childItems.at(row) : nullptr;
}

int TreeItem::row() const
{
    // A node whose parent does not list it gets -1.
    return m_parentItem ? m_parentItem->indexOfChild(this) : 0;
}

int TreeItem::indexOfChild(const TreeItem* child) const
{
    if (child == nullptr) {
        return -1;
    }
    // A node is listed once: its noted place is its only one when it holds.
    const int noted = child->m_placeInParent;
    if (noted >= 0 && noted < m_childItems.size() && m_childItems.at(noted) == child) {
        return noted;
    }
    // A wrong note triggers one pass that notes every child's row, so later lookups of siblings
    // are direct; lastIndexOf still answers this one, with -1 when it is absent.
    placeChildren();
    return m_childItems.lastIndexOf(const_cast<TreeItem*>(child));
}

void TreeItem::placeChildren() const
{
    for (int row = 0; row < m_childItems.size(); ++row) {
        if (TreeItem* child = m_childItems.at(row)) {
            child->m_placeInParent = row;
        }
    }
}

void TreeItem::appendChild(TreeItem* child)
{
    m_childItems.append(child);
    if (child != nullptr) {
        // The place is noted at once, so the next lookup of this child needs no search.
        child->m_placeInParent = m_childItems.size() - 1;
    }
}

bool TreeItem::insertChildren(int position, int count, int columns)
{
    Q_UNUSED(columns);
    if (position < 0 || position > m_childItems.size()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Each placeholder goes in at the same position and gets the child count before it as its
        // priority: inserting 2 into 3 children gives priorities 3 and 4, the second one first.
        m_childItems.insert(position, new TreeItem(kPlaceholderUrl, this));
    }
    return true;
}

bool TreeItem::removeChildren(int position, int count)
{
    // The whole range is checked first, so a bad count changes nothing.
    if (position < 0 || count < 0 || position + count > m_childItems.size()) {
        return false;
    }
    // Out of the list in one step: a long run must not shift the rest once
    // per item.
    const auto first = m_childItems.begin() + position;
    const QList<TreeItem*> removed = m_childItems.mid(position, count);
    m_childItems.erase(first, first + count);
    // Deletion comes after the list is updated, so the deleted nodes are no longer reachable
    // through this one.
    qDeleteAll(removed);
    return true;
}

bool TreeItem::removeChild(TreeItem* child)
{
    const int position = indexOfChild(child);
    if (position < 0) {
        return false;
    }
    child->deleteChildren();
    delete m_childItems.takeAt(position);
    return true;
}

void TreeItem::deleteChildren()
{
    // The list is emptied before deleting, so this node lists none of its children while they are
    // destroyed.
    const QList<TreeItem*> children = m_childItems;
    m_childItems.clear();
    qDeleteAll(children);
}

TreeItem* TreeItem::findById(int id)
{
    if (this->id() == id) {
        return this;
    }
    for (TreeItem* child : qAsConst(m_childItems)) {
        if (TreeItem* found = child->findById(id)) {
            return found;
        }
    }
    return nullptr;
}

TreeItem* TreeItem::findByInitialURL(const QString& url)
{
    if (initialURL() == url) {
        return this;
    }
    for (TreeItem* child : qAsConst(m_childItems)) {
        if (TreeItem* found = child->findByInitialURL(url)) {
            return found;
        }
    }
    return nullptr;
}

void TreeItem::renumberPriorities(int& next)
{
    // Pre-order numbering: a root with two leaf children and next 0 gets 0, 1 and 2, and next ends
    // at 3.
    setPriority(next++);
    for (TreeItem* child : qAsConst(m_childItems)) {
        child->renumberPriorities(next);
    }
}

QObjectList TreeItem::childObjects() const
{
    QObjectList objects;
    objects.reserve(m_childItems.size());
    for (TreeItem* child : m_childItems) {
        objects.append(child);
    }
    return objects;
}

void TreeItem::setChildItems(const QObjectList& items)
{
    const QList<TreeItem*> previous = m_childItems;
    QSet<TreeItem*> taken;
    m_childItems.clear();
    m_childItems.reserve(items.size());
    for (QObject* object : items) {
        auto* item = qobject_cast<TreeItem*>(object);
        // A node parented elsewhere, a repeat, and this node or any ancestor, which would close a
        // loop, are all refused.
        const bool ownedElsewhere = item && item->m_parentItem && item->m_parentItem != this;
        if (!item || ownedElsewhere || taken.contains(item) || isAncestorOrSelf(item)) {
            // A damaged list could hand one item to two owners.
            qWarning() << "TreeItem::setChildItems: skipping an object that cannot be a child:"
                       << object;
            continue;
        }
        item->m_parentItem = this;
        m_childItems.append(item);
        taken.insert(item);
    }
    // Old children that were not given again are deleted; those given again are kept as they are.
    for (TreeItem* child : previous) {
        if (!taken.contains(child)) {
            delete child;
        }
    }
}

bool TreeItem::isAncestorOrSelf(const TreeItem* item) const
{
    // Walks parent pointers up to the root, so the cost grows with depth.
    for (const TreeItem* node = this; node; node = node->m_parentItem) {
        if (node == item) {
            return true;
        }
    }
    return false;
}
