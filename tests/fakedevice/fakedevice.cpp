/*
 * Plays a fake HTTP device on two fixed ports for tests. Each port's FakeHttpServer turns a Qt
 * request into a RecordedRequest, adds the path as it was read off the wire by a WirePaths object
 * attached to each accepted socket, and passes it to FakeDevice::handle. handle records the
 * request and counts its connection. It then either answers through the route tables (exact route,
 * then longest matching prefix, else a JSON 404) or plays a queued Fault such as a delay, silence,
 * a cut or endless body, or a hostile head. Replies are written as raw HTTP/1.1 straight to the
 * socket, so heads and lengths can be shaped freely, and stop() deletes both servers with their
 * connections.
 */
#include "fakedevice.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

// Unknown codes get the generic phrase "Status", so a test can send any number and still produce a
// well-formed status line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

// The head is built in a fixed order: status line, Content-Type if set, extra headers,
// rawHeaderLines as they stand, then a Content-Length of body.size() and the blank line. Head and
// body go out in one write.
void writeReply(QTcpSocket *socket, const FakeReply &reply)
{
    QByteArray head = statusLine(reply.status);
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += reply.rawHeaderLines;
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head + reply.body);
}

// Feeds a long body to the socket a slice per timer tick, without holding
// the whole body in memory. Ticks rather than bytesWritten keep the stream
// from monopolising the thread the fake shares with the code under test, so
// the device's other connections are still served while it streams.
// `remaining` < 0 never ends; the stream stops when the peer goes away.
class BodyStreamer : public QObject
{
public:
    // The socket is the parent, so the streamer is deleted with the connection. The first pump
    // runs at once instead of waiting for the first 1 ms tick.
    BodyStreamer(QTcpSocket *socket, qint64 remaining)
        : QObject(socket)
        , m_socket(socket)
        , m_remaining(remaining)
    {
        // The chunk is 64 KiB of blanks opening with "[", so the stream looks like the start of a
        // JSON array that never closes.
        m_chunk.fill(' ', 64 * 1024);
        m_chunk[0] = '[';
        connect(&m_timer, &QTimer::timeout, this, &BodyStreamer::pump);
        connect(socket, &QTcpSocket::disconnected, &m_timer, &QTimer::stop);
        connect(socket, &QTcpSocket::errorOccurred, &m_timer, &QTimer::stop);
        m_timer.start(1);
        pump();
    }

private:
    void pump()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState || m_remaining == 0) {
            m_timer.stop();
            return;
        }
        // While 256 KiB or more are still unsent, the tick writes nothing, which bounds how much
        // the socket's write buffer can hold.
        if (m_socket->bytesToWrite() >= 4 * m_chunk.size())
            return;
        // Up to four chunks go out per tick. With m_remaining = 100000, the first write is 65536
        // bytes, leaving 34464; the second writes those and ends the loop at zero.
        for (int i = 0; i < 4 && m_remaining != 0; ++i) {
            // A negative m_remaining always writes full chunks and is never decremented, so the
            // stream only ends when the socket does.
            const qint64 size
                = m_remaining < 0 ? m_chunk.size() : qMin<qint64>(m_remaining, m_chunk.size());
            m_socket->write(m_chunk.constData(), size);
            if (m_remaining > 0)
                m_remaining -= size;
        }
    }

    QTcpSocket *m_socket;
    qint64 m_remaining;
    QByteArray m_chunk;
    QTimer m_timer;
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

// Keys read "port METHOD path", for example "8624 GET /api/info/version". As plain strings in a
// QMap they sort lexically, which route() relies on for prefixes.
QString routeKey(quint16 port, const QByteArray &method, const QString &path)
{
    return QStringLiteral("%1 %2 %3").arg(port).arg(QString::fromLatin1(method), path);
}

} // namespace

namespace {

// The paths of the requests of one connection, read beside the server: this
// reads each piece of the stream before the server does (it connects first),
// and the server takes all the socket holds each time.
class WirePaths : public QObject
{
public:
    // The socket is the parent, so this object goes with the connection. The object name lets
    // wirePath() find it among the socket's direct children.
    explicit WirePaths(QTcpSocket *socket)
        : QObject(socket)
        , m_socket(socket)
    {
        setObjectName(Name);
        connect(socket, &QTcpSocket::readyRead, this, &WirePaths::read);
    }

    static inline const QString Name = QStringLiteral("wirePaths");

    // Paths come out in the order their heads arrived, one per request. An empty array is returned
    // when none are left.
    QByteArray take() { return m_paths.isEmpty() ? QByteArray() : m_paths.takeFirst(); }

private:
    // peek leaves the bytes for the server. m_head carries a head that was split across reads, and
    // m_bodyLeft counts the body bytes of the last head that still have to be skipped.
    void read()
    {
        const QByteArray bytes = m_socket->peek(m_socket->bytesAvailable());
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (m_bodyLeft > 0) {
                // Body bytes are skipped without parsing, so a body that happens to contain a
                // blank line is not taken for a head.
                const qsizetype skipped = qsizetype(qMin<qint64>(m_bodyLeft, bytes.size() - at));
                at += skipped;
                m_bodyLeft -= skipped;
                continue;
            }
            const qsizetype before = m_head.size();
            m_head += QByteArrayView(bytes).sliced(at);
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            // With no terminator yet, the partial head waits in m_head for the next read.
            if (end < 0)
                break;
            // Example: if m_head already held 10 bytes and the new bytes are "abc\r\n\r\nXY", then
            // end = 13 and at advances by 13 + 4 - 10 = 7, which lands just past the blank line.
            at += end + 4 - before;
            headRead(m_head.left(end));
            m_head.clear();
        }
    }

    // The target is the second word of the request line, with any query cut off; a line with no
    // second word records an empty path. A Content-Length in any line sets the body bytes for
    // read() to skip; without one, or with unparsable text, m_bodyLeft stays 0.
    void headRead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray target = lines.first().trimmed().split(' ').value(1);
        const qsizetype query = target.indexOf('?');
        m_paths.append(query < 0 ? target : target.left(query));
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0
                && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
                m_bodyLeft = line.mid(colon + 1).trimmed().toLongLong();
        }
    }

    QTcpSocket *m_socket;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    QList<QByteArray> m_paths;
};

class PathKeepingServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    // WirePaths is attached before addPendingConnection, so it is in place before the HTTP server
    // can read from the socket. A descriptor the socket cannot take is dropped.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new WirePaths(socket);
        addPendingConnection(socket);
    }
};

} // namespace

// The listener is parented to the server, so deleting the server deletes it. A failed listen
// deletes the listener and returns 0; start() compares the returned port with the one it asked
// for.
quint16 listenKeepingPaths(QAbstractHttpServer *server, const QHostAddress &address, quint16 port)
{
    auto *listener = new PathKeepingServer(server);
    if (!listener->listen(address, port)) {
        delete listener;
        return 0;
    }
    server->bind(listener);
    return listener->serverPort();
}

// Each call consumes the next recorded path of the connection. It must therefore be called once
// per request, in arrival order, to stay in step with WirePaths.
QByteArray wirePath(QTcpSocket *socket, const QUrl &url)
{
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
    auto *paths = dynamic_cast<WirePaths *>(
        socket->findChild<QObject *>(WirePaths::Name, Qt::FindDirectChildrenOnly));
    const QByteArray wire = paths ? paths->take() : QByteArray();
    // Only the same path, as Qt decodes it: a request the server read in some
    // way this did not follow keeps Qt's.
    return !wire.isEmpty() && QUrl::fromPercentEncoding(wire) == QUrl::fromPercentEncoding(encoded)
        ? wire
        : encoded;
}

// fakedevice_hostile.cpp
void playHostileHead(QTcpSocket *socket, const Fault &fault);
void resetConnection(QTcpSocket *socket);

// A body that never ends, streamed until the peer goes away.
void playEndlessBody(QTcpSocket *socket)
{
    // Parented to the socket, the streamer lives until the connection goes.
    new BodyStreamer(socket, -1);
}

// Hands every request of one port to its device, with the socket, so the
// device can answer late, never, or not at all.
class FakeHttpServer : public QAbstractHttpServer
{
public:
    FakeHttpServer(FakeDevice *device, quint16 port)
        : QAbstractHttpServer(device)
        , m_device(device)
        , m_port(port)
    {
    }

protected:
    // Returning true claims every request; the device then decides whether, when and how to
    // answer. path is QUrl's decoded form, while rawPath keeps the wire form.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        RecordedRequest recorded;
        recorded.port = m_port;
        recorded.method = methodName(request.method());
        recorded.path = request.url().path();
        recorded.rawPath = wirePath(socket, request.url());
        recorded.query = request.url().query();
        recorded.headers = request.headers();
        recorded.body = request.body();
        m_device->handle(m_port, recorded, socket);
        return true;
    }

    // Does nothing: handleRequest has already claimed every request.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    FakeDevice *m_device;
    quint16 m_port;
};

// The first header whose name matches wins, so later duplicates are not seen.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A body that is not a JSON object gives an empty object.
QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeReply FakeReply::json(const QJsonObject &object, int status)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json"};
}

FakeReply FakeReply::json(const QJsonValue &value, int status)
{
    if (value.isArray())
        return {status, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact),
                "application/json"};
    if (value.isObject())
        return json(value.toObject(), status);
    // A bare scalar: let the JSON writer quote and escape it.
    QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return {status, wrapped.mid(1, wrapped.size() - 2), "application/json"};
}

FakeReply FakeReply::text(const QByteArray &body, int status)
{
    return {status, body, "text/plain"};
}

// Routes are installed at construction, before start(), so a test can replace any of them with
// setRoute.
FakeDevice::FakeDevice(const QString &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{
    installDefaultRoutes();
    installSettingsRoutes();
    installUpdateRoutes();
    installImageRoutes();
    installRollbackRoutes();
    installFileRoutes();
}

FakeDevice::~FakeDevice() = default;

// Calling start() on a running device returns true without binding again. Both listeners must get
// exactly their fixed port; if either fails, stop() deletes both servers and the device is left
// not running.
bool FakeDevice::start()
{
    if (isRunning())
        return true;
    m_management = new FakeHttpServer(this, ManagementPort);
    m_web = new FakeHttpServer(this, WebPort);
    const bool ok = listenKeepingPaths(m_management, m_address, ManagementPort) == ManagementPort
        && listenKeepingPaths(m_web, m_address, WebPort) == WebPort;
    if (!ok)
        stop();
    return ok;
}

void FakeDevice::stop()
{
    // Deleting the servers closes the listening sockets and every open
    // connection, so the address refuses from now on.
    delete m_management;
    delete m_web;
    m_management = nullptr;
    m_web = nullptr;
}

bool FakeDevice::isRunning() const
{
    // Only m_management is checked, because start() and stop() set both pointers together.
    return m_management != nullptr;
}

void FakeDevice::setRoute(quint16 port, const QByteArray &method, const QString &path,
                          Handler handler)
{
    // insert replaces any earlier handler under the same key.
    m_routes.insert(routeKey(port, method, path), std::move(handler));
}

void FakeDevice::removeRoute(quint16 port, const QByteArray &method, const QString &path)
{
    m_routes.remove(routeKey(port, method, path));
}

void FakeDevice::setPrefixRoute(quint16 port, const QByteArray &method, const QString &prefix,
                                Handler handler)
{
    m_prefixRoutes.insert(routeKey(port, method, prefix), std::move(handler));
}

// The key is the path alone, so one fault applies on both ports. Setting the same path again
// replaces its fault and count.
void FakeDevice::setFault(const QString &path, Fault fault, int times)
{
    m_faults.insert(path, {fault, times});
}

void FakeDevice::clearFaults()
{
    m_faults.clear();
}

void FakeDevice::releaseHeld()
{
    // The list is swapped out before answering, so it ends up empty. The QPointer check skips held
    // connections that are already gone.
    const auto held = std::exchange(m_held, {});
    for (const auto &[request, socket] : held) {
        if (socket)
            answer(request, socket);
    }
}

QList<RecordedRequest> FakeDevice::requestsTo(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// An exact-path fault is taken before "*". A positive count drops by one per take and the fault is
// erased at zero, so times = 2 plays twice. A count of -1 or 0 never reaches zero here, so the
// fault stays until clearFaults().
bool FakeDevice::takeFault(const QString &path, Fault *fault)
{
    for (const QString &key : {path, QStringLiteral("*")}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end())
            continue;
        *fault = it->fault;
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return true;
    }
    return false;
}

FakeReply FakeDevice::route(const RecordedRequest &request) const
{
    // Exact routes are looked up first. A prefix route is tried only when none matches, and if
    // both fail the reply is a JSON 404 with result false.
    const QString key = routeKey(request.port, request.method, request.path);
    const auto it = m_routes.constFind(key);
    if (it != m_routes.constEnd())
        return (*it)(request);
    // The longest prefix sorts last among those the key starts with.
    for (auto prefix = m_prefixRoutes.constEnd(); prefix != m_prefixRoutes.constBegin();) {
        --prefix;
        if (key.startsWith(prefix.key()))
            return (*prefix)(request);
    }
    return FakeReply::json(QJsonObject {{QStringLiteral("result"), false},
                                        {QStringLiteral("message"), QStringLiteral("Not found")}},
                           404);
}

// Every request is recorded and signalled before any fault plays, so even requests that are never
// answered show up in requests(). The port parameter is ignored, since request.port carries it.
void FakeDevice::handle(quint16, const RecordedRequest &request, QTcpSocket *socket)
{
    m_requests.append(request);
    trackConnection(socket);
    emit requestReceived(request);

    Fault fault;
    if (!takeFault(request.path, &fault)) {
        answer(request, socket);
        return;
    }

    switch (fault.kind) {
    case Fault::Delay: {
        // The QPointer turns a socket deleted during the wait into a skipped answer.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(fault.value, this, [this, request, guard] {
            if (guard)
                answer(request, guard);
        });
        break;
    }
    case Fault::LateAnswer: {
        QPointer<QTcpSocket> guard(socket);
        // Unlike Delay, the reply is computed now and only written later, so state changes made
        // during the wait do not show in it.
        QTimer::singleShot(fault.value, this, [guard, reply = route(request)] {
            if (guard)
                writeReply(guard, reply);
        });
        break;
    }
    // Nothing is written and nothing is closed, so the client's own timeout has to end the
    // exchange.
    case Fault::NeverAnswer:
        break;
    case Fault::Hold:
        m_held.append({request, socket});
        break;
    case Fault::CloseWithoutAnswer:
        socket->disconnectFromHost();
        break;
    case Fault::HttpStatus:
        writeReply(socket, FakeReply::json(QJsonObject(), fault.value));
        break;
    case Fault::Refusal:
        writeReply(socket, FakeReply::json(QJsonObject {{QStringLiteral("result"), false}}));
        break;
    case Fault::NonJson:
        writeReply(socket, {200, "<html>this is no JSON", "text/html"});
        break;
    case Fault::HugeBody:
        // The announced length is fault.value, and BodyStreamer sends exactly that many bytes.
        socket->write(statusLine(200) + "Content-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(fault.value) + "\r\n\r\n");
        new BodyStreamer(socket, fault.value);
        break;
    case Fault::ShortBody:
    case Fault::ShortBodyReset:
    case Fault::ShortBodyStalled: {
        // Content-Length is the real body length plus fault.value: with a 20-byte body and value
        // 10, the head says 30 but only 20 bytes arrive. ShortBodyStalled neither closes nor
        // resets.
        const FakeReply reply = route(request);
        socket->write(statusLine(reply.status) + "Content-Type: " + reply.contentType
                      + "\r\nContent-Length: " + QByteArray::number(reply.body.size() + fault.value)
                      + "\r\n\r\n" + reply.body);
        if (fault.kind == Fault::ShortBody)
            socket->disconnectFromHost();
        else if (fault.kind == Fault::ShortBodyReset)
            resetConnection(socket);
        break;
    }
    case Fault::EndlessBody:
        // There is no Content-Length and the head says Connection: close, so only a close could
        // mark the end of the body, and none comes.
        socket->write(statusLine(200)
                      + "Content-Type: application/json\r\nConnection: close\r\n\r\n");
        playEndlessBody(socket);
        break;
    case Fault::EndlessHeaderLine:
    case Fault::EndlessHeaders:
    case Fault::EndlessStatusLine:
    case Fault::DripHead:
        playHostileHead(socket, fault);
        break;
    }
}

// Each socket is tracked once, however many requests it carries.
void FakeDevice::trackConnection(QTcpSocket *socket)
{
    if (m_openConnections.contains(socket))
        return;
    m_openConnections.insert(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // remove() returning true keeps a socket from being counted as closed twice, or counted at
        // all once it is gone from the set.
        if (m_openConnections.remove(socket))
            ++m_closedConnections;
    });
    // A server that stops takes its connections along without a word.
    connect(socket, &QObject::destroyed, this,
            [this, socket] { m_openConnections.remove(socket); });
}

void FakeDevice::answer(const RecordedRequest &request, QTcpSocket *socket)
{
    writeReply(socket, route(request));
}

// Each info path answers {"result": true} plus its own key from `state`, read when the request
// arrives, so tests can change state later. A key missing from state is left out of the answer.
void FakeDevice::installDefaultRoutes()
{
    // The four identity values, each under its own key at the top level.
    const QList<QPair<QString, QString>> info {
        {QStringLiteral("/api/info/hostname"), QStringLiteral("hostname")},
        {QStringLiteral("/api/info/version"), QStringLiteral("version")},
        {QStringLiteral("/api/info/model"), QStringLiteral("model")},
        {QStringLiteral("/api/info/machine-id"), QStringLiteral("machine_id")},
    };
    for (const auto &[path, key] : info) {
        // key = key copies the binding's value into the closure, so each route keeps its own key.
        setRoute(ManagementPort, "GET", path, [this, key = key](const RecordedRequest &) {
            QJsonObject answer {{QStringLiteral("result"), true}};
            if (state.contains(key))
                answer.insert(key, state.value(key));
            return FakeReply::json(answer);
        });
    }
}

// For n = 7 this gives hostname "vexaro-7", version "2.4.7" and machine_id "machine-0007"
// (zero-padded to four digits). The model is the same for every n.
QJsonObject defaultDeviceState(int n)
{
    return {
        {QStringLiteral("hostname"), QStringLiteral("vexaro-%1").arg(n)},
        {QStringLiteral("version"), QStringLiteral("2.4.%1").arg(n)},
        {QStringLiteral("model"), QStringLiteral("Vexaro S1")},
        {QStringLiteral("machine_id"),
         QStringLiteral("machine-%1").arg(n, 4, 10, QLatin1Char('0'))},
    };
}
