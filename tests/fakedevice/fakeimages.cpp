/*
 * Serves in-memory files over HTTP on FakeImages::Port and lets tests script how each path
 * misbehaves. The server hands every request to handle, which records it, emits it, and answers
 * 404 for paths with no file. Otherwise the path's Behaviour picks the answer: body-carrying kinds
 * write a head, then leave the body to a FakeImageBodyWriter. The writer streams it up to a byte
 * limit and reports its end, which keeps the in-flight counters. HoldAfter writers wait in m_held
 * until releaseHeld or cutHeld. start must succeed before requests arrive.
 */
#include "fakeimages.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>

#include <utility>

namespace {

// A head with "Content-Length: `length`", or with no length when it is -1.
QByteArray head(int status, const QByteArray &reason, qint64 length,
                const QByteArray &extra = QByteArray())
{
    // Length 9 adds "Content-Length: 9\r\n"; -1 adds none, so the body ends only when the
    // connection closes.
    const QByteArray announced
        = length < 0 ? QByteArray() : "Content-Length: " + QByteArray::number(length) + "\r\n";
    // Extra headers come before the length, and each must end in CRLF.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extra + announced
        + "\r\n";
}

} // namespace

// fakedevice.cpp and fakedevice_hostile.cpp
void playEndlessBody(QTcpSocket *socket);
void playHostileHead(QTcpSocket *socket, const Fault &fault);

// Writes one body to its socket in chunks, each when the socket has drained
// the one before, so a body costs no copy and no growing send buffer.
class FakeImageBodyWriter : public QObject
{
public:
    // Parented to the socket, the writer dies with it, and the destructor's end() then still
    // lowers the in-flight count.
    FakeImageBodyWriter(QTcpSocket *socket, const QByteArray &body, qint64 limit, bool closeAtLimit,
                        FakeImages *owner)
        : QObject(socket)
        , m_socket(socket)
        , m_body(body)
        , m_limit(limit)
        , m_closeAtLimit(closeAtLimit)
        , m_owner(owner)
    {
        connect(socket, &QTcpSocket::bytesWritten, this, &FakeImageBodyWriter::pump);
        connect(socket, &QTcpSocket::disconnected, this, &FakeImageBodyWriter::end);
        pump();
    }

    ~FakeImageBodyWriter() override { end(); }

    // A held body: the rest of it goes, or its connection closes where it
    // stopped.
    void release()
    {
        // Raising the limit to the full size lets pump continue from where it stopped.
        m_limit = m_body.size();
        pump();
    }
    void cut() { m_socket->disconnectFromHost(); }

private:
    static constexpr qint64 Chunk = 256 * 1024;

    // At most about two chunks are kept queued, and each bytesWritten refills the queue. A 600 KiB
    // body goes out as 256 KiB, 256 KiB, then 88 KiB once the queue drains.
    void pump()
    {
        while (!m_ended && m_socket->state() == QAbstractSocket::ConnectedState
               && m_socket->bytesToWrite() < 2 * Chunk && m_offset < m_limit) {
            const qint64 size = qMin(Chunk, m_limit - m_offset);
            m_socket->write(m_body.constData() + m_offset, size);
            m_offset += size;
        }
        // The loop stopped on a full queue, so the next bytesWritten resumes it.
        if (m_offset < m_limit || m_ended)
            return;
        // CutAfter and CloseDelimited close once their limit has been written.
        if (m_closeAtLimit) {
            m_socket->disconnectFromHost();
            return;
        }
        // A stalled body stays under way until the client gives up.
        if (m_limit < m_body.size())
            return;
        // Bytes still queued delay the end until a later bytesWritten finds the queue empty.
        if (m_socket->bytesToWrite() == 0) {
            end();
            deleteLater();
        }
    }

    // end() guards against running twice, because both disconnected and the destructor call it.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_owner)
            m_owner->responseEnded();
    }

    QTcpSocket *m_socket;
    const QByteArray m_body;
    qint64 m_limit;
    const bool m_closeAtLimit;
    // The images object may go before a socket it served, and QPointer then reads as null.
    QPointer<FakeImages> m_owner;
    qint64 m_offset = 0;
    bool m_ended = false;
};

class FakeImageHttpServer : public QAbstractHttpServer
{
public:
    explicit FakeImageHttpServer(FakeImages *images)
        : QAbstractHttpServer(images)
        , m_images(images)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        RecordedRequest recorded;
        recorded.port = FakeImages::Port;
        // Every method other than GET is recorded as "OTHER".
        recorded.method = request.method() == QHttpServerRequest::Method::Get ? "GET" : "OTHER";
        recorded.path = request.url().path();
        recorded.rawPath = wirePath(socket, request.url());
        recorded.query = request.url().query();
        recorded.headers = request.headers();
        recorded.body = request.body();
        m_images->handle(recorded, socket);
        // Returning true makes handle answer every request, including unknown paths.
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    FakeImages *m_images;
};

FakeImages::FakeImages(const QString &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{
}

FakeImages::~FakeImages()
{
    stop();
}

bool FakeImages::start()
{
    // A second start keeps the running server.
    if (m_server)
        return true;
    m_server = new FakeImageHttpServer(this);
    // Any port other than Port counts as failure, and the server is deleted.
    if (listenKeepingPaths(m_server, m_address, Port) == Port)
        return true;
    stop();
    return false;
}

void FakeImages::stop()
{
    delete m_server;
    m_server = nullptr;
}

QString FakeImages::url(const QString &path) const
{
    return QStringLiteral("http://%1:%2%3").arg(m_address.toString()).arg(Port).arg(path);
}

void FakeImages::addFile(const QString &path, const QByteArray &content)
{
    m_files.insert(path, content);
}

void FakeImages::setBehaviour(const QString &path, const Behaviour &behaviour)
{
    m_behaviours.insert(path, behaviour);
}

void FakeImages::releaseHeld()
{
    // std::exchange empties m_held first, so writers held during the loop land in a fresh list;
    // null entries are skipped.
    for (FakeImageBodyWriter *writer : std::exchange(m_held, {})) {
        if (writer)
            writer->release();
    }
}

void FakeImages::cutHeld()
{
    for (FakeImageBodyWriter *writer : std::exchange(m_held, {})) {
        if (writer)
            writer->cut();
    }
}

QStringList FakeImages::requestedPaths() const
{
    QStringList paths;
    for (const RecordedRequest &request : m_requests)
        paths.append(request.path);
    return paths;
}

void FakeImages::responseStarted()
{
    // m_maxInFlight keeps the most bodies ever being written at once.
    m_maxInFlight = qMax(m_maxInFlight, ++m_inFlight);
}

void FakeImages::responseEnded()
{
    --m_inFlight;
}

void FakeImages::handle(const RecordedRequest &request, QTcpSocket *socket)
{
    m_requests.append(request);
    emit requestReceived(request);

    const auto file = m_files.constFind(request.path);
    if (file == m_files.constEnd()) {
        socket->write(head(404, "Not Found", 9) + "Not found");
        return;
    }
    const Behaviour behaviour = m_behaviours.value(request.path);
    const QByteArray &body = *file;
    switch (behaviour.kind) {
    case Behaviour::Serve:
    case Behaviour::CutAfter:
    case Behaviour::StallAfter:
    case Behaviour::HoldAfter:
    case Behaviour::CloseDelimited: {
        // For a 1000-byte body, a value of 400 stops at 400 bytes, 5000 clamps to 1000, and a
        // negative value gives 0.
        const qint64 limit = behaviour.kind == Behaviour::Serve
            ? body.size()
            : qBound<qint64>(0, behaviour.value, body.size());
        const bool closes
            = behaviour.kind == Behaviour::CutAfter || behaviour.kind == Behaviour::CloseDelimited;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The head announces the full size even when the body stops short, so the client sees a
        // truncated body.
        socket->write(head(200, "OK",
                           behaviour.kind == Behaviour::CloseDelimited ? -1 : body.size(),
                           "Content-Type: application/octet-stream\r\n"));
        responseStarted();
        // The writer owns its own lifetime through the socket and deleteLater, so nothing here
        // keeps it except a hold.
        auto *writer = new FakeImageBodyWriter(socket, body, limit, closes, this);
        if (behaviour.kind == Behaviour::HoldAfter)
            m_held.append(writer);
        break;
    }
    case Behaviour::Status:
        // behaviour.value is used as the status code, with a five-byte body.
        socket->write(head(int(behaviour.value), "Error", 5) + "error");
        break;
    case Behaviour::Redirect:
        socket->write(head(302, "Found", 0, "Location: " + behaviour.location + "\r\n"));
        break;
    case Behaviour::EndlessBody:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
        playEndlessBody(socket);
        break;
    case Behaviour::DripHead:
        playHostileHead(socket, {Fault::DripHead, int(behaviour.value)});
        break;
    case Behaviour::EndlessHead:
        playHostileHead(socket, {Fault::EndlessHeaderLine, 0});
        break;
    case Behaviour::Compressed:
        // The stored bytes go out unchanged under a gzip header.
        socket->write(head(200, "OK", body.size(), "Content-Encoding: gzip\r\n") + body);
        break;
    }
}
