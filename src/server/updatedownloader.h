#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "downloader/downloader.h"
#include "downloader/downloaderobserverinterface.h"

class QNetworkAccessManager;

namespace server_communications {

// Fetches one update package through the download engine's downloader, on
// https through every redirect, and hands it on only when its MD5 digest
// matches the offer's; only then does the file become executable (by its
// owner). Optionally shows the progress
// in a modal dialog.
class UpdateDownloader : public QObject, public download::DownloaderObserverInterface
{
    Q_OBJECT

public:
    using Downloader = download::Downloader<download::speed_readable_tag, 1>;

    UpdateDownloader(QObject* parent, const QString& title, const QString& iconPath,
                     const QString& folder, const QString& hash, const QStringList& arguments);
    ~UpdateDownloader() override;

    // The downloader names the file from the address. With showDialog this
    // returns only when the progress dialog has closed.
    void start(const QString& url, bool showDialog, bool cancelEnabled);
    // From start until the download has finished, failed or been cancelled.
    bool inProgress() const { return m_inProgress; }

    void onFinished() override;
    void onError(utilities::ErrorCode::ERROR_CODES code, const QString& text) override;
    void onProgress(qint64 received) override;
    void onSpeed(qint64 bytesPerSecond) override;
    void onFileName(const QString& path) override;
    // Packages behind a login get no credentials: the download then fails.
    void needLogin(utilities::ICredentialsRetriever* retriever) override;
    void releaseReply() override;
    void onFileToBeReleased(const QString& path) override;

signals:
    void downloadFinished(QString file, QString hash, QStringList arguments);
    void downloadCanceled();
    void downloadProgress(int percent);
    void downloadError();

public slots:
    void on_abort();
    void showProgressBar(bool cancelEnabled);

private:
    Downloader* m_downloader;
    QNetworkAccessManager* m_manager;
    QString m_title;
    QString m_iconPath;
    QString m_hash;
    QStringList m_arguments;
    bool m_inProgress = false;
};

} // namespace server_communications
