/*
 * Declares a QObject that holds an access manager as its source and one callable per
 * authentication signal. The connect methods store a callable and wire the signal to the matching
 * public slot, which calls it.
 */
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <functional>

#include "downloader/catchersource.h"

class QAuthenticator;
class QNetworkProxy;
class QNetworkReply;

namespace download {
namespace detail {

// Relays the authentication questions of an access manager to callables.
class NetworkAccessManagerCatcher : public QObject, public CatcherSource<QNetworkAccessManager>
{
    Q_OBJECT

public:
    // A null manager leaves the source empty, so later connect calls only store callables.
    explicit NetworkAccessManagerCatcher(QNetworkAccessManager* manager = nullptr);

    void
    connectAuthenticationRequired(std::function<void(QNetworkReply*, QAuthenticator*)> callable);
    void connectProxyAuthenticationRequired(
        std::function<void(const QNetworkProxy&, QAuthenticator*)> callable);

    void disconnectAll();

public slots:
    void on_authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void on_proxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);

private:
    // Empty until the matching connect call; the slots skip empty callables.
    std::function<void(QNetworkReply*, QAuthenticator*)> m_authenticationRequired;
    std::function<void(const QNetworkProxy&, QAuthenticator*)> m_proxyAuthenticationRequired;
};

} // namespace detail
} // namespace download
