#pragma once

#include <memory>

#include <QNetworkAccessManager>
#include <QUrl>

#include "browser/bridgepolicy.h"

// The network of the scripted browser's pages. No page loads a local file,
// and only the program's own site pages load from its resources: a request
// a page makes (its frame is the originating object) for a qrc: address is
// sent only when the page is itself a resource, or, where site pages are
// loaded, when the address is the site page in charge (the policy's). The
// browser's own requests (the first GET, the strategy's scripts, script
// requests) check their addresses themselves. A refusal is written to the
// job's log. What a page's frame asks for is held to the bounds of its
// page's pictures (PictureReply).
class PageNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    enum class SitePages { Loaded, Refused };

    PageNetworkAccess(std::shared_ptr<BridgePolicy> policy, SitePages sitePages,
                      QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    bool mayLoad(const QNetworkRequest& request) const;

    std::shared_ptr<BridgePolicy> m_policy;
    SitePages m_sitePages;
};
