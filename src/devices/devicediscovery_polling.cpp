// Online-status polling: every listed device is asked for its host name every
// 10 seconds; the answer decides its online flag and keeps its host name.
#include "devicediscovery.h"
#include "devicerequest.h"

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
    if (isVerbose())
        qDebug() << "Starting periodic status updates every 10 seconds";
    m_statusTimer->start();
    onPeriodicStatusUpdate();
}

void DeviceDiscovery::stopPeriodicStatusUpdates()
{
    if (!m_statusTimer->isActive())
        return;
    qDebug() << "Stopping periodic status updates";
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
                          .partOfScan());
}

void DeviceDiscovery::handleStatusCheckReply(QNetworkReply *reply, const QString &ipAddress)
{
    int row = -1;
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).ipAddress() == ipAddress) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;

    VexaroDevice &device = m_devices[row];
    const bool wasOnline = device.isOnline();
    const DeviceAnswer answer = readDeviceAnswer(reply);
    const QString reportedHostname = answer.object().value(QStringLiteral("hostname")).toString();
    const bool online = answer.isObject() && isValidDeviceValue(reportedHostname);

    const QModelIndex changed = index(row, 0);
    if (online != wasOnline) {
        device.setIsOnline(online);
        emit dataChanged(changed, changed, {IsOnlineRole, StatusTextRole});
        if (online) {
            qInfo() << "Device" << ipAddress
                    << "came back online after being offline - refreshing full device info";
            verifyDevice(ipAddress);
        }
    }
    // verifyDevice leaves the rows alone until its answers arrive, so the
    // reference still names this row.
    if (online && reportedHostname != device.hostname()) {
        device.setHostname(reportedHostname);
        emit dataChanged(changed, changed, {HostnameRole});
    }
}
