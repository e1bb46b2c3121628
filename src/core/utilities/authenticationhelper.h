#pragma once

#include <QObject>

#include "utilities/credentials.h"

class QAuthenticator;

namespace utilities {

// Answers the network's server and proxy authentication requests by asking
// the user through authNeedLogin, a limited number of times for each kind.
// Once a kind's attempts are used up, its requests stay unanswered and fail.
class AuthenticationHelper : public QObject
{
    Q_OBJECT

public:
    AuthenticationHelper(int proxyAttempts, int serverAttempts, QObject* parent = nullptr);

    // The host is shown to the user with the question.
    virtual void proxyAuthenticationRequired(QAuthenticator* authenticator,
                                             const QString& proxyHost = QString());
    virtual void authenticationRequired(QAuthenticator* authenticator,
                                        const QString& host = QString());

signals:
    // The retriever lives only during the emission: answer before returning.
    void authNeedLogin(utilities::ICredentialsRetriever* retriever);

private:
    void answer(int& attemptsLeft, QAuthenticator* authenticator,
                const CredentialsQuestion& question);

    int m_proxyAttempts;
    int m_serverAttempts;
};

} // namespace utilities
