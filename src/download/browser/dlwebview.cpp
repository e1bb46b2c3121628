#include "dlwebview.h"

#include <QCloseEvent>
#include <QDebug>
#include <QWheelEvent>

#include "browser/dlwebcache.h"
#include "browser/pagenetworkaccess.h"
#include "browser/scriptedpage.h"
#include "utilities/utilities.h"

namespace {

// Tells the pages' network which of its requests load the main frame's
// documents.
class WindowPage : public ScriptedPage
{
public:
    using ScriptedPage::ScriptedPage;

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override
    {
        if (!ScriptedPage::acceptNavigationRequest(frame, request, type)) {
            return false;
        }
        PageNetworkAccess::expectDocument(frame, request.url());
        return true;
    }
};

} // namespace

DLWebView::DLWebView()
{
    confineEngineStores();
    setWindowTitle(utilities::productWord());
    setPage(new WindowPage(this));
}

DLWebView::~DLWebView()
{
    stop();
}

ScriptedPage* DLWebView::scriptedPage() const
{
    return static_cast<ScriptedPage*>(page());
}

void DLWebView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        const qreal zoom = zoomFactor() * (event->angleDelta().y() / 2400.0 + 1);
        setZoomFactor(qBound(0.5, zoom, 1.5));
        event->accept();
        return;
    }
    QWebView::wheelEvent(event);
}

void DLWebView::closeEvent(QCloseEvent* event)
{
    qDebug() << "DLWebView::closeEvent";
    emit closed();
    event->accept();
}
