/*
 * Decides, for one job, which documents may hold the site-script bridge and which addresses,
 * accounts and strategy links its calls may reach, logging each refusal. The setters record the
 * site, strategy link and strategy page. Frames given a document are kept in m_holders, and the
 * site is stored as a property on each frame. heldForSite reads those properties back, so mayReach
 * and mayReadAccount refuse while a frame holds the bridge for another site. After close every
 * check answers no and write logs nothing.
 */
#include "bridgepolicy.h"

#include <set>

#include <QVariant>
#include <QWebFrame>

#include "sites/sitehelpers.h"
#include "utilities/utilities.h"

namespace {

// The site a frame's document was given the bridge for.
const char kBridgeSiteProperty[] = "fennowBridgeSite";

} // namespace

bool belongsToSite(const QUrl& url, const QString& site)
{
    // An empty site or an address without an http(s) scheme or host matches nothing, so a job with
    // no site reaches no address.
    if (site.isEmpty() || !utilities::hasWebScheme(url) || url.host().isEmpty()) {
        return false;
    }
    QStringList names = siteAliases(site);
    names.append(site);
    // The set drops a duplicate when the site is listed among its own aliases.
    const std::set<QString> group(names.cbegin(), names.cend());
    return findDomainEntry(group, url.host()) != group.cend();
}

bool isWebUrl(const QUrl& url)
{
    return utilities::hasWebScheme(url) && !url.host().isEmpty();
}

bool BridgePolicy::namesStrategy(const QString& strategyLink, const QString& resolved,
                                 const QString& site)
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
    // A resource address is accepted only when the strategy is itself a resource, so a web
    // strategy cannot name the program's resources.
    if (url.scheme() == QLatin1String("qrc")) {
        return strategy.scheme() == QLatin1String("qrc");
    }
    // Otherwise the address must be of the site, or both the strategy and the address must belong
    // to the strategy's own site.
    return belongsToSite(url, site) ||
           (belongsToSite(strategy, siteName(strategy)) && belongsToSite(url, siteName(strategy)));
}

void BridgePolicy::setSite(const QString& site)
{
    m_site = site;
}

void BridgePolicy::setStrategy(const QString& strategyLink)
{
    m_strategyLink = strategyLink;
}

void BridgePolicy::setStrategyPage(const QUrl& page)
{
    m_strategyPage = page;
}

void BridgePolicy::close()
{
    m_closed = true;
    m_holders.clear();
}

bool BridgePolicy::mayHold(const QUrl& document) const
{
    return !m_closed && (isStrategyPage(document) || belongsToSite(document, m_site));
}

void BridgePolicy::documentCleared(QWebFrame* frame, bool holds)
{
    if (m_closed) {
        return;
    }
    // Each frame is listed once, and pointers to destroyed frames are pruned whenever a new frame
    // joins.
    if (!m_holders.contains(frame)) {
        m_holders.removeAll(QPointer<QWebFrame>());
        m_holders.append(frame);
    }
    // heldForSite reads this property later; an invalid variant marks a document without the
    // bridge.
    frame->setProperty(kBridgeSiteProperty, holds ? QVariant(m_site) : QVariant());
}

void BridgePolicy::retire(QWebFrame* frame)
{
    m_holders.removeAll(frame);
}

bool BridgePolicy::mayReach(const QUrl& url, const char* call)
{
    if (m_closed) {
        return false;
    }
    if (!belongsToSite(url, m_site)) {
        write(QLatin1String(call) + QStringLiteral(": refused, not an address of the site: ") +
              utilities::shownAddress(url));
        return false;
    }
    // heldForSite writes its own refusal line.
    return heldForSite();
}

bool BridgePolicy::mayReadAccount(const QUrl& document)
{
    if (m_closed || !heldForSite()) {
        return false;
    }
    // A resource strategy page is the program's own; any other page needs a secure address.
    if (isSecureAddress(document) ||
        (document.scheme() == QLatin1String("qrc") && isStrategyPage(document))) {
        return true;
    }
    write("BridgePolicy: no account for a page served in the clear: " +
          utilities::shownAddress(document));
    return false;
}

bool BridgePolicy::isStrategyPage(const QUrl& url) const
{
    // Query and fragment are stripped on both sides, so the strategy page matches whatever
    // parameters it was loaded with.
    const auto bare = QUrl::RemoveQuery | QUrl::RemoveFragment;
    return m_strategyPage.isValid() && !m_strategyPage.isEmpty() &&
           url.adjusted(bare) == m_strategyPage.adjusted(bare);
}

bool BridgePolicy::namesStrategy(const QString& resolved, const char* call)
{
    // When closed, this falls through to the refusal, but write drops the line.
    if (!m_closed && namesStrategy(m_strategyLink, resolved, m_site)) {
        return true;
    }
    write(QLatin1String(call) + QStringLiteral(": refused, not a strategy: ") +
          utilities::shownLink(resolved));
    return false;
}

bool BridgePolicy::write(const QString& line)
{
    return !m_closed && m_log.write(line);
}

download::LineLog BridgePolicy::lineLog(const std::shared_ptr<BridgePolicy>& policy)
{
    // The lambda holds the shared pointer, keeping the policy alive as long as the returned log is
    // kept.
    return [policy](const QString& line) { policy->write(line); };
}

bool BridgePolicy::heldForSite()
{
    for (const QPointer<QWebFrame>& frame : qAsConst(m_holders)) {
        // A destroyed frame counts as holding nothing.
        const QVariant granted = frame.isNull() ? QVariant() : frame->property(kBridgeSiteProperty);
        if (granted.isValid() && granted.toString() != m_site) {
            write("BridgePolicy: a document of " + granted.toString() +
                  " still holds the bridge; nothing of " + m_site + " is handed out");
            return false;
        }
    }
    return true;
}
