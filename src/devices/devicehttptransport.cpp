#include "devicehttptransport.h"

#include "devicehttpclient.h"
#include "devicerequest.h"
#include "handoff.h"
#include "requesttable.h"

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

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// Reads an answer. Where the entry holds an image list, the list's items
// go one at a time into its compact form as the reader hands them over, and
// the answer keeps an empty list in its place, so that the page still sees
// a list there: no whole document of the list is made beside it.
AnswerRead readPageAnswer(QByteArray body, const RequestEntry &entry, const QStringList &namedKeys,
                          std::shared_ptr<ImageList::Elements> &images)
{
    if (entry.imageListAt.isEmpty())
        return readAnswer(std::move(body), entry.bounds, namedKeys);
    ImageList::Builder builder;
    const AnswerItemSink sink {entry.imageListAt, [&builder](const QJsonValue &item) {
                                   builder.add(item);
                               }};
    AnswerRead answer = readAnswer(std::move(body), entry.bounds, namedKeys, &sink);
    if (answer.isObject() && answer.object().value(entry.imageListAt.mid(1)).isArray())
        images = std::make_shared<ImageList::Elements>(builder.finish());
    return answer;
}

// A long answer's parse frees, on the reading thread, some five to seven
// times its bytes in small blocks (the 32 MiB image list: 180 MB), which the
// allocator keeps as the process's own for good: a page opened once on a
// long list held 200 MB after it was read. Answers from this long on give
// them back.
constexpr qint64 TrimAfterBytes = 1024 * 1024;

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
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
               const RequestEntry *entry, const QStringList &namedKeys,
               DeviceHttpTransport *transport)
    {
        QNetworkReply *reply = m_client->send(networkRequest, verb, body, withBody, limits);
        m_replies.insert(request, reply);
        connect(
            reply, &QNetworkReply::finished, this,
            [this, request, reply, entry, namedKeys, transport] {
                m_replies.remove(request);
                reply->deleteLater();
                Outcome outcome;
                outcome.tooLarge = DeviceHttpClient::isTooLarge(reply);
                // A status counts only with a whole answer behind it (or
                // one refused for its size): an answer cut short is no
                // answer.
                const bool complete = DeviceHttpClient::isComplete(reply);
                if (complete || outcome.tooLarge) {
                    outcome.status
                        = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    outcome.reason = QString::fromUtf8(
                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
                }
                if (!complete || outcome.tooLarge) {
                    deliver(transport, request, outcome);
                    return;
                }
                read(transport, request, outcome, reply->readAll(), entry, namedKeys);
            });
    }

    // Reads the answer on the reader's threads; its outcome comes back here
    // and goes on to the transport.
    void read(DeviceHttpTransport *transport, int request, Outcome outcome, QByteArray body,
              const RequestEntry *entry, const QStringList &namedKeys)
    {
        handOff(
            answerReaderPool(), this,
            [outcome, body = std::move(body), entry, namedKeys]() mutable {
                outcome.read = true;
                outcome.answer = readPageAnswer(std::move(body), *entry, namedKeys, outcome.images);
                if (outcome.answer.bytes >= TrimAfterBytes)
                    releaseFreedMemory();
                return outcome;
            },
            [transport, request](const Outcome &read) { deliver(transport, request, read); });
    }

    static void deliver(DeviceHttpTransport *transport, int request, const Outcome &outcome)
    {
        QMetaObject::invokeMethod(
            transport, [transport, request, outcome] { transport->finished(request, outcome); },
            Qt::QueuedConnection);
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

ImageList *DeviceHttpTransport::emptyImageList() const
{
    return new ImageList;
}

qint64 DeviceHttpTransport::maxListBytes() const
{
    return requestEntry(u"gallery.images")->bounds.maxBytes;
}

int DeviceHttpTransport::send(const QString &entryName, const QString &method,
                              const QString &address, int port, const QString &path,
                              const QStringList &headers, const QVariant &body,
                              const QStringList &namedKeys, const QJSValue &done)
{
    const int request = ++m_lastRequest;
    const RequestEntry *entry = requestEntry(entryName);
    Running running {done, entry, QString()};

    // Only a device's own address, and a path that stays a path: nothing a
    // page puts together can send the request elsewhere. Only a request the
    // table names, as it names it.
    const QString device = normalizedDeviceAddress(address);
    const QUrl url(deviceUrl(device, quint16(port), path));
    const QByteArray verb = method.toLatin1();
    if (device.isNull() || port <= 0 || port > 65535 || !path.startsWith(QLatin1Char('/'))
        || !url.isValid() || url.host() != device || !entry
        || !entry->matches(verb, quint16(port), path)) {
        qCWarning(lcDevices).noquote()
            << QStringLiteral("Refusing a page request %1 %2 to %3:%4%5")
                   .arg(loggedDeviceText(entryName), QString::fromLatin1(verb))
                   .arg(loggedDeviceText(address))
                   .arg(port)
                   .arg(loggedDeviceText(path));
        m_running.insert(request, running);
        QMetaObject::invokeMethod(
            this, [this, request] { finished(request, Outcome()); }, Qt::QueuedConnection);
        return request;
    }
    if (entry->answers == RequestEntry::Answers::LatestOnly) {
        running.latestKey = entry->name + QLatin1Char(' ') + device;
        m_latest.insert(running.latestKey, request);
    }
    m_running.insert(request, running);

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
    limits.maxBodyBytes = entry->bounds.maxBytes;
    // A redirect is held to the table as the request it follows is.
    limits.mayFollow = [entry](const QByteArray &redirectedVerb, quint16 redirectedPort,
                               const QString &redirectedPath) {
        return entry->matches(redirectedVerb, redirectedPort, redirectedPath);
    };
    limits.stallMs = StallMs;
    limits.deadlineMs = TimeoutMs;
    limits.readBufferBytes = ReadSliceBytes;
    const QByteArray bytes = withBody ? body.toString().toUtf8() : QByteArray();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, request, networkRequest, verb, bytes, withBody, limits, entry,
         namedKeys, this] {
            worker->start(request, networkRequest, verb, bytes, withBody, limits, entry, namedKeys,
                          this);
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
    const auto found = m_running.find(request);
    if (found == m_running.end())
        return;
    const Running running = *found;
    m_running.erase(found);
    bool latest = true;
    if (!running.latestKey.isEmpty()) {
        const auto last = m_latest.constFind(running.latestKey);
        latest = last != m_latest.constEnd() && *last == request;
        if (latest)
            m_latest.erase(last);
    }
    QJSValue done = running.done;
    if (!done.isCallable())
        return;
    const QJSValue result = latest ? done.call({reply(running, outcome)}) : done.call();
    if (result.isError())
        qCWarning(lcDevices).noquote() << "A page's answer handler failed:" << result.toString();
}

QJSValue DeviceHttpTransport::reply(const Running &running, const Outcome &outcome) const
{
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue reply = engine->newObject();
    reply.setProperty(QStringLiteral("status"), outcome.status);
    reply.setProperty(QStringLiteral("statusText"), outcome.reason);
    reply.setProperty(QStringLiteral("tooLarge"), outcome.tooLarge);
    const AnswerRead &answer = outcome.answer;
    QString kind = QStringLiteral("networkError");
    if (outcome.status != 0 && outcome.tooLarge) {
        kind = QStringLiteral("unreadable");
        reply.setProperty(QStringLiteral("parseError"),
                          QStringLiteral("the answer is larger than %1 bytes")
                              .arg(running.entry ? running.entry->bounds.maxBytes : 0));
    } else if (outcome.status != 0 && outcome.read) {
        if (answer.outcome == AnswerRead::Answer) {
            kind = QStringLiteral("answer");
            reply.setProperty(QStringLiteral("json"), engine->toScriptValue(answer.value));
        } else {
            kind = QStringLiteral("unreadable");
            reply.setProperty(QStringLiteral("parseError"), answer.errorText);
        }
    }
    reply.setProperty(QStringLiteral("outcome"), kind);
    reply.setProperty(QStringLiteral("text"), answer.excerpt);
    reply.setProperty(QStringLiteral("blank"), answer.blank);
    reply.setProperty(QStringLiteral("bytes"), double(answer.bytes));
    reply.setProperty(QStringLiteral("cuts"), engine->toScriptValue(answer.cuts));
    if (outcome.images)
        reply.setProperty(QStringLiteral("images"),
                          engine->newQObject(new ImageList(std::move(*outcome.images))));
    else
        reply.setProperty(QStringLiteral("images"), QJSValue::NullValue);
    return reply;
}
