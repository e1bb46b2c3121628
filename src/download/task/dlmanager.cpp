/*
 * Schedules the tasks of the download list. Each item to start becomes a DLTask that first
 * prepares in m_prepareTasks, then moves to m_tasks once admitted. A task that reports it cannot
 * be deleted yet waits among the zombies until a later cleanup finds it deletable. startLoad is
 * the single scheduling pass, run after each change that may free a slot. Admission is bounded by
 * the load count, an optional traffic limit, and one free download per site on the hoster list.
 * One timer polls the internet connection and stops or resumes all work; another ticks each second
 * while failed items wait for their restart delay.
 */
#include "dlmanager.h"

#include <functional>

#include <QDebug>
#include <QDir>
#include <QMetaMethod>
#include <QPointer>
#include <QScopedValueRollback>
#include <QUrl>

#include "model/downloadcollectionmodel.h"
#include "model/treeitem.h"
#include "network/sharedcookiejar.h"
#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "task/credentialsrelay.h"
#include "task/dltask.h"
#include "utilities/utilities.h"

namespace {

const int kInternetPollMs = 3000;
const int kRestartTickMs = 1000;
// Even with the unlimited setting on, at most this many loads run at once.
const int kUnlimitedLoads = 10;
// A prepared task whose host wait ends within this many seconds keeps a slot.
const int kSoonReadySeconds = 180;

QString siteOfLink(const QString& link)
{
    // A link's site as siteName gives it; hostBusy compares these names.
    return siteName(QUrl(link));
}

// Depth-first, an item before its children.
void forEachItem(TreeItem* item, const std::function<void(TreeItem*)>& visit)
{
    visit(item);
    for (TreeItem* child : item->children()) {
        forEachItem(child, visit);
    }
}

// A failed item whose error has a restart delay is started again by itself.
bool waitsForRestart(const TreeItem* item)
{
    // waiting is the restart delay in seconds, and 0 means the failed item waits for no restart.
    return item->status() == Failed && item->waiting() > 0;
}

bool restartDue(const TreeItem* item)
{
    // Strictly greater: with waiting 5, the item is due once 6 seconds have passed since its mark.
    return waitsForRestart(item) && item->waiting() < item->secondsSinceMark();
}

} // namespace

DLManager::DLManager(QAbstractItemModel* model, QObject* parent)
    : QObject(parent)
    , m_model(qobject_cast<DownloadCollectionModel*>(model))
{
    // A model of another type leaves m_model null. No model signals are connected then, and the
    // scheduling paths return early.
    if (m_model != nullptr) {
        connect(m_model, &DownloadCollectionModel::signalDeleteURLFromModel, this,
                &DLManager::on_deleteTaskWithID);
        connect(m_model, &DownloadCollectionModel::signalDeleteURLsFromModel, this,
                &DLManager::on_deleteTasksWithIDs);
        connect(m_model, &DownloadCollectionModel::signalPauseDownloadItemWithID, this,
                &DLManager::on_pauseTaskWithID);
        // Continuing an item only asks for a scheduling pass; the item to start is picked in list
        // order.
        connect(m_model, &DownloadCollectionModel::signalContinueDownloadItemWithID, this,
                &DLManager::startLoad);
        connect(m_model, &DownloadCollectionModel::signalDownloadItemsPausedAndContinued, this,
                &DLManager::on_pauseTasksWithIDs);
        connect(m_model, &DownloadCollectionModel::signalStopExtraction, this,
                &DLManager::on_stopExtraction);
    } else {
        qWarning() << "DLManager::DLManager the model is no download list";
    }
    m_inetTimer.setInterval(kInternetPollMs);
    connect(&m_inetTimer, &QTimer::timeout, this, &DLManager::on_inetTimer);
    m_inetTimer.start();
    // The poll runs for the manager's whole life. The restart timer runs only while watchRestarts
    // finds waiters.
    m_restartTimer.setInterval(kRestartTickMs);
    connect(&m_restartTimer, &QTimer::timeout, this, &DLManager::onRestartTick);
    // The jar is filled before any task can start sending requests.
    sharedCookieJar.restore();
    // Picks up failed items from the restored list that already wait for a restart.
    watchRestarts();
}

DLManager::~DLManager()
{
    m_inetTimer.stop();
    m_restartTimer.stop();
    // Each task stops its own extraction on the way.
    qDeleteAll(m_tasks);
    m_tasks.clear();
    qDeleteAll(zombies);
    zombies.clear();
    qDeleteAll(m_prepareTasks);
    m_prepareTasks.clear();
    qDebug() << "DLManager::~DLManager()";
}

bool DLManager::hasTasks() const
{
    return !m_tasks.isEmpty() || !m_prepareTasks.isEmpty();
}

int DLManager::maxLoads() const
{
    return settings::LocalSettings_UnlimitedLabel.value()
               ? kUnlimitedLoads
               : settings::LocalSettings_MaximumNumberLoads.value();
}

bool DLManager::canStartNew() const
{
    // Offline, or at the load count: no new start, whatever the traffic.
    if (m_stopped || m_tasks.size() >= maxLoads()) {
        return false;
    }
    if (settings::LocalSettings_IsTrafficLimited.value()) {
        float traffic = 0;
        for (const DLTask* task : m_tasks) {
            traffic += float(task->speed());
        }
        // Written as a negated comparison, so a summed speed equal to the limit refuses a start.
        // Example: limit 500 with tasks at 300 and 200 refuses.
        if (!(float(settings::LocalSettings_TrafficLimitKbs.value()) > traffic)) {
            return false;
        }
    }
    return true;
}

bool DLManager::hostBusy(const QString& site, bool checkPreparing) const
{
    // Only sites on the hoster list have the one-free-download rule; any other site is never busy.
    if (!hosterList().contains(site)) {
        return false;
    }
    // Preparing tasks of the site count only when checkPreparing is true. isStartable passes true,
    // so no second task is prepared for the site. startTaskDownload passes false, since its own
    // task is among the preparing ones.
    if (checkPreparing) {
        for (const DLTask* task : m_prepareTasks) {
            if (siteOfLink(task->url()) == site) {
                return true;
            }
        }
    }
    for (const DLTask* task : m_tasks) {
        // A running task blocks its site only while it is a free download.
        if (task->isFreeDownload() && siteOfLink(task->url()) == site) {
            return true;
        }
    }
    return false;
}

TreeItem* DLManager::rootItem() const
{
    return m_model != nullptr ? qobject_cast<TreeItem*>(m_model->rootItem()) : nullptr;
}

bool DLManager::isStartable(const TreeItem* item) const
{
    // An item is picked when it is queued or its restart is due, and only if its site has no free
    // download running or preparing.
    const bool due = item->status() == Queued || restartDue(item);
    return due && !hostBusy(siteOfLink(item->initialURL()), true);
}

void DLManager::watchRestarts()
{
    // The failed items only, when something changed (startLoad): the ticks
    // look at the waiting ones alone.
    m_restartWaiters.clear();
    // A stopped manager keeps no waiters, which stops the timer below.
    if (!m_stopped && m_model != nullptr) {
        m_model->forEachFailed([this](TreeItem* item) {
            if (waitsForRestart(item)) {
                m_restartWaiters.append({item, restartDue(item)});
            }
        });
    }
    if (m_restartWaiters.isEmpty()) {
        m_restartTimer.stop();
    } else if (!m_restartTimer.isActive()) {
        m_restartTimer.start();
    }
}

void DLManager::onRestartTick()
{
    // Offline or without a list, the tick stops itself. startLoad starts it again through
    // watchRestarts.
    if (m_stopped || rootItem() == nullptr) {
        m_restartTimer.stop();
        return;
    }
    bool waiting = false;
    bool nowDue = false;
    for (RestartWaiter& waiter : m_restartWaiters) {
        TreeItem* item = waiter.item.data();
        // An item deleted from the list, or no longer failed and waiting, is passed over. The list
        // is rebuilt only by watchRestarts.
        if (item == nullptr || !waitsForRestart(item)) {
            continue;
        }
        waiting = true;
        if (waiter.due) {
            // Its countdown shows its last value until a slot frees, and
            // whatever frees one starts the next item anyway.
            continue;
        }
        // due is set once and never cleared here. The model is told so that it shows the countdown
        // anew.
        waiter.due = restartDue(item);
        nowDue = nowDue || waiter.due;
        m_model->restartCountdownChanged(item);
    }
    // No waiter left, so ticking stops. Otherwise a pass runs only on the tick in which some item
    // first became due.
    if (!waiting) {
        m_restartTimer.stop();
    } else if (nowDue) {
        // startLoad rebuilds m_restartWaiters through watchRestarts, so it runs only after the
        // loop over them is over.
        startLoad();
    }
}

void DLManager::startLoad()
{
    // watchRestarts runs even when no start is possible, so the restart timer follows every change
    // that calls for a pass.
    watchRestarts();
    if (!canStartNew()) {
        return;
    }
    if (!m_prepareTasks.isEmpty()) {
        int soonReady = 0;
        for (const DLTask* task : qAsConst(m_prepareTasks)) {
            // A ready prepared task wins over any list item, and at most one start is made per
            // pass.
            if (task->isReady()) {
                // Offered first, whatever the admission gives.
                startTaskDownload(task->id());
                return;
            }
            // A prepared task whose host wait ends in under 180 seconds counts as soon ready.
            if (task->waitSeconds() < kSoonReadySeconds) {
                ++soonReady;
            }
        }
        // Example: maxLoads 3, one running task and two prepared tasks soon ready gives 1 >= 3 -
        // 2. No new item starts, and the two keep the free slots.
        if (soonReady > 0 && m_tasks.size() >= maxLoads() - soonReady) {
            return; // prepared tasks that will need a slot soon keep theirs
        }
    }
    if (m_model == nullptr) {
        return;
    }
    // In list order, among the queued and failed items only.
    const auto startable = [this](const TreeItem* item) { return isStartable(item); };
    // firstStartable gives the first item in list order that isStartable accepts.
    if (TreeItem* item = m_model->firstStartable(startable)) {
        ItemDC record;
        record.setId(item->id());
        record.setInitialURL(item->initialURL());
        record.setSource(item->source());
        record.assignPlay(item->play());
        record.setPercentDWL(item->percentDWL());
        record.setSize(item->size());
        record.setSpeed(item->speed());
        record.assignStatus(item->status());
        createNewTask(record);
    }
}

void DLManager::createNewTask(ItemDC& item)
{
    const int id = item.id();
    qDebug().noquote() << QStringLiteral("DLManager::createNewTask() id = %1").arg(id);
    // Marked Connecting before the task exists. An item that is neither Queued nor Failed is not
    // picked again by isStartable.
    item.assignStatus(Connecting);
    m_model->on_statusChange(item);

    // The manager is the task's QObject parent, but the maps below decide when the task is
    // deleted.
    auto* task = new DLTask(m_model, id, item.initialURL(), this);
    connect(task, &DLTask::signalDownloadFinished, this, &DLManager::tryKillTask);
    connect(task, &DLTask::signalTryNewtask, this, &DLManager::tryNewTask);
    connect(task, &DLTask::readyToDownload, this, &DLManager::startTaskDownload);
    connect(task, &DLTask::needPassword, this, &DLManager::relayPassword);
    connect(task, &DLTask::needLogin, this, &DLManager::relayLogin);
    connect(task, &DLTask::stopExtraction, this, &DLManager::on_stopExtraction);

    // A task that fails to start goes straight to the zombies, to be deleted once canBeDeleted
    // allows it.
    if (task->start()) {
        m_prepareTasks.insert(id, task);
        // A direct link is ready before start returns, when the task was not
        // registered yet: offer it now rather than leave it waiting.
        if (task->isReady()) {
            startTaskDownload(id);
        }
    } else {
        zombies.insert(id, task);
    }
}

void DLManager::startTaskDownload(int id)
{
    // Checked again because readyToDownload may arrive when every slot is full. The task then
    // stays prepared until a later startLoad finds it ready.
    if (!canStartNew()) {
        return;
    }
    DLTask* task = m_prepareTasks.value(id);
    if (task == nullptr) {
        qWarning().noquote() << QStringLiteral("WARNING!!! can't find task in "
                                               "m_prepareTasks.count=%1 "
                                               "DLManager::startTaskDownload() id = %2")
                                    .arg(m_prepareTasks.size())
                                    .arg(id);
        return;
    }
    // Passes false because this task is itself among the preparing ones. Only running free
    // downloads of its site block it.
    if (hostBusy(siteOfLink(task->url()), false)) {
        qDebug().noquote() << QStringLiteral("DLManager::startTaskDownload() Can't start because "
                                             "free user have only one load; id = %1")
                                  .arg(id);
        return;
    }
    // Moved to running before download is called, so anything that download sets off already sees
    // it there.
    m_prepareTasks.remove(id);
    m_tasks.insert(id, task);
    qDebug().noquote() << QStringLiteral("DLManager::startTaskDownload() id = %1").arg(id);
    task->download();
}

void DLManager::killTask(DLTask* task)
{
    // A deletable task goes through deleteLater, since this may run inside one of its own signals.
    // Any other task is kept as a zombie under its id.
    if (task->canBeDeleted()) {
        qDebug().noquote() << QStringLiteral("Deleting task %1").arg(task->id());
        task->deleteLater();
    } else {
        qDebug().noquote() << QStringLiteral("new zombie found with id %1").arg(task->id());
        zombies.insert(task->id(), task);
    }
}

void DLManager::tryKillTask(int ID)
{
    // While offline, onInternetLost has already retired every task, so finish signals are ignored.
    if (m_stopped) {
        return;
    }
    if (DLTask* task = m_tasks.take(ID)) {
        killTask(task);
    }
    // Both maps are searched because a task may finish while it is still preparing.
    if (DLTask* task = m_prepareTasks.take(ID)) {
        killTask(task);
    }
    // Each finish is also a chance to collect zombies that have become deletable.
    cleanZombies();
}

void DLManager::cleanZombies()
{
    for (auto it = zombies.begin(); it != zombies.end();) {
        DLTask* task = it.value();
        if (task->canBeDeleted()) {
            qDebug().noquote() << QStringLiteral("Zombie with id %1 must die").arg(task->id());
            task->deleteLater();
            it = zombies.erase(it);
        } else {
            ++it;
        }
    }
    if (!zombies.isEmpty()) {
        qDebug().noquote() << QStringLiteral("%1 zombies still alive").arg(zombies.size());
    }
}

void DLManager::tryNewTask()
{
    if (m_stopped) {
        return;
    }
    // During a delete or pause command the request is only noted. The command runs one startLoad
    // itself, and endCommand then updates the buttons.
    if (m_inCommand) {
        m_newTaskWanted = true;
        return;
    }
    cleanZombies();
    startLoad();
    emit updateButtons();
}

void DLManager::on_deleteTaskWithID(int a_id)
{
    on_deleteTasksWithIDs({a_id});
}

void DLManager::on_deleteTasksWithIDs(const QList<int>& ids)
{
    endTasksOfCommand(ids, &DLManager::endTasksOfRemovedItem);
    cleanZombies();
    startLoad();
    endCommand();
}

void DLManager::on_pauseTasksWithIDs(const QList<int>& ids)
{
    endTasksOfCommand(ids, &DLManager::endTasksOfPausedItem);
    startLoad();
    endCommand();
}

void DLManager::endTasksOfCommand(const QList<int>& ids, void (DLManager::*endTasks)(int))
{
    // One scheduler pass for the whole command, not one for each task whose
    // end asks for the next start.
    const QScopedValueRollback<bool> command(m_inCommand, true);
    for (int id : ids) {
        (this->*endTasks)(id);
    }
}

void DLManager::endCommand()
{
    // The buttons are updated once, and only if some task asked for a new start during the
    // command.
    if (m_newTaskWanted) {
        m_newTaskWanted = false;
        emit updateButtons();
    }
}

void DLManager::endTasksOfRemovedItem(int a_id)
{
    if (DLTask* task = m_tasks.value(a_id)) {
        qDebug().noquote() << QStringLiteral("DLManager::on_deleteTaskWithID() id = %1").arg(a_id);
        // Its own signalDownloadFinished takes it out of m_tasks.
        task->cancelTask();
    }
    if (DLTask* task = m_prepareTasks.take(a_id)) {
        qDebug().noquote()
            << QStringLiteral("DLManager::on_deleteTaskWithID() killing prepareTask with id = %1")
                   .arg(a_id);
        // A preparing task has not begun its download, so it is interrupted with Paused and
        // retired at once.
        task->interruptTask(Paused);
        killTask(task);
    }
    // Cancelling a zombie may collect zombies, so take the list first.
    const QList<DLTask*> retired = zombies.values(a_id);
    for (DLTask* zombie : retired) {
        // The guard skips a zombie that an earlier cancel has already deleted.
        QPointer<DLTask> guard(zombie);
        qDebug().noquote() << QStringLiteral(
                                  "DLManager::on_deleteTaskWithID() killing zombie with id = %1")
                                  .arg(a_id);
        if (!guard.isNull()) {
            guard->cancelTask();
        }
    }
}

void DLManager::on_pauseTaskWithID(int a_id)
{
    // A single pause runs its pass directly, outside any command, so a task's start request during
    // it is not deferred.
    endTasksOfPausedItem(a_id);
    startLoad();
}

void DLManager::endTasksOfPausedItem(int a_id)
{
    // Running tasks are interrupted and retired right here, unlike removal, which waits for the
    // task's own finish signal.
    if (DLTask* task = m_tasks.take(a_id)) {
        qDebug().noquote() << QStringLiteral("DLManager::on_pauseTaskWithID() id = %1").arg(a_id);
        task->interruptTask(Paused);
        killTask(task);
    }
    if (DLTask* task = m_prepareTasks.take(a_id)) {
        qDebug().noquote()
            << QStringLiteral("DLManager::on_pauseTaskWithID() prepareTask with id = %1").arg(a_id);
        task->interruptTask(Paused);
        killTask(task);
    }
}

void DLManager::on_stopExtraction(const QString& filename)
{
    // The name is turned into native separators before it is compared with each zombie's
    // extractingArchive.
    const QString volume = QDir::toNativeSeparators(filename);
    DLTask* found = nullptr;
    for (DLTask* zombie : qAsConst(zombies)) {
        if (zombie->extractingArchive() == volume) {
            found = zombie;
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    const QString firstVolume = found->archive1stVolumeName();
    qDebug().noquote() << QStringLiteral("archive1stVolumeName=") + firstVolume;
    // sender() is the DLTask that emitted stopExtraction, if any, and it takes over the first
    // volume's name before the zombie is cancelled. A call with no DLTask sender only cancels.
    if (auto* heir = qobject_cast<DLTask*>(sender())) {
        heir->inheritArchive1stVolume(firstVolume);
    }
    found->cancelTask();
}

void DLManager::on_inetTimer()
{
    const bool connected = utilities::isInternetConnected();
    // changed is true when the state differs from the last one seen: connected while stopped, or
    // disconnected while running.
    const bool changed = connected == m_stopped;
    m_stopped = !connected;
    if (!changed) {
        return;
    }
    if (connected) {
        onInternetRestored();
    } else {
        onInternetLost();
    }
    emit internetConnectedChanged(connected);
}

void DLManager::onInternetLost()
{
    qDebug() << "Internet disconnect detected - stopping all tasks";
    m_stopped = true;
    // Every task goes back to Queued, so it is picked again once the connection returns.
    for (DLTask* task : qAsConst(m_prepareTasks)) {
        task->interruptTask(Queued);
        killTask(task);
    }
    m_prepareTasks.clear();
    for (DLTask* task : qAsConst(m_tasks)) {
        task->interruptTask(Queued);
        killTask(task);
    }
    m_tasks.clear();
    // Zombies only pause their extraction and stay in the map.
    for (DLTask* zombie : qAsConst(zombies)) {
        zombie->pauseExtraction();
    }
    if (TreeItem* root = rootItem()) {
        // Due for a restart one second after their last status change.
        forEachItem(root, [](TreeItem* item) {
            if (item->status() == Failed) {
                // Gives every failed item a one-second restart delay, so each one starts again
                // once the connection is back.
                item->setWaiting(1);
            }
        });
    }
}

void DLManager::onInternetRestored()
{
    qDebug() << "Internet re-connect detected - starting all tasks";
    m_stopped = false;
    // startLoad also rebuilds the restart waiters, which watchRestarts keeps empty while offline.
    startLoad();
    for (DLTask* zombie : qAsConst(zombies)) {
        zombie->resumeExtraction();
    }
}

void DLManager::prepareToExit()
{
    qDebug() << "DLManager::prepareToExit";
    // The list is saved next: files an extraction reported belong in it.
    const auto flush = [](const QMap<int, DLTask*>& tasks) {
        for (DLTask* task : tasks) {
            task->takeExtractedFiles();
        }
    };
    flush(m_tasks);
    flush(m_prepareTasks);
    flush(zombies);
    TreeItem* root = rootItem();
    // For each zombie still extracting, the first item in the tree whose downloaded file is that
    // archive takes over its first volume's name.
    for (DLTask* zombie : qAsConst(zombies)) {
        const QString path = zombie->extractingArchive();
        if (path.isEmpty() || root == nullptr) {
            continue;
        }
        TreeItem* heir = nullptr;
        forEachItem(root, [&](TreeItem* item) {
            if (heir == nullptr && item->downloadedFileName() == path) {
                heir = item;
            }
        });
        if (heir == nullptr) {
            continue;
        }
        const QString firstVolume = zombie->archive1stVolumeName();
        qDebug().noquote() << QStringLiteral("Task %1 inherits extraction dept from task %2 (%3)")
                                  .arg(heir->id())
                                  .arg(zombie->id())
                                  .arg(firstVolume);
        ItemDC record;
        record.setId(heir->id());
        record.setArchive1stVolumeFilename(firstVolume);
        m_model->on_archive1tsFilenameChanged(record);
        if (heir->status() == Complete) {
            // Read back as Queued, and its task then only extracts.
            record.assignStatus(Downloading);
            m_model->on_statusChange(record);
        }
    }
    // The jar goes into its setting before the settings are written out.
    sharedCookieJar.save();
    // Set last, so later finish and start requests do nothing during exit.
    m_stopped = true;
}

void DLManager::relayPassword(utilities::ICredentialsRetriever* retriever)
{
    relayQuestion(retriever, &DLManager::needPassword);
}

void DLManager::relayLogin(utilities::ICredentialsRetriever* retriever)
{
    relayQuestion(retriever, &DLManager::needLogin);
}

void DLManager::relayQuestion(utilities::ICredentialsRetriever* retriever, QuestionSignal signal)
{
    // A retriever that is a QObject (the extraction thread) may be answered
    // while it lives; any other lives on the asker's stack and only during
    // this call.
    QObject* guard = dynamic_cast<QObject*>(retriever);
    auto* relay = new download::CredentialsRelay(retriever, guard);
    // With no receiver connected, the question is answered at once with empty credentials, and the
    // relay deletes itself in setCredentials.
    if (!isSignalConnected(QMetaMethod::fromSignal(signal))) {
        qWarning() << "DLManager::relayQuestion nobody answers; answering with no credentials";
        relay->setCredentials(utilities::Credentials());
        return;
    }
    // A QPointer, so that a task deleted while the question is open is not touched afterwards.
    QPointer<DLTask> task = qobject_cast<DLTask*>(sender());
    if (!task.isNull()) {
        task->beginQuestion();
    }
    emit(this->*signal)(relay);
    // A retriever that is no QObject lives only during this call, so the relay is cut off from it;
    // a later answer is dropped.
    if (guard == nullptr) {
        relay->close();
    }
    if (!task.isNull()) {
        task->endQuestion();
        if (!m_stopped) {
            // Ending the question may have left zombies deletable. None are collected while
            // offline.
            cleanZombies();
        }
    }
}
