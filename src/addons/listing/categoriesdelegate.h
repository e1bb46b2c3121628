#pragma once

#include <QMovie>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints the rows of the listing with their marks at the right end: the
// arrow of a folder or add-on and the play mark of a playable entry while the
// pointer is over them, the downloading animation on entries already added.
class CategoriesDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CategoriesDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    QMovie* downloadingMovie() { return &m_downloading; }
    // The strip at the right end of a row that the marks fill.
    static QRect markStrip(const QRect& row);

private:
    QPixmap m_play;
    QPixmap m_arrow;
    QMovie m_downloading;
};
