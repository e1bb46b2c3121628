#include "updatedownloader.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>

#include "servercommunicator.h"
#include "updateprogressdialog.h"

namespace server_communications {

UpdateDownloader::UpdateDownloader(QObject* parent, const QString& title, const QString& iconPath,
                                   const QString& folder, const QString& hash,
                                   const QStringList& arguments)
    : QObject(parent)
    , m_downloader(new Downloader(parent))
    , m_manager(new QNetworkAccessManager(this))
    , m_title(title)
    , m_iconPath(iconPath)
    , m_hash(hash)
    , m_arguments(arguments)
{
    m_downloader->SetObserver(this);
    m_downloader->SetTargetFolder(folder);
    // A package of the same name left from an earlier offer was never run
    // (no download follows an accepted one in its run): the new one takes
    // its place instead of piling up beside it as "name(1)".
    m_downloader->SetDuplicateNamePolicy(Downloader::ReplaceDuplicate);
    // Offered over https, the package is never taken over anything else.
    m_downloader->SetHttpsRedirectsOnly(true);
}

UpdateDownloader::~UpdateDownloader()
{
    delete m_downloader;
}

void UpdateDownloader::start(const QString& url, bool showDialog, bool cancelEnabled)
{
    m_inProgress = true;
    m_downloader->Start(url, m_manager, QString());
    // A download that already ended (an address it refused at once) leaves
    // nothing to show: a dialog without Cancel would never close.
    if (showDialog && m_inProgress) {
        showProgressBar(cancelEnabled);
    }
}

void UpdateDownloader::onFinished()
{
    m_inProgress = false;
    const QString file = m_downloader->FileName();
    // Downloaded code runs only as the server described it; the run bit
    // comes after the check, never before.
    if (!ServerCommunicator::checkPackageHash(file, m_hash)) {
        qWarning().noquote() << QStringLiteral(
                                    "server_communications::UpdateDownloader: digest of %1 "
                                    "does not match the offer")
                                    .arg(file);
        emit downloadError();
        return;
    }
    if (!QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qWarning().noquote()
            << QStringLiteral("server_communications::UpdateDownloader: cannot make %1 executable")
                   .arg(file);
        emit downloadError();
        return;
    }
    emit downloadFinished(file, m_hash, m_arguments);
}

void UpdateDownloader::onError(utilities::ErrorCode::ERROR_CODES code, const QString& text)
{
    Q_UNUSED(code);
    Q_UNUSED(text);
    m_inProgress = false;
    emit downloadError();
}

void UpdateDownloader::onProgress(qint64 received)
{
    const qint64 total = m_downloader->TotalSize();
    if (total > 0) {
        emit downloadProgress(int(received * 100 / total));
    }
}

void UpdateDownloader::onSpeed(qint64 bytesPerSecond)
{
    Q_UNUSED(bytesPerSecond);
}

void UpdateDownloader::onFileName(const QString& path)
{
    Q_UNUSED(path);
}

void UpdateDownloader::needLogin(utilities::ICredentialsRetriever* retriever)
{
    Q_UNUSED(retriever);
}

void UpdateDownloader::releaseReply()
{}

void UpdateDownloader::onFileToBeReleased(const QString& path)
{
    Q_UNUSED(path);
}

void UpdateDownloader::on_abort()
{
    if (!m_inProgress) {
        return;
    }
    m_inProgress = false;
    m_downloader->Cancel();
    emit downloadCanceled();
}

void UpdateDownloader::showProgressBar(bool cancelEnabled)
{
    UpdateProgressDialog dialog(m_title, m_iconPath, cancelEnabled, nullptr);
    connect(&dialog, &UpdateProgressDialog::abort, this, &UpdateDownloader::on_abort);
    connect(this, &UpdateDownloader::downloadProgress, &dialog, &UpdateProgressDialog::setProgress);
    connect(this, &UpdateDownloader::downloadError, &dialog, &QDialog::reject);
    connect(this, &UpdateDownloader::downloadFinished, &dialog, &QDialog::accept);
    dialog.exec();
}

} // namespace server_communications
