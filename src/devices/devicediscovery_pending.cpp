#include "devicediscovery.h"

// Operations whose families are not built yet. Each moves to its family file
// (discovery, polling, network settings, updates, power, ...) as it is built.

void DeviceDiscovery::startDiscovery()
{
}
void DeviceDiscovery::queryExternalStorage(int)
{
}
void DeviceDiscovery::updateDeviceHostname(int, const QString &)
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
void DeviceDiscovery::queryHotspotInterface(int)
{
}
void DeviceDiscovery::updateHotspotInterface(int, bool)
{
}
void DeviceDiscovery::queryNetworkInterfaces(int)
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

// Reply branches of the families not built yet: the dispatcher deletes the
// reply after the branch returns.
void DeviceDiscovery::handleUpdateHotspotInterfaceReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetHotspotInterfaceReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetExternalStorageReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetNetworkInterfacesReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetPicturesDirectoryReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleUpdatePicturesDirectoryReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleCheckBeforeReleaseUpdateReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleInstallFlatpakAppReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleFlatpakProgressReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetReleaseTypeReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleUpdateReleaseTypeReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleUpdateHostnameReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleActivateDirectEthernetReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportStatusReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportGetIdReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportFetchIdReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportEnableReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportStartReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportSetPasswordReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportStopReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRemoteSupportDisableReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleDeactivateDirectEthernetReply(QNetworkReply *, const QString &)
{
}
