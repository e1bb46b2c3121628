#include "pagewebsockets.h"

#include <QAbstractSocket>
#include <QChildEvent>
#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>

#include "network/linelog.h"

namespace {

void startPageWebSockets()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new PageWebSockets(application));
}
Q_COREAPP_STARTUP_FUNCTION(startPageWebSockets)

void writeRefusal(const QObject* socket)
{
    // A secure socket connects through a plain one of its own, which holds
    // the host.
    const bool secure = qobject_cast<const QSslSocket*>(socket) != nullptr;
    const auto* plain = secure ? socket->findChild<const QAbstractSocket*>()
                               : qobject_cast<const QAbstractSocket*>(socket);
    const QString address =
        plain == nullptr
            ? QStringLiteral("an unknown host")
            : (secure ? QStringLiteral("wss://") : QStringLiteral("ws://")) + plain->peerName();
    download::writeLine({}, QStringLiteral("PageWebSockets: refused a page's WebSocket to %1; the "
                                           "scripted browser's pages open none")
                                .arg(address));
}

} // namespace

PageWebSockets::PageWebSockets(QObject* parent)
    : QObject(parent)
{}

// The engine's objects carry no type information for the undefined-behaviour
// sanitizer's check of an object's dynamic type, and the socket has not
// become one yet.
__attribute__((no_sanitize("vptr"))) bool PageWebSockets::eventFilter(QObject* watched,
                                                                      QEvent* event)
{
    if (event->type() == QEvent::ChildAdded &&
        qstrcmp(watched->metaObject()->className(), kSocketOwner) == 0) {
        refuse(static_cast<QChildEvent*>(event)->child());
    }
    return QObject::eventFilter(watched, event);
}

// The socket is being built: its QObject is, and its own data, of which
// only the proxy is set here. A caching proxy carries no connection, so the
// socket's connect fails with an error the engine hears.
__attribute__((no_sanitize("vptr"))) void PageWebSockets::refuse(QObject* socket)
{
    static_cast<QAbstractSocket*>(socket)->setProxy(QNetworkProxy(QNetworkProxy::HttpCachingProxy));
    // Its address is known once it has tried to connect, before the engine
    // hears of the failure and lets it go.
    QMetaObject::invokeMethod(
        this, [built = QPointer<QObject>(socket)] { writeRefusal(built.data()); },
        Qt::QueuedConnection);
}
