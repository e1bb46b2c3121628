/*
 * Runs a hidden web view whose page is kept on one site. SitePage asks the policy before every
 * main-frame navigation and reports a refused one as leftSite, queued through the event loop.
 * Navigate fetches the script first, and on_scriptArrived then calls startLoad. After each load
 * that changed the address, the script is evaluated in the main frame if the policy lets that
 * address be reached. Each cleared window object is passed on as documentCleared, so the owner can
 * offer the bridge.
 */
#include "browser.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include "browser/bridgepolicy.h"
#include "browser/dlwebcache.h"
#include "browser/pagenetworkaccess.h"
#include "browser/picturebounds.h"
#include "browser/scriptedpage.h"
#include "browser/scriptfetch.h"
#include "utilities/utilities.h"

namespace {

// Asks before its main frame goes to an address, a redirect's included.
class SitePage : public ScriptedPage
{
public:
    SitePage(std::shared_ptr<BridgePolicy> policy, std::function<void(const QUrl&)> refused)
        : m_policy(std::move(policy))
        , m_refused(std::move(refused))
    {}

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override
    {
        // A new window (no frame) would be a main frame too.
        if ((frame == nullptr || frame == mainFrame()) &&
            !m_policy->mayReach(request.url(), "Browser")) {
            // The callback learns the refused address before the navigation is dropped.
            m_refused(request.url());
            return false;
        }
        return ScriptedPage::acceptNavigationRequest(frame, request, type);
    }

private:
    std::shared_ptr<BridgePolicy> m_policy;
    std::function<void(const QUrl&)> m_refused;
};

} // namespace

Browser::Browser(std::shared_ptr<BridgePolicy> policy, QObject* parent)
    : QObject(parent)
    , m_policy(std::move(policy))
    , m_view(new QWebView)
{
    confineEngineStores();
    // Told from the event loop: the page is in the middle of its load.
    auto* page = new SitePage(m_policy, [this](const QUrl& url) {
        QMetaObject::invokeMethod(
            this, [this, url] { emit leftSite(url); }, Qt::QueuedConnection);
    });
    // Both logs write through the shared policy, so they fall silent once the job closes it.
    page->setLog(BridgePolicy::lineLog(m_policy));
    PictureBounds::guard(page, BridgePolicy::lineLog(m_policy));
    connect(page, &ScriptedPage::scriptStopped, this, &Browser::scriptStopped);
    m_view->setPage(page);
    // Parenting the page to the view means deleting the view in the destructor deletes the page
    // too.
    m_view->page()->setParent(m_view);
    m_view->settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    m_view->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    m_view->settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    // Goes after the view, as a child of this object.
    m_view->page()->setNetworkAccessManager(
        new PageNetworkAccess(m_policy, PageNetworkAccess::SitePages::Refused, this));
}

Browser::~Browser()
{
    // Any load in progress is stopped before the view and its page are deleted.
    m_view->stop();
    delete m_view;
}

QWebFrame* Browser::frame() const
{
    return m_view->page()->mainFrame();
}

void Browser::Navigate(const QString& url, const QString& jsLink)
{
    m_policy->write(QStringLiteral("%1(url=%2, js=%3)")
                        .arg(QStringLiteral("Browser::Navigate"), utilities::shownLink(url),
                             utilities::shownLink(jsLink)));
    // The address is stored now even when the script must first be fetched; on_scriptArrived loads
    // it then.
    m_address = url;
    if (!jsLink.isEmpty()) {
        // An earlier fetch still in flight is abandoned, so only the latest script starts a load.
        dropScriptFetch();
        m_scriptFetch = new ScriptFetch(m_view->page()->networkAccessManager(), QUrl(jsLink),
                                        QStringLiteral("Browser: the script"),
                                        BridgePolicy::lineLog(m_policy), this);
        connect(m_scriptFetch, &ScriptFetch::arrived, this, &Browser::on_scriptArrived);
        connect(m_scriptFetch, &ScriptFetch::failed, this, &Browser::on_scriptDownloadError);
        return;
    }
    // A failed fetch clears m_script, so after one a call without jsLink loads nothing.
    if (!m_script.isEmpty()) {
        startLoad();
    }
}

void Browser::NavigateHavingScriptLoaded(const QString& url, const QString& script)
{
    m_policy->write(
        QStringLiteral("%1(url=%2, script of %3 characters)")
            .arg(QStringLiteral("Browser::NavigateHavingScriptLoaded"), utilities::shownLink(url))
            .arg(script.size()));
    m_address = url;
    m_script = script;
    startLoad();
}

void Browser::startLoad()
{
    QWebFrame* frame = m_view->page()->mainFrame();
    // UniqueConnection lets startLoad run for every navigation without connecting the slots twice.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &Browser::on_AttachObject,
            Qt::UniqueConnection);
    connect(m_view->page(), &QWebPage::loadFinished, this, &Browser::on_loadFinished,
            Qt::UniqueConnection);
    connect(m_view, &QWebView::urlChanged, this, &Browser::on_urlChanged, Qt::UniqueConnection);
    // Reset before the load, so only a urlChanged from this load lets on_loadFinished run the
    // script.
    m_addressChanged = false;
    frame->load(QUrl(m_address));
}

void Browser::on_AttachObject()
{
    m_policy->write(QStringLiteral("Browser::on_AttachObject"));
    auto* frame = qobject_cast<QWebFrame*>(sender());
    if (frame != nullptr) {
        emit documentCleared(frame);
    }
}

void Browser::on_loadFinished(bool /*ok*/)
{
    // A finished load that did not change the address runs no script, so the script runs once for
    // each new address.
    if (!m_addressChanged) {
        return;
    }
    QWebFrame* frame = m_view->page()->mainFrame();
    m_policy->write("Browser::on_loadFinished() url = " + utilities::shownAddress(frame->url()));
    m_addressChanged = false;
    // The address is checked again after any redirect, so the script never runs in a document off
    // the site.
    if (!m_policy->mayReach(frame->url(), "Browser")) {
        return;
    }
    frame->evaluateJavaScript(m_script);
}

void Browser::on_scriptArrived(const QString& script)
{
    m_policy->write(QStringLiteral("Browser::on_scriptArrived"));
    // The finished fetch is released before the load, so a later Navigate does not abandon it a
    // second time.
    dropScriptFetch();
    m_script = script;
    startLoad();
}

// A script that cannot be fetched is not run; nothing is loaded for it.
void Browser::on_scriptDownloadError()
{
    m_policy->write(QStringLiteral("Browser::on_scriptDownloadError"));
    dropScriptFetch();
    // Clearing the script keeps a later Navigate without jsLink from reusing a stale script.
    m_script.clear();
}

void Browser::dropScriptFetch()
{
    if (m_scriptFetch != nullptr) {
        // The pointer is reset, so a repeated call finds nothing to abandon.
        m_scriptFetch->abandon();
        m_scriptFetch = nullptr;
    }
}

void Browser::on_urlChanged(const QUrl& /*url*/)
{
    m_addressChanged = true;
}
