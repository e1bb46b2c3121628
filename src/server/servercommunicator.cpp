#include "servercommunicator.h"

#include <limits>

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace server_communications {

namespace {

const char kProlog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Names under the reserved top-level domain "invalid" never resolve: the
// built-in addresses use it, and a request to one would only wait for DNS.
bool isReservedHost(const QUrl& url)
{
    const QString host = url.host();
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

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
    m_manager.post(request, body.toLatin1());
    qDebug().noquote() << QStringLiteral("Posted update request to %1: %2")
                              .arg(url.toString(QUrl::RemovePassword), body);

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
    disconnect(&m_manager, &QNetworkAccessManager::finished, this,
               &ServerCommunicator::on_replyFinished);
    m_requestTimer.stop();
    reply->deleteLater();

    // An HTTP status of 400 or more counts as an error too.
    if (reply->error() != QNetworkReply::NoError) {
        endWait(0);
        emit loginFinished();
        return;
    }

    // The bytes go to the parser as they are, so a UTF-8 reply keeps its
    // non-ASCII texts; only the exact default prolog is taken out.
    QByteArray body = reply->readAll();
    body.replace(QByteArray(kProlog), QByteArray());
    QDomDocument document;
    const bool parsed = document.setContent(body, false);
    qDebug().noquote() << QStringLiteral("Server Returned:\n") + document.toString(1);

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

    // A reply that comes after the time-out is applied, but the repeat is
    // armed only by one that ended its wait.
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

void ServerCommunicator::processAutoUpdates(const QDomNodeList& offers)
{
    Q_UNUSED(offers);
    // No offer is acted on yet: the exchange ends as for a reply without any.
    emit loginFinished();
}

} // namespace server_communications
