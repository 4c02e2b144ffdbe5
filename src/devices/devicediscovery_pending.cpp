#include "devicediscovery.h"

// Operations whose families are not built yet. Each moves to its family file
// (discovery, polling, network settings, updates, power, ...) as it is built.

void DeviceDiscovery::applyDeltaUpdate(int, const QString &)
{
}
void DeviceDiscovery::checkDeltaProgress(int)
{
}
void DeviceDiscovery::checkDeltaStatus(int)
{
}
void DeviceDiscovery::startDiscovery()
{
}
void DeviceDiscovery::stopDiscovery()
{
}
void DeviceDiscovery::queryExternalStorage(int)
{
}
void DeviceDiscovery::addManualDevice(const QString &)
{
}
void DeviceDiscovery::refreshDevice(int)
{
}
void DeviceDiscovery::refreshAllDevices()
{
}
void DeviceDiscovery::updateDeviceHostname(int, const QString &)
{
}
void DeviceDiscovery::applyRollback(int, const QString &)
{
}
void DeviceDiscovery::queryPicturesDirectory(int)
{
}
void DeviceDiscovery::updatePicturesDirectory(int, const QString &)
{
}
void DeviceDiscovery::queryReleaseType(int)
{
}
void DeviceDiscovery::updateReleaseType(int, const QString &)
{
}
void DeviceDiscovery::checkFlatpakProgress(int)
{
}
void DeviceDiscovery::cancelFlatpakOperation(int)
{
}
void DeviceDiscovery::resetHalvane(int)
{
}
void DeviceDiscovery::checkHalvaneRegenerationProgress(int)
{
}
void DeviceDiscovery::queryHotspotInterface(int)
{
}
void DeviceDiscovery::updateHotspotInterface(int, bool)
{
}
void DeviceDiscovery::queryNetworkInterfaces(int)
{
}
void DeviceDiscovery::networkReset(int)
{
}
void DeviceDiscovery::startPeriodicStatusUpdates()
{
}
void DeviceDiscovery::stopPeriodicStatusUpdates()
{
}
void DeviceDiscovery::onPeriodicStatusUpdate()
{
}
void DeviceDiscovery::queryDeviceStatus(const QString &)
{
}
void DeviceDiscovery::openVexaroWebUI(int)
{
}
void DeviceDiscovery::openCustomPort(int, int)
{
}
void DeviceDiscovery::openVNCViewer(int)
{
}
void DeviceDiscovery::reboot(int)
{
}
void DeviceDiscovery::shutdown(int)
{
}
void DeviceDiscovery::factoryReset(int)
{
}
void DeviceDiscovery::checkForSoftwareUpdates(int)
{
}
void DeviceDiscovery::startSoftwareUpdate(int)
{
}
void DeviceDiscovery::checkSoftwareUpdateProgress(int)
{
}
void DeviceDiscovery::activateDirectEthernet(int)
{
}
void DeviceDiscovery::deactivateDirectEthernet(int)
{
}
void DeviceDiscovery::queryRemoteSupportStatus(int)
{
}
void DeviceDiscovery::queryRemoteSupport(int)
{
}
void DeviceDiscovery::startRemoteSupport(int)
{
}
void DeviceDiscovery::stopRemoteSupport(int)
{
}
void DeviceDiscovery::onNetworkReplyFinished()
{
}
void DeviceDiscovery::onDiscoveryTimeout()
{
}
void DeviceDiscovery::onMdnsHostFound(const QHostInfo &)
{
}
void DeviceDiscovery::onMdnsTimeout()
{
}
void DeviceDiscovery::onMdnsServiceFound(const QString &, const QString &, const QString &,
                                         const QHostAddress &, quint16,
                                         const QMap<QString, QString> &)
{
}
void DeviceDiscovery::startMdnsDiscovery()
{
}
