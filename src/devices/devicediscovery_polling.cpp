// Online-status polling: every listed device is asked for its host name every
// 10 seconds; the answer decides its online flag and keeps its host name.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"
#include "core/timing.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

namespace {

constexpr int StatusAbortMs = 5000;
// A poll that runs out of turn (a restart, a direct call) must not ask a
// device again within this time.
constexpr int StatusQueryFloorMs = 9500;

} // namespace

void DeviceDiscovery::startPeriodicStatusUpdates()
{
    if (m_statusTimer->isActive())
        return;
    qCDebug(lcDevicesVerbose) << "Starting periodic status updates every 10 seconds";
    m_statusTimer->start();
    onPeriodicStatusUpdate();
}

void DeviceDiscovery::stopPeriodicStatusUpdates()
{
    if (!m_statusTimer->isActive())
        return;
    qCDebug(lcDevices) << "Stopping periodic status updates";
    m_statusTimer->stop();
}

void DeviceDiscovery::onPeriodicStatusUpdate()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 floor = Timing::scaled(StatusQueryFloorMs);
    const QList<VexaroDevice> rows = m_devices;
    for (const VexaroDevice &row : rows) {
        const QString ipAddress = row.ipAddress();
        if (now - m_lastStatusCheck.value(ipAddress, 0) < floor)
            continue;
        queryDeviceStatus(ipAddress);
        m_lastStatusCheck.insert(ipAddress, now);
    }
}

void DeviceDiscovery::queryDeviceStatus(const QString &ipAdress)
{
    sendDeviceRequest(ipAdress,
                      DeviceRequest::get(QStringLiteral("/api/info/hostname"),
                                         QStringLiteral("status_check"), StatusAbortMs)
                          .asScanRequest());
}

void DeviceDiscovery::handleStatusCheckReply(QNetworkReply *reply, const QString &ipAddress)
{
    int row = rowOfAddress(ipAddress);
    if (row < 0)
        return;

    const bool wasOnline = m_devices.at(row).isOnline();
    const DeviceAnswer answer = readDeviceAnswer(reply);
    const QString reportedHostname = answer.object().value(QStringLiteral("hostname")).toString();
    const bool online = answer.isObject()
        && !refuseOverlongDeviceValue(reportedHostname, "hostname", ipAddress)
        && isValidDeviceValue(reportedHostname);

    if (online != wasOnline) {
        m_devices[row].setIsOnline(online);
        emit dataChanged(index(row, 0), index(row, 0), {IsOnlineRole, StatusTextRole});
        if (online) {
            qCInfo(lcDevices)
                << "Device" << ipAddress
                << "came back online after being offline - refreshing full device info";
            verifyDevice(ipAddress);
        }
        // Whoever took the signal may have removed or moved rows.
        row = rowOfAddress(ipAddress);
        if (row < 0)
            return;
    }
    if (online && reportedHostname != m_devices.at(row).hostname()) {
        m_devices[row].setHostname(reportedHostname);
        emit dataChanged(index(row, 0), index(row, 0), {HostnameRole});
    }
}
