/*
 * Presents the download list as a Qt item model over a tree of TreeItem rows under one root,
 * turning each item's state into column text, tooltips and alignment. The on_*Change slots receive
 * ItemDC records, find the stored item by identifier through the ListIndex (storedItem), update it
 * and emit dataChanged for the affected columns only. The constructor keeps the index in step with
 * every row signal, and listIndex() calls its update with the root before each use. A move inserts
 * a placeholder row, copies the item into it and removes the old row; a drag and drop does the
 * same through setData, with m_inDrop marking the drop. Structural changes start a single-shot
 * timer that writes the list as XML through SavedListWriter. loadFromFile tries the backup and
 * then the saved file, and sets m_keepSavedList when an unreadable one cannot be moved aside,
 * which then blocks every save.
 */
#include "downloadcollectionmodel.h"

#include <algorithm>
#include <cfloat>
#include <functional>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "model/savedlistwriter.h"
#include "serialization/modeldeserializer.h"
#include "serialization/modelserializer.h"
#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "translation/uitexts.h"
#include "utilities/filebackupguard.h"
#include "utilities/utilities.h"

namespace {

// Joined to the data directory by savedListPath; loadFromFile's backup is the same path with a '-'
// appended.
const QString kSavedListName = QStringLiteral("modelState.xml");
const QString kModelElement = QStringLiteral("model");

// renumberPriorities starts its counter here and hands it by reference to the root's renumbering.
constexpr int kFirstPriority = -1; // the root's
// 1024 * 1024, so sizeFromText turns "5.0MB" into 5 * 1048576 = 5242880 bytes.
constexpr double kBytesPerMegabyte = 1048576.0;

// Shorthand for translating one of the uitext records shown in the columns, headers and tooltips.
QString translated(const TranslatableText& record)
{
    return TranslatableText::translate(record);
}

// The size a drop brings back from the size column ("1.5MB / 5.0MB": the
// total); -1 when the text holds none.
qint64 sizeFromText(const QString& text)
{
    // The Unknown text maps back to 0, the size that data() shows as Unknown, so a dropped row
    // keeps its unknown size.
    if (text == translated(uitext::MainWindow::kUnknown)) {
        return 0;
    }
    // With no '/' lastIndexOf gives -1, and +1 makes the whole text the total. Example: "1.5MB /
    // 5.0MB" gives " 5.0MB", trimmed to "5.0MB", then "5.0" once the suffix is chopped.
    QString total = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    if (total.endsWith(QLatin1String("MB"))) {
        total.chop(2);
    }
    bool ok = false;
    const double megabytes = total.toDouble(&ok);
    // A negative or unparsable number gives -1, which setData ignores, leaving the size unchanged;
    // the cast to qint64 drops any fraction of a byte.
    return ok && megabytes >= 0 ? qint64(megabytes * kBytesPerMegabyte) : -1;
}

} // namespace

// m_writer is built with the saved list path before loadFromFile runs; when nothing could be read,
// m_root is still null and an empty root is made below.
DownloadCollectionModel::DownloadCollectionModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_writer(std::make_unique<SavedListWriter>(savedListPath()))
{
    loadFromFile();
    if (!m_root) {
        m_root = new TreeItem();
    }
    m_root->assignStatus(RootStatus);

    // A crash or a killed process loses at most the last few seconds.
    m_autoSaveTimer.setSingleShot(true);
    // Single-shot: listChanged starts it only while it is idle, so one save follows a burst of
    // changes.
    m_autoSaveTimer.setInterval(kAutoSaveDelayMs);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, &DownloadCollectionModel::autoSave);
    // Only structural changes count as list changes here; plain column updates such as speed or
    // progress do not start a save unless their slot calls listChanged itself.
    connect(this, &QAbstractItemModel::rowsInserted, this, &DownloadCollectionModel::listChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &DownloadCollectionModel::listChanged);
    connect(this, &QAbstractItemModel::rowsMoved, this, &DownloadCollectionModel::listChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &DownloadCollectionModel::listChanged);

    // The index follows every change of the rows.
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // getItem maps the invalid top-level parent index to the root, so the index is
                // told the real parent item.
                m_index.rowsInserted(getItem(parent), first, last);
            });
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Connected to the about-to-be-removed signal so the index still reaches the items
                // before they are taken out.
                m_index.rowsAboutToBeRemoved(getItem(parent), first, last);
            });
    // Moves and layout changes alter only the order of rows, not which items exist.
    const auto reordered = [this] { m_index.orderChanged(); };
    connect(this, &QAbstractItemModel::rowsMoved, this, reordered);
    connect(this, &QAbstractItemModel::layoutChanged, this, reordered);
    // Invalidated both before and after a reset: between the two, setRootItem deletes the old root
    // the index may still point into.
    const auto reset = [this] { m_index.invalidate(); };
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, reset);
    connect(this, &QAbstractItemModel::modelReset, this, reset);
}

DownloadCollectionModel::~DownloadCollectionModel()
{
    // The model owns the root it holds, whether made in the constructor or handed over by
    // setRootItem.
    delete m_root;
}

QModelIndex DownloadCollectionModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against rowCount and columnCount; the index's internal
    // pointer is the TreeItem itself.
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }
    TreeItem* child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DownloadCollectionModel::parent(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QModelIndex();
    }
    // Top-level items have the root as parent, which Qt represents by an invalid index.
    TreeItem* parentItem = getItem(index)->parentItem();
    if (!parentItem || parentItem == m_root) {
        return QModelIndex();
    }
    return createIndex(parentItem->row(), 0, parentItem);
}

int DownloadCollectionModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, so rows under any other column are reported as none.
    if (parent.column() > 0) {
        return 0;
    }
    return getItem(parent)->childCount();
}

int DownloadCollectionModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return ColumnCount;
}

QVariant DownloadCollectionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    // Alignment and tooltip are answered for every column before the display role is handled;
    // other roles give no value.
    const auto* item = static_cast<const TreeItem*>(index.internalPointer());
    switch (role) {
    case Qt::TextAlignmentRole:
        return index.column() == PlayColumn ? int(Qt::AlignHCenter | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // Other columns get an empty string rather than a null variant.
        return index.column() == PlayColumn && item ? playToolTip(item)
                                                    : QString(QLatin1String(""));
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    if (!item) {
        return QVariant();
    }
    switch (index.column()) {
    case IdColumn:
        return item->id();
    case PlayColumn:
        return item->play();
    case TitleColumn:
        // Until a file name is known the title is taken from the initial URL, showing only its
        // last path part.
        return utilities::fileNameOfPath(
            item->downloadedFileName().isEmpty() ? item->initialURL() : item->downloadedFileName());
    case StatusColumn: {
        const QString text = statusText(item);
        // A null text, as for RootStatus or any status statusText does not list, becomes an
        // invalid variant rather than an empty cell text.
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case SpeedColumn: {
        const float speed = float(item->speed());
        // The negated comparison also blanks NaN, zero and negative speeds. Example: 12.34 shows
        // as "12.3KB/s".
        if (!(speed > FLT_EPSILON)) {
            return QString(QLatin1String(""));
        }
        return QStringLiteral("%1KB/s").arg(double(speed), 0, 'f', 1);
    }
    case ProgressColumn:
        return item->percentDWL();
    case SizeColumn:
        // A size of 0 shows as Unknown, which sizeFromText turns back into 0 when the row is
        // dropped.
        return item->size() == 0 ? translated(uitext::MainWindow::kUnknown) : item->sizeForView();
    case SourceColumn:
        return item->source();
    case DownloadFileNameColumn:
        return item->downloadedFileName();
    case ExtractFileNameColumn:
        return item->extractedFileName();
    default:
        return QVariant();
    }
}

QVariant DownloadCollectionModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    // Only horizontal display headers have text; the two file name columns are not translated.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    using namespace uitext::MainWindow;
    switch (section) {
    case IdColumn:
        return QStringLiteral("ID");
    case PlayColumn:
        return translated(kColumnPlay);
    case TitleColumn:
        return translated(kColumnTitle);
    case StatusColumn:
        return translated(kColumnStatus);
    case SpeedColumn:
        return translated(kColumnSpeed);
    case ProgressColumn:
        return translated(kColumnProgress);
    case SizeColumn:
        return translated(kColumnSize);
    case SourceColumn:
        return translated(kColumnSource);
    case DownloadFileNameColumn:
        return QStringLiteral("Download fileName");
    case ExtractFileNameColumn:
        return QStringLiteral("Extract fileName");
    default:
        return QVariant();
    }
}

Qt::ItemFlags DownloadCollectionModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the top level, so drops land there; items lack
    // ItemIsDropEnabled, so nothing is dropped onto an item as its child.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

QString DownloadCollectionModel::statusText(const TreeItem* item) const
{
    using namespace uitext::MainWindow;
    // A Waiting item with a positive wait shows its seconds, otherwise the plain waiting text.
    switch (item->status()) {
    case Waiting:
        return item->waiting() > 0 ? translated(kStatusWaitingSeconds).arg(item->waiting())
                                   : translated(kStatusWaiting);
    case Queued:
        return translated(kStatusQueued);
    case Downloading:
        return translated(kStatusDownloading);
    case Connecting:
        return translated(kStatusConnecting);
    case Complete:
        return translated(kStatusComplete);
    case Paused:
        return translated(kStatusPaused);
    case Failed:
        // A failure that restarts by itself counts down like a host's wait.
        return item->waiting() > 0 ? translated(kStatusWaitingSeconds).arg(item->secondsToRestart())
                                   : translated(kStatusFailed);
    default:
        return QString();
    }
}

QString DownloadCollectionModel::playToolTip(const TreeItem* item) const
{
    using namespace uitext::MainWindow;
    // PlayWaiting shows how far the download has got; PlayFailed shows the restart countdown while
    // one runs, as the Failed status does.
    switch (item->play()) {
    case PlayWaiting:
        return translated(kReadyToPlay).arg(item->percentDWL());
    case PlayReady:
        return translated(kPlayVideo);
    case PlayImpossible:
        return translated(kCannotPlayFile).arg(utilities::productWord());
    case PlayFailed:
        return item->waiting() > 0 ? translated(kErrorRestartIn).arg(item->secondsToRestart())
                                   : translated(kDownloadError);
    default:
        return QString(QLatin1String(""));
    }
}

void DownloadCollectionModel::setRootItem(QObject* root)
{
    // qobject_cast rejects any object that is not a TreeItem; the model is left as it was.
    auto* item = qobject_cast<TreeItem*>(root);
    if (!item) {
        qWarning() << "DownloadCollectionModel::setRootItem: not a list item:" << root;
        return;
    }
    // Returning early matters: deleting the current root here would free the very item just passed
    // in.
    if (item == m_root) {
        return;
    }
    // The reset brackets the deletion so views and the index drop every index into the old tree.
    beginResetModel();
    delete m_root;
    m_root = item;
    endResetModel();
}

TreeItem* DownloadCollectionModel::getItem(const QModelIndex& index) const
{
    // An invalid index or a null pointer stands for the root, which is why rowCount of the invalid
    // index counts the top-level rows.
    if (index.isValid()) {
        if (auto* item = static_cast<TreeItem*>(index.internalPointer())) {
            return item;
        }
    }
    return m_root;
}

QModelIndex DownloadCollectionModel::indexForItem(TreeItem* item, int column) const
{
    // The root and null have no index. An item no longer among its parent's children gives an
    // invalid index, so emitColumnsChanged then emits nothing.
    if (!item || item == m_root) {
        return QModelIndex();
    }
    TreeItem* parentItem = item->parentItem() ? item->parentItem() : m_root;
    const int row = parentItem->indexOfChild(item);
    return row < 0 ? QModelIndex() : createIndex(row, column, item);
}

// Copies the ItemDC part of the stored item into a_item; false when the record's identifier names
// no stored item.
bool DownloadCollectionModel::itemById(ItemDC& a_item) const
{
    const TreeItem* stored = storedItem(a_item);
    if (!stored) {
        return false;
    }
    a_item = *stored;
    return true;
}

bool DownloadCollectionModel::containsUrl(const QString& url) const
{
    // Compares with each item's initial URL, not the actual URL a download moved to.
    return m_root->findByInitialURL(url) != nullptr;
}

// Const yet returns the index for changes; update is called with the root before each use so
// callers see the current tree.
ListIndex& DownloadCollectionModel::listIndex() const
{
    m_index.update(m_root);
    return m_index;
}

TreeItem* DownloadCollectionModel::storedItem(const ItemDC& record) const
{
    // -1 is a bare record's: it names no item.
    return record.id() < 0 ? nullptr : listIndex().item(record.id());
}

void DownloadCollectionModel::emitColumnChanged(TreeItem* item, int column)
{
    // A single column is a range of one.
    emitColumnsChanged(item, column, column);
}

void DownloadCollectionModel::emitColumnsChanged(TreeItem* item, int first, int last)
{
    // No signal for an item that is not in the tree.
    const QModelIndex from = indexForItem(item, first);
    if (from.isValid()) {
        emit dataChanged(from, indexForItem(item, last));
    }
}

// pathsKnownWithoutVideo gives the start position, so only paths added since the last call are
// tested. Example: three paths without a video record 3; when a fourth arrives only index 3 is
// tested. When a video is found at i, i is recorded, so the next call starts at that video and
// finds it at once.
bool DownloadCollectionModel::hasPlayableFile(TreeItem* item) const
{
    // Asked again at every file an archive adds: paths already looked at
    // under the same video suffixes are not looked at again.
    const QString suffixes = settings::RemoteSettings_VideoFileExts.value();
    const QStringList& paths = item->extractedFileName();
    for (int i = item->pathsKnownWithoutVideo(suffixes); i < paths.size(); ++i) {
        if (!paths.at(i).isEmpty() && isVideoFile(paths.at(i))) {
            item->setPathsKnownWithoutVideo(i, suffixes);
            return true;
        }
    }
    item->setPathsKnownWithoutVideo(paths.size(), suffixes);
    return false;
}

void DownloadCollectionModel::applyPlay(TreeItem* item, int play)
{
    // A repeat of the current play changes nothing and emits nothing.
    if (play == item->play()) {
        return;
    }
    // With a playable file a request is taken unless the item is already PlayReady, which then
    // stays ready; without one, PlayReady turns into PlayImpossible and other values are taken as
    // they are.
    if (hasPlayableFile(item)) {
        if (item->play() != PlayReady) {
            item->assignPlay(play);
        }
    } else {
        item->assignPlay(play == PlayReady ? PlayImpossible : play);
    }
    emitColumnChanged(item, PlayColumn);
}

void DownloadCollectionModel::on_actualURLChange(const ItemDC& a_item)
{
    // A record without an actual URL leaves the current URL and source alone.
    if (a_item.actualURL().isEmpty()) {
        return;
    }
    TreeItem* item = storedItem(a_item);
    if (!item) {
        return;
    }
    item->setActualURL(a_item.actualURL());
    // The source column follows the site of the actual URL.
    item->setSource(siteName(QUrl(a_item.actualURL())));
    emitColumnChanged(item, SourceColumn);
    listChanged();
}

void DownloadCollectionModel::on_playChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        applyPlay(item, a_item.play());
    }
}

void DownloadCollectionModel::on_statusChange(const ItemDC& a_item)
{
    TreeItem* item = storedItem(a_item);
    if (!item) {
        return;
    }
    const int status = a_item.status();
    // A negative proposal means the status suggests no play value.
    const int proposedPlay = ItemDC::proposedPlayForStatus(status);
    if (proposedPlay >= 0) {
        applyPlay(item, proposedPlay);
    }
    // The index is told after the new status is in place.
    item->assignStatus(status);
    m_index.statusChanged(item);
    emitColumnChanged(item, StatusColumn);
    // Every report restarts the mark, also one that repeats the status.
    item->markTime();
    listChanged();
}

void DownloadCollectionModel::on_speedChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        // The speed is narrowed to float before being stored as double, the same as
        // on_ItemDCchange does.
        item->setSpeed(double(float(a_item.speed())));
        emitColumnChanged(item, SpeedColumn);
    }
}

void DownloadCollectionModel::on_percentDownloadChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        item->setPercentDWL(a_item.percentDWL());
        emitColumnChanged(item, ProgressColumn);
    }
}

void DownloadCollectionModel::on_sizeChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        item->setSize(a_item.size());
        emitColumnChanged(item, SizeColumn);
    }
}

void DownloadCollectionModel::on_downloadedFileNameChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        item->setDownloadedFileName(a_item.downloadedFileName());
        emitColumnChanged(item, TitleColumn);
        listChanged();
    }
}

void DownloadCollectionModel::on_extractedFileNameChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        // Only the record's first path is added; a record with none adds nothing, but the column
        // signal, the play check and the save still follow.
        addExtractedFileNames(item, a_item.extractedFileName().mid(0, 1));
    }
}

void DownloadCollectionModel::on_extractedFileNamesChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        addExtractedFileNames(item, a_item.extractedFileName());
    }
}

void DownloadCollectionModel::on_extractedFileNameGone(const ItemDC& a_item)
{
    TreeItem* item = storedItem(a_item);
    // A record without a path names nothing to remove.
    if (item == nullptr || a_item.extractedFileName().isEmpty()) {
        return;
    }
    QStringList paths = item->extractedFileName();
    // Every copy of the path is removed; when there was none, nothing is signalled or saved.
    if (paths.removeAll(a_item.extractedFileName().constFirst()) == 0) {
        return;
    }
    // The change of the item's text length, negative here, is passed on to the index's count of
    // listed text.
    const qint64 before = item->extractedTextLength();
    item->setExtractedFileName(paths);
    listIndex().addListedText(item->extractedTextLength() - before);
    emitColumnChanged(item, ExtractFileNameColumn);
    listChanged();
}

void DownloadCollectionModel::addExtractedFileNames(TreeItem* item, const QStringList& paths)
{
    ListIndex& index = listIndex();
    // The text this call adds is reported to the index only after the loop, so each path's room
    // subtracts it by hand.
    const qint64 before = item->extractedTextLength();
    bool listFull = false;
    int unlisted = 0;
    for (const QString& path : paths) {
        // Room left in the global budget. Example: if the index counts 990 of a limit of 1000 and
        // this call has already added 6, the next path gets room 4.
        const qint64 listRoom =
            kMaxListedText - index.listedText() - (item->extractedTextLength() - before);
        const ItemDC::Listing listing = item->addExtractedFileName(path, listRoom);
        // NoListRoom means the shared budget of all items is used up; NoRoom, going by the warning
        // below, means the item's own kMaxSavedText is.
        if (listing == ItemDC::Listing::NoRoom || listing == ItemDC::Listing::NoListRoom) {
            ++unlisted;
            listFull = listFull || listing == ItemDC::Listing::NoListRoom;
        }
    }
    index.addListedText(item->extractedTextLength() - before);
    // m_fullFileLists holds the identifiers already warned about, so each item is warned once, not
    // at every extracted file.
    if (unlisted > 0 && !m_fullFileLists.contains(item->id())) {
        m_fullFileLists.insert(item->id());
        if (listFull) {
            qWarning().noquote() << "DownloadCollectionModel::addExtractedFileNames: the files of"
                                 << "all items fill the" << kMaxListedText
                                 << "characters the saved list keeps for them; further"
                                 << "extracted files of" << item->initialURL() << "are not listed";
        } else {
            qWarning().noquote() << "DownloadCollectionModel::addExtractedFileNames: the files of"
                                 << item->initialURL() << "fill" << ItemDC::kMaxSavedText
                                 << "characters; further extracted files are not listed";
        }
    }
    emitColumnChanged(item, ExtractFileNameColumn);
    // A completed download may have just gained a video, so it asks to become playable; applyPlay
    // turns that into PlayImpossible when it has none.
    if (item->status() == Complete) {
        applyPlay(item, PlayReady);
    }
    listChanged();
}

void DownloadCollectionModel::on_sizeCurrDownlChange(const ItemDC& a_item)
{
    TreeItem* item = storedItem(a_item);
    if (!item) {
        return;
    }
    // Double rather than float: sizes above 16 MB must not lose bytes.
    const double total = double(item->size());
    const double current = double(a_item.sizeCurrDownl());
    item->setSizeCurrDownl(a_item.sizeCurrDownl());
    emitColumnChanged(item, SizeColumn);
    // With an unknown size (0 or less) only the downloaded amount is stored; no percentage can be
    // derived.
    if (total <= 0) {
        return;
    }
    // Example: size 200 and 50 downloaded gives 25 percent; 250 downloaded raises the size to 250
    // and leaves the percentage as it was.
    if (current > total) {
        // The file has outgrown the size the server announced.
        item->setSize(qint64(current));
        emitColumnChanged(item, SizeColumn);
    } else {
        item->setPercentDWL(int(current * 100 / total));
        emitColumnChanged(item, ProgressColumn);
    }
}

void DownloadCollectionModel::on_waitingTimeChange(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        item->setWaiting(a_item.waiting());
        // The status column shows the waiting countdown.
        emitColumnChanged(item, StatusColumn);
    }
}

void DownloadCollectionModel::on_ItemDCchange(const ItemDC& it)
{
    TreeItem* item = storedItem(it);
    if (!item) {
        return;
    }
    item->setPercentDWL(it.percentDWL());
    item->setSpeed(double(float(it.speed())));
    item->setSize(it.size());
    item->setDownloadedFileName(it.downloadedFileName());
    // Replacing the extracted paths changes the item's listed text; the index's count is moved by
    // the same amount.
    const qint64 listedBefore = item->extractedTextLength();
    item->setExtractedFileName(it.extractedFileName());
    m_index.addListedText(item->extractedTextLength() - listedBefore);
    item->setSizeCurrDownl(it.sizeCurrDownl());
    item->setWaiting(it.waiting());
    item->setLastError(it.lastError());
    item->setArchive1stVolumeFilename(it.archive1stVolumeFilename());
    // The record's play first, then the one its status proposes.
    on_actualURLChange(it);
    on_playChange(it);
    on_statusChange(it);
    // One signal covers the columns from title to source instead of one per field.
    emitColumnsChanged(item, TitleColumn, SourceColumn);
}

void DownloadCollectionModel::on_archive1tsFilenameChanged(const ItemDC& a_item)
{
    if (TreeItem* item = storedItem(a_item)) {
        // Only saved, not shown in any column, so no dataChanged is emitted.
        item->setArchive1stVolumeFilename(a_item.archive1stVolumeFilename());
        listChanged();
    }
}

void DownloadCollectionModel::addUrls(const QList<QUrl>& urls, bool isXBMC)
{
    // Looked up in a set of the links listed, not by a walk of the list per
    // link: a long list and many links made that quadratic.
    QSet<QString> listed;
    // Room for the links already listed plus every new one.
    listed.reserve(m_root->childCount() + urls.size() + 1);
    collectInitialUrls(m_root, listed);
    const int first = m_root->childCount();
    QList<TreeItem*> added;
    QList<QUrl> addedUrls;
    QHash<QString, QString> siteOfHost;
    for (const QUrl& url : urls) {
        const QString link = url.toString();
        // A link already listed, or repeated earlier in the same call, is skipped since each added
        // link goes into the set too.
        if (listed.contains(link)) {
            continue;
        }
        if (link.size() > ItemDC::kMaxSavedText) {
            // The saved list could not hold it.
            qWarning() << "DownloadCollectionModel::addUrls: a link of" << link.size()
                       << "characters is longer than" << ItemDC::kMaxSavedText << "; not added";
            continue;
        }
        listed.insert(link);
        const QString host = url.host();
        // Each host's site name is worked out once per call.
        auto site = siteOfHost.constFind(host);
        if (site == siteOfHost.cend()) {
            site = siteOfHost.insert(host, siteNameOfHost(host));
        }
        // The priority is the row the item will take at the end of the list.
        auto* item = new TreeItem(link, *site, m_root);
        item->setPriority(first + added.size());
        added.append(item);
        addedUrls.append(url);
    }
    if (!added.isEmpty()) {
        // The items are appended between begin and end of one insertion so views, the index and
        // the save timer see a single block.
        beginInsertRows(QModelIndex(), first, first + added.size() - 1);
        for (TreeItem* item : qAsConst(added)) {
            m_root->appendChild(item);
        }
        endInsertRows();
        for (const QUrl& url : qAsConst(addedUrls)) {
            // Only after the rows exist, one signal per added link.
            emit signalUrlAdded(url, isXBMC);
        }
    }
    // Emitted even when nothing was added.
    emit signalModelUpdated();
}

void DownloadCollectionModel::collectInitialUrls(const TreeItem* item, QSet<QString>& links)
{
    // Walks the whole tree; the root's own initial URL goes into the set as well.
    links.insert(item->initialURL());
    for (const TreeItem* child : item->children()) {
        collectInitialUrls(child, links);
    }
}

bool DownloadCollectionModel::removeItemById(int id)
{
    TreeItem* item = listIndex().item(id);
    if (!item) {
        return false;
    }
    TreeItem* parentItem = item->parentItem();
    // The root has no parent and is never removed.
    if (!parentItem) {
        return false;
    }
    const int row = parentItem->indexOfChild(item);
    if (row < 0) {
        return false;
    }
    beginRemoveRows(indexForItem(parentItem, 0), row, row);
    parentItem->removeChild(item);
    endRemoveRows();
    // Announced after the row is gone, then priorities are renumbered to close the gap.
    emit signalDeleteURLFromModel(id);
    renumberPriorities();
    return true;
}

QList<int> DownloadCollectionModel::removeItemsById(const QList<int>& ids)
{
    QSet<int> wanted(ids.cbegin(), ids.cend());
    // The root is never removed, even if its identifier is asked for.
    wanted.remove(m_root->id());
    // The rows to remove under each parent. An item that goes takes what is
    // below it along, so its children are not looked at.
    QList<TreeItem*> parents;
    QHash<TreeItem*, QVector<int>> rowsOf;
    QList<int> removed;
    std::function<void(TreeItem*)> collect = [&](TreeItem* parentItem) {
        const QList<TreeItem*>& children = parentItem->children();
        for (int row = 0; row < children.size(); ++row) {
            TreeItem* child = children.at(row);
            // remove succeeds only for the first item found with an identifier, so an identifier
            // named twice removes one item. Rows are collected in ascending order per parent.
            if (wanted.remove(child->id())) {
                if (!rowsOf.contains(parentItem)) {
                    parents.append(parentItem);
                }
                rowsOf[parentItem].append(row);
                removed.append(child->id());
            } else if (child->childCount() > 0) {
                collect(child);
            }
        }
    };
    if (!wanted.isEmpty()) {
        collect(m_root);
    }
    // Nothing matched: no signal and no renumbering.
    if (removed.isEmpty()) {
        return removed;
    }
    // Runs of neighbouring rows, the last run first, so that the rows of the
    // runs still to come keep their numbers.
    for (TreeItem* parentItem : qAsConst(parents)) {
        const QVector<int>& rows = rowsOf.value(parentItem);
        int end = rows.size();
        while (end > 0) {
            int begin = end - 1;
            // Example: rows 1, 2, 3, 7, 8 are removed as 7 to 8 first, then 1 to 3.
            while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1) {
                --begin;
            }
            const int firstRow = rows.at(begin);
            const int count = end - begin;
            // The parent's index is worked out afresh for each run, since earlier removals may
            // have moved the parent itself.
            beginRemoveRows(indexForItem(parentItem, 0), firstRow, firstRow + count - 1);
            parentItem->removeChildren(firstRow, count);
            endRemoveRows();
            end = begin;
        }
    }
    // The identifiers removed, in the order the walk found them.
    emit signalDeleteURLsFromModel(removed);
    renumberPriorities();
    return removed;
}

int DownloadCollectionModel::clearCompleted()
{
    QList<int> completed;
    // Only top-level items are checked.
    for (const TreeItem* child : m_root->children()) {
        if (child->status() == Complete) {
            completed.append(child->id());
        }
    }
    removeItemsById(completed);
    // The number of top-level rows left.
    return m_root->childCount();
}

void DownloadCollectionModel::pauseItem(const QModelIndex& index)
{
    if (index.isValid()) {
        // The status changes here first, then the identifier is announced.
        emit signalPauseDownloadItemWithID(setPaused(index));
    }
}

void DownloadCollectionModel::continueItem(const QModelIndex& index)
{
    if (index.isValid()) {
        emit signalContinueDownloadItemWithID(setContinued(index));
    }
}

void DownloadCollectionModel::pauseAndContinueItems(const QModelIndexList& paused,
                                                    const QModelIndexList& continued)
{
    QList<int> pausedIds;
    for (const QModelIndex& index : paused) {
        if (index.isValid()) {
            pausedIds.append(setPaused(index));
        }
    }
    QList<int> continuedIds;
    for (const QModelIndex& index : continued) {
        if (index.isValid()) {
            continuedIds.append(setContinued(index));
        }
    }
    // One signal for both lists, and none when neither holds anything.
    if (!pausedIds.isEmpty() || !continuedIds.isEmpty()) {
        emit signalDownloadItemsPausedAndContinued(pausedIds, continuedIds);
    }
}

int DownloadCollectionModel::setPaused(const QModelIndex& index)
{
    // A bare record of identifier and status goes through on_statusChange, so the play proposal,
    // index update, column signal, time mark and save all apply.
    const int id = getItem(index)->id();
    ItemDC record;
    record.setId(id);
    record.assignStatus(Paused);
    on_statusChange(record);
    return id;
}

int DownloadCollectionModel::setContinued(const QModelIndex& index)
{
    TreeItem* item = getItem(index);
    // The row the item is in becomes its priority before it is queued.
    item->setPriority(index.row());
    const int id = item->id();
    ItemDC record;
    record.setId(id);
    record.assignStatus(Queued);
    on_statusChange(record);
    return id;
}

TreeItem*
DownloadCollectionModel::firstStartable(const std::function<bool(const TreeItem*)>& accept)
{
    return listIndex().firstStartable(accept);
}

void DownloadCollectionModel::forEachFailed(const std::function<void(TreeItem*)>& visit)
{
    listIndex().forEachFailed(visit);
}

void DownloadCollectionModel::stopExtraction(const QString& filename)
{
    emit signalStopExtraction(filename);
}

void DownloadCollectionModel::restartCountdownChanged(TreeItem* item)
{
    // Both columns show the restart countdown, the status text and the play tooltip.
    emitColumnChanged(item, StatusColumn);
    emitColumnChanged(item, PlayColumn);
}

void DownloadCollectionModel::renumberPriorities()
{
    // Passed by reference, so each item renumbered takes the next value.
    int next = kFirstPriority;
    m_root->renumberPriorities(next);
    emit signalModelUpdated();
}

// Reordering. A move inserts a placeholder row at the new place, copies the
// item into it (identifier included) and removes the old row, so a moved
// download keeps its identifier and its task, and no deletion is announced.

bool DownloadCollectionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the display role is stored; the base class drop decoding writes the dragged values back
    // through here.
    if (role != Qt::DisplayRole || !index.isValid()) {
        return false;
    }
    TreeItem* item = getItem(index);
    const QString text = value.toString();
    switch (index.column()) {
    case IdColumn: {
        const int id = value.toInt();
        // The last write of a dropped row: the placeholder becomes the
        // dragged item. The dragged row is removed by the view right after;
        // until then it must not catch updates meant for the item.
        TreeItem* dragged = m_inDrop ? listIndex().item(id) : nullptr;
        // Outside a drop, or when the identifier names this item, only the identifier is set.
        const int previousId = item->id();
        const qint64 listedBefore = item->extractedTextLength();
        if (dragged && dragged != item) {
            item->takeOver(*dragged);
            dragged->setId(-1);
        }
        item->setId(id);
        m_index.idTaken(item, previousId);
        m_index.addListedText(item->extractedTextLength() - listedBefore);
        break;
    }
    case PlayColumn:
        item->assignPlay(value.toInt());
        break;
    case TitleColumn:
        item->setInitialURL(text);
        break;
    case SpeedColumn:
        // "%1KB/s"
        item->setSpeed(text.left(qMax(0, text.size() - 4)).toFloat());
        break;
    case ProgressColumn:
        item->setPercentDWL(value.toInt());
        break;
    case SizeColumn: {
        const qint64 size = sizeFromText(text);
        // An unreadable size leaves the item's size as it was.
        if (size >= 0) {
            item->setSize(size);
        }
        break;
    }
    case SourceColumn:
        item->setSource(text);
        break;
    case DownloadFileNameColumn:
        item->setDownloadedFileName(text);
        break;
    case ExtractFileNameColumn: {
        // The dragged item's files, whose count leaves with its row.
        const qint64 listedBefore = item->extractedTextLength();
        const QStringList paths = value.toStringList();
        for (const QString& path : paths) {
            item->addExtractedFileName(path);
        }
        m_index.addListedText(item->extractedTextLength() - listedBefore);
        break;
    }
    default:
        break;
    }
    // Every write gives the item its current row as priority.
    item->setPriority(index.row());
    emit dataChanged(index, index);
    return true;
}

bool DownloadCollectionModel::setItemData(const QModelIndex& index,
                                          const QMap<int, QVariant>& roles)
{
    bool allWritten = true;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        // setData is called before the && so one failed role does not skip the rest.
        allWritten = setData(index, it.value(), it.key()) && allWritten;
    }
    return allWritten;
}

Qt::DropActions DownloadCollectionModel::supportedDropActions() const
{
    // A copy would give two rows one identifier, so only moves are offered.
    return Qt::MoveAction;
}

bool DownloadCollectionModel::insertRows(int position, int count, const QModelIndex& parent)
{
    TreeItem* parentItem = getItem(parent);
    // Announcing rows that cannot be made would leave the views out of step.
    if (parent.column() > 0 || count < 1 || position < 0 || position > parentItem->childCount()) {
        return false;
    }
    beginInsertRows(parent, position, position + count - 1);
    // The new rows are placeholders with every column, filled later by setData or copyItemToRow.
    const bool inserted = parentItem->insertChildren(position, count, ColumnCount);
    endInsertRows();
    return inserted;
}

bool DownloadCollectionModel::removeRows(int position, int count, const QModelIndex& parent)
{
    TreeItem* parentItem = getItem(parent);
    // Rows out of range are refused before anything is announced to the views.
    if (parent.column() > 0 || count < 1 || position < 0 ||
        position + count > parentItem->childCount()) {
        return false;
    }
    beginRemoveRows(parent, position, position + count - 1);
    const bool removed = parentItem->removeChildren(position, count);
    endRemoveRows();
    return removed;
}

QMimeData* DownloadCollectionModel::mimeData(const QModelIndexList& indexes) const
{
    // Column 0 carries the identifier and must be written last for each row
    // (it replaces the whole placeholder), so it goes at the end, once per
    // row, even when the view drags it too.
    QModelIndexList ordered;
    QMap<int, QModelIndex> idIndexes;
    for (const QModelIndex& index : indexes) {
        // Indexes from another model or invalid ones are left out.
        if (!index.isValid() || index.model() != this) {
            continue;
        }
        if (index.column() != IdColumn) {
            ordered.append(index);
        }
        // Keyed by row, so each row's identifier goes in once and in ascending row order. Example:
        // rows 3 and 1 give the other columns of row 1, then of row 3, then the identifiers of
        // rows 1 and 3.
        idIndexes.insert(index.row(), index.sibling(index.row(), IdColumn));
    }
    std::sort(ordered.begin(), ordered.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    for (const QModelIndex& index : qAsConst(idIndexes)) {
        ordered.append(index);
    }
    return QAbstractItemModel::mimeData(ordered);
}

bool DownloadCollectionModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                           int column, const QModelIndex& parent)
{
    Q_UNUSED(column);
    // A copy would leave two rows with one identifier.
    if (action != Qt::MoveAction) {
        return false;
    }
    // The flag is set only while the base class decodes the data and writes it through
    // setItemData, so setData takes over a dragged item only then.
    m_inDrop = true;
    // Column IdColumn is passed whatever the view dropped on.
    const bool dropped = QAbstractItemModel::dropMimeData(data, action, row, IdColumn, parent);
    m_inDrop = false;
    // The rows have moved, so priorities follow.
    renumberPriorities();
    return dropped;
}

void DownloadCollectionModel::copyItemToRow(const QModelIndex& source, int row)
{
    // The target is column IdColumn of the row under the same parent.
    const QModelIndex target = index(row, IdColumn, source.parent());
    TreeItem* from = getItem(source);
    TreeItem* to = getItem(target);
    // Copying into the root or onto itself does nothing.
    if (to == m_root || to == from) {
        return;
    }
    const int previousId = to->id();
    const qint64 listedBefore = to->extractedTextLength();
    // Only the ItemDC part is copied; the TreeItem's place in the tree stays the target's.
    static_cast<ItemDC&>(*to) = *from;
    // Two rows hold the item until the caller removes one: the copy is it.
    m_index.idTaken(to, previousId);
    m_index.addListedText(to->extractedTextLength() - listedBefore);
    emit dataChanged(target, target.sibling(row, SourceColumn));
}

QModelIndex DownloadCollectionModel::moveRow(const QModelIndex& index, int offset)
{
    if (!index.isValid()) {
        return QModelIndex();
    }
    const int id = getItem(index)->id();
    const QModelIndex parentIndex = index.parent();
    const int row = index.row();
    const int last = getItem(parentIndex)->childCount() - 1;
    // Clamped to the rows that exist. Example: row 2 with offset +3 in four rows becomes row 3.
    const int newRow = qBound(0, row + offset, last);
    if (newRow == row) {
        return index;
    }
    if (newRow > row) {
        // Downward: insert below the target, copy, then remove the old row, which is above and
        // untouched by the insertion. Example: row 2 to row 3 inserts at 4, copies into 4 and
        // removes 2, leaving the item at 3.
        insertRows(newRow + 1, 1, parentIndex);
        copyItemToRow(index, newRow + 1);
        removeRows(row, 1, parentIndex);
    } else {
        // The insertion pushes the old row one down.
        insertRows(newRow, 1, parentIndex);
        copyItemToRow(index, newRow);
        removeRows(row + 1, 1, parentIndex);
    }
    // The original index points at the removed row, so the item is found again by identifier,
    // which now names the copy.
    return indexForItem(listIndex().item(id), IdColumn);
}

QModelIndexList DownloadCollectionModel::moveItems(const QModelIndexList& indexes, int delta)
{
    if (delta == 0 || indexes.isEmpty()) {
        return indexes;
    }
    // One index per row: a row named twice would be moved through an index
    // whose item the first move has already replaced.
    QModelIndexList rows;
    QModelIndexList invalid;
    QSet<int> seen;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.model() != this) {
            // Each invalid index yields one invalid entry at the front of the result.
            invalid.append(QModelIndex());
        } else if (!seen.contains(index.row())) {
            seen.insert(index.row());
            rows.append(index);
        }
    }
    QModelIndexList moved = delta < 0 ? moveUp(rows, delta) : moveDown(rows, delta);

    // The rows the items left and the rows they reached take their row numbers as priorities.
    QSet<int> touched = seen;
    for (const QModelIndex& index : qAsConst(moved)) {
        touched.insert(index.row());
    }
    for (int row : qAsConst(touched)) {
        if (TreeItem* item = m_root->child(row)) {
            item->setPriority(row);
        }
    }
    emit signalModelUpdated();
    return invalid + moved;
}

QModelIndexList DownloadCollectionModel::moveUp(QModelIndexList indexes, int delta)
{
    // Top to bottom: moving a row up only shifts rows above it, so the rows still to move keep
    // their numbers.
    std::sort(indexes.begin(), indexes.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    // Rows already at the top stay, and a block keeps its order.
    int next = 0;
    QModelIndexList result;
    for (const QModelIndex& index : qAsConst(indexes)) {
        int target = index.row() + delta;
        // A target above the next free top row is clamped to it. Example: rows 0, 1, 5 with delta
        // -3 go to 0, 1 and 2.
        if (target < next) {
            target = next++;
        }
        result.append(moveRow(index, target - index.row()));
    }
    return result;
}

QModelIndexList DownloadCollectionModel::moveDown(QModelIndexList indexes, int delta)
{
    // Bottom to top: moving a row down only shifts rows below it, so the rows still to move keep
    // their numbers.
    std::sort(indexes.begin(), indexes.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    int last = m_root->childCount() - 1;
    QModelIndexList result;
    for (const QModelIndex& index : qAsConst(indexes)) {
        int target = index.row() + delta;
        // A target past the last free bottom row is clamped to it and the next one moves up by
        // one, mirroring moveUp.
        if (target > last) {
            target = last--;
        }
        result.append(moveRow(index, target - index.row()));
    }
    // Reversed so the result is in ascending order of the original rows.
    std::reverse(result.begin(), result.end());
    return result;
}

// The saved list.

QString DownloadCollectionModel::savedListPath()
{
    return utilities::dataDirectory() + kSavedListName;
}

bool DownloadCollectionModel::saveToFile()
{
    qDebug() << "DownloadCollectionModel::saveToFile";
    // Stopped first so a pending auto-save does not follow this save.
    m_autoSaveTimer.stop();
    // A saved list that could neither be read nor moved aside at start is never overwritten.
    if (m_keepSavedList) {
        qWarning().noquote() << "DownloadCollectionModel::saveToFile:" << savedListPath()
                             << "could not be read nor moved aside at start; not replaced";
        return false;
    }
    const QByteArray content = savedListContent();
    // An empty content, meaning the list was too large, writes nothing; this path uses writeNow
    // where autoSave uses writeLater.
    return !content.isEmpty() && m_writer->writeNow(content);
}

void DownloadCollectionModel::setAutoSaveDelay(int milliseconds)
{
    m_autoSaveTimer.setInterval(milliseconds);
    // With zero or less listChanged no longer starts the timer, so auto-saving is off.
    if (milliseconds <= 0) {
        m_autoSaveTimer.stop();
    }
}

void DownloadCollectionModel::listChanged()
{
    // Started by the first change and not by the later ones: a list that
    // keeps changing is still saved every few seconds.
    if (m_autoSaveTimer.interval() > 0 && !m_autoSaveTimer.isActive()) {
        m_autoSaveTimer.start();
    }
}

void DownloadCollectionModel::autoSave()
{
    // The exit save says why a list kept from the start is not replaced.
    if (!m_keepSavedList) {
        const QByteArray content = savedListContent();
        if (!content.isEmpty()) {
            m_writer->writeLater(content);
        }
    }
}

QByteArray DownloadCollectionModel::savedListContent()
{
    QByteArray content;
    // Written into memory first so its size is checked before anything on disk is touched.
    QXmlStreamWriter writer(&content);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    utilities::serializeModel(writer, this, kModelElement);
    writer.writeEndDocument();
    // The limit is the same one readSavedList checks, so a list saved here can be read back.
    if (content.size() > kMaxSavedListBytes) {
        qWarning().noquote() << "DownloadCollectionModel::saveToFile: the list takes"
                             << content.size() << "bytes, more than the" << kMaxSavedListBytes
                             << "it may have to be read back; the previous one stays";
        return QByteArray();
    }
    return content;
}

bool DownloadCollectionModel::loadFromFile()
{
    const QString path = savedListPath();
    // A backup is left only by a save that did not finish: it holds the last
    // complete list.
    const QString backup = path + QLatin1Char('-');
    // The backup first: when present it holds the last complete list.
    for (const QString& candidate : {backup, path}) {
        if (!QFile::exists(candidate)) {
            continue;
        }
        if (readSavedList(candidate)) {
            if (candidate == backup) {
                // A readable backup replaces the saved file, which a save that did not finish may
                // have left incomplete.
                utilities::DeleteFileWithWaiting(path);
                if (!QFile::rename(backup, path)) {
                    qWarning().noquote() << "DownloadCollectionModel::loadFromFile cannot rename"
                                         << backup << "to" << path;
                }
            }
            return true;
        }
        // An unreadable candidate is moved aside and the next one tried; if it cannot be moved,
        // saves are blocked so it is not overwritten.
        if (!setAside(candidate)) {
            m_keepSavedList = true;
        }
    }
    // Neither file read, and the constructor then starts with an empty root.
    return false;
}

bool DownloadCollectionModel::readSavedList(const QString& path)
{
    const QFileInfo info(path);
    // Oversized files are refused before parsing, with the same limit as saving.
    if (!info.isFile() || info.size() > kMaxSavedListBytes) {
        qWarning().noquote() << "DownloadCollectionModel::loadFromFile:" << path
                             << "is not a plain file of at most" << kMaxSavedListBytes << "bytes";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "DownloadCollectionModel::loadFromFile cannot open" << path << ":"
                             << file.errorString();
        return false;
    }
    QXmlStreamReader reader(&file);
    const bool read = utilities::deserializeModel(reader, this, QString());
    file.close();
    // Reading must succeed and leave a root in place.
    if (!read || !m_root) {
        qWarning().noquote() << "DownloadCollectionModel::loadFromFile cannot read" << path;
        return false;
    }
    // Priorities are renumbered after loading.
    renumberPriorities();
    return true;
}

bool DownloadCollectionModel::setAside(const QString& path)
{
    // Gives the name the file was moved to, or an empty string when it could not be moved.
    const QString aside = keepUnreadableAside(path, savedListPath());
    if (aside.isEmpty()) {
        qWarning().noquote() << "DownloadCollectionModel::loadFromFile cannot move the "
                                "unreadable"
                             << path << "aside; it is not replaced";
        return false;
    }
    qWarning().noquote() << "DownloadCollectionModel::loadFromFile: the saved list" << path
                         << "is unreadable; kept as" << aside;
    return true;
}
