#include "bridgepolicy.h"

#include <set>

#include <QDebug>

#include "log/logger.h"
#include "sites/sitehelpers.h"
#include "utilities/utilities.h"

bool belongsToSite(const QUrl& url, const QString& site)
{
    if (site.isEmpty() || !utilities::hasWebScheme(url) || url.host().isEmpty()) {
        return false;
    }
    QStringList names = siteAliases(site);
    names.append(site);
    const std::set<QString> group(names.cbegin(), names.cend());
    return findDomainEntry(group, url.host()) != group.cend();
}

bool namesStrategy(const QString& strategyLink, const QString& resolved, const QString& site)
{
    // A resource strategy resolves inside the resources: the reference was a
    // path, with neither a scheme nor a host of its own.
    if (strategyLink.startsWith(QLatin1Char(':'))) {
        const QUrl path(resolved.mid(1));
        return resolved.startsWith(QLatin1Char(':')) && path.scheme().isEmpty() &&
               path.authority().isEmpty();
    }
    const QUrl url(resolved);
    const QUrl strategy(strategyLink);
    if (url.scheme() == QLatin1String("qrc")) {
        return strategy.scheme() == QLatin1String("qrc");
    }
    return belongsToSite(url, site) ||
           (belongsToSite(strategy, siteName(strategy)) && belongsToSite(url, siteName(strategy)));
}

QString shownLink(const QString& link)
{
    const QUrl url(link);
    return url.scheme().size() > 1 ? utilities::shownAddress(url) : link;
}

ScriptLogBudget::Verdict ScriptLogBudget::take(const QString& line)
{
    if (m_spent) {
        return LeaveOut;
    }
    ++m_lines;
    // Counted as the log writes it, escapes and all.
    m_characters += utilities::Logger::oneLine(line).size();
    if (m_lines > kMaxLines || m_characters > kMaxCharacters) {
        m_spent = true;
        return WriteLastLine;
    }
    return Write;
}

void ScriptLogBudget::reset()
{
    *this = ScriptLogBudget();
}
