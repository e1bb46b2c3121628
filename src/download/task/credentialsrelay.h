#pragma once

#include <QObject>
#include <QPointer>

#include "utilities/credentials.h"

namespace download {

// Carries one credentials question from a download task to whoever answers
// it (the main window's dialog). It stays valid until it is answered and then
// deletes itself, so an answer may arrive after the asker is gone or has
// stopped waiting; such an answer is dropped.
class CredentialsRelay : public QObject, public utilities::ICredentialsRetriever
{
    Q_OBJECT

public:
    // target receives the answer while guard lives (no guard: until close).
    CredentialsRelay(utilities::ICredentialsRetriever* target, QObject* guard);

    void setCredentials(const utilities::Credentials& credentials) override;
    utilities::CredentialsQuestion question() const override { return m_question; }
    // The asker no longer waits: a later answer goes nowhere.
    void close();
    bool isAnswered() const { return m_answered; }

private:
    utilities::ICredentialsRetriever* m_target;
    // Taken while the asker surely lives.
    utilities::CredentialsQuestion m_question;
    QPointer<QObject> m_guard;
    bool m_guarded;
    bool m_answered = false;
};

} // namespace download
