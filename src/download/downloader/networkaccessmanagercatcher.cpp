/*
 * Forwards an access manager's two authentication signals to stored callables. The manager is set
 * as the source at construction. Each connect call stores its callable and, while the source still
 * exists, wires the signal to a slot that calls it. disconnectAll cuts every link from the source.
 */
#include "networkaccessmanagercatcher.h"

#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkReply>

namespace download {
namespace detail {

NetworkAccessManagerCatcher::NetworkAccessManagerCatcher(QNetworkAccessManager* manager)
{
    source = manager;
}

void NetworkAccessManagerCatcher::connectAuthenticationRequired(
    std::function<void(QNetworkReply*, QAuthenticator*)> callable)
{
    // The callable is stored before the source check, so it is replaced even when there is no
    // source. Qt::UniqueConnection stops a second call from adding a second connection, so each
    // signal runs the latest callable once.
    m_authenticationRequired = std::move(callable);
    if (source) {
        connect(source.data(), &QNetworkAccessManager::authenticationRequired, this,
                &NetworkAccessManagerCatcher::on_authenticationRequired, Qt::UniqueConnection);
    }
}

void NetworkAccessManagerCatcher::connectProxyAuthenticationRequired(
    std::function<void(const QNetworkProxy&, QAuthenticator*)> callable)
{
    m_proxyAuthenticationRequired = std::move(callable);
    if (source) {
        connect(source.data(), &QNetworkAccessManager::proxyAuthenticationRequired, this,
                &NetworkAccessManagerCatcher::on_proxyAuthenticationRequired, Qt::UniqueConnection);
    }
}

void NetworkAccessManagerCatcher::disconnectAll()
{
    if (source) {
        disconnect(source.data(), nullptr, this, nullptr);
    }
}

void NetworkAccessManagerCatcher::on_authenticationRequired(QNetworkReply* reply,
                                                            QAuthenticator* authenticator)
{
    // A signal that arrives before any callable was given is ignored.
    if (m_authenticationRequired) {
        m_authenticationRequired(reply, authenticator);
    }
}

void NetworkAccessManagerCatcher::on_proxyAuthenticationRequired(const QNetworkProxy& proxy,
                                                                 QAuthenticator* authenticator)
{
    if (m_proxyAuthenticationRequired) {
        m_proxyAuthenticationRequired(proxy, authenticator);
    }
}

} // namespace detail
} // namespace download
