/*
 * Paints the download list's play and progress columns on top of the standard item painting; other
 * columns get only the standard painting. The progress column gets a progress bar drawn by the
 * application style. The play column gets a centred picture, whose resource path playStatePicture
 * chooses. playPixmap keeps each picture in the global pixmap cache under its path.
 */
#include "downloadcollectiondelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include "model/downloadcollectionmodel.h"

namespace {

constexpr int kBarMarginX = 3;
constexpr int kBarMarginY = 7;

// The pictures are read once; the list repaints often.
QPixmap playPixmap(int playState)
{
    const QString path = DownloadCollectionDelegate::playStatePicture(playState);
    QPixmap pixmap;
    // The path is the cache key, so a picture is loaded again only after the cache has dropped it.
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

} // namespace

DownloadCollectionDelegate::DownloadCollectionDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

QString DownloadCollectionDelegate::playStatePicture(int playState)
{
    switch (playState) {
    case PlayReady:
        return QStringLiteral(":/item_play.png");
    case PlayImpossible:
        return QStringLiteral(":/item_play_impossible.png");
    case PlayFailed:
        return QStringLiteral(":/item_failed.png");
    case PlayQueued:
        return QStringLiteral(":/item_queued.png");
    case PlayPaused:
        return QStringLiteral(":/item_paused.png");
    // Any other value, including unknown ones, shows the waiting picture.
    default:
        return QStringLiteral(":/item_waiting.png");
    }
}

QRect DownloadCollectionDelegate::progressBarRect(const QRect& cell)
{
    // The bar is inset 3 pixels left and right and 7 top and bottom: a cell from (0,0) to (99,29)
    // gives a bar from (3,7) to (96,22).
    return QRect(QPoint(cell.left() + kBarMarginX, cell.top() + kBarMarginY),
                 QPoint(cell.right() - kBarMarginX, cell.bottom() - kBarMarginY));
}

void DownloadCollectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (!index.isValid()) {
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);

    switch (index.column()) {
    case DownloadCollectionModel::ProgressColumn: {
        // Negative model values show as 0%.
        const int percent = qMax(0, index.data().toInt());
        QStyleOptionProgressBar bar;
        bar.state = QStyle::State_Enabled;
        bar.direction = QApplication::layoutDirection();
        bar.fontMetrics = QFontMetrics(QApplication::font());
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = percent;
        bar.text = QString::asprintf("%d%%", percent);
        bar.textAlignment = Qt::AlignCenter;
        bar.textVisible = true;
        bar.rect = progressBarRect(option.rect);
        // Drawn with no widget, using the application's style.
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
        break;
    }
    case DownloadCollectionModel::PlayColumn: {
        const QPixmap pixmap = playPixmap(index.data().toInt());
        if (pixmap.isNull()) {
            break;
        }
        const QRect& cell = option.rect;
        // Centred on the cell's midpoint: a cell from 10 to 49 and a picture 16 wide give
        // (10+49)/2 - 8 = 21.
        const int left = int((cell.left() + cell.right()) / 2 - pixmap.width() * 0.5);
        // A cell with top 0 and height 30 and a picture 16 high give a top of 7.
        const int top = cell.top() + (cell.height() - pixmap.height()) / 2;
        painter->drawPixmap(left, top, pixmap);
        break;
    }
    default:
        break;
    }
}
