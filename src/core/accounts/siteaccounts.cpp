/*
 * Stores, finds and removes premium accounts of file hosts in two settings maps from host to
 * account text. packCredentials and decodeCredentials convert between a login/password pair and
 * that enciphered Base64 text. siteAccount prefers this run's map over the kept one, and
 * setSiteAccount chooses the map by the remember flag. accountHosts and purgeSiteAccounts both
 * judge an entry with isUsableAccount.
 */
#include "siteaccounts.h"

#include <QDebug>
#include <QRegularExpression>
#include <QVariantMap>

#include "settings/definitions.h"
#include "sites/sitehelpers.h"
#include "utilities/credentialcipher.h"

namespace {

// Usable means the text deciphers, splits into exactly two parts, and has a non-empty login.
bool isUsableAccount(const QString& host, const QVariant& accountText)
{
    utilities::Credentials decoded;
    return decodeCredentials(host, accountText.toString(), decoded) && !decoded.login.isEmpty();
}

} // namespace

QString packCredentials(const utilities::Credentials& credentials)
{
    // One arg call, so a "%1" inside the login cannot swallow the password.
    const QString plain = QStringLiteral("%1\n%2").arg(credentials.login, credentials.password);
    QByteArray enciphered;
    if (!utilities::encipherBytes(plain.toUtf8(), enciphered)) {
        return QString();
    }
    return QString::fromLatin1(enciphered.toBase64());
}

bool decodeCredentials(const QString& host, const QString& accountText, utilities::Credentials& out)
{
    if (host.isEmpty()) {
        return false;
    }
    QByteArray plain;
    // Text that does not decipher yields false before out is touched.
    if (!utilities::decipherBytes(QByteArray::fromBase64(accountText.toUtf8()), plain)) {
        return false;
    }
    const QString text = QString::fromUtf8(plain);
    // Older texts separate login and password with a colon; a login or
    // password holding colons is recovered by the line feed alone.
    static const QRegularExpression separators(QStringLiteral("[\n:]"));
    // "bob:pw" splits into two parts at the colon. "bob\nx:y" gives three parts, so the second
    // split at the line feed yields "bob" and "x:y". "a:b:c" fails both ways.
    QStringList parts = text.split(separators);
    if (parts.size() != 2) {
        parts = text.split(QLatin1Char('\n'));
    }
    if (parts.size() != 2) {
        return false;
    }
    out.host = host;
    out.login = parts.at(0);
    out.password = parts.at(1);
    return true;
}

QStringList accountHosts()
{
    QStringList hosts;
    const QVariantMap kept = settings::SiteSettings.value();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        if (isUsableAccount(it.key(), it.value())) {
            hosts.append(it.key());
        }
    }
    return hosts;
}

utilities::Credentials siteAccount(const QString& host)
{
    utilities::Credentials account;
    const QVariantMap temporary = settings::TempSiteSettings.value();
    // decodeCredentials' result is not checked here, so an undecodable entry still returns an
    // empty account, with remember already false for this run's map.
    const auto forRun = findDomainEntry(temporary, host);
    if (forRun != temporary.cend()) {
        account.remember = false;
        decodeCredentials(forRun.key(), forRun.value().toString(), account);
        return account;
    }
    const QVariantMap kept = settings::SiteSettings.value();
    const auto forGood = findDomainEntry(kept, host);
    if (forGood != kept.cend()) {
        decodeCredentials(forGood.key(), forGood.value().toString(), account);
    }
    return account;
}

void setSiteAccount(const utilities::Credentials& credentials)
{
    const QString accountText = packCredentials(credentials);
    if (accountText.isEmpty()) {
        qWarning().noquote() << "setSiteAccount: the account for" << credentials.host
                             << "is not stored: AccountCipherKey is unusable";
        return;
    }
    QVariantMap temporary = settings::TempSiteSettings.value();
    if (credentials.remember) {
        // Dropping this run's entry makes siteAccount reach the kept one again.
        temporary.remove(credentials.host);
        settings::TempSiteSettings.setValue(temporary);
        QVariantMap kept = settings::SiteSettings.value();
        kept.insert(credentials.host, accountText);
        settings::SiteSettings.setValue(kept);
    } else {
        temporary.insert(credentials.host, accountText);
        settings::TempSiteSettings.setValue(temporary);
    }
}

void removeSiteAccount(const QString& host)
{
    QVariantMap kept = settings::SiteSettings.value();
    // Only an exact key is removed; this run's account of the host remains.
    kept.remove(host);
    settings::SiteSettings.setValue(kept);
}

void purgeSiteAccounts()
{
    QVariantMap kept = settings::SiteSettings.value();
    for (auto it = kept.begin(); it != kept.end();) {
        if (isUsableAccount(it.key(), it.value())) {
            ++it;
        } else {
            // erase returns the following entry, so the loop neither skips nor revisits one.
            it = kept.erase(it);
        }
    }
    settings::SiteSettings.setValue(kept);
}
