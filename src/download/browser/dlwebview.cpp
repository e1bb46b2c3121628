/*
 * Sets up the page window: the engine's stores are confined before its first page, and the window
 * gets a ScriptedPage as its child. Destruction stops any load in progress, and a close emits
 * closed() before the window accepts it.
 */
#include "dlwebview.h"

#include <QCloseEvent>
#include <QDebug>
#include <QWheelEvent>

#include "browser/dlwebcache.h"
#include "browser/scriptedpage.h"
#include "utilities/utilities.h"

DLWebView::DLWebView()
{
    confineEngineStores();
    setWindowTitle(utilities::productWord());
    setPage(new ScriptedPage(this));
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
        // One wheel notch (angleDelta 120) adds 120/2400 = 5%, so a factor of 1.0 becomes 1.05.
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
