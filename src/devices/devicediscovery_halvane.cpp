// Web-service reset: a chain of requests that resets the device's web service
// on port 3000, restarts it through the management service, has it regenerate
// its images and follows the regeneration to its end. The chain ends in one
// halvaneResetCompleted.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"
#include "core/timing.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

constexpr int ResetAbortMs = 15000;
constexpr int RestartAbortMs = 15000;
constexpr int RegenerationAbortMs = 30000;
constexpr int ProgressAbortMs = 10000;
// The restarted service needs a moment before it takes the next request.
constexpr int SettleMs = 3000;
constexpr int PollIntervalMs = 2000;

const QString ResetPath = QStringLiteral("/reset");
const QString ServicePath = QStringLiteral("/api/service");
const QString GeneratePath = QStringLiteral("/generate");
const QString ProgressPath = QStringLiteral("/generate/progress");

const ActionBranch ResetBranch {
    "Initial Halvane reset failed",
    "Halvane reset phase 0 response - HTTP status:",
    "Raw Halvane reset phase 0 response data:",
    VerboseDebugLine,
    VerboseDebugLine,
    CriticalLine,
};

const ActionBranch RestartBranch {
    "Failed to reset Halvane",
    "Halvane reset phase 1 response - HTTP status:",
    "Raw Halvane reset phase 1 response data:",
    CriticalLine,
    VerboseDebugLine,
    CriticalLine,
};

// Runs a later step of the chain once, after `delayMs`, on a single-shot
// timer of the manager named after the step: it goes with the manager, and
// its shipped delay can be read off it.
void runLater(DeviceDiscovery *manager, const QString &name, int delayMs,
              std::function<void()> step)
{
    auto *timer = new QTimer(manager);
    timer->setObjectName(name);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, manager, [timer, step = std::move(step)] {
        timer->deleteLater();
        step();
    });
    timer->start(Timing::scaled(delayMs));
}

// The regeneration has not run: the web service answered with a network
// error (`reason` its text) or said no (`reason` its own words).
QString regenerationFailure(const QString &ipAddress, const QString &reason)
{
    const QString message
        = QStringLiteral(
              "Halvane reset failed for device %1: Image regeneration encountered issues: %2")
              .arg(ipAddress, reason);
    qCWarning(lcDevices) << message;
    return message;
}

// A whole percentage: a figure that is not a whole number counts as 0.
int wholePercent(const QJsonValue &value)
{
    const double number = value.toDouble();
    return number == std::floor(number) ? static_cast<int>(progressPercent(value)) : 0;
}

} // namespace

void DeviceDiscovery::resetHalvane(int deviceIndex)
{
    const QString ipAddress
        = operationAddress(deviceIndex, &DeviceDiscovery::halvaneResetCompleted);
    if (ipAddress.isEmpty())
        return;
    setStatusText(QStringLiteral("Initiating Halvane reset for device %1...").arg(ipAddress));
    qCDebug(lcDevicesVerbose) << "Making initial Halvane reset request to:"
                              << deviceUrl(ipAddress, DeviceRequest::WebPort, ResetPath);
    sendDeviceRequest(ipAddress,
                      DeviceRequest::getWithEmptyBody(
                          ResetPath, QStringLiteral("halvane_reset_phase0"), ResetAbortMs)
                          .onPort(DeviceRequest::WebPort));
}

void DeviceDiscovery::handleHalvaneResetPhase0Reply(QNetworkReply *reply, const QString &ipAddress)
{
    const ActionAnswer action = readActionAnswer(reply, ipAddress, ResetBranch);
    if (action.failed() || !action.answer.result()) {
        reportActionResult(&DeviceDiscovery::halvaneResetCompleted, ipAddress, false,
                           action.failed() ? action.message : action.refusal());
        return;
    }

    qCInfo(lcDevices)
        << QStringLiteral("Initial Halvane reset successful for device %1. Restarting service...")
               .arg(ipAddress);
    const QJsonObject body {{QStringLiteral("operation"), QStringLiteral("restart")},
                            {QStringLiteral("service"), QStringLiteral("halvane")}};
    qCDebug(lcDevicesVerbose) << "Making Halvane service restart request to:"
                              << deviceApiUrl(ipAddress, ServicePath);
    qCDebug(lcDevicesVerbose) << "JSON payload:"
                              << QJsonDocument(body).toJson(QJsonDocument::Indented);
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(ServicePath, QStringLiteral("halvane_reset_phase1"), body,
                                          RestartAbortMs));
}

void DeviceDiscovery::handleHalvaneResetPhase1Reply(QNetworkReply *reply, const QString &ipAddress)
{
    const ActionAnswer action = readActionAnswer(reply, ipAddress, RestartBranch);
    if (action.failed() || !action.answer.result()) {
        reportActionResult(&DeviceDiscovery::halvaneResetCompleted, ipAddress, false,
                           action.failed() ? action.message : action.refusal());
        return;
    }

    qCInfo(lcDevices) << QStringLiteral(
                             "Halvane service restarted successfully for device %1. Starting "
                             "image regeneration...")
                             .arg(ipAddress);
    runLater(this, QStringLiteral("halvane_restart_settle_") + ipAddress, SettleMs,
             [this, ipAddress] { triggerImageRegeneration(ipAddress); });
}

void DeviceDiscovery::triggerImageRegeneration(const QString &ipAddress)
{
    setStatusText(
        QStringLiteral("Triggering Halvane image regeneration for device %1...").arg(ipAddress));
    qCDebug(lcDevicesVerbose) << "Making Halvane image regeneration request to:"
                              << deviceUrl(ipAddress, DeviceRequest::WebPort, GeneratePath);
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(GeneratePath, QStringLiteral("halvane_reset_phase2"),
                                         RegenerationAbortMs)
                          .onPort(DeviceRequest::WebPort));
}

void DeviceDiscovery::handleHalvaneResetPhase2Reply(QNetworkReply *reply, const QString &ipAddress)
{
    // Any answer without a network error means the regeneration runs, unless
    // the service says no; its body says nothing more.
    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose)
        << "Halvane reset phase 2 (image regeneration) response - HTTP status:"
        << answer.httpStatus;
    if (answer.outcome == DeviceAnswer::NetworkError || answer.refused()) {
        const QString reason = answer.outcome == DeviceAnswer::NetworkError
            ? answer.errorText
            : answer.refusalReason();
        reportActionResult(&DeviceDiscovery::halvaneResetCompleted, ipAddress, false,
                           regenerationFailure(ipAddress, reason));
        return;
    }
    qCDebug(lcDevicesVerbose)
        << QStringLiteral("Halvane image regeneration initiated for device %1. Polling progress...")
               .arg(ipAddress);
    emit halvaneRegenerationProgressReceived(ipAddress, 5,
                                             QStringLiteral("Starting regeneration..."), true);
    watchRegeneration(ipAddress);
    scheduleRegenerationPoll(ipAddress, SettleMs);
}

void DeviceDiscovery::watchRegeneration(const QString &ipAddress)
{
    m_progressWatch->start(
        ProgressWatch::HalvaneReset, ipAddress, [this, ipAddress](const QString &reason) {
            reportActionResult(&DeviceDiscovery::halvaneResetCompleted, ipAddress, false,
                               regenerationFailure(ipAddress, reason));
        });
}

void DeviceDiscovery::scheduleRegenerationPoll(const QString &ipAddress, int delayMs)
{
    runLater(this, QStringLiteral("halvane_progress_poll_") + ipAddress, delayMs,
             [this, ipAddress] {
                 // A regeneration the watch has ended polls no more.
                 if (!m_progressWatch->isWatching(ProgressWatch::HalvaneReset, ipAddress))
                     return;
                 // The row is looked up when the poll is due, by address: devices
                 // removed meanwhile shift the rows, and another device may hold the
                 // row this one had. A device no longer listed ends the chain with a
                 // result, so the page waiting for it is not left waiting.
                 const int row = rowOfAddress(ipAddress);
                 if (row < 0) {
                     m_progressWatch->stop(ProgressWatch::HalvaneReset, ipAddress);
                     emit halvaneResetCompleted(
                         ipAddress, false, QStringLiteral("Device not found for progress polling"));
                     return;
                 }
                 checkHalvaneRegenerationProgress(row);
             });
}

void DeviceDiscovery::checkHalvaneRegenerationProgress(int deviceIndex)
{
    if (deviceIndex < 0 || deviceIndex >= m_devices.size())
        return;
    const QString ipAddress = m_devices.at(deviceIndex).ipAddress();
    if (ipAddress.isEmpty())
        return;
    // A poll asked for outside a running reset follows the regeneration from
    // here, as the reset's own polls do.
    if (!m_progressWatch->isWatching(ProgressWatch::HalvaneReset, ipAddress))
        watchRegeneration(ipAddress);
    qCDebug(lcDevicesVerbose) << "Checking Halvane regeneration progress for:" << ipAddress;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(ProgressPath,
                                         QStringLiteral("halvane_regeneration_progress"),
                                         ProgressAbortMs)
                          .onPort(DeviceRequest::WebPort)
                          .withExtra("deviceIndex", deviceIndex));
}

void DeviceDiscovery::handleHalvaneRegenerationProgressReply(QNetworkReply *reply,
                                                             const QString &ipAddress)
{
    // An answer that arrives after the watch has ended the reset belongs to
    // nothing any more.
    if (!m_progressWatch->isWatching(ProgressWatch::HalvaneReset, ipAddress))
        return;
    int progress = 0;
    QString message = QStringLiteral("Regenerating...");
    bool inProgress = false;

    const DeviceAnswer answer = readDeviceAnswer(reply);
    if (answer.outcome == DeviceAnswer::NetworkError) {
        // Not the end: the service may be busy regenerating; the next poll
        // follows.
        qCDebug(lcDevicesVerbose) << "Halvane regeneration progress check failed:"
                                  << answer.errorText;
    } else {
        qCDebug(lcDevicesVerbose) << "Halvane regeneration progress response:"
                                  << loggedDeviceText(answer.body);
        if (answer.isObject()) {
            const QJsonObject object = answer.object();
            progress = wholePercent(object.value(QStringLiteral("progress")));
            const QJsonValue text = object.value(QStringLiteral("message"));
            if (text.isString())
                message = text.toString();
            inProgress = object.value(QStringLiteral("inProgress")).toBool(false);
        }
    }
    emit halvaneRegenerationProgressReceived(ipAddress, progress, message, inProgress);

    if (progress < 100 || inProgress) {
        if (m_progressWatch->record(ProgressWatch::HalvaneReset, ipAddress, answer.isObject(),
                                    progress))
            scheduleRegenerationPoll(ipAddress, PollIntervalMs);
        return;
    }
    m_progressWatch->stop(ProgressWatch::HalvaneReset, ipAddress);
    if (answer.refused()) {
        reportActionResult(&DeviceDiscovery::halvaneResetCompleted, ipAddress, false,
                           regenerationFailure(ipAddress, answer.refusalReason()));
        return;
    }
    qCInfo(lcDevices) << "Halvane regeneration complete for" << ipAddress;
    reportActionResult(&DeviceDiscovery::halvaneResetCompleted, ipAddress, true,
                       QStringLiteral("Halvane Reset is Successful"));
}
