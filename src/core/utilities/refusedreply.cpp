/*
 * Builds a reply that is already finished with the given error. The error and finished signals are
 * queued on a zero-delay timer, so they arrive after the caller has had the chance to connect to
 * them.
 */
#include "refusedreply.h"

#include <QTimer>

namespace utilities {

RefusedReply::RefusedReply(const QNetworkRequest& request,
                           QNetworkAccessManager::Operation operation, NetworkError code,
                           const QString& reason, QObject* parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Opening clears the error text, so it comes first.
    open(QIODevice::ReadOnly);
    setError(code, reason);
    setFinished(true);
    QTimer::singleShot(0, this, [this, code]() {
        emit errorOccurred(code);
        emit finished();
    });
}

// There is never data, so any read reports failure.
qint64 RefusedReply::readData(char* /*data*/, qint64 /*maxSize*/)
{
    return -1;
}

} // namespace utilities
