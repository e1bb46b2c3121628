#include "browser.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include "browser/dlstrategywebview.h"
#include "browser/pagenetworkaccess.h"

namespace {

QString latin1UpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

Browser::Browser(DLStrategyWebView* owner)
    : QObject(owner)
    , m_view(new QWebView)
    , m_owner(owner)
{
    m_view->settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    m_view->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    m_view->settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    // Goes after the view, as a child of this object.
    m_view->page()->setNetworkAccessManager(new PageNetworkAccess({}, this));
}

Browser::~Browser()
{
    m_view->stop();
    delete m_view;
}

QWebFrame* Browser::frame() const
{
    return m_view->page()->mainFrame();
}

void Browser::Navigate(const QString& url, const QString& jsLink)
{
    qDebug().noquote() << QStringLiteral("%1(url=%2, js=%3)")
                              .arg(QStringLiteral("Browser::Navigate"), url, jsLink);
    m_address = url;
    if (!jsLink.isEmpty()) {
        if (m_scriptReply != nullptr) {
            m_scriptReply->disconnect(this);
            m_scriptReply->deleteLater();
        }
        m_scriptReply = m_view->page()->networkAccessManager()->get(QNetworkRequest(QUrl(jsLink)));
        connect(m_scriptReply, &QNetworkReply::finished, this, &Browser::on_scriptDownloadFinished);
        return;
    }
    if (!m_script.isEmpty()) {
        startLoad();
    }
}

void Browser::NavigateHavingScriptLoaded(const QString& url, const QString& script)
{
    qDebug().noquote() << QStringLiteral("%1(url=%2, js=%3)")
                              .arg(QStringLiteral("Browser::NavigateHavingScriptLoaded"), url,
                                   script);
    m_address = url;
    m_script = script;
    startLoad();
}

void Browser::startLoad()
{
    QWebFrame* frame = m_view->page()->mainFrame();
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &Browser::on_AttachObject,
            Qt::UniqueConnection);
    connect(m_view->page(), &QWebPage::loadFinished, this, &Browser::on_loadFinished,
            Qt::UniqueConnection);
    connect(m_view, &QWebView::urlChanged, this, &Browser::on_urlChanged, Qt::UniqueConnection);
    m_addressChanged = false;
    frame->load(QUrl(m_address));
}

void Browser::on_AttachObject()
{
    qDebug() << "Browser::on_AttachObject";
    auto* frame = qobject_cast<QWebFrame*>(sender());
    if (frame != nullptr) {
        m_owner->offerBridge(frame);
    }
}

void Browser::on_loadFinished(bool /*ok*/)
{
    if (!m_addressChanged) {
        return;
    }
    QWebFrame* frame = m_view->page()->mainFrame();
    qDebug().noquote() << "Browser::on_loadFinished() url = " + frame->url().toString();
    m_addressChanged = false;
    frame->evaluateJavaScript(m_script);
}

void Browser::on_scriptDownloadFinished()
{
    qDebug() << "Browser::on_scriptDownloadFinished";
    m_script = latin1UpToNul(m_scriptReply->readAll());
    m_scriptReply->deleteLater();
    m_scriptReply = nullptr;
    startLoad();
}

void Browser::on_scriptDownloadError()
{
    qDebug() << "Browser::on_scriptDownloadError";
    if (m_scriptReply != nullptr) {
        m_scriptReply->disconnect(this);
        m_scriptReply->deleteLater();
        m_scriptReply = nullptr;
    }
    m_script.clear();
}

void Browser::on_urlChanged(const QUrl& /*url*/)
{
    m_addressChanged = true;
}
