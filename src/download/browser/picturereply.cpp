#include "picturereply.h"

#include <cstring>

#include <QSslConfiguration>
#include <QWebFrame>
#include <QtNetwork/private/qnetworkreply_p.h>

#include "browser/bridgepolicy.h"
#include "browser/picturebounds.h"
#include "network/pictureheader.h"
#include "utilities/utilities.h"

using download::PictureHeader;

namespace {

// The engine asks for a frame's document naming these first; for anything
// else (pictures, scripts, a page's own requests) it names no type.
bool isDocumentRequest(const QNetworkRequest& request)
{
    return request.rawHeader("Accept").startsWith("text/html");
}

} // namespace

PictureReply::PictureReply(QNetworkReply* reply, QWebFrame* frame, download::LineLog log,
                           QObject* parent)
    : QNetworkReply(parent)
    , m_reply(reply)
    , m_frame(frame)
    , m_log(std::move(log))
{
    // Not a child: the manager deletes every reply below it when it goes,
    // a reply's children too, which would delete this one twice.
    reply->setParent(nullptr);
    setRequest(reply->request());
    setUrl(reply->url());
    setOperation(reply->operation());
    open(QIODevice::ReadOnly);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (takeMetaData()) {
            emit metaDataChanged();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &PictureReply::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &PictureReply::onFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &PictureReply::onError);
    connect(reply, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(reply, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(reply, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    connect(reply, &QNetworkReply::encrypted, this, &QNetworkReply::encrypted);
    connect(reply, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
    // A synchronous request is answered before it returns.
    if (reply->isFinished()) {
        if (reply->error() != NoError) {
            setError(reply->error(), reply->errorString());
        }
        complete(false);
    }
}

PictureReply::~PictureReply()
{
    m_reply->disconnect(this);
    delete m_reply;
}

void PictureReply::abort()
{
    if (isFinished()) {
        return;
    }
    m_reply->disconnect(this);
    m_reply->abort();
    end(OperationCanceledError, QStringLiteral("Operation canceled"));
    QNetworkReply::close();
}

void PictureReply::close()
{
    m_header.reset();
    m_held.clear();
    m_readable = 0;
    QNetworkReply::close();
    // What the answer reports of its end is passed on.
    m_reply->close();
}

qint64 PictureReply::bytesAvailable() const
{
    const bool passing = !m_header && !m_ended && m_reply->isOpen();
    return QNetworkReply::bytesAvailable() + m_readable + (passing ? m_reply->bytesAvailable() : 0);
}

void PictureReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    m_reply->setReadBufferSize(size);
}

void PictureReply::ignoreSslErrors()
{
    m_reply->ignoreSslErrors();
}

qint64 PictureReply::readData(char* data, qint64 maxSize)
{
    qint64 done = qMin(maxSize, m_readable);
    if (done > 0) {
        std::memcpy(data, m_held.constData(), size_t(done));
        m_held.remove(0, int(done));
        m_heldFrom += done;
        m_readable -= done;
    }
    if (!m_header && !m_ended && m_held.isEmpty() && done < maxSize && m_reply->isOpen()) {
        const qint64 more = m_reply->read(data + done, maxSize - done);
        done += qMax<qint64>(more, 0);
    }
    return done == 0 && isFinished() ? -1 : done;
}

void PictureReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    configuration = m_reply->sslConfiguration();
}

void PictureReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    m_reply->setSslConfiguration(configuration);
}

void PictureReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    m_reply->ignoreSslErrors(errors);
}

// Headers and attributes as the answer has them now; whether it is judged is
// known with the first of them, before any of its bytes. An answer whose
// headers are larger than browsers take, or that redirects off the web,
// fails here as a network error: false then.
bool PictureReply::takeMetaData()
{
    const QString oversized = utilities::oversizedHeaders(*m_reply);
    if (!oversized.isEmpty()) {
        refuse(QStringLiteral("PictureReply: an answer with %1 fails: %2")
                   .arg(oversized, utilities::shownAddress(m_reply->url())),
               ProtocolFailure, QStringLiteral("The answer's headers are larger than pages take"));
        return false;
    }
    // The engine follows a redirect itself, within the same load: one that
    // leads off the web would bring the frame what no request of a page may
    // reach, a data: document shown as the page's own, or nothing at all.
    // So it fails before the engine is told where it leads.
    const QUrl redirect = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QUrl target = m_reply->url().resolved(redirect);
    if (!redirect.isEmpty() && !isWebUrl(target)) {
        refuse(QStringLiteral("PictureReply: a redirect to an address that is not a web link is "
                              "not followed: %1 redirects to %2")
                   .arg(utilities::shownAddress(m_reply->url()), utilities::shownAddress(target)),
               ProtocolUnknownError,
               QStringLiteral("The redirect leads to an address that is not a web link"));
        return false;
    }
    setUrl(m_reply->url());
    takeHeaders();
    for (int code = QNetworkRequest::HttpStatusCodeAttribute; code < QNetworkRequest::User;
         ++code) {
        const auto attribute = QNetworkRequest::Attribute(code);
        const QVariant value = m_reply->attribute(attribute);
        if (value.isValid()) {
            setAttribute(attribute, value);
        }
    }
    if (m_metaDataTaken) {
        return true;
    }
    m_metaDataTaken = true;
    bool svg = true;
    if (isJudged(&svg)) {
        m_header = std::make_unique<PictureHeader>(PictureBounds::kMaxPicturePixels, svg);
    }
    return true;
}

// The answer's headers become this reply's as they are, in one go: each
// name comes once in them already. Set one by one, each would be looked for
// among all set before it, which grows with the square of their number.
void PictureReply::takeHeaders()
{
    auto* own = static_cast<QNetworkReplyPrivate*>(QObjectPrivate::get(this));
    own->rawHeaders = m_reply->rawHeaderPairs();
    own->cookedHeaders.clear();
    // The last of the known headers is IfNoneMatchHeader.
    for (int known = QNetworkRequest::ContentTypeHeader;
         known <= QNetworkRequest::IfNoneMatchHeader; ++known) {
        const auto header = QNetworkRequest::KnownHeaders(known);
        const QVariant value = m_reply->header(header);
        if (value.isValid()) {
            own->cookedHeaders.insert(header, value);
        }
    }
}

// An answer served as SVG is drawn by the engine itself, at the size it
// shows, not decoded whole.
bool PictureReply::isJudged(bool* svg) const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 ||
        m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
        return false;
    }
    const QByteArray type = m_reply->rawHeader("Content-Type").split(';').first().trimmed();
    *svg = type != "image/svg+xml";
    if (!isDocumentRequest(request())) {
        return true;
    }
    if (m_reply->rawHeader("Content-Disposition").trimmed().toLower().startsWith("attachment")) {
        return false;
    }
    const QByteArray lower = type.toLower();
    return lower.isEmpty() || lower.startsWith("image/") || lower == "unknown/unknown" ||
           lower == "application/unknown" || lower == "*/*";
}

void PictureReply::onReadyRead()
{
    if (!m_metaDataTaken) {
        takeMetaData();
    }
    if (m_header) {
        pull();
    }
    if (!m_ended && bytesAvailable() > 0) {
        emit readyRead();
    }
}

void PictureReply::onFinished()
{
    complete(true);
}

void PictureReply::complete(bool signal)
{
    takeMetaData();
    if (m_header && m_reply->isOpen()) {
        pull();
        if (m_header) {
            m_header->end();
            judge();
        }
    }
    if (m_ended) {
        return;
    }
    setFinished(true);
    if (signal) {
        if (bytesAvailable() > 0) {
            emit readyRead();
        }
        emit finished();
    }
}

void PictureReply::onError(QNetworkReply::NetworkError code)
{
    setError(code, m_reply->errorString());
    emit errorOccurred(code);
}

void PictureReply::pull()
{
    const QByteArray data = m_reply->readAll();
    m_held += data;
    m_header->add(data.constData(), data.size());
    judge();
}

void PictureReply::judge()
{
    const PictureHeader& header = *m_header;
    switch (header.state()) {
    case PictureHeader::State::Reading:
        m_readable = qBound<qint64>(0, header.safeLength() - m_heldFrom, m_held.size());
        return;
    case PictureHeader::State::TooLarge:
        return refuse(QStringLiteral("PictureReply: a picture of %1 x %2 pixels (%3) is not "
                                     "decoded, more than %4: %5")
                          .arg(header.width())
                          .arg(header.height())
                          .arg(QString::fromLatin1(header.format()))
                          .arg(PictureBounds::kMaxPicturePixels)
                          .arg(utilities::shownAddress(url())));
    case PictureHeader::State::Untold:
        return refuse(QStringLiteral("PictureReply: an SVG picture that does not tell its size "
                                     "within its first %1 bytes is not decoded: %2")
                          .arg(PictureHeader::kMaxSvgLead)
                          .arg(utilities::shownAddress(url())));
    case PictureHeader::State::Sized: {
        PictureBounds* bounds = m_frame.isNull() ? nullptr : PictureBounds::of(m_frame->page());
        if (bounds != nullptr && !bounds->admit(header.width(), header.height(), url())) {
            return refuse(QString());
        }
        break;
    }
    case PictureHeader::State::Unsized:
        break;
    }
    m_header.reset();
    m_readable = m_held.size();
}

// Nothing of it reaches the engine beyond what could not show a size; the
// engine takes the failure for a broken picture.
void PictureReply::refuse(const QString& why)
{
    refuse(why, UnknownContentError, QStringLiteral("The picture is larger than pages may show"));
}

void PictureReply::refuse(const QString& why, NetworkError code, const QString& text)
{
    if (!why.isEmpty()) {
        download::writeLine(m_log, why);
    }
    m_reply->disconnect(this);
    if (!m_reply->isFinished()) {
        m_reply->abort();
    }
    end(code, text);
}

void PictureReply::end(NetworkError code, const QString& text)
{
    m_ended = true;
    m_header.reset();
    m_held.clear();
    m_readable = 0;
    setError(code, text);
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}
