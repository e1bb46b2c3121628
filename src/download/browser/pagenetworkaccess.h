#pragma once

#include <memory>

#include <QNetworkAccessManager>
#include <QUrl>

#include "browser/bridgepolicy.h"

// The network of the scripted browser's pages. A request a page makes (its
// frame is the originating object) goes out only over http or https, to a
// data: address, or to about:blank: no page loads a local file or reaches
// an ftp server, and only the program's own site pages load from its
// resources: a qrc: address is sent only when the page is itself a
// resource, or, where site pages are loaded, when the address is the site
// page in charge (the policy's). The browser's own requests (the first GET,
// the strategy's scripts, script requests) check their addresses
// themselves. A refusal is written to the job's log.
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
