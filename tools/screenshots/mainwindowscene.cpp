/*
 * Fills the program's main window with ten downloads in different states, grabs it, then grabs its
 * context menu, its playback menu and two dialogs that a paste of links opens over it. Scene items
 * are first added as URLs through the model, then each row is patched field by field in the same
 * order. Menus and dialogs are taken from the screen at the window's frame rather than from a
 * widget, so the window is placed at the origin and shown first. DialogShooter watches application
 * events and answers each modal dialog after writing it. The window instance is destroyed at the
 * end.
 */
#include "mainwindowscene.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "downloadlist/downloadcollectiontreeview.h"
#include "mainwindow.h"
#include "model/downloadcollectionmodel.h"
#include "picturepath.h"
#include "settings/definitions.h"

namespace {

// One download row: its values go to the TreeItem setters in table order, and percent with size
// gives the bytes already downloaded.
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

// Writes the whole screen, with the main window behind the dialog, once the
// dialog is on it, then answers the dialog.
class DialogShooter : public QObject
{
public:
    // Installed on the application, so it sees the events of every object until it is destroyed.
    // Names are used in order, one per modal dialog shown; once they run out, further dialogs are
    // left alone.
    DialogShooter(QString folder, QStringList names)
        : m_folder(std::move(folder))
        , m_names(std::move(names))
    {
        qApp->installEventFilter(this);
    }
    ~DialogShooter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal() && !m_names.isEmpty()) {
            const QString name = m_names.takeFirst();
            // The dialog is the timer's context, so the shot is dropped if the dialog is destroyed
            // within the 300 ms. After the grab, clicking Add lets the paste go on to the next
            // dialog; a dialog without that button is rejected.
            QTimer::singleShot(300, dialog, [this, dialog, name] {
                QScreen* screen = QGuiApplication::primaryScreen();
                const QString path = picturePath(m_folder, name);
                const QRect area = MainWindow::instance()->frameGeometry();
                screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
                if (auto* add = dialog->findChild<QPushButton*>(QStringLiteral("addButton"))) {
                    add->click();
                } else {
                    dialog->reject();
                }
            });
        }
        // Never swallows the event, so the dialog still shows as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_folder;
    QStringList m_names;
};

// Writes the screen under the main window with the menu open over it.
void showMenu(QMenu* menu, const QPoint& position, const QString& folder, const QString& name)
{
    // popup does not block; ten rounds of up to 20 ms let the menu appear and paint before the
    // grab.
    menu->popup(position);
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The union of both frames keeps any part of the menu that reaches past the window.
    const QRect area = MainWindow::instance()->frameGeometry() | menu->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(picturePath(folder, name));
    menu->close();
}

} // namespace

void mainWindowScene(const std::function<void(QWidget*, const QString&)>& shoot,
                     const QString& folder)
{
    // Set before the window instance is fetched and filled.
    settings::player__path.setValue(QStringLiteral("/usr/bin/vlc"));
    settings::LocalSettings_AutoPlay.setValue(true);
    MainWindow* window = MainWindow::instance();
    DownloadCollectionModel* model = window->downloadModel();

    // 2^20 bytes.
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
        {"broken-part.rar", Failed, PlayFailed, 48, 0, 100 * mb, 30},
        {"notes.pdf", Complete, PlayImpossible, 100, 0, 2 * mb, 0},
    };
    QList<QUrl> urls;
    for (const SceneItem& item : items) {
        urls.append(QUrl(QStringLiteral("http://files.example/d/") + QLatin1String(item.file)));
    }
    // The patch loop assumes the new rows sit at indexes 0 to 9 in the order of items.
    model->addUrls(urls, false);
    int row = 0;
    for (const SceneItem& scene : items) {
        TreeItem* item = model->getItem(model->index(row++, 0));
        item->assignStatus(scene.status);
        item->assignPlay(scene.play);
        item->setPercentDWL(scene.percent);
        item->setSpeed(scene.speed);
        item->setSize(scene.size);
        // Computed in 64 bits: for the lecture row, 769,654,784 × 23 / 100 = 177,020,600 bytes, a
        // product too large for int.
        item->setSizeCurrDownl(scene.size * scene.percent / 100);
        item->setWaiting(scene.waiting);
        item->setDownloadedFileName(QStringLiteral("/home/user/Movies/") +
                                    QLatin1String(scene.file));
    }
    auto* view = window->findChild<DownloadCollectionTreeView*>(QStringLiteral("listUrls"));
    // Row 6, the paused item, is selected before refreshButtons so the toolbar matches that
    // selection.
    view->selectionModel()->select(model->index(6, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->refreshButtons();
    window->resize(974, 644);
    shoot(window, QStringLiteral("main-window"));

    // The list's context menu and the Edit menu over the window.
    window->move(0, 0);
    window->show();
    QApplication::processEvents();
    QMenu context;
    view->fillContextMenu(context);
    // The menu opens at the centre of row 6's title cell, over the selected item.
    const QRect selected = view->visualRect(model->index(6, DownloadCollectionModel::TitleColumn));
    showMenu(&context, view->viewport()->mapToGlobal(selected.center()), folder,
             QStringLiteral("download-menu"));
    // The picture of this menu is named edit-menu; it opens at the bottom-left corner of its entry
    // in the menu bar.
    auto* edit = window->findChild<QMenu*>(QStringLiteral("menuPlayBack"));
    auto* menuBar = window->findChild<QMenuBar*>(QStringLiteral("menuBar"));
    showMenu(edit, menuBar->mapToGlobal(menuBar->actionGeometry(edit->menuAction()).bottomLeft()),
             folder, QStringLiteral("edit-menu"));

    // Pasting three links, two of them of a premium host: the confirmation,
    // then the account question, over the window.
    DialogShooter shooter(folder,
                          {QStringLiteral("intake-add-links"), QStringLiteral("intake-account")});
    QApplication::clipboard()->setText(
        QStringLiteral("http://rapidgator.net/file/holiday.part1.rar\n"
                       "http://rapidgator.net/file/holiday.part2.rar\n"
                       "http://files.example/d/subtitles.srt"));
    window->findChild<QAction*>(QStringLiteral("actionPaste_Links"))->trigger();
    // Hidden and destroyed so later scenes run without the main window.
    window->hide();
    MainWindow::destroyInstance();
}
