#pragma once

#include <QMetaType>
#include <QString>

namespace utilities {

// One site account or one answer to a login question. A cancelled question is
// answered with the default record.
struct Credentials
{
    Credentials() = default;
    Credentials(const QString& host, const QString& login, const QString& password)
        : host(host)
        , login(login)
        , password(password)
    {}

    QString host;
    QString login;
    QString password;
    bool remember = true;
};

// Who asks for a login, so that the user can tell a site from a proxy.
struct CredentialsQuestion
{
    QString host; // empty when the asker cannot tell
    bool proxy = false;
};

// Through this the user interface hands an answer back to whoever asked.
// Objects are never deleted through it, hence no virtual destructor.
class ICredentialsRetriever
{
public:
    virtual void setCredentials(const utilities::Credentials& credentials) = 0;
    virtual CredentialsQuestion question() const { return CredentialsQuestion(); }

protected:
    ~ICredentialsRetriever() = default;
};

// Keeps a copy of the last answer it was given.
class CredentialsRetriever : public ICredentialsRetriever
{
public:
    CredentialsRetriever() = default;
    explicit CredentialsRetriever(const CredentialsQuestion& question)
        : m_question(question)
    {}

    void setCredentials(const utilities::Credentials& credentials) override;
    CredentialsQuestion question() const override { return m_question; }

    const Credentials& credentials() const { return m_credentials; }

private:
    Credentials m_credentials;
    CredentialsQuestion m_question;
};

} // namespace utilities

Q_DECLARE_METATYPE(utilities::Credentials)
Q_DECLARE_METATYPE(utilities::ICredentialsRetriever*)
