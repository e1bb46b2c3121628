#pragma once

#include <QObject>

// The scripted browser's pages open no WebSocket (ws: or wss:), their web
// workers included. The web engine would connect one with a socket of its
// own, straight to the host: around the pages' network, past their memory
// bound and beyond the end of their job; nothing in a download needs one.
// Every WebSocket of the engine is made by an object of kSocketOwner on the
// window's thread, which builds its socket and connects it right away, all
// at once. The socket is given a proxy that cannot carry a connection while
// it is built, so its connect fails before anything is looked up or sent:
// the page sees a failed WebSocket (an error, then a close) and a line goes
// to the log.
class PageWebSockets : public QObject
{
    Q_OBJECT

public:
    // The engine's class whose only children are the sockets of its
    // WebSockets.
    static constexpr const char* kSocketOwner = "WebCore::SocketStreamHandlePrivate";

    explicit PageWebSockets(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refuse(QObject* socket);
};
