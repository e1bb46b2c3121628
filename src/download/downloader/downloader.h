#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "downloader/downloaderobserverinterface.h"
#include "utilities/errorcode.h"

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkProxy;
class QObject;

namespace utilities {
class AuthenticationHelper;
}

namespace download {

class ContentDecoder;

namespace detail {
class AuthenticationHelperCatcher;
class NetworkAccessManagerCatcher;
class NetworkReplyCatcher;
} // namespace detail

struct speed_readable_tag
{};

// Fetches one file over one HTTP connection into a target folder: from a URL
// or from a reply its user already holds, resuming a partial file with a
// Range request, following redirects itself, probing the size when nobody
// told it, decoding a gzip or deflate body itself, retrying a connection the
// server closed (also one that ended an answer before its announced length
// or before the end of its encoded stream) and deleting the partial file
// when the download is cancelled or fails (unless its user keeps the bytes
// of a network failure for a later resume). Runs on the GUI thread,
// driven by the network signals, its user's calls and two timers: one reports
// bytes written just before the data stalls, the other fails a transfer that
// has received nothing for too long.
template <typename SpeedTag, int Instance> class Downloader
{
public:
    enum State { Idle = 0, Downloading, Paused, Finished, Failed, Cancelled };
    enum DuplicateNamePolicy { RenameDuplicate = 0, ReplaceDuplicate = 1 };

    // parent becomes the parent of the authentication helper.
    explicit Downloader(QObject* parent = nullptr);
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    void SetObserver(DownloaderObserverInterface* observer);
    // The folder, made absolute, is created with its parents; false when
    // that fails. Until a start finds the folder (it tries again), the
    // download fails with the file error and writes nothing anywhere.
    bool SetTargetFolder(const QString& folder);
    // How long a transfer may receive nothing before it fails as a network
    // failure, for every downloader; 0 or less gives the default of 60 s.
    static void SetStallLimit(int milliseconds);
    // The size the caller already knows; 0 leaves it to a size probe.
    void SetTotalSize(qint64 total);
    // What a fresh start does with an existing file of the same name.
    void SetDuplicateNamePolicy(int policy);
    // With keep, a failure that leaves the bytes on disk valid (the network
    // failed, or a resumed request was refused) keeps them for a later
    // Resume; without (the default) every failure deletes the partial file.
    void SetKeepPartialOnFailure(bool keep);
    // With it set, a redirect to any address that is not https fails the
    // download: what was asked for over https is never taken over another
    // scheme. Without (the default), redirects go to http as in a browser.
    void SetHttpsRedirectsOnly(bool httpsOnly);
    // The size of what is downloaded, as the last progress report of the
    // answer that brings the body knew it (0 before its first): while an
    // encoded answer arrives, its length as sent.
    qint64 TotalSize() const;
    // TotalSize() is the file's size, not the length of an encoded answer.
    bool TotalIsFileSize() const;
    QString FileName() const;
    bool HasReply() const;
    // One of State.
    int state() const { return m_state; }

    // Start and Resume are called while no reply is attached. The access
    // manager is the caller's and must outlive the download.
    void Start(QNetworkReply* reply, QNetworkAccessManager* manager, const QString& name);
    void Start(const QString& url, QNetworkAccessManager* manager, const QString& name);
    void Start(const QUrl& url, QNetworkAccessManager* manager, const QString& name);
    void Resume(QNetworkReply* reply, QNetworkAccessManager* manager, const QString& name);
    void Resume(const QString& url, QNetworkAccessManager* manager, const QString& name);
    void Resume(const QUrl& url, QNetworkAccessManager* manager, const QString& name);
    void Pause();
    void Cancel();

    // Writes everything the reply holds to the file: bytes written, 0 when
    // nothing is there, -1 when the write failed (the download has failed).
    qint64 writeAvailable();

private:
    void startFromUrl(const QUrl& url, QNetworkAccessManager* manager, const QString& name);
    void resumeFromUrl(const QUrl& url, QNetworkAccessManager* manager, const QString& name);
    void doStart(const QUrl& url, const QString& candidate, QNetworkReply* reply,
                 QNetworkAccessManager* manager);
    bool doResume(const QUrl& url, QNetworkRequest request, QNetworkAccessManager* manager);
    bool targetFolderReady();
    enum class NameOf { NewFile, FileOnDisk };
    QString targetPath(const QString& name, NameOf of = NameOf::NewFile) const;
    bool resolveDuplicateName(QString& path);
    void abandonAttachedReply();
    void finishDownload();

    void ProcessNetworkReply(QNetworkReply* reply, QNetworkAccessManager* manager, bool seekToEnd);
    bool openTargetFile();
    void attachAccessManager(QNetworkAccessManager* manager);
    bool CheckHeader();
    bool takeOfferedName();
    void startDecoding();
    void onRangeNotSatisfiable();
    bool CheckSize();
    void startSizeProbe();
    void dropProbe();
    void dropReply();
    void deleteFile();
    void redownloadFromScratch(utilities::ErrorCode::ERROR_CODES code);
    enum class Partial { Delete, KeepForResume };
    void DownloadError(utilities::ErrorCode::ERROR_CODES code, const QString& text,
                       Partial partial = Partial::Delete);
    qint64 writeToFile(const char* data, qint64 size);
    void reportWritten();
    void onStalled();
    bool bodyComplete() const;
    void retryOrFail(QNetworkReply::NetworkError code, bool finishedFollows);

    void onDownloadProgress(qint64 received, qint64 total);
    void reportProgress(qint64 received, qint64 total, bool fileBytes);
    qint64 receivedSoFar() const;
    // The file's size as reported, 0 when unknown.
    qint64 knownFileSize() const;
    void DownloadFinished();
    void onReadyRead();
    void onNetworkError(QNetworkReply::NetworkError code);
    void on_headerFinished();
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void onProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void onAuthNeedLogin(utilities::ICredentialsRetriever* retriever);

    int m_state = Idle;
    int m_duplicateNamePolicy = RenameDuplicate;
    QElapsedTimer m_windowStart;
    qint64 m_windowMark = 0;
    float m_speed = 0;
    DownloaderObserverInterface* m_observer = nullptr;
    QPointer<utilities::AuthenticationHelper> m_helper;
    QPointer<QNetworkAccessManager> m_accessManager;
    detail::NetworkAccessManagerCatcher* m_accessManagerCatcher = nullptr;
    detail::AuthenticationHelperCatcher* m_helperCatcher = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_probeReply;
    detail::NetworkReplyCatcher* m_replyCatcher = nullptr;
    detail::NetworkReplyCatcher* m_probeCatcher = nullptr;
    QString m_name;
    // The name the address of a start from a URL gives (empty when it gives
    // none), and whether the first answer's offered name may still win over
    // it: the name the caller chose for an address without one stands.
    QString m_addressName;
    bool m_offeredNameMayWin = false;
    QString m_targetFolder;
    const QString m_defaultName = QStringLiteral("download.avi");
    QFile m_file;
    QUrl m_url;
    QElapsedTimer m_attachTime;
    int m_redirectCount = 0;
    qint64 m_resumeOffset = 0;
    qint64 m_expectedTotal = 0;
    // The expected total came from a size probe, not from the caller.
    bool m_totalFromProbe = false;
    qint64 m_reportedTotal = 0;
    // m_reportedTotal counts the file's bytes, not those of an encoded answer.
    bool m_totalIsFileSize = true;
    bool m_headerChecked = false;
    bool m_sizeChecked = false;
    bool m_ownRequest = false;
    bool m_keepPartialOnFailure = false;
    bool m_httpsRedirectsOnly = false;
    // The attached reply's bytes written to the file and the last count
    // reported; the network layer rations its progress signals, so bytes
    // written just before a stall are reported by this timer.
    qint64 m_written = 0;
    qint64 m_reportedReceived = 0;
    qint64 m_replyTotal = 0;
    // Bytes of the attached reply's body as they came over the network,
    // before any decoding.
    qint64 m_bodyReceived = 0;
    // Set while the attached reply's Content-Encoding is undone here.
    std::unique_ptr<download::ContentDecoder> m_decoder;
    QTimer m_writtenReport;
    // Restarted by every arrival of data on the attached reply.
    QTimer m_stallTimer;
    // The next open makes the file, which must not exist in any form yet.
    bool m_createFile = false;
};

extern template class Downloader<speed_readable_tag, 1>;

} // namespace download
