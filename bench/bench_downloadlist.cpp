#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QVector>

#include "downloadlist/downloadcollectiontreeview.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "settings/definitions.h"
#include "style/fennowstyle.h"

// The download list in the main window, with the real style, holding 10,000
// items of which 50 download: each update batch (speed, bytes and percentage
// of the 50, as the downloads report them ten times a second) is applied and
// the repaint it causes is done; then the whole visible list is repainted;
// then every row is cancelled at once. Goal: under 16 ms for a batch and for
// a full repaint, under a second for the cancel.
namespace {

constexpr int kItems = 10000;
constexpr int kDownloading = 50;
constexpr int kBatches = 100; // ten seconds of updates
constexpr int kFullRepaints = 50;
constexpr qint64 kGoalUs = 16000;
// Removing the whole list in one command.
constexpr qint64 kCancelGoalUs = 1000000;
constexpr qint64 kFileSize = 734003200;

// Counts the list's paint events and the area they cover.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    qint64 area = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                area += qint64(rect.width()) * rect.height();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Half of the downloads at the top of the list (on screen), half spread
// through the rest.
QVector<int> downloadingRows()
{
    QVector<int> rows;
    for (int i = 0; i < kDownloading / 2; ++i) {
        rows.append(i);
    }
    for (int i = 0; rows.size() < kDownloading; ++i) {
        const int row = kDownloading + (i * 397) % (kItems - kDownloading);
        if (!rows.contains(row)) {
            rows.append(row);
        }
    }
    return rows;
}

void fill(DownloadCollectionModel& model, const QVector<int>& downloading)
{
    QList<QUrl> urls;
    urls.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        urls.append(
            QUrl(QStringLiteral("http://host%1.example/videos/movie-%2.mkv").arg(i % 97).arg(i)));
    }
    model.addUrls(urls, false);
    for (int row = 0; row < kItems; ++row) {
        TreeItem* item = model.getItem(model.index(row, 0));
        const bool running = downloading.contains(row);
        item->assignStatus(running ? Downloading : Complete);
        item->assignPlay(running ? PlayWaiting : PlayReady);
        item->setSize(kFileSize);
        item->setSizeCurrDownl(running ? 0 : kFileSize);
        item->setPercentDWL(running ? 0 : 100);
        item->setDownloadedFileName(QStringLiteral("/home/user/Movies/movie-%1.mkv").arg(row));
    }
}

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qint64 maximum(const QVector<qint64>& values)
{
    return *std::max_element(values.begin(), values.end());
}

QString verdict(qint64 us)
{
    return us < kGoalUs ? QStringLiteral("ok") : QStringLiteral("SLOW");
}

QString ms(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 2) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char* argv[])
{
    // Never the user's own folders, also when started by hand; headless
    // unless a display is there.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    installApplicationStyle();
    settings::player__path.setValue(QStringLiteral("/bin/true"));
    QTextStream out(stdout);

    MainWindow* window = MainWindow::instance();
    DownloadCollectionModel* model = window->downloadModel();
    const QVector<int> rows = downloadingRows();
    fill(*model, rows);
    auto* view = window->findChild<DownloadCollectionTreeView*>(QStringLiteral("listUrls"));
    window->resize(974, 644);
    window->show();
    for (int i = 0; i < 20 && !view->viewport()->isVisible(); ++i) {
        QApplication::processEvents();
    }
    QApplication::processEvents();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);

    QVector<int> ids;
    for (int row : rows) {
        ids.append(model->getItem(model->index(row, 0))->id());
    }

    QVector<qint64> batches;
    for (int batch = 1; batch <= kBatches; ++batch) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < ids.size(); ++i) {
            ItemDC record;
            record.setId(ids.at(i));
            record.setSpeed(800.0 + batch + i);
            model->on_speedChange(record);
            record.setSizeCurrDownl(kFileSize / kBatches * batch - i);
            model->on_sizeCurrDownlChange(record);
        }
        QApplication::processEvents();
        batches.append(timer.nsecsElapsed() / 1000);
    }
    const int batchPaints = counter.paints;
    const qint64 viewportArea = qint64(view->viewport()->width()) * view->viewport()->height();
    const double paintedShare =
        batchPaints > 0 ? double(counter.area) / batchPaints / double(viewportArea) : 0.0;

    QVector<qint64> repaints;
    for (int round = 0; round < kFullRepaints; ++round) {
        QElapsedTimer timer;
        timer.start();
        view->viewport()->repaint();
        repaints.append(timer.nsecsElapsed() / 1000);
    }

    // Delete on the whole list: every row leaves at once.
    settings::LocalSettings_ShowCancelWarning.setValue(false);
    view->selectAll();
    QElapsedTimer cancelTimer;
    cancelTimer.start();
    view->on_ItemCancel();
    QApplication::processEvents();
    const qint64 cancelUs = cancelTimer.nsecsElapsed() / 1000;
    const int rowsLeft = model->rowCount();

    out << "download list of " << kItems << " items, " << kDownloading
        << " downloading; goal under " << ms(kGoalUs) << " each\n";
    out << "  update batch (" << kBatches << ", " << batchPaints << " repaints of "
        << QString::number(paintedShare * 100, 'f', 0) << "% of the list each): median "
        << ms(median(batches)) << ", slowest " << ms(maximum(batches)) << "  "
        << verdict(maximum(batches)) << "\n";
    out << "  full repaint (" << kFullRepaints << "): median " << ms(median(repaints))
        << ", slowest " << ms(maximum(repaints)) << "  " << verdict(maximum(repaints)) << "\n";
    out << "  cancel of every row (" << rowsLeft << " left): " << ms(cancelUs) << "  "
        << (cancelUs < kCancelGoalUs ? QStringLiteral("ok") : QStringLiteral("SLOW"))
        << " (goal under " << ms(kCancelGoalUs) << ")\n";
    MainWindow::destroyInstance();
    return 0;
}
