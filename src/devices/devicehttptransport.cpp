#include "devicehttptransport.h"

#include "devicehttpclient.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QJSEngine>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// "Accept-Language" as the network layer under the pages' engine wrote it.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return (locale + QLatin1String(",*")).toLatin1();
    return (locale + QLatin1String(",en,*")).toLatin1();
}

// A body's Content-Type as the pages' engine sent it: with the charset of the
// text, or text/plain when the page gave none.
QByteArray withCharset(const QByteArray &contentType)
{
    if (contentType.isEmpty())
        return "text/plain;charset=UTF-8";
    if (contentType.contains("charset="))
        return contentType;
    return contentType + ";charset=UTF-8";
}

} // namespace

// The transport's connections, on the thread of their own: each request is
// started, read and ended there, and only its outcome comes back.
class DeviceHttpTransport::Worker : public QObject
{
public:
    Worker()
        : m_client(new DeviceHttpClient(this))
    {
    }

    void start(int request, const QNetworkRequest &networkRequest, const QByteArray &verb,
               const QByteArray &body, bool withBody, const DeviceHttpClient::Limits &limits,
               DeviceHttpTransport *transport)
    {
        QNetworkReply *reply = m_client->send(networkRequest, verb, body, withBody, limits);
        m_replies.insert(request, reply);
        connect(reply, &QNetworkReply::finished, this, [this, request, reply, transport] {
            m_replies.remove(request);
            reply->deleteLater();
            Outcome outcome;
            outcome.tooLarge = DeviceHttpClient::isTooLarge(reply);
            // A status counts only with a whole answer behind it (or one
            // refused for its size): an answer cut short is no answer.
            if (DeviceHttpClient::isComplete(reply) || outcome.tooLarge) {
                outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                outcome.reason = QString::fromUtf8(
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
                if (!outcome.tooLarge)
                    outcome.text = QString::fromUtf8(reply->readAll());
            }
            QMetaObject::invokeMethod(
                transport, [transport, request, outcome] { transport->finished(request, outcome); },
                Qt::QueuedConnection);
        });
    }

    void abort(int request)
    {
        QNetworkReply *reply = m_replies.take(request);
        if (!reply)
            return;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

private:
    DeviceHttpClient *m_client;
    QHash<int, QNetworkReply *> m_replies;
};

DeviceHttpTransport::DeviceHttpTransport(QObject *parent)
    : QObject(parent)
    , m_worker(new Worker)
{
    // The pages read their answers while the window builds and draws; on a
    // thread of their own the requests go out and come in meanwhile, as the
    // pages' own engine had them.
    m_thread.setObjectName(QStringLiteral("Device requests"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

DeviceHttpTransport::~DeviceHttpTransport()
{
    // The replies go with the worker, their connections closed, and then
    // the thread.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            delete worker;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void DeviceHttpTransport::addEngineHeaders(QNetworkRequest &request, bool withBody)
{
    if (withBody)
        request.setRawHeader("Content-Length", "0"); // its place; the client gives the value
    request.setRawHeader("Connection", "Keep-Alive");
    static const QByteArray language = acceptLanguage();
    request.setRawHeader("Accept-Language", language);
    request.setRawHeader("User-Agent", "Mozilla/5.0");
}

int DeviceHttpTransport::send(const QString &method, const QString &address, int port,
                              const QString &path, const QStringList &headers, const QVariant &body,
                              bool list, const QJSValue &done)
{
    const int request = ++m_lastRequest;
    m_running.insert(request, done);

    // Only a device's own address, and a path that stays a path: nothing a
    // page puts together can send the request elsewhere.
    const QString device = normalizedDeviceAddress(address);
    const QUrl url(deviceUrl(device, quint16(port), path));
    if (device.isNull() || port <= 0 || port > 65535 || !path.startsWith(QLatin1Char('/'))
        || !url.isValid() || url.host() != device) {
        qCWarning(lcDevices).noquote() << QStringLiteral("Refusing a page request to %1:%2%3")
                                              .arg(loggedDeviceText(address))
                                              .arg(port)
                                              .arg(loggedDeviceText(path));
        QMetaObject::invokeMethod(
            this, [this, request] { finished(request, Outcome()); }, Qt::QueuedConnection);
        return request;
    }

    const QByteArray verb = method.toLatin1();
    const bool withBody = !body.isNull() && body.isValid();
    QNetworkRequest networkRequest(url);
    const bool textBody = withBody && (verb == "POST" || verb == "PUT");
    bool typed = false;
    for (qsizetype i = 0; i + 1 < headers.size(); i += 2) {
        const QByteArray name = headers.at(i).toLatin1();
        QByteArray value = headers.at(i + 1).toLatin1();
        if (textBody && name.compare("content-type", Qt::CaseInsensitive) == 0) {
            value = withCharset(value);
            typed = true;
        }
        networkRequest.setRawHeader(name, value);
    }
    if (textBody && !typed)
        networkRequest.setRawHeader("Content-Type", withCharset(QByteArray()));
    addEngineHeaders(networkRequest, withBody);

    DeviceHttpClient::Limits limits;
    limits.maxBodyBytes = list ? MaxListBytes : MaxAnswerBytes;
    limits.stallMs = StallMs;
    limits.deadlineMs = TimeoutMs;
    limits.readBufferBytes = ReadSliceBytes;
    const QByteArray bytes = withBody ? body.toString().toUtf8() : QByteArray();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, request, networkRequest, verb, bytes, withBody, limits, this] {
            worker->start(request, networkRequest, verb, bytes, withBody, limits, this);
        },
        Qt::QueuedConnection);
    return request;
}

void DeviceHttpTransport::abort(int request)
{
    if (!m_running.remove(request))
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, request] { worker->abort(request); }, Qt::QueuedConnection);
}

void DeviceHttpTransport::finished(int request, const Outcome &outcome)
{
    // An aborted request is no longer running: its answer reaches nothing.
    const auto running = m_running.find(request);
    if (running == m_running.end())
        return;
    QJSValue done = *running;
    m_running.erase(running);
    if (!done.isCallable())
        return;
    const QJSValue result
        = done.call({outcome.status, outcome.reason, outcome.text, outcome.tooLarge});
    if (result.isError())
        qCWarning(lcDevices).noquote() << "A page's answer handler failed:" << result.toString();
}
