#pragma once

#include <QNetworkReply>
#include <QObject>
#include <functional>

#include "downloader/catchersource.h"

namespace download {
namespace detail {

// Relays the signals of a network reply to callables, for a receiver that is
// not a QObject.
class NetworkReplyCatcher : public QObject, public CatcherSource<QNetworkReply>
{
    Q_OBJECT

public:
    explicit NetworkReplyCatcher(QNetworkReply* reply = nullptr);

    void connectDownloadProgress(std::function<void(qint64, qint64)> callable);
    void connectFinished(std::function<void()> callable);
    void connectReadyRead(std::function<void()> callable);
    void connectError(std::function<void(QNetworkReply::NetworkError)> callable);

    void disconnectFinished();
    // Cuts every connection from the current source to this catcher.
    void disconnectAll();

public slots:
    void on_downloadProgress(qint64 received, qint64 total);
    void on_finished();
    void on_readyRead();
    void on_error(QNetworkReply::NetworkError code);

private:
    std::function<void(qint64, qint64)> m_downloadProgress;
    std::function<void()> m_finished;
    std::function<void()> m_readyRead;
    std::function<void(QNetworkReply::NetworkError)> m_error;
};

} // namespace detail
} // namespace download
