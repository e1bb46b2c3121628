#include "pagenetworkaccess.h"

#include <QNetworkReply>
#include <QWebFrame>

#include "browser/picturereply.h"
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
        QNetworkReply* reply =
            QNetworkAccessManager::createRequest(operation, request, outgoingData);
        // What a page's frame asks for may be a picture the engine decodes.
        if (auto* frame = qobject_cast<QWebFrame*>(request.originatingObject())) {
            return new PictureReply(reply, frame, BridgePolicy::lineLog(m_policy), this);
        }
        return reply;
    }
    m_policy->write("PageNetworkAccess::createRequest: refused " +
                    utilities::shownAddress(request.url()));
    return new utilities::RefusedReply(request, operation, QNetworkReply::ProtocolUnknownError,
                                       QStringLiteral("Not loaded by the scripted browser"), this);
}

bool PageNetworkAccess::mayLoad(const QNetworkRequest& request) const
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile() || scheme.isEmpty() || scheme == QLatin1String("file")) {
        return false;
    }
    if (scheme != QLatin1String("qrc")) {
        return true;
    }
    const auto* frame = qobject_cast<const QWebFrame*>(request.originatingObject());
    if (frame == nullptr) {
        return true;
    }
    return frame->url().scheme() == QLatin1String("qrc") ||
           (m_sitePages == SitePages::Loaded && m_policy->isStrategyPage(url));
}
