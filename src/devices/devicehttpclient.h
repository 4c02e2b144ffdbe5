#pragma once

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;
class QNetworkRequest;

// The HTTP/1.1 client of every byte the program reads from a device: the
// device manager's requests, the pages' own requests, the gallery's pictures
// and the image downloader's files. Every answer is read on the thread that
// asked, in chunks, through the bounded readers of httpwire.h, and each part
// of it is bounded:
//   - the status line and headers together by MaxHeadSize, one budget for the
//     whole request, its redirects' heads included;
//   - the body by the request's maxBodyBytes (4 MiB unless the caller sets
//     another); a longer one fails the request (isTooLarge());
//   - the time by a stall bound (no byte for stallMs) and, where the caller
//     sets one, a deadline for the whole answer.
// One device that streams an endless header, drips its answer or sends a
// gigabyte costs only its own request, never the others.
//
// Qt's network manager is not used for devices because it reads the heads of
// all its connections on one worker thread, a byte at a time and without a
// bound, and queues an abort behind that reading: a single device streaming a
// header line held every other device's answer, its own abort included.
//
// What a device sees: the request line, "Host", the request's raw headers
// exactly as set, "Content-Length" when a body is sent, and
// "Connection: close". A request that sets a raw "Content-Length" or
// "Connection" itself has them at that place instead (the length is always
// the body's own). Nothing else: no cookies (the device API has none, and a
// device's cookies are never kept), no proxy (devices sit on the local
// network), no compression asked for and none undone. Redirects are followed
// only to the same host and port, at most MaxRedirects times; any other
// redirect is a failed answer ("Insecure redirect"), so a device cannot
// answer for another.
//
// Replies are QNetworkReply objects and children of the client; they behave
// as the network manager's do where their owners look: error codes and
// texts, the HTTP status attributes (the reason phrase cleaned of control
// characters and cut at 200 bytes), headers, downloadProgress, isRunning(),
// and abort(), which closes the connection at once and emits finished before
// it returns. A reply gives its owner the first MaxReplyFields header fields
// and the ones Qt and this program read, so that thousands of fields cost no
// more than their reading.
class DeviceHttpClient : public QObject
{
public:
    static constexpr int MaxHeadSize = 64 * 1024;
    static constexpr int MaxRedirects = 50;
    static constexpr int MaxReplyFields = 64;
    // The bound of an answer body unless the request sets another: plenty for
    // every JSON answer a device gives.
    static constexpr qint64 DefaultMaxBodyBytes = 4 * 1024 * 1024;
    // How long a request may go without a byte from the device unless it sets
    // another: long enough for a slow device, so that every request ends.
    static constexpr int DefaultStallMs = 120000;

    struct Limits
    {
        qint64 maxBodyBytes = DefaultMaxBodyBytes; // < 0: no bound
        // Shipped values; the client scales them through the timing seam.
        int stallMs = DefaultStallMs;
        int deadlineMs = 0; // 0: no deadline of its own
        // The time the device has to send its whole head, redirects included;
        // 0: none of its own. A head that drips a byte at a time ends here.
        int headDeadlineMs = 0;
        // What the connection may hold unread, and what one read takes: a
        // bound per connection (a scan holds a thousand), raised for a
        // transfer of large files, which it would otherwise slow down.
        qint64 readBufferBytes = 64 * 1024;
        // The request is aborted, as abort() does, once this long has passed
        // and it still runs; 0: never. A shipped value, scaled by the
        // client. The replies of one client share a single timer for it: a
        // scan holds a thousand requests, and a timer each cost as much as
        // their sockets.
        int abortMs = 0;
        // Logged at warning level just before such an abort.
        QString abortWarning;
        // Whether a redirect may be followed to `path` (with its query, as
        // sent) on `port` of the same host, asked with `verb`; unset: any
        // path. A request the program would not send itself must not go out
        // because a device named it. The request itself, asked the same way
        // with a slash added to its path, is the same request: it is followed
        // without asking.
        std::function<bool(const QByteArray &verb, quint16 port, const QString &path)> mayFollow;
    };

    explicit DeviceHttpClient(QObject *parent = nullptr);

    // Sends `verb` to the request's URL (http, with an IPv4 address as host)
    // with its raw headers, and `body` when `withBody` is set (an empty body
    // goes as "Content-Length: 0").
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &verb,
                        const QByteArray &body, bool withBody);
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &verb,
                        const QByteArray &body, bool withBody, const Limits &limits);

    // The reply ended because its body would have passed its maxBodyBytes.
    static bool isTooLarge(const QNetworkReply *reply);
    // The reply ended by its stall bound, one of its deadlines or its abort
    // interval: the device did not answer in time. The abort interval's
    // error is still OperationCanceledError, its text "The device did not
    // answer within N s".
    static bool isTimedOut(const QNetworkReply *reply);
    // The whole answer arrived, whatever its status.
    static bool isComplete(const QNetworkReply *reply);
    // The whole request, as last sent (redirects follow with a new one), has
    // been handed to the connection: a failure after that may have come
    // after the device acted on it, one before it cannot have.
    static bool isRequestSent(const QNetworkReply *reply);
    // The abort interval the reply was sent with, as scaled; 0 for none.
    static int abortInterval(const QNetworkReply *reply);

private:
    // The abort deadlines of this client's replies, a child of the client.
    QObject *m_abortSchedule = nullptr;
};
