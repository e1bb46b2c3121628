#pragma once

#include <QStyledItemDelegate>

// Paints the download list's play column (a picture of the play state) and
// progress column (a progress bar) over the standard item painting.
class DownloadCollectionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DownloadCollectionDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The picture of a play state (PlayState).
    static QString playStatePicture(int playState);
    // Where the progress bar goes in a cell.
    static QRect progressBarRect(const QRect& cell);
};
