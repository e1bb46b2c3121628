#include "authenticationhelper.h"

#include <QAuthenticator>

namespace utilities {

AuthenticationHelper::AuthenticationHelper(int proxyAttempts, int serverAttempts, QObject* parent)
    : QObject(parent)
    , m_proxyAttempts(proxyAttempts)
    , m_serverAttempts(serverAttempts)
{}

void AuthenticationHelper::proxyAuthenticationRequired(QAuthenticator* authenticator)
{
    answer(m_proxyAttempts, authenticator);
}

void AuthenticationHelper::authenticationRequired(QAuthenticator* authenticator)
{
    answer(m_serverAttempts, authenticator);
}

void AuthenticationHelper::answer(int& attemptsLeft, QAuthenticator* authenticator)
{
    // Left untouched, the authenticator makes the request end with its
    // authentication error.
    if (attemptsLeft <= 0 || authenticator == nullptr) {
        return;
    }
    --attemptsLeft;
    CredentialsRetriever retriever;
    emit authNeedLogin(&retriever);
    // Empty fields after a cancelled dialog are handed on as they are.
    authenticator->setUser(retriever.credentials().login);
    authenticator->setPassword(retriever.credentials().password);
}

} // namespace utilities
