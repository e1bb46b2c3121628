/*
 * Lets a list row be reordered by dragging it with the left button. A press remembers the item
 * under the cursor, each move over another row swaps the two and emits itemMoved(), and a release
 * forgets the item. The remembered item is the only state the three handlers share, so a move
 * without a prior left press does nothing.
 */
#include "addlinkswidget.h"

#include <QMouseEvent>

AddLinksWidget::AddLinksWidget(QWidget* parent)
    : QListWidget(parent)
{}

void AddLinksWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        draggedItem = itemAt(event->pos());
        setCursor(Qt::ClosedHandCursor);
    }
    QListWidget::mousePressEvent(event);
}

void AddLinksWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Not passed on: no rubber band, no drag and drop of the toolkit.
    QListWidgetItem* hovered = itemAt(event->pos());
    if (draggedItem == nullptr || hovered == nullptr || hovered == draggedItem) {
        return;
    }
    const int from = row(draggedItem);
    const int to = row(hovered);
    // The higher row is taken out first so the lower index stays valid. For example, with from 3
    // and to 1, row 3 is taken, then row 1; the dragged item goes in at 1 and the hovered one at
    // 3.
    if (to < from) {
        takeItem(from);
        takeItem(to);
        insertItem(to, draggedItem);
        insertItem(from, hovered);
    } else {
        takeItem(to);
        takeItem(from);
        insertItem(from, hovered);
        insertItem(to, draggedItem);
    }
    setCurrentItem(draggedItem);
    emit itemMoved();
}

void AddLinksWidget::mouseReleaseEvent(QMouseEvent* event)
{
    draggedItem = nullptr;
    setCursor(Qt::OpenHandCursor);
    QListWidget::mouseReleaseEvent(event);
}
