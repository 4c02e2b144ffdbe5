#pragma once

#include "fakedevice.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FakeImageBodyWriter;
class FakeImageHttpServer;
class QTcpSocket;

// The image files of a device's web service on port 3000, played on one
// loopback address in place of a FakeDevice's web port. Bodies are streamed
// from shared buffers as fast as the socket drains, so one buffer can serve
// many large files; a file can also answer with an error, break off, stall
// or be held part way through its body, end its body by closing the
// connection, or redirect.
class FakeImages : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = FakeDevice::WebPort;

    struct Behaviour
    {
        enum Kind {
            Serve, // 200 and the whole body
            Status, // answer `value` with a short text body
            CutAfter, // announce the whole body, send `value` bytes, close
            StallAfter, // announce the whole body, send `value` bytes, then nothing
            // Announce the whole body, send `value` bytes, then hold the rest
            // until the test calls releaseHeld() or cutHeld().
            HoldAfter,
            // 200 without a length: the first `value` bytes of the body, then
            // the connection closes, which ends such an answer.
            CloseDelimited,
            Redirect, // 302 to `location`
            // Answers no honest device gives:
            EndlessBody, // 200 without a length, and the body never ends
            DripHead, // a head one byte every `value` ms, never ended
            EndlessHead, // a header line that never ends, as fast as it is read
            Compressed, // the file's bytes, labelled "Content-Encoding: gzip"
        };
        Kind kind = Serve;
        qint64 value = 0;
        QByteArray location;
    };

    explicit FakeImages(const QString &address, QObject *parent = nullptr);
    ~FakeImages() override;

    bool start();
    void stop();

    // "http://<address>:3000" followed by `path`.
    QString url(const QString &path) const;

    void addFile(const QString &path, const QByteArray &content);
    void setBehaviour(const QString &path, const Behaviour &behaviour);
    // The bodies held so far (HoldAfter): sends the rest of each, or closes
    // its connection there.
    void releaseHeld();
    void cutHeld();

    QList<RecordedRequest> requests() const { return m_requests; }
    QStringList requestedPaths() const;
    // The most responses that were under way at one time.
    int maxInFlight() const { return m_maxInFlight; }

signals:
    void requestReceived(const RecordedRequest &request);

private:
    friend class FakeImageBodyWriter;
    friend class FakeImageHttpServer;

    void handle(const RecordedRequest &request, QTcpSocket *socket);
    void responseStarted();
    void responseEnded();

    QHostAddress m_address;
    FakeImageHttpServer *m_server = nullptr;
    QHash<QString, QByteArray> m_files;
    QHash<QString, Behaviour> m_behaviours;
    QList<RecordedRequest> m_requests;
    QList<QPointer<FakeImageBodyWriter>> m_held;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};
