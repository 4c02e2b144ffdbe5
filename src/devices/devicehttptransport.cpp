#include "devicehttptransport.h"

#include "devicehttpclient.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// Cuts every list in `value` to its first `maxItems` items, and notes in
// `cuts` how many items each cut list left out, under the list's JSON pointer
// ("/payload/subvolumes").
void cutLists(QJsonValue &value, qsizetype maxItems, const QString &pointer, QVariantMap &cuts)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        const qsizetype kept = qMin(array.size(), maxItems);
        QJsonArray cut;
        for (qsizetype i = 0; i < kept; ++i) {
            QJsonValue item = array.at(i);
            cutLists(item, maxItems, pointer + QLatin1Char('/') + QString::number(i), cuts);
            cut.append(item);
        }
        if (kept < array.size())
            cuts.insert(pointer, array.size() - kept);
        value = cut;
    } else if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QJsonValue item = it.value();
            if (!item.isArray() && !item.isObject())
                continue;
            QString key = it.key();
            key.replace(QLatin1Char('~'), QLatin1String("~0"))
                .replace(QLatin1Char('/'), QLatin1String("~1"));
            cutLists(item, maxItems, pointer + QLatin1Char('/') + key, cuts);
            it.value() = item;
        }
        value = object;
    }
}

// The answer's text with its lists cut, read here rather than on the thread
// that draws the page, which then reads only what it shows. An answer that is
// no JSON is left as it is: the page reads it, and says so, as before.
void cutAnswer(QString &text, qsizetype maxItems, QVariantMap &cuts)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return;
    QJsonValue value
        = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    cutLists(value, maxItems, QString(), cuts);
    if (cuts.isEmpty())
        return;
    text = QString::fromUtf8(
        (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
            .toJson(QJsonDocument::Compact));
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
               int maxItems, DeviceHttpTransport *transport)
    {
        QNetworkReply *reply = m_client->send(networkRequest, verb, body, withBody, limits);
        m_replies.insert(request, reply);
        connect(reply, &QNetworkReply::finished, this, [this, request, reply, maxItems, transport] {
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
                if (maxItems > 0 && !outcome.text.isEmpty())
                    cutAnswer(outcome.text, maxItems, outcome.cuts);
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
    return send(method, address, port, path, headers, body, list, 0, done);
}

int DeviceHttpTransport::send(const QString &method, const QString &address, int port,
                              const QString &path, const QStringList &headers, const QVariant &body,
                              bool list, int maxItems, const QJSValue &done)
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
        [worker = m_worker, request, networkRequest, verb, bytes, withBody, limits, maxItems,
         this] {
            worker->start(request, networkRequest, verb, bytes, withBody, limits, maxItems, this);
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
    QJSEngine *engine = qjsEngine(this);
    const QJSValue cuts = engine ? engine->toScriptValue(outcome.cuts) : QJSValue();
    const QJSValue result
        = done.call({outcome.status, outcome.reason, outcome.text, outcome.tooLarge, cuts});
    if (result.isError())
        qCWarning(lcDevices).noquote() << "A page's answer handler failed:" << result.toString();
}
