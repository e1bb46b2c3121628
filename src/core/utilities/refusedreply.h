#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace utilities {

// The answer of an access manager to a request it refuses to send: the error
// code and reason given, reported from the event loop like any other failure,
// and no data.
class RefusedReply : public QNetworkReply
{
    Q_OBJECT

public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation,
                 NetworkError code, const QString& reason, QObject* parent);

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
};

} // namespace utilities
