#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "browser/bridgepolicy.h"
#include "browser/jsreply.h"
#include "browser/pagenetworkaccess.h"
#include "browser/scriptcallfilter.h"
#include "utilities/credentials.h"
#include "utilities/errorcode.h"

class Browser;
class ScriptFetch;
class DLWebView;
class QAuthenticator;
class QByteArray;
class QNetworkProxy;
class QWebFrame;
class QWebPage;

namespace download {
class BoundedAnswer;
}

namespace utilities {
class AuthenticationHelper;
}

// The scripted browser of one download task: turns a web link into a direct
// link (StartDownload(QString,bool)) or an open reply that already carries
// the file (StartDownload(QNetworkReply*)), or fails with ErrorHappened. A
// page goes into a hidden window where the host's site script, or a site page
// that replaces it, drives the work through this object, which every page
// sees as the JavaScript object "globalObj". Signals and public slots are the
// scripts' interface, in this order. GUI thread only.
//
// The task connects with the function-pointer syntax; a handed-over reply
// belongs to this object's access manager, so the browser must live until the
// downloader is done with it (then killReply). stopAll and deleteLater end it.
class DLStrategyWebView : public download::detail::ScriptCallFilter
{
    Q_OBJECT

public:
    // Spelled this way for the web engine (see ScriptBridgeEnums).
    using ERROR_CODES = utilities::ErrorCode::ERROR_CODES;

    explicit DLStrategyWebView(QObject* parent = nullptr);
    ~DLStrategyWebView() override;

    void start(const QUrl& url, const QString& settingsText);
    // Ends the job, drops the pending reply and closes the page window.
    void stopAll();
    // Puts this object into the new document of frame (the page window's
    // main frame or the page browser's) when that document may hold it.
    void offerBridge(QWebFrame* frame);

signals:
    void SetFileName(const QString& filename);
    void StartDownload(const QString& url, bool isPremium);
    void StartDownload(QNetworkReply* reply);
    void ErrorHappened(ERROR_CODES code, const QString& text = QString());
    void RemainingTimeChange(int remainingSeconds);
    void ScriptDownloaded(bool ok);
    void needLogin(utilities::ICredentialsRetriever* icr);

public slots:
    void js_ErrorHappened(int err);
    void showPage();
    void reloadScriptAfter(int timeout);
    void log(const QString& msg);
    QString getUsername();
    QString getPassword();
    QString getSettings();
    QString getUrl();
    void HttpSend(const QString& url, const QString& jsCallback);
    void HttpSendBody(const QString& url, const QString& body, const QString& jsCallback);
    void SetRequestHeader(const QString& name, const QString& value);
    void ApplyJS(const QString& js);
    void setRemainingTime(int remainingSeconds);
    void startCountdown(int remainingSeconds);
    void GetPage(const QString& url, const QString& js);
    QString GetCookie(const QString& url, const QString& name);
    void SetCookie(const QString& url, const QString& name, const QString& value);
    void killReply();
    // The answer a script request's callback is being called with, once.
    QString takeAnswer();
    // Whether two addresses are of one site as browsers count it (the same
    // registrable domain): where the login helper may post an account.
    bool isSameSite(const QString& first, const QString& second);

private slots:
    void finishHTMLLoading(bool ok);
    void on_unsupportedContent(QNetworkReply* reply);
    void on_AttachObject();
    void on_reloadScript();
    void on_urlChanged(const QUrl& url);
    void on_auth(QNetworkReply* reply, QAuthenticator* authenticator);
    void on_proxyauth(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void on_dataReady();
    void on_loadFinished();
    void on_scriptArrived(const QString& script);
    void on_scriptDownloadError();
    void downloadSimpleImpl();
    void downloadWithSiteInfoImpl();
    void on_remainingTimeChange();
    void closeView();
    void endOfJob();
    void on_webViewClose();
    void on_strategyMayHanged();
    void onReplyDestroyed(QObject* reply);
    void on_pageLeftSite(const QUrl& url);
    void on_siteScriptArrived();
    void on_pageScriptStopped();

protected:
    bool acceptScriptCall(int methodIndex, void** arguments) override;

private:
    void downloadWithSiteInfo(const QUrl& url);
    bool actualizeSiteInfo(const QUrl& url, bool fromNavigation);
    bool getScript();
    bool handleNetStream();
    bool isPageStrategy() const;
    void createWebView();
    void handleLoadedPage();
    void useBuiltInStrategy();

    void handOverPageReply();
    void handOver(QNetworkReply* reply);
    void endPageWork();
    enum class PageStart { Wait, Text, Binary, Failed };
    PageStart sniffPage();
    bool preparePageBody();
    bool readPageBody();
    bool failPageAnswer(const char* function);
    void failPage(const char* function, ERROR_CODES code, const QString& why);
    void dropPageBody();
    void dropScriptFetch();
    QUrl strategyLinkUrl() const;
    QWebFrame* bridgeFrame() const;
    JSReply::Context replyContext();
    void retirePage(QWebPage* page);
    void dropPageBrowser();
    bool mayReadAccount();
    bool logForPage(const QString& line);
    download::LineLog pageLog();
    bool mayHandOverTo(const QString& resolvedLink, const char* call);
    void setStrategy(const QString& link);
    void restartHangGuard();
    void holdScript(const QString& script);
    void letPagesGoForMemory(qint64 grown);
    bool runScriptIn(QWebFrame* frame);

    DLWebView* m_view = nullptr;
    Browser* m_pageBrowser = nullptr;
    QString m_settings;
    QString m_script;
    // The site m_script was given for.
    QString m_scriptSite;
    QTimer m_reloadTimer;
    utilities::Credentials m_credentials;
    QTimer m_countdownTimer;
    int m_remainingSeconds = 0;
    QUrl m_startUrl;
    QUrl m_currentUrl;
    QString m_strategyLink;
    bool m_replyHandled = false;
    bool m_loadPending = false;
    bool m_hangGuardArmed = false;
    QTimer m_hangGuard;
    int m_redirectCount = 0;
    // The rules of the bridge, shared with what the job starts.
    std::shared_ptr<BridgePolicy> m_policy = std::make_shared<BridgePolicy>();
    PageNetworkAccess m_networkManager;
    // The site's script while it is on its way.
    ScriptFetch* m_scriptFetch = nullptr;
    QNetworkReply* m_pageReply = nullptr;
    // The reply given to the downloader, which outlives the job.
    QPointer<QNetworkReply> m_handedOver;
    // The page of the plain GET, read as it arrives once its first bytes
    // have shown it is one, and undone from its gzip or deflate encoding.
    std::unique_ptr<download::BoundedAnswer> m_page;
    bool m_pageIsText = false;
    // Set by the current site's pages for their next post; cleared when the
    // site changes and when the job ends.
    QMap<QString, QString> m_requestHeaders;
    std::shared_ptr<download::AnswerBudget> m_answerBudget =
        std::make_shared<download::AnswerBudget>();
    QString m_heldAnswer;
    utilities::AuthenticationHelper* m_authHelper;

    // Closed windows still waiting for deleteLater: they use the access
    // manager above, so the destructor deletes them first.
    QList<QPointer<DLWebView>> m_closedViews;
};

// The hang guard's interval for a RemoteSettings/TimeoutForStrategy value in
// seconds: held within 5000 to 120000 ms.
int hangGuardInterval(int seconds);
// Whether the first bytes of a body look like text (a byte-order mark, or no
// control byte other than tab, line feed, vertical tab, form feed and CR).
bool isTextContent(const QByteArray& bytes);
bool isDownloadableFileName(const QString& fileName);
