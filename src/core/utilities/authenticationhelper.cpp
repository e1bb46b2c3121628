#include "authenticationhelper.h"

#include <QAuthenticator>

namespace utilities {

AuthenticationHelper::AuthenticationHelper(int proxyAttempts, int serverAttempts, QObject* parent)
    : QObject(parent)
    , m_proxyAttempts(proxyAttempts)
    , m_serverAttempts(serverAttempts)
{}

void AuthenticationHelper::proxyAuthenticationRequired(QAuthenticator* authenticator,
                                                       const QString& proxyHost)
{
    answer(m_proxyAttempts, authenticator, CredentialsQuestion{proxyHost, true});
}

void AuthenticationHelper::authenticationRequired(QAuthenticator* authenticator,
                                                  const QString& host)
{
    answer(m_serverAttempts, authenticator, CredentialsQuestion{host, false});
}

void AuthenticationHelper::answer(int& attemptsLeft, QAuthenticator* authenticator,
                                  const CredentialsQuestion& question)
{
    // Left untouched, the authenticator makes the request end with its
    // authentication error.
    if (attemptsLeft <= 0 || authenticator == nullptr) {
        return;
    }
    --attemptsLeft;
    CredentialsRetriever retriever(question);
    emit authNeedLogin(&retriever);
    // Empty fields after a cancelled dialog are handed on as they are.
    authenticator->setUser(retriever.credentials().login);
    authenticator->setPassword(retriever.credentials().password);
}

} // namespace utilities
