#include "devicediscovery.h"

// Operations whose families are not built yet. Each moves to its family file
// (discovery, polling, network settings, updates, power, ...) as it is built.

void DeviceDiscovery::startDiscovery()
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
