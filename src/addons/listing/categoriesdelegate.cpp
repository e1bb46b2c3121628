/*
 * Paints each listing row as the base style does, then draws at most one mark in the strip at its
 * right end. The mark is chosen from the row's TypeRole bits and AddedRole flag, and an animation
 * runs for added rows.
 */
#include "listing/categoriesdelegate.h"

#include <QPainter>

#include "categorynode.h"
#include "listing/channelmodel.h"

CategoriesDelegate::CategoriesDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_play(QStringLiteral(":/plugins_play.png"))
    , m_arrow(QStringLiteral(":/categories_arrow.png"))
    , m_downloading(QStringLiteral(":/plugins_downloading.gif"))
{
    m_downloading.start();
}

QRect CategoriesDelegate::markStrip(const QRect& row)
{
    // For a row from x 0 to 99 and y 10 to 29, right() is 99, so the strip starts at x 84, is 15
    // wide and is bottom minus top, 19, high.
    return QRect(row.right() - 15, row.top(), 15, row.bottom() - row.top());
}

void CategoriesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const int type = index.data(ChannelModel::TypeRole).toInt();
    const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
    const QRect strip = markStrip(option.rect);
    QStyledItemDelegate::paint(painter, option, index);
    // The order sets precedence: a hover-arrow type never shows the downloading mark, an added row
    // shows it without hover, and play wins over folder.
    if ((type & CategoryType::kHoverArrow) != 0) {
        if (hovered) {
            painter->drawPixmap(strip, m_arrow);
        }
        return;
    }
    if (index.data(ChannelModel::AddedRole).toBool()) {
        painter->drawPixmap(strip, m_downloading.currentPixmap());
        return;
    }
    if (!hovered) {
        return;
    }
    if ((type & CategoryType::kPlayableBit) != 0) {
        painter->drawPixmap(strip, m_play);
    } else if ((type & CategoryType::kFolderBit) != 0) {
        painter->drawPixmap(strip, m_arrow);
    }
}
