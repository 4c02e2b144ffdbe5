// Discovery: a scan probes the own machine, browses multicast DNS for the
// device family, falls back to probing every host of the small local
// subnets when nothing was known before, and ends on a timer or as soon as
// every request has been answered.
#include "devicediscovery.h"

#include "core/loggingcategories.h"
#include "core/timing.h"
#include "mdns/qmdns.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QSet>
#include <QTimer>

#include <memory>

namespace {

const QString ServiceType = QStringLiteral("_http._tcp.local");
const QString DeviceTxtKey = QStringLiteral("device");
const QString DeviceTxtValue = QStringLiteral("vexaro");

// Wider subnets are never probed: a /23 (511) is the widest that fits.
constexpr quint32 MaxSubnetSize = 512;
// Time for the answers to the last multicast DNS finds after the browse.
constexpr int MdnsGraceMs = 1000;
// Pace of the re-checks while verifications of multicast DNS finds run.
constexpr int MdnsRecheckMs = 2000;
// Distinct multicast DNS finds one scan verifies. Anyone on the network can
// announce thousands of services; each find costs four connections, and
// without a bound a flood of them held every descriptor of the process.
constexpr int MaxMdnsCandidates = 256;
// The subnet scan's requests go out over several turns of the event loop,
// so that the window keeps drawing and taking input while a /24 or a /23 is
// sent; a turn sends for about ScanTurnNs. Every request still leaves within
// ScanSpreadNs of the scan's start, a spread no device can tell from one
// burst.
constexpr qint64 ScanTurnNs = 8'000'000;
constexpr qint64 ScanSpreadNs = 50'000'000;

} // namespace

void DeviceDiscovery::startDiscovery()
{
    qCDebug(lcDevicesVerbose) << "Starting device discovery";
    m_noDevicesAtStart = m_devices.isEmpty();
    if (m_isScanning)
        stopDiscovery();

    ++m_scanSerial;
    pendingRequests = 0;
    mdnsDeviceCount = 0;
    m_mdnsPhase = true;
    m_verificationFlags.clear();
    m_mdnsFoundIps.clear();
    m_pendingDevices.clear();
    setIsScanning(true);
    setStatusText(QStringLiteral("Starting device discovery..."));

    // The own machine may be a device itself: its first usable IPv4 address.
    QHostAddress localAddress;
    m_localBroadcasts.clear();
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (!entry.broadcast().isNull())
                m_localBroadcasts.append(entry.broadcast());
        }
        const auto flags = iface.flags();
        if (!localAddress.isNull() || flags.testFlag(QNetworkInterface::IsLoopBack)
            || !flags.testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                localAddress = address;
                break;
            }
        }
    }
    if (!localAddress.isNull()) {
        qCDebug(lcDevicesVerbose) << "Local Vexaro detected - Network IP:"
                                  << localAddress.toString()
                                  << "Hostname:" << QHostInfo::localHostName();
        verifyDevice(localAddress.toString());
    }

    startMdnsDiscovery();
}

void DeviceDiscovery::startMdnsDiscovery()
{
    qCDebug(lcDevicesVerbose) << "Starting mDNS discovery phase";
    if (!m_mdnsInitialized) {
        qCDebug(lcDevicesVerbose) << "mDNS not yet initialized, deferring mDNS discovery start";
        m_mdnsStartPending = true;
        setStatusText(QStringLiteral("Initializing network discovery..."));
        return;
    }
    setStatusText(QStringLiteral("Searching for Vexaro devices using mDNS..."));
    m_mdnsTimer->start();
    qCDebug(lcDevicesVerbose) << "Looking up mDNS service type:" << ServiceType;
    m_mdns->lookupService(ServiceType);
}

void DeviceDiscovery::onMdnsServiceFound(const QString &serviceType, const QString &serviceName,
                                         const QString &host, const QHostAddress &address,
                                         quint16 port, const QMap<QString, QString> &txtRecords)
{
    Q_UNUSED(serviceType);
    Q_UNUSED(port);
    const QString ipAddress = address.toString();
    qCDebug(lcDevicesVerbose) << "mDNS service found:" << serviceName << "on host:" << host
                              << "IP:" << ipAddress << "TXT records:" << txtRecords
                              << "m_mdnsPhase:" << m_mdnsPhase;
    if (!m_mdnsPhase) {
        qCDebug(lcDevicesVerbose) << "DEBUG: Ignoring mDNS service found as mDNS phase is over.";
        return;
    }
    // Devices are addressed by IPv4 only; the engine reports the address
    // record it read last, which may be an AAAA record.
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        qCDebug(lcDevicesVerbose) << "Passing over mDNS service" << serviceName << "at" << ipAddress
                                  << "as it is not an IPv4 address";
        return;
    }
    if (m_mdnsFoundIps.contains(ipAddress)) {
        qCDebug(lcDevicesVerbose) << "DEBUG: IP" << ipAddress
                                  << "already in m_mdnsFoundIps (from service found).";
        return;
    }
    const auto device = txtRecords.constFind(DeviceTxtKey);
    if (device == txtRecords.constEnd() || device->toLower() != DeviceTxtValue) {
        qCDebug(lcDevicesVerbose) << "Service" << serviceName << "at" << ipAddress
                                  << "is not a Vexaro device (TXT record mismatch)";
        return;
    }
    const QString refusal = mdnsCandidateRefusal(address);
    if (!refusal.isNull()) {
        qCDebug(lcDevicesVerbose) << "Passing over mDNS service" << serviceName << "at" << ipAddress
                                  << ":" << refusal;
        return;
    }
    m_mdnsFoundIps.append(ipAddress);
    qCDebug(lcDevicesVerbose) << "DEBUG: Matched Vexaro TXT record for IP:" << ipAddress;
    qCDebug(lcDevicesVerbose) << "DEBUG: m_mdnsFoundIps after append:" << m_mdnsFoundIps;
    qCDebug(lcDevicesVerbose) << "Found Vexaro device via mDNS service discovery:" << ipAddress
                              << "from hostname:" << host;
    verifyDevice(ipAddress);
}

void DeviceDiscovery::onMdnsHostFound(const QHostInfo &hostInfo)
{
    qCDebug(lcDevicesVerbose) << "mDNS host found:" << hostInfo.hostName()
                              << "Addresses:" << hostInfo.addresses()
                              << "m_mdnsPhase:" << m_mdnsPhase;
    if (!m_mdnsPhase) {
        qCDebug(lcDevicesVerbose) << "DEBUG: Ignoring mDNS host found as mDNS phase is over.";
        return;
    }
    const auto addresses = hostInfo.addresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString ipAddress = address.toString();
        if (m_mdnsFoundIps.contains(ipAddress)) {
            qCDebug(lcDevicesVerbose)
                << "DEBUG: IP" << ipAddress << "already in m_mdnsFoundIps (from host found).";
            continue;
        }
        const QString refusal = mdnsCandidateRefusal(address);
        if (!refusal.isNull()) {
            qCDebug(lcDevicesVerbose)
                << "Passing over mDNS host address" << ipAddress << ":" << refusal;
            continue;
        }
        m_mdnsFoundIps.append(ipAddress);
        qCDebug(lcDevicesVerbose) << "DEBUG: m_mdnsFoundIps after append:" << m_mdnsFoundIps;
        qCDebug(lcDevicesVerbose) << "Found IP via mDNS:" << ipAddress
                                  << "from hostname:" << hostInfo.hostName();
        qCDebug(lcDevicesVerbose) << "Checking if" << ipAddress << "is a Vexaro device";
        verifyDevice(ipAddress);
    }
}

QString DeviceDiscovery::mdnsCandidateRefusal(const QHostAddress &address) const
{
    // 0.0.0.0/8 names no host (connecting to 0.0.0.0 reaches this machine);
    // multicast and broadcast addresses reach many. Loopback stays: a
    // device service can run on this machine.
    const quint32 value = address.toIPv4Address();
    if ((value >> 24) == 0 || address.isMulticast() || address.isBroadcast()
        || m_localBroadcasts.contains(address))
        return QStringLiteral("no device can have this address");
    if (m_mdnsFoundIps.size() >= MaxMdnsCandidates)
        return QStringLiteral("this scan already has %1 candidates").arg(MaxMdnsCandidates);
    return QString();
}

void DeviceDiscovery::onMdnsTimeout()
{
    qCDebug(lcDevicesVerbose) << "mDNS discovery phase timed out. Found IPs via mDNS:"
                              << m_mdnsFoundIps << "Pending requests:" << pendingRequests;
    scheduleMdnsPhaseCheck(MdnsGraceMs);
}

void DeviceDiscovery::scheduleMdnsPhaseCheck(int delayMs)
{
    // A stopped scan followed at once by a new one must not have its
    // multicast DNS phase cut short by the check the old scan left behind.
    const quint64 scan = m_scanSerial;
    QTimer::singleShot(Timing::scaled(delayMs), this, [this, scan] {
        if (scan == m_scanSerial)
            checkMdnsPhaseCompletion();
    });
}

void DeviceDiscovery::checkMdnsPhaseCompletion()
{
    if (!m_mdnsPhase)
        return;

    if (pendingRequests > 0) {
        // Only finds that have begun to answer are waited for; the machine
        // id plays no part in the wait.
        for (const QString &ipAddress : std::as_const(m_mdnsFoundIps)) {
            if (!m_pendingDevices.contains(ipAddress))
                continue;
            const VerificationFlags flags = m_verificationFlags.value(ipAddress);
            if (!flags.hostname || !flags.version || !flags.model) {
                qCDebug(lcDevices) << "Waiting for mDNS device verification to complete...";
                scheduleMdnsPhaseCheck(MdnsRecheckMs);
                return;
            }
        }
    }

    m_mdnsPhase = false;
    qCDebug(lcDevicesVerbose) << "mDNS phase complete. Found" << mdnsDeviceCount
                              << "Vexaro devices via mDNS";

    if (mdnsDeviceCount > 0) {
        setStatusText(QStringLiteral("mDNS discovery completed. Found %1 Vexaro device(s)")
                          .arg(mdnsDeviceCount));
        if (pendingRequests != 0)
            m_discoveryTimer->start();
        else
            onDiscoveryTimeout();
    } else if (m_noDevicesAtStart) {
        setStatusText(
            QStringLiteral("No devices found via mDNS, switching to deep network scan..."));
        startNetworkScan();
        m_discoveryTimer->start();
    } else {
        setStatusText(QStringLiteral("No new devices found via mDNS. Skipping deep network scan as "
                                     "devices were present initially."));
        onDiscoveryTimeout();
    }
}

void DeviceDiscovery::startNetworkScan()
{
    qCDebug(lcDevices) << "Starting network scan (brute force discovery)";
    setStatusText(QStringLiteral("Performing deep network scan for Vexaro devices..."));

    // The hosts in the order their requests leave.
    QStringList hosts;
    const QSet<QString> foundByMdns(m_mdnsFoundIps.cbegin(), m_mdnsFoundIps.cend());
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 address = entry.ip().toIPv4Address();
            const quint32 netmask = entry.netmask().toIPv4Address();
            const quint32 network = address & netmask;
            const quint32 broadcast = network | ~netmask;
            const quint32 size = broadcast - network;
            if (size > MaxSubnetSize) {
                qCDebug(lcDevices) << "Skipping large network" << QHostAddress(network).toString()
                                   << "size:" << size;
                continue;
            }
            qCDebug(lcDevices) << "Scanning network:" << QHostAddress(network).toString() << "to"
                               << QHostAddress(broadcast).toString() << "size:" << size;
            // 64-bit, so that a subnet at the top of the address space ends.
            for (quint64 host = quint64(network) + 1; host < broadcast; ++host) {
                const QString ipAddress = QHostAddress(quint32(host)).toString();
                if (foundByMdns.contains(ipAddress)) {
                    qCDebug(lcDevices)
                        << "Skipping" << ipAddress << "as it was already discovered via mDNS";
                    continue;
                }
                hosts.append(ipAddress);
            }
        }
    }
    if (hosts.isEmpty())
        return;

    // Every host still to be sent counts as one request in flight, so that
    // the answers to the first turns cannot end the scan before the last
    // turn has sent its requests.
    pendingRequests += int(hosts.size());

    struct Spread
    {
        DeviceDiscovery *manager = nullptr;
        quint64 scan = 0;
        QStringList hosts;
        qsizetype next = 0;
        QElapsedTimer sinceStart;
        qint64 sendingNs = 0;

        // Sends the next hosts in address order until the turn has used its
        // time. The rest goes at once when it would otherwise leave late:
        // when the time taken so far plus twice the time the rest takes to
        // send (once for sending, once for the window's turns between) passes
        // the spread.
        static void sendTurn(const std::shared_ptr<Spread> &spread)
        {
            DeviceDiscovery *manager = spread->manager;
            // Stop Scan, or a new scan, ends this one: its rest never leaves.
            if (spread->scan != manager->m_scanSerial || !manager->m_isScanning)
                return;
            QElapsedTimer turn;
            turn.start();
            bool lastCall = false;
            while (spread->next < spread->hosts.size()) {
                manager->verifyDevice(spread->hosts.at(spread->next++));
                --manager->pendingRequests;
                if (lastCall || turn.nsecsElapsed() < ScanTurnNs)
                    continue;
                const double perHost
                    = double(spread->sendingNs + turn.nsecsElapsed()) / double(spread->next);
                const double rest = perHost * double(spread->hosts.size() - spread->next);
                lastCall = double(spread->sinceStart.nsecsElapsed()) + 2 * rest > ScanSpreadNs;
                if (!lastCall)
                    break;
            }
            spread->sendingNs += turn.nsecsElapsed();
            if (spread->next < spread->hosts.size())
                QTimer::singleShot(0, manager, [spread] { sendTurn(spread); });
        }
    };
    auto spread = std::make_shared<Spread>();
    spread->manager = this;
    spread->scan = m_scanSerial;
    spread->hosts = std::move(hosts);
    spread->sinceStart.start();
    Spread::sendTurn(spread);
}

void DeviceDiscovery::stopDiscovery()
{
    qCInfo(lcDevices) << "Stopping discovery - Current pending requests:" << pendingRequests;
    if (m_mdnsTimer->isActive())
        m_mdnsTimer->stop();
    if (m_discoveryTimer->isActive())
        m_discoveryTimer->stop();
    // Only the scan's own requests stop here: an operation the user started
    // on a device runs on to its result, or the page waiting for it would
    // wait forever.
    abortScanRequests();
    // The answers of an address added by hand went with the scan's requests;
    // the status line now tells of the stopped scan.
    m_manualAdditions.clear();
    pendingRequests = 0;
    m_mdnsPhase = false;
    // A stopped scan waits for nothing: the engine's arrival must not start
    // a multicast DNS phase for it.
    m_mdnsStartPending = false;
    setIsScanning(false);
    setStatusText(QStringLiteral("Discovery stopped"));
    qCInfo(lcDevices) << "Discovery stopped";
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
