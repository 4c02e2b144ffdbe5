// Remote support: the device's remote-desktop service, read (is it active,
// what is its id), started (enable, start, set the password, fetch the id)
// and stopped (stop, disable). Each chain carries its state in its replies.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>

namespace {

constexpr int RemoteSupportAbortMs = 10000;

const QString ServiceName = QStringLiteral("rustdesk");
// The password that support staff connect with is configuration of the site,
// not of the program: it lives in the settings store and nowhere else.
const QString PasswordKey = QStringLiteral("remoteSupportPassword");
constexpr int PasswordLength = 16;
// A start chain reads the password once, when it begins, and carries it in
// this reply property to the step that sets it: a setting changed meanwhile
// cannot leave the service started without its password.
constexpr char PasswordProperty[] = "remoteSupportPassword";

// The configured password, or a null string when none usable is set.
QString remoteSupportPassword()
{
    const QSettings settings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"));
    const QString password = settings.value(PasswordKey).toString();
    return password.size() == PasswordLength ? password : QString();
}

QString passwordMissingMessage()
{
    return QStringLiteral("Remote support password is not configured: set \"%1\" to a "
                          "%2-character password in the settings")
        .arg(PasswordKey)
        .arg(PasswordLength);
}

// Device answers and error texts are logged; should a device ever echo the
// password, the log still never carries it: neither the one configured now
// nor the one a running chain sent.
QString redacted(QString text, const QString &sent = QString())
{
    for (const QString &password : {remoteSupportPassword(), sent}) {
        if (!password.isEmpty())
            text.replace(password, QStringLiteral("********"));
    }
    return text;
}

QByteArray redacted(QByteArray bytes, const QString &sent = QString())
{
    for (const QString &password : {remoteSupportPassword(), sent}) {
        if (!password.isEmpty())
            bytes.replace(password.toUtf8(), QByteArrayLiteral("********"));
    }
    return bytes;
}

// Why a step of a start or stop chain did not go through: its failure text
// followed by the error text of a network error, or by the device's reason
// when it answered with an object whose "result" is false; a null string
// when the step went through. The service answers its steps with an empty
// body as readily as with JSON, so an answer without that verdict, whatever
// its shape, counts as done.
QString stepFailure(const DeviceAnswer &answer, const char *failureText,
                    const QString &sent = QString())
{
    QString reason;
    if (answer.outcome == DeviceAnswer::NetworkError)
        reason = answer.errorText;
    else if (answer.object().value(QStringLiteral("result")) == QJsonValue(false))
        reason = answer.refusalReason();
    else
        return QString();
    return QLatin1String(failureText) + redacted(reason, sent);
}

// The longest id shown; the service's ids are ten digits or a short name.
constexpr int MaxIdLength = 64;

// Whether a plain-text answer reads as an id that support staff can be
// given: a short single line of letters, digits, "-", "_" and ".", in groups
// split by single blanks.
bool readsAsId(const QString &id)
{
    static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_.-]+( [A-Za-z0-9_.-]+)*$"));
    return !id.isEmpty() && id.size() <= MaxIdLength && idForm.match(id).hasMatch();
}

QJsonObject serviceBody(const QString &operation)
{
    return {{QStringLiteral("operation"), operation}, {QStringLiteral("service"), ServiceName}};
}

// A JSON id may come as text or as a number.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return QString();
}

// The id from an id answer; the two log texts name the chain it belongs to.
// Every failure gives an empty id.
QString readRemoteSupportId(const DeviceAnswer &answer, const QString &ipAddress,
                            const char *networkErrorLine, const char *responseLine,
                            const QString &sent = QString())
{
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCDebug(lcDevices) << networkErrorLine << redacted(answer.errorText, sent);
        return QString();
    }
    qCDebug(lcDevices) << responseLine << ipAddress << ":"
                       << loggedDeviceText(redacted(answer.body, sent));

    QString id;
    if (answer.isObject()) {
        const QJsonObject object = answer.object();
        qCDebug(lcDevices) << "[DEBUG] Parsed JSON keys:"
                           << loggedDeviceText(object.keys().join(QStringLiteral(", ")));
        qCDebug(lcDevices) << "[DEBUG] result field:" << answer.result();
        if (answer.result()) {
            const QJsonValue payload = object.value(QStringLiteral("payload"));
            if (payload.isString()) {
                id = payload.toString();
            } else if (payload.isObject()) {
                id = idText(payload.toObject().value(QStringLiteral("id")));
                qCDebug(lcDevices)
                    << "[DEBUG] payload is object, extracted id:" << redacted(id, sent);
            }
            qCDebug(lcDevices) << "[DEBUG] payload (rustdeskId):" << redacted(id, sent);
        } else {
            id = idText(object.value(QStringLiteral("id")));
            qCDebug(lcDevices) << "[DEBUG] Trying 'id' field as fallback:" << redacted(id, sent);
        }
    } else {
        // Some devices answer with the bare id as plain text; a body that is
        // anything else (a web page, a cut JSON answer) gives no id.
        id = QString::fromUtf8(answer.body).trimmed();
        qCDebug(lcDevices) << "[DEBUG] JSON parse error:" << answer.errorText;
        qCDebug(lcDevices) << "[DEBUG] Plain text fallback:"
                           << loggedDeviceText(redacted(id, sent));
        if (!id.isEmpty() && !readsAsId(id)) {
            qCDebug(lcDevices) << "[DEBUG] The answer does not read as an id";
            return QString();
        }
    }
    return id.trimmed();
}

} // namespace

void DeviceDiscovery::queryRemoteSupport(int deviceIndex)
{
    queryRemoteSupportStatus(deviceIndex);
}

void DeviceDiscovery::queryRemoteSupportStatus(int deviceIndex)
{
    const QString ipAddress
        = queryAddress(deviceIndex, "Invalid device index for remote support status query:");
    if (ipAddress.isEmpty())
        return;
    qCDebug(lcDevicesVerbose) << "Querying remote support status for device:" << ipAddress;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(QStringLiteral("/api/service/isactive"),
                                          QStringLiteral("remote_support_status"),
                                          QJsonObject {{QStringLiteral("service"), ServiceName}},
                                          RemoteSupportAbortMs));
}

void DeviceDiscovery::handleRemoteSupportStatusReply(QNetworkReply *reply, const QString &ipAddress)
{
    const DeviceAnswer answer = readDeviceAnswer(reply);
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCDebug(lcDevices) << "Network error checking remote support status for" << ipAddress << ":"
                           << redacted(answer.errorText);
        emit remoteSupportStatusReceived(ipAddress, false, QString());
        return;
    }
    qCDebug(lcDevicesVerbose) << "Remote support status response:"
                              << loggedDeviceText(redacted(answer.body));

    // {"status": "active"}, or the bare word as plain text.
    const bool active = answer.isObject()
        ? answer.object().value(QStringLiteral("status")).toString() == QLatin1String("active")
        : QString::fromUtf8(answer.body).trimmed() == QLatin1String("active");
    if (!active) {
        emit remoteSupportStatusReceived(ipAddress, false, QString());
        return;
    }
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/software/rustdesk/id"),
                                         QStringLiteral("remote_support_get_id"),
                                         RemoteSupportAbortMs));
}

void DeviceDiscovery::handleRemoteSupportGetIdReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString id = readRemoteSupportId(
        readDeviceAnswer(reply), ipAddress,
        "[DEBUG] Network error for remote_support_get_id:", "[DEBUG] RustDesk ID response for");
    // Without an id support staff cannot connect, so the service counts as
    // not running.
    const bool active = !id.isEmpty();
    qCDebug(lcDevices) << "[DEBUG] Emitting remoteSupportStatusReceived - ip:" << ipAddress
                       << "active:" << active << "id:" << redacted(id);
    emit remoteSupportStatusReceived(ipAddress, active, id);
}

void DeviceDiscovery::startRemoteSupport(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= m_devices.size()) {
        emit remoteSupportStarted(QString(), false, QStringLiteral("Invalid device index"),
                                  QString());
        return;
    }
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    const QString refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit remoteSupportStarted(ipAddress, false, refusal, QString());
        return;
    }
    // Starting the service without a password to set would leave it open
    // with whatever password it had: nothing is sent.
    const QString password = remoteSupportPassword();
    if (password.isNull()) {
        qCWarning(lcDevices) << "Remote support not started for" << ipAddress
                             << "- no usable password configured";
        emit remoteSupportStarted(ipAddress, false, passwordMissingMessage(), QString());
        return;
    }
    setStatusText(QStringLiteral("Starting remote support for %1...").arg(ipAddress));
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(QStringLiteral("/api/service"), QStringLiteral("remote_support_enable"),
                            serviceBody(QStringLiteral("enable")), RemoteSupportAbortMs)
            .withExtra(PasswordProperty, password));
}

void DeviceDiscovery::failRemoteSupportStart(const QString &ipAddress, const QString &failure)
{
    emit remoteSupportStarted(ipAddress, false, failure, QString());
    // The status line said the start was under way; it must not go on
    // saying so once the start has failed.
    setOutcomeStatus(ipAddress, failure);
}

void DeviceDiscovery::handleRemoteSupportEnableReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString failure
        = stepFailure(readDeviceAnswer(reply), "Failed to enable rustdesk service: ");
    if (!failure.isNull()) {
        failRemoteSupportStart(ipAddress, failure);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Remote support enabled for" << ipAddress
                              << "- now starting service";
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(QStringLiteral("/api/service"), QStringLiteral("remote_support_start"),
                            serviceBody(QStringLiteral("start")), RemoteSupportAbortMs)
            .withExtra(PasswordProperty, reply->property(PasswordProperty)));
}

void DeviceDiscovery::handleRemoteSupportStartReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString failure
        = stepFailure(readDeviceAnswer(reply), "Failed to start rustdesk service: ");
    if (!failure.isNull()) {
        failRemoteSupportStart(ipAddress, failure);
        return;
    }
    const QString password = reply->property(PasswordProperty).toString();
    qCDebug(lcDevicesVerbose) << "Remote support started for" << ipAddress << "- setting password";
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(QStringLiteral("/api/software/rustdesk/reset"),
                                          QStringLiteral("remote_support_set_password"),
                                          QJsonObject {{QStringLiteral("password"), password}},
                                          RemoteSupportAbortMs)
                          .withExtra(PasswordProperty, password));
}

void DeviceDiscovery::handleRemoteSupportSetPasswordReply(QNetworkReply *reply,
                                                          const QString &ipAddress)
{
    const QString password = reply->property(PasswordProperty).toString();
    const QString failure
        = stepFailure(readDeviceAnswer(reply), "Failed to set rustdesk password: ", password);
    if (!failure.isNull()) {
        failRemoteSupportStart(ipAddress, failure);
        return;
    }
    qCDebug(lcDevicesVerbose) << "RustDesk password set for" << ipAddress << "- fetching ID";
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/software/rustdesk/id"),
                                         QStringLiteral("remote_support_fetch_id"),
                                         RemoteSupportAbortMs)
                          .withExtra(PasswordProperty, password));
}

void DeviceDiscovery::handleRemoteSupportFetchIdReply(QNetworkReply *reply,
                                                      const QString &ipAddress)
{
    const QString sent = reply->property(PasswordProperty).toString();
    const QString id = readRemoteSupportId(readDeviceAnswer(reply), ipAddress,
                                           "[DEBUG] Network error for remote_support_fetch_id:",
                                           "[DEBUG] RustDesk ID fetch response for", sent);
    // The service runs either way; only the id is missing.
    const QString message = id.isEmpty()
        ? QStringLiteral("Remote support started but could not fetch ID")
        : QStringLiteral("Remote support started successfully");
    if (id.isEmpty())
        qCDebug(lcDevices) << "[DEBUG] Emitting remoteSupportStarted without ID (empty)";
    else
        qCDebug(lcDevices) << "[DEBUG] Emitting remoteSupportStarted with ID:"
                           << redacted(id, sent);
    emit remoteSupportStarted(ipAddress, true, message, id);
    // The status line said the start was under way.
    setOutcomeStatus(ipAddress, message);
}

void DeviceDiscovery::stopRemoteSupport(int deviceIndex)
{
    const QString ipAddress = operationAddress(deviceIndex, &DeviceDiscovery::remoteSupportStopped);
    if (ipAddress.isEmpty())
        return;
    setStatusText(QStringLiteral("Stopping remote support for %1...").arg(ipAddress));
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(QStringLiteral("/api/service"), QStringLiteral("remote_support_stop"),
                            serviceBody(QStringLiteral("stop")), RemoteSupportAbortMs));
}

void DeviceDiscovery::handleRemoteSupportStopReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString failure = stepFailure(readDeviceAnswer(reply), "Failed to stop remote support: ");
    if (!failure.isNull()) {
        reportActionResult(&DeviceDiscovery::remoteSupportStopped, ipAddress, false, failure);
        return;
    }
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(
                          QStringLiteral("/api/service"), QStringLiteral("remote_support_disable"),
                          serviceBody(QStringLiteral("disable")), RemoteSupportAbortMs));
    // A stopped service is what the user asked for; disabling it for the
    // next boot is not waited for.
    reportActionResult(&DeviceDiscovery::remoteSupportStopped, ipAddress, true,
                       QStringLiteral("Remote support stopped successfully"));
}

void DeviceDiscovery::handleRemoteSupportDisableReply(QNetworkReply *, const QString &ipAddress)
{
    qCDebug(lcDevicesVerbose) << "Remote support disabled for" << ipAddress;
}
