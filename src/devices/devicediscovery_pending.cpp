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
void DeviceDiscovery::applyRollback(int, const QString &)
{
}
void DeviceDiscovery::resetHalvane(int)
{
}
void DeviceDiscovery::checkHalvaneRegenerationProgress(int)
{
}
void DeviceDiscovery::networkReset(int)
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
void DeviceDiscovery::handleSoftwareUpgradableCheckReply(QNetworkReply *, const QString &)
{
}
void DeviceDiscovery::handleDeltaApplyReply(QNetworkReply *, const QString &)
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
