/*
 * Serves scripted HTTP/1.1 responses on a local port for tests, optionally over TLS. Each accepted
 * socket becomes a Connection that buffers until a whole request (headers plus a Content-Length
 * body) has arrived. It then hands the request to handleRequest, which records it, emits
 * requestReceived and picks a route by path. The Connection writes the status line and headers and
 * feeds the body through sendSome: all at once, paced by a timer, or in slices driven by
 * bytesWritten. Routes can hold the answer until releaseHeld, stall part way until releaseStalled
 * or dropStalled, drop with FIN or RST, and close the listener afterwards.
 */
#include "testhttpserver.h"

#include <limits>

#include <sys/socket.h>

#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

namespace {

// Unknown codes get the generic word "Status", so the status line always has a reason.
QByteArray standardReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Pacing tick: a route with bytesPerSecond 1000 sends 1000 * 50 / 1000 = 50 bytes per tick.
const int kTickMs = 50;
// Generated bodies go out in slices while little is waiting in the socket.
const qint64 kPatternSlice = 256 * 1024;
const qint64 kPatternBacklog = 1024 * 1024;
// A generated body's byte at offset n equals n % 251, whatever slice or range it is sent in.
const int kPatternPeriod = 251;

} // namespace

// The first matching header wins, compared case-insensitively. A missing header returns an empty
// array, so hasHeader is needed to tell absent from empty.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return QByteArray();
}

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Appends without replacing, so a repeated name is sent once per call, in order.
HttpRoute& HttpRoute::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

HttpRoute HttpRoute::ok(const QByteArray& body, const QByteArray& contentType)
{
    HttpRoute route;
    route.body = body;
    route.withHeader("Content-Type", contentType);
    return route;
}

HttpRoute HttpRoute::redirect(const QByteArray& location, int status)
{
    HttpRoute route;
    route.status = status;
    route.withHeader("Location", location);
    return route;
}

// Content-Type is added only when a body is given.
HttpRoute HttpRoute::notFound(const QByteArray& body)
{
    HttpRoute route;
    route.status = 404;
    route.body = body;
    if (!body.isEmpty()) {
        route.withHeader("Content-Type", "text/html");
    }
    return route;
}

// One client connection: reads one request, writes one response, closes.
class TestHttpServer::Connection : public QObject
{
public:
    // The server owns the connection and the connection owns the socket, so deleting the server
    // deletes every live connection. The counts are kept here and in the destructor, and a
    // disconnect deletes the connection later.
    Connection(QTcpSocket* socket, TestHttpServer* server)
        : QObject(server)
        , m_socket(socket)
        , m_server(server)
    {
        ++m_server->m_openConnections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(&m_timer, &QTimer::timeout, this, &Connection::sendSome);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::resetWhenWritten);
    }

    ~Connection() override
    {
        --m_server->m_openConnections;
        if (m_answered) {
            --m_server->m_answeringConnections;
        }
    }

    void respond(const HttpRequest& request, HttpRoute route)
    {
        m_path = request.path;
        QByteArray body = route.body;
        const bool pieces = bool(route.bodyPieces);
        const bool pattern = !pieces && route.patternLength >= 0;
        const qint64 fullSize = pattern ? route.patternLength : body.size();
        qint64 bodyStart = 0;
        qint64 bodyLength = fullSize;
        HeaderList extra;

        const QByteArray range = request.header("Range");
        static const QRegularExpression rangeForm(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto match = rangeForm.match(QString::fromLatin1(range.trimmed()));
        // A range applies only when the route allows it, the status is 200, the header is a single
        // "bytes=first-[last]" form and the body is not made of pieces; otherwise the whole body
        // goes out.
        if (route.honourRange && route.status == 200 && match.hasMatch() && !pieces) {
            const qint64 first = match.captured(1).toLongLong();
            qint64 last = match.captured(2).isEmpty() ? fullSize - 1 : match.captured(2).toLongLong();
            last = std::min(last, fullSize - 1);
            if (first >= fullSize) {
                route.status = 416;
                body.clear();
                bodyLength = 0;
                extra.append({"Content-Range", "bytes */" + QByteArray::number(fullSize)});
            } else {
                route.status = 206;
                body = body.mid(first, last - first + 1);
                bodyStart = first;
                bodyLength = last - first + 1;
                extra.append({"Content-Range", "bytes " + QByteArray::number(first) + '-'
                                                   + QByteArray::number(last) + '/'
                                                   + QByteArray::number(fullSize)});
            }
        }

        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' '
                          + (route.reason.isEmpty() ? standardReason(route.status) : route.reason)
                          + "\r\n";
        for (const auto& h : route.headers + extra) {
            head += h.first + ": " + h.second + "\r\n";
        }
        // Chunked framing takes precedence over Content-Length. A pieces body never announces a
        // length, because its size is unknown until the generator ends.
        if (route.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (route.sendContentLength && !pieces) {
            head += "Content-Length: "
                    + QByteArray::number(pattern ? bodyLength : qint64(body.size())) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);

        // A HEAD request gets the same headers, Content-Length included, but no body, and the
        // connection counts as done at once.
        m_headOnly = request.method == "HEAD";
        m_body = m_headOnly ? QByteArray() : body;
        m_route = route;
        m_piecesEnded = m_headOnly;
        // For generated bodies m_body stays empty. For a pattern, m_patternStart and
        // m_patternLength carry the range-adjusted offset and length.
        if (pattern || pieces) {
            m_body.clear();
            m_patternStart = bodyStart;
            m_patternLength = m_headOnly ? 0 : bodyLength;
            // A paced body goes out at the timer's ticks only.
            if (m_route.bytesPerSecond <= 0) {
                connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::sendSome);
                // Over TLS the backlog shrinks as the encrypted bytes leave.
                if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
                    connect(tls, &QSslSocket::encryptedBytesWritten, this, &Connection::sendSome);
                }
            }
        }
        if (m_route.bytesPerSecond > 0) {
            m_timer.start(kTickMs);
        }
        // The first slice goes out right away rather than at the first tick or write signal.
        sendSome();
    }

    // A stalled answer goes on with the rest of its body.
    void resumeStalled()
    {
        // Acts only on a connection that stopped at its stall point. Clearing stallAfter lets
        // sendLimit reach dropAfter or the end of the body.
        if (!m_done || m_route.stallAfter < 0) {
            return;
        }
        m_route.stallAfter = -1;
        m_done = false;
        if (m_route.bytesPerSecond > 0) {
            m_timer.start(kTickMs);
        }
        sendSome();
    }

    // A drop as the route wants it: FIN after the data, or RST.
    void drop()
    {
        if (!m_route.resetOnDrop) {
            m_socket->disconnectFromHost();
            return;
        }
        // The reset is deferred until the queued bytes have been handed to the system; the
        // bytesWritten connection from the constructor calls resetWhenWritten again later.
        m_resetPending = true;
        m_socket->flush();
        resetWhenWritten();
    }

private:
    // Headers end at the first blank line, and a request body is awaited by Content-Length only.
    // Once answered, later bytes are only appended to the buffer.
    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        if (m_answered) {
            return;
        }
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        HttpRequest request;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        // As a proxy: a request that names the whole address is answered as
        // one of the server's own (its Host header keeps the name).
        if (request.target.startsWith("http://")) {
            const int slash = request.target.indexOf('/', 7);
            request.target = slash < 0 ? QByteArray("/") : request.target.mid(slash);
        }
        // The path drops the query string, and routes are looked up by this path only.
        request.path = request.target.left(request.target.indexOf('?') >= 0
                                               ? request.target.indexOf('?')
                                               : request.target.size());
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        }
        // A missing or non-numeric Content-Length reads as 0, so the request is answered as soon
        // as its headers end.
        const int bodyLength = request.header("Content-Length").toInt();
        if (m_buffer.size() < end + 4 + bodyLength) {
            return;
        }
        request.body = m_buffer.mid(end + 4, bodyLength);
        request.localAddress = m_socket->localAddress();
        // Set before handleRequest, since respond may run straight away and the destructor lowers
        // the answering count only when this flag is set.
        m_answered = true;
        ++m_server->m_answeringConnections;
        m_server->handleRequest(this, request);
    }

    bool usesPieces() const { return bool(m_route.bodyPieces); }
    bool usesPattern() const { return !usesPieces() && m_route.patternLength >= 0; }

    // The whole body's length, as far as it is known yet.
    qint64 bodySize() const
    {
        // Until the generator returns an empty piece the size is unknown, so the maximum is
        // returned, and only dropAfter or stallAfter bound sendLimit.
        if (usesPieces()) {
            return m_piecesEnded ? m_sent + m_pieceBuffer.size()
                                 : std::numeric_limits<qint64>::max();
        }
        return usesPattern() ? m_patternLength : m_body.size();
    }

    // Example: body 1000, dropAfter 600, stallAfter 300 gives 300 first. After resumeStalled
    // clears the stall, it gives 600.
    qint64 sendLimit() const
    {
        qint64 limit = bodySize();
        if (m_route.dropAfter >= 0) {
            limit = std::min(limit, m_route.dropAfter);
        }
        if (m_route.stallAfter >= 0) {
            limit = std::min(limit, m_route.stallAfter);
        }
        return limit;
    }

    // Up to length bytes of the made body, fewer once it has ended.
    QByteArray takePieces(qint64 length)
    {
        // Calls the generator until enough bytes are buffered or an empty piece marks the end.
        // Anything beyond length stays buffered for the next call.
        while (m_pieceBuffer.size() < length && !m_piecesEnded) {
            const QByteArray piece = m_route.bodyPieces();
            m_piecesEnded = piece.isEmpty();
            m_pieceBuffer += piece;
        }
        const QByteArray taken = m_pieceBuffer.left(int(length));
        m_pieceBuffer.remove(0, taken.size());
        return taken;
    }

    // Example: 10 bytes with chunkSize 4 go out as chunks of 4, 4 and 2, each a hex length line,
    // the bytes and a CRLF. Empty data writes nothing, so no early terminator is sent.
    void writeBody(const QByteArray& data)
    {
        if (!m_route.chunked) {
            m_socket->write(data);
            return;
        }
        const int step = m_route.chunkSize > 0 ? int(m_route.chunkSize) : data.size();
        QByteArray framed;
        for (int offset = 0; offset < data.size(); offset += step) {
            const int length = std::min(step, data.size() - offset);
            framed += QByteArray::number(length, 16) + "\r\n";
            framed.append(data.constData() + offset, length);
            framed += "\r\n";
        }
        m_socket->write(framed);
    }

    // What is written and not yet sent: over TLS also what is encrypted
    // already, which the socket's own count leaves out.
    qint64 backlog() const
    {
        const auto* tls = qobject_cast<const QSslSocket*>(m_socket);
        return m_socket->bytesToWrite() + (tls != nullptr ? tls->encryptedBytesToWrite() : 0);
    }

    // The chunk is what remains up to sendLimit, cut to one tick's worth when paced. Generated
    // bodies are further capped at one 256 KiB slice, and at nothing while 1 MiB or more waits in
    // the socket.
    void sendSome()
    {
        if (m_done) {
            return;
        }
        const bool generated = usesPattern() || usesPieces();
        qint64 chunk = sendLimit() - m_sent;
        if (m_route.bytesPerSecond > 0) {
            chunk = std::min(chunk, std::max<qint64>(1, m_route.bytesPerSecond * kTickMs / 1000));
        }
        if (generated) {
            // With the backlog full, nothing is written now; the next bytesWritten,
            // encryptedBytesWritten or tick calls this again.
            chunk = backlog() < kPatternBacklog ? std::min(chunk, kPatternSlice) : 0;
        }
        if (chunk > 0) {
            const QByteArray data = usesPieces()    ? takePieces(chunk)
                                    : usesPattern() ? patternBytes(m_patternStart + m_sent, chunk)
                                                    : m_body.mid(int(m_sent), int(chunk));
            writeBody(data);
            m_sent += data.size();
        }
        if (m_sent < sendLimit()) {
            return;
        }
        // Reached when the limit is met, whether at the end of the body, at a drop point or at a
        // stall point.
        m_done = true;
        m_timer.stop();
        const bool complete = m_sent >= bodySize();
        // The terminating chunk goes out only when the whole body went out, so a dropped or
        // stalled chunked answer lacks it.
        if (m_route.chunked && complete && !m_headOnly) {
            m_socket->write("0\r\n\r\n");
        }
        if (m_route.refuseAfterwards) {
            m_server->refuseConnections();
        }
        // Emitted at a stall or a drop as well as at a full answer.
        emit m_server->responseDone(m_path);
        const bool dropped = m_route.dropAfter >= 0 && m_sent >= m_route.dropAfter;
        const bool stalled = m_route.stallAfter >= 0 && !complete;
        // A stalled connection stays open and waits in the server's list for releaseStalled or
        // dropStalled.
        if (stalled && !dropped) {
            m_server->m_stalled.append(this);
            return;
        }
        if (dropped) {
            drop();
        } else {
            m_socket->disconnectFromHost();
        }
    }

    // A reset discards what is still queued, so it waits until the data has
    // been handed to the system; the client reads it before the reset.
    void resetWhenWritten()
    {
        if (!m_resetPending || m_socket->bytesToWrite() > 0) {
            return;
        }
        m_resetPending = false;
        // A linger time of 0 makes the close discard anything pending and send a reset instead of
        // a FIN.
        const struct linger hard = {1, 0};
        ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
        m_socket->abort();
        deleteLater();
    }

    QTcpSocket* m_socket;
    TestHttpServer* m_server;
    QByteArray m_buffer;
    bool m_answered = false;
    QByteArray m_path;
    QByteArray m_body;
    QByteArray m_pieceBuffer;
    bool m_piecesEnded = false;
    bool m_headOnly = false;
    HttpRoute m_route;
    // Counts body bytes only, without chunk framing, and is compared against sendLimit and
    // bodySize.
    qint64 m_sent = 0;
    qint64 m_patternStart = 0;
    qint64 m_patternLength = 0;
    bool m_done = false;
    bool m_resetPending = false;
    QTimer m_timer;
};

// A TCP server that, once given a certificate, wraps every connection in
// TLS before the request is read (Qt 5 has no QSslServer).
class TestHttpServer::TlsServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

    void useTls(const QSslCertificate& certificate, const QSslKey& key)
    {
        m_certificate = certificate;
        m_key = key;
    }
    bool usesTls() const { return !m_certificate.isNull(); }

protected:
    // Without a certificate the base class makes a plain socket. With one, the handshake starts
    // right after the socket is queued, and the client is not asked for a certificate. If the
    // descriptor cannot be adopted, the connection is dropped without notice.
    void incomingConnection(qintptr descriptor) override
    {
        if (!usesTls()) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// connection becomes null once the client's Connection has been deleted, which releaseHeld and
// heldCount check.
struct TestHttpServer::HeldResponse
{
    QPointer<Connection> connection;
    HttpRequest request;
    HttpRoute route;
};

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new TlsServer(this))
{
    // Registered so that HttpRequest can travel through queued signal connections, such as
    // requestReceived across threads.
    qRegisterMetaType<testsupport::HttpRequest>();
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // The connections count themselves out while this object is still whole.
    const QObjectList owned = children();
    qDeleteAll(owned);
}

// Stores the address and port actually bound, so a port of 0 reports the chosen one, and
// acceptConnections can listen again on the same port.
bool TestHttpServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server->listen(address, port)) {
        return false;
    }
    m_address = m_server->serverAddress();
    m_port = m_server->serverPort();
    return true;
}

// Closes only the listener; connections already accepted carry on.
void TestHttpServer::refuseConnections()
{
    m_server->close();
}

bool TestHttpServer::acceptConnections()
{
    return m_server->isListening() || m_server->listen(m_address, m_port);
}

quint16 TestHttpServer::port() const
{
    return m_port;
}

QString TestHttpServer::hostAndPort() const
{
    return m_address.toString() + QLatin1Char(':') + QString::number(port());
}

// path is appended verbatim, so it needs its leading slash.
QUrl TestHttpServer::url(const QString& path) const
{
    const QString scheme = m_server->usesTls() ? QStringLiteral("https://") : QStringLiteral("http://");
    return QUrl(scheme + hostAndPort() + path);
}

void TestHttpServer::useTls(const QSslCertificate& certificate, const QSslKey& key)
{
    m_server->useTls(certificate, key);
}

// The route is copied into the handler, so every request to path gets the same answer; an existing
// route or handler for path is replaced.
void TestHttpServer::setRoute(const QByteArray& path, const HttpRoute& route)
{
    m_handlers.insert(path, [route](const HttpRequest&) { return route; });
}

void TestHttpServer::setHandler(const QByteArray& path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

void TestHttpServer::removeRoute(const QByteArray& path)
{
    m_handlers.remove(path);
}

void TestHttpServer::clearRoutes()
{
    m_handlers.clear();
}

QList<HttpRequest> TestHttpServer::requestsFor(const QByteArray& path) const
{
    QList<HttpRequest> result;
    for (const HttpRequest& request : m_requests) {
        if (request.path == path) {
            result.append(request);
        }
    }
    return result;
}

// Drains every pending socket. Each Connection is owned by the server and deletes itself on
// disconnect, so the result of new is not kept.
void TestHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        new Connection(socket, this);
    }
}

// Matches the exact path without the query; an unknown path gets a 404 with a short HTML body.
HttpRoute TestHttpServer::routeFor(const HttpRequest& request) const
{
    const auto it = m_handlers.constFind(request.path);
    if (it == m_handlers.constEnd()) {
        return HttpRoute::notFound("<html><body>no route</body></html>");
    }
    return (*it)(request);
}

// The request is recorded and signalled before its route is chosen, so held and unrouted requests
// appear in requestsFor too.
void TestHttpServer::handleRequest(Connection* connection, const HttpRequest& request)
{
    m_requests.append(request);
    emit requestReceived(request);
    const HttpRoute route = routeFor(request);
    if (route.held) {
        m_held.append({connection, request, route});
        return;
    }
    connection->respond(request, route);
}

void TestHttpServer::releaseHeld()
{
    // Works on a copy and clears the list first, so the list may change while responses go out.
    const QList<HeldResponse> held = m_held;
    m_held.clear();
    for (const HeldResponse& response : held) {
        if (response.connection) {
            response.connection->respond(response.request, response.route);
        }
    }
}

int TestHttpServer::heldCount() const
{
    // A client that gave up its request is no longer waiting.
    int count = 0;
    for (const HeldResponse& response : m_held) {
        count += response.connection ? 1 : 0;
    }
    return count;
}

// resumeStalled clears the stall point, so a released connection cannot stall again and is not
// added back.
void TestHttpServer::releaseStalled()
{
    const QList<QPointer<Connection>> stalled = m_stalled;
    m_stalled.clear();
    for (const QPointer<Connection>& connection : stalled) {
        if (connection) {
            connection->resumeStalled();
        }
    }
}

void TestHttpServer::dropStalled()
{
    const QList<QPointer<Connection>> stalled = m_stalled;
    m_stalled.clear();
    for (const QPointer<Connection>& connection : stalled) {
        if (connection) {
            connection->drop();
        }
    }
}

int TestHttpServer::stalledCount() const
{
    int count = 0;
    for (const QPointer<Connection>& connection : m_stalled) {
        count += connection ? 1 : 0;
    }
    return count;
}

// Example: offset 500, length 10 gives start 500 % 251 = 249 and one copy of bytes 249, 250, 0, 1
// ... 7, because the buffer holds many periods back to back.
QByteArray TestHttpServer::patternBytes(qint64 offset, qint64 length)
{
    // Many periods in a row, so a slice is mostly one copy.
    static const QByteArray periods = [] {
        // 251 * 1100 = 276100 bytes, more than a 256 KiB slice plus one period, so a slice is
        // almost always a single append.
        QByteArray bytes(kPatternPeriod * 1100, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i) {
            bytes[i] = char(i % kPatternPeriod);
        }
        return bytes;
    }();
    QByteArray result;
    result.reserve(int(length));
    qint64 position = offset;
    while (result.size() < length) {
        const int start = int(position % kPatternPeriod);
        const int piece = int(std::min<qint64>(periods.size() - start, length - result.size()));
        result.append(periods.constData() + start, piece);
        position += piece;
    }
    return result;
}

} // namespace testsupport
