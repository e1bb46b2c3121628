#include "servercommunicator.h"

#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <spawn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QXmlStreamReader>

#include "advisoryupdatedialog.h"
#include "settings/definitions.h"
#include "updatedialogtexts.h"
#include "updatedownloader.h"
#include "utilities/utilities.h"

namespace server_communications {

namespace {

const char kProlog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The log is read by people and kept to a few MiB: a long reply goes into it
// cut short.
const int kMaxLoggedReply = 64 * 1024;
const int kMaxLoggedHeader = 64;

const char kDownloadRunning[] =
    "a package download is already running; the offer is left to a later login";
const char kPackageAccepted[] = "a package is accepted and about to start; the offer is left aside";

QString cutForLog(const QString& text)
{
    if (text.size() <= kMaxLoggedReply) {
        return text;
    }
    return text.left(kMaxLoggedReply) +
           QStringLiteral("\n... (%1 more characters)").arg(text.size() - kMaxLoggedReply);
}

// Names under the reserved top-level domain "invalid" never resolve: the
// built-in addresses use it, and a request to one would only wait for DNS.
bool isReservedHost(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

bool isHttps(const QString& url)
{
    return QUrl(url).scheme() == QLatin1String("https");
}

// The login reply has no use for a document type, and the entities one may
// declare would expand without bound in the parsers: it is looked for in
// the prolog, before anything of the reply is read further.
bool declaresDocumentType(const QByteArray& body)
{
    QXmlStreamReader reader(body);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            return true;
        }
        if (token == QXmlStreamReader::StartElement) {
            return false;
        }
    }
    return false;
}

// Starts the package as one program with its arguments, no shell in
// between, and leaves it to run on its own. False, with the system's
// reason, when the program cannot be run at all (a format this system does
// not run, a folder mounted without the right to run programs, a missing
// interpreter): the spawn reports the failed exec.
bool startPackage(const QString& path, const QStringList& arguments, QString* problem)
{
    std::vector<QByteArray> encoded{QFile::encodeName(path)};
    for (const QString& argument : arguments) {
        encoded.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : encoded) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // In a session of its own, as a detached program: it outlives this one
    // and the terminal this one was started from.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, encoded.front().constData(), nullptr, &attributes,
                                    argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        *problem = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    return true;
}

QString childText(const QDomElement& element, const QString& name)
{
    return element.firstChildElement(name).text();
}

const QString kUpdateArgument = QStringLiteral("/update=");
const QStringList kUpdateTypes = {QStringLiteral("advisory"), QStringLiteral("mandatory"),
                                  QStringLiteral("forced"), QStringLiteral("silent"),
                                  QStringLiteral("tray")};

} // namespace

ServerCommunicator::ServerCommunicator(const QString& title, const QString& iconPath,
                                       const QString& downloadFolder, QObject* parent,
                                       QString* packagePath, QStringList* packageArgs)
    : QObject(parent)
    , m_title(title)
    , m_iconPath(iconPath)
    , m_downloadFolder(downloadFolder)
    , m_packagePath(packagePath)
    , m_packageArgs(packageArgs)
    , m_parentWidget(parent)
    , m_requestTimer(this)
    , m_reconnectTimer(this)
{
    // Children by name, so that a test can see whether a repeat is armed.
    m_requestTimer.setObjectName(QStringLiteral("requestTimer"));
    m_reconnectTimer.setObjectName(QStringLiteral("reconnectTimer"));
    m_requestTimer.setSingleShot(true);
    m_reconnectTimer.setSingleShot(true);
    // Connected once, so one time-out is handled once however often a
    // request goes out.
    connect(&m_requestTimer, &QTimer::timeout, this, &ServerCommunicator::on_httpTimeout);
}

ServerCommunicator::~ServerCommunicator() = default;

int ServerCommunicator::start(const QString& requestXml, const QString& url, int reconnectMinutes,
                              ReplyCallback callback)
{
    m_requestXml = requestXml;
    m_loginUrl = url;
    m_reconnectMinutes = reconnectMinutes;
    m_replyCallback = callback;
    return sendRequest();
}

int ServerCommunicator::sendRequest()
{
    m_requestTimer.stop();
    m_requestTimer.setInterval(m_requestTimeoutMs);
    m_reconnectTimer.stop();
    // A reply still pending belongs to a request this one supersedes.
    dropLoginReply();

    const QUrl url(m_loginUrl);
    if (isReservedHost(url)) {
        qDebug().noquote() << QStringLiteral(
                                  "server_communications::ServerCommunicator::sendRequest: "
                                  "not sent, %1 cannot exist")
                                  .arg(url.host());
        emit loginFinished();
        return 0;
    }

    connect(&m_manager, &QNetworkAccessManager::finished, this,
            &ServerCommunicator::on_replyFinished, Qt::UniqueConnection);
    // The server reads the request raw: it is neither percent-encoded nor
    // escaped beyond what clientInfoRequest did.
    const QString body = QStringLiteral("&XML=") + m_requestXml;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Asked for as sent; an encoded reply is refused (checkReplyHeaders).
    m_loginReply = postUnencoded(request, body.toLatin1());
    QNetworkReply* reply = m_loginReply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &ServerCommunicator::checkReplyHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &ServerCommunicator::readReplyBody);
    // Why the server was not trusted goes into the line of the failure.
    m_tlsErrors.clear();
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors) {
            m_tlsErrors.append(error.errorString());
        }
    });
    qDebug().noquote() << QStringLiteral("Posted update request to %1: %2")
                              .arg(utilities::shownAddress(url), body);

    m_requestTimer.start();
    return m_waitLoop.exec();
}

QNetworkAccessManager* ServerCommunicator::networkAccessManager()
{
    return &m_manager;
}

bool ServerCommunicator::loginSucceeded() const
{
    return m_loginSucceeded;
}

QNetworkReply* ServerCommunicator::postUnencoded(QNetworkRequest request, const QByteArray& body)
{
    // The network layer unpacks a compressed answer on its own thread, all of
    // what has arrived at once and without bound: a few MiB can unpack to
    // GiB before anything here could count them. Asked for explicitly, the
    // answer comes as it is sent.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    QNetworkReply* reply = m_manager.post(request, body);
    // Bounded, the network layer reads no more than this ahead of the
    // reader: the body comes in as it arrives and is counted. The layer
    // passes the size on to its thread only once the request has started,
    // which is queued, so it is set again after that.
    reply->setReadBufferSize(kReplyReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReplyReadBufferBytes); }, Qt::QueuedConnection);
    return reply;
}

QNetworkReply* ServerCommunicator::postIgnoringAnswer(const QNetworkRequest& request,
                                                      const QByteArray& body)
{
    // Not unpacked, the answer costs no more than its bytes on the wire.
    QNetworkReply* reply = postUnencoded(request, body);
    auto received = std::make_shared<qint64>(0);
    auto refuse = [reply](const QString& reason) {
        qWarning().noquote() << QStringLiteral(
                                    "server_communications::ServerCommunicator::"
                                    "postIgnoringAnswer: answer of %1 %2, request aborted")
                                    .arg(utilities::shownAddress(reply->url()), reason);
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QString oversized = utilities::oversizedHeaders(*reply);
        if (!oversized.isEmpty()) {
            refuse(QStringLiteral("with ") + oversized);
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, received, refuse] {
        // Read in pieces and dropped: the cap counts what the server sent.
        char piece[16 * 1024];
        qint64 got = 0;
        while ((got = reply->read(piece, sizeof piece)) > 0) {
            *received += got;
            if (*received > kMaxReplyBytes) {
                refuse(QStringLiteral("larger than %1 bytes").arg(kMaxReplyBytes));
                return;
            }
        }
    });
    auto* guard = new QTimer(reply);
    guard->setSingleShot(true);
    connect(guard, &QTimer::timeout, reply, [refuse, timeoutMs = m_requestTimeoutMs] {
        refuse(QStringLiteral("not ended within %1 ms").arg(timeoutMs));
    });
    connect(reply, &QNetworkReply::finished, guard, &QTimer::stop);
    guard->start(m_requestTimeoutMs);
    return reply;
}

void ServerCommunicator::setRequestTimeout(int ms)
{
    m_requestTimeoutMs = ms;
}

void ServerCommunicator::setMillisecondsPerMinute(int ms)
{
    m_millisecondsPerMinute = ms;
}

void ServerCommunicator::on_replyFinished(QNetworkReply* reply)
{
    if (reply != m_loginReply) {
        return;
    }
    m_loginReply = nullptr;
    QByteArray body = std::move(m_replyBody);
    m_replyBody = QByteArray();
    disconnect(&m_manager, &QNetworkAccessManager::finished, this,
               &ServerCommunicator::on_replyFinished);
    m_requestTimer.stop();
    reply->deleteLater();

    // An HTTP status of 400 or more counts as an error too.
    if (reply->error() != QNetworkReply::NoError) {
        QString reason = reply->errorString();
        if (!m_tlsErrors.isEmpty()) {
            reason += QStringLiteral(" (%1)").arg(m_tlsErrors.join(QStringLiteral("; ")));
        }
        qWarning().noquote() << QStringLiteral("server_communications::ServerCommunicator::"
                                               "on_replyFinished: login at %1 failed: %2")
                                    .arg(utilities::shownAddress(reply->url()),
                                         utilities::withoutUserParts(reason));
        endWait(0);
        emit loginFinished();
        return;
    }

    // The bytes go to the parser as they are, so a UTF-8 reply keeps its
    // non-ASCII texts; only the exact default prolog is taken out.
    body += reply->read(kMaxReplyBytes + 1 - body.size());
    if (body.size() > kMaxReplyBytes) {
        refuseReply(QStringLiteral("larger than %1 bytes").arg(kMaxReplyBytes));
        return;
    }
    body.replace(QByteArray(kProlog), QByteArray());
    if (declaresDocumentType(body)) {
        refuseReply(QStringLiteral("declaring a document type"));
        return;
    }
    // The document parser and its printing recurse once per level, so the
    // depth is measured first.
    QXmlStreamReader probe(body);
    probe.setNamespaceProcessing(false);
    if (utilities::nestsDeeperThan(probe, kMaxReplyDepth)) {
        refuseReply(QStringLiteral("nested deeper than %1 levels").arg(kMaxReplyDepth));
        return;
    }
    // Parsed by the same reader that measured the depth.
    QXmlStreamReader reader(body);
    reader.setNamespaceProcessing(false);
    QDomDocument document;
    const bool parsed = document.setContent(&reader, false);
    // The addresses it names may carry a user and a password.
    qDebug().noquote() << QStringLiteral("Server Returned:\n") +
                              cutForLog(utilities::withoutUserParts(document.toString(1)));

    const QDomElement root = document.documentElement();
    if (!parsed || root.tagName() != QLatin1String("login_reply")) {
        endWait(1);
        emit loginFinished();
        return;
    }
    if (!root.elementsByTagName(QStringLiteral("login_forbidden")).isEmpty()) {
        endWait(0);
        emit loginFinished();
        return;
    }

    m_loginSucceeded = true;
    const QDomNodeList offers = root.elementsByTagName(QStringLiteral("auto_update"));
    if (!offers.isEmpty()) {
        processAutoUpdates(offers);
    } else {
        emit loginFinished();
    }
    if (m_replyCallback) {
        m_replyCallback(root);
    }

    // The repeat is armed only by a reply that ended its wait.
    if (endWait(1)) {
        m_reconnectTimer.stop();
        connect(&m_reconnectTimer, &QTimer::timeout, this, &ServerCommunicator::on_reconnectTimeout,
                Qt::UniqueConnection);
        // The server sets the minutes: an interval beyond a timer's range is
        // held at its end rather than wrapped round to a short one, and no
        // positive interval means no repeat.
        const qint64 interval = qint64(m_reconnectMinutes) * m_millisecondsPerMinute;
        if (interval > 0) {
            m_reconnectTimer.start(int(qMin<qint64>(interval, std::numeric_limits<int>::max())));
        }
    }
}

void ServerCommunicator::on_httpTimeout()
{
    qDebug() << "server_communications::ServerCommunicator::on_httpTimeout";
    // Nobody waits for the reply any more: it must stop coming in.
    dropLoginReply();
    if (endWait(0)) {
        emit loginFinished();
    }
}

void ServerCommunicator::on_reconnectTimeout()
{
    disconnect(&m_reconnectTimer, &QTimer::timeout, this, &ServerCommunicator::on_reconnectTimeout);
    sendRequest();
}

bool ServerCommunicator::endWait(int code)
{
    if (!m_waitLoop.isRunning()) {
        return false;
    }
    m_waitLoop.exit(code);
    return true;
}

void ServerCommunicator::dropLoginReply()
{
    QNetworkReply* reply = m_loginReply;
    m_loginReply = nullptr;
    m_replyBody = QByteArray();
    if (reply == nullptr) {
        return;
    }
    disconnect(reply, nullptr, this, nullptr);
    disconnect(&m_manager, &QNetworkAccessManager::finished, this,
               &ServerCommunicator::on_replyFinished);
    reply->abort();
    reply->deleteLater();
}

void ServerCommunicator::checkReplyHeaders()
{
    if (m_loginReply == nullptr) {
        return;
    }
    const QString oversized = utilities::oversizedHeaders(*m_loginReply);
    if (!oversized.isEmpty()) {
        refuseReply(QStringLiteral("with ") + oversized);
        return;
    }
    const QByteArray encoding = m_loginReply->rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0) {
        refuseReply(QStringLiteral("encoded as \"%1\"")
                        .arg(QString::fromLatin1(encoding.left(kMaxLoggedHeader))));
        return;
    }
    const qint64 announced =
        m_loginReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > kMaxReplyBytes) {
        refuseReply(QStringLiteral("larger than %1 bytes").arg(kMaxReplyBytes));
    }
}

void ServerCommunicator::readReplyBody()
{
    if (m_loginReply == nullptr) {
        return;
    }
    // One byte past the cap is enough to know.
    m_replyBody += m_loginReply->read(kMaxReplyBytes + 1 - m_replyBody.size());
    if (m_replyBody.size() > kMaxReplyBytes) {
        refuseReply(QStringLiteral("larger than %1 bytes").arg(kMaxReplyBytes));
    }
}

void ServerCommunicator::refuseReply(const QString& reason)
{
    qWarning().noquote() << QStringLiteral(
                                "server_communications::ServerCommunicator::refuseReply: "
                                "login reply %1 refused")
                                .arg(reason);
    dropLoginReply();
    m_requestTimer.stop();
    endWait(0);
    emit loginFinished();
}

bool ServerCommunicator::packageAccepted() const
{
    return !m_acceptedPackage.isEmpty();
}

bool ServerCommunicator::downloadRunning() const
{
    return m_startingDownload || (m_updateDownloader && m_updateDownloader->inProgress());
}

void ServerCommunicator::releaseDownloader()
{
    if (m_updateDownloader == nullptr || downloadRunning()) {
        return;
    }
    m_updateDownloader->deleteLater();
    m_updateDownloader = nullptr;
}

void ServerCommunicator::processAutoUpdates(const QDomNodeList& offers)
{
    // Whether something still ends this exchange later: an open question or
    // a running download (whose end or failure says so).
    bool pending = false;
    bool finished = false;
    for (int i = 0; i < offers.size(); ++i) {
        const QDomElement offer = offers.at(i).toElement();
        const QString type = childText(offer, QStringLiteral("update_type"));
        const QString url = childText(offer, QStringLiteral("pack_url"));
        const QString hash = childText(offer, QStringLiteral("pack_hash"));
        qDebug().noquote() << QStringLiteral(
                                  "AutoUpdates: updateType=\"%1\", packUrl=\"%2\", packHash=\"%3\"")
                                  .arg(type, utilities::shownAddress(QUrl(url)), hash);
        const bool due =
            QDate::currentDate() >= settings::ServerCommunicationsSettings_NextUpdateTime.value();
        // A package is code this user will run: it must be offered, and
        // served, over connections whose server proved who it is. Other
        // offers are not even shown.
        if (kUpdateTypes.contains(type) && (!isHttps(m_loginUrl) || !isHttps(url))) {
            qWarning() << "server_communications::ServerCommunicator::processAutoUpdates: only "
                          "packages offered and served over https are taken";
            continue;
        }
        if (kUpdateTypes.contains(type) && m_unstartableHashes.contains(hash)) {
            qWarning() << "server_communications::ServerCommunicator::processAutoUpdates: this "
                          "package could not be started earlier in this run; the offer is left "
                          "aside";
            continue;
        }
        const bool advisory = type == QLatin1String("advisory");
        if (advisory && !due) {
            emit loginFinished();
            finished = true;
            continue;
        }
        const bool download = type == QLatin1String("mandatory") ||
                              type == QLatin1String("forced") || type == QLatin1String("silent");
        // The package on its way ends this exchange as well: with the run
        // when it is taken, with loginFinished() when it fails.
        if ((advisory || download) && (downloadRunning() || packageAccepted())) {
            qDebug().noquote() << QStringLiteral("server_communications::ServerCommunicator::"
                                                 "processAutoUpdates: %1")
                                      .arg(QLatin1String(packageAccepted() ? kPackageAccepted
                                                                           : kDownloadRunning));
            pending = true;
            continue;
        }

        if (advisory) {
            m_packHash = hash;
            m_packUrl = url;
            m_updateArgs = QStringList{kUpdateArgument + type};
            // One dialog asks every question of the run; it stays until its
            // parent (the main window) goes: its Yes runs the download inside
            // its own signal.
            if (m_advisoryDialog == nullptr) {
                m_advisoryDialog = new AdvisoryUpdateDialog(m_title, m_iconPath,
                                                            qobject_cast<QWidget*>(m_parentWidget));
                connect(m_advisoryDialog, &AdvisoryUpdateDialog::acceptUpdate, this,
                        &ServerCommunicator::on_updateAccepted);
                connect(m_advisoryDialog, &AdvisoryUpdateDialog::rejectUpdate, this,
                        &ServerCommunicator::on_updateRejected);
            }
            // A question still open takes the newer offer; nothing more shows.
            if (!m_advisoryDialog->isVisible()) {
                m_advisoryDialog->ask();
            }
            pending = true;
        } else if (download) {
            m_updateArgs.append(kUpdateArgument + type);
            downloadUpdate(url, hash, QStringList(), type == QLatin1String("mandatory"), false);
            pending = true;
        } else if (type == QLatin1String("tray")) {
            if (due) {
                m_packHash = hash;
                m_packUrl = url;
                m_updateArgs.append(kUpdateArgument + type);
                emit trayUpdate();
            }
        }
    }
    // Tray offers and offers of unknown types wait for nothing: the start
    // goes on as after a reply without offers.
    if (!pending && !finished) {
        emit loginFinished();
    }
}

void ServerCommunicator::downloadUpdate(const QString& url, const QString& hash,
                                        const QStringList& arguments, bool showDialog,
                                        bool cancelEnabled)
{
    // The accepted package is not touched by another download of the run.
    if (downloadRunning() || packageAccepted()) {
        qDebug().noquote() << QStringLiteral(
                                  "server_communications::ServerCommunicator::downloadUpdate: %1")
                                  .arg(QLatin1String(packageAccepted() ? kPackageAccepted
                                                                       : kDownloadRunning));
        return;
    }
    qDebug().noquote() << QStringLiteral("Downloading update: %1 %2")
                              .arg(utilities::shownAddress(QUrl(url)),
                                   arguments.join(QLatin1Char(' ')));
    if (!preparePackageFolder(m_downloadFolder)) {
        qWarning().noquote() << QStringLiteral(
                                    "server_communications::ServerCommunicator::downloadUpdate: "
                                    "%1 is not a folder of this user's own")
                                    .arg(m_downloadFolder);
        on_downloadCanceled();
        return;
    }
    auto* downloader =
        new UpdateDownloader(this, m_title, m_iconPath, m_downloadFolder, hash, arguments);
    connect(downloader, &UpdateDownloader::downloadFinished, this,
            &ServerCommunicator::on_downloadFinished);
    connect(downloader, &UpdateDownloader::downloadCanceled, this,
            &ServerCommunicator::on_downloadCanceled);
    connect(downloader, &UpdateDownloader::downloadError, this,
            &ServerCommunicator::on_downloadCanceled);
    m_updateDownloader = downloader;
    m_downloadHash = hash;
    m_startingDownload = true;
    downloader->start(url, showDialog, cancelEnabled);
    m_startingDownload = false;
    // One that ended within its start (in its progress dialog, or at once)
    // goes now; one still running goes when it ends.
    releaseDownloader();
}

void ServerCommunicator::on_updateAccepted()
{
    downloadUpdate(m_packUrl, m_packHash, m_updateArgs, true, true);
}

void ServerCommunicator::on_updateRejected(bool dontRemindForAWeek)
{
    const int days =
        dontRemindForAWeek ? 7 : settings::ServerCommunicationsSettings_UpdatePeriod.value();
    settings::ServerCommunicationsSettings_NextUpdateTime.setValue(
        QDate::currentDate().addDays(days));
    emit loginFinished();
}

void ServerCommunicator::on_trayUpdate(bool accepted)
{
    if (accepted) {
        downloadUpdate(m_packUrl, m_packHash, m_updateArgs, true, true);
    }
}

void ServerCommunicator::on_downloadFinished(const QString& file)
{
    // The arguments are those collected up to now, not the downloader's.
    m_acceptedPackage = file;
    m_acceptedArgs = m_updateArgs;
    m_acceptedHash = m_downloadHash;
    releaseDownloader();
    QTimer::singleShot(kExitDelayMs, this, &ServerCommunicator::on_exit);
}

void ServerCommunicator::on_downloadCanceled()
{
    qDebug() << "server_communications::ServerCommunicator::on_downloadCanceled";
    releaseDownloader();
    emit loginFinished();
}

void ServerCommunicator::on_exit()
{
    if (!packageAccepted()) {
        return;
    }
    const QString package = std::exchange(m_acceptedPackage, QString());
    // Started before the run ends, so that a package the system cannot run
    // ends nothing: the run goes on with its own version and leaves this
    // package aside until it ends.
    QString problem;
    if (!startPackage(package, m_acceptedArgs, &problem)) {
        qWarning().noquote() << QStringLiteral(
                                    "server_communications::ServerCommunicator::on_exit: "
                                    "the update package %1 cannot be started: %2")
                                    .arg(package, problem);
        m_unstartableHashes.append(m_acceptedHash);
        emit loginFinished();
        return;
    }
    qDebug().noquote() << QStringLiteral("Started the update package %1 %2")
                              .arg(package, m_acceptedArgs.join(QLatin1Char(' ')));
    if (m_packagePath) {
        *m_packagePath = package;
    }
    if (m_packageArgs) {
        *m_packageArgs = m_acceptedArgs;
    }
    QCoreApplication::exit(0);
}

bool ServerCommunicator::checkPackageHash(const QString& file, const QString& expectedHash)
{
    QFile package(file);
    if (!package.open(QIODevice::ReadOnly)) {
        return false;
    }
    QCryptographicHash digest(QCryptographicHash::Md5);
    if (!digest.addData(&package)) {
        return false;
    }
    return QString::fromLatin1(digest.result().toHex()) == expectedHash;
}

bool ServerCommunicator::preparePackageFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    QDir().mkpath(folder);
    QFileInfo info(QDir::cleanPath(folder));
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()) {
        return false;
    }
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(info.filePath(), ownerOnly)) {
        return false;
    }
    info.refresh();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (info.permissions() & others) == 0;
}

void ServerCommunicator::showTrayOffers(QSystemTrayIcon* trayIcon)
{
    // One click, one download: a notice is answered once.
    auto click = std::make_shared<QMetaObject::Connection>();
    connect(this, &ServerCommunicator::trayUpdate, trayIcon, [this, trayIcon, click] {
        QString text =
            TranslatableText::translate(uitext::advisoryUpdateDialog::kNewVersionQuestion)
                .arg(m_title);
        text.replace(QLatin1String("<br/>"), QLatin1String("\n"));
        disconnect(*click);
        *click = connect(trayIcon, &QSystemTrayIcon::messageClicked, this, [this, click] {
            disconnect(*click);
            on_trayUpdate(true);
        });
        trayIcon->showMessage(m_title, text, QSystemTrayIcon::Information);
    });
}

} // namespace server_communications
