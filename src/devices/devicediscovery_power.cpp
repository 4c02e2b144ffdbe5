// Power and resets: reboot, shutdown, network reset and factory reset. A
// device that reboots or powers off often drops the connection before it
// answers, so those two commands count a connection lost or timed out once
// the request had left, or once a success status had come, as sent; a
// request that never left (refused, no such host), a redirect refused and a
// device that says no or answers with an HTTP error are failures. The resets
// report their failures.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QNetworkReply>

namespace {

constexpr int RebootAbortMs = 15000;
constexpr int ShutdownAbortMs = 15000;
constexpr int NetworkResetAbortMs = 15000;
constexpr int FactoryResetAbortMs = 20000;

// The wording and log levels of a command whose answer is read as sent
// whatever happens.
struct PowerWords
{
    const char *statusLine; // "... response - HTTP status:"
    const char *errorLine; // "... response - Network error:"
    const char *rawLine; // "Raw ... response data:"
    const char *connectionLost; // %1 the address
    const char *otherError; // %1 the address, %2 the error text
    const char *initiated;
    const char *commandSent;
    const char *refused; // %1 the address, %2 the device's reason
    QtMsgType connectionLostLevel;
    QtMsgType otherErrorLevel;
    bool otherErrorOnlyVerbose;
    QtMsgType refusedLevel;
};

const PowerWords RebootWords {
    "Reboot response - HTTP status:",
    "Reboot response - Network error:",
    "Raw reboot response data:",
    "Device %1 reboot initiated successfully. Connection lost as expected - device is rebooting.",
    "Device %1 reboot command sent. Network error occurred (%2), but device may be rebooting.",
    "Device %1 reboot initiated successfully. The device will be unavailable for a few minutes.",
    "Device %1 reboot command sent. The device should be rebooting now.",
    "Failed to reboot device %1: %2",
    QtInfoMsg,
    QtDebugMsg,
    true,
    QtWarningMsg,
};

const PowerWords ShutdownWords {
    "Shutdown response - HTTP status:",
    "Shutdown response - Network error:",
    "Raw shutdown response data:",
    "Device %1 shutdown initiated successfully. Connection lost as expected - device is "
    "powering off.",
    "Device %1 shutdown command sent. Network error occurred (%2), but device may be shutting "
    "down.",
    "Device %1 shutdown initiated successfully. The device will power off.",
    "Device %1 shutdown command sent. The device should be powering off now.",
    "Failed to shut down device %1: %2",
    QtDebugMsg,
    QtDebugMsg,
    false,
    QtCriticalMsg,
};

const ActionBranch NetworkResetBranch {
    "Failed to reset network",
    "Network reset response - HTTP status:",
    "Raw network reset response data:",
    CriticalLine,
    CriticalLine,
    CriticalLine,
};

const ActionBranch FactoryResetBranch {
    "Factory reset failed",
    "Factory reset response - HTTP status:",
    "Raw factory reset response data:",
    CriticalLine,
    CriticalLine,
    CriticalLine,
    "Factory reset response - Network error:",
    true,
};

bool isTrue(const QJsonObject &object, const QString &key)
{
    return object.value(key).toBool(false);
}

struct PowerOutcome
{
    bool success = true;
    // The device answered: it is up, whatever it said.
    bool deviceAnswered = false;
    QString message;
};

// A network error after which the command cannot have been carried out: the
// request never left, the device answered with an HTTP error, or it
// redirected where the client does not follow. A success status in the head
// is the device's word that it took the command: a body that breaks off
// after it (the device going down mid-answer) changes nothing.
bool commandNotCarriedOut(const DeviceAnswer &answer, QNetworkReply::NetworkError error)
{
    if (answer.httpStatus >= 200 && answer.httpStatus < 300)
        return false;
    return answer.httpStatus != 0 || error == QNetworkReply::InsecureRedirectError
        || error == QNetworkReply::TooManyRedirectsError || !answer.requestSent;
}

// The outcome of a reboot or a shutdown, its message logged at its level.
PowerOutcome powerCommandOutcome(QNetworkReply *reply, const QString &ipAddress,
                                 const PowerWords &words)
{
    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << words.statusLine << answer.httpStatus;
    // Only the kind of error is taken here; the answer was read above.
    qCDebug(lcDevicesVerbose) << words.errorLine << reply->error();
    if (answer.outcome != DeviceAnswer::NetworkError)
        qCDebug(lcDevicesVerbose) << words.rawLine << loggedDeviceText(answer.body);

    PowerOutcome outcome;
    QString &message = outcome.message;
    QtMsgType level = QtInfoMsg;
    const QLoggingCategory *category = &lcDevices();
    if (answer.outcome == DeviceAnswer::NetworkError
        && commandNotCarriedOut(answer, reply->error())) {
        outcome.success = false;
        outcome.deviceAnswered = answer.httpStatus != 0 || answer.requestSent;
        QString reason = QStringLiteral("Network error - ") + answer.errorText;
        if (answer.httpStatus != 0)
            reason += QStringLiteral(" (HTTP %1)").arg(answer.httpStatus);
        message = QString::fromLatin1(words.refused).arg(ipAddress, reason);
        level = words.refusedLevel;
    } else if (answer.outcome == DeviceAnswer::NetworkError) {
        switch (reply->error()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::UnknownNetworkError:
            message = QString::fromLatin1(words.connectionLost).arg(ipAddress);
            level = words.connectionLostLevel;
            break;
        default:
            message = QString::fromLatin1(words.otherError).arg(ipAddress, answer.errorText);
            level = words.otherErrorLevel;
            if (words.otherErrorOnlyVerbose)
                category = &lcDevicesVerbose();
            break;
        }
    } else if (answer.isEmptyBody()) {
        message = QString::fromLatin1(words.initiated).arg(ipAddress);
    } else if (!answer.isObject()) {
        message = QString::fromLatin1(words.commandSent).arg(ipAddress);
        level = QtCriticalMsg;
    } else if (answer.refused()) {
        // The device answered, so it is not going away: a "no" is a failure.
        outcome.success = false;
        outcome.deviceAnswered = true;
        message = QString::fromLatin1(words.refused).arg(ipAddress, answer.refusalReason());
        level = words.refusedLevel;
    } else if (isTrue(answer.object(), QStringLiteral("result"))) {
        message = QString::fromLatin1(words.initiated).arg(ipAddress);
    } else {
        message = QString::fromLatin1(words.commandSent).arg(ipAddress);
        level = words.refusedLevel;
    }
    deviceLog(*category, level) << message;
    return outcome;
}

} // namespace

QString DeviceDiscovery::sendPowerCommand(int deviceIndex, ActionResultSignal resultSignal,
                                          const QString &path, const QString &tag, int abortMs,
                                          const QString &statusText, const char *verboseLine)
{
    const QString ipAddress = operationAddress(deviceIndex, resultSignal);
    if (ipAddress.isEmpty())
        return QString();
    setStatusText(statusText.arg(ipAddress));
    qCDebug(lcDevicesVerbose) << verboseLine << deviceApiUrl(ipAddress, path);
    if (!sendDeviceRequest(ipAddress, DeviceRequest::post(path, tag, abortMs)))
        return QString();
    return ipAddress;
}

void DeviceDiscovery::reboot(int deviceIndex)
{
    const QString ipAddress = sendPowerCommand(
        deviceIndex, &DeviceDiscovery::rebootCompleted, QStringLiteral("/api/system/reboot"),
        QStringLiteral("reboot"), RebootAbortMs, QStringLiteral("Rebooting device %1..."),
        "Making reboot request to:");
    // Shown offline at once, before any answer: the device is about to go
    // away, and the status polling brings it back when it answers again.
    if (!ipAddress.isEmpty())
        markRowOnline(ipAddress, false);
}

void DeviceDiscovery::markRowOnline(const QString &ipAddress, bool online)
{
    const int row = rowOfAddress(ipAddress);
    if (row < 0)
        return;
    m_devices[row].setIsOnline(online);
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {IsOnlineRole, StatusTextRole});
}

void DeviceDiscovery::shutdown(int deviceIndex)
{
    sendPowerCommand(deviceIndex, &DeviceDiscovery::shutdownCompleted,
                     QStringLiteral("/api/system/shutdown"), QStringLiteral("shutdown"),
                     ShutdownAbortMs, QStringLiteral("Shutting down device %1..."),
                     "Making shutdown request to:");
}

void DeviceDiscovery::networkReset(int deviceIndex)
{
    sendPowerCommand(deviceIndex, &DeviceDiscovery::networkResetCompleted,
                     QStringLiteral("/api/system/network_reset"), QStringLiteral("network_reset"),
                     NetworkResetAbortMs,
                     QStringLiteral("Performing network reset for device %1..."),
                     "Making network reset request to:");
}

void DeviceDiscovery::factoryReset(int deviceIndex)
{
    sendPowerCommand(deviceIndex, &DeviceDiscovery::factoryResetCompleted,
                     QStringLiteral("/api/system/factory_reset"), QStringLiteral("factory_reset"),
                     FactoryResetAbortMs,
                     QStringLiteral("Performing factory reset for device %1..."),
                     "Making factory reset request to:");
}

void DeviceDiscovery::handleRebootReply(QNetworkReply *reply, const QString &ipAddress)
{
    const PowerOutcome outcome = powerCommandOutcome(reply, ipAddress, RebootWords);
    // A device that says no has just answered: it is not going away, so it
    // is not left marked offline until a poll that may never come. One that
    // could not be reached stays as the reboot marked it, until a poll.
    if (!outcome.success && outcome.deviceAnswered)
        markRowOnline(ipAddress, true);
    reportActionResult(&DeviceDiscovery::rebootCompleted, ipAddress, outcome.success,
                       outcome.message);
}

void DeviceDiscovery::handleShutdownReply(QNetworkReply *reply, const QString &ipAddress)
{
    const PowerOutcome outcome = powerCommandOutcome(reply, ipAddress, ShutdownWords);
    if (!outcome.success && outcome.deviceAnswered)
        markRowOnline(ipAddress, true);
    reportActionResult(&DeviceDiscovery::shutdownCompleted, ipAddress, outcome.success,
                       outcome.message);
}

void DeviceDiscovery::handleNetworkResetReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString phrase = QLatin1String(NetworkResetBranch.failurePhrase);
    const ActionAnswer action = readActionAnswer(reply, ipAddress, NetworkResetBranch);
    bool success = false;
    QString message;
    const QJsonObject object = action.object();
    if (action.failed()) {
        message = action.message;
    } else if (object.contains(QStringLiteral("success"))) {
        const QString text = object.value(QStringLiteral("success")).toString();
        if (text.isEmpty()) {
            message = QStringLiteral("%1 for %2: Empty success message").arg(phrase, ipAddress);
            qCCritical(lcDevices) << message;
        } else {
            success = true;
            message
                = QStringLiteral("Network reset successful for device %1: %2").arg(ipAddress, text);
            qCInfo(lcDevices) << message;
        }
    } else if (object.contains(QStringLiteral("result"))) {
        if (isTrue(object, QStringLiteral("result"))) {
            success = true;
            message = QStringLiteral("Network reset successfully initiated for device %1. The "
                                     "device will restart and may have a new IP address.")
                          .arg(ipAddress);
            qCInfo(lcDevices) << message;
        } else {
            message = action.refusal();
        }
    } else {
        message = QStringLiteral("%1 for %2: Unknown response format").arg(phrase, ipAddress);
        qCCritical(lcDevices) << message;
    }
    reportActionResult(&DeviceDiscovery::networkResetCompleted, ipAddress, success, message);
}

void DeviceDiscovery::handleFactoryResetReply(QNetworkReply *reply, const QString &ipAddress)
{
    const ActionAnswer action = readActionAnswer(reply, ipAddress, FactoryResetBranch);
    const QString initiated = QStringLiteral("Factory reset successfully initiated for device %1. "
                                             "All settings have been restored to defaults.")
                                  .arg(ipAddress);
    bool success = false;
    QString message;
    const QJsonObject object = action.object();
    const QString successText = object.value(QStringLiteral("success")).toString();
    if (action.failed()) {
        message = action.message;
    } else if (action.kind == ActionAnswer::EmptyBody) {
        success = true;
        message = initiated;
        qCInfo(lcDevices) << message;
    } else if (!successText.isEmpty()) {
        success = true;
        message = QStringLiteral("Factory reset successful for device %1: %2")
                      .arg(ipAddress, successText);
        qCInfo(lcDevices) << message;
    } else if (isTrue(object, QStringLiteral("result"))) {
        success = true;
        message = initiated;
        qCInfo(lcDevices) << message;
    } else {
        message = action.refusal();
    }
    reportActionResult(&DeviceDiscovery::factoryResetCompleted, ipAddress, success, message);
}
