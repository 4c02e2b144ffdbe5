// Discovery: the scan's phases and its end.
#include "devicediscovery.h"

#include <QDebug>
#include <QTimer>

void DeviceDiscovery::stopDiscovery()
{
    qInfo() << "Stopping discovery - Current pending requests:" << pendingRequests;
    if (m_mdnsTimer->isActive())
        m_mdnsTimer->stop();
    if (m_discoveryTimer->isActive())
        m_discoveryTimer->stop();
    // Only the scan's own requests stop here: an operation the user started
    // on a device runs on to its result, or the page waiting for it would
    // wait forever.
    abortScanRequests();
    pendingRequests = 0;
    m_mdnsPhase = false;
    setIsScanning(false);
    setStatusText(QStringLiteral("Discovery stopped"));
    qInfo() << "Discovery stopped";
}

void DeviceDiscovery::onDiscoveryTimeout()
{
    setIsScanning(false);
    m_discoveryTimer->stop();
    m_mdnsTimer->stop();
    m_mdnsPhase = false;
    if (!m_devices.isEmpty()) {
        setStatusText(
            QStringLiteral("Scan completed. Found %1 Vexaro device(s)").arg(m_devices.size()));
        startPeriodicStatusUpdates();
    } else {
        setStatusText(QStringLiteral("Scan completed. No Vexaro devices found on the network."));
    }
}
