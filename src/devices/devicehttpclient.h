#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;
class QNetworkRequest;

// The HTTP/1.1 client of the device manager's requests. Every answer is read
// on the thread that asked, in chunks, and each part of it is bounded: the
// status line and headers together by MaxHeadSize, a slow head by the
// request's own abort timer, and the body by whoever reads the reply (the
// request frame caps it). One device that streams an endless header, or
// drips its answer, costs only its own request, never the others.
//
// Qt's network manager is not used for devices because it reads the heads of
// all its connections on one worker thread, a byte at a time and without a
// bound, and queues an abort behind that reading: a single device streaming a
// header line held every other device's answer, its own abort included.
//
// What a device sees: the request line, "Host", the request's raw headers
// exactly as set, "Content-Length" when a body is sent, and
// "Connection: close". Nothing else: no cookies (the device API has none, and
// a device's cookies are never kept), no proxy (devices sit on the local
// network), no compression asked for. Redirects are followed only to the same
// host and port, at most MaxRedirects times; any other redirect is a failed
// answer ("Insecure redirect"), so a device cannot answer for another.
//
// Replies are QNetworkReply objects and children of the client; they behave
// as the network manager's do where the frame looks: error codes and texts,
// the HTTP status attributes, headers, isRunning(), and abort(), which closes
// the connection at once and emits finished before it returns.
class DeviceHttpClient : public QObject
{
public:
    static constexpr int MaxHeadSize = 64 * 1024;
    static constexpr int MaxRedirects = 50;

    explicit DeviceHttpClient(QObject *parent = nullptr);

    // Sends `verb` to the request's URL (http, with an IPv4 address as host)
    // with its raw headers, and `body` when `withBody` is set (an empty body
    // goes as "Content-Length: 0").
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &verb,
                        const QByteArray &body, bool withBody);
};
