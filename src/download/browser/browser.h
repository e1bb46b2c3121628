#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class DLStrategyWebView;
class QNetworkReply;
class QWebFrame;
class QWebView;

// The hidden second page browser of a scripted browser: loads a page for a
// site page (GetPage) and runs a script there after every load that changed
// the address. Its pages see the owner as "globalObj" too. Never shown.
class Browser : public QObject
{
    Q_OBJECT

public:
    explicit Browser(DLStrategyWebView* owner);
    ~Browser() override;

    // Loads url once the script at jsLink has arrived; with an empty jsLink,
    // loads url only when a script is still held from an earlier call.
    void Navigate(const QString& url, const QString& jsLink);
    void NavigateHavingScriptLoaded(const QString& url, const QString& script);

    QWebView* view() const { return m_view; }
    QWebFrame* frame() const;

private slots:
    void on_AttachObject();
    void on_loadFinished(bool ok);
    void on_scriptDownloadFinished();
    void on_scriptDownloadError();
    void on_urlChanged(const QUrl& url);

private:
    void startLoad();

    QWebView* m_view;
    QNetworkReply* m_scriptReply = nullptr;
    QString m_script;
    QString m_address;
    DLStrategyWebView* m_owner;
    bool m_addressChanged = false;
};
