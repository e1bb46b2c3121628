#pragma once

#include <functional>

#include <QItemSelection>
#include <QModelIndexList>
#include <QTreeView>
#include <QVector>

#include "downloadlist/listcommands.h"

class DownloadCollectionModel;
class QMenu;

// The download list (the main window's listUrls): one row per download.
// Turns clicks, keys and its context menu into model operations (pause,
// continue, remove, move) and into signals the main window acts on. Paints
// a hint over an empty list and while the network is gone.
class DownloadCollectionTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit DownloadCollectionTreeView(QWidget* parent = nullptr);

    // Shows the model (not owned) with the list's columns.
    void setCollectionModel(DownloadCollectionModel* model);

    // Emits signalButtonchangePauseImage with the current command state;
    // while rows leave in one command, only once at its end.
    void updatePauseCancelState();
    PauseCancelState pauseCancelState() const;

    // Asks before removing running or waiting items, unless the user turned
    // the question off; false when the user declined.
    bool confirmCancel();
    // Stops the player on the file, then deletes it when it lies inside the
    // download folder; files outside it are left alone and logged.
    void removeFile(const QString& path);
    // Takes the completed rows off the list (the model's clearCompleted).
    void clearCompleted();
    void moveSelectedItems(int delta);
    // The selected links, one a line, to the clipboard.
    void copyLinks();
    void fitPlayColumn();
    // Widens the text columns to fit their titles and typical texts in the
    // font and language in use.
    void fitTextColumns();
    void setupColumns();

    // Fills menu with the context menu's entries for the current state.
    void fillContextMenu(QMenu& menu);

signals:
    void signalButtonchangePauseImage(bool pauseEnabled, bool resumeEnabled, bool cancelEnabled);
    void signalPlayVideo(const QString& path);
    void signalOpenFolder(const QString& path);

public slots:
    // Pauses the running rows and continues the paused and failed rows of
    // the selection.
    void pauseDownloadItem();
    bool on_ItemPlay();
    void on_OpenFolder();
    void on_ItemResume();
    void on_ItemPause();
    void on_ItemCancel();
    void on_MoveUp();
    void on_MoveDown();
    void on_ItemCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_ItemSelectChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_clicked(const QModelIndex& index);
    void on_doubleClicked(const QModelIndex& index);
    void on_showContextMenu(const QPoint& position);
    void on_internetConnectedChanged(bool connected);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitScrollBarToRows();
    QModelIndexList selectedItemRows() const;
    QList<int> selectedStatuses() const;
    // Runs remove, which takes the rows marked in going (by row) off the
    // list, with the current row and the selection moved off them first and
    // the command state told once at the end: not at every removed row,
    // each of which would lay out the list or read the whole selection.
    void removeRows(const QVector<bool>& going, const std::function<void()>& remove);
    // The current row moves to the nearest row that stays; the going rows
    // leave the selection.
    void leaveRows(const QVector<bool>& going);
    void paintHint(const QString& text);

    DownloadCollectionModel* m_model = nullptr;
    bool m_removingRows = false;
    bool m_internetConnected = true;
};
