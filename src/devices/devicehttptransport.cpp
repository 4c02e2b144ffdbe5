#include "devicehttptransport.h"

#include "devicehttpclient.h"
#include "devicerequest.h"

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

DeviceHttpTransport::DeviceHttpTransport(QObject *parent)
    : QObject(parent)
    , m_client(new DeviceHttpClient(this))
{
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
    Running &running = m_running[request];
    running.done = done;

    // Only a device's own address, and a path that stays a path: nothing a
    // page puts together can send the request elsewhere.
    const QString device = normalizedDeviceAddress(address);
    const QUrl url(deviceUrl(device, quint16(port), path));
    if (device.isNull() || port <= 0 || port > 65535 || !path.startsWith(QLatin1Char('/'))
        || !url.isValid() || url.host() != device) {
        qWarning().noquote() << QStringLiteral("Refusing a page request to %1:%2%3")
                                    .arg(loggedDeviceText(address))
                                    .arg(port)
                                    .arg(loggedDeviceText(path));
        QMetaObject::invokeMethod(
            this, [this, request] { finished(request); }, Qt::QueuedConnection);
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
    running.reply = m_client->send(
        networkRequest, verb, withBody ? body.toString().toUtf8() : QByteArray(), withBody, limits);
    connect(running.reply, &QNetworkReply::finished, this, [this, request] { finished(request); });
    return request;
}

void DeviceHttpTransport::abort(int request)
{
    const auto it = m_running.find(request);
    if (it == m_running.end())
        return;
    QNetworkReply *reply = it->reply;
    m_running.erase(it);
    if (!reply)
        return;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void DeviceHttpTransport::finished(int request)
{
    const Running running = m_running.take(request);
    QNetworkReply *reply = running.reply;
    int status = 0;
    QString reason;
    QString text;
    bool tooLarge = false;
    if (reply) {
        reply->deleteLater();
        tooLarge = DeviceHttpClient::isTooLarge(reply);
        // A status counts only with a whole answer behind it (or one refused
        // for its size): an answer cut short is no answer, as before.
        if (DeviceHttpClient::isComplete(reply) || tooLarge) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reason = QString::fromUtf8(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
            if (!tooLarge)
                text = QString::fromUtf8(reply->readAll());
        }
    }
    QJSValue done = running.done;
    if (!done.isCallable())
        return;
    const QJSValue result = done.call({status, reason, text, tooLarge});
    if (result.isError())
        qWarning().noquote() << "A page's answer handler failed:" << result.toString();
}
