#pragma once

#include <memory>

#include <QImage>
#include <QNetworkAccessManager>
#include <QSize>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

namespace download {
class BoundedAnswer;
}

// The network of the preview: it fetches the one picture an entry names
// (http or https) and refuses every other request. The picture is read
// within a bound of bytes and time and decoded only when its header names a
// picture of a sensible size, so that a thumbnail address cannot fill the
// memory.
class PreviewAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    // Far beyond any thumbnail.
    static constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxPicturePixels = 64 * 1024 * 1024;
    static constexpr int kFetchTimeLimitMs = 30000;
    // What the network layer may hold of an answer that is not read yet.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    explicit PreviewAccessManager(QObject* parent = nullptr);
    ~PreviewAccessManager() override;

    void allow(const QUrl& url) { m_allowed = url; }
    QUrl allowed() const { return m_allowed; }

    // Ends the fetch under way and fetches the picture at url, with one
    // request; pictureFetched follows, with a picture larger than box fitted
    // into it, unless cancel() or another fetch comes first.
    void fetchPicture(const QUrl& url, const QSize& box = QSize());
    // Ends the fetch under way at once and frees what it had read.
    void cancel();
    bool isFetching() const { return m_reply != nullptr; }
    // Tests shorten it.
    void setTimeLimit(int milliseconds) { m_deadline.setInterval(milliseconds); }

signals:
    // The decoded picture, or a null image when there is none to show.
    void pictureFetched(const QImage& picture);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    bool readPicture();
    void finishPicture();
    void refusePicture(const QString& reason);

    QUrl m_allowed;
    QNetworkReply* m_reply = nullptr;
    QSize m_box;
    std::unique_ptr<download::BoundedAnswer> m_answer;
    QTimer m_deadline;
};
