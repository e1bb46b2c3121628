#include "listing/channelsview.h"

#include <QMouseEvent>

ChannelsView::ChannelsView(QWidget* parent)
    : QListView(parent)
{
    connect(m_delegate.downloadingMovie(), &QMovie::frameChanged, this,
            &ChannelsView::onAddedToDownloadsFrameChanged);
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    // Every row is one line of the same font: the view lays out ten thousand
    // of them without asking each one for its size.
    setUniformItemSizes(true);
}

void ChannelsView::setPlugin(BaseNavigationPlugin* plugin)
{
    m_model.setPlugin(plugin);
}

void ChannelsView::clearPlugin()
{
    m_model.clearPlugin();
}

void ChannelsView::beginReset()
{
    if (m_resetDepth++ == 0) {
        m_model.beginReset();
    }
}

void ChannelsView::endReset()
{
    if (m_resetDepth > 0 && --m_resetDepth == 0) {
        m_model.endReset();
    }
}

void ChannelsView::filterItems(const QString& text)
{
    const QString wanted = text.toUpper();
    for (int row = 0; row < m_model.rowCount(); ++row) {
        setRowHidden(row, !m_model.itemName(row).toUpper().contains(wanted));
    }
}

void ChannelsView::onAddedToDownloadsFrameChanged(int)
{
    // Only rows marked as added show the animation; of a long list only the
    // rows on screen are painted again, at once.
    if (m_model.hasAddedRows()) {
        viewport()->update();
    }
}

void ChannelsView::emitFor(void (ChannelsView::*signal)(int, const QString&, int),
                           const QModelIndex& index)
{
    emit(this->*signal)(index.data(ChannelModel::RowRole).toInt(),
                        index.data(ChannelModel::NameRole).toString(),
                        index.data(ChannelModel::TypeRole).toInt());
}

void ChannelsView::mousePressEvent(QMouseEvent* event)
{
    // Neither selection nor dragging: a click opens, on release.
    m_pressedIndex = indexAt(event->pos());
}

void ChannelsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedIndex.isValid() && indexAt(event->pos()) == m_pressedIndex) {
        emitFor(&ChannelsView::fileDoubleClicked, m_pressedIndex);
    }
}

void ChannelsView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        if (cursor().shape() != Qt::PointingHandCursor) {
            setCursor(Qt::PointingHandCursor);
        }
        if (index != m_hoveredIndex) {
            m_hoveredIndex = index;
            emitFor(&ChannelsView::fileSelected, index);
        }
    } else {
        if (cursor().shape() != Qt::ArrowCursor) {
            unsetCursor();
        }
        emit fileSelected(0, QString(), 0);
    }
}

void ChannelsView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (!selected.isEmpty() && !selected.indexes().isEmpty()) {
        emitFor(&ChannelsView::fileSelected, selected.indexes().first());
    }
}
