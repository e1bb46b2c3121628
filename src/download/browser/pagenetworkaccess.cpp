#include "pagenetworkaccess.h"

#include <QNetworkReply>
#include <QWebFrame>

#include "utilities/refusedreply.h"
#include "utilities/utilities.h"

PageNetworkAccess::PageNetworkAccess(std::shared_ptr<BridgePolicy> policy, SitePages sitePages,
                                     QObject* parent)
    : QNetworkAccessManager(parent)
    , m_policy(std::move(policy))
    , m_sitePages(sitePages)
{}

QNetworkReply* PageNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                QIODevice* outgoingData)
{
    if (mayLoad(request)) {
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
    m_policy->write("PageNetworkAccess::createRequest: refused " +
                    utilities::shownAddress(request.url()));
    return new utilities::RefusedReply(request, operation, QNetworkReply::ProtocolUnknownError,
                                       QStringLiteral("Not loaded by the scripted browser"), this);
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
