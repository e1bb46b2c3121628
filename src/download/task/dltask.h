#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "downloader/downloader.h"
#include "downloader/downloaderobserverinterface.h"
#include "extract/extractthread.h"
#include "model/itemdc.h"
#include "task/extractionreports.h"
#include "utilities/credentials.h"
#include "utilities/errorcode.h"

class DLStrategyWebView;
class DownloadCollectionModel;
class QAbstractItemModel;
class QNetworkAccessManager;
class QNetworkReply;

// The worker behind one item of the download list while it is downloaded or
// extracted. It turns the item's link into a download (a web link through the
// scripted browser, any other link directly), waits for the scheduler to
// admit it, runs its downloader as that downloader's observer, extracts
// archives (a streamable one while it still downloads) and plays videos.
// Every change of the item goes to the list model as an update record.
// Everything runs on the GUI thread.
class DLTask : public QObject, public download::DownloaderObserverInterface
{
    Q_OBJECT

public:
    using Downloader = download::Downloader<download::speed_readable_tag, 1>;

    DLTask(QAbstractItemModel* model, int id, const QString& url, QObject* parent = nullptr);
    ~DLTask() override;

    // True when the task now waits for admission, false when it only
    // extracts an archive that is already complete.
    bool start();
    // Starts or resumes the download; called by the scheduler on admission.
    void download();
    // Ends the task's work for good; a running download loses its file.
    void cancelTask();
    // Ends the task's work, keeping the partial file; the item gets status.
    void interruptTask(int status);

    // No reply held, no extraction running, no scripted browser left, and
    // no credentials question open.
    bool canBeDeleted() const;
    bool isReady() const { return m_ready; }
    int id() const { return m_id; }
    QString url() const { return m_url; }
    int waitSeconds() const { return m_waitSeconds; }
    bool isFreeDownload() const { return m_freeDownload; }
    // The item's speed in KB/s.
    double speed() const;
    // The first volume of the archive to extract.
    QString archive1stVolumeName() const;
    // The volume the running extraction reads; empty when none runs.
    QString extractingArchive() const;

    void pauseExtraction();
    void resumeExtraction();
    // Takes over the first volume of an archive another task was
    // extracting, so that this task's extraction starts from it.
    void inheritArchive1stVolume(const QString& name);

    // While a credentials question of this task is open (a modal dialog runs
    // its own event loop), neither the task nor its scripted browser is
    // deleted: the objects that asked wait on the stack for the answer.
    void beginQuestion();
    void endQuestion();

    // Hands the files the extraction has reported to the item now; the
    // scheduler's exit steps call it before the list is saved.
    void takeExtractedFiles();

signals:
    void signalDownloadFinished(int id);
    void signalTryNewtask();
    void readyToDownload(int id);
    void needPassword(utilities::ICredentialsRetriever* retriever);
    // Also the downloader observer's needLogin: the downloader's login
    // question leaves the task as this signal, with the same retriever.
    void needLogin(utilities::ICredentialsRetriever* retriever);
    void stopExtraction(const QString& fileName);

public slots:
    void on_download(const QString& url, bool isPremium);
    void on_download(QNetworkReply* reply);
    void on_setExtractedFilename(const QString& filename);
    void on_RemainingTime(int remainingSeconds);
    void on_extractProgress(qint64 a_cur, qint64 a_total);
    void on_extractError(const QString& a_str);
    void on_extractFinished();
    void on_setFileName(const QString& filename);
    void on_error(utilities::ErrorCode::ERROR_CODES code, const QString& err);

private:
    void onFinished() override;
    void onError(utilities::ErrorCode::ERROR_CODES code, const QString& text) override;
    void onProgress(qint64 received) override;
    void onSpeed(qint64 bytesPerSecond) override;
    void onFileName(const QString& path) override;
    void releaseReply() override;
    void onFileToBeReleased(const QString& path) override;

    // A record naming this task's item, with no field filled in.
    ItemDC record() const;
    // The stored item; false when it is no longer in the list.
    bool storedItem(ItemDC& item) const;
    void pushStatus(int status);
    void forgetEncodedSize(ItemDC& item) const;
    void createStrategy();
    void delStrategy();
    void updateActualUrl();
    // The item's partial file when the download may go on from it: a
    // regular file with bytes in it, in a download folder; else empty.
    QString resumableFile(const ItemDC& item) const;
    // Where the download and its extraction put their files.
    void useFolder(const QString& folder);
    QString chooseFileName(const ItemDC& item) const;
    bool canAutoPlay(const QString& file) const;
    void finishTask();
    void startExtractThread(qint64 size);
    void stopExtractThread();
    // Takes the extraction thread's reports and goes through them as their
    // signals would; progress only while it may still start playback.
    void handleExtractionReports(bool withProgress);
    void pushExtractedFiles();
    void play(const QString& file);

    // Guarded: at exit the list goes before the tasks.
    static QPointer<DownloadCollectionModel> s_model;

    Downloader* m_downloader = nullptr;
    DLStrategyWebView* m_strategy = nullptr;
    QPointer<QNetworkReply> m_reply;
    QNetworkAccessManager* m_networkManager = nullptr;
    ExtractThread m_extractThread;
    QString m_url;
    QString m_fileName;
    // The file the downloader last named.
    QString m_downloadedFile;
    QString m_extractedFileName;
    // The extraction's file and progress reports, taken every
    // kReportIntervalMs while they come and whenever the extraction ends: an
    // archive of many small files reports faster than one event each could
    // be handled, and its files reach the item together.
    ExtractionReports m_reports;
    QTimer m_reportTimer;
    QStringList m_pendingExtractedFiles;
    bool m_pushQueued = false;
    QString m_link;
    QString m_archive1stVolumeName;
    qint64 m_totalSize = 0;
    // The item's size was last set to the length of an encoded answer.
    bool m_sizeIsEncodedLength = false;
    int m_id;
    int m_waitSeconds = 0;
    bool m_played = false;
    bool m_extractionStopped = false;
    bool m_extractionStarted = false;
    bool m_ready = false;
    bool m_freeDownload = true;
    bool m_urlMode = true;
    int m_openQuestions = 0;
    // Scripted browsers ended while a question was open, deleted after it.
    QList<QPointer<DLStrategyWebView>> m_endedStrategies;
};
