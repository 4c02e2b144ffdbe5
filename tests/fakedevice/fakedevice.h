#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class FakeHttpServer;
class QTcpSocket;

// One request as the fake device received it.
struct RecordedRequest
{
    quint16 port = 0;
    QByteArray method; // "GET", "POST", ...
    QString path; // decoded path, without the query
    QByteArray rawPath; // the path as it came over the wire, percent-encoding kept
    QString query; // the query, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (name compared without case), or a null array.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QJsonObject json() const;
};

class QAbstractHttpServer;
class QUrl;

// Listens as QAbstractHttpServer::listen() does, and keeps the path of each
// request as it came over the wire: Qt's request holds it as a QUrl, which
// decodes "%2E" to ".", so that "/images/%2E%2E" and "/images/.." would read
// alike. Returns the port, or 0.
quint16 listenKeepingPaths(QAbstractHttpServer *server, const QHostAddress &address, quint16 port);
// The path of the request `socket` carried whose URL is `url`, percent-encoding
// kept (for a server listening through listenKeepingPaths()); else the URL's
// path as Qt encodes it.
QByteArray wirePath(QTcpSocket *socket, const QUrl &url);

// What a route answers.
struct FakeReply
{
    FakeReply(int status = 200, const QByteArray &body = QByteArray(),
              const QByteArray &contentType = "application/json")
        : status(status)
        , body(body)
        , contentType(contentType)
    {
    }

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Further header lines, written as given ("Location", "Set-Cookie", ...).
    QList<QPair<QByteArray, QByteArray>> headers;
    // Bytes written into the head as they stand, after those lines: heads no
    // honest device sends.
    QByteArray rawHeaderLines;

    static FakeReply json(const QJsonObject &object, int status = 200);
    static FakeReply json(const QJsonValue &value, int status = 200);
    static FakeReply text(const QByteArray &body, int status = 200);
};

// A failure the device plays instead of its normal answer.
struct Fault
{
    enum Kind {
        Delay, // answer normally after `value` ms
        NeverAnswer, // keep the connection open and say nothing
        CloseWithoutAnswer, // drop the connection at once
        HttpStatus, // answer with status `value` and an empty JSON object
        Refusal, // answer 200 with {"result": false}
        NonJson, // answer 200 with a body that is no JSON (a web page)
        HugeBody, // answer 200 with `value` bytes of JSON-looking filler
        EndlessBody, // answer 200 and never stop sending
        LateAnswer, // answer as the device would now, but only after `value` ms
        // The normal answer, announced `value` bytes longer than it is, then
        // a clean close: a body cut short.
        ShortBody,
        // The same cut body, then a reset instead of the close.
        ShortBodyReset,
        // The same cut body, then silence on a connection kept open.
        ShortBodyStalled,
        // Hostile heads (fakedevice_hostile.cpp), streamed until the peer
        // goes away: a header line that never ends, headers that never end,
        // a status line that never ends, and a head that drips one byte
        // every `value` ms.
        EndlessHeaderLine,
        EndlessHeaders,
        EndlessStatusLine,
        DripHead,
        // Answer as the device would then, once the test calls releaseHeld().
        Hold,
    };
    Kind kind = Delay;
    int value = 0;
};

// A device of the maker's family, played on one loopback address: its
// management service on port 8624 and its web service on port 3000. Tests
// set its state, add or replace routes, inject faults and read back every
// request it received.
class FakeDevice : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 ManagementPort = 8624;
    static constexpr quint16 WebPort = 3000;

    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    explicit FakeDevice(const QString &address, QObject *parent = nullptr);
    ~FakeDevice() override;

    QString address() const { return m_address.toString(); }

    // Listening on both ports; after stop() connections are refused.
    bool start();
    void stop();
    bool isRunning() const;

    // The device's state: the info values ("hostname", "version", "model",
    // "machine_id") and whatever the families keep. A value may be any JSON,
    // so tests can answer with numbers, nulls or missing keys.
    QJsonObject state;
    QJsonValue value(const QString &key) const { return state.value(key); }
    void setValue(const QString &key, const QJsonValue &value) { state.insert(key, value); }

    // Replaces or adds the route for this method and exact path.
    void setRoute(quint16 port, const QByteArray &method, const QString &path, Handler handler);
    void removeRoute(quint16 port, const QByteArray &method, const QString &path);
    // Answers every path below `prefix` that has no route of its own.
    void setPrefixRoute(quint16 port, const QByteArray &method, const QString &prefix,
                        Handler handler);

    // Plays `fault` for requests to `path` ("*" for every path) on either port,
    // `times` times (-1: until cleared).
    void setFault(const QString &path, Fault fault, int times = -1);
    void clearFaults();
    // Answers every request held so far (Fault::Hold), oldest first.
    void releaseHeld();

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // The connections that carried a request: how many are open now, and how
    // many have closed since the device started, whichever side closed them.
    int openConnections() const { return int(m_openConnections.size()); }
    int closedConnections() const { return m_closedConnections; }

signals:
    void requestReceived(const RecordedRequest &request);

private:
    friend class FakeHttpServer;

    struct ActiveFault
    {
        Fault fault;
        int remaining = -1;
    };

    void handle(quint16 port, const RecordedRequest &request, QTcpSocket *socket);
    void trackConnection(QTcpSocket *socket);
    void answer(const RecordedRequest &request, QTcpSocket *socket);
    bool takeFault(const QString &path, Fault *fault);
    FakeReply route(const RecordedRequest &request) const;
    void installDefaultRoutes();
    void installSettingsRoutes();
    void installUpdateRoutes();
    void installImageRoutes();
    void installRollbackRoutes();
    void installFileRoutes();

    QHostAddress m_address;
    FakeHttpServer *m_management = nullptr;
    FakeHttpServer *m_web = nullptr;
    QMap<QString, Handler> m_routes; // "port METHOD path"
    QMap<QString, Handler> m_prefixRoutes; // "port METHOD prefix"
    QMap<QString, ActiveFault> m_faults;
    QList<RecordedRequest> m_requests;
    QList<QPair<RecordedRequest, QPointer<QTcpSocket>>> m_held;
    QSet<QTcpSocket *> m_openConnections;
    int m_closedConnections = 0;
};

// The identity values every fake device starts with; `n` makes them unique.
QJsonObject defaultDeviceState(int n);

// `count` images with the metadata a camera gives, for the state "images".
QJsonArray fakeImageRecords(int count);
