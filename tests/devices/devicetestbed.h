#pragma once

// What the device-manager tests share: a probe into the manager's private
// state, and fake devices on 127.0.0.2, 127.0.0.3, ...
#include "core/timing.h"
#include "devices/devicediscovery.h"
#include "devices/devicehttpclient.h"
#include "devices/devicerequest.h"
#include "fakedevice.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

struct DeviceDiscoveryProbe
{
    static int pendingRequests(const DeviceDiscovery &manager) { return manager.pendingRequests; }
    static void setPendingRequests(DeviceDiscovery &manager, int count)
    {
        manager.pendingRequests = count;
    }
    // A scan in the given phase, without running the scan's own phases.
    static void setScanning(DeviceDiscovery &manager, bool mdnsPhase)
    {
        manager.setIsScanning(true);
        manager.m_mdnsPhase = mdnsPhase;
    }
    static QList<QNetworkReply *> replies(const DeviceDiscovery &manager)
    {
        return manager.m_networkManager->findChildren<QNetworkReply *>();
    }
    static QNetworkReply *send(DeviceDiscovery &manager, const QString &ip,
                               const DeviceRequest &request)
    {
        return manager.sendDeviceRequest(ip, request);
    }
    // The address and tag the dispatcher will read back for a reply; empty
    // for one it does not answer.
    static QStringList labels(const DeviceDiscovery &manager, const QNetworkReply *reply)
    {
        const auto found = manager.m_replyLabels.constFind(reply);
        if (found == manager.m_replyLabels.constEnd())
            return {};
        return {found->ipAddress, found->tag};
    }
    // Runs `hold` on the reader's thread before each answer is read.
    static void holdReadings(DeviceDiscovery &manager,
                             std::function<void(const QString &ipAddress)> hold)
    {
        manager.m_beforeReading = std::move(hold);
    }
    static void addRow(DeviceDiscovery &manager, const VexaroDevice &device)
    {
        manager.addOrUpdateDevice(device);
    }
    static bool hasPendingEntry(const DeviceDiscovery &manager, const QString &ip)
    {
        return manager.m_pendingDevices.contains(ip);
    }
    // The four verification flags of an address, in the order hostname,
    // version, model, machine id.
    static QList<bool> flags(const DeviceDiscovery &manager, const QString &ip)
    {
        const auto f = manager.m_verificationFlags.value(ip);
        return {f.hostname, f.version, f.model, f.machineId};
    }
    static int refreshCount(const DeviceDiscovery &manager)
    {
        return static_cast<int>(manager.m_refreshStates.size());
    }
    static QTimer *refreshTimer(const DeviceDiscovery &manager, const QString &ip)
    {
        return manager.m_refreshStates.value(ip).timer;
    }
    static QTimer *statusTimer(const DeviceDiscovery &manager) { return manager.m_statusTimer; }
    static QTimer *discoveryTimer(const DeviceDiscovery &manager)
    {
        return manager.m_discoveryTimer;
    }
    static QTimer *mdnsTimer(const DeviceDiscovery &manager) { return manager.m_mdnsTimer; }
    // The multicast DNS engine has been handed over.
    static bool mdnsReady(const DeviceDiscovery &manager) { return manager.m_mdnsInitialized; }
    static bool mdnsPhase(const DeviceDiscovery &manager) { return manager.m_mdnsPhase; }
    static QStringList mdnsFoundIps(const DeviceDiscovery &manager)
    {
        return manager.m_mdnsFoundIps;
    }
    // The full-update monitor of an address, or null.
    static int rowOfAddress(const DeviceDiscovery &manager, const QString &ip)
    {
        return manager.rowOfAddress(ip);
    }
    static QTimer *softwareMonitor(const DeviceDiscovery &manager, const QString &ip)
    {
        return manager.m_softwareUpdateTimers.value(ip);
    }
};

// "127.0.0.<n + 1>": fake device n lives there.
// The scale the device tests run their timers at: short enough to keep the
// suite quick, long enough that a loaded machine still answers a fake device
// on loopback well inside every scaled abort interval.
constexpr double TestScale = 0.1;

inline QString fakeAddress(int n)
{
    return QStringLiteral("127.0.0.%1").arg(n + 1);
}

// A started fake device n with the identity values of defaultDeviceState(n).
inline std::unique_ptr<FakeDevice> startFakeDevice(int n)
{
    auto device = std::make_unique<FakeDevice>(fakeAddress(n));
    device->state = defaultDeviceState(n);
    if (!device->start())
        return nullptr;
    return device;
}

// A listed device as verification would have added it.
inline VexaroDevice listedDevice(const FakeDevice &fake, bool online = true)
{
    VexaroDevice device;
    device.setIpAddress(fake.address());
    device.setHostname(fake.value(QStringLiteral("hostname")).toString());
    device.setVersion(fake.value(QStringLiteral("version")).toString());
    device.setModel(fake.value(QStringLiteral("model")).toString());
    device.setMachineId(fake.value(QStringLiteral("machine_id")).toString());
    device.setIsOnline(online);
    return device;
}

// Fake device n that never answers: whatever is sent to it keeps running, its
// abort timer armed. The timers then run at their shipped values, until the
// test scale is set again.
inline std::unique_ptr<FakeDevice> startSilentDevice(int n = 1)
{
    auto device = startFakeDevice(n);
    if (device)
        device->setFault(QStringLiteral("*"), {Fault::NeverAnswer, 0});
    Timing::setScale(1.0);
    return device;
}

// The settings store of the test lives in `dir`, never in the user's own.
inline bool useOwnSettings(const QTemporaryDir &dir)
{
    QStandardPaths::setTestModeEnabled(true);
    if (!dir.isValid())
        return false;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    return true;
}

// Own settings, as useOwnSettings() gives, holding the password a
// remote-support start needs.
inline bool useOwnSettingsWithSupportPassword(const QTemporaryDir &dir)
{
    if (!useOwnSettings(dir))
        return false;
    QSettings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"))
        .setValue(QStringLiteral("remoteSupportPassword"), QStringLiteral("0123456789abcdef"));
    return true;
}

// The status line after an outcome of the device at `address`: the
// outcome's words, the device named unless they name it already (an address
// in a URL, with its port, names no device).
inline QString namedOutcome(const QString &address, const QString &message)
{
    const QString url = QStringLiteral("http://%1:").arg(address);
    return QString(message).remove(url).contains(address)
        ? message
        : QStringLiteral("Device %1: %2").arg(address, message);
}

// Every reply has reached its end and has been deleted.
inline bool allRepliesDone(const DeviceDiscovery &manager)
{
    return DeviceDiscoveryProbe::replies(manager).isEmpty();
}

// Fake devices 1..count, started and listed in rows 0..count-1; empty when one
// cannot start.
inline std::vector<std::unique_ptr<FakeDevice>> listFakeDevices(DeviceDiscovery &manager, int count)
{
    std::vector<std::unique_ptr<FakeDevice>> fakes;
    for (int n = 1; n <= count; ++n) {
        auto fake = startFakeDevice(n);
        if (!fake)
            return {};
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        fakes.push_back(std::move(fake));
    }
    return fakes;
}

// The abort interval armed on a running reply, or 0 when it has none.
inline int abortInterval(QNetworkReply *reply)
{
    return DeviceHttpClient::abortInterval(reply);
}

// The abort intervals of the manager's running requests, in sending order.
inline QList<int> runningAbortIntervals(const DeviceDiscovery &manager)
{
    QList<int> intervals;
    for (QNetworkReply *reply : DeviceDiscoveryProbe::replies(manager)) {
        if (reply->isRunning())
            intervals << abortInterval(reply);
    }
    return intervals;
}
