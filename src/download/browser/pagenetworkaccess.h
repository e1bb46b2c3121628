#pragma once

#include <memory>

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include "browser/bridgepolicy.h"

class QAuthenticator;
class QWebFrame;

// The network of the scripted browser's pages. A request a page makes (its
// frame is the originating object) goes out only over http or https, to a
// data: address, or to about:blank: no page loads a local file or reaches
// an ftp server, and only the program's own site pages load from its
// resources: a qrc: address is sent only when the page is itself a
// resource, or, where site pages are loaded, when the address is the site
// page in charge (the policy's). The browser's own requests (the first GET,
// the strategy's scripts, script requests) check their addresses
// themselves. A refusal is written to the job's log. What a page's frame
// asks for is held to the bounds of its page's pictures (PictureReply).
//
// Only the job's own requests to its site and the documents of the site in
// a page's main frame may ask the user for a login (loginWanted); another
// request that asks for one fails, as it does unanswered, and is not given
// a login the network layer holds.
//
// A synchronous request of a page holds the window's thread while it is
// under way; it fails as timed out once the synchronous requests made since
// the thread last came round have taken as long as a script may run, or its
// page has kept the thread waiting as long as the ScriptWatchdog allows.
//
// Every request made here is followed until it ends, so that the job can
// end what its pages left running (endRequests).
class PageNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    enum class SitePages { Loaded, Refused };

    PageNetworkAccess(std::shared_ptr<BridgePolicy> policy, SitePages sitePages,
                      QObject* parent = nullptr);

    // frame is about to load url as its document: a navigation of it, or a
    // redirect of one. The pages tell it before they accept a navigation.
    static void expectDocument(QWebFrame* frame, const QUrl& url);
    // Whether the answer for the document frame last expected brings none
    // (204 No Content, 205 Reset Content): the frame keeps the one it has.
    static bool broughtNoDocument(const QWebFrame* frame);
    // Whether the answer for the document frame last expected redirects it
    // to url. The engine asks whether to follow as for a navigation of its
    // own, and goes on with the load it has started.
    static bool redirectsTo(const QWebFrame* frame, const QUrl& url);
    // Whether two addresses name the same document as the engine names it:
    // a redirect's target, as Qt has it, and the address the engine asks to
    // follow.
    static bool sameDocument(const QUrl& one, const QUrl& other);

    // Ends every request made here that is still under way, but kept (a
    // reply the downloader goes on with).
    void endRequests(const QNetworkReply* kept = nullptr);

signals:
    // A request that may ask the user asks for a login.
    void loginWanted(QNetworkReply* reply, QAuthenticator* authenticator);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    bool mayLoad(const QNetworkRequest& request) const;
    QNetworkReply* sendSynchronously(Operation operation, const QNetworkRequest& request,
                                     QIODevice* outgoingData);
    void onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);

    std::shared_ptr<BridgePolicy> m_policy;
    SitePages m_sitePages;
    // The requests made here that may still be under way.
    QList<QPointer<QNetworkReply>> m_sent;
};
