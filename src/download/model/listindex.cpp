/*
 * Keeps lookups over the download tree current without a walk per query. update rebuilds the
 * identifier map and the text total from the root, and the row, identifier and status
 * notifications adjust them in place unless a full rebuild is pending. The startable and failed
 * lists are rebuilt lazily: a change only marks them stale, and updateStartable collects them on
 * the next request. firstStartable and forEachFailed prune entries that no longer qualify as they
 * pass them. Sets beside each vector make the membership checks cheap.
 */
#include "listindex.h"

#include "model/treeitem.h"

namespace {

bool mayStart(const TreeItem* item)
{
    return item->status() == Queued || item->status() == Failed;
}

// A task holds the item: it is likely queued or failed again soon.
bool heldByTask(const TreeItem* item)
{
    // Items in these states stay in the startable list even though they cannot start now, so a
    // later return to queued or failed needs no new walk.
    return item->status() == Waiting || item->status() == Connecting ||
           item->status() == Downloading;
}

} // namespace

void ListIndex::update(TreeItem* root)
{
    // The walk is skipped only when nothing invalidated the index and the root is the same; a new
    // root always rebuilds.
    if (!m_stale && root == m_root) {
        return;
    }
    m_root = root;
    // Both the map and the total start from scratch, so no entry of a removed item survives a
    // rebuild.
    m_byId.clear();
    m_listedText = 0;
    // A null root leaves the index empty but no longer stale.
    if (root != nullptr) {
        add(root);
    }
    m_stale = false;
    // Any rebuild marks the startable order for a fresh collection on the next request.
    m_startableStale = true;
}

void ListIndex::add(TreeItem* item)
{
    // Depth-first, an item before its children: the list order.
    if (item->id() >= 0 && !m_byId.contains(item->id())) {
        m_byId.insert(item->id(), item);
    }
    // Every item counts towards the total, whether indexed or not; remove subtracts the same
    // amounts.
    m_listedText += item->extractedTextLength();
    for (TreeItem* child : item->children()) {
        add(child);
    }
}

void ListIndex::remove(const TreeItem* item)
{
    const auto found = m_byId.constFind(item->id());
    // The entry goes only while it still points at this item, so removing one of two items with
    // the same identifier keeps the other's entry.
    if (found != m_byId.cend() && found.value() == item) {
        m_byId.erase(found);
    }
    m_listedText -= item->extractedTextLength();
    for (const TreeItem* child : item->children()) {
        remove(child);
    }
}

void ListIndex::rowsInserted(const TreeItem* parent, int first, int last)
{
    // This is set before the stale check, because new rows may hold queued or failed items whose
    // place in the order takes a walk.
    m_startableStale = true;
    // While stale, the next update rebuilds everything anyway.
    if (m_stale || parent == nullptr) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        // A row out of the parent's range yields null and is skipped.
        if (TreeItem* child = parent->child(row)) {
            add(child);
        }
    }
}

void ListIndex::rowsAboutToBeRemoved(const TreeItem* parent, int first, int last)
{
    // The entries of the scheduler's order would outlive their items.
    m_startableStale = true;
    if (m_stale || parent == nullptr) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        if (const TreeItem* child = parent->child(row)) {
            remove(child);
        }
    }
}

void ListIndex::idTaken(TreeItem* item, int previousId)
{
    m_startableStale = true;
    if (m_stale) {
        return;
    }
    const auto found = m_byId.constFind(previousId);
    // Only an entry for the old identifier that still names this item is erased; an entry held by
    // another item stays.
    if (found != m_byId.cend() && found.value() == item) {
        m_byId.erase(found);
    }
    if (item->id() >= 0) {
        // insert replaces whatever item was under the new identifier, so the item that took it
        // over wins.
        m_byId.insert(item->id(), item);
    }
}

void ListIndex::updateStartable()
{
    if (!m_startableStale) {
        return;
    }
    // All startable state is cleared together: m_firstEntry and m_dropped index into m_startable,
    // and the sets mirror the vectors.
    m_startable.clear();
    m_inStartable.clear();
    m_firstEntry = 0;
    m_dropped = 0;
    m_failed.clear();
    m_inFailed.clear();
    if (m_root != nullptr) {
        collectStartable(m_root);
    }
    m_startableStale = false;
}

void ListIndex::collectStartable(TreeItem* item)
{
    if (mayStart(item)) {
        m_startable.append(item);
        m_inStartable.insert(item);
    }
    // A failed item lands in both lists, as startable and as failed for forEachFailed.
    if (item->status() == Failed) {
        m_failed.append(item);
        m_inFailed.insert(item);
    }
    for (TreeItem* child : item->children()) {
        collectStartable(child);
    }
}

void ListIndex::statusChanged(TreeItem* item)
{
    // Nothing is done while a walk is pending or when the new status is neither queued nor failed;
    // items leaving those states are dropped later by firstStartable.
    if (m_stale || m_startableStale || !mayStart(item)) {
        return;
    }
    if (!m_inStartable.contains(item)) {
        // Its place in the list order takes a walk to find.
        m_startableStale = true;
        return;
    }
    // An item already listed keeps its place; only a newly failed one joins the failed list, once,
    // thanks to m_inFailed.
    if (item->status() == Failed && !m_inFailed.contains(item)) {
        m_failed.append(item);
        m_inFailed.insert(item);
    }
}

TreeItem* ListIndex::firstStartable(const std::function<bool(const TreeItem*)>& accept)
{
    updateStartable();
    TreeItem* found = nullptr;
    // The walk starts past the leading nulls and stops at the first accepted item, so later
    // entries are not looked at in this call.
    for (int i = m_firstEntry; i < m_startable.size() && found == nullptr; ++i) {
        TreeItem* item = m_startable.at(i);
        if (item == nullptr) {
            // m_firstEntry moves only over an unbroken run of leading nulls.
            if (i == m_firstEntry) {
                ++m_firstEntry;
            }
        } else if (mayStart(item)) {
            // An item that accept refuses keeps its entry, and the walk goes on.
            found = accept(item) ? item : nullptr;
        } else if (!heldByTask(item)) {
            // Nulling the entry keeps later indices valid. Example: with [A, B] and A finished,
            // A's entry turns null, m_firstEntry becomes 1 and m_dropped 1.
            m_startable[i] = nullptr;
            m_inStartable.remove(item);
            ++m_dropped;
            if (i == m_firstEntry) {
                ++m_firstEntry;
            }
        }
    }
    dropPassedOver();
    return found;
}

void ListIndex::dropPassedOver()
{
    // Null entries cost a look each; once they are the larger part, they go.
    if (m_dropped < 64 || m_dropped < m_startable.size() / 2) {
        return;
    }
    QVector<TreeItem*> kept;
    kept.reserve(m_startable.size() - m_dropped);
    for (TreeItem* item : qAsConst(m_startable)) {
        if (item != nullptr) {
            kept.append(item);
        }
    }
    m_startable.swap(kept);
    // No null is left after compaction, so the walk starts again at entry 0.
    m_firstEntry = 0;
    m_dropped = 0;
}

void ListIndex::forEachFailed(const std::function<void(TreeItem*)>& visit)
{
    updateStartable();
    QVector<TreeItem*> failed;
    failed.reserve(m_failed.size());
    for (TreeItem* item : qAsConst(m_failed)) {
        // Items that left the failed status are pruned from the list and its set before any visit,
        // so visit sees only items failed now.
        if (item->status() == Failed) {
            failed.append(item);
        } else {
            m_inFailed.remove(item);
        }
    }
    m_failed.swap(failed);
    for (TreeItem* item : qAsConst(m_failed)) {
        visit(item);
    }
}
