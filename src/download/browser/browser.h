#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QUrl>

class BridgePolicy;
class ScriptFetch;
class QNetworkReply;
class QWebFrame;
class QWebView;

// The hidden second page browser of a scripted browser: loads a page for a
// site page (GetPage) and runs a script there after every load that changed
// the address. Each new document of its page is offered the bridge
// (documentCleared), as the page window's are. Never shown. It stays on the
// site: a load or redirect of its page to another address is refused
// (leftSite), and the script runs only in documents of the site.
class Browser : public QObject
{
    Q_OBJECT

public:
    Browser(std::shared_ptr<BridgePolicy> policy, QObject* parent);
    ~Browser() override;

    // Loads url once the script at jsLink has arrived; with an empty jsLink,
    // loads url only when a script is still held from an earlier call.
    void Navigate(const QString& url, const QString& jsLink);
    void NavigateHavingScriptLoaded(const QString& url, const QString& script);

    QWebView* view() const { return m_view; }
    QWebFrame* frame() const;

signals:
    // The main frame holds a new document, before any of its scripts ran.
    void documentCleared(QWebFrame* frame);
    // The page was to load url, which is not of the site.
    void leftSite(const QUrl& url);
    // A script of the page ran too long and was stopped.
    void scriptStopped();

private slots:
    void on_AttachObject();
    void on_loadFinished(bool ok);
    void on_scriptArrived(const QString& script);
    void on_scriptDownloadError();
    void on_urlChanged(const QUrl& url);

private:
    void startLoad();
    void dropScriptFetch();

    std::shared_ptr<BridgePolicy> m_policy;
    QWebView* m_view;
    ScriptFetch* m_scriptFetch = nullptr;
    QString m_script;
    QString m_address;
    bool m_addressChanged = false;
};
