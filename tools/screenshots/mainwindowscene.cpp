#include "mainwindowscene.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QUrl>

#include "downloadlist/downloadcollectiontreeview.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "settings/definitions.h"

namespace {

struct SceneItem
{
    const char* file;
    int status;
    int play;
    int percent;
    double speed;
    qint64 size;
    int waiting;
};

} // namespace

void mainWindowScene(const std::function<void(QWidget*, const QString&)>& shoot)
{
    settings::player__path.setValue(QStringLiteral("/usr/bin/vlc"));
    settings::LocalSettings_AutoPlay.setValue(true);
    MainWindow* window = MainWindow::instance();
    DownloadCollectionModel* model = window->downloadModel();

    const qint64 mb = 1048576;
    const SceneItem items[] = {
        {"holiday-2013.part1.rar", Complete, PlayReady, 100, 0, 200 * mb, 0},
        {"holiday-2013.part2.rar", Downloading, PlayWaiting, 64, 812.4, 200 * mb, 0},
        {"lecture-recording.mp4", Downloading, PlayReady, 23, 455.0, 734 * mb, 0},
        {"concert-live.mkv", Connecting, PlayQueued, 0, 0, 0, 0},
        {"documentary.avi", Waiting, PlayQueued, 0, 0, 0, 42},
        {"trailer.mp4", Queued, PlayQueued, 0, 0, 0, 0},
        {"old-movie.avi", Paused, PlayPaused, 37, 0, 699 * mb, 0},
        {"missing-file.zip", Failed, PlayFailed, 12, 0, 50 * mb, 0},
        {"notes.pdf", Complete, PlayImpossible, 100, 0, 2 * mb, 0},
    };
    QList<QUrl> urls;
    for (const SceneItem& item : items) {
        urls.append(QUrl(QStringLiteral("http://files.example/d/") + QLatin1String(item.file)));
    }
    model->addUrls(urls, false);
    int row = 0;
    for (const SceneItem& scene : items) {
        TreeItem* item = model->getItem(model->index(row++, 0));
        item->assignStatus(scene.status);
        item->assignPlay(scene.play);
        item->setPercentDWL(scene.percent);
        item->setSpeed(scene.speed);
        item->setSize(scene.size);
        item->setSizeCurrDownl(scene.size * scene.percent / 100);
        item->setWaiting(scene.waiting);
        item->setDownloadedFileName(QStringLiteral("/home/user/Movies/") +
                                    QLatin1String(scene.file));
    }
    auto* view = window->findChild<DownloadCollectionTreeView*>(QStringLiteral("listUrls"));
    view->selectionModel()->select(model->index(6, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->refreshButtons();
    window->resize(974, 644);
    shoot(window, QStringLiteral("main-window"));
    MainWindow::destroyInstance();
}
