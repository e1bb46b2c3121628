#include "listing/previewaccessmanager.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

#include "utilities/utilities.h"

namespace {

// The answer to a refused request: an error at once, no data.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation,
                 QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setError(ContentAccessDenied, QStringLiteral("Refused by the add-on preview"));
        open(QIODevice::ReadOnly);
        setFinished(true);
        QTimer::singleShot(0, this, [this]() {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

PreviewAccessManager::PreviewAccessManager(QObject* parent)
    : QNetworkAccessManager(parent)
{}

QNetworkReply* PreviewAccessManager::createRequest(Operation operation,
                                                   const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    const QUrl url = request.url();
    if (operation == GetOperation && utilities::hasWebScheme(url) && url == m_allowed) {
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
    qDebug() << "PreviewAccessManager: refused" << url.toDisplayString();
    return new RefusedReply(request, operation, this);
}
