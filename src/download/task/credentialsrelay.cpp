/*
 * Passes one answer from the dialog back to the retriever that asked. At most one answer is passed
 * on, and only while the guard object, when there was one, still exists. The relay deletes itself
 * after the first answer.
 */
#include "credentialsrelay.h"

#include <QDebug>

namespace download {

CredentialsRelay::CredentialsRelay(utilities::ICredentialsRetriever* target, QObject* guard)
    : m_target(target)
    , m_question(target != nullptr ? target->question() : utilities::CredentialsQuestion())
    , m_guard(guard)
    , m_guarded(guard != nullptr)
{}

void CredentialsRelay::setCredentials(const utilities::Credentials& credentials)
{
    // Only the first answer counts; later ones return at once.
    if (m_answered) {
        return;
    }
    m_answered = true;
    const bool targetGone = m_guarded && m_guard.isNull();
    if (m_target != nullptr && !targetGone) {
        m_target->setCredentials(credentials);
    } else {
        qDebug() << "CredentialsRelay::setCredentials nobody waits for this answer any more";
    }
    m_target = nullptr;
    deleteLater();
}

void CredentialsRelay::close()
{
    m_target = nullptr;
}

} // namespace download
