/*
 * Helpers for incoming links that need no widget. They group links by site name in first-seen
 * order, decide whether a site's account question is due, and turn start messages and server
 * sample lists into links. Each function stands alone; only needsAccountQuestion reads stored
 * state (the host list and the saved account).
 */
#include "linkintake.h"

#include <QRegularExpression>
#include <QSet>

#include "accounts/siteaccounts.h"
#include "sites/sitehelpers.h"
#include "utilities/utilities.h"

QStringList distinctSites(const QList<QUrl>& links)
{
    // A set beside the list: an intake may hold links of many thousand hosts.
    QStringList sites;
    QSet<QString> seen;
    for (const QUrl& link : links) {
        const QString site = siteName(link);
        if (!seen.contains(site)) {
            seen.insert(site);
            sites.append(site);
        }
    }
    return sites;
}

bool needsAccountQuestion(const QString& site)
{
    // An empty site name, or one missing from the host list, never leads to the question.
    if (site.isEmpty() || !hosterList().contains(site)) {
        return false;
    }
    const utilities::Credentials account = siteAccount(site);
    // Asks when no account is stored for the site (empty host), or when the stored one was not
    // marked to be remembered.
    return account.host.isEmpty() || !account.remember;
}

QList<QUrl> linksOfMessage(const QString& message)
{
    QList<QUrl> links;
    // Splits at any run of CR and LF, so Windows line ends and blank lines yield no empty lines.
    const QStringList lines =
        message.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        links.append(utilities::extractLinks(line));
    }
    return links;
}

QStringList splitSampleUrls(const QString& setting)
{
    return setting.split(QRegularExpression(QStringLiteral("[\n\t\r ]+")), Qt::SkipEmptyParts);
}

QList<QUrl> demoLinks(const QStringList& samples)
{
    QList<QUrl> links;
    for (const QString& sample : samples) {
        for (const QUrl& link : utilities::extractLinks(sample)) {
            // Links without a web scheme are dropped.
            if (utilities::hasWebScheme(link)) {
                links.append(link);
            }
        }
    }
    return links;
}
