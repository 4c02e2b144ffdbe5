/*
 * Presents the discovered devices in m_devices as a flat Qt list model: rowCount and data read the
 * list, and roleNames gives each role the name QML binds to. removeDevice drops one row between
 * beginRemoveRows and endRemoveRows, so attached views stay in step, and then tells listeners the
 * address is gone. rowOfAddress maps an address back to its current row, for code that holds an
 * address rather than a row index.
 */
#include "devicediscovery.h"

int DeviceDiscovery::rowCount(const QModelIndex &) const
{
    return static_cast<int>(m_devices.size());
}

QVariant DeviceDiscovery::data(const QModelIndex &index, int role) const
{
    // isValid already rules out negative rows, so only the upper bound needs checking.
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};

    const VexaroDevice &device = m_devices.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral("%1 (%2)").arg(device.hostname(), device.ipAddress());
    case IpAddressRole:
        return device.ipAddress();
    case HostnameRole:
        return device.hostname();
    case VersionRole:
        return device.version();
    case ModelRole:
        return device.model();
    case IsOnlineRole:
        return device.isOnline();
    case IsLocalRole:
        return device.isLocal();
    case StatusTextRole:
        // A local device reads "Local" even when it is also online.
        if (device.isLocal())
            return QStringLiteral("Local");
        return device.isOnline() ? QStringLiteral("Online") : QStringLiteral("Offline");
    case SecondaryIpsRole:
        return device.secondaryIps();
    case SecondaryIpsLeftOutRole:
        return device.secondaryIpsLeftOut();
    default:
        return {};
    }
}

// This hash replaces the base class's role names, so QML sees only these names; Qt::DisplayRole
// has no name here.
QHash<int, QByteArray> DeviceDiscovery::roleNames() const
{
    return {
        {IpAddressRole, "ipAddress"},
        {HostnameRole, "hostname"},
        {VersionRole, "version"},
        {ModelRole, "model"},
        {IsOnlineRole, "isOnline"},
        {IsLocalRole, "isLocal"},
        {StatusTextRole, "statusText"},
        {SecondaryIpsRole, "secondaryIpAddresses"},
        {SecondaryIpsLeftOutRole, "secondaryIpsLeftOut"},
    };
}

void DeviceDiscovery::removeDevice(int index)
{
    if (index < 0 || index >= m_devices.size())
        return;
    // The local device is never removed; the status line says so and the list is left unchanged.
    if (m_devices.at(index).isLocal()) {
        setStatusText(QStringLiteral("Cannot remove local device"));
        return;
    }
    // The address is copied first because the row is gone after removeAt, and the signals and
    // status text still need it.
    const QString ipAddress = m_devices.at(index).ipAddress();
    beginRemoveRows(QModelIndex(), index, index);
    m_devices.removeAt(index);
    endRemoveRows();
    emit deviceCountChanged();
    emit deviceRemoved(ipAddress);
    setStatusText(QStringLiteral("Device %1 removed").arg(ipAddress));
}

// Linear search that returns the first match, or -1 when no device has this address.
int DeviceDiscovery::rowOfAddress(const QString &ipAddress) const
{
    for (int row = 0; row < m_devices.size(); ++row) {
        if (m_devices.at(row).ipAddress() == ipAddress)
            return row;
    }
    return -1;
}
