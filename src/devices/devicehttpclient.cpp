#include "devicehttpclient.h"

#include "httpwire.h"

#include "core/loggingcategories.h"
#include "core/timing.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <map>

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request's target as it goes on the wire. A QUrl holds "%2E" as ".",
// so that a device value "." or ".." placed in a path as one segment would
// go out as a step, which a server resolves to another resource
// ("DELETE /images/.." to "DELETE /"): such a segment goes encoded. Nothing
// the program asks for names its resource by steps.
QByteArray requestTarget(const QUrl &url)
{
    QByteArray target
        = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        return "/";
    const qsizetype query = target.indexOf('?');
    QList<QByteArray> segments = (query < 0 ? target : target.left(query)).split('/');
    bool stepped = false;
    for (QByteArray &segment : segments) {
        if (segment == "." || segment == "..") {
            segment.replace('.', "%2E");
            stepped = true;
        }
    }
    if (!stepped)
        return target;
    return segments.join('/') + (query < 0 ? QByteArray() : target.sliced(query));
}

// The fields Qt's reply and this program read: given to the owner whatever
// their place in a long head.
bool isReadField(const QByteArray &name)
{
    static const char *const names[] = {"Content-Type",      "Content-Length", "Content-Encoding",
                                        "Transfer-Encoding", "Location",       "Last-Modified"};
    for (const char *known : names) {
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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

QNetworkAccessManager::Operation operationOf(const QByteArray &verb, bool withBody)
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

class DeviceHttpReply;

// The abort deadlines of one client's replies, in one timer. Deadlines are
// kept in the order they fall, those of equal time in the order they were
// armed; a reply leaves the schedule when it ends or goes, so a deadline
// never reaches a reply other than its own.
class AbortSchedule : public QObject
{
public:
    using Entries = std::multimap<qint64, DeviceHttpReply *>;

    explicit AbortSchedule(QObject *parent)
        : QObject(parent)
    {
        m_clock.start();
    }
    ~AbortSchedule() override;

    Entries::iterator arm(DeviceHttpReply *reply, int intervalMs)
    {
        const qint64 deadline = m_clock.nsecsElapsed() + qint64(intervalMs) * 1000000;
        // Requests arm in the order they are sent, most with the same
        // interval: the new deadline is nearly always the last.
        const auto entry = m_entries.insert(m_entries.end(), {deadline, reply});
        if (entry == m_entries.begin())
            restartTimer();
        return entry;
    }

    void disarm(Entries::iterator entry)
    {
        const bool first = entry == m_entries.begin();
        m_entries.erase(entry);
        if (first)
            restartTimer();
    }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void restartTimer()
    {
        if (m_entries.empty()) {
            m_timer.stop();
            return;
        }
        const qint64 left = m_entries.begin()->first - m_clock.nsecsElapsed();
        m_timer.start(left <= 0 ? 0 : int(std::ceil(left / 1e6)), Qt::PreciseTimer, this);
    }

    QElapsedTimer m_clock;
    QBasicTimer m_timer;
    Entries m_entries;
};

class DeviceHttpReply : public QNetworkReply
{
    friend class AbortSchedule;

public:
    DeviceHttpReply(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                    bool withBody, const DeviceHttpClient::Limits &limits,
                    AbortSchedule *abortSchedule, QObject *parent)
        : QNetworkReply(parent)
        , m_verb(verb)
        , m_body(body)
        , m_withBody(withBody)
        , m_maxBodyBytes(limits.maxBodyBytes)
        , m_stallMs(limits.stallMs)
        , m_deadlineMs(limits.deadlineMs)
        , m_headDeadlineMs(limits.headDeadlineMs)
        , m_readBufferBytes(qMax<qint64>(1024, limits.readBufferBytes))
        , m_abortWarning(limits.abortWarning)
        , m_mayFollow(limits.mayFollow)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operationOf(verb, withBody));
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_reader.headRequest = m_verb == "HEAD";
        if (m_stallMs > 0) {
            m_lastByte.start();
            m_stallTimer.start(Timing::scaled(m_stallMs), this);
        }
        if (m_deadlineMs > 0)
            m_deadlineTimer.start(Timing::scaled(m_deadlineMs), this);
        if (m_headDeadlineMs > 0)
            m_headTimer.start(Timing::scaled(m_headDeadlineMs), this);
        if (limits.abortMs > 0 && abortSchedule) {
            m_abortMs = limits.abortMs;
            m_abortIntervalMs = Timing::scaled(limits.abortMs);
            m_abortSchedule = abortSchedule;
            m_abortEntry = abortSchedule->arm(this, m_abortIntervalMs);
        }
        connectToDevice();
        m_started = true;
    }

    ~DeviceHttpReply() override { disarmAbort(); }

    void abort() override { abortWith(QStringLiteral("Operation canceled")); }

    int abortInterval() const { return m_abortIntervalMs; }
    bool isTooLarge() const { return m_tooLarge; }
    bool isTimedOut() const { return m_timedOut; }
    bool isComplete() const { return m_complete; }
    bool isRequestSent() const { return m_requestSent; }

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

    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_stallTimer.timerId()) {
            // Restarted only here, not on every byte: a busy answer costs a
            // clock read per slice, not a timer.
            const int bound = Timing::scaled(m_stallMs);
            const qint64 quiet = m_lastByte.elapsed();
            if (quiet < bound) {
                m_stallTimer.start(int(bound - quiet), this);
                return;
            }
            failTimedOut(QStringLiteral("Nothing received from the device for %1 s")
                             .arg(m_stallMs / 1000.0));
        } else if (event->timerId() == m_deadlineTimer.timerId()) {
            failTimedOut(
                QStringLiteral("The device did not answer within %1 s").arg(m_deadlineMs / 1000.0));
        } else if (event->timerId() == m_headTimer.timerId()) {
            failTimedOut(QStringLiteral("The device did not begin its answer within %1 s")
                             .arg(m_headDeadlineMs / 1000.0));
        } else {
            QNetworkReply::timerEvent(event);
        }
    }

private:
    void abortWith(const QString &text)
    {
        if (isFinished())
            return;
        m_endPending = false;
        dropConnection();
        QNetworkReply::close();
        m_answer.clear();
        m_readPos = 0;
        fail(OperationCanceledError, text);
    }

    // Its abort deadline has come while it runs.
    void abortAtDeadline()
    {
        m_abortSchedule = nullptr;
        if (!isRunning())
            return;
        if (!m_abortWarning.isEmpty())
            qCWarning(lcDevices).noquote() << m_abortWarning;
        // Still the abort a caller's own abort() gives, but its text says
        // what happened, in the words of the other time limits: "Operation
        // canceled" read as if the user had cancelled.
        m_timedOut = true;
        abortWith(QStringLiteral("The device did not answer within %1 s").arg(m_abortMs / 1000.0));
    }

    void disarmAbort()
    {
        if (!m_abortSchedule)
            return;
        m_abortSchedule->disarm(m_abortEntry);
        m_abortSchedule = nullptr;
    }

    QByteArray requestHead() const
    {
        const QUrl target = url();
        const QByteArray path = requestTarget(target);
        QByteArray head;
        head.reserve(256);
        head += m_verb + ' ' + path + " HTTP/1.1\r\nHost: " + target.host().toLatin1();
        if (target.port() >= 0)
            head += ':' + QByteArray::number(target.port());
        head += "\r\n";
        const QByteArray length = QByteArray::number(m_body.size());
        bool lengthWritten = false;
        bool connectionWritten = false;
        const QNetworkRequest sent = request();
        for (const QByteArray &name : sent.rawHeaderList()) {
            if (name.compare("host", Qt::CaseInsensitive) == 0)
                continue;
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
                // Its place is the caller's; its value is always the body's.
                if (m_withBody && !lengthWritten)
                    head += name + ": " + length + "\r\n";
                lengthWritten = true;
                continue;
            }
            if (name.compare("connection", Qt::CaseInsensitive) == 0)
                connectionWritten = true;
            if (m_bodyDropped && name.compare("content-type", Qt::CaseInsensitive) == 0)
                continue;
            head += name + ": " + sent.rawHeader(name) + "\r\n";
        }
        if (m_withBody && !lengthWritten)
            head += "Content-Length: " + length + "\r\n";
        if (!connectionWritten)
            head += "Connection: close\r\n";
        head += "\r\n";
        return head;
    }

    void connectToDevice()
    {
        static const QNetworkProxy noProxy(QNetworkProxy::NoProxy);
        m_socket = new QTcpSocket(this);
        m_socket->setProxy(noProxy);
        m_socket->setReadBufferSize(m_readBufferBytes);
        // The head is written, and the answer listened for, once the
        // connection stands: a scan sends a thousand requests at once, most
        // to hosts that never answer, and each costs no more than it must.
        connect(m_socket, &QTcpSocket::connected, this, &DeviceHttpReply::sendRequest);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &DeviceHttpReply::socketFailed);
        m_socket->connectToHost(QHostAddress(url().host()), quint16(url().port(80)));
    }

    void sendRequest()
    {
        if (!m_socket)
            return;
        connect(m_socket, &QTcpSocket::readyRead, this, &DeviceHttpReply::readFromDevice);
        connect(m_socket, &QTcpSocket::disconnected, this, &DeviceHttpReply::peerClosed);
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket && m_socket->bytesToWrite() == 0)
                m_requestSent = true;
        });
        m_socket->write(requestHead());
        if (m_withBody && !m_body.isEmpty())
            m_socket->write(m_body);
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
        while (m_socket && !isFinished() && m_socket->bytesAvailable() > 0) {
            // One buffer for every slice: an owner that reads as the answer
            // comes hands it back before the next read, and a large
            // transfer then neither allocates nor faults in fresh memory
            // for each slice. A read past what the socket holds takes what
            // the device has sent since, in the same turn.
            m_slice.resize(m_readBufferBytes);
            const qint64 read = m_socket->read(m_slice.data(), m_readBufferBytes);
            if (read <= 0)
                break;
            m_slice.resize(read);
            const QByteArray slice = m_slice; // shared, not copied
            consume(m_socket, slice);
        }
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
        if (httpwire::endOfInput(m_reader) == httpwire::ReadResult::Done)
            complete();
        else
            fail(RemoteHostClosedError, m_reader.error);
    }

    // Takes the bytes that arrived on `from`; what is left once a redirect
    // has replaced the connection, or behind the answer, is not the answer's.
    void consume(const QTcpSocket *from, const QByteArray &data)
    {
        if (m_stallMs > 0)
            m_lastByte.restart();
        qsizetype pos = 0;
        while (!isFinished() && m_socket == from) {
            QByteArray body;
            const httpwire::ReadResult result = httpwire::read(m_reader, data, pos, body);
            deliver(body);
            if (isFinished() || m_socket != from)
                return;
            switch (result) {
            case httpwire::ReadResult::NeedMore:
                return;
            case httpwire::ReadResult::HeadRead:
                takeHead();
                break;
            case httpwire::ReadResult::Done:
                complete();
                return;
            case httpwire::ReadResult::Failed:
                fail(ProtocolFailure, m_reader.error);
                return;
            }
        }
    }

    void takeHead()
    {
        const httpwire::Head &head = m_reader.head;
        const QByteArray location = head.field("Location");
        if (isRedirect(head.status) && !location.isEmpty()) {
            followRedirect(head.status, location);
            return;
        }
        m_headTimer.stop();
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, head.reason);
        // Qt's own header store compares each new field with every one it
        // holds: thousands of them would cost seconds.
        int given = 0;
        for (const httpwire::Field &field : head.fields) {
            if (given < DeviceHttpClient::MaxReplyFields || isReadField(field.name)) {
                setRawHeader(field.name, field.value);
                ++given;
            }
        }
        m_status = head.status;
        emit metaDataChanged();
        if (!isFinished() && m_maxBodyBytes >= 0 && m_reader.contentLength > m_maxBodyBytes)
            failTooLarge();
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
        const bool asGet = status == 303 || ((status == 301 || status == 302) && m_verb == "POST");
        if (m_mayFollow && !(isSlashAdded(target) && (!asGet || m_verb == "GET"))) {
            QString path = target.path(QUrl::FullyEncoded);
            if (target.hasQuery())
                path += QLatin1Char('?') + target.query(QUrl::FullyEncoded);
            if (!m_mayFollow(asGet ? QByteArray("GET") : m_verb, quint16(target.port(80)), path)) {
                fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
                return;
            }
        }
        if (asGet) {
            m_verb = "GET";
            m_withBody = false;
            m_bodyDropped = true;
            m_body.clear();
            setOperation(QNetworkAccessManager::GetOperation);
        }
        // One head budget for the whole request: a device that redirects to
        // itself cannot spend it again on every hop.
        const qint64 spent = m_reader.headBytes;
        // What counts now is whether the redirected request leaves.
        m_requestSent = false;
        m_reader = httpwire::AnswerReader();
        m_reader.headRequest = m_verb == "HEAD";
        m_reader.headBytes = spent;
        setUrl(target);
        emit redirected(target);
        if (!isFinished())
            connectToDevice();
    }

    // The request as the program made it, with a slash added to its path:
    // the address a web server sends a client to for a folder's.
    bool isSlashAdded(const QUrl &target) const
    {
        const QUrl sent = request().url();
        return target.path(QUrl::FullyEncoded) == sent.path(QUrl::FullyEncoded) + QLatin1Char('/')
            && target.query(QUrl::FullyEncoded) == sent.query(QUrl::FullyEncoded)
            && target.hasQuery() == sent.hasQuery();
    }

    void deliver(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        if (m_maxBodyBytes >= 0 && m_bodyBytes + bytes.size() > m_maxBodyBytes) {
            failTooLarge();
            return;
        }
        m_bodyBytes += bytes.size();
        m_answer += bytes;
        emit readyRead();
        if (!isFinished())
            emit downloadProgress(m_bodyBytes, m_reader.contentLength);
    }

    void failTooLarge()
    {
        m_tooLarge = true;
        m_answer.clear();
        m_readPos = 0;
        fail(UnknownContentError,
             QStringLiteral("Answer larger than %1 bytes").arg(m_maxBodyBytes));
    }

    void failTimedOut(const QString &text)
    {
        m_timedOut = true;
        fail(TimeoutError, text);
    }

    void complete()
    {
        m_complete = true;
        dropConnection();
        if (m_status >= 400) {
            finish(errorOfStatus(m_status),
                   QStringLiteral("Error transferring %1 - server replied: %2")
                       .arg(url().toString(), QString::fromLatin1(m_reader.head.reason)));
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
        m_stallTimer.stop();
        m_deadlineTimer.stop();
        m_headTimer.stop();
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
        disarmAbort();
        m_endPending = false;
        m_slice = QByteArray();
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
    bool m_tooLarge = false;
    bool m_timedOut = false;
    bool m_complete = false; // the whole answer arrived
    bool m_requestSent = false; // the whole request has left for the device
    QTcpSocket *m_socket = nullptr;
    httpwire::AnswerReader m_reader;
    int m_status = 0;
    int m_redirects = 0;
    QByteArray m_slice; // the last slice read from the socket
    QByteArray m_answer; // body bytes not yet read
    qint64 m_readPos = 0;
    qint64 m_bodyBytes = 0; // delivered so far
    const qint64 m_maxBodyBytes;
    const int m_stallMs;
    const int m_deadlineMs;
    const int m_headDeadlineMs;
    const qint64 m_readBufferBytes;
    const QString m_abortWarning;
    const std::function<bool(const QByteArray &, quint16, const QString &)> m_mayFollow;
    int m_abortMs = 0; // as shipped
    int m_abortIntervalMs = 0; // as scaled
    AbortSchedule *m_abortSchedule = nullptr; // while its abort deadline is armed
    AbortSchedule::Entries::iterator m_abortEntry;
    QElapsedTimer m_lastByte;
    QBasicTimer m_stallTimer;
    QBasicTimer m_deadlineTimer;
    QBasicTimer m_headTimer;
};

AbortSchedule::~AbortSchedule()
{
    // The client goes, and its replies with it, after this schedule.
    for (const auto &[deadline, reply] : m_entries)
        reply->m_abortSchedule = nullptr;
}

void AbortSchedule::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    const qint64 now = m_clock.nsecsElapsed();
    // Each due reply leaves the schedule before its abort, whose finished
    // signal may send new requests, and so arm new deadlines, or end others.
    while (!m_entries.empty() && m_entries.begin()->first <= now) {
        DeviceHttpReply *reply = m_entries.begin()->second;
        m_entries.erase(m_entries.begin());
        reply->abortAtDeadline();
    }
    restartTimer();
}

} // namespace

DeviceHttpClient::DeviceHttpClient(QObject *parent)
    : QObject(parent)
    , m_abortSchedule(new AbortSchedule(this))
{
}

QNetworkReply *DeviceHttpClient::send(const QNetworkRequest &request, const QByteArray &verb,
                                      const QByteArray &body, bool withBody)
{
    return send(request, verb, body, withBody, Limits());
}

QNetworkReply *DeviceHttpClient::send(const QNetworkRequest &request, const QByteArray &verb,
                                      const QByteArray &body, bool withBody, const Limits &limits)
{
    return new DeviceHttpReply(request, verb, body, withBody, limits,
                               static_cast<AbortSchedule *>(m_abortSchedule), this);
}

bool DeviceHttpClient::isTooLarge(const QNetworkReply *reply)
{
    const auto *own = dynamic_cast<const DeviceHttpReply *>(reply);
    return own && own->isTooLarge();
}

bool DeviceHttpClient::isTimedOut(const QNetworkReply *reply)
{
    const auto *own = dynamic_cast<const DeviceHttpReply *>(reply);
    return own && own->isTimedOut();
}

bool DeviceHttpClient::isComplete(const QNetworkReply *reply)
{
    const auto *own = dynamic_cast<const DeviceHttpReply *>(reply);
    return own && own->isComplete();
}

bool DeviceHttpClient::isRequestSent(const QNetworkReply *reply)
{
    const auto *own = dynamic_cast<const DeviceHttpReply *>(reply);
    return own && own->isRequestSent();
}

int DeviceHttpClient::abortInterval(const QNetworkReply *reply)
{
    const auto *own = dynamic_cast<const DeviceHttpReply *>(reply);
    return own ? own->abortInterval() : 0;
}
