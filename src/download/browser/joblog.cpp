/*
 * Writes a page's log lines to the debug log with the account's login and password masked, until
 * the job's budget of lines or characters is spent. From then on, every write returns false until
 * reset.
 */
#include "joblog.h"

#include <utility>

#include <QDebug>
#include <QUrl>

#include "log/logger.h"

bool JobLog::write(const QString& text)
{
    if (m_spent) {
        return false;
    }
    const QString line = withoutAccount(text);
    // The line is counted before the check, so the one that crosses kMaxLines or kMaxCharacters is
    // itself left out and ends the log.
    ++m_lines;
    // Counted as the log writes it, escapes and all.
    m_characters += utilities::Logger::oneLine(line).size();
    if (m_lines > kMaxLines || m_characters > kMaxCharacters) {
        m_spent = true;
        qDebug().noquote() << "Parse script: the page's further log lines are left out";
        return false;
    }
    qDebug().noquote() << line;
    return true;
}

void JobLog::reset()
{
    m_lines = 0;
    m_characters = 0;
    m_spent = false;
}

void JobLog::hide(const utilities::Credentials& account)
{
    m_login = account.login;
    m_password = account.password;
}

QString JobLog::withoutAccount(const QString& text) const
{
    QString shown = text;
    // The password first: it may hold the login.
    const std::pair<const QString*, QString> secrets[] = {
        {&m_password, QStringLiteral("<password>")}, {&m_login, QStringLiteral("<login>")}};
    // Each secret is masked both as written and in its percent-encoded form; an empty one is
    // skipped.
    for (const auto& [secret, mark] : secrets) {
        if (!secret->isEmpty()) {
            shown.replace(*secret, mark);
            shown.replace(QString::fromLatin1(QUrl::toPercentEncoding(*secret)), mark);
        }
    }
    return shown;
}
