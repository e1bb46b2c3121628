/*
 * Shows the download list as a flat tree view that selects whole rows and reorders them by
 * internal drag or Ctrl+Up/Down. When the list is empty or there is no internet, it paints a
 * centred hint. Most commands return early until setCollectionModel has set m_model; that call
 * wires clicks, selection and row changes, and sets up the columns. Commands act on
 * selectedItemRows. Selection changes, pauses and removals end in updatePauseCancelState, which
 * emits the pause, resume and cancel states. Removals go through removeRows, which moves the
 * current row and selection off the leaving rows first and holds back state updates until the
 * model has changed.
 */
#include "downloadcollectiontreeview.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>

#include "model/downloadcollectionmodel.h"
#include "msgdialog.h"
#include "player/playermanager.h"
#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "translation/tr.h"
#include "translation/uitexts.h"
#include "utilities/utilities.h"

namespace {

namespace MainWindowText = uitext::MainWindow;

// Extra width of the play column beyond its header text.
constexpr int kPlayColumnPadding = 7;
// Point size of the hint drawn over an empty or offline list.
constexpr int kHintPointSize = 12;

struct ColumnWidth
{
    int column;
    int width;
};

// Starting widths in pixels; fitTextColumns may widen these later but never narrows them.
constexpr ColumnWidth kColumnWidths[] = {
    {DownloadCollectionModel::TitleColumn, 200},    {DownloadCollectionModel::SpeedColumn, 100},
    {DownloadCollectionModel::ProgressColumn, 100}, {DownloadCollectionModel::SizeColumn, 100},
    {DownloadCollectionModel::SourceColumn, 80},
};

} // namespace

DownloadCollectionTreeView::DownloadCollectionTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Drag and drop stays inside the list and only reorders rows.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setRootIsDecorated(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    // Every row has the style sheet's one height: long lists need no size
    // hint per row.
    setUniformRowHeights(true);
    // on_showContextMenu builds the menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &DownloadCollectionTreeView::on_showContextMenu);
    // With no model yet, this only switches the horizontal scroll bar off, as for an empty list.
    fitScrollBarToRows();
}

void DownloadCollectionTreeView::setCollectionModel(DownloadCollectionModel* model)
{
    QTreeView::setModel(model);
    m_model = model;
    connect(this, &QAbstractItemView::clicked, this, &DownloadCollectionTreeView::on_clicked);
    connect(this, &QAbstractItemView::doubleClicked, this,
            &DownloadCollectionTreeView::on_doubleClicked);
    // QTreeView::setModel makes a new selection model, so these connections must follow that call.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DownloadCollectionTreeView::on_ItemCurrentChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DownloadCollectionTreeView::on_ItemSelectChanged);
    // Inserts, removals and resets can each switch the list between empty and not empty.
    for (auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, rowsChanged, this, &DownloadCollectionTreeView::fitScrollBarToRows);
    }
    connect(model, &QAbstractItemModel::modelReset, this,
            &DownloadCollectionTreeView::fitScrollBarToRows);
    header()->setSectionsMovable(false);
    // Sorting stays off, so rows keep the order the model and the move commands give them.
    setSortingEnabled(false);
    setupColumns();
    // The constructor's call ran without a model; this one sees the model's real row count.
    fitScrollBarToRows();
}

void DownloadCollectionTreeView::fitScrollBarToRows()
{
    // An empty list shows only its hint, centred: columns wider than the
    // list give nothing to scroll to.
    const bool empty = !m_model || m_model->rowCount() == 0;
    if (empty) {
        horizontalScrollBar()->setValue(0);
    }
    // Rows come and go one at a time by the thousand: lay out only on a change.
    const Qt::ScrollBarPolicy policy = empty ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (horizontalScrollBarPolicy() != policy) {
        setHorizontalScrollBarPolicy(policy);
    }
}

void DownloadCollectionTreeView::setupColumns()
{
    // The play column keeps the width fitPlayColumn gives it; the user cannot drag it wider or
    // narrower.
    header()->setSectionResizeMode(DownloadCollectionModel::PlayColumn, QHeaderView::Fixed);
    // These columns carry data that on_ItemPlay, on_OpenFolder and the model read through sibling
    // indexes; they are never shown.
    for (int column : {int(DownloadCollectionModel::IdColumn),
                       int(DownloadCollectionModel::DownloadFileNameColumn),
                       int(DownloadCollectionModel::ExtractFileNameColumn)}) {
        setColumnHidden(column, true);
    }
    fitPlayColumn();
    for (const ColumnWidth& entry : kColumnWidths) {
        setColumnWidth(entry.column, entry.width);
    }
    // Runs after the table, so it can only widen what the table set.
    fitTextColumns();
}

void DownloadCollectionTreeView::fitTextColumns()
{
    // The widths of the column table, wider where the font in use (or the
    // language) needs more room for the title or a typical text.
    if (!m_model) {
        return;
    }
    // Measured in the font the cells are drawn in: a style sheet's font
    // arrives only when the view is polished, which may not have happened
    // yet when the columns are first set up.
    ensurePolished();
    // 999 MiB is 1,047,527,424 bytes, passed as both arguments of sizeText to measure a long size
    // text.
    constexpr qint64 kTypicalSize = 999 * 1048576;
    const QString sizeSample = ItemDC::sizeText(kTypicalSize, kTypicalSize);
    QStringList statusSamples;
    for (const TranslatableText* text :
         {&MainWindowText::kStatusWaiting, &MainWindowText::kStatusQueued,
          &MainWindowText::kStatusDownloading, &MainWindowText::kStatusConnecting,
          &MainWindowText::kStatusComplete, &MainWindowText::kStatusPaused,
          &MainWindowText::kStatusFailed}) {
        statusSamples.append(TranslatableText::translate(*text));
    }
    // Filled in with 888, so the measured text has three digits.
    statusSamples.append(
        TranslatableText::translate(MainWindowText::kStatusWaitingSeconds).arg(888));
    const QFontMetrics metrics(font());
    const QFontMetrics headerMetrics(header()->font());
    // Added to every measured text width: a header 80 pixels wide needs 92.
    const int padding = 12;
    // Walks every column from TitleColumn to SourceColumn in model numbering, including
    // StatusColumn, which has no entry in the width table.
    for (int column = DownloadCollectionModel::TitleColumn;
         column <= DownloadCollectionModel::SourceColumn; ++column) {
        int needed = headerMetrics.horizontalAdvance(
                         m_model->headerData(column, Qt::Horizontal).toString()) +
                     padding;
        if (column == DownloadCollectionModel::SizeColumn) {
            needed = qMax(needed, metrics.horizontalAdvance(sizeSample) + padding);
        } else if (column == DownloadCollectionModel::StatusColumn) {
            for (const QString& sample : qAsConst(statusSamples)) {
                needed = qMax(needed, metrics.horizontalAdvance(sample) + padding);
            }
        }
        // Never narrows: a column already wider than needed keeps its width.
        if (columnWidth(column) < needed) {
            setColumnWidth(column, needed);
        }
    }
}

void DownloadCollectionTreeView::fitPlayColumn()
{
    if (!m_model) {
        return;
    }
    const QString title =
        m_model->headerData(DownloadCollectionModel::PlayColumn, Qt::Horizontal).toString();
    // Header text width plus 7: a title 30 pixels wide gives a column 37 wide.
    setColumnWidth(DownloadCollectionModel::PlayColumn,
                   header()->fontMetrics().horizontalAdvance(title) + kPlayColumnPadding);
}

QModelIndexList DownloadCollectionTreeView::selectedItemRows() const
{
    // The selection model's selectedRows, read off its ranges: it tests every
    // row against every range, which took seconds for a long scattered
    // selection, and the command state is read at every change of the list.
    // A range over every column selects its rows; only others need the test.
    QModelIndexList rows;
    const QItemSelectionModel* selection = selectionModel();
    if (!selection || !m_model) {
        return rows;
    }
    // One row can lie in several ranges, one per selected column block; seen keeps each row once,
    // in the order the ranges first reach it.
    QSet<int> seen;
    const int lastColumn = m_model->columnCount() - 1;
    for (const QItemSelectionRange& range : selection->selection()) {
        // Only top-level rows count; ranges under a parent are skipped.
        if (range.parent().isValid()) {
            continue;
        }
        const bool wholeRows = range.left() == 0 && range.right() == lastColumn;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (seen.contains(row)) {
                continue;
            }
            seen.insert(row);
            // A partial range still yields the row when other ranges complete it across all
            // columns.
            if (wholeRows || selection->isRowSelected(row, QModelIndex())) {
                // Column 0, as QItemSelectionModel::selectedRows(0) gives.
                rows.append(m_model->index(row, 0));
            }
        }
    }
    return rows;
}

QList<int> DownloadCollectionTreeView::selectedStatuses() const
{
    QList<int> statuses;
    if (!m_model) {
        return statuses;
    }
    for (const QModelIndex& row : selectedItemRows()) {
        statuses.append(m_model->getItem(row)->status());
    }
    return statuses;
}

PauseCancelState DownloadCollectionTreeView::pauseCancelState() const
{
    return pauseCancelStateFor(selectedStatuses());
}

void DownloadCollectionTreeView::updatePauseCancelState()
{
    // During removeRows the selection passes through states with rows half gone; one update
    // follows when the removal ends.
    if (m_removingRows) {
        return;
    }
    const PauseCancelState state = pauseCancelState();
    emit signalButtonchangePauseImage(state.pause, state.resume, state.cancel);
}

void DownloadCollectionTreeView::pauseDownloadItem()
{
    if (!m_model) {
        return;
    }
    QModelIndexList paused;
    QModelIndexList continued;
    for (const QModelIndex& row : selectedItemRows()) {
        const int status = m_model->getItem(row)->status();
        // Each row toggles on its own: paused and failed rows continue, complete rows are left
        // alone, and any other row pauses. A selection of one paused and one downloading row swaps
        // both.
        if (status == Paused || status == Failed) {
            continued.append(row);
        } else if (status != Complete) {
            paused.append(row);
        }
    }
    // All rows in one command: their tasks end, then one scheduler pass.
    m_model->pauseAndContinueItems(paused, continued);
    updatePauseCancelState();
}

// Resume and Pause run the same toggle; each row's status, not the command, decides what happens
// to it.
void DownloadCollectionTreeView::on_ItemResume()
{
    pauseDownloadItem();
}

void DownloadCollectionTreeView::on_ItemPause()
{
    pauseDownloadItem();
}

bool DownloadCollectionTreeView::on_ItemPlay()
{
    const QModelIndex current = currentIndex();
    if (!m_model || !current.isValid()) {
        return false;
    }
    // Only the current row plays, and only when its play column reports PlayReady.
    if (current.sibling(current.row(), DownloadCollectionModel::PlayColumn).data().toInt() !=
        PlayReady) {
        return false;
    }
    const QStringList files =
        current.sibling(current.row(), DownloadCollectionModel::ExtractFileNameColumn)
            .data()
            .toStringList();
    // The first extracted file that isVideoFile accepts is played; when none is accepted the
    // result is false, and a double-click opens the folder instead.
    for (const QString& file : files) {
        if (isVideoFile(file)) {
            emit signalPlayVideo(file);
            return true;
        }
    }
    return false;
}

void DownloadCollectionTreeView::on_OpenFolder()
{
    const QModelIndex current = currentIndex();
    QString path;
    if (current.isValid()) {
        path = current.sibling(current.row(), DownloadCollectionModel::DownloadFileNameColumn)
                   .data()
                   .toString();
    }
    // With no current row, an empty path is still emitted.
    emit signalOpenFolder(path);
}

bool DownloadCollectionTreeView::confirmCancel()
{
    // True means go ahead. There is no question when the warning is off, when the selected
    // statuses need no confirmation, or when there is no parent to show the dialog over.
    if (!settings::LocalSettings_ShowCancelWarning.value()) {
        return true;
    }
    if (!cancelNeedsConfirmation(selectedStatuses())) {
        return true;
    }
    QWidget* parent = parentWidget();
    if (!parent) {
        return true;
    }
    MsgDialog dialog(true, parent);
    utilities::Tr::bind(&dialog, &QWidget::setWindowTitle, MainWindowText::kCancelDownloadTitle);
    utilities::Tr::bind(&dialog, &MsgDialog::setText, MainWindowText::kCancelDownloadQuestion);
    // Declining stops the cancel and leaves the setting as it was; only an accepted dialog stores
    // the checkbox.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // A ticked box turns the warning off for later cancels.
    settings::LocalSettings_ShowCancelWarning.setValue(!dialog.isChecked());
    return true;
}

void DownloadCollectionTreeView::removeFile(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // A playing file is stopped even when it no longer exists on disk.
    PlayerManager::instance()->stopIfPlaying(path);
    if (!QFile::exists(path)) {
        return;
    }
    // A saved list is outside input: it may name any file. An unfinished
    // download may still be in a folder that was the download folder before.
    if (!settings::isInDownloadFolders(path)) {
        qWarning() << "DownloadCollectionTreeView::removeFile: left alone, outside the download "
                      "folders:"
                   << path;
        return;
    }
    // The result of the removal is not checked.
    QFile::remove(path);
}

void DownloadCollectionTreeView::on_ItemCancel()
{
    if (!m_model || !confirmCancel()) {
        return;
    }
    // Everything needed after the rows are gone is copied out of the items here.
    struct Removal
    {
        int id;
        int status;
        QString downloaded;
        QStringList extracted;
    };
    // Taken before anything is removed: removals renumber the rows.
    QList<Removal> removals;
    const QModelIndexList rows = selectedItemRows();
    for (const QModelIndex& row : rows) {
        const TreeItem* item = m_model->getItem(row);
        removals.append(
            {item->id(), item->status(), item->downloadedFileName(), item->extractedFileName()});
    }
    // One flag per model row, set for each selected row; leaveRows reads it by row number.
    QVector<bool> going(m_model->rowCount());
    for (const QModelIndex& row : rows) {
        going[row.row()] = true;
    }
    // A complete item only leaves the list; its files stay on disk.
    removeRows(going, [&] {
        QList<int> ids;
        for (const Removal& removal : qAsConst(removals)) {
            ids.append(removal.id);
            if (removal.status != Complete) {
                removeFile(removal.downloaded);
            }
        }
        // All rows in one removal: its tasks end, then one scheduler pass.
        m_model->removeItemsById(ids);
        // For each unfinished download, extraction is stopped and then every extracted file listed
        // for it is removed.
        for (const Removal& removal : qAsConst(removals)) {
            if (removal.status == Complete) {
                continue;
            }
            // stopExtraction is keyed by the downloaded file name, so an empty name is skipped.
            if (!removal.downloaded.isEmpty()) {
                m_model->stopExtraction(removal.downloaded);
            }
            for (const QString& file : removal.extracted) {
                removeFile(file);
            }
        }
    });
}

void DownloadCollectionTreeView::removeRows(const QVector<bool>& going,
                                            const std::function<void()>& remove)
{
    {
        // m_removingRows stays true through leaveRows and remove and is restored when the block
        // ends. updatePauseCancelState then runs once on the final selection.
        const QScopedValueRollback<bool> quiet(m_removingRows, true);
        leaveRows(going);
        remove();
    }
    updatePauseCancelState();
}

void DownloadCollectionTreeView::leaveRows(const QVector<bool>& going)
{
    // Where the toolkit would put the current row: the nearest staying row
    // above, else below.
    const auto goes = [&going](int row) { return row < going.size() && going.at(row); };
    QItemSelectionModel* selection = selectionModel();
    const QModelIndex current = currentIndex();
    // With rows 2 and 3 going and row 3 current, row 1 becomes current; with rows 0 to 2 going and
    // row 1 current, row 3 does.
    if (current.isValid() && goes(current.row())) {
        QModelIndex next;
        for (int row = current.row() - 1; row >= 0 && !next.isValid(); --row) {
            if (!goes(row)) {
                next = current.sibling(row, current.column());
            }
        }
        for (int row = current.row() + 1; row < going.size() && !next.isValid(); ++row) {
            if (!goes(row)) {
                next = current.sibling(row, current.column());
            }
        }
        // NoUpdate moves the current index without changing the selection; when every row goes,
        // next is invalid and the view has no current row.
        selection->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    }
    QItemSelection leaving;
    // Consecutive going rows become one range: flags 0,1,1,0,1 give rows 1 to 2 and row 4.
    for (int row = 0; row < going.size(); ++row) {
        int last = row;
        while (goes(last)) {
            ++last;
        }
        if (last > row) {
            leaving.select(m_model->index(row, 0), m_model->index(last - 1, 0));
            row = last;
        }
    }
    if (selection->hasSelection() && !leaving.isEmpty()) {
        // Rows widens each column-0 range to whole rows, so the deselection arrives while updates
        // are still held back.
        selection->select(leaving, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

void DownloadCollectionTreeView::clearCompleted()
{
    if (!m_model) {
        return;
    }
    QVector<bool> going(m_model->rowCount());
    for (int row = 0; row < going.size(); ++row) {
        // Every Complete row is marked, so the current row and the selection move off those rows
        // before the model clears them.
        going[row] = m_model->getItem(m_model->index(row, 0))->status() == Complete;
    }
    removeRows(going, [this] { m_model->clearCompleted(); });
}

void DownloadCollectionTreeView::moveSelectedItems(int delta)
{
    if (!m_model) {
        return;
    }
    const QModelIndexList rows = selectedItemRows();
    if (rows.isEmpty()) {
        return;
    }
    // moveItems returns where the rows ended up; the selection is rebuilt from these because the
    // old indexes now point at other items.
    const QModelIndexList moved = m_model->moveItems(rows, delta);
    selectionModel()->clearSelection();
    for (const QModelIndex& index : moved) {
        selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void DownloadCollectionTreeView::on_MoveUp()
{
    moveSelectedItems(-1);
}

void DownloadCollectionTreeView::on_MoveDown()
{
    moveSelectedItems(1);
}

void DownloadCollectionTreeView::copyLinks()
{
    if (!m_model) {
        return;
    }
    QStringList links;
    for (const QModelIndex& row : selectedItemRows()) {
        QString link = m_model->getItem(row)->initialURL();
        // Spaces become %20 so each link stays in one piece: "a b" is copied as "a%20b".
        links.append(link.replace(QLatin1Char(' '), QLatin1String("%20")));
    }
    if (!links.isEmpty()) {
        // One link per line, in the order selectedItemRows gives; nothing is copied when no row is
        // selected.
        QApplication::clipboard()->setText(links.join(QLatin1Char('\n')), QClipboard::Clipboard);
    }
}

void DownloadCollectionTreeView::on_ItemCurrentChanged(const QModelIndex& current,
                                                       const QModelIndex& previous)
{
    Q_UNUSED(current);
    Q_UNUSED(previous);
}

void DownloadCollectionTreeView::on_ItemSelectChanged(const QItemSelection& selected,
                                                      const QItemSelection& deselected)
{
    Q_UNUSED(selected);
    Q_UNUSED(deselected);
    updatePauseCancelState();
}

void DownloadCollectionTreeView::on_clicked(const QModelIndex& index)
{
    // A single click on the play column tries to play; whether it played is ignored.
    if (index.column() == DownloadCollectionModel::PlayColumn) {
        on_ItemPlay();
    }
}

void DownloadCollectionTreeView::on_doubleClicked(const QModelIndex& index)
{
    Q_UNUSED(index);
    // The clicked index is not used; the current row is played if it can be, otherwise its folder
    // is opened.
    if (!on_ItemPlay()) {
        on_OpenFolder();
    }
}

void DownloadCollectionTreeView::fillContextMenu(QMenu& menu)
{
    using View = DownloadCollectionTreeView;
    const PauseCancelState state = pauseCancelState();
    const QModelIndex current = currentIndex();
    // Play is enabled only for a current row whose item reports PlayReady.
    const bool playable =
        m_model && current.isValid() && m_model->getItem(current)->play() == PlayReady;

    // Each action belongs to the menu, so it lives only while the menu is open, and it runs its
    // slot on this view.
    const auto add = [&](const char* icon, const TranslatableText& text, bool enabled, auto slot) {
        QAction* action = menu.addAction(QIcon(QString::fromLatin1(icon)), QString());
        utilities::Tr::bind(action, &QAction::setText, text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    add(":/item_play.png", MainWindowText::kColumnPlay, playable, &View::on_ItemPlay);
    add(":/folder.png", MainWindowText::kOpenFolder, true, &View::on_OpenFolder);
    menu.addSeparator();
    add(":/resume.png", MainWindowText::kResume, state.resume, &View::on_ItemResume);
    add(":/pause.png", MainWindowText::kPause, state.pause, &View::on_ItemPause);
    add(":/stop.png", MainWindowText::kCancel, state.cancel, &View::on_ItemCancel);
    menu.addSeparator();
    // Moves are always enabled; with nothing selected, moveSelectedItems does nothing.
    add(":/item_up.png", uitext::AddLinks::kMoveUp, true, &View::on_MoveUp);
    add(":/item_down.png", uitext::AddLinks::kMoveDown, true, &View::on_MoveDown);
}

void DownloadCollectionTreeView::on_showContextMenu(const QPoint& position)
{
    Q_UNUSED(position);
    // No menu opens without a current row.
    if (!currentIndex().isValid()) {
        return;
    }
    QMenu menu(this);
    fillContextMenu(menu);
    // Opens at the mouse pointer; the given position is not used.
    menu.exec(QCursor::pos());
}

void DownloadCollectionTreeView::on_internetConnectedChanged(bool connected)
{
    m_internetConnected = connected;
    // repaint draws at once rather than scheduling a paint, so the hint changes together with the
    // state.
    viewport()->repaint();
}

void DownloadCollectionTreeView::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_A:
        if (control) {
            selectAll();
        }
        break;
    case Qt::Key_C:
        if (control) {
            copyLinks();
        }
        break;
    case Qt::Key_Delete:
        // Delete goes through on_ItemCancel, with the same confirmation as Cancel.
        on_ItemCancel();
        break;
    case Qt::Key_Up:
        // Up and Down move rows only when Ctrl is held.
        if (control) {
            on_MoveUp();
        }
        break;
    case Qt::Key_Down:
        if (control) {
            on_MoveDown();
        }
        break;
    default:
        break;
    }
    // Not the item view's handling: the arrow keys and type-ahead leave the
    // current row and the selection alone.
    QWidget::keyPressEvent(event);
}

void DownloadCollectionTreeView::paintEvent(QPaintEvent* event)
{
    // Offline: the rows are drawn first and the hint over them.
    if (!m_internetConnected) {
        QTreeView::paintEvent(event);
        paintHint(TranslatableText::translate(MainWindowText::kNoInternetForAddons));
        return;
    }
    // Empty: only the hint is drawn, without the tree's own painting.
    if (!m_model || m_model->rowCount() == 0) {
        paintHint(TranslatableText::translate(MainWindowText::kPasteLinksHere));
        event->accept();
        return;
    }
    QTreeView::paintEvent(event);
}

void DownloadCollectionTreeView::paintHint(const QString& text)
{
    QPainter painter(viewport());
    painter.setPen(Qt::gray);
    painter.setFont(utilities::uiFont(kHintPointSize));
    // Centred in the widget's full size, measured from the viewport's corner.
    painter.drawText(QRect(QPoint(0, 0), rect().size()), Qt::AlignCenter, text);
}

void DownloadCollectionTreeView::changeEvent(QEvent* event)
{
    // A language change alters the header texts and the status samples, so both fits run; a font
    // change alters only the text widths. fitTextColumns never narrows, so text columns keep the
    // widths set for a longer language.
    if (event->type() == QEvent::LanguageChange) {
        fitPlayColumn();
        fitTextColumns();
    } else if (event->type() == QEvent::FontChange) {
        fitTextColumns();
    }
    QTreeView::changeEvent(event);
}
