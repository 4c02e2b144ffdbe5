/*
 * Holds one device's reported fields as Qt properties. Each setter stores only a changed value and
 * then emits that field's signal. Assignment goes through the setters, so anything watching an
 * existing object hears of each field that differs. Secondary addresses are checked against the
 * primary address and against each other as they are added.
 */
#include "vexarodevice.h"

#include <QSet>

VexaroDevice::VexaroDevice(QObject *parent)
    : QObject(parent)
{
}

// QObject cannot be copied, so the base is built anew under the source's parent and takes none of
// its connections.
VexaroDevice::VexaroDevice(const VexaroDevice &other)
    : QObject(other.parent())
    , m_ipAddress(other.m_ipAddress)
    , m_secondaryIps(other.m_secondaryIps)
    , m_secondaryIpsLeftOut(other.m_secondaryIpsLeftOut)
    , m_hostname(other.m_hostname)
    , m_version(other.m_version)
    , m_model(other.m_model)
    , m_machineId(other.m_machineId)
    , m_isOnline(other.m_isOnline)
    , m_isLocal(other.m_isLocal)
{
}

VexaroDevice &VexaroDevice::operator=(const VexaroDevice &other)
{
    if (this == &other)
        return *this;
    setIpAddress(other.m_ipAddress);
    m_secondaryIps = other.m_secondaryIps;
    m_secondaryIpsLeftOut = other.m_secondaryIpsLeftOut;
    // Emitted even when the list is unchanged, unlike the fields that go through setters.
    emit secondaryIpsChanged();
    setHostname(other.m_hostname);
    setVersion(other.m_version);
    setModel(other.m_model);
    setIsOnline(other.m_isOnline);
    setIsLocal(other.m_isLocal);
    // Machine id has no signal, so it is assigned directly.
    m_machineId = other.m_machineId;
    return *this;
}

void VexaroDevice::setIpAddress(const QString &ipAddress)
{
    if (m_ipAddress == ipAddress)
        return;
    m_ipAddress = ipAddress;
    emit ipAddressChanged();
}

void VexaroDevice::setHostname(const QString &hostname)
{
    if (m_hostname == hostname)
        return;
    m_hostname = hostname;
    emit hostnameChanged();
}

void VexaroDevice::setVersion(const QString &version)
{
    if (m_version == version)
        return;
    m_version = version;
    emit versionChanged();
}

void VexaroDevice::setModel(const QString &model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit modelChanged();
}

void VexaroDevice::setIsOnline(bool isOnline)
{
    if (m_isOnline == isOnline)
        return;
    m_isOnline = isOnline;
    emit isOnlineChanged();
}

void VexaroDevice::setIsLocal(bool isLocal)
{
    if (m_isLocal == isLocal)
        return;
    m_isLocal = isLocal;
    emit isLocalChanged();
}

void VexaroDevice::setMachineId(const QString &machineId)
{
    m_machineId = machineId;
}

void VexaroDevice::addSecondaryIp(const QString &ipAddress)
{
    if (ipAddress == m_ipAddress || m_secondaryIps.contains(ipAddress))
        return;
    m_secondaryIps.append(ipAddress);
    emit secondaryIpsChanged();
}

void VexaroDevice::setSecondaryIps(const QStringList &ipAddresses, int leftOut)
{
    m_secondaryIps.clear();
    // A negative count is stored as zero; -3 becomes 0.
    m_secondaryIpsLeftOut = qMax(leftOut, 0);
    QSet<QString> seen;
    for (const QString &ipAddress : ipAddresses) {
        if (ipAddress == m_ipAddress || seen.contains(ipAddress))
            continue;
        seen.insert(ipAddress);
        m_secondaryIps.append(ipAddress);
    }
    // Emitted even when the new list equals the old one.
    emit secondaryIpsChanged();
}
