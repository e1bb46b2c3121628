/*
 * Turns four QNetworkReply signals into calls of stored callables. The reply becomes the source at
 * construction and is not connected then. Each connect call stores its callable and wires its
 * signal once. The disconnect calls cut links but keep the stored callables.
 */
#include "networkreplycatcher.h"

namespace download {
namespace detail {

NetworkReplyCatcher::NetworkReplyCatcher(QNetworkReply* reply)
{
    source = reply;
}

void NetworkReplyCatcher::connectDownloadProgress(std::function<void(qint64, qint64)> callable)
{
    // The callable is replaced even without a source. Qt::UniqueConnection keeps a repeated call
    // from adding a second connection, so each progress signal runs only the latest callable,
    // once.
    m_downloadProgress = std::move(callable);
    if (source) {
        connect(source.data(), &QNetworkReply::downloadProgress, this,
                &NetworkReplyCatcher::on_downloadProgress, Qt::UniqueConnection);
    }
}

void NetworkReplyCatcher::connectFinished(std::function<void()> callable)
{
    m_finished = std::move(callable);
    if (source) {
        connect(source.data(), &QNetworkReply::finished, this, &NetworkReplyCatcher::on_finished,
                Qt::UniqueConnection);
    }
}

void NetworkReplyCatcher::connectReadyRead(std::function<void()> callable)
{
    m_readyRead = std::move(callable);
    if (source) {
        connect(source.data(), &QNetworkReply::readyRead, this, &NetworkReplyCatcher::on_readyRead,
                Qt::UniqueConnection);
    }
}

void NetworkReplyCatcher::connectError(std::function<void(QNetworkReply::NetworkError)> callable)
{
    m_error = std::move(callable);
    if (source) {
        connect(source.data(), &QNetworkReply::errorOccurred, this, &NetworkReplyCatcher::on_error,
                Qt::UniqueConnection);
    }
}

// Cuts only finished, so ready-read, progress and error signals keep arriving. m_finished stays
// stored, and connectFinished can wire it again.
void NetworkReplyCatcher::disconnectFinished()
{
    if (source) {
        disconnect(source.data(), &QNetworkReply::finished, this,
                   &NetworkReplyCatcher::on_finished);
    }
}

void NetworkReplyCatcher::disconnectAll()
{
    // Removes links from every signal of the source to any slot of this catcher. A later connect
    // call wires its signal again with the callable it is given.
    if (source) {
        disconnect(source.data(), nullptr, this, nullptr);
    }
}

void NetworkReplyCatcher::on_downloadProgress(qint64 received, qint64 total)
{
    if (m_downloadProgress) {
        m_downloadProgress(received, total);
    }
}

void NetworkReplyCatcher::on_finished()
{
    if (m_finished) {
        m_finished();
    }
}

void NetworkReplyCatcher::on_readyRead()
{
    if (m_readyRead) {
        m_readyRead();
    }
}

void NetworkReplyCatcher::on_error(QNetworkReply::NetworkError code)
{
    if (m_error) {
        m_error(code);
    }
}

} // namespace detail
} // namespace download
