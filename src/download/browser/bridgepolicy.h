#pragma once

#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "browser/joblog.h"
#include "network/linelog.h"

class QWebFrame;

// Two rules of "one site" answer different questions here:
// - belongsToSite, the site with the aliases the server names
//   (RemoteSettings/KnownSiteAliases) and the names below them, answers what
//   a job's bridge serves and reaches: a job resolves one site, whose
//   strategy works with its download hosts and the aliases the server knows
//   for it, none of which a browser would count as the same site.
// - isSameSite (sites/sitehelpers.h), the same host or registrable domain by
//   the public suffix list, answers what a page may do on its own, as
//   browsers decide it: where the login helper may post an account, and
//   whether the window's name outlives a navigation (PageDocument).

// Whether url is an http(s) address of site: its host is the site, one of
// the site's aliases, or a name below one of them.
bool belongsToSite(const QUrl& url, const QString& site);
// Links taken from pages or the network must be web links: http or https,
// with a host.
bool isWebUrl(const QUrl& url);

// The rules of one job's bridge ("globalObj"), the site-script interface
// that the documents of the site being resolved get: which documents hold
// it, which addresses its calls reach, which documents read the site's
// account, which links name a strategy, and the job's log. The job makes it
// and shares it with what it starts (its page browser, its script answers,
// its pages' network), which may outlive the job: once the job has closed
// it, every question is answered no and no line is written. GUI thread only.
class BridgePolicy
{
public:
    // Whether resolved, a reference of a site page resolved against its
    // strategy link (resolveStrategyLink), names a strategy: a script or
    // page of the program's resources when the strategy is one, or a web
    // link of the site or of the strategy's own server. Never a local path
    // or a file: address.
    static bool namesStrategy(const QString& strategyLink, const QString& resolved,
                              const QString& site);

    // The site being resolved now (siteName).
    void setSite(const QString& site);
    QString site() const { return m_site; }
    // The strategy link in charge, that links named by pages resolve against.
    void setStrategy(const QString& strategyLink);
    // The page of the site page chosen for the site (empty for none): its
    // documents hold the bridge and read the account.
    void setStrategyPage(const QUrl& page);
    // The job has ended for good.
    void close();

    // Whether a main-frame document may hold the bridge: one of the site, or
    // the strategy's own page.
    bool mayHold(const QUrl& document) const;
    // frame holds a new document, which was given the bridge (for the site
    // being resolved now) or not.
    void documentCleared(QWebFrame* frame, bool holds);
    // frame's page is going: it holds the bridge no more.
    void retire(QWebFrame* frame);
    // Whether a call may reach url (a request, a redirect of one, a second
    // page's navigation, a cookie): an http(s) address of the site, while no
    // document holds the bridge for another site, since a call does not say
    // which document made it. call names the caller in the log.
    bool mayReach(const QUrl& url, const char* call);
    // Whether document, the one that calls, may read the site's account:
    // one nobody on the way could have changed, served over https or by
    // this machine, or the program's own site page.
    bool mayReadAccount(const QUrl& document);
    // Whether url is the strategy's own page: the site page in charge.
    bool isStrategyPage(const QUrl& url) const;
    // namesStrategy for the job's strategy and site, with a log line for a
    // refusal.
    bool namesStrategy(const QString& resolved, const char* call);

    // The job's log.
    JobLog& log() { return m_log; }
    // Whether the line was written.
    bool write(const QString& line);
    // Writes through policy's log as long as anything holds it.
    static download::LineLog lineLog(const std::shared_ptr<BridgePolicy>& policy);

private:
    // Whether every document that holds the bridge holds it for the site.
    bool heldForSite();

    bool m_closed = false;
    QString m_site;
    QString m_strategyLink;
    QUrl m_strategyPage;
    QList<QPointer<QWebFrame>> m_holders;
    JobLog m_log;
};
