#include "devicediscovery.h"

#include <QDebug>

int DeviceDiscovery::rowCount(const QModelIndex &) const
{
    return static_cast<int>(m_devices.size());
}

QVariant DeviceDiscovery::data(const QModelIndex &index, int role) const
{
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
        if (device.isLocal())
            return QStringLiteral("Local");
        return device.isOnline() ? QStringLiteral("Online") : QStringLiteral("Offline");
    case SecondaryIpsRole:
        return device.secondaryIps();
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceDiscovery::roleNames() const
{
    return {
        {IpAddressRole, "ipAddress"},   {HostnameRole, "hostname"},
        {VersionRole, "version"},       {ModelRole, "model"},
        {IsOnlineRole, "isOnline"},     {IsLocalRole, "isLocal"},
        {StatusTextRole, "statusText"}, {SecondaryIpsRole, "secondaryIpAddresses"},
    };
}

void DeviceDiscovery::removeDevice(int index)
{
    if (index < 0 || index >= m_devices.size())
        return;
    if (m_devices.at(index).isLocal()) {
        setStatusText(QStringLiteral("Cannot remove local device"));
        return;
    }
    const QString ipAddress = m_devices.at(index).ipAddress();
    beginRemoveRows(QModelIndex(), index, index);
    m_devices.removeAt(index);
    endRemoveRows();
    emit deviceCountChanged();
    emit deviceRemoved(ipAddress);
    setStatusText(QStringLiteral("Device %1 removed").arg(ipAddress));
}

void DeviceDiscovery::addOrUpdateDevice(const VexaroDevice &device)
{
    const QString machineId = device.machineId();
    const bool hasMachineId = !machineId.isEmpty() && machineId != QLatin1String("Unknown");

    for (int i = 0; i < m_devices.size(); ++i) {
        VexaroDevice &row = m_devices[i];
        if (!(hasMachineId && row.machineId() == machineId)
            && row.ipAddress() != device.ipAddress())
            continue;

        qDebug() << "Updating existing device at index" << i << "IP:" << device.ipAddress();
        row.setHostname(device.hostname());
        row.setVersion(device.version());
        row.setModel(device.model());
        row.setIsOnline(device.isOnline());
        row.setIsLocal(device.isLocal() || row.isLocal());
        // The row keeps the address it was first listed under, and its own
        // secondary addresses.
        if (hasMachineId)
            row.setMachineId(machineId);
        const QModelIndex changed = index(i, 0);
        emit dataChanged(changed, changed, {});
        return;
    }

    if (isVerbose())
        qDebug() << "Adding NEW device:" << device.ipAddress() << "machine_id:" << machineId;
    const int row = static_cast<int>(m_devices.size());
    beginInsertRows(QModelIndex(), row, row);
    m_devices.append(device);
    endInsertRows();
    emit deviceCountChanged();
    emit deviceAdded(device.ipAddress());
}
