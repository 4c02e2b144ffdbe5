// Software updates: the update check, the full update with its progress
// monitor, the delta update with its progress and final state, and the
// rollback to an earlier version.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"
#include "core/timing.h"

#include <QDebug>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int CheckAbortMs = 30000;
constexpr int MonitorIntervalMs = 2000;
constexpr int DeltaApplyAbortMs = 30000;
constexpr int DeltaStatusAbortMs = 10000;
constexpr int RollbackAbortMs = 30000;
// From here on the settings page takes a full update as done.
constexpr double FullUpdateDone = 99.9;
// The progress polls share one request per device; a device that drops one
// must not stop every later poll, so the shared request ends after this. That
// is the program's own limit, not a lost connection: the poll counts as one
// the device left unanswered, and the progress watch ends an update whose
// device stays quiet.
constexpr int ProgressAbortMs = 10000;
// The start has no abort interval (the device may prepare the update before
// it answers), but a device that drips its answer never trips the stall
// bound and would keep the update's card up for ever: the whole answer gets
// as long as the progress watch gives a device without a readable answer.
constexpr int StartDeadlineMs = ProgressWatch::StallMs;

const QString ProgressPath = QStringLiteral("/api/software/progress");

// The delta update description the settings page starts a delta update from.
// The change log holds the lines the answer's reading kept (its entry in
// requesttable_manager.cpp); `listed` is how many the device sent, which the
// offer card counts.
QVariantMap deltaDescription(const QJsonObject &metadata, qsizetype listed)
{
    QStringList changelog;
    const QJsonArray lines = metadata.value(QStringLiteral("changelog")).toArray();
    for (const QJsonValue &line : lines)
        changelog << line.toString();
    return {
        {QStringLiteral("changelog_omitted"), static_cast<int>(listed - lines.size())},
        {QStringLiteral("available"), true},
        {QStringLiteral("current_version"),
         metadata.value(QStringLiteral("current_version")).toString()},
        {QStringLiteral("target_version"),
         metadata.value(QStringLiteral("target_version")).toString()},
        {QStringLiteral("size_mb"), metadata.value(QStringLiteral("size_mb")).toDouble(0)},
        {QStringLiteral("release_title"),
         metadata.value(QStringLiteral("release_title")).toString()},
        {QStringLiteral("release_date"), metadata.value(QStringLiteral("release_date")).toString()},
        {QStringLiteral("changelog"), changelog},
    };
}

// A progress answer that says where the device is; any other answer leaves
// the device as quiet as no answer does.
bool hasProgress(const DeviceAnswer &answer)
{
    return answer.isObject() && answer.object().contains(QStringLiteral("progress"));
}

// A shared poll still on its way.
bool isRunning(const QPointer<QNetworkReply> &reply)
{
    return reply && reply->isRunning();
}

} // namespace

void DeviceDiscovery::checkForSoftwareUpdates(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount())
        return;
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    const QString refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit softwareUpdateCheckCompleted(ipAddress, false, false, refusal, false, QVariantMap());
        return;
    }
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::get(QStringLiteral("/api/software/upgradable?force_check=true"),
                           QStringLiteral("software_upgradable_check"), CheckAbortMs)
            .withHeaders(DeviceRequest::Headers::UpdateFamily));
}

void DeviceDiscovery::handleSoftwareUpgradableCheckReply(QNetworkReply *reply,
                                                         const QString &ipAddress)
{
    const UpdateCheck check = readUpdateCheck(readDeviceAnswer(reply));
    emit softwareUpdateCheckCompleted(ipAddress, check.success, check.isUpgradable, check.message,
                                      check.hasDelta, check.description);
}

DeviceDiscovery::UpdateCheck DeviceDiscovery::readUpdateCheck(const DeviceAnswer &answer)
{
    UpdateCheck check;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        check.message = answer.errorText;
        qCCritical(lcDevices) << "Software update check failed:" << check.message;
        return check;
    }
    const QJsonObject object = answer.object();
    qCDebug(lcDevicesVerbose) << "Software upgradable check response:"
                              << loggedDeviceText(
                                     QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (answer.result() && object.contains(QStringLiteral("payload"))) {
        const QJsonObject payload = object.value(QStringLiteral("payload")).toObject();
        check.isUpgradable = payload.value(QStringLiteral("upgradable")).toBool(false);
        check.success = true;
        const QJsonValue metadata = payload.value(QStringLiteral("delta_metadata"));
        if (metadata.isObject()
            && metadata.toObject().value(QStringLiteral("available")).toBool(false)) {
            const QString changelog = QStringLiteral("/payload/delta_metadata/changelog");
            check.description = deltaDescription(
                metadata.toObject(),
                answer.sent(
                    changelog,
                    metadata.toObject().value(QStringLiteral("changelog")).toArray().size()));
            check.hasDelta = true;
            check.message = QStringLiteral("Delta update available");
            qCDebug(lcDevicesVerbose) << "Delta update available:" << check.description;
        } else {
            check.message = check.isUpgradable ? QStringLiteral("Software update available")
                                               : QStringLiteral("Software is up to date");
        }
    } else {
        check.message = QStringLiteral("Invalid API response format");
    }
    return check;
}

void DeviceDiscovery::startSoftwareUpdate(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount())
        return;
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    const QString refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit softwareUpdateStarted(ipAddress, false, refusal);
        return;
    }
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/software/upgrade"),
                                         QStringLiteral("software_upgrade"), DeviceRequest::NoAbort)
                          .withDeadline(StartDeadlineMs)
                          .withHeaders(DeviceRequest::Headers::UpdateFamily)
                          .uncounted());
}

void DeviceDiscovery::onSoftwareUpdateStartReply(QNetworkReply *reply, const QString &ipAddress)
{
    bool success = false;
    QString message;

    const DeviceAnswer answer = readDeviceAnswer(reply);
    if (answer.outcome == DeviceAnswer::NetworkError) {
        message = answer.errorText;
    } else {
        qCDebug(lcDevices) << "Raw software update start response:"
                           << loggedDeviceText(answer.body);
        if (!answer.isObject()) {
            message = QStringLiteral("Invalid response format from server");
        } else {
            const QJsonObject object = answer.object();
            qCDebug(lcDevices) << "Parsed update start JSON:"
                               << loggedDeviceText(
                                      QJsonDocument(object).toJson(QJsonDocument::Compact));
            if (object.contains(QStringLiteral("result"))) {
                success = answer.result();
                const QString status = object.value(QStringLiteral("upgrade")).toString();
                if (!status.isEmpty())
                    message = QStringLiteral("Software upgrade %1").arg(status);
                else
                    message = success ? QStringLiteral("Software upgrade started successfully")
                                      : QStringLiteral("Failed to start software upgrade");
                qCDebug(lcDevices) << "Upgrade started:" << success << "Status:" << status;
            } else {
                message = QStringLiteral(
                    "Invalid response format from server - missing 'result' field");
                qCWarning(lcDevices) << message;
            }
        }
    }
    qCDebug(lcDevices) << "startSoftwareUpdate:" << ipAddress << success << message;
    emit softwareUpdateStarted(ipAddress, success, message);
    if (!success)
        return;

    qCDebug(lcDevices) << "Setting up progress monitoring timer for" << ipAddress;
    endTimer(m_softwareUpdateTimers.take(ipAddress));
    m_progressWatch->start(
        ProgressWatch::FullUpdate, ipAddress, [this, ipAddress](const QString &reason) {
            endSoftwareUpdateMonitor(ipAddress);
            failSoftwareUpdate(ipAddress,
                               QStringLiteral("Software update failed: %1.").arg(reason));
        });
    auto *monitor = new QTimer(this);
    m_softwareUpdateTimers.insert(ipAddress, monitor);
    connect(monitor, &QTimer::timeout, this, [this, ipAddress] {
        // The monitor follows the address: rows shift when devices are
        // removed, and another device may hold the row the update began on.
        // A device no longer listed answers nothing.
        if (rowOfAddress(ipAddress) >= 0)
            sendSoftwareProgressRequest(ipAddress);
        else
            m_progressWatch->record(ProgressWatch::FullUpdate, ipAddress, false, 0);
    });
    monitor->start(Timing::scaled(MonitorIntervalMs));
    qCDebug(lcDevices) << "Progress monitoring started for" << ipAddress;
}

void DeviceDiscovery::checkSoftwareUpdateProgress(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount())
        return;
    sendSoftwareProgressRequest(m_devices.at(deviceIndex).ipAddress());
}

void DeviceDiscovery::sendSoftwareProgressRequest(const QString &ipAddress)
{
    // The page and the monitor both poll; while one request runs, its answer
    // serves both.
    if (isRunning(m_softwareProgressReplies.value(ipAddress)))
        return;
    QNetworkReply *reply = sendDeviceRequest(
        ipAddress,
        DeviceRequest::get(ProgressPath, QStringLiteral("software_progress"), ProgressAbortMs)
            .withHeaders(DeviceRequest::Headers::UpdateFamily)
            .uncounted());
    if (reply)
        m_softwareProgressReplies.insert(ipAddress, reply);
}

void DeviceDiscovery::onSoftwareProgressReply(QNetworkReply *reply, const QString &ipAddress)
{
    if (m_softwareProgressReplies.value(ipAddress) == reply)
        m_softwareProgressReplies.remove(ipAddress);

    const DeviceAnswer answer = readDeviceAnswer(reply);
    if (answer.refused()) {
        // The device says the update failed: that ends it, whatever its
        // progress figure, in the device's own words.
        const QString said = answer.progressRefusalReason();
        endSoftwareUpdateMonitor(ipAddress);
        failSoftwareUpdate(ipAddress, QStringLiteral("Software update failed: %1").arg(said));
    } else if (answer.timedOut) {
        // A device busy with its update may be slow to answer.
        if (m_softwareUpdateTimers.contains(ipAddress))
            m_progressWatch->record(ProgressWatch::FullUpdate, ipAddress, false, 0);
    } else if (answer.outcome != DeviceAnswer::NetworkError) {
        const double progress = progressPercent(answer.object().value(QStringLiteral("progress")));
        emit softwareUpdateProgressReceived(ipAddress, progress);
        if (progress >= FullUpdateDone) {
            if (endSoftwareUpdateMonitor(ipAddress))
                setOutcomeStatus(ipAddress,
                                 QStringLiteral("Software update completed successfully!"));
            return;
        }
        if (m_softwareUpdateTimers.contains(ipAddress))
            m_progressWatch->record(ProgressWatch::FullUpdate, ipAddress, hasProgress(answer),
                                    progress);
    } else if (endSoftwareUpdateMonitor(ipAddress)) {
        emit softwareUpdateTimedOut(ipAddress);
        setOutcomeStatus(ipAddress,
                         QStringLiteral("Software update timed out or connection lost."));
    }
}

void DeviceDiscovery::failSoftwareUpdate(const QString &ipAddress, const QString &message)
{
    qCWarning(lcDevices) << loggedDeviceText(message) << ipAddress;
    emit softwareUpdateFailed(ipAddress, message);
    setOutcomeStatus(ipAddress, message);
}

bool DeviceDiscovery::endSoftwareUpdateMonitor(const QString &ipAddress)
{
    m_progressWatch->stop(ProgressWatch::FullUpdate, ipAddress);
    return endTimer(m_softwareUpdateTimers.take(ipAddress));
}

void DeviceDiscovery::applyDeltaUpdate(int deviceIndex, const QString &targetVersion)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount())
        return;
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    const QString refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit deltaUpdateStarted(ipAddress, false, refusal);
        return;
    }
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(QStringLiteral("/api/software/delta/apply"),
                                          QStringLiteral("delta_apply"),
                                          {{QStringLiteral("target_version"), targetVersion}},
                                          DeltaApplyAbortMs)
                          .withHeaders(DeviceRequest::Headers::UpdateFamily));
}

void DeviceDiscovery::handleDeltaApplyReply(QNetworkReply *reply, const QString &ipAddress)
{
    bool success = false;
    QString message;

    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Delta apply response - HTTP status:" << answer.httpStatus;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        message = QStringLiteral("Network error: %1").arg(answer.errorText);
        qCCritical(lcDevices) << "Delta apply network error:" << message;
    } else {
        qCDebug(lcDevices) << "Raw delta apply response:" << loggedDeviceText(answer.body);
        const QJsonObject object = answer.object();
        success = answer.result();
        // The device's own words are passed on unchanged: the page looks
        // for "pending_reboot" in them.
        const QJsonValue payload = object.value(QStringLiteral("payload"));
        if (object.contains(QStringLiteral("message"))
            && !object.value(QStringLiteral("message")).isNull()) {
            message = object.value(QStringLiteral("message")).toString();
        } else if (object.contains(QStringLiteral("error"))) {
            message = object.value(QStringLiteral("error")).toString();
        } else if (payload.isObject()) {
            const QJsonObject details = payload.toObject();
            if (details.contains(QStringLiteral("message")))
                message = details.value(QStringLiteral("message")).toString();
            if (details.contains(QStringLiteral("error")))
                message = details.value(QStringLiteral("error")).toString();
        }
        if (message.isEmpty())
            message = success ? QStringLiteral("Delta update started")
                              : QStringLiteral("Failed to start delta update (no error details)");
        qCDebug(lcDevicesVerbose) << "Delta apply - success:" << success << "message:" << message;
    }
    if (success)
        m_progressWatch->start(
            ProgressWatch::DeltaUpdate, ipAddress, [this, ipAddress](const QString &reason) {
                failDeltaUpdate(ipAddress, QStringLiteral("Update failed: %1.").arg(reason));
            });
    emit deltaUpdateStarted(ipAddress, success, message);
}

void DeviceDiscovery::failDeltaUpdate(const QString &ipAddress, const QString &message)
{
    m_progressWatch->stop(ProgressWatch::DeltaUpdate, ipAddress);
    qCWarning(lcDevices) << loggedDeviceText(message) << ipAddress;
    emit deltaUpdateFailed(ipAddress, message);
    setOutcomeStatus(ipAddress, message);
}

void DeviceDiscovery::checkDeltaProgress(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount())
        return;
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    if (isRunning(m_deltaProgressReplies.value(ipAddress)))
        return;
    QNetworkReply *reply = sendDeviceRequest(
        ipAddress,
        DeviceRequest::get(ProgressPath, QStringLiteral("delta_progress"), ProgressAbortMs)
            .withHeaders(DeviceRequest::Headers::None));
    if (reply)
        m_deltaProgressReplies.insert(ipAddress, reply);
}

void DeviceDiscovery::handleDeltaProgressReply(QNetworkReply *reply, const QString &ipAddress)
{
    if (m_deltaProgressReplies.value(ipAddress) == reply)
        m_deltaProgressReplies.remove(ipAddress);

    int progress = 0;
    QString message;
    const DeviceAnswer answer = readDeviceAnswer(reply);
    if (answer.refused()) {
        // The device says the update failed, whatever its progress figure:
        // that ends it in the device's own words, and never as a download
        // that reached its end.
        const QString said = answer.progressRefusalReason();
        failDeltaUpdate(ipAddress, QStringLiteral("Update failed: %1").arg(said));
        return;
    }
    if (answer.outcome != DeviceAnswer::NetworkError) {
        const QJsonObject object = answer.object();
        // Halves round away from zero.
        progress = static_cast<int>(
            std::lround(progressPercent(object.value(QStringLiteral("progress")))));
        const QJsonValue payload = object.value(QStringLiteral("payload"));
        if (payload.isObject())
            message = payload.toObject().value(QStringLiteral("message")).toString();
    }
    emit deltaUpdateProgressReceived(ipAddress, progress, message);
    // Polled by the settings page while the update it started runs; the
    // update ends when its device stays quiet or its progress does not move.
    if (progress >= 100)
        m_progressWatch->stop(ProgressWatch::DeltaUpdate, ipAddress);
    else
        m_progressWatch->record(ProgressWatch::DeltaUpdate, ipAddress, hasProgress(answer),
                                progress);
}

void DeviceDiscovery::checkDeltaStatus(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount())
        return;
    sendDeviceRequest(m_devices.at(deviceIndex).ipAddress(),
                      DeviceRequest::get(QStringLiteral("/api/software/delta/status"),
                                         QStringLiteral("delta_status"), DeltaStatusAbortMs)
                          .withHeaders(DeviceRequest::Headers::None));
}

void DeviceDiscovery::handleDeltaStatusReply(QNetworkReply *reply, const QString &ipAddress)
{
    bool pendingReboot = false;
    QString state;
    const DeviceAnswer answer = readDeviceAnswer(reply);
    if (answer.result() && answer.object().contains(QStringLiteral("payload"))) {
        const QJsonObject payload = answer.object().value(QStringLiteral("payload")).toObject();
        pendingReboot = payload.value(QStringLiteral("pending_reboot")).toBool(false);
        state = payload.value(QStringLiteral("state")).toString();
    }
    emit deltaStatusReceived(ipAddress, pendingReboot, state);
    // Read at the end of a delta update: its outcome, in the settings page's
    // words.
    if (pendingReboot)
        setOutcomeStatus(ipAddress, QStringLiteral("The update has been downloaded successfully."));
    else if (state == QLatin1String("idle") || state == QLatin1String("completed"))
        setOutcomeStatus(ipAddress, QStringLiteral("Update completed successfully!"));
    else if (state.isEmpty())
        setOutcomeStatus(
            ipAddress,
            QStringLiteral("The update's final state could not be read from the device."));
    else
        setOutcomeStatus(ipAddress, QStringLiteral("The update ended in state '%1'.").arg(state));
}

void DeviceDiscovery::applyRollback(int deviceIndex, const QString &targetVersion)
{
    if (deviceIndex < 0 || deviceIndex >= rowCount()) {
        emit rollbackApplyCompleted(QString(), false, QStringLiteral("Invalid device index"));
        return;
    }
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    if (targetVersion.isEmpty()) {
        emit rollbackApplyCompleted(ipAddress, false,
                                    QStringLiteral("Target version not specified"));
        return;
    }
    const QString refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit rollbackApplyCompleted(ipAddress, false, refusal);
        return;
    }

    qCInfo(lcDevices) << "Applying rollback to version" << targetVersion << "for device"
                      << ipAddress;
    // The dialog that asked may be gone when the answer comes (the user can
    // leave it for the list): the status line says what runs, and then how
    // it ended.
    setStatusText(
        QStringLiteral("Preparing rollback to %1 for device %2...").arg(targetVersion, ipAddress));
    const QString path = QStringLiteral("/api/software/delta/rollback");
    const QJsonObject body {{QStringLiteral("target_version"), targetVersion}};
    qCDebug(lcDevicesVerbose) << "Rollback request URL:" << deviceApiUrl(ipAddress, path);
    qCDebug(lcDevicesVerbose) << "Rollback request payload:"
                              << QJsonDocument(body).toJson(QJsonDocument::Indented);
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(path, QStringLiteral("rollback_apply"), body, RollbackAbortMs)
            .withHeaders(DeviceRequest::Headers::Rollback)
            .withExtra("targetVersion", targetVersion)
            .withAbortWarning(QStringLiteral("Rollback request timed out")));
}

void DeviceDiscovery::handleRollbackApplyReply(QNetworkReply *reply, const QString &ipAddress)
{
    // From the reply, not from the row: two rollbacks in flight each report
    // their own version.
    const QString targetVersion = reply->property("targetVersion").toString();
    bool success = false;
    QString message;

    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Rollback apply response - HTTP status:" << answer.httpStatus;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        message = QStringLiteral("Network error: %1").arg(answer.errorText);
        qCCritical(lcDevices) << "Rollback apply network error:" << message;
        if (answer.httpStatus != 0)
            message += QStringLiteral(" (HTTP %1)").arg(answer.httpStatus);
    } else {
        qCDebug(lcDevicesVerbose) << "Raw rollback apply response:"
                                  << loggedDeviceText(answer.body);
        if (!answer.isObject()) {
            message = QStringLiteral("Invalid response from server");
            qCCritical(lcDevices) << "Rollback apply: Invalid JSON response";
        } else {
            success = answer.result();
            message = answer.object().value(QStringLiteral("message")).toString();
            if (success) {
                qCInfo(lcDevices) << "Rollback prepared successfully:" << message;
                if (message.isEmpty())
                    message = QStringLiteral("Rollback to %1 prepared. Please reboot.")
                                  .arg(targetVersion);
            } else {
                if (message.isEmpty())
                    message = QStringLiteral("Failed to prepare rollback");
                qCCritical(lcDevices) << "Rollback failed:" << message;
            }
        }
    }
    reportActionResult(&DeviceDiscovery::rollbackApplyCompleted, ipAddress, success, message);
}
