#pragma once

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include "utilities/credentials.h"

class DLTask;
class DownloadCollectionModel;
class ItemDC;
class QAbstractItemModel;
class TreeItem;

// Decides which items of the download list run. It owns one task per item
// being prepared, downloaded or extracted; starts the next queued item
// whenever something changes; admits prepared tasks within the running-task
// limit, the traffic limit and the rule that a free user gets one download
// at a time from each listed file host; retires finished tasks, keeping
// those that cannot be deleted yet aside as zombies; follows the user's
// removals and pauses; restarts failed items once their restart delay is
// over; polls the connection state; and at exit marks cut extractions for the
// next run and saves the shared cookies. GUI thread only.
class DLManager : public QObject
{
    Q_OBJECT

public:
    DLManager(QAbstractItemModel* model, QObject* parent = nullptr);
    ~DLManager() override;

    // True while a task runs or is being prepared (zombies do not count).
    bool hasTasks() const;
    // The exit steps; afterwards nothing is started any more.
    void prepareToExit();

signals:
    void updateButtons();
    // The receiver answers through the retriever, also when the user
    // cancels; the retriever stays valid until it is answered.
    void needPassword(utilities::ICredentialsRetriever* retriever);
    void needLogin(utilities::ICredentialsRetriever* retriever);
    void internetConnectedChanged(bool isConnect);

public slots:
    // Starts at most one thing: a prepared task that is ready, or a task for
    // the first item that may start.
    void startLoad();
    void on_deleteTaskWithID(int a_id);
    void on_pauseTaskWithID(int a_id);
    void on_stopExtraction(const QString& filename);
    void tryKillTask(int ID);
    void tryNewTask();
    void startTaskDownload(int id);
    void on_inetTimer();
    // The items of one command left the list: their tasks end, then one
    // scheduler pass.
    void on_deleteTasksWithIDs(const QList<int>& ids);
    // One command paused the items of ids (and may have continued others):
    // their tasks end, then one scheduler pass.
    void on_pauseTasksWithIDs(const QList<int>& ids);

private:
    using QuestionSignal = void (DLManager::*)(utilities::ICredentialsRetriever*);

    bool canStartNew() const;
    int maxLoads() const;
    bool hostBusy(const QString& site, bool checkPreparing) const;
    bool isStartable(const TreeItem* item) const;
    // Runs the restart timer while a failed item waits for its restart.
    void watchRestarts();
    void onRestartTick();
    void createNewTask(ItemDC& item);
    void endTasksOfRemovedItem(int a_id);
    void endTasksOfPausedItem(int a_id);
    // Ends the tasks of a command's items; the starts their ends ask for
    // wait for the command's one scheduler pass, after which endCommand
    // tells the buttons when one was asked for.
    void endTasksOfCommand(const QList<int>& ids, void (DLManager::*endTasks)(int));
    void endCommand();
    void killTask(DLTask* task);
    void cleanZombies();
    void onInternetLost();
    void onInternetRestored();
    TreeItem* rootItem() const;
    void relayPassword(utilities::ICredentialsRetriever* retriever);
    void relayLogin(utilities::ICredentialsRetriever* retriever);
    void relayQuestion(utilities::ICredentialsRetriever* retriever, QuestionSignal signal);

    DownloadCollectionModel* m_model;
    QMap<int, DLTask*> m_tasks;
    QMap<int, DLTask*> m_prepareTasks;
    // Several retired tasks of one item may wait here at once.
    QMultiMap<int, DLTask*> zombies;
    bool m_stopped = false;
    // While a command ends tasks, their requests for a new start wait for
    // the command's one scheduler pass.
    bool m_inCommand = false;
    bool m_newTaskWanted = false;
    QTimer m_inetTimer;
    // Ticks every second while failed items count down to their restart.
    QTimer m_restartTimer;
    struct RestartWaiter
    {
        QPointer<TreeItem> item;
        bool due;
    };
    // The failed items that restart by themselves, as the last change left
    // them.
    QVector<RestartWaiter> m_restartWaiters;
};
