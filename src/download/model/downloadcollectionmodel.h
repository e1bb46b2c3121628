#pragma once

#include <functional>
#include <memory>

#include <QAbstractItemModel>
#include <QList>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "model/listindex.h"
#include "model/treeitem.h"

class QMimeData;
class SavedListWriter;

// The download list: one row per download under an invisible root item, in
// list order, ten columns. The model is the only owner of the items. It reads
// the saved list "modelState.xml" from the data folder when it is made,
// writes it back a few seconds after each change and with saveToFile.
//
// Tasks and the scheduler report changes through the update slots: each takes
// a record holding the item's id and the fields it covers, finds the stored
// item by id (and does nothing when there is none) and copies only those
// fields. An item is found by its id, and its row, without a walk of the
// list, so an update costs the same in a list of any length. All of it runs
// on the GUI thread.
class DownloadCollectionModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* rootItem READ rootItem WRITE setRootItem)

public:
    enum Column {
        IdColumn = 0,
        PlayColumn,
        TitleColumn,
        StatusColumn,
        SpeedColumn,
        ProgressColumn,
        SizeColumn,
        SourceColumn,
        DownloadFileNameColumn,
        ExtractFileNameColumn,
        ColumnCount
    };

    explicit DownloadCollectionModel(QObject* parent = nullptr);
    ~DownloadCollectionModel() override;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Writes the DisplayRole text of a column back into the item, as a drop
    // delivers it; see the reordering in the .cpp.
    bool setData(const QModelIndex& index, const QVariant& value,
                 int role = Qt::DisplayRole) override;
    // Every role is tried, so a role the model refuses never keeps a later
    // one from being written.
    bool setItemData(const QModelIndex& index, const QMap<int, QVariant>& roles) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    // Placeholder rows, overwritten by a move or a drop.
    bool insertRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;
    // Deletes the items; announces no deletion and does not renumber.
    bool removeRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QObject* rootItem() const { return m_root; }
    // Used by the reader of the saved list.
    void setRootItem(QObject* root);

    // The item behind a valid index, else the root.
    TreeItem* getItem(const QModelIndex& index) const;
    // Invalid for null, the root and an item that is not in the tree.
    QModelIndex indexForItem(TreeItem* item, int column) const;
    // Copies the stored item with the record's id into the record; false
    // when there is none.
    bool itemById(ItemDC& a_item) const;
    // Whether some item, the root included, has exactly this link.
    bool containsUrl(const QString& url) const;

    // Appends each link that is not in the list yet as a queued item, all in
    // one insertion; starts nothing.
    void addUrls(const QList<QUrl>& urls, bool isXBMC);
    // Removes the item and what is below it; files on disk are left alone.
    bool removeItemById(int id);
    // Removes the items and what is below them, neighbouring rows together,
    // and tells the ids once (signalDeleteURLsFromModel); returns them in
    // list order. Unknown ids and the root are skipped. Files on disk are
    // left alone.
    QList<int> removeItemsById(const QList<int>& ids);
    // Removes the completed items in one removal; returns the number of rows
    // left.
    int clearCompleted();
    void pauseItem(const QModelIndex& index);
    void continueItem(const QModelIndex& index);
    // The Pause or Resume command on many rows: pauses the rows of paused
    // and continues those of continued as pauseItem and continueItem do,
    // then tells the scheduler once (signalDownloadItemsPausedAndContinued).
    void pauseAndContinueItems(const QModelIndexList& paused, const QModelIndexList& continued);
    // The first queued or failed item, in list order, that accept takes;
    // null when there is none. Looks at the queued and failed items only.
    TreeItem* firstStartable(const std::function<bool(const TreeItem*)>& accept);
    // Calls visit with each failed item.
    void forEachFailed(const std::function<void(TreeItem*)>& visit);
    // Moves the rows one place up (delta < 0) or down (delta > 0) and returns
    // their new column-0 indexes in ascending order.
    QModelIndexList moveItems(const QModelIndexList& indexes, int delta);
    QModelIndex moveRow(const QModelIndex& index, int offset);
    // Copies the item behind source into the item at row under source's
    // parent.
    void copyItemToRow(const QModelIndex& source, int row);
    void stopExtraction(const QString& filename);
    // The restart countdown of a failed item has moved on: views show it anew.
    void restartCountdownChanged(TreeItem* item);
    // Priorities follow the list order: the root -1, then 0, 1, 2 ...
    void renumberPriorities();

    // Writes the list now (at exit); false when it was not written (the
    // previous file then stays as it was).
    bool saveToFile();
    // The saved list: "modelState.xml" in the data folder.
    static QString savedListPath();
    // Some 500,000 items: a larger file is not a list this program wrote, and
    // the reader would hold all of it in memory.
    static constexpr qint64 kMaxSavedListBytes = 256 * 1024 * 1024;
    // The files extracted for all items together are listed within this many
    // characters (the paths of each item joined with "|"), so that the list
    // always stays within what is read back: even where every character is
    // written as six bytes (a quote as "&quot;"), the lists take half of it.
    static constexpr qint64 kMaxListedText = kMaxSavedListBytes / 2 / 6;

    // A change to the list (an item added, removed or moved, a new status or
    // file name, not the progress) saves it this long afterwards, without
    // holding the window up; 0 leaves saving to saveToFile.
    static constexpr int kAutoSaveDelayMs = 3000;
    void setAutoSaveDelay(int milliseconds);
    // A change waits for its save.
    bool saveScheduled() const { return m_autoSaveTimer.isActive(); }

signals:
    void signalDeleteURLFromModel(int a_ID);
    void signalPauseDownloadItemWithID(int a_ID);
    void signalContinueDownloadItemWithID(int a_ID);
    void signalModelUpdated();
    void signalStopExtraction(QString filename);
    void signalUrlAdded(QUrl url, bool isXBMC);
    // Several items left the list in one command (removeItemsById), after
    // their rows are gone.
    void signalDeleteURLsFromModel(const QList<int>& ids);
    // One command paused and continued these items (pauseAndContinueItems),
    // after their statuses changed.
    void signalDownloadItemsPausedAndContinued(const QList<int>& pausedIds,
                                               const QList<int>& continuedIds);

public slots:
    // The actual link and the site name taken from it; nothing at all when
    // the record's actual link is empty.
    void on_actualURLChange(const ItemDC& a_item);
    void on_playChange(const ItemDC& a_item);
    // The status, the play state it proposes, and the time mark.
    void on_statusChange(const ItemDC& a_item);
    void on_speedChange(const ItemDC& a_item);
    void on_percentDownloadChange(const ItemDC& a_item);
    void on_sizeChange(const ItemDC& a_item);
    void on_downloadedFileNameChange(const ItemDC& a_item);
    // Adds the record's first extracted path.
    void on_extractedFileNameChange(const ItemDC& a_item);
    // Adds every extracted path of the record, in order: a task hands over
    // the files of a large archive in batches.
    void on_extractedFileNamesChange(const ItemDC& a_item);
    // Takes the record's first extracted path out of the item's files: a file
    // its download named and gave up for another.
    void on_extractedFileNameGone(const ItemDC& a_item);
    // The bytes on disk, and the percentage (or a grown total size).
    void on_sizeCurrDownlChange(const ItemDC& a_item);
    void on_waitingTimeChange(const ItemDC& a_item);
    // The full update a task sends when it is interrupted, finishes or fails.
    void on_ItemDCchange(const ItemDC& it);
    void on_archive1tsFilenameChanged(const ItemDC& a_item);

private:
    static void collectInitialUrls(const TreeItem* item, QSet<QString>& links);
    // Up to date with the list.
    ListIndex& listIndex() const;
    TreeItem* storedItem(const ItemDC& record) const;
    // The status part of pauseItem and continueItem; the id of the item.
    int setPaused(const QModelIndex& index);
    int setContinued(const QModelIndex& index);
    void emitColumnChanged(TreeItem* item, int column);
    void emitColumnsChanged(TreeItem* item, int first, int last);
    // The play-state rule: a playable finished item stays PlayReady, one with
    // nothing playable never becomes PlayReady.
    void applyPlay(TreeItem* item, int play);
    // Looks only at the paths added since the last look.
    bool hasPlayableFile(TreeItem* item) const;
    void addExtractedFileNames(TreeItem* item, const QStringList& paths);
    QString statusText(const TreeItem* item) const;
    QString playToolTip(const TreeItem* item) const;
    QModelIndexList moveUp(QModelIndexList indexes, int delta);
    QModelIndexList moveDown(QModelIndexList indexes, int delta);

    bool loadFromFile();
    bool readSavedList(const QString& path);
    bool setAside(const QString& path);
    // The list as "modelState.xml" holds it; empty (with a line in the log)
    // when it is larger than the reader takes.
    QByteArray savedListContent();
    // The hook of every change worth saving.
    void listChanged();
    void autoSave();

    TreeItem* m_root = nullptr;
    bool m_inDrop = false;
    // A saved list that could not be read nor moved aside is never replaced.
    bool m_keepSavedList = false;
    mutable ListIndex m_index;
    // Items whose list of extracted files had no room left, told once a run.
    QSet<int> m_fullFileLists;
    QTimer m_autoSaveTimer;
    std::unique_ptr<SavedListWriter> m_writer;
};
