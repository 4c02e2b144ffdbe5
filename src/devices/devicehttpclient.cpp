#include "devicehttpclient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

#include <cstring>

namespace {

// What one read takes from the socket, and what the socket may hold unread.
constexpr qint64 ReadChunk = 64 * 1024;
// A chunk-size line of a chunked body, extensions included.
constexpr int MaxChunkLine = 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The error an HTTP status stands for, as the network manager reports it.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError
                            : QNetworkReply::UnknownContentError;
    }
}

// A decimal Content-Length; -1 for anything else. Repeated values (joined
// by commas) must agree.
qint64 parseContentLength(const QByteArray &value)
{
    qint64 length = -1;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        if (digits.isEmpty() || digits.size() > 15)
            return -1;
        qint64 parsed = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            parsed = parsed * 10 + (c - '0');
        }
        if (length >= 0 && parsed != length)
            return -1;
        length = parsed;
    }
    return length;
}

class DeviceHttpReply : public QNetworkReply
{
public:
    DeviceHttpReply(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                    bool withBody, QObject *parent)
        : QNetworkReply(parent)
        , m_verb(verb)
        , m_body(body)
        , m_withBody(withBody)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operationOf(verb, withBody));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        connectToDevice();
        m_started = true;
    }

    void abort() override
    {
        if (isFinished())
            return;
        m_endPending = false;
        dropConnection();
        QNetworkReply::close();
        m_answer.clear();
        m_readPos = 0;
        fail(OperationCanceledError, QStringLiteral("Operation canceled"));
    }

    qint64 bytesAvailable() const override
    {
        return m_answer.size() - m_readPos + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 available = m_answer.size() - m_readPos;
        if (available <= 0)
            return isFinished() ? -1 : 0;
        const qint64 count = qMin(available, maxSize);
        std::memcpy(data, m_answer.constData() + m_readPos, size_t(count));
        m_readPos += count;
        if (m_readPos == m_answer.size()) {
            m_answer.clear();
            m_readPos = 0;
        }
        return count;
    }

private:
    enum class Phase {
        Head,
        FixedBody,
        BodyUntilClose,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailer,
        Done,
    };

    static QNetworkAccessManager::Operation operationOf(const QByteArray &verb, bool withBody)
    {
        if (verb == "GET" && !withBody)
            return QNetworkAccessManager::GetOperation;
        if (verb == "POST")
            return QNetworkAccessManager::PostOperation;
        if (verb == "PUT")
            return QNetworkAccessManager::PutOperation;
        if (verb == "HEAD")
            return QNetworkAccessManager::HeadOperation;
        if (verb == "DELETE")
            return QNetworkAccessManager::DeleteOperation;
        return QNetworkAccessManager::CustomOperation;
    }

    QByteArray requestBytes() const
    {
        const QUrl target = url();
        QByteArray path
            = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (path.isEmpty())
            path = "/";
        QByteArray head = m_verb + ' ' + path + " HTTP/1.1\r\nHost: " + target.host().toLatin1();
        if (target.port() >= 0)
            head += ':' + QByteArray::number(target.port());
        head += "\r\n";
        const QNetworkRequest sent = request();
        for (const QByteArray &name : sent.rawHeaderList()) {
            const QByteArray lower = name.toLower();
            if (lower == "host" || lower == "content-length" || lower == "connection")
                continue;
            if (m_bodyDropped && lower == "content-type")
                continue;
            head += name + ": " + sent.rawHeader(name) + "\r\n";
        }
        if (m_withBody)
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        return m_withBody ? head + m_body : head;
    }

    void connectToDevice()
    {
        m_socket = new QTcpSocket(this);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->setReadBufferSize(ReadChunk);
        connect(m_socket, &QTcpSocket::readyRead, this, &DeviceHttpReply::readFromDevice);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &DeviceHttpReply::socketFailed);
        connect(m_socket, &QTcpSocket::disconnected, this, &DeviceHttpReply::peerClosed);
        m_phase = Phase::Head;
        m_head.clear();
        m_headBytes = 0;
        m_socket->connectToHost(QHostAddress(url().host()), quint16(url().port(80)));
        // A connection that fails at once (no route to the device, no
        // descriptor left) has already ended the reply and dropped its socket.
        if (!m_socket)
            return;
        // Buffered by the socket until the connection stands.
        m_socket->write(requestBytes());
    }

    void dropConnection()
    {
        if (!m_socket)
            return;
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    void readFromDevice()
    {
        while (m_socket && !isFinished() && m_socket->bytesAvailable() > 0)
            consume(m_socket, m_socket->read(ReadChunk));
    }

    void socketFailed(QAbstractSocket::SocketError socketError)
    {
        if (isFinished())
            return;
        if (socketError == QAbstractSocket::RemoteHostClosedError) {
            peerClosed();
            return;
        }
        const QString text = m_socket ? m_socket->errorString() : QString();
        switch (socketError) {
        case QAbstractSocket::ConnectionRefusedError:
            fail(ConnectionRefusedError, QStringLiteral("Connection refused"));
            break;
        case QAbstractSocket::HostNotFoundError:
            fail(HostNotFoundError, QStringLiteral("Host %1 not found").arg(url().host()));
            break;
        case QAbstractSocket::SocketTimeoutError:
            fail(TimeoutError, text);
            break;
        default:
            fail(UnknownNetworkError, text);
            break;
        }
    }

    void peerClosed()
    {
        if (isFinished())
            return;
        readFromDevice();
        if (isFinished())
            return;
        switch (m_phase) {
        case Phase::BodyUntilClose:
            complete();
            break;
        case Phase::Head:
            fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
            break;
        default:
            fail(RemoteHostClosedError,
                 QStringLiteral("Connection closed before the whole answer arrived"));
            break;
        }
    }

    // Takes the bytes that arrived on `from`, in whatever phase the answer
    // is; what is left once a redirect has replaced the connection is not
    // the answer's.
    void consume(const QTcpSocket *from, QByteArray data)
    {
        while (!data.isEmpty() && !isFinished() && m_socket == from) {
            switch (m_phase) {
            case Phase::Head:
                data = takeHead(data);
                break;
            case Phase::FixedBody: {
                const qint64 count = qMin<qint64>(m_remaining, data.size());
                m_remaining -= count;
                deliver(data.left(count));
                data.clear(); // anything behind the body is not ours
                if (!isFinished() && m_remaining == 0)
                    complete();
                break;
            }
            case Phase::BodyUntilClose:
                deliver(data);
                data.clear();
                break;
            case Phase::ChunkSize:
            case Phase::ChunkDataEnd:
            case Phase::Trailer:
                data = takeChunkLine(data);
                break;
            case Phase::ChunkData: {
                const qint64 count = qMin<qint64>(m_remaining, data.size());
                m_remaining -= count;
                const QByteArray rest = data.mid(count);
                deliver(data.left(count));
                data = rest;
                if (m_remaining == 0)
                    m_phase = Phase::ChunkDataEnd;
                break;
            }
            case Phase::Done:
                data.clear();
                break;
            }
        }
    }

    // Collects a head up to its empty line; returns what follows it.
    QByteArray takeHead(const QByteArray &data)
    {
        const qsizetype searchFrom = qMax<qsizetype>(0, m_head.size() - 2);
        m_head += data;
        qsizetype end = -1;
        for (qsizetype i = m_head.indexOf('\n', searchFrom); i >= 0;
             i = m_head.indexOf('\n', i + 1)) {
            if (i + 1 < m_head.size() && m_head.at(i + 1) == '\n') {
                end = i + 2;
                break;
            }
            if (i + 2 < m_head.size() && m_head.at(i + 1) == '\r' && m_head.at(i + 2) == '\n') {
                end = i + 3;
                break;
            }
        }
        if (end < 0) {
            if (m_headBytes + m_head.size() > DeviceHttpClient::MaxHeadSize)
                failHeadTooLarge();
            return QByteArray();
        }
        if (m_headBytes + end > DeviceHttpClient::MaxHeadSize) {
            failHeadTooLarge();
            return QByteArray();
        }
        m_headBytes += end;
        const QByteArray rest = m_head.mid(end);
        const QByteArray head = m_head.left(end);
        m_head.clear();
        readHead(head);
        return rest;
    }

    void failHeadTooLarge()
    {
        dropConnection();
        fail(ProtocolFailure,
             QStringLiteral("Status line and headers larger than %1 bytes")
                 .arg(DeviceHttpClient::MaxHeadSize));
    }

    void readHead(const QByteArray &head)
    {
        QList<QByteArray> lines = head.split('\n');
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        // A device may send empty lines ahead of its status line.
        while (!lines.isEmpty() && lines.first().isEmpty())
            lines.removeFirst();
        if (lines.isEmpty())
            return; // only line ends so far; they count towards the bound

        const QByteArray statusLine = lines.takeFirst();
        const int status = statusOf(statusLine);
        if (status < 0) {
            dropConnection();
            fail(ProtocolFailure, QStringLiteral("Malformed status line"));
            return;
        }
        if (status >= 100 && status < 200) {
            if (status == 101) {
                dropConnection();
                fail(ProtocolFailure, QStringLiteral("Unexpected protocol switch"));
            }
            return; // an interim answer; the real one follows
        }

        QList<QPair<QByteArray, QByteArray>> fields;
        for (const QByteArray &line : std::as_const(lines)) {
            if (line.isEmpty())
                continue;
            if ((line.at(0) == ' ' || line.at(0) == '\t') && !fields.isEmpty()) {
                fields.last().second += ' ' + line.trimmed();
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            bool merged = false;
            for (auto &field : fields) {
                if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
                    field.second += ", " + value;
                    merged = true;
                    break;
                }
            }
            if (!merged)
                fields.append({name, value});
        }
        const auto field = [&fields](const char *name) {
            for (const auto &pair : std::as_const(fields)) {
                if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                    return pair.second;
            }
            return QByteArray();
        };

        if (isRedirect(status) && !field("Location").isEmpty()) {
            followRedirect(status, field("Location"));
            return;
        }

        const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     reasonAt < 0 ? QByteArray() : statusLine.mid(reasonAt + 1));
        for (const auto &[name, value] : std::as_const(fields))
            setRawHeader(name, value);
        m_status = status;

        const QByteArray transferEncoding = field("Transfer-Encoding").toLower();
        const QByteArray contentLength = field("Content-Length");
        if (status == 204 || status == 304 || m_verb == "HEAD") {
            m_phase = Phase::Done;
        } else if (!transferEncoding.isEmpty()) {
            m_phase = transferEncoding.split(',').last().trimmed() == "chunked"
                ? Phase::ChunkSize
                : Phase::BodyUntilClose;
        } else if (!contentLength.isEmpty()) {
            m_remaining = parseContentLength(contentLength);
            if (m_remaining < 0) {
                dropConnection();
                fail(ProtocolFailure, QStringLiteral("Malformed Content-Length"));
                return;
            }
            m_phase = m_remaining == 0 ? Phase::Done : Phase::FixedBody;
        } else {
            m_phase = Phase::BodyUntilClose;
        }
        emit metaDataChanged();
        if (!isFinished() && m_phase == Phase::Done)
            complete();
    }

    // "HTTP/1.x NNN ...": the status, or -1.
    static int statusOf(const QByteArray &line)
    {
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(8) != ' ')
            return -1;
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            const char c = line.at(i);
            if (c < '0' || c > '9')
                return -1;
            status = status * 10 + (c - '0');
        }
        if (line.size() > 12 && line.at(12) != ' ')
            return -1;
        return status >= 100 ? status : -1;
    }

    void followRedirect(int status, const QByteArray &location)
    {
        const QUrl from = url();
        const QUrl target = from.resolved(QUrl::fromEncoded(location));
        dropConnection();
        if (target.scheme() != from.scheme() || target.host() != from.host()
            || target.port(80) != from.port(80)) {
            fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
            return;
        }
        if (++m_redirects > DeviceHttpClient::MaxRedirects) {
            fail(TooManyRedirectsError, QStringLiteral("Too many redirects"));
            return;
        }
        // As browsers do: a 303 asks for the target with GET, and so do 301
        // and 302 after a POST; 307 and 308 repeat the request as it was.
        if (status == 303 || ((status == 301 || status == 302) && m_verb == "POST")) {
            m_verb = "GET";
            m_withBody = false;
            m_bodyDropped = true;
            m_body.clear();
            setOperation(QNetworkAccessManager::GetOperation);
        }
        setUrl(target);
        emit redirected(target);
        if (!isFinished())
            connectToDevice();
    }

    // A line of a chunked body (a chunk size, the end of a chunk's data, or
    // a trailer); returns what follows it.
    QByteArray takeChunkLine(const QByteArray &data)
    {
        const qsizetype newline = data.indexOf('\n');
        m_line += newline < 0 ? data : data.left(newline + 1);
        const bool lineTooLong = m_phase == Phase::Trailer
            ? m_headBytes + m_line.size() > DeviceHttpClient::MaxHeadSize
            : m_line.size() > MaxChunkLine;
        if (lineTooLong) {
            dropConnection();
            fail(ProtocolFailure, QStringLiteral("Malformed chunked answer"));
            return QByteArray();
        }
        if (newline < 0)
            return QByteArray();
        QByteArray line = m_line.trimmed();
        if (m_phase == Phase::Trailer)
            m_headBytes += m_line.size();
        m_line.clear();

        switch (m_phase) {
        case Phase::ChunkSize: {
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            bool ok = false;
            const qint64 size = line.size() <= 15 ? line.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                dropConnection();
                fail(ProtocolFailure, QStringLiteral("Malformed chunked answer"));
                return QByteArray();
            }
            m_remaining = size;
            m_phase = size == 0 ? Phase::Trailer : Phase::ChunkData;
            break;
        }
        case Phase::ChunkDataEnd:
            if (!line.isEmpty()) {
                dropConnection();
                fail(ProtocolFailure, QStringLiteral("Malformed chunked answer"));
                return QByteArray();
            }
            m_phase = Phase::ChunkSize;
            break;
        default: // Trailer: its fields are not used; an empty line ends the answer
            if (line.isEmpty()) {
                complete();
                return QByteArray();
            }
            break;
        }
        return data.mid(newline + 1);
    }

    void deliver(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        m_answer += bytes;
        // Whoever reads may abort here (the frame does past its size limit).
        emit readyRead();
    }

    void complete()
    {
        m_phase = Phase::Done;
        dropConnection();
        if (m_status >= 400) {
            finish(
                errorOfStatus(m_status),
                QStringLiteral("Error transferring %1 - server replied: %2")
                    .arg(url().toString(),
                         QString::fromLatin1(
                             attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())));
            return;
        }
        finish(NoError, QString());
    }

    void fail(NetworkError code, const QString &text)
    {
        dropConnection();
        finish(code, text);
    }

    void finish(NetworkError code, const QString &text)
    {
        if (isFinished() || m_endPending)
            return;
        m_phase = Phase::Done;
        if (code != NoError)
            setError(code, text);
        // A connection that fails while it is being opened must not end the
        // reply before its owner has had a chance to connect to finished. It
        // ends on the next turn of the event loop and runs until then, so an
        // abort (a stopped scan) still takes it, as it takes any other.
        if (!m_started) {
            m_endPending = true;
            QMetaObject::invokeMethod(
                this,
                [this, code] {
                    if (m_endPending)
                        end(code);
                },
                Qt::QueuedConnection);
            return;
        }
        end(code);
    }

    void end(NetworkError code)
    {
        m_endPending = false;
        setFinished(true);
        if (code != NoError)
            emit errorOccurred(code);
        emit finished();
    }

    QByteArray m_verb;
    QByteArray m_body;
    bool m_withBody = false;
    bool m_bodyDropped = false; // by a redirect that turned the request into a GET
    bool m_started = false; // the constructor has returned
    bool m_endPending = false; // failed before it started; ends on the next turn
    QTcpSocket *m_socket = nullptr;
    Phase m_phase = Phase::Head;
    QByteArray m_head; // the head read so far
    qint64 m_headBytes = 0; // head bytes of this answer before m_head (interim heads, trailers)
    QByteArray m_line; // a chunked body's line read so far
    qint64 m_remaining = 0; // of a fixed body or of the current chunk
    int m_status = 0;
    int m_redirects = 0;
    QByteArray m_answer; // body bytes not yet read
    qint64 m_readPos = 0;
};

} // namespace

DeviceHttpClient::DeviceHttpClient(QObject *parent)
    : QObject(parent)
{
}

QNetworkReply *DeviceHttpClient::send(const QNetworkRequest &request, const QByteArray &verb,
                                      const QByteArray &body, bool withBody)
{
    return new DeviceHttpReply(request, verb, body, withBody, this);
}
