#include "listing/previewaccessmanager.h"

#include <climits>

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QNetworkReply>
#include <QtEndian>

#include "network/boundedanswer.h"
#include "utilities/refusedreply.h"
#include "utilities/utilities.h"

namespace {

// Formats whose header gives the size the picture decodes to.
bool sizedByHeader(const QByteArray& format)
{
    static const QByteArrayList formats = {"png", "jpeg", "jpg", "gif", "bmp",  "pbm", "pgm",
                                           "ppm", "xbm",  "xpm", "svg", "svgz", "webp"};
    return formats.contains(format);
}

// An icon file's table gives sizes of at most 256 x 256, but its first
// picture, the one read, decodes at the size its own header gives: that of
// a PNG or of a bitmap (twice the height there, for the mask). Invalid when
// the file does not tell.
QSize iconPictureSize(const QByteArray& body)
{
    const int directoryBytes = 6;
    const int entryOffsetAt = directoryBytes + 12;
    if (body.size() < entryOffsetAt + 4) {
        return QSize();
    }
    const quint32 offset = qFromLittleEndian<quint32>(body.constData() + entryOffsetAt);
    if (offset > quint32(body.size())) {
        return QSize();
    }
    const QByteArray picture = body.mid(int(offset), 24);
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (picture.startsWith(pngSignature)) {
        // The signature, then the header chunk: length, type, width, height.
        if (picture.size() < 24 || picture.mid(12, 4) != "IHDR") {
            return QSize();
        }
        const quint32 width = qFromBigEndian<quint32>(picture.constData() + 16);
        const quint32 height = qFromBigEndian<quint32>(picture.constData() + 20);
        if (width > quint32(INT_MAX) || height > quint32(INT_MAX)) {
            return QSize();
        }
        return QSize(int(width), int(height));
    }
    // A bitmap header: its own length, then width and height.
    if (picture.size() < 12) {
        return QSize();
    }
    const qint32 width = qFromLittleEndian<qint32>(picture.constData() + 4);
    const qint32 height = qFromLittleEndian<qint32>(picture.constData() + 8);
    return QSize(width, height / 2);
}

// The size the picture a reader is about to read decodes to; invalid when
// that is not known beforehand.
QSize decodedSize(const QImageReader& reader, const QByteArray& body)
{
    const QByteArray format = reader.format();
    if (format == "ico" || format == "cur") {
        return iconPictureSize(body);
    }
    return sizedByHeader(format) ? reader.size() : QSize();
}

// The picture in body, decoded only after its header has told its size,
// and fitted into box when larger; a null image, and the reason, for
// anything else.
QImage decodePicture(const QByteArray& body, const QSize& box, QString* refusal)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    // The format is told by the bytes: servers send pictures under any type.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (reader.format().isEmpty()) {
        *refusal = QStringLiteral("not a picture");
        return QImage();
    }
    const QSize size = decodedSize(reader, body);
    if (!size.isValid()) {
        *refusal = QStringLiteral("a %1 picture that does not tell its size beforehand: %2")
                       .arg(QString::fromLatin1(reader.format()), reader.errorString());
        return QImage();
    }
    if (qint64(size.width()) * size.height() > PreviewAccessManager::kMaxPicturePixels) {
        *refusal = QStringLiteral("%1 x %2 pixels, more than %3")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(PreviewAccessManager::kMaxPicturePixels);
        return QImage();
    }
    // A JPEG is then decoded at the smaller size, in a fraction of the time
    // and memory; other formats are decoded whole and scaled.
    if (box.isValid() && (size.width() > box.width() || size.height() > box.height())) {
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        *refusal = QStringLiteral("a damaged %1 picture: %2")
                       .arg(QString::fromLatin1(reader.format()), reader.errorString());
    }
    return picture;
}

} // namespace

PreviewAccessManager::PreviewAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kFetchTimeLimitMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        refusePicture(QStringLiteral("not complete within %1 ms").arg(m_deadline.interval()));
    });
}

PreviewAccessManager::~PreviewAccessManager()
{
    cancel();
}

QNetworkReply* PreviewAccessManager::createRequest(Operation operation,
                                                   const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    const QUrl url = request.url();
    if (operation == GetOperation && utilities::hasWebScheme(url) && url == m_allowed) {
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
    qDebug() << "PreviewAccessManager: refused" << utilities::shownAddress(url);
    return new utilities::RefusedReply(request, operation, QNetworkReply::ContentAccessDenied,
                                       QStringLiteral("Refused by the add-on preview"), this);
}

void PreviewAccessManager::fetchPicture(const QUrl& url, const QSize& box)
{
    cancel();
    allow(url);
    m_box = box;
    m_answer = std::make_unique<download::BoundedAnswer>(kMaxPictureBytes);
    QNetworkRequest request(url);
    // Unpacked by the network layer, a small compressed answer could grow
    // without bound before it is counted; asked for as sent, what a server
    // packs all the same is undone by the bounded answer.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    m_reply = get(request);
    // The layer passes the size on to its thread only once the request has
    // started, which is queued, so it is set again after that.
    m_reply->setReadBufferSize(kReadBufferBytes);
    QNetworkReply* reply = m_reply;
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    connect(m_reply, &QNetworkReply::readyRead, this, &PreviewAccessManager::readPicture);
    connect(m_reply, &QNetworkReply::finished, this, &PreviewAccessManager::finishPicture);
    m_deadline.start();
}

void PreviewAccessManager::cancel()
{
    m_deadline.stop();
    m_answer.reset();
    if (m_reply == nullptr) {
        return;
    }
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // One that failed is closed already, and may fail only once.
    if (reply->error() == QNetworkReply::NoError) {
        reply->abort();
    }
    reply->deleteLater();
}

bool PreviewAccessManager::readPicture()
{
    if (m_answer->take(m_reply)) {
        return true;
    }
    refusePicture(m_answer->failure(QStringLiteral("picture")));
    return false;
}

void PreviewAccessManager::finishPicture()
{
    if (!readPicture()) {
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        refusePicture(m_reply->errorString());
        return;
    }
    // A redirect is not followed: its address is not the one allowed.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        refusePicture(QStringLiteral("answered with status %1").arg(status));
        return;
    }
    if (!m_answer->complete()) {
        refusePicture(QStringLiteral("the encoded picture is cut short"));
        return;
    }
    const QByteArray body = m_answer->takeBody();
    cancel();
    QString refusal;
    const QImage picture = decodePicture(body, m_box, &refusal);
    if (picture.isNull()) {
        refusePicture(refusal);
        return;
    }
    emit pictureFetched(picture);
}

void PreviewAccessManager::refusePicture(const QString& reason)
{
    qWarning().noquote() << QStringLiteral(
                                "PreviewAccessManager::fetchPicture: no preview of %1 (%2)")
                                .arg(utilities::shownAddress(m_allowed), reason);
    cancel();
    emit pictureFetched(QImage());
}
