#include "downloader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAuthenticator>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>

#include "downloader/authenticationhelpercatcher.h"
#include "network/boundedanswer.h"
#include "network/contentdecoder.h"
#include "network/cookieheaders.h"
#include "downloader/networkaccessmanagercatcher.h"
#include "downloader/networkreplycatcher.h"
#include "sites/sitehelpers.h"
#include "utilities/authenticationhelper.h"
#include "utilities/memfnadaptor.h"
#include "utilities/utilities.h"

namespace download {

namespace {

using utilities::ErrorCode;

const char kClassName[] = "download::Downloader<struct download::speed_readable_tag,1>";
const qint64 kSpeedWindowMs = 1000;
const qint64 kSpeedGraceMs = 100;
const qint64 kReadBufferSize = 256 * 1024;
// An encoded answer is decoded on this thread: a small buffer keeps the work
// of one arrival short even when the data expands a thousandfold.
const qint64 kEncodedReadBufferSize = 16 * 1024;
// Bytes written while the network layer holds back its progress signal are
// reported this long after the write at the latest.
const int kWrittenReportMs = 100;
// A transfer that receives nothing for this long has failed.
const int kStallLimitMs = 60000;
// File systems take names of at most this many bytes.
const int kMaxNameBytes = 255;
// A name shortened to fit leaves this much room for the counter a duplicate
// name gets, "(1)" and up, and the dot added to a name without one.
const int kCounterRoom = 8;
// The extension a shortened name keeps is at most this long.
const int kMaxExtensionBytes = 20;
// The widest volume number a shortened name of a multi-volume archive leaves
// room for, so that all volumes of its set keep one stem.
const int kVolumeNumberDigits = 5;

int& stallLimitMs()
{
    static int limit = kStallLimitMs;
    return limit;
}

// Whether anything at all has this name: a file, a folder or a link, also
// one that leads nowhere.
bool nameTaken(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString qualified(const char* function)
{
    return QLatin1String(kClassName) + QLatin1String("::") + QLatin1String(function);
}

QString networkErrorText(int code)
{
    return QStringLiteral("Downloader: network error: %1").arg(code);
}

QByteArray rangeFrom(qint64 offset)
{
    return "bytes=" + QByteArray::number(offset) + '-';
}

// The whole size out of "bytes <first>-<last>/<size>"; -1 when it is not given.
qint64 sizeFromContentRange(const QByteArray& header)
{
    const int slash = header.lastIndexOf('/');
    bool ok = false;
    const qint64 size = slash >= 0 ? header.mid(slash + 1).trimmed().toLongLong(&ok) : -1;
    return ok && size > 0 ? size : -1;
}

// Every request of the downloader's own leaves redirects to it, whatever the
// access manager's policy, so that the redirect limit and the scheme rule hold.
// It names the encodings it takes itself: the network layer then hands the
// body over as sent, with its announced length, and does not take a
// connection closed half-way through an encoded body for its end. A range
// counts in the decoded bytes on disk, so it asks for the body unencoded.
QNetworkRequest downloaderRequest(QNetworkRequest request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept-Encoding", request.hasRawHeader("Range")
                                                ? "identity"
                                                : ContentDecoder::kAcceptEncoding);
    return request;
}

// The body is sent in another form than the file's bytes.
bool isEncoded(const QNetworkReply* reply)
{
    return !ContentDecoder::isIdentity(reply->rawHeader("Content-Encoding"));
}

// A gzip file that its server labels as gzip-encoded is saved as sent, as
// browsers do, when its name or its type says that the file is gzip itself.
bool isGzipFile(QNetworkReply* reply, const QString& fileName)
{
    if (!ContentDecoder::isGzip(reply->rawHeader("Content-Encoding"))) {
        return false;
    }
    static const QRegularExpression gzipName(QStringLiteral("\\.t?gz$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString names[] = {fileName, reply->url().fileName(),
                             utilities::fileNameFromContentDisposition(reply)};
    for (const QString& name : names) {
        if (gzipName.match(name).hasMatch()) {
            return true;
        }
    }
    const QByteArray type = reply->rawHeader("Content-Type").split(';').first().trimmed().toLower();
    return type == "application/gzip" || type == "application/x-gzip";
}

int nameBytes(const QString& name)
{
    return QFile::encodeName(name).size();
}

// Where the volume number of a multi-volume archive's name starts, and how
// many digits it has: "x.part7.rar" and "x.7z.001". The names "x.rar",
// "x.r00" ... "x.r99", "x.s00" ... keep their width and need no room.
int volumeNumberAt(const QString& name, int* digits)
{
    static const QRegularExpression number(QStringLiteral("\\.part(\\d+)\\.rar$|\\.(\\d+)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = number.match(name);
    const int group = match.capturedStart(1) >= 0 ? 1 : 2;
    *digits = match.capturedLength(group);
    return match.capturedStart(group);
}

// The name cut to at most maxBytes bytes on disk, whole characters, keeping
// its extension; with a volume number, as if it had the widest one.
QString shortened(const QString& name, int maxBytes)
{
    if (nameBytes(name) <= maxBytes) {
        return name;
    }
    int digits = 0;
    const int numberAt = volumeNumberAt(name, &digits);
    const int numberRoom = numberAt < 0 ? 0 : std::max(0, kVolumeNumberDigits - digits);
    // As many of the last dotted parts as stay short: ".mkv", ".part1.rar".
    QString extension;
    int extensionRoom = 0;
    for (int dot = name.lastIndexOf(QLatin1Char('.')); dot > 0;
         dot = name.lastIndexOf(QLatin1Char('.'), dot - 1)) {
        const QString tail = name.mid(dot);
        const int tailRoom = numberAt > dot ? numberRoom : 0;
        if (nameBytes(tail) + tailRoom > kMaxExtensionBytes) {
            break;
        }
        extension = tail;
        extensionRoom = tailRoom;
    }
    const QString stem = name.left(name.size() - extension.size());
    int room = maxBytes - nameBytes(extension) - extensionRoom;
    int kept = 0;
    while (kept < stem.size()) {
        const int step = stem.at(kept).isHighSurrogate() && kept + 1 < stem.size() ? 2 : 1;
        room -= nameBytes(stem.mid(kept, step));
        if (room < 0) {
            break;
        }
        kept += step;
    }
    return stem.left(kept) + extension;
}

// The name of the n-th duplicate: the counter before the first dot, the
// name cut as far as the counter needs.
QString duplicateName(const QString& name, int n)
{
    const QString counter = QStringLiteral("(%1)").arg(n);
    const QFileInfo fitted(shortened(name, kMaxNameBytes - nameBytes(counter) - 1));
    return QStringLiteral("%1%2.%3").arg(fitted.baseName(), counter, fitted.completeSuffix());
}

// A reply that failed or brought an error status ends by itself; aborting it
// as well makes the network layer report a second error. Deleting it is
// enough to stop it.
bool needsAbort(const QNetworkReply* reply)
{
    return !reply->isFinished() && reply->error() == QNetworkReply::NoError &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400;
}

} // namespace

template <typename SpeedTag, int Instance>
Downloader<SpeedTag, Instance>::Downloader(QObject* parent)
    : m_helper(new utilities::AuthenticationHelper(1, 1, parent))
    , m_accessManagerCatcher(new detail::NetworkAccessManagerCatcher)
    , m_helperCatcher(new detail::AuthenticationHelperCatcher(m_helper.data()))
{
    m_helperCatcher->connectAuthNeedLogin(
        utilities::memFnAdaptor(this, &Downloader::onAuthNeedLogin));
    m_writtenReport.setSingleShot(true);
    m_writtenReport.setInterval(kWrittenReportMs);
    QObject::connect(&m_writtenReport, &QTimer::timeout, [this] { reportWritten(); });
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { onStalled(); });
}

template <typename SpeedTag, int Instance> Downloader<SpeedTag, Instance>::~Downloader()
{
    // The replies stay with their access manager; deleting the catchers cuts
    // every connection back to this object.
    delete m_replyCatcher;
    delete m_probeCatcher;
    delete m_helperCatcher;
    delete m_accessManagerCatcher;
    delete m_helper.data();
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::SetObserver(DownloaderObserverInterface* observer)
{
    m_observer = observer;
}

template <typename SpeedTag, int Instance>
bool Downloader<SpeedTag, Instance>::SetTargetFolder(const QString& folder)
{
    // Files are always named by their full path, whatever the working folder.
    m_targetFolder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
    if (m_targetFolder.isEmpty()) {
        return false;
    }
    if (QDir().mkpath(m_targetFolder)) {
        return true;
    }
    qWarning().noquote() << qualified("SetTargetFolder") + QStringLiteral(" cannot create ") +
                                m_targetFolder;
    return false;
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::SetStallLimit(int milliseconds)
{
    stallLimitMs() = milliseconds > 0 ? milliseconds : kStallLimitMs;
}

template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::targetFolderReady()
{
    // The folder may have gone since it was set (a disk unplugged): nothing
    // is then written anywhere else.
    if (!m_targetFolder.isEmpty() && QDir().mkpath(m_targetFolder)) {
        return true;
    }
    m_file.setFileName(QString());
    DownloadError(ErrorCode::CANT_OPEN_FILE,
                  m_targetFolder.isEmpty()
                      ? QStringLiteral("No folder to download into")
                      : QStringLiteral("Cannot create the folder %1").arg(m_targetFolder));
    return false;
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::SetTotalSize(qint64 total)
{
    m_expectedTotal = total;
    m_totalFromProbe = false;
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::SetDuplicateNamePolicy(int policy)
{
    m_duplicateNamePolicy = policy;
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::SetKeepPartialOnFailure(bool keep)
{
    m_keepPartialOnFailure = keep;
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::SetHttpsRedirectsOnly(bool httpsOnly)
{
    m_httpsRedirectsOnly = httpsOnly;
}

template <typename SpeedTag, int Instance> qint64 Downloader<SpeedTag, Instance>::TotalSize() const
{
    return m_reportedTotal;
}

template <typename SpeedTag, int Instance>
bool Downloader<SpeedTag, Instance>::TotalIsFileSize() const
{
    return m_totalIsFileSize;
}

template <typename SpeedTag, int Instance>
qint64 Downloader<SpeedTag, Instance>::knownFileSize() const
{
    return m_totalIsFileSize ? m_reportedTotal : 0;
}

template <typename SpeedTag, int Instance> QString Downloader<SpeedTag, Instance>::FileName() const
{
    return m_file.fileName();
}

template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::HasReply() const
{
    return !m_reply.isNull();
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::Start(QNetworkReply* reply, QNetworkAccessManager* manager,
                                           const QString& name)
{
    abandonAttachedReply();
    m_redirectCount = 0;
    m_name = name;
    m_ownRequest = false;
    m_offeredNameMayWin = false;
    doStart(reply->url(), utilities::fileNameFromContentDisposition(reply), reply, manager);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::Start(const QString& url, QNetworkAccessManager* manager,
                                           const QString& name)
{
    Start(QUrl::fromEncoded(url.toUtf8()), manager, name);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::Start(const QUrl& url, QNetworkAccessManager* manager,
                                           const QString& name)
{
    abandonAttachedReply();
    m_redirectCount = 0;
    startFromUrl(url, manager, name);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::startFromUrl(const QUrl& url, QNetworkAccessManager* manager,
                                                  const QString& name)
{
    m_name = name;
    m_ownRequest = true;
    m_addressName = utilities::safeFileName(url.fileName());
    // The name the caller chose stands when the address has none; one from
    // the address, or none at all, may give way to what the answer offers.
    m_offeredNameMayWin = !m_addressName.isEmpty() || name.isEmpty();
    doStart(url, m_addressName, nullptr, manager);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::doStart(const QUrl& url, const QString& candidate,
                                             QNetworkReply* reply, QNetworkAccessManager* manager)
{
    qDebug().noquote() << QStringLiteral("download::doStart ") + utilities::shownAddress(url);
    m_resumeOffset = 0;
    // Until the new name is settled, a failure must not delete the file of
    // an earlier download.
    m_file.close();
    m_file.setFileName(QString());
    m_url = url;
    if (!targetFolderReady()) {
        return;
    }
    QString path = targetPath(candidate);
    if (!resolveDuplicateName(path)) {
        return;
    }
    m_file.setFileName(path);
    m_createFile = true;
    if (reply == nullptr) {
        reply = manager->get(downloaderRequest(QNetworkRequest(url)));
    }
    ProcessNetworkReply(reply, manager, true);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::Resume(QNetworkReply* reply, QNetworkAccessManager* manager,
                                            const QString& name)
{
    abandonAttachedReply();
    m_redirectCount = 0;
    m_name = name;
    // The caller's name is the partial file; a name the server offers only
    // stands in when the caller gives none.
    const QString offered = utilities::fileNameFromContentDisposition(reply);
    m_file.close();
    m_file.setFileName(name.isEmpty() ? targetPath(offered) : targetPath(name, NameOf::FileOnDisk));
    m_ownRequest = false;
    if (doResume(reply->url(), reply->request(), manager)) {
        if (!reply->isFinished()) {
            reply->abort();
        }
        reply->deleteLater();
        if (m_observer != nullptr) {
            m_observer->releaseReply();
        }
    }
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::Resume(const QString& url, QNetworkAccessManager* manager,
                                            const QString& name)
{
    Resume(QUrl::fromEncoded(url.toUtf8()), manager, name);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::Resume(const QUrl& url, QNetworkAccessManager* manager,
                                            const QString& name)
{
    abandonAttachedReply();
    m_redirectCount = 0;
    resumeFromUrl(url, manager, name);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::resumeFromUrl(const QUrl& url, QNetworkAccessManager* manager,
                                                   const QString& name)
{
    m_name = name;
    const QString offered = utilities::safeFileName(url.fileName());
    m_file.close();
    m_file.setFileName(name.isEmpty() ? targetPath(offered) : targetPath(name, NameOf::FileOnDisk));
    m_ownRequest = true;
    doResume(url, QNetworkRequest(url), manager);
}

template <typename SpeedTag, int Instance>
bool Downloader<SpeedTag, Instance>::doResume(const QUrl& url, QNetworkRequest request,
                                              QNetworkAccessManager* manager)
{
    qDebug().noquote() << QStringLiteral("download::doResume ") + utilities::shownAddress(url);
    m_url = url;
    m_createFile = false;
    m_offeredNameMayWin = false;
    if (!targetFolderReady()) {
        return false;
    }
    const QFileInfo partial(m_file.fileName());
    if (!nameTaken(partial.filePath())) {
        DownloadError(ErrorCode::CANT_OPEN_FILE, QStringLiteral("File's not found"));
        return false;
    }
    // Only a file of its own is resumed: never through a link, and nothing of
    // what is there is deleted.
    if (partial.isSymLink() || !partial.isFile()) {
        qWarning().noquote() << qualified("doResume") + QStringLiteral(" no regular file: ") +
                                    partial.filePath();
        m_file.setFileName(QString());
        DownloadError(ErrorCode::CANT_OPEN_FILE, QStringLiteral("Not a regular file"));
        return false;
    }
    m_resumeOffset = partial.size();
    // The size the caller knows counts as much as the one of the last report.
    if (m_resumeOffset > 0 &&
        (m_resumeOffset == knownFileSize() || m_resumeOffset == m_expectedTotal)) {
        qDebug().noquote() << QStringLiteral("Downloader: the file is already complete");
        m_reportedTotal = m_resumeOffset;
        m_totalIsFileSize = true;
        finishDownload();
        return true;
    }
    if (m_resumeOffset > 0) {
        qDebug().noquote() << QStringLiteral("Trying to download from ") +
                                  QString::number(m_resumeOffset);
        request.setRawHeader("Range", rangeFrom(m_resumeOffset));
        ProcessNetworkReply(manager->get(downloaderRequest(request)), manager, true);
        return true;
    }
    startFromUrl(url, manager, m_name);
    return false;
}

template <typename SpeedTag, int Instance>
QString Downloader<SpeedTag, Instance>::targetPath(const QString& name, NameOf of) const
{
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\:*?<>|]"));
    QString fileName = !name.isEmpty() ? name : !m_name.isEmpty() ? m_name : m_defaultName;
    fileName.remove(QLatin1Char('"'));
    fileName.replace(forbidden, QStringLiteral("_"));
    // No separator is left, and no "." or "..": the file always lands inside
    // the target folder. A new name loses whatever could disguise it; a file
    // on disk keeps its name, also one an earlier version gave it.
    if (of == NameOf::NewFile) {
        fileName = utilities::safeFileName(fileName);
    } else if (fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        fileName.clear();
    }
    if (fileName.isEmpty()) {
        fileName = m_defaultName;
    }
    if (nameBytes(fileName) > kMaxNameBytes) {
        fileName = shortened(fileName, kMaxNameBytes - kCounterRoom);
    }
    if (m_targetFolder.isEmpty()) {
        return fileName;
    }
    return m_targetFolder.endsWith(QDir::separator())
               ? m_targetFolder + fileName
               : m_targetFolder + QDir::separator() + fileName;
}

template <typename SpeedTag, int Instance>
bool Downloader<SpeedTag, Instance>::resolveDuplicateName(QString& path)
{
    if (!nameTaken(path)) {
        return true;
    }
    switch (m_duplicateNamePolicy) {
    case RenameDuplicate: {
        const QString name = QFileInfo(path).fileName();
        const QString folder = path.left(path.size() - name.size());
        for (int n = 1;; ++n) {
            const QString candidate = duplicateName(name, n);
            if (!nameTaken(folder + candidate)) {
                path = folder + candidate;
                m_name = candidate;
                return true;
            }
        }
    }
    case ReplaceDuplicate:
        if (utilities::DeleteFileWithWaiting(path)) {
            return true;
        }
        DownloadError(ErrorCode::UNKNOWN_FILE_ERROR,
                      QStringLiteral("Cannot delete file to replace"));
        return false;
    default:
        DownloadError(ErrorCode::UNKNOWN_FILE_ERROR,
                      QStringLiteral("Unknown duplicate file name policy"));
        return false;
    }
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::abandonAttachedReply()
{
    if (m_reply.isNull()) {
        return;
    }
    qWarning().noquote() << qualified("abandonAttachedReply") +
                                QStringLiteral(" a reply was still attached");
    dropReply();
    dropProbe();
    m_file.close();
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::ProcessNetworkReply(QNetworkReply* reply,
                                                         QNetworkAccessManager* manager,
                                                         bool seekToEnd)
{
    qDebug().noquote() << qualified("ProcessNetworkReply");
    utilities::dumpHeaders(reply);
    m_state = Downloading;
    m_reply = reply;
    joinCookieHeaders(reply);
    // Without a bound the network thread runs ahead of the disk and the whole
    // file can pile up in memory; this size also gave the best throughput.
    reply->setReadBufferSize(kReadBufferSize);
    m_headerChecked = false;
    m_sizeChecked = false;
    m_attachTime.start();
    m_windowMark = 0;
    m_written = 0;
    m_reportedReceived = 0;
    m_replyTotal = 0;
    m_bodyReceived = 0;
    m_decoder.reset();
    m_writtenReport.stop();
    attachAccessManager(manager);

    if (!CheckHeader() || !CheckSize()) {
        return;
    }
    if (!openTargetFile()) {
        qWarning().noquote() << QStringLiteral(
                                    "ProcessNetworkReply() can't open file for writing url=%1, "
                                    "filename=\"%2\"")
                                    .arg(utilities::shownAddress(m_url), m_file.fileName());
        // What has this name is not the download's: it stays as it is.
        m_file.setFileName(QString());
        DownloadError(ErrorCode::CANT_OPEN_FILE, QString());
        return;
    }
    if (m_observer != nullptr) {
        m_observer->onFileName(m_file.fileName());
        if (m_reply != reply) {
            return; // the observer paused or cancelled
        }
    }
    if (seekToEnd) {
        m_file.seek(m_file.size());
    } else {
        m_file.resize(0);
        m_file.seek(0);
    }
    if (m_expectedTotal == 0) {
        startSizeProbe();
    }
    if (writeAvailable() < 0) {
        return;
    }
    if (reply->isFinished()) {
        qDebug().noquote() << QStringLiteral("Reply is already finished");
        // A reply handed over after it failed must not pass as a download.
        if (reply->error() != QNetworkReply::NoError) {
            onNetworkError(reply->error());
        } else {
            DownloadFinished();
        }
    } else {
        if (m_replyCatcher == nullptr) {
            m_replyCatcher = new detail::NetworkReplyCatcher;
        }
        m_replyCatcher->source = reply;
        m_replyCatcher->connectDownloadProgress(
            utilities::memFnAdaptor(this, &Downloader::onDownloadProgress));
        m_replyCatcher->connectFinished(
            utilities::memFnAdaptorNoParams(this, &Downloader::DownloadFinished));
        m_replyCatcher->connectReadyRead(
            utilities::memFnAdaptorNoParams(this, &Downloader::onReadyRead));
        m_replyCatcher->connectError(utilities::memFnAdaptor(this, &Downloader::onNetworkError));
        m_stallTimer.start(stallLimitMs());
    }
    m_windowStart.start();
}

// A fresh start makes a new file and never takes over a name that exists in
// any form; every other attach opens the download's own file. Neither
// follows a link, and only a regular file is written to.
template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::openTargetFile()
{
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (m_createFile) {
        flags |= O_CREAT | O_EXCL;
    }
    const int fd = ::open(QFile::encodeName(m_file.fileName()).constData(), flags, 0666);
    if (fd < 0) {
        qWarning().noquote() << qualified("openTargetFile") +
                                    QStringLiteral(" %1: %2").arg(
                                        m_file.fileName(),
                                        QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        qWarning().noquote() << qualified("openTargetFile") + QStringLiteral(" no regular file: ") +
                                    m_file.fileName();
        ::close(fd);
        return false;
    }
    // The file keeps its name only when opened by name; it must be the very
    // file just checked, not one put in its place meanwhile.
    struct stat opened = {};
    const bool same = m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) &&
                      ::fstat(m_file.handle(), &opened) == 0 && opened.st_dev == info.st_dev &&
                      opened.st_ino == info.st_ino;
    ::close(fd);
    if (!same) {
        qWarning().noquote() << qualified("openTargetFile") +
                                    QStringLiteral(" replaced while being opened: ") +
                                    m_file.fileName();
        m_file.close();
        return false;
    }
    m_createFile = false;
    return true;
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::attachAccessManager(QNetworkAccessManager* manager)
{
    m_accessManager = manager;
    if (m_accessManagerCatcher->source == manager) {
        return;
    }
    m_accessManagerCatcher->disconnectAll();
    m_accessManagerCatcher->source = manager;
    m_accessManagerCatcher->connectAuthenticationRequired(
        utilities::memFnAdaptor(this, &Downloader::onAuthenticationRequired));
    m_accessManagerCatcher->connectProxyAuthenticationRequired(
        utilities::memFnAdaptor(this, &Downloader::onProxyAuthenticationRequired));
}

template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::CheckHeader()
{
    if (m_headerChecked || m_reply.isNull() || m_reply->rawHeaderList().isEmpty()) {
        return true;
    }
    qDebug().noquote() << qualified("CheckHeader");
    m_headerChecked = true;
    const QString oversized = utilities::oversizedHeaders(*m_reply);
    if (!oversized.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Downloader: an answer with %1 fails: %2")
                                    .arg(oversized, utilities::shownAddress(m_reply->url()));
        // Not a network failure: the server answers alike at each try.
        DownloadError(ErrorCode::INVALID_CONTENT, QString(), Partial::KeepForResume);
        return false;
    }
    utilities::dumpHeaders(m_reply);

    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The network layer turns a status of 400 or more into an error of its
    // own, with or without a body: the status decides then.
    if (m_reply->error() != QNetworkReply::NoError && status < 400) {
        const QString text = networkErrorText(m_reply->error());
        qWarning().noquote() << text;
        DownloadError(ErrorCode::DOWNLOADER_NETWORK_ERROR, text, Partial::KeepForResume);
        return false;
    }
    qDebug().noquote() << QStringLiteral("HTTP status: ") + QString::number(status);
    if (m_resumeOffset > 0 && status == 416) {
        onRangeNotSatisfiable();
        return false;
    }
    if (status >= 400) {
        // A refused resume says nothing against the bytes on disk: only an
        // answer proving that the file changed makes them worthless.
        DownloadError(ErrorCode::HTTP_STATUS_ERROR, QString(),
                      m_resumeOffset > 0 ? Partial::KeepForResume : Partial::Delete);
        return false;
    }

    const QUrl redirectTarget =
        m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!redirectTarget.isEmpty()) {
        if (m_redirectCount >= kMaxRedirects) {
            DownloadError(ErrorCode::ENDLESS_REDIRECT_LOOP,
                          utilities::shownAddress(redirectTarget));
            return false;
        }
        ++m_redirectCount;
        QUrl target = redirectTarget;
        if (target.isRelative()) {
            qDebug().noquote() << QStringLiteral("Downloader::CheckHeader() Url is relative");
            target = m_url.resolved(target);
        }
        qDebug().noquote() << QStringLiteral("Downloader::checkHeader() Redirect to: ") +
                                  utilities::shownAddress(target);
        // A redirect must never make the downloader read a local file or a
        // resource of the program.
        if (!utilities::hasWebScheme(target)) {
            qWarning().noquote() << QStringLiteral("Downloader: refusing a redirect to ") +
                                        target.scheme();
            DownloadError(ErrorCode::DOWNLOADER_NETWORK_ERROR,
                          networkErrorText(QNetworkReply::ProtocolUnknownError));
            return false;
        }
        if (m_httpsRedirectsOnly && target.scheme() != QLatin1String("https")) {
            qWarning().noquote() << QStringLiteral("Downloader: refusing a redirect to %1: this "
                                                   "download stays on https")
                                        .arg(utilities::shownAddress(target));
            DownloadError(ErrorCode::DOWNLOADER_NETWORK_ERROR,
                          networkErrorText(QNetworkReply::ProtocolUnknownError));
            return false;
        }
        QNetworkAccessManager* manager = m_accessManager;
        dropReply();
        // The old answer's size says nothing about the new address.
        dropProbe();
        if (m_totalFromProbe) {
            m_expectedTotal = 0;
            m_totalFromProbe = false;
        }
        if (m_resumeOffset == 0) {
            deleteFile();
            startFromUrl(target, manager, m_name);
        } else {
            // Go on with the very file being resumed, whatever the new
            // address calls itself.
            m_file.close();
            resumeFromUrl(target, manager, utilities::fileNameOfPath(m_file.fileName()));
        }
        return false;
    }

    if (m_ownRequest && !m_reply->hasRawHeader("Content-Disposition") &&
        m_reply->header(QNetworkRequest::ContentTypeHeader)
            .toString()
            .startsWith(QLatin1String("text/"))) {
        qDebug().noquote() << QStringLiteral(
            "Downloader: response containing error description detected");
        DownloadError(ErrorCode::INVALID_CONTENT, QString(),
                      m_resumeOffset > 0 ? Partial::KeepForResume : Partial::Delete);
        return false;
    }
    // A server that ignores the range sends the whole file again.
    if (m_resumeOffset > 0 && status == 200) {
        qDebug().noquote() << QStringLiteral("Downloader: range ignored by the server");
        redownloadFromScratch(ErrorCode::INVALID_CONTENT);
        return false;
    }
    // A range of an encoded body is not the rest of the decoded bytes on disk.
    if (m_resumeOffset > 0 && isEncoded(m_reply) && !isGzipFile(m_reply, m_file.fileName())) {
        qDebug().noquote() << QStringLiteral("Downloader: the range came encoded");
        redownloadFromScratch(ErrorCode::INVALID_CONTENT);
        return false;
    }
    if (!takeOfferedName()) {
        return false;
    }
    // The answer that brings the body tells its own total; none of an
    // earlier answer's stands for it.
    m_reportedTotal = 0;
    m_totalIsFileSize = true;
    startDecoding();
    return true;
}

// A start from an address names its file before any answer. The first
// answer may offer a better name, weighed as a handed-over reply's is; the
// file is still empty, so it is made anew under that name.
template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::takeOfferedName()
{
    const bool mayWin = m_offeredNameMayWin && m_resumeOffset == 0 && m_written == 0;
    m_offeredNameMayWin = false;
    if (!mayWin) {
        return true;
    }
    const QString chosen =
        preferredFileName({m_addressName, utilities::fileNameFromContentDisposition(m_reply)});
    if (chosen.isEmpty() || chosen == m_addressName) {
        return true;
    }
    QString path = targetPath(chosen);
    if (path == m_file.fileName()) {
        return true;
    }
    if (!resolveDuplicateName(path)) {
        return false; // the download has failed
    }
    qDebug().noquote() << QStringLiteral("Downloader: the answer names the file ") + path;
    const QString earlier = m_file.fileName();
    if (!m_file.isOpen()) {
        m_file.setFileName(path); // made once the header check is over
        return true;
    }
    m_file.close();
    m_file.setFileName(path);
    m_createFile = true;
    if (!openTargetFile()) {
        qWarning().noquote() << qualified("takeOfferedName") +
                                    QStringLiteral(" the file keeps its name ") + earlier;
        m_file.setFileName(earlier);
        m_createFile = false;
        if (!openTargetFile()) {
            DownloadError(ErrorCode::CANT_OPEN_FILE, QString());
            return false;
        }
        return true;
    }
    QNetworkReply* reply = m_reply;
    if (m_observer != nullptr) {
        m_observer->onFileToBeReleased(earlier);
    }
    utilities::DeleteFileWithWaiting(earlier);
    if (m_observer != nullptr && m_reply == reply) {
        m_observer->onFileName(path);
    }
    return m_reply == reply; // unless the observer paused or cancelled
}

// The network layer undoes an encoding only for a request that leaves
// Accept-Encoding to it (a reply of a page's own navigation handed over); the
// downloader's own requests and the scripted browser's first one name it,
// and their encoded bodies are decoded here.
template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::startDecoding()
{
    const QByteArray encoding = encodingAsHandedOut(m_reply);
    if (!ContentDecoder::decodes(encoding)) {
        return;
    }
    if (isGzipFile(m_reply, m_file.fileName())) {
        qDebug().noquote() << QStringLiteral("Downloader: a gzip file, saved as sent");
        return;
    }
    qDebug().noquote() << QStringLiteral("Downloader: decoding ") + QString::fromLatin1(encoding);
    m_decoder.reset(new ContentDecoder(encoding));
    m_reply->setReadBufferSize(kEncodedReadBufferSize);
}

// "bytes */<size>" tells the file's size on the server. The partial file is
// complete only when it has that size and the size known for the file, if
// any, is the same; anything else means the file has changed.
template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::onRangeNotSatisfiable()
{
    const qint64 total = sizeFromContentRange(m_reply->rawHeader("Content-Range"));
    const qint64 known = m_expectedTotal > 0 ? m_expectedTotal : knownFileSize();
    if (total == m_resumeOffset && (known <= 0 || known == total)) {
        qDebug().noquote() << QStringLiteral("Downloader: the file is already complete");
        m_reportedTotal = total;
        m_totalIsFileSize = true;
        finishDownload();
        return;
    }
    qDebug().noquote() << QStringLiteral("Downloader: the file on the server has changed");
    redownloadFromScratch(ErrorCode::HTTP_STATUS_ERROR);
}

template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::CheckSize()
{
    if (m_sizeChecked || m_expectedTotal == 0 || m_reply.isNull()) {
        return true;
    }
    // A resumed request waits for the answer's length: one that disagrees
    // with the known total proves the file changed under the partial one.
    if (m_resumeOffset > 0 && m_reply->rawHeaderList().isEmpty()) {
        return true;
    }
    qDebug().noquote() << qualified("CheckSize");
    m_sizeChecked = true;
    // The length of an encoded body says nothing of the decoded file's.
    if (m_expectedTotal > 0 && m_decoder == nullptr) {
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const bool sameKind = m_probeReply.isNull() ||
                              m_probeReply->header(QNetworkRequest::ContentTypeHeader).toString() ==
                                  m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
        if (length != 0 && m_resumeOffset + length != m_expectedTotal && sameKind) {
            qDebug().noquote() << QStringLiteral("Downloader: file size mismatch");
            redownloadFromScratch(ErrorCode::INVALID_CONTENT);
            return false;
        }
    }
    dropProbe();
    return true;
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::startSizeProbe()
{
    dropProbe();
    if (m_accessManager.isNull() || m_reply.isNull()) {
        return;
    }
    m_probeReply = m_accessManager->head(m_reply->request());
    joinCookieHeaders(m_probeReply);
    if (m_probeCatcher == nullptr) {
        m_probeCatcher = new detail::NetworkReplyCatcher;
    }
    m_probeCatcher->source = m_probeReply;
    m_probeCatcher->connectFinished(
        utilities::memFnAdaptorNoParams(this, &Downloader::on_headerFinished));
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::on_headerFinished()
{
    if (m_probeReply.isNull()) {
        return;
    }
    qDebug().noquote() << QStringLiteral("Downloader::on_headerFinished url= %1")
                              .arg(utilities::shownAddress(m_probeReply->url()));
    utilities::dumpHeaders(m_probeReply);
    m_probeCatcher->disconnectFinished();

    // Only a successful answer tells the size: an error page's length is not
    // the file's, and a ranged answer carries the whole size in Content-Range.
    const int status = m_probeReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qint64 total = -1;
    if (isEncoded(m_probeReply) && !isGzipFile(m_probeReply, m_file.fileName())) {
        total = -1; // the length of the encoded form, not the file's
    } else if (status == 206) {
        total = sizeFromContentRange(m_probeReply->rawHeader("Content-Range"));
    } else if (status == 0 || (status >= 200 && status < 300)) {
        total = m_probeReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    }
    m_expectedTotal = total > 0 ? total : -1;
    m_totalFromProbe = true;
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::dropProbe()
{
    if (m_probeReply.isNull()) {
        return;
    }
    if (m_probeCatcher != nullptr && m_probeCatcher->source == m_probeReply) {
        m_probeCatcher->disconnectAll();
    }
    // Deleting the probe stops it; an abort could race with its own answer.
    if (!m_probeReply->isFinished()) {
        qDebug().noquote() << QStringLiteral("Won't wait for the header - kill");
    }
    m_probeReply->deleteLater();
    m_probeReply = nullptr;
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::dropReply()
{
    if (m_reply.isNull()) {
        return;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_writtenReport.stop();
    m_stallTimer.stop();
    if (m_replyCatcher != nullptr && m_replyCatcher->source == reply) {
        m_replyCatcher->disconnectAll();
    }
    if (needsAbort(reply)) {
        reply->abort();
    }
    reply->deleteLater();
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::deleteFile()
{
    m_file.close();
    const QString path = m_file.fileName();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return;
    }
    if (m_observer != nullptr) {
        m_observer->onFileToBeReleased(path);
    }
    utilities::DeleteFileWithWaiting(path);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::redownloadFromScratch(ErrorCode::ERROR_CODES code)
{
    if (m_resumeOffset == 0 || m_reply.isNull() || m_accessManager.isNull()) {
        DownloadError(code, QString());
        return;
    }
    qDebug().noquote() << QStringLiteral("Downloader: Will try to re-download from scratch");
    m_resumeOffset = 0;
    m_createFile = false;
    // The file has changed on the server: a size known before was the old
    // file's, so the new answer is measured afresh.
    m_expectedTotal = 0;
    m_totalFromProbe = false;
    m_url = m_reply->url();
    dropReply();
    m_file.close();
    m_ownRequest = true;
    QNetworkAccessManager* manager = m_accessManager;
    ProcessNetworkReply(manager->get(downloaderRequest(QNetworkRequest(m_url))), manager, false);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::DownloadError(ErrorCode::ERROR_CODES code, const QString& text,
                                                   Partial partial)
{
    qWarning().noquote() << QStringLiteral("%3 code=%1 url= '%2'")
                                .arg(ErrorCode::text(code), utilities::shownAddress(m_url),
                                     qualified("DownloadError"));
    dropReply();
    dropProbe();
    m_file.close();
    const QString path = m_file.fileName();
    const qint64 kept =
        partial == Partial::KeepForResume && m_keepPartialOnFailure && !path.isEmpty()
            ? QFileInfo(path).size()
            : 0;
    if (kept > 0) {
        qDebug().noquote()
            << QStringLiteral("Downloader: %1 bytes of %2 kept for a resume").arg(kept).arg(path);
    } else {
        deleteFile();
    }
    m_state = Failed;
    m_windowMark = 0;
    if (m_observer != nullptr) {
        m_observer->onError(code, text);
    }
}

template <typename SpeedTag, int Instance> qint64 Downloader<SpeedTag, Instance>::writeAvailable()
{
    if (m_reply.isNull() || !m_file.isOpen()) {
        return 0;
    }
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty()) {
        return 0;
    }
    m_bodyReceived += data.size();
    qint64 written = 0;
    bool whole = true;
    if (m_decoder == nullptr) {
        written = writeToFile(data.constData(), data.size());
        whole = written == data.size();
    } else {
        const auto result = m_decoder->decode(data.constData(), data.size(),
                                              [this, &written](const char* piece, qint64 size) {
                                                  const qint64 now = writeToFile(piece, size);
                                                  written += now;
                                                  return now == size;
                                              });
        if (result == ContentDecoder::Damaged) {
            qWarning().noquote() << qualified("writeAvailable") +
                                        QStringLiteral(" the encoded answer is damaged: ") +
                                        utilities::shownAddress(m_url);
            DownloadError(ErrorCode::INVALID_CONTENT, QString());
            return -1;
        }
        whole = result == ContentDecoder::Decoded;
    }
    m_written += written;
    if (!whole) {
        const QString reason = m_file.errorString();
        qWarning().noquote() << qualified("writeAvailable") + QStringLiteral(" cannot write ") +
                                    m_file.fileName() + QStringLiteral(": ") + reason;
        // What was written stays for a resume once there is room again.
        DownloadError(ErrorCode::CANT_OPEN_FILE, QStringLiteral("Cannot write to file: ") + reason,
                      Partial::KeepForResume);
        return -1;
    }
    if (receivedSoFar() > m_reportedReceived && !m_writtenReport.isActive()) {
        m_writtenReport.start();
    }
    return written;
}

// A full disk must fail the download, never pass as a complete file. A short
// write is tried once more, so the failing call names the cause.
template <typename SpeedTag, int Instance>
qint64 Downloader<SpeedTag, Instance>::writeToFile(const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 now = m_file.write(data + written, size - written);
        if (now <= 0) {
            break;
        }
        written += now;
    }
    return written;
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::reportWritten()
{
    if (m_reply.isNull() || m_state != Downloading || receivedSoFar() <= m_reportedReceived) {
        return;
    }
    qint64 total = m_replyTotal;
    if (total <= 0) {
        total = m_decoder != nullptr
                    ? announcedLength(m_reply)
                    : m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    }
    onDownloadProgress(receivedSoFar(), total);
}

// An encoded answer counts in the bytes sent, as the network layer does;
// the decoded length is known only at its end.
template <typename SpeedTag, int Instance>
qint64 Downloader<SpeedTag, Instance>::receivedSoFar() const
{
    return m_decoder != nullptr ? m_bodyReceived : m_written;
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::onStalled()
{
    if (m_reply.isNull() || m_state != Downloading) {
        return;
    }
    qWarning().noquote() << QStringLiteral("Downloader: nothing received for %1 ms from %2")
                                .arg(stallLimitMs())
                                .arg(utilities::shownAddress(m_url));
    if (writeAvailable() < 0) {
        return;
    }
    DownloadError(ErrorCode::DOWNLOADER_NETWORK_ERROR,
                  networkErrorText(QNetworkReply::TimeoutError), Partial::KeepForResume);
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::onReadyRead()
{
    if (!m_reply.isNull()) {
        m_stallTimer.start(stallLimitMs());
    }
    if (!m_reply.isNull() && CheckHeader() && CheckSize()) {
        writeAvailable();
    }
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::onDownloadProgress(qint64 received, qint64 total)
{
    // Until its end, an encoded body counts in its encoded bytes.
    reportProgress(received, total, m_decoder == nullptr);
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::reportProgress(qint64 received, qint64 total, bool fileBytes)
{
    if (m_observer == nullptr || total <= 0) {
        return;
    }
    m_replyTotal = total;
    m_reportedReceived = received;
    m_reportedTotal = m_resumeOffset + total;
    m_totalIsFileSize = fileBytes;
    m_observer->onProgress(m_resumeOffset + received);
    if (m_attachTime.isValid() && m_attachTime.elapsed() > kSpeedGraceMs &&
        m_windowStart.isValid()) {
        const qint64 elapsed = m_windowStart.elapsed();
        if (elapsed > kSpeedWindowMs) {
            m_speed = float(received - m_windowMark) * 1000 / float(elapsed);
            m_windowMark = received;
            m_windowStart.start();
        }
    }
    if (m_observer != nullptr) {
        m_observer->onSpeed(qint64(m_speed));
    }
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::DownloadFinished()
{
    if (m_reply.isNull() || !CheckHeader() || !CheckSize()) {
        return;
    }
    qDebug().noquote() << QStringLiteral("Downloader::DownloadFinished url= %1")
                              .arg(utilities::shownAddress(m_url));
    dropProbe();
    if (writeAvailable() < 0) {
        return;
    }
    if (!bodyComplete()) {
        qWarning().noquote() << QStringLiteral("Downloader: the answer ended after %1 bytes of %2")
                                    .arg(m_bodyReceived)
                                    .arg(utilities::shownAddress(m_url));
        retryOrFail(QNetworkReply::RemoteHostClosedError, false);
        return;
    }
    if (m_decoder != nullptr) {
        // The decoded size replaces the encoded one, also when the file is
        // empty and no progress is reported; the speed stays that of the
        // bytes sent.
        m_windowStart.invalidate();
        m_reportedTotal = m_resumeOffset + m_written;
        m_totalIsFileSize = true;
        reportProgress(m_written, m_written, true);
        if (m_state != Downloading || m_reply.isNull()) {
            return; // the observer paused or cancelled
        }
    }
    finishDownload();
}

// The network layer takes a connection closed after the last byte it had
// for the end of the body, whatever length was announced, and it knows
// nothing of where an encoded stream ends.
template <typename SpeedTag, int Instance> bool Downloader<SpeedTag, Instance>::bodyComplete() const
{
    if (m_decoder != nullptr && !m_decoder->atEnd()) {
        return false;
    }
    return m_bodyReceived >= announcedLength(m_reply);
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::finishDownload()
{
    dropProbe();
    dropReply();
    m_file.close();
    m_state = Finished;
    m_windowMark = 0;
    m_accessManager = nullptr;
    if (m_observer != nullptr) {
        m_observer->onFinished();
    }
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::onNetworkError(QNetworkReply::NetworkError code)
{
    if (m_reply.isNull()) {
        return;
    }
    // A status of 400 or more with an empty body arrives as an error before
    // any data: the header check tells it apart from a real network error.
    if (!CheckHeader() || !CheckSize() || writeAvailable() < 0) {
        return;
    }
    retryOrFail(code, !m_reply->isFinished());
}

// A connection the server closed is tried again from the bytes on disk for
// as long as each attempt adds some; finishedFollows tells that the reply's
// finished() is still to come.
template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::retryOrFail(QNetworkReply::NetworkError code,
                                                 bool finishedFollows)
{
    if (code == QNetworkReply::RemoteHostClosedError && m_expectedTotal > 0) {
        m_file.flush();
        const qint64 size = m_file.size();
        if (m_resumeOffset < size && size < m_expectedTotal) {
            qDebug().noquote() << QStringLiteral("Retrying to download from ") +
                                      QString::number(size);
            QNetworkRequest request = m_reply->request();
            request.setRawHeader("Range", rangeFrom(size));
            dropReply();
            m_resumeOffset = size;
            m_file.close();
            QNetworkAccessManager* manager = m_accessManager;
            ProcessNetworkReply(manager->get(downloaderRequest(request)), manager, true);
            return;
        }
        if (finishedFollows && size == m_expectedTotal && size > m_resumeOffset) {
            return; // finished() follows and completes the download
        }
    }
    // Whatever the network did, the bytes on disk are what the server sent:
    // a later attempt goes on from them.
    DownloadError(ErrorCode::DOWNLOADER_NETWORK_ERROR, networkErrorText(code),
                  Partial::KeepForResume);
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::Pause()
{
    if (m_state != Downloading) {
        return;
    }
    m_state = Paused;
    if (m_file.isOpen() && writeAvailable() < 0) {
        return;
    }
    dropReply();
    dropProbe();
    m_file.close();
    qDebug().noquote()
        << QStringLiteral("download::Pause url=%1").arg(utilities::shownAddress(m_url));
}

template <typename SpeedTag, int Instance> void Downloader<SpeedTag, Instance>::Cancel()
{
    if (m_state != Downloading) {
        return;
    }
    m_windowMark = 0;
    dropReply();
    dropProbe();
    deleteFile();
    m_state = Cancelled;
    qDebug().noquote()
        << QStringLiteral("download::Cancel url=%1").arg(utilities::shownAddress(m_url));
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::onAuthenticationRequired(QNetworkReply* reply,
                                                              QAuthenticator* authenticator)
{
    // The access manager may be shared: answer only for this download.
    if (reply == nullptr || (reply != m_reply && reply != m_probeReply)) {
        return;
    }
    qDebug().noquote() << QStringLiteral("Authentication request");
    if (!m_helper.isNull()) {
        m_helper->authenticationRequired(authenticator, reply->url().host());
    }
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::onProxyAuthenticationRequired(const QNetworkProxy& proxy,
                                                                   QAuthenticator* authenticator)
{
    if (m_reply.isNull() && m_probeReply.isNull()) {
        return; // nothing of this download is on its way
    }
    qDebug().noquote() << QStringLiteral("Proxy authentication request");
    if (!m_helper.isNull()) {
        m_helper->proxyAuthenticationRequired(authenticator, proxy.hostName());
    }
}

template <typename SpeedTag, int Instance>
void Downloader<SpeedTag, Instance>::onAuthNeedLogin(utilities::ICredentialsRetriever* retriever)
{
    if (m_observer != nullptr) {
        m_observer->needLogin(retriever);
    }
}

template class Downloader<speed_readable_tag, 1>;

} // namespace download
