#pragma once

#include <QByteArray>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVariant>

class QNetworkRequest;

// The pages' own requests to a device (the rollback dialog, the gallery, the
// video browser), sent through the device client. qml/components/DeviceHttp.js
// is the pages' interface; this QML singleton, "DeviceHttpTransport", is what
// it sends through. Every request has an end: an overall time-out, a stall
// bound and a cap on its answer, the values below; and redirects only to the
// same host and port. Aborting a request closes its connection on the wire.
// The connections run on a thread of the transport's own, so that a window
// busy building or drawing a page does not hold its requests; each answer
// comes back to the thread that asked.
//
// A request goes out as the pages' request engine sent it before: the page's
// headers in their order (a body's Content-Type with its charset), then the
// body's length, "Connection", "Accept-Language" and "User-Agent" as that
// engine wrote them; only compression is not asked for, since no answer is
// decompressed.
class DeviceHttpTransport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int timeoutMs READ timeoutMs CONSTANT)
    Q_PROPERTY(int stallMs READ stallMs CONSTANT)
    Q_PROPERTY(qint64 maxAnswerBytes READ maxAnswerBytes CONSTANT)
    Q_PROPERTY(qint64 maxListBytes READ maxListBytes CONSTANT)

public:
    // The whole answer within two minutes, and never 30 s without a byte: a
    // device answers every page request within a few seconds.
    static constexpr int TimeoutMs = 120000;
    static constexpr int StallMs = 30000;
    // Every JSON answer a page reads fits many times over,
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    // but for the image list, which grows with what the device holds: some
    // 480 bytes an image, so that 4 MiB would end at about 8,700 images.
    static constexpr qint64 MaxListBytes = 32 * 1024 * 1024;
    // What one read of an answer takes: a page reads its answer while the
    // window draws, and slices of 64 KiB made the image list wait a frame
    // for each.
    static constexpr qint64 ReadSliceBytes = 1024 * 1024;

    explicit DeviceHttpTransport(QObject *parent = nullptr);
    ~DeviceHttpTransport() override;

    int timeoutMs() const { return TimeoutMs; }
    int stallMs() const { return StallMs; }
    qint64 maxAnswerBytes() const { return MaxAnswerBytes; }
    qint64 maxListBytes() const { return MaxListBytes; }

    // Sends `method` to http://<address>:<port><path> with `headers`, names
    // and values in turn, and `body` (a string) unless it is undefined or
    // null. `done` is called once, from the event loop, with the HTTP status
    // (0 when no whole answer came), the reason phrase, the body as text and
    // whether the answer was refused for its size; never for an aborted
    // request. `list` gives the answer the cap of a list. Returns the
    // request's number for abort().
    Q_INVOKABLE int send(const QString &method, const QString &address, int port,
                         const QString &path, const QStringList &headers, const QVariant &body,
                         bool list, const QJSValue &done);
    // As above; with `maxItems` above 0, every list in a JSON answer is cut to
    // its first `maxItems` items on the transport's thread, and `done` is
    // also given the cuts: the JSON pointer of each list cut, to the number
    // of items it left out. A device's answer may hold a list of tens of
    // thousands within the cap, which would cost the page seconds to read
    // where it shows a few dozen.
    Q_INVOKABLE int send(const QString &method, const QString &address, int port,
                         const QString &path, const QStringList &headers, const QVariant &body,
                         bool list, int maxItems, const QJSValue &done);
    // Ends a running request at once, its connection closed; its `done` is
    // not called.
    Q_INVOKABLE void abort(int request);

    // The headers the pages' engine added to every request, in its order,
    // behind the page's own: for requests of the pages and their pictures.
    static void addEngineHeaders(QNetworkRequest &request, bool withBody);

private:
    class Worker;
    // What a request came to, as `done` is told.
    struct Outcome
    {
        int status = 0;
        QString reason;
        QString text;
        bool tooLarge = false;
        QVariantMap cuts;
    };

    void finished(int request, const Outcome &outcome);

    QThread m_thread;
    Worker *m_worker = nullptr;
    // The `done` of each running request, by its number.
    QHash<int, QJSValue> m_running;
    int m_lastRequest = 0;
};
