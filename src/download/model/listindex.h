#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QVector>

class TreeItem;

// What the download list finds without a walk of it: an item by its
// identifier, the items the scheduler may start (queued and failed ones) in
// list order, the failed items, and the characters that the lists of
// extracted files take together. The list model tells it the rows it adds
// and removes, the identifiers it moves, every status it sets and every list
// of files it changes, so that each costs only what it touches. A new root
// takes one walk; so does the order of the items the scheduler may start
// after rows came or went or an item became queued or failed anew, made once
// the scheduler asks, for any number of such changes. GUI thread only.
class ListIndex
{
public:
    // The next update walks the whole list again.
    void invalidate() { m_stale = true; }
    // Walks the list below root when it was invalidated or root is another.
    void update(TreeItem* root);

    // The first in list order (the root first) with this identifier; null
    // when there is none.
    TreeItem* item(int id) const { return m_byId.value(id); }

    // Rows first to last of parent were added, or are about to be removed
    // (their items still exist).
    void rowsInserted(const TreeItem* parent, int first, int last);
    void rowsAboutToBeRemoved(const TreeItem* parent, int first, int last);
    // The rows changed places.
    void orderChanged() { m_startableStale = true; }
    // The item now holds its identifier instead of previousId: it takes the
    // place of another item that held the same one.
    void idTaken(TreeItem* item, int previousId);
    // The list model has set the item's status.
    void statusChanged(TreeItem* item);

    // The first queued or failed item, in list order, that accept takes; null
    // when there is none. Looks at the queued and failed items only.
    TreeItem* firstStartable(const std::function<bool(const TreeItem*)>& accept);
    // Calls visit with each failed item.
    void forEachFailed(const std::function<void(TreeItem*)>& visit);

    // The characters of the lists of extracted files of all items together
    // (each as ItemDC::extractedTextLength).
    qint64 listedText() const { return m_listedText; }
    void addListedText(qint64 characters) { m_listedText += characters; }

private:
    void add(TreeItem* item);
    void remove(const TreeItem* item);
    void collectStartable(TreeItem* item);
    void updateStartable();
    void dropPassedOver();

    bool m_stale = true;
    bool m_startableStale = true;
    TreeItem* m_root = nullptr;
    QHash<int, TreeItem*> m_byId;
    qint64 m_listedText = 0;
    // In list order as of the last walk, with the items that became queued
    // or failed since then in their places. An item found neither queued,
    // failed nor held by a task is dropped: its entry turns null.
    QVector<TreeItem*> m_startable;
    QSet<TreeItem*> m_inStartable;
    int m_firstEntry = 0; // the entries before it are null
    int m_dropped = 0;
    QVector<TreeItem*> m_failed;
    QSet<TreeItem*> m_inFailed;
};
