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

#include "answerreader.h"
#include "imagelist.h"

#include <memory>

class QNetworkRequest;
struct RequestEntry;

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
    // Every JSON answer a page reads fits many times over, but for the
    // image list (its entry's own cap).
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    // What one read of an answer takes: a page reads its answer while the
    // window draws, and slices of 64 KiB made the image list wait a frame
    // for each.
    static constexpr qint64 ReadSliceBytes = 1024 * 1024;

    explicit DeviceHttpTransport(QObject *parent = nullptr);
    ~DeviceHttpTransport() override;

    int timeoutMs() const { return TimeoutMs; }
    int stallMs() const { return StallMs; }
    qint64 maxAnswerBytes() const { return MaxAnswerBytes; }
    // The image list's cap, as its entry gives it.
    qint64 maxListBytes() const;

    // Sends `method` to http://<address>:<port><path> with `headers`, names
    // and values in turn, and `body` (a string) unless it is undefined or
    // null, as the request `entry` of the request table (requesttable.h),
    // whose method, port and path it must be: a request the table does not
    // name is not sent. Its answer is read on the answer reader's threads
    // within the entry's bounds, `namedKeys` kept first where the entry says
    // so. `done` is called once, from the event loop, with the page's reply
    // (DeviceHttp.js describes it); never for an aborted request, nor for
    // one whose entry reads only the latest answer once a later request of
    // the same entry went to the same device: then with no argument, so that
    // the page's session forgets it. Returns the request's number for
    // abort().
    Q_INVOKABLE int send(const QString &entry, const QString &method, const QString &address,
                         int port, const QString &path, const QStringList &headers,
                         const QVariant &body, const QStringList &namedKeys, const QJSValue &done);
    // An image list that holds no image, for a gallery that has read none.
    Q_INVOKABLE ImageList *emptyImageList() const;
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
        bool tooLarge = false;
        // Read only for a whole answer within the cap.
        bool read = false;
        AnswerRead answer;
        // For an entry that lists images: the answer's list, taken out of
        // `answer`.
        std::shared_ptr<ImageList::Elements> images;
    };
    struct Running
    {
        QJSValue done;
        const RequestEntry *entry = nullptr;
        QString latestKey; // set for an entry that reads only the latest answer
    };

    void finished(int request, const Outcome &outcome);
    QJSValue reply(const Running &running, const Outcome &outcome) const;

    QThread m_thread;
    Worker *m_worker = nullptr;
    // Each running request, by its number.
    QHash<int, Running> m_running;
    // The latest request of each entry that reads only the latest answer,
    // by entry and device.
    QHash<QString, int> m_latest;
    int m_lastRequest = 0;
};
