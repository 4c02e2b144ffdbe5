// Release channel of the astronomy application package: reading which branch
// is active, and switching it (check, install with progress polling, set the
// default). Every failure of a switch also takes the status line, which said
// the switch was under way.
#include "devicediscovery.h"
#include "devicerequest.h"
#include "requesttable.h"

#include "core/loggingcategories.h"
#include "core/timing.h"

#include <QDebug>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Abort time for every release request except the installation: the checks, the set-default step
// and each progress poll.
constexpr int ReleaseAbortMs = 10000;
// An installation downloads the whole package before the device answers.
constexpr int InstallAbortMs = 300000;
// Time between two progress polls, passed through Timing::scaled before the timer starts.
constexpr int ProgressPollMs = 2000;

// The user-facing type "stable" maps to this branch name, and "beta" maps to "master" below.
// Records and requests use the branch names, while signals and status texts use the type names.
const QString StableBranch = QStringLiteral("stable");
const QString BetaBranch = QStringLiteral("master");

// Reads the application records of the package: which branch is active and
// the version of each branch. A later record overrides an earlier one.
void parseReleaseChannels(const QJsonArray &records, QString &releaseType, QString &stableVersion,
                          QString &betaVersion)
{
    // Example: records [{stable, version "1.2", active true}, {master, current_version "1.3"}]
    // give releaseType "stable", stableVersion "1.2" and betaVersion "1.3". When no record is
    // active, releaseType keeps the value the caller passed in.
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        // Records of other applications are skipped entirely, even if their branch matches.
        if (record.value(QStringLiteral("application_id")).toString() != AstronomyApplicationId)
            continue;
        const QString branch = record.value(QStringLiteral("branch")).toString();
        QString version = record.value(QStringLiteral("version")).toString();
        // An empty or missing "version" falls back to "current_version".
        if (version.isEmpty())
            version = record.value(QStringLiteral("current_version")).toString();
        // A record without "active" counts as inactive.
        const bool active = record.value(QStringLiteral("active")).toBool(false);
        if (branch == StableBranch) {
            stableVersion = version;
            if (active)
                releaseType = QStringLiteral("stable");
        } else if (branch == BetaBranch) {
            betaVersion = version;
            if (active)
                releaseType = QStringLiteral("beta");
        }
    }
}

// The installed application records of an answer: the "payload" list of a
// successful object answer, or a bare list.
QJsonArray applicationRecords(const DeviceAnswer &answer)
{
    // A bare list is taken whatever it holds, since it carries no "result" to check.
    if (answer.document.isArray())
        return answer.document.array();
    const QJsonObject object = answer.object();
    // A "payload" that is not a list gives an empty array through toArray.
    if (answer.result() && object.contains(QStringLiteral("payload")))
        return object.value(QStringLiteral("payload")).toArray();
    // Any other answer gives no records, which the pre-switch check reads as "branch not
    // installed".
    return {};
}

// Body naming the application and branch; the install POST and the set-default PUT both send it.
QJsonObject branchBody(const QString &branch)
{
    return {{QStringLiteral("application_id"), AstronomyApplicationId},
            {QStringLiteral("branch"), branch}};
}

// The user-facing type travels as the reply property "newReleaseType". This lets the final handler
// name it in its success message, which the branch name alone could not.
DeviceRequest setDefaultRequest(const QString &releaseType, const QString &branch)
{
    return DeviceRequest::put(QStringLiteral("/api/flatpak/default"),
                              QStringLiteral("update_release_type"), branchBody(branch),
                              ReleaseAbortMs)
        .withExtra("newReleaseType", releaseType);
}

// Texts and log lines that readActionAnswer uses when reading the answer to the set-default
// request.
const ActionBranch ReleaseTypeBranch {
    "Failed to update release type",
    "Release type update response - HTTP status:",
    "Raw release type update response data:",
    DebugLine,
    VerboseDebugLine,
    CriticalLine,
};

} // namespace

void DeviceDiscovery::queryReleaseType(int deviceIndex)
{
    // An empty address means queryAddress refused the index; nothing is sent then.
    const QString ipAddress
        = queryAddress(deviceIndex, "Invalid device index for release type query:");
    if (ipAddress.isEmpty())
        return;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/flatpak/app"),
                                         QStringLiteral("get_release_type"), ReleaseAbortMs));
    qCInfo(lcDevices) << "Querying release type (flatpak apps) for device:" << ipAddress;
}

void DeviceDiscovery::handleGetReleaseTypeReply(QNetworkReply *reply, const QString &ipAddress)
{
    // Defaults that every early return still emits, so a listener always gets exactly one
    // releaseTypeReceived per reply. A failure reads as "stable" with empty versions.
    QString releaseType = QStringLiteral("stable");
    QString stableVersion;
    QString betaVersion;

    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Release type query (flatpak apps) response - HTTP status:"
                              << answer.httpStatus;
    // On a network error the body is neither logged nor parsed.
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCCritical(lcDevices) << "Network error getting flatpak apps for" << ipAddress << ":"
                              << answer.errorText;
        emit releaseTypeReceived(ipAddress, releaseType, stableVersion, betaVersion);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Raw flatpak apps response data:" << loggedDeviceText(answer.body);
    if (answer.outcome == DeviceAnswer::Unreadable) {
        qCCritical(lcDevices) << "Failed to parse flatpak apps response for" << ipAddress << ":"
                              << answer.errorText;
        emit releaseTypeReceived(ipAddress, releaseType, stableVersion, betaVersion);
        return;
    }

    // Three answer shapes are accepted: a bare list of records, or, in an object whose "result" is
    // true, a "payload" that is a list or a single string.
    if (answer.document.isArray()) {
        parseReleaseChannels(answer.document.array(), releaseType, stableVersion, betaVersion);
    } else if (answer.result() && answer.object().contains(QStringLiteral("payload"))) {
        const QJsonValue payload = answer.object().value(QStringLiteral("payload"));
        if (payload.isArray())
            parseReleaseChannels(payload.toArray(), releaseType, stableVersion, betaVersion);
        else if (payload.isString())
            releaseType = payload.toString();
    }
    qCDebug(lcDevicesVerbose) << "Determined release type for" << ipAddress << ":" << releaseType
                              << "stable:" << stableVersion << "beta:" << betaVersion;
    emit releaseTypeReceived(ipAddress, releaseType, stableVersion, betaVersion);
}

void DeviceDiscovery::updateReleaseType(int deviceIndex, const QString &releaseType)
{
    const QString ipAddress = operationAddress(deviceIndex, &DeviceDiscovery::releaseTypeUpdated);
    if (ipAddress.isEmpty())
        return;
    // Normalising first lets " Beta " pass as "beta".
    const QString type = releaseType.simplified().toLower();
    // An unknown type fails at once, before any status text is set or request sent.
    if (type != QLatin1String("stable") && type != QLatin1String("beta")) {
        emit releaseTypeUpdated(ipAddress, false,
                                QStringLiteral("Invalid release type. Must be 'stable' or 'beta'"));
        return;
    }
    const QString branch = type == QLatin1String("stable") ? StableBranch : BetaBranch;

    // The status line now reports a switch under way. Every later failure goes through
    // reportActionResult.
    setStatusText(
        QStringLiteral("Checking flatpak apps for %1 to switch to %2...").arg(ipAddress, type));
    // The target type and branch ride on the request as extras. Each step of the chain reads them
    // back from its reply rather than from shared state.
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/flatpak/app"),
                                         QStringLiteral("check_before_release_update"),
                                         ReleaseAbortMs)
                          .withExtra("targetReleaseType", type)
                          .withExtra("flatpakBranch", branch));
}

void DeviceDiscovery::handleCheckBeforeReleaseUpdateReply(QNetworkReply *reply,
                                                          const QString &ipAddress)
{
    // These were set with withExtra in updateReleaseType; the install request passes them on
    // again.
    const QString releaseType = reply->property("targetReleaseType").toString();
    const QString branch = reply->property("flatpakBranch").toString();
    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Check before release update response - HTTP status:"
                              << answer.httpStatus;
    // A network error ends the switch. Unlike the unreadable case below, it does not lead to an
    // install.
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCCritical(lcDevices) << "Network error checking flatpak apps for" << ipAddress << ":"
                              << answer.errorText;
        reportActionResult(&DeviceDiscovery::releaseTypeUpdated, ipAddress, false,
                           QStringLiteral("Failed to check installed flatpak apps: ")
                               + answer.errorText);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Raw flatpak apps response for update check:"
                              << loggedDeviceText(answer.body);

    bool installed = false;
    const QJsonArray records = applicationRecords(answer);
    // Only a record of this application on the target branch counts. The same application on the
    // other branch means the target is not installed.
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("application_id")).toString() == AstronomyApplicationId
            && record.value(QStringLiteral("branch")).toString() == branch) {
            installed = true;
            break;
        }
    }

    // An installed branch skips the install and progress polling and goes straight to setting the
    // default.
    if (installed) {
        qCDebug(lcDevicesVerbose) << "Branch" << branch << "already installed for" << ipAddress
                                  << "- setting as active";
        sendDeviceRequest(ipAddress, setDefaultRequest(releaseType, branch));
        return;
    }
    // An answer that cannot be read says nothing about the branch: installing
    // it is the way forward.
    qCDebug(lcDevicesVerbose) << "Branch" << branch << "not installed for" << ipAddress
                              << "- installing";
    setStatusText(QStringLiteral("Installing %1 release for %2...").arg(releaseType, ipAddress));
    // The install request gets the long abort time and carries the same two extras on to its
    // reply.
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(QStringLiteral("/api/flatpak/app"),
                                          QStringLiteral("install_flatpak_app"), branchBody(branch),
                                          InstallAbortMs)
                          .withExtra("targetReleaseType", releaseType)
                          .withExtra("flatpakBranch", branch));
}

void DeviceDiscovery::handleInstallFlatpakAppReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString releaseType = reply->property("targetReleaseType").toString();
    const QString branch = reply->property("flatpakBranch").toString();
    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Install flatpak app response - HTTP status:" << answer.httpStatus;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        reportActionResult(&DeviceDiscovery::releaseTypeUpdated, ipAddress, false,
                           QStringLiteral("Network error installing flatpak app: ")
                               + answer.errorText);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Raw install flatpak app response:"
                              << loggedDeviceText(answer.body);
    // A bare list or an unreadable body is treated as failure here, unlike in the pre-switch
    // check.
    if (!answer.isObject()) {
        reportActionResult(&DeviceDiscovery::releaseTypeUpdated, ipAddress, false,
                           QStringLiteral("Invalid response from flatpak install"));
        return;
    }
    if (!answer.result()) {
        reportActionResult(&DeviceDiscovery::releaseTypeUpdated, ipAddress, false,
                           QStringLiteral("Failed to start flatpak installation"));
        return;
    }
    // If the device has left the list by now, no poll is set up and no result is reported.
    if (rowOfAddress(ipAddress) < 0)
        return;

    // One poll per device: a new installation replaces the one tracked so far.
    endTimer(m_flatpakProgressTimers.take(ipAddress));
    // Parented to this object, so it cannot outlive the discovery object even if endTimer never
    // runs for it.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("flatpak_progress_") + ipAddress);
    // The poll looks the device up by its address each time, so rows that
    // move or go meanwhile never turn it onto another device; a device no
    // longer listed answers nothing.
    connect(timer, &QTimer::timeout, this, [this, ipAddress] {
        const int row = rowOfAddress(ipAddress);
        if (row >= 0)
            checkFlatpakProgress(row);
        else
            m_progressWatch->record(ProgressWatch::ChannelInstall, ipAddress, false, 0);
    });
    timer->start(Timing::scaled(ProgressPollMs));
    // The timer and the pending change are both keyed by address. The pending entry is what
    // handleFlatpakProgressReply tests to decide whether an installation is still running.
    m_flatpakProgressTimers.insert(ipAddress, timer);
    m_pendingReleaseChanges.insert(ipAddress, {releaseType, branch});
    // The progress watch receives a callback that fails the install through failChannelInstall,
    // the same path a status "Error" takes.
    m_progressWatch->start(
        ProgressWatch::ChannelInstall, ipAddress,
        [this, ipAddress](const QString &reason) { failChannelInstall(ipAddress, reason); });

    qCDebug(lcDevicesVerbose) << "Flatpak installation started for" << ipAddress
                              << "- tracking progress";
    // Listeners see 0% immediately, before the first poll answers.
    emit flatpakProgressReceived(ipAddress, 0, QStringLiteral("installing"),
                                 QStringLiteral("Installation started..."));
}

void DeviceDiscovery::checkFlatpakProgress(int deviceIndex)
{
    // Guards an index that came straight from a caller as well as one from the poll lambda.
    if (deviceIndex < 0 || deviceIndex >= m_devices.size())
        return;
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    if (ipAddress.isEmpty())
        return;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/flatpak/app/progress"),
                                         QStringLiteral("flatpak_progress"), ReleaseAbortMs));
}

void DeviceDiscovery::handleFlatpakProgressReply(QNetworkReply *reply, const QString &ipAddress)
{
    // Polls overlap on a slow device: an answer that arrives after the
    // installation has ended belongs to nothing any more.
    if (!m_pendingReleaseChanges.contains(ipAddress))
        return;
    const DeviceAnswer answer = readDeviceAnswer(reply);
    // A failed poll does not end the installation; it is recorded as a poll with no progress, and
    // the timer keeps running.
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCDebug(lcDevices) << "Flatpak progress check failed for" << ipAddress << ":"
                           << answer.errorText;
        m_progressWatch->record(ProgressWatch::ChannelInstall, ipAddress, false, 0);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Flatpak progress response:" << loggedDeviceText(answer.body);
    // An answer that does not say "result" true tells nothing about the
    // installation, whatever its words: only a status "Error" ends it.
    const QJsonObject object = answer.object();
    if (!answer.result() || !object.contains(QStringLiteral("payload"))) {
        m_progressWatch->record(ProgressWatch::ChannelInstall, ipAddress, false, 0);
        return;
    }

    // A payload that is not an object reads as empty, so status and message are empty and nothing
    // ends.
    const QJsonObject payload = object.value(QStringLiteral("payload")).toObject();
    const int progress
        = static_cast<int>(progressPercent(payload.value(QStringLiteral("progress"))));
    const QString status = payload.value(QStringLiteral("status")).toString();
    const QString message = payload.value(QStringLiteral("message")).toString();
    emit flatpakProgressReceived(ipAddress, progress, status, message);

    // Example: status "Success" with progress 99 is not success, and neither is "Running" at 100.
    // A message such as "App installed successfully" counts at any progress.
    const bool succeeded = (status == QLatin1String("Success") && progress == 100)
        || message.contains(QLatin1String("installed successfully"));
    if (succeeded) {
        // Polling stops before the pending entry is taken out. A poll answer still in flight then
        // meets the guard at the top and is dropped.
        endChannelInstall(ipAddress);
        const auto [releaseType, branch] = m_pendingReleaseChanges.take(ipAddress);
        qCDebug(lcDevicesVerbose) << "Flatpak installation completed for" << ipAddress
                                  << "- setting active branch";
        // flatpakInstallCompleted is emitted before the set-default answer arrives;
        // releaseTypeUpdated follows later from handleUpdateReleaseTypeReply.
        sendDeviceRequest(ipAddress, setDefaultRequest(releaseType, branch));
        emit flatpakInstallCompleted(ipAddress, true,
                                     QStringLiteral("Installation completed successfully"));
    } else if (status == QLatin1String("Error")) {
        failChannelInstall(ipAddress, message);
    } else {
        // Any other status is recorded along with whether the payload carried a progress field at
        // all, so a missing field is told apart from a real 0.
        m_progressWatch->record(ProgressWatch::ChannelInstall, ipAddress,
                                payload.contains(QStringLiteral("progress")), progress);
    }
}

// Stops the poll timer and the progress watch but leaves the pending change in place. Each caller
// takes it out itself, by take on success or by remove on failure.
void DeviceDiscovery::endChannelInstall(const QString &ipAddress)
{
    endTimer(m_flatpakProgressTimers.take(ipAddress));
    m_progressWatch->stop(ProgressWatch::ChannelInstall, ipAddress);
}

// Reached both from a status "Error" and from the progress watch callback.
void DeviceDiscovery::failChannelInstall(const QString &ipAddress, const QString &message)
{
    endChannelInstall(ipAddress);
    m_pendingReleaseChanges.remove(ipAddress);
    // An empty message falls back to a default text for the install signal. The releaseTypeUpdated
    // text gets only the prefix.
    emit flatpakInstallCompleted(
        ipAddress, false, message.isEmpty() ? QStringLiteral("Installation failed") : message);
    reportActionResult(&DeviceDiscovery::releaseTypeUpdated, ipAddress, false,
                       QStringLiteral("Installation failed: ") + message);
}

// Last step of both paths, whether the branch was already installed or installed just now.
void DeviceDiscovery::handleUpdateReleaseTypeReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString newReleaseType = reply->property("newReleaseType").toString();
    const ActionAnswer action = readActionAnswer(reply, ipAddress, ReleaseTypeBranch);
    bool success = false;
    QString message;
    // Three outcomes: the answer could not be used, the device accepted the change ("result"
    // true), or the device refused it with its own reason.
    if (action.failed()) {
        message = action.message;
    } else if (action.answer.result()) {
        message = QStringLiteral("Release type successfully updated to '%1' for device %2.")
                      .arg(newReleaseType, ipAddress);
        qCInfo(lcDevices) << message;
        success = true;
    } else {
        message = action.refusal();
    }
    // One report covers all three outcomes, so the status line set when the switch began is
    // replaced either way.
    reportActionResult(&DeviceDiscovery::releaseTypeUpdated, ipAddress, success, message);
}

void DeviceDiscovery::cancelFlatpakOperation(int deviceIndex)
{
    qCDebug(lcDevicesVerbose) << "Cancelling flatpak operation for device index:" << deviceIndex;
}
