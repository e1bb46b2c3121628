#pragma once

#include <memory>

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>

#include "network/linelog.h"

class QWebFrame;

namespace download {
class PictureHeader;
}

// The answer to a request of a page's frame, held back from the engine until
// its first bytes have told the size of the picture it may be
// (PictureHeader): one past the bounds of the frame's page (PictureBounds)
// fails as a broken picture before anything decodes it, with a line in the
// job's log, and every other answer goes on as it came. A document the frame
// is to show is judged only when it is served as a picture, or as nothing
// the engine then sniffs; one sent to be saved is not, nor a redirect or an
// error, which the engine decodes nothing of. An answer whose headers are
// larger in all than browsers take fails as a network error before they are
// taken (utilities::kMaxHeaderBytes), and so does one that redirects to an
// address that is not a web link (a data: or file: address): the engine,
// which follows a redirect itself, never hears where it leads.
class PictureReply : public QNetworkReply
{
    Q_OBJECT

public:
    // Takes reply over.
    PictureReply(QNetworkReply* reply, QWebFrame* frame, download::LineLog log, QObject* parent);
    ~PictureReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;
    void ignoreSslErrors() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;
    void setSslConfigurationImplementation(const QSslConfiguration& configuration) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;

private:
    bool takeMetaData();
    void takeHeaders();
    bool isJudged(bool* svg) const;
    void onReadyRead();
    void onFinished();
    // The answer has ended; signal: whether that is told.
    void complete(bool signal);
    void onError(QNetworkReply::NetworkError code);
    void pull();
    void judge();
    void refuse(const QString& why);
    void refuse(const QString& why, NetworkError code, const QString& text);
    void end(NetworkError code, const QString& text);

    QNetworkReply* m_reply;
    QPointer<QWebFrame> m_frame;
    download::LineLog m_log;
    bool m_metaDataTaken = false;
    // Set while the answer is being judged.
    std::unique_ptr<download::PictureHeader> m_header;
    // What was taken from the answer and not read yet, from its position
    // m_heldFrom, of which m_readable bytes may be read.
    QByteArray m_held;
    qint64 m_heldFrom = 0;
    qint64 m_readable = 0;
    // Failed here: nothing more comes of the answer.
    bool m_ended = false;
};
