/*
 * Defines DeviceDiscovery's discovery, mDNS, update, rollback, storage, host-name,
 * pictures-directory, release-type, Flatpak, Halvane, hotspot, network-interface, web UI, port,
 * VNC, power, direct Ethernet and remote-support operations, together with their reply handlers,
 * all with empty bodies. A call therefore returns at once: it sends no request, sets no status
 * text, changes no row and emits no result signal. A caller that waits on a completion signal for
 * one of these operations gets none from this code.
 */
#include "devicediscovery.h"

// Operations whose families are not built yet. Each moves to its family file
// (discovery, polling, network settings, updates, power, ...) as it is built.

void DeviceDiscovery::applyDeltaUpdate(int, const QString &)
{
}
// Parameters are left unnamed throughout so that the unused arguments raise no compiler warnings;
// a name has to be added before a body can use one.
void DeviceDiscovery::checkDeltaProgress(int)
{
}
void DeviceDiscovery::checkDeltaStatus(int)
{
}
// With these bodies, a discovery run adds no rows. Any device list then comes only from code
// outside these definitions.
void DeviceDiscovery::startDiscovery()
{
}
void DeviceDiscovery::queryExternalStorage(int)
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
void DeviceDiscovery::onMdnsHostFound(const QHostInfo &)
{
}
void DeviceDiscovery::onMdnsTimeout()
{
}
// The six unnamed parameters are the service's three strings, its address, its port and its
// text-record map, in declaration order. A body must read them in that order.
void DeviceDiscovery::onMdnsServiceFound(const QString &, const QString &, const QString &,
                                         const QHostAddress &, quint16,
                                         const QMap<QString, QString> &)
{
}
// Nothing here starts a lookup or a timer, so neither onMdnsHostFound nor onMdnsTimeout is reached
// from these definitions.
void DeviceDiscovery::startMdnsDiscovery()
{
}

// Reply branches of the families not built yet: the dispatcher deletes the
// reply after the branch returns.
void DeviceDiscovery::handleSoftwareUpgradableCheckReply(QNetworkReply *, const QString &)
{
}
// Each handler leaves the reply unread. Because the dispatcher deletes it after the branch
// returns, a body written here may read the reply but must neither delete it nor keep the pointer
// past its return.
void DeviceDiscovery::handleDeltaApplyReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleUpdateHotspotInterfaceReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetHotspotInterfaceReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRollbackApplyReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleDeltaProgressReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleDeltaStatusReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetExternalStorageReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleGetNetworkInterfacesReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleFactoryResetReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleHalvaneResetPhase0Reply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleHalvaneResetPhase1Reply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleHalvaneResetPhase2Reply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleHalvaneRegenerationProgressReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleNetworkResetReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleRebootReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleShutdownReply(QNetworkReply *, const QString &)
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
