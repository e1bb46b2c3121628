#include "pagenetworkaccess.h"

#include <utility>

#include <QAuthenticator>
#include <QNetworkReply>
#include <QWebFrame>

#include "utilities/refusedreply.h"
#include "utilities/utilities.h"

namespace {

// Set on a reply whose request may ask the user for a login.
const char kMayAskForLogin[] = "fennowMayAskForLogin";
// Set on a main frame: the document it is about to load.
const char kExpectedDocument[] = "fennowExpectedDocument";

QUrl comparable(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace

PageNetworkAccess::PageNetworkAccess(std::shared_ptr<BridgePolicy> policy, SitePages sitePages,
                                     QObject* parent)
    : QNetworkAccessManager(parent)
    , m_policy(std::move(policy))
    , m_sitePages(sitePages)
{
    connect(this, &QNetworkAccessManager::authenticationRequired, this,
            &PageNetworkAccess::onAuthenticationRequired);
}

void PageNetworkAccess::expectDocument(QWebFrame* frame, const QUrl& url)
{
    if (frame != nullptr && frame->parentFrame() == nullptr) {
        frame->setProperty(kExpectedDocument, comparable(url));
    }
}

void PageNetworkAccess::endRequests(const QNetworkReply* kept)
{
    const QList<QPointer<QNetworkReply>> sent = std::exchange(m_sent, {});
    for (const QPointer<QNetworkReply>& reply : sent) {
        if (reply == kept) {
            m_sent.append(reply);
        } else if (!reply.isNull() && !reply->isFinished()) {
            reply->abort();
        }
    }
}

QNetworkReply* PageNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                QIODevice* outgoingData)
{
    if (!mayLoad(request)) {
        m_policy->write("PageNetworkAccess::createRequest: refused " +
                        utilities::shownAddress(request.url()));
        return new utilities::RefusedReply(request, operation, QNetworkReply::ProtocolUnknownError,
                                           QStringLiteral("Not loaded by the scripted browser"),
                                           this);
    }
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // The job's own requests and the documents of a page's main frame.
    const auto* frame = qobject_cast<const QWebFrame*>(request.originatingObject());
    reply->setProperty(kMayAskForLogin,
                       frame == nullptr || (frame->parentFrame() == nullptr &&
                                            frame->property(kExpectedDocument).toUrl() ==
                                                comparable(request.url())));
    if (!reply->isFinished()) {
        m_sent.removeAll(QPointer<QNetworkReply>());
        m_sent.append(reply);
    }
    return reply;
}

// A page's own data: and about:blank reach nothing.
bool PageNetworkAccess::mayLoad(const QNetworkRequest& request) const
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("data") ||
        (scheme == QLatin1String("about") && url.path() == QLatin1String("blank"))) {
        return true;
    }
    if (scheme != QLatin1String("qrc")) {
        return false;
    }
    const auto* frame = qobject_cast<const QWebFrame*>(request.originatingObject());
    if (frame == nullptr) {
        return true;
    }
    return frame->url().scheme() == QLatin1String("qrc") ||
           (m_sitePages == SitePages::Loaded && m_policy->isStrategyPage(url));
}

// What the user answers goes to the address that asked; a page must not
// borrow the question for another site, nor for a picture, script or frame
// of its own.
void PageNetworkAccess::onAuthenticationRequired(QNetworkReply* reply,
                                                 QAuthenticator* authenticator)
{
    if (reply->property(kMayAskForLogin).toBool() &&
        belongsToSite(reply->url(), m_policy->site())) {
        emit loginWanted(reply, authenticator);
        return;
    }
    m_policy->write("PageNetworkAccess: refused the login that a page's request asked for: " +
                    utilities::shownAddress(reply->url()));
}
