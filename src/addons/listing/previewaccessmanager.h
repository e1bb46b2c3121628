#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

// The network of the preview: it fetches the one picture an entry names
// (http or https) and refuses every other request.
class PreviewAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit PreviewAccessManager(QObject* parent = nullptr);

    void allow(const QUrl& url) { m_allowed = url; }
    QUrl allowed() const { return m_allowed; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    QUrl m_allowed;
};
