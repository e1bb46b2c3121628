/*
 * Declares a QObject that passes a credentials retriever from an authentication helper's
 * authNeedLogin signal to a callable, keeping the helper only through the guarded source pointer
 * it inherits from CatcherSource.
 */
#pragma once

#include <QObject>
#include <functional>

#include "downloader/catchersource.h"
#include "utilities/authenticationhelper.h"

namespace download {
namespace detail {

// Relays the authentication helper's login question to a callable.
class AuthenticationHelperCatcher : public QObject,
                                    public CatcherSource<utilities::AuthenticationHelper>
{
    Q_OBJECT

public:
    // Without a helper, connectAuthNeedLogin stores its callable but connects nothing.
    explicit AuthenticationHelperCatcher(utilities::AuthenticationHelper* helper = nullptr);

    void connectAuthNeedLogin(std::function<void(utilities::ICredentialsRetriever*)> callable);

public slots:
    void on_authNeedLogin(utilities::ICredentialsRetriever* retriever);

private:
    // Empty until connectAuthNeedLogin is called; each call replaces it.
    std::function<void(utilities::ICredentialsRetriever*)> m_authNeedLogin;
};

} // namespace detail
} // namespace download
