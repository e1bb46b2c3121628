/*
 * Drives one item of the download list from its link to its files, reporting each change to the
 * shared list model by the item's id. start() either reruns the extraction of an archive whose
 * bytes are all there, or sets up a scripted-browser strategy (or, for a plain path, a direct
 * link) whose StartDownload answer lands in on_download, marks the task ready and emits
 * readyToDownload. download() then resumes a partial file in its own folder or starts afresh in
 * the video folder, and the Downloader calls back into onProgress, onFinished, onError, onSpeed
 * and onFileName. Archives are extracted on ExtractThread, whose file and progress reports pile up
 * in m_reports on the worker thread and are drained here by a short timer. canBeDeleted holds only
 * once no reply, extraction, strategy or open login question still needs the task.
 */
#include "dltask.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "browser/dlstrategywebview.h"
#include "model/downloadcollectionmodel.h"
#include "player/playermanager.h"
#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "utilities/utilities.h"

// Shared by every task; each constructor overwrites it, and the QPointer turns null once the model
// is destroyed, which is why every model call checks it first.
QPointer<DownloadCollectionModel> DLTask::s_model;

namespace {

// What a handed-over reply may buffer while its task waits for a slot; the
// downloader sets its own bound once it reads.
const qint64 kWaitingReplyBuffer = 256 * 1024;

// How often the extraction's reports are taken while they come.
const int kReportIntervalMs = 50;

// The folder of a file, ending with a separator as the folder setting does.
QString folderOf(const QString& path)
{
    // Example: "/data/dl/a.part1.rar" gives "/data/dl/" plus the native separator.
    return QFileInfo(path).absolutePath() + QDir::separator();
}

} // namespace

// The downloader and network manager are children of the task; the extraction starts with the
// video folder until useFolder replaces it.
DLTask::DLTask(QAbstractItemModel* model, int id, const QString& url, QObject* parent)
    : QObject(parent)
    , m_downloader(new Downloader(this))
    , m_networkManager(new QNetworkAccessManager(this))
    , m_extractThread(settings::LocalSettings_VideoFolder.value())
    , m_url(url)
    , m_id(id)
{
    // A model of another type leaves s_model null, so every model update of every task is then
    // skipped.
    s_model = qobject_cast<DownloadCollectionModel*>(model);
    if (s_model == nullptr) {
        qWarning() << "DLTask::DLTask the model is no download list";
    }
    // The task is the downloader's observer: the on* methods below are its callbacks.
    m_downloader->SetObserver(this);
    m_reportTimer.setSingleShot(true);
    m_reportTimer.setInterval(kReportIntervalMs);
    // Single shot: the first waiting report arms it, and every report arriving within those 50 ms
    // is handled in one pass, with progress.
    connect(&m_reportTimer, &QTimer::timeout, this, [this] { handleExtractionReports(true); });
    // Queued because waiting is raised on the worker thread, where reports are added; the timer
    // must be started on this thread.
    connect(
        &m_reports, &ExtractionReports::waiting, this,
        [this] {
            if (!m_reportTimer.isActive()) {
                m_reportTimer.start();
            }
        },
        Qt::QueuedConnection);
    // A failed item is started again later and goes on from these bytes.
    m_downloader->SetKeepPartialOnFailure(true);
}

// Extraction stops before the downloader and network manager go; the cleared pointers are what the
// null checks in onFinished, finishTask and canBeDeleted look for.
DLTask::~DLTask()
{
    qDebug().noquote() << QStringLiteral("DLTask::~DLTask() id=%1").arg(m_id);
    stopExtractThread();
    delete m_downloader;
    m_downloader = nullptr;
    delete m_networkManager;
    m_networkManager = nullptr;
}

// Carries only the id; each one-field on_*Change call below gets such an item with that one field
// set.
ItemDC DLTask::record() const
{
    ItemDC item;
    item.setId(m_id);
    return item;
}

// False when there is no model or the id is not in it; callers that write the item back then skip
// the write.
bool DLTask::storedItem(ItemDC& item) const
{
    item.setId(m_id);
    return s_model != nullptr && s_model->itemById(item);
}

void DLTask::pushStatus(int status)
{
    if (s_model == nullptr) {
        return;
    }
    ItemDC item = record();
    item.assignStatus(status);
    s_model->on_statusChange(item);
}

// Returns false when nothing is left to download. Example: an archive item with size 1000 and 1000
// bytes held is set Complete and only extracted again; with size 0 it downloads, as 0 means
// unknown.
bool DLTask::start()
{
    ItemDC item;
    storedItem(item);
    m_archive1stVolumeName = item.archive1stVolumeFilename();
    // Sizes of 0 are unknown ones, not a complete file.
    if (!m_archive1stVolumeName.isEmpty() && item.size() > 0 &&
        item.sizeCurrDownl() == item.size()) {
        pushStatus(Complete);
        // Extracted again beside the archive, as the first time.
        const bool inFolders = settings::isInDownloadFolders(m_archive1stVolumeName);
        m_extractThread.setDownloadFolder(inFolders ? folderOf(m_archive1stVolumeName)
                                                    : settings::LocalSettings_VideoFolder.value());
        startExtractThread(item.size());
        // The task takes no download now, so another start may be tried.
        emit signalTryNewtask();
        return false;
    }
    // The stored size (0 when unknown) is the downloader's starting total, so a resumed download
    // knows its length.
    m_downloader->SetTotalSize(item.size());
    createStrategy();
    return true;
}

// A plain path becomes a direct link; an address is resolved by the scripted browser, whose
// signals are wired to this task before it starts.
void DLTask::createStrategy()
{
    if (!utilities::isUrl(m_url)) {
        // Taken as a direct, non-free download: ready before start returns.
        on_download(m_url, true);
        return;
    }
    m_strategy = new DLStrategyWebView(this);
    // QOverload picks between the two StartDownload forms: a link with its premium flag, or an
    // answer already opened.
    connect(m_strategy, QOverload<const QString&, bool>::of(&DLStrategyWebView::StartDownload),
            this, QOverload<const QString&, bool>::of(&DLTask::on_download));
    connect(m_strategy, QOverload<QNetworkReply*>::of(&DLStrategyWebView::StartDownload), this,
            QOverload<QNetworkReply*>::of(&DLTask::on_download));
    connect(m_strategy, &DLStrategyWebView::SetFileName, this, &DLTask::on_setFileName);
    connect(m_strategy, &DLStrategyWebView::ErrorHappened, this, &DLTask::on_error);
    connect(m_strategy, &DLStrategyWebView::RemainingTimeChange, this, &DLTask::on_RemainingTime);
    connect(m_strategy, &DLStrategyWebView::needLogin, this, &DLTask::needLogin);
    m_strategy->start(QUrl::fromEncoded(m_url.toUtf8()), QString());
}

// Takes a resolved link: free means not premium, the task is ready, and the actual URL is pushed
// after readyToDownload.
void DLTask::on_download(const QString& url, bool isPremium)
{
    qDebug().noquote() << QStringLiteral("%1(%2)  id=%3")
                              .arg(QStringLiteral("DLTask::on_download"),
                                   utilities::shownAddress(QUrl(url)))
                              .arg(m_id);
    m_freeDownload = !isPremium;
    m_urlMode = true;
    m_link = url;
    m_ready = true;
    emit readyToDownload(m_id);
    updateActualUrl();
}

// Takes an answer the strategy has already opened; download() reads it later through this
// QPointer, which goes null if the reply is deleted meanwhile.
void DLTask::on_download(QNetworkReply* reply)
{
    qDebug().noquote() << QStringLiteral("%1(QNetworkReply*) id=%2")
                              .arg(QStringLiteral("DLTask::on_download"))
                              .arg(m_id);
    m_reply = reply;
    if (reply != nullptr) {
        // With a bounded read buffer the reply stops reading from the network once 256 KiB wait
        // unread.
        reply->setReadBufferSize(kWaitingReplyBuffer);
    }
    m_urlMode = false;
    m_ready = true;
    emit readyToDownload(m_id);
    updateActualUrl();
}

// Direct downloads have no strategy, so their actual URL is never pushed.
void DLTask::updateActualUrl()
{
    if (m_strategy == nullptr || s_model == nullptr) {
        return;
    }
    ItemDC item = record();
    item.setActualURL(m_strategy->getUrl());
    s_model->on_actualURLChange(item);
}

void DLTask::download()
{
    qDebug().noquote() << QStringLiteral("%1 of task %2 (url=%3)")
                              .arg(QStringLiteral("DLTask::download"))
                              .arg(m_id)
                              .arg(utilities::shownAddress(QUrl(m_url)));
    // Cleared so the task is not taken as ready a second time.
    m_ready = false;
    pushStatus(Downloading);

    ItemDC item;
    storedItem(item);
    // Empty unless a usable partial file exists; see resumableFile.
    const QString partial = resumableFile(item);
    if (!partial.isEmpty()) {
        // The download goes on in the folder that holds its bytes, also when
        // the download folder has changed since.
        useFolder(folderOf(partial));
        const QString name = QFileInfo(partial).fileName();
        if (m_urlMode) {
            m_downloader->Resume(m_link, m_networkManager, name);
        } else if (!m_reply.isNull()) {
            m_downloader->Resume(m_reply.data(), m_networkManager, name);
        } else {
            // A reply lost while waiting fails the item; onError also cancels the task.
            onError(utilities::ErrorCode::STRATEGY_NETWORK_ERROR,
                    QStringLiteral("The reply to resume from is gone"));
        }
    } else {
        useFolder(settings::LocalSettings_VideoFolder.value());
        m_fileName = chooseFileName(item);
        if (m_urlMode) {
            m_downloader->Start(m_link, m_networkManager, m_fileName);
        } else if (!m_reply.isNull()) {
            m_downloader->Start(m_reply.data(), m_networkManager, m_fileName);
        } else {
            onError(utilities::ErrorCode::STRATEGY_NETWORK_ERROR,
                    QStringLiteral("The reply to download from is gone"));
        }
    }
    emit signalTryNewtask();
}

// Empty unless the stored name is a regular file, no symlink, non-empty and inside a download
// folder. Example: a 0-byte file gives a fresh start. The path is absolute so folderOf gets a
// whole folder.
QString DLTask::resumableFile(const ItemDC& item) const
{
    const QString path = item.downloadedFileName();
    if (path.isEmpty()) {
        return QString();
    }
    const QFileInfo file(path);
    if (!file.isFile() || file.isSymLink() || file.size() <= 0) {
        return QString();
    }
    if (!settings::isInDownloadFolders(path)) {
        qWarning().noquote() << QStringLiteral("DLTask::resumableFile %1 is in no download "
                                               "folder; the download starts afresh")
                                    .arg(path);
        return QString();
    }
    return file.absoluteFilePath();
}

// Keeps both folders equal, so extraction works beside the downloaded file.
void DLTask::useFolder(const QString& folder)
{
    m_downloader->SetTargetFolder(folder);
    m_extractThread.setDownloadFolder(folder);
}

// The browser-given name wins; otherwise the candidates go to preferredFileName in this order: the
// initial URL's last segment, the reply's URL name, the Content-Disposition name.
QString DLTask::chooseFileName(const ItemDC& item) const
{
    if (!m_fileName.isEmpty()) {
        return m_fileName; // named by the scripted browser
    }
    const QString name = QUrl(item.initialURL()).fileName();
    if (m_urlMode || m_reply.isNull()) {
        // The downloader weighs the answer's offered name itself.
        return preferredFileName({name});
    }
    return preferredFileName({name, m_reply->url().fileName(),
                              utilities::fileNameFromContentDisposition(m_reply.data())});
}

// With a known total, size and received bytes are pushed and percent is received*100/total: 300 of
// 1200 bytes gives 25. With an unknown total percent stays 0.
void DLTask::onProgress(qint64 received)
{
    const qint64 total = m_downloader->TotalSize();
    qint64 percent = 0;
    if (total != 0 && s_model != nullptr) {
        m_totalSize = total;
        // Remembered for forgetEncodedSize when the task fails or is interrupted.
        m_sizeIsEncodedLength = !m_downloader->TotalIsFileSize();
        ItemDC item = record();
        item.setSize(total);
        s_model->on_sizeChange(item);
        percent = received * 100 / total;
        item.setSizeCurrDownl(received);
        s_model->on_sizeCurrDownlChange(item);
    }
    if (isStreamableArchive(m_fileName)) {
        // The extraction assumes every volume grows to this length, so it
        // waits until the file's length is known (an encoded answer tells it
        // only at its end); otherwise it runs at the end.
        if (total > 0 && m_downloader->TotalIsFileSize()) {
            // startExtractThread runs only once per extraction, so later progress calls change
            // nothing.
            startExtractThread(total);
        }
    } else if (settings::LocalSettings_PlayAfter.value() < percent && isVideoFile(m_fileName)) {
        if (s_model != nullptr) {
            ItemDC item = record();
            item.assignPlay(PlayReady);
            s_model->on_playChange(item);
        }
        if (canAutoPlay(m_fileName)) {
            // The player reads the file: it must hold every byte received.
            m_downloader->writeAvailable();
            play(m_downloader->FileName());
        }
    }
}

// Writes the finished item in one change, then extracts an archive or may auto-play a video, and
// ends the strategy and the task.
void DLTask::onFinished()
{
    if (m_downloader == nullptr) {
        return;
    }
    qDebug().noquote() << QStringLiteral("%1 of task %2 (url=%3)")
                              .arg(QStringLiteral("DLTask::onFinished"))
                              .arg(m_id)
                              .arg(utilities::shownAddress(QUrl(m_url)));
    qint64 total = m_downloader->TotalSize();
    if (total <= 0) {
        // No length was ever announced: the file itself tells it.
        total = QFileInfo(m_downloader->FileName()).size();
    }
    ItemDC item;
    if (storedItem(item)) {
        item.assignStatus(Complete);
        item.assignPlay(PlayReady);
        item.setPercentDWL(100);
        item.setSize(total);
        item.setSizeCurrDownl(total);
        item.setSpeed(0);
        s_model->on_ItemDCchange(item);
    }
    // m_fileName holds the downloaded path, as onFileName sets it.
    if (isArchiveFile(m_fileName)) {
        startExtractThread(total);
    } else if (canAutoPlay(m_fileName)) {
        play(m_fileName);
    }
    m_freeDownload = false;
    delStrategy();
    finishTask();
}

// An empty text takes the code's standard text. The item becomes Failed, waiting that code's
// restart delay, and cancelTask ends the downloader, strategy and extraction.
void DLTask::onError(utilities::ErrorCode::ERROR_CODES code, const QString& text)
{
    const QString description = text.isEmpty() ? utilities::ErrorCode::text(code) : text;
    qWarning().noquote() << QStringLiteral("%1 of task %2 (url=%3), DESCRIPTION: %4")
                                .arg(QStringLiteral("DLTask::onError"))
                                .arg(m_id)
                                .arg(utilities::shownAddress(QUrl(m_url)), description);
    ItemDC item;
    if (storedItem(item)) {
        forgetEncodedSize(item);
        item.setSpeed(0);
        item.assignStatus(Failed);
        item.setWaiting(utilities::ErrorCode::restartDelay(code));
        item.setLastError(code);
        s_model->on_ItemDCchange(item);
    }
    cancelTask();
}

// The strategy's ErrorHappened takes the same path as a downloader error.
void DLTask::on_error(utilities::ErrorCode::ERROR_CODES code, const QString& err)
{
    onError(code, err);
}

// Divided by 1000: 2,500,000 bytes per second become 2500.
void DLTask::onSpeed(qint64 bytesPerSecond)
{
    if (s_model == nullptr) {
        return;
    }
    ItemDC item = record();
    item.setSpeed(double(float(bytesPerSecond) / 1000));
    s_model->on_speedChange(item);
}

// Example: named "video" first, then "video.mp4" after a redirect; if "video" is no longer on disk
// the model drops it. A name still on disk stays listed.
void DLTask::onFileName(const QString& path)
{
    // A file the download named first and gave up (for a redirect's target,
    // or for the name its answer offers) is no file of the item.
    if (!m_downloadedFile.isEmpty() && m_downloadedFile != path && s_model != nullptr &&
        !QFileInfo::exists(m_downloadedFile)) {
        ItemDC item = record();
        item.setExtractedFileName({m_downloadedFile});
        s_model->on_extractedFileNameGone(item);
    }
    m_downloadedFile = path;
    m_fileName = path;
    if (s_model != nullptr) {
        ItemDC item = record();
        item.setDownloadedFileName(path);
        s_model->on_downloadedFileNameChange(item);
    }
    // Pushed at once rather than waiting for the queued push.
    if (!isArchiveFile(path)) {
        // The item's files then list the downloaded file itself.
        on_setExtractedFilename(path);
        pushExtractedFiles();
    }
}

// Both this task and its strategy let go of the reply.
void DLTask::releaseReply()
{
    m_reply = nullptr;
    if (m_strategy != nullptr) {
        m_strategy->killReply();
    }
}

// Before the downloader lets go of path, the extraction reading it stops and stopExtraction(path)
// tells the others.
void DLTask::onFileToBeReleased(const QString& path)
{
    qDebug().noquote() << QStringLiteral("%1(%2)  for task id = %3; url=%4")
                              .arg(QStringLiteral("DLTask::onFileToBeReleased"), path)
                              .arg(m_id)
                              .arg(utilities::shownAddress(QUrl(m_url)));
    stopExtractThread();
    emit stopExtraction(path);
}

void DLTask::on_RemainingTime(int remainingSeconds)
{
    // m_waitSeconds stays at 0 or above; the item shows Waiting with the countdown.
    m_waitSeconds = qMax(remainingSeconds, 0);
    if (s_model == nullptr) {
        return;
    }
    ItemDC item = record();
    item.assignStatus(Waiting);
    item.setWaiting(remainingSeconds);
    s_model->on_statusChange(item);
    s_model->on_waitingTimeChange(item);
}

void DLTask::on_setFileName(const QString& filename)
{
    // chooseFileName prefers this name over all others.
    m_fileName = filename;
}

// At most once per task, with the setting on, for a video, while the list has at most one row:
// with two items nothing auto-plays.
bool DLTask::canAutoPlay(const QString& file) const
{
    return !m_played && isAutoPlayEnabled() && isVideoFile(file) && s_model != nullptr &&
           s_model->rowCount() < 2;
}

void DLTask::play(const QString& file)
{
    m_played = true;
    PlayerManager::instance()->play(file);
}

// Example: a streamed archive's extraction may end while its download still runs; then only a new
// start is tried and no finish is reported.
void DLTask::finishTask()
{
    if (m_downloader == nullptr || m_downloader->state() != Downloader::Downloading) {
        emit signalDownloadFinished(m_id);
    }
    emit signalTryNewtask();
}

// Ends the download for good and reports the task's end.
void DLTask::cancelTask()
{
    qDebug().noquote() << QStringLiteral("%1 of task %2 (url=%3)")
                              .arg(QStringLiteral("DLTask::cancelTask"))
                              .arg(m_id)
                              .arg(utilities::shownAddress(QUrl(m_url)));
    m_ready = false;
    m_downloader->Cancel();
    delStrategy();
    stopExtractThread();
    finishTask();
}

// Pauses the download and writes status, but reports no end and asks for no new start.
void DLTask::interruptTask(int status)
{
    qDebug().noquote() << QStringLiteral("%1 of task %2 (url=%3)")
                              .arg(QStringLiteral("DLTask::interruptTask"))
                              .arg(m_id)
                              .arg(utilities::shownAddress(QUrl(m_url)));
    m_ready = false;
    m_downloader->Pause();
    delStrategy();
    stopExtractThread();
    ItemDC item;
    if (storedItem(item)) {
        forgetEncodedSize(item);
        item.setSpeed(0);
        item.assignStatus(status);
        s_model->on_ItemDCchange(item);
    }
}

// While an encoded answer arrives, the item's size is the length sent, not
// the file's: a later start must not take it for the file's size. The
// downloader's total may belong to a later answer that reported nothing yet.
void DLTask::forgetEncodedSize(ItemDC& item) const
{
    if (m_sizeIsEncodedLength) {
        item.setSize(0);
    }
}

// Deletion waits for endQuestion while a login question is open, since that question's code still
// runs inside the strategy.
void DLTask::delStrategy()
{
    qDebug().noquote()
        << QStringLiteral("%1() id=%2").arg(QStringLiteral("DLTask::delStrategy")).arg(m_id);
    if (m_strategy == nullptr) {
        return;
    }
    m_strategy->stopAll();
    if (m_openQuestions > 0) {
        // Its login question is still on the stack.
        m_endedStrategies.append(m_strategy);
    } else {
        m_strategy->deleteLater();
    }
    m_strategy = nullptr;
}

// All four must hold; otherwise the task must live on until its reply, extraction, strategy or
// question is gone.
bool DLTask::canBeDeleted() const
{
    const bool deletable = (m_downloader == nullptr || !m_downloader->HasReply()) &&
                           !m_extractThread.isRunning() && m_strategy == nullptr &&
                           m_openQuestions == 0;
    qDebug().noquote() << QStringLiteral("Task %1 can%2BeDeleted")
                              .arg(m_id)
                              .arg(deletable ? QString() : QStringLiteral("_NOT_"));
    return deletable;
}

// 0 when the item is not in the model.
double DLTask::speed() const
{
    ItemDC item;
    return storedItem(item) ? item.speed() : 0.0;
}

// Falls back to the downloaded file when no first volume was named.
QString DLTask::archive1stVolumeName() const
{
    return m_archive1stVolumeName.isEmpty() ? m_fileName : m_archive1stVolumeName;
}

// Empty while no extraction runs.
QString DLTask::extractingArchive() const
{
    return m_extractThread.isRunning() ? m_extractThread.currentVolume() : QString();
}

// Runs once until inheritArchive1stVolume clears m_extractionStarted. File and progress reports
// are direct, so they land in m_reports on the worker thread; the other signals are queued onto
// this thread. size is the length every volume is taken to reach.
void DLTask::startExtractThread(qint64 size)
{
    const QString path = archive1stVolumeName();
    if (m_extractionStarted || path.isEmpty()) {
        return;
    }
    qDebug().noquote() << QStringLiteral("startExtractThread: %1 %2").arg(path).arg(size);
    // Files and progress wait in m_reports, on the worker thread.
    connect(&m_extractThread, &ExtractThread::extractFilename, &m_reports,
            &ExtractionReports::addFile, Qt::DirectConnection);
    connect(&m_extractThread, &ExtractThread::extractProgress, &m_reports,
            &ExtractionReports::addProgress, Qt::DirectConnection);
    connect(&m_extractThread, &ExtractThread::needPassword, this, &DLTask::needPassword,
            Qt::QueuedConnection);
    connect(&m_extractThread, &ExtractThread::extractError, this, &DLTask::on_extractError,
            Qt::QueuedConnection);
    connect(&m_extractThread, &ExtractThread::finished, this, &DLTask::on_extractFinished,
            Qt::QueuedConnection);
    // Cleared so a video found by this run may play again.
    m_extractionStopped = false;
    m_extractionStarted = true;
    m_extractThread.startExtraction(path, size);
}

// Disconnecting first means a stopping run reports nothing more; what it reported already is
// drained without progress, so it cannot trigger play.
void DLTask::stopExtractThread()
{
    if (m_extractionStarted && m_extractThread.isRunning()) {
        m_extractionStopped = true;
        qDebug() << "stopExtractThread";
        disconnect(&m_extractThread, &ExtractThread::extractFilename, &m_reports,
                   &ExtractionReports::addFile);
        disconnect(&m_extractThread, &ExtractThread::extractProgress, &m_reports,
                   &ExtractionReports::addProgress);
        disconnect(&m_extractThread, &ExtractThread::needPassword, this, &DLTask::needPassword);
        disconnect(&m_extractThread, &ExtractThread::extractError, this, &DLTask::on_extractError);
        disconnect(&m_extractThread, &ExtractThread::finished, this, &DLTask::on_extractFinished);
        m_extractThread.stop();
    }
    // The files extracted so far stay listed.
    handleExtractionReports(false);
}

// Takes every waiting report at once: file names in order, progress only when asked, then one push
// to the model.
void DLTask::handleExtractionReports(bool withProgress)
{
    m_reportTimer.stop();
    const QVector<ExtractionReports::Report> reports = m_reports.take();
    for (const ExtractionReports::Report& report : reports) {
        if (!report.isProgress) {
            on_setExtractedFilename(report.file);
        } else if (withProgress) {
            on_extractProgress(report.done, report.total);
        }
    }
    pushExtractedFiles();
}

void DLTask::takeExtractedFiles()
{
    handleExtractionReports(false);
}

void DLTask::pauseExtraction()
{
    qDebug().noquote() << QStringLiteral("%1 called for id=%2")
                              .arg(QStringLiteral("DLTask::pauseExtraction"))
                              .arg(m_id);
    if (m_extractionStarted && m_extractThread.isRunning()) {
        m_extractThread.pause();
    }
}

void DLTask::resumeExtraction()
{
    qDebug().noquote() << QStringLiteral("%1 called for id=%2")
                              .arg(QStringLiteral("DLTask::resumeExtraction"))
                              .arg(m_id);
    if (m_extractionStarted && m_extractThread.isRunning()) {
        m_extractThread.resume();
    }
}

// Reports so far are drained under the old name first; extraction stops and m_extractionStarted is
// cleared so a later start uses the new first volume.
void DLTask::inheritArchive1stVolume(const QString& name)
{
    // What was extracted so far is this item's, as if already reported.
    handleExtractionReports(false);
    m_archive1stVolumeName = name;
    if (s_model != nullptr) {
        ItemDC item = record();
        item.setArchive1stVolumeFilename(name);
        s_model->on_archive1tsFilenameChanged(item);
    }
    stopExtractThread();
    m_extractionStarted = false;
}

// Queued for the model only while no first volume is named; many calls in one event-loop turn
// share one push. m_extractedFileName always tracks the latest name for the play checks.
void DLTask::on_setExtractedFilename(const QString& filename)
{
    if (m_archive1stVolumeName.isEmpty() && s_model != nullptr) {
        // Pushed with the others of this batch; a lone call is pushed soon.
        m_pendingExtractedFiles.append(filename);
        if (!m_pushQueued) {
            m_pushQueued = true;
            QMetaObject::invokeMethod(this, &DLTask::pushExtractedFiles, Qt::QueuedConnection);
        }
    }
    m_extractedFileName = filename;
}

void DLTask::pushExtractedFiles()
{
    // Cleared first, so a file added after this push queues another.
    m_pushQueued = false;
    if (m_pendingExtractedFiles.isEmpty() || s_model == nullptr) {
        return;
    }
    ItemDC item = record();
    item.setExtractedFileName(m_pendingExtractedFiles);
    m_pendingExtractedFiles.clear();
    s_model->on_extractedFileNamesChange(item);
}

void DLTask::on_extractProgress(qint64 a_cur, qint64 a_total)
{
    // Example: 60 of 200 gives 30, above a PlayAfter of 25; a total of 0 gives 0.
    const qint64 percent = a_total != 0 ? a_cur * 100 / a_total : 0;
    if (!isVideoFile(m_extractedFileName) || settings::LocalSettings_PlayAfter.value() >= percent) {
        return;
    }
    if (s_model != nullptr) {
        // The item must list the video before the play rule looks for one.
        pushExtractedFiles();
        ItemDC item = record();
        item.assignPlay(PlayReady);
        s_model->on_playChange(item);
    }
    // A stopped or failed extraction does not auto-play.
    if (!m_extractionStopped && canAutoPlay(m_extractedFileName)) {
        play(m_extractedFileName);
    }
}

void DLTask::on_extractError(const QString& a_str)
{
    qWarning().noquote() << QStringLiteral("on_extractError: %1 %2").arg(m_fileName, a_str);
    // Only blocks auto-play; the thread's finished still ends the task.
    m_extractionStopped = true;
}

void DLTask::on_extractFinished()
{
    // The end of a stopped earlier run, arriving after a new one started.
    if (m_extractThread.isRunning()) {
        return;
    }
    qDebug().noquote() << QStringLiteral("on_extractFinished: %1").arg(m_fileName);
    handleExtractionReports(true);
    if (!m_extractionStopped && canAutoPlay(m_extractedFileName)) {
        play(m_extractedFileName);
    }
    // A streamed archive still downloading reports no finish here; see finishTask.
    finishTask();
}

// Counts login questions in flight; delStrategy and canBeDeleted wait for them.
void DLTask::beginQuestion()
{
    ++m_openQuestions;
}

void DLTask::endQuestion()
{
    // An extra end cannot drive the count below 0; at 0 every strategy ended meanwhile is deleted,
    // unless already gone.
    if (m_openQuestions > 0) {
        --m_openQuestions;
    }
    if (m_openQuestions == 0) {
        for (const QPointer<DLStrategyWebView>& ended : qAsConst(m_endedStrategies)) {
            if (!ended.isNull()) {
                ended->deleteLater();
            }
        }
        m_endedStrategies.clear();
    }
}
