#pragma once

#include <functional>

#include <QNetworkAccessManager>
#include <QUrl>

#include "browser/bridgepolicy.h"

// The network of the scripted browser's pages. No page loads a local file,
// and only the program's own site pages load from its resources: a request
// a page makes (its frame is the originating object) for a qrc: address is
// sent only when the page is itself a resource, or when the address is the
// site page the owner names. The browser's own requests (the first GET, the
// strategy's scripts, script requests) check their addresses themselves.
class PageNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using SitePageCheck = std::function<bool(const QUrl&)>;
    // log: where a refusal is written, the pages' log of the job.
    explicit PageNetworkAccess(SitePageCheck isSitePage = SitePageCheck(), download::LineLog log = download::LineLog(),
                               QObject* parent = nullptr);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    bool mayLoad(const QNetworkRequest& request) const;

    SitePageCheck m_isSitePage;
    download::LineLog m_log;
};
