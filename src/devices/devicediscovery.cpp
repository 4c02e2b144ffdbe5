/*
 * Sets up the device manager: its HTTP client, the single-shot discovery and mDNS timers, the
 * repeating status poll timer, the progress watch, and the mDNS engine, which is fetched on a pool
 * thread. The setters emit their change signals only when a value really changes. An outcome's
 * status line names its device unless the message already holds the address as a whole. A
 * discovery start asked for before the engine arrived is flagged in m_mdnsStartPending and runs
 * once finishMdnsInitialization() has the engine.
 */
#include "devicediscovery.h"

#include "core/loggingcategories.h"
#include "core/timing.h"
#include "mdns/qmdns.h"

#include "devicehttpclient.h"
#include <QDebug>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

DeviceDiscovery::DeviceDiscovery(QObject *parent)
    : QAbstractListModel(parent)
    , m_statusText(QStringLiteral("Ready to scan for Vexaro devices"))
{
    m_networkManager = new DeviceHttpClient(this);
    m_discoveryTimer = new QTimer(this);
    m_mdnsTimer = new QTimer(this);
    m_statusTimer = new QTimer(this);
    m_progressWatch = new ProgressWatch(this);

    // Both phase timers are single-shot, so each timeout fires once per start; the status timer
    // below repeats until it is stopped.
    m_discoveryTimer->setSingleShot(true);
    m_discoveryTimer->setInterval(Timing::scaled(30000));
    connect(m_discoveryTimer, &QTimer::timeout, this, &DeviceDiscovery::onDiscoveryTimeout);
    m_mdnsTimer->setSingleShot(true);
    m_mdnsTimer->setInterval(Timing::scaled(10000));
    connect(m_mdnsTimer, &QTimer::timeout, this, &DeviceDiscovery::onMdnsTimeout);
    m_statusTimer->setInterval(Timing::scaled(10000));
    connect(m_statusTimer, &QTimer::timeout, this, &DeviceDiscovery::onPeriodicStatusUpdate);

    // The engine is obtained on a pool thread and handed back through a
    // watcher that belongs to this object: if the manager is gone before the
    // task ends, the hand-over reaches nobody instead of a dangling pointer,
    // and neither side ever blocks on the other.
    auto *watcher = new QFutureWatcher<qMDNS *>(this);
    connect(watcher, &QFutureWatcher<qMDNS *>::finished, this, [this, watcher] {
        finishMdnsInitialization(watcher->result());
        watcher->deleteLater();
    });
    const QFuture<qMDNS *> task = QtConcurrent::run([] { return qMDNS::getInstance(); });
    watcher->setFuture(task);
    // Kept as a QFuture<void>, a handle on the task alone; its result is read only through the
    // watcher.
    m_mdnsInitFuture = task;
}

DeviceDiscovery::~DeviceDiscovery()
{
    stopPeriodicStatusUpdates();
}

bool DeviceDiscovery::endTimer(QTimer *timer)
{
    if (!timer)
        return false;
    // Stopped first, so no timeout can fire while deleteLater waits for the event loop.
    timer->stop();
    timer->deleteLater();
    return true;
}

void DeviceDiscovery::setVerbose(bool verbose)
{
    setVerboseLogging(lcDevicesVerbose(), verbose);
}

bool DeviceDiscovery::isVerbose()
{
    return lcDevicesVerbose().isDebugEnabled();
}

void DeviceDiscovery::setIsScanning(bool isScanning)
{
    if (m_isScanning == isScanning)
        return;
    m_isScanning = isScanning;
    emit isScanningChanged();
}

void DeviceDiscovery::setStatusText(const QString &statusText)
{
    if (m_statusText == statusText)
        return;
    m_statusText = statusText;
    emit statusTextChanged();
}

void DeviceDiscovery::setOutcomeStatus(const QString &ipAddress, const QString &message)
{
    // With no address there is no device to name, so the message stands as it is.
    if (ipAddress.isEmpty()) {
        setStatusText(message);
        return;
    }
    // The address as a whole: 10.0.0.1 is not named by a text about 10.0.0.12.
    const QRegularExpression named(QStringLiteral("(?<![\\w.:])%1(?![\\w]|[.:]\\w)")
                                       .arg(QRegularExpression::escape(ipAddress)));
    setStatusText(named.match(message).hasMatch()
                      ? message
                      : QStringLiteral("Device %1: %2").arg(ipAddress, message));
}

void DeviceDiscovery::setUseInternalWifi(bool useInternalWifi)
{
    if (m_useInternalWifi == useInternalWifi)
        return;
    m_useInternalWifi = useInternalWifi;
    emit hotspotInterfaceChanged();
}

void DeviceDiscovery::finishMdnsInitialization(qMDNS *mdns)
{
    m_mdns = mdns;
    // Set before the pending start below runs, so that start finds the engine in place.
    m_mdnsInitialized = true;
    connect(m_mdns, &qMDNS::hostFound, this, &DeviceDiscovery::onMdnsHostFound);
    connect(m_mdns, &qMDNS::serviceFound, this, &DeviceDiscovery::onMdnsServiceFound);
    qCDebug(lcDevicesVerbose) << "mDNS initialized asynchronously";
    // A start requested while the engine was still being fetched runs here, exactly once.
    if (m_mdnsStartPending) {
        qCDebug(lcDevicesVerbose) << "mDNS initialized, starting pending mDNS discovery";
        startMdnsDiscovery();
    }
}
