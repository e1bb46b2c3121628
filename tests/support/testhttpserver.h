#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <functional>

class QSslCertificate;
class QSslKey;
class QTcpServer;
class QTcpSocket;

namespace testsupport {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as sent, query included
    QByteArray path;   // without the query
    HeaderList headers;
    QByteArray body;
    QHostAddress localAddress;

    // The first header of that name, compared without letter case.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct HttpRoute
{
    int status = 200;
    QByteArray reason; // empty: the standard phrase
    HeaderList headers;
    QByteArray body;
    bool sendContentLength = true;
    bool honourRange = true;    // "Range: bytes=N-" on a 200 route gives 206
    qint64 bytesPerSecond = 0;  // 0: as fast as the socket takes it
    qint64 dropAfter = -1;      // close the connection after this many body bytes
    bool resetOnDrop = false;   // a drop (dropAfter, dropStalled) resets the connection
                                // (RST) once the bytes before it have left, instead
                                // of closing it (FIN)
    qint64 stallAfter = -1;     // stop sending, connection left open, after this many
                                // (TestHttpServer::releaseStalled sends the rest,
                                // TestHttpServer::dropStalled closes it)
    // >= 0: the body is that many bytes of TestHttpServer::patternBytes, made
    // while sending, so huge bodies cost no memory (body is then ignored).
    qint64 patternLength = -1;
    // Set: the body is made while sending, each call giving the next piece
    // and an empty piece ending it, so endless bodies cost no memory (body
    // and patternLength are then ignored, and no Content-Length is sent).
    // Each response calls its own copy: a maker with state starts afresh.
    std::function<QByteArray()> bodyPieces;
    // The body goes as "Transfer-Encoding: chunked" (without Content-Length):
    // chunks of chunkSize bytes (0: one chunk for each piece written), then
    // the last chunk once the body is complete.
    bool chunked = false;
    qint64 chunkSize = 0;
    bool held = false; // the response waits for TestHttpServer::releaseHeld()
    // Once this response is done (sent, dropped or stalled) the server
    // refuses connections until TestHttpServer::acceptConnections().
    bool refuseAfterwards = false;

    HttpRoute& withHeader(const QByteArray& name, const QByteArray& value);

    static HttpRoute ok(const QByteArray& body, const QByteArray& contentType = "text/html");
    static HttpRoute redirect(const QByteArray& location, int status = 302);
    static HttpRoute notFound(const QByteArray& body = QByteArray());
};

// A small HTTP/1.1 server on a loopback address for tests: a route table by
// path, a log of every request, one response per connection. As an http
// proxy (QNetworkProxy::HttpProxy at its address) it stands for any host
// name: a plain request is answered from the same routes, and a CONNECT (the
// way to an https address) is recorded and refused.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpRoute(const HttpRequest&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    // 127.0.0.2 and 127.0.0.3 work as further hosts on Linux.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    // Stops listening, as a server that is down: new connections are refused
    // while the answers under way go on. The address stays the same.
    void refuseConnections();
    // Listens again at the same address and port.
    bool acceptConnections();
    quint16 port() const;
    QString hostAndPort() const;
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void setRoute(const QByteArray& path, const HttpRoute& route);
    void setHandler(const QByteArray& path, Handler handler);
    void removeRoute(const QByteArray& path);
    // Forgets every route, so that no handler that refers to a finished test's
    // locals answers a request that comes late.
    void clearRoutes();

    // Answers every request whose route was held, in arrival order.
    void releaseHeld();
    // Held requests whose client still waits.
    int heldCount() const;
    // Lets every answer that stalled send the rest of its body.
    void releaseStalled();
    // Closes the connection of every answer that stalled.
    void dropStalled();
    int stalledCount() const;
    // Client connections not yet closed by either side.
    int openConnections() const { return m_openConnections; }
    // Those of them whose request has come: answers under way, held or
    // stalled (a connection the client keeps for later requests is not).
    int answeringConnections() const { return m_answeringConnections; }

    // Byte i of a generated body is i % 251: shifted or repeated data shows.
    static QByteArray patternBytes(qint64 offset, qint64 length);

    // Speaks https from now on (before listen), with a certificate such as
    // TestCertificate makes; url() then names https.
    void useTls(const QSslCertificate& certificate, const QSslKey& key);

    QList<HttpRequest> requests() const { return m_requests; }
    QList<HttpRequest> requestsFor(const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const testsupport::HttpRequest& request);
    // The response of a request was completely written, dropped or stalled.
    void responseDone(const QByteArray& path);

private:
    class Connection;
    class TlsServer;

    void onNewConnection();
    HttpRoute routeFor(const HttpRequest& request) const;
    void handleRequest(Connection* connection, const HttpRequest& request);

    TlsServer* m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    QHash<QByteArray, Handler> m_handlers;
    QList<HttpRequest> m_requests;
    struct HeldResponse;
    QList<HeldResponse> m_held;
    QList<QPointer<Connection>> m_stalled;
    int m_openConnections = 0;
    int m_answeringConnections = 0;
};

// While it lives, the process reaches the hosts through server as its http
// proxy, so that the server stands for any host name (its own routes answer
// the same either way).
class ServerAsProxy
{
public:
    explicit ServerAsProxy(const TestHttpServer& server)
        : m_previous(QNetworkProxy::applicationProxy())
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
    }
    ~ServerAsProxy() { QNetworkProxy::setApplicationProxy(m_previous); }

    ServerAsProxy(const ServerAsProxy&) = delete;
    ServerAsProxy& operator=(const ServerAsProxy&) = delete;

private:
    QNetworkProxy m_previous;
};

} // namespace testsupport

Q_DECLARE_METATYPE(testsupport::HttpRequest)
