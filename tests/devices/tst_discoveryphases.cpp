// Discovery against fake devices on veth links made inside the test's own
// network namespace: the probe of the own machine, the multicast DNS phase,
// the subnet scan, the end of a scan, stopping and restarting; devices reached
// without a proxy.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"
#include "download/imagedownloader.h"
#include "fakeimages.h"
#include "mdns/qmdns.h"
#include "mdnsannouncer.h"
#include "testnetwork.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Sending a /24's requests keeps the event loop, and so the in-process fake
// devices, busy for a while on a loaded machine: a scan that must confirm a
// device gets abort times to match.
constexpr double ScanScale = 0.3;

const QString Starting = QStringLiteral("Starting device discovery...");
const QString Initializing = QStringLiteral("Initializing network discovery...");
const QString Searching = QStringLiteral("Searching for Vexaro devices using mDNS...");
const QString SwitchingToScan
    = QStringLiteral("No devices found via mDNS, switching to deep network scan...");
const QString Scanning = QStringLiteral("Performing deep network scan for Vexaro devices...");
const QString SkippingScan = QStringLiteral("No new devices found via mDNS. Skipping deep network "
                                            "scan as devices were present initially.");
const QString NothingFound
    = QStringLiteral("Scan completed. No Vexaro devices found on the network.");
const QString Stopped = QStringLiteral("Discovery stopped");

const QString HostnamePath = QStringLiteral("/api/info/hostname");
const QString VersionPath = QStringLiteral("/api/info/version");
const QString ModelPath = QStringLiteral("/api/info/model");
const QString MachineIdPath = QStringLiteral("/api/info/machine-id");

QString mdnsCompleted(int count)
{
    return QStringLiteral("mDNS discovery completed. Found %1 Vexaro device(s)").arg(count);
}

QString scanCompleted(int count)
{
    return QStringLiteral("Scan completed. Found %1 Vexaro device(s)").arg(count);
}

// Every status text the manager shows from now on, in order.
std::shared_ptr<QStringList> recordTexts(DeviceDiscovery &manager)
{
    auto texts = std::make_shared<QStringList>();
    QObject::connect(&manager, &DeviceDiscovery::statusTextChanged, &manager,
                     [texts, &manager] { texts->append(manager.statusText()); });
    return texts;
}

QStringList listedAddresses(const DeviceDiscovery &manager)
{
    QStringList addresses;
    for (int row = 0; row < manager.rowCount(); ++row)
        addresses << manager.data(manager.index(row, 0), DeviceDiscovery::IpAddressRole).toString();
    return addresses;
}

// What the multicast DNS engine reports for one service instance.
void reportService(const QString &address, const QString &key = QStringLiteral("device"),
                   const QString &value = QStringLiteral("vexaro"))
{
    emit qMDNS::getInstance()->serviceFound(
        QStringLiteral("_http._tcp.local"), QStringLiteral("device._http._tcp.local"),
        QStringLiteral("device.local"), QHostAddress(address), 8624, {{key, value}});
}

void reportHost(const QStringList &addresses)
{
    QHostInfo info;
    info.setHostName(QStringLiteral("device.local"));
    QList<QHostAddress> list;
    for (const QString &address : addresses)
        list << QHostAddress(address);
    info.setAddresses(list);
    emit qMDNS::getInstance()->hostFound(info);
}

// A fake device on any address the namespace holds.
std::unique_ptr<FakeDevice> startDeviceAt(const QString &address, int n)
{
    auto device = std::make_unique<FakeDevice>(address);
    device->state = defaultDeviceState(n);
    if (!device->start())
        return nullptr;
    return device;
}

// The scan reaches the multicast DNS phase with the engine in hand.
bool startBrowsing(DeviceDiscovery &manager)
{
    if (!QTest::qWaitFor([&] { return DeviceDiscoveryProbe::mdnsReady(manager); }, 5000))
        return false;
    manager.startDiscovery();
    return manager.statusText() == Searching;
}

// Ends the browse now, as its timer would; the grace and the re-checks that
// follow run as they would.
void endBrowse(DeviceDiscovery &manager)
{
    DeviceDiscoveryProbe::mdnsTimer(manager)->stop();
    QMetaObject::invokeMethod(&manager, "onMdnsTimeout");
}

} // namespace

class tst_DiscoveryPhases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TestNetwork::available())
            QSKIP("the ip program (iproute2) is missing");
        QString error;
        QVERIFY2(TestNetwork::prepareLoopback(&error), qPrintable(error));
        // A subnet scan writes a debug line for every failed request.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void scanOutcomes_data()
    {
        QTest::addColumn<QString>("start"); // "empty", "listed" or "mdns"
        QTest::addColumn<bool>("subnetDevice");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("scanned");
        QTest::addColumn<QString>("polled"); // the device asked for its status, or none

        const QString subnet = QStringLiteral("10.77.1.20");
        const QString loopback = QStringLiteral("127.0.0.2");
        QTest::newRow("empty list, a device on the subnet")
            << "empty" << true << QStringList {Starting,        Initializing, Searching,
                                               SwitchingToScan, Scanning,     scanCompleted(1)}
            << true << subnet;
        QTest::newRow("empty list, no device anywhere")
            << "empty" << false << QStringList {Starting,        Initializing, Searching,
                                                SwitchingToScan, Scanning,     NothingFound}
            << true << QString();
        QTest::newRow("a device listed at the start")
            << "listed" << true
            << QStringList {Starting, Initializing, Searching, SkippingScan, scanCompleted(1)}
            << false << loopback;
        QTest::newRow("a device confirmed by multicast DNS")
            << "mdns" << true
            << QStringList {Starting, Initializing, Searching, mdnsCompleted(1), scanCompleted(1)}
            << false << loopback;
    }

    // As at program start: the scan is asked for before the engine is there.
    void scanOutcomes()
    {
        QFETCH(QString, start);
        QFETCH(bool, subnetDevice);
        QFETCH(QStringList, texts);
        QFETCH(bool, scanned);
        QFETCH(QString, polled);

        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY2(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.1.1/24")),
                 qPrintable(net.error()));
        std::unique_ptr<FakeDevice> onSubnet;
        if (subnetDevice) {
            QVERIFY(net.addAddress(QStringLiteral("vxt1"), QStringLiteral("10.77.1.20/32")));
            onSubnet = startDeviceAt(QStringLiteral("10.77.1.20"), 20);
            QVERIFY(onSubnet);
        }
        auto elsewhere = startFakeDevice(1);
        QVERIFY(elsewhere);
        if (scanned && subnetDevice)
            Timing::setScale(ScanScale);

        DeviceDiscovery manager;
        const auto shown = recordTexts(manager);
        if (start == QLatin1String("listed"))
            DeviceDiscoveryProbe::addRow(manager, listedDevice(*elsewhere));
        if (start == QLatin1String("mdns")) {
            connect(&manager, &DeviceDiscovery::statusTextChanged, this, [&manager, &elsewhere] {
                if (manager.statusText() == Searching)
                    reportService(elsewhere->address());
            });
        }
        QSignalSpy timerEnded(DeviceDiscoveryProbe::discoveryTimer(manager), &QTimer::timeout);

        manager.startDiscovery();
        QVERIFY(manager.isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), 15000);
        QCOMPARE(*shown, texts);
        // Every request was answered before the discovery timer ran out.
        QCOMPARE(timerEnded.count(), 0);
        if (onSubnet)
            QCOMPARE(!onSubnet->requests().isEmpty(), scanned);

        QCOMPARE(DeviceDiscoveryProbe::statusTimer(manager)->isActive(), !polled.isEmpty());
        if (!polled.isEmpty()) {
            FakeDevice *device = polled == elsewhere->address() ? elsewhere.get() : onSubnet.get();
            const int verified = start == QLatin1String("listed") ? 0 : 1;
            QTRY_COMPARE(device->requestsTo(HostnamePath).size(), verified + 1);
        }
    }

    void subnetSelection_data()
    {
        QTest::addColumn<QStringList>("ownAddresses"); // on vxt0
        QTest::addColumn<QStringList>("devices"); // on the peer, each as a /32
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("endedByTimer");

        // vxt2 is up but its peer is down, so it is not running.
        QTest::newRow("/23 scanned to its last host; /22, /31, /32 and no carrier send nothing")
            << QStringList {QStringLiteral("10.77.8.1/23"), QStringLiteral("10.77.4.1/22"),
                            QStringLiteral("10.77.14.0/31")}
            << QStringList {QStringLiteral("10.77.9.254"), QStringLiteral("10.77.5.20"),
                            QStringLiteral("10.77.14.1"), QStringLiteral("10.77.12.20")}
            << QStringList {QStringLiteral("10.77.9.254")} << false;
        // With nothing sent no answer can end the scan.
        QTest::newRow("only a /22: nothing sent, the discovery timer ends the scan")
            << QStringList {QStringLiteral("10.77.4.1/22")}
            << QStringList {QStringLiteral("10.77.5.20")} << QStringList() << true;
    }

    void subnetSelection()
    {
        QFETCH(QStringList, ownAddresses);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, listed);
        QFETCH(bool, endedByTimer);

        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        for (const QString &cidr : ownAddresses)
            QVERIFY2(net.addAddress(QStringLiteral("vxt0"), cidr), qPrintable(net.error()));
        QVERIFY2(net.addVethPair(QStringLiteral("vxt2"), QStringLiteral("vxt3")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt2"), QStringLiteral("10.77.12.1/24")));
        QVERIFY(net.setUp(QStringLiteral("vxt3"), false));
        QTRY_VERIFY(!QNetworkInterface::interfaceFromName(QStringLiteral("vxt2"))
                         .flags()
                         .testFlag(QNetworkInterface::IsRunning));

        std::vector<std::unique_ptr<FakeDevice>> fakes;
        for (const QString &address : devices) {
            QVERIFY(net.addAddress(QStringLiteral("vxt1"), address + QStringLiteral("/32")));
            fakes.push_back(startDeviceAt(address, int(fakes.size()) + 1));
            QVERIFY(fakes.back());
        }

        if (!listed.isEmpty())
            Timing::setScale(ScanScale);
        DeviceDiscovery manager;
        QSignalSpy timerEnded(DeviceDiscoveryProbe::discoveryTimer(manager), &QTimer::timeout);
        QVERIFY(startBrowsing(manager));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), 15000);
        QCOMPARE(listedAddresses(manager), listed);
        QCOMPARE(timerEnded.count(), endedByTimer ? 1 : 0);
        for (const auto &fake : fakes)
            QCOMPARE(fake->requests().isEmpty(), !listed.contains(fake->address()));
    }

    void ownMachineProbe()
    {
        // The first interface that is up, and its first IPv4 address only.
        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.1.1/24")));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.3.1/24")));
        QVERIFY(net.addVethPair(QStringLiteral("vxt2"), QStringLiteral("vxt3")));
        QVERIFY(net.addAddress(QStringLiteral("vxt2"), QStringLiteral("10.77.2.1/24")));
        auto own = startDeviceAt(QStringLiteral("10.77.1.1"), 11);
        auto second = startDeviceAt(QStringLiteral("10.77.3.1"), 13);
        auto otherInterface = startDeviceAt(QStringLiteral("10.77.2.1"), 12);
        auto listed = startFakeDevice(1);
        QVERIFY(own && second && otherInterface && listed);

        // A listed device keeps the subnet scan out of the way.
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*listed));
        manager.startDiscovery();
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), 15000);
        QCOMPARE(listedAddresses(manager),
                 QStringList({listed->address(), QStringLiteral("10.77.1.1")}));
        QCOMPARE(manager.statusText(), scanCompleted(2));
        QVERIFY(second->requests().isEmpty());
        QVERIFY(otherInterface->requests().isEmpty());
    }

    // Devices sit on the local network: a proxy the application is told to
    // use is never asked, neither for the device manager's requests nor for
    // the images the downloader fetches.
    void devicesAreReachedDirectly()
    {
        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.1.1/24")));
        QVERIFY(net.addAddress(QStringLiteral("vxt1"), QStringLiteral("10.77.1.20/32")));
        QVERIFY(net.addAddress(QStringLiteral("vxt1"), QStringLiteral("10.77.1.21/32")));
        auto device = startDeviceAt(QStringLiteral("10.77.1.20"), 20);
        QVERIFY(device);
        FakeImages images(QStringLiteral("10.77.1.21"));
        images.addFile(QStringLiteral("/images/m31.fits"), QByteArray(4096, 'x'));
        QVERIFY(images.start());
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress(QStringLiteral("127.0.0.9")), 3128));
        const QNetworkProxy applicationProxy = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.9"), 3128));
        const auto restore
            = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(applicationProxy); });

        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(device->address());
        QVERIFY(added.wait(5000));

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ImageDownloader downloader;
        downloader.setDeviceAddress(QStringLiteral("10.77.1.21"));
        QSignalSpy completed(&downloader, &ImageDownloader::downloadCompleted);
        const QVariantMap image {
            {QStringLiteral("metadata"),
             QVariantMap {{QStringLiteral("uuid"), QStringLiteral("1")},
                          {QStringLiteral("filename"), QStringLiteral("m31.fits")}}},
            {QStringLiteral("raw"), images.url(QStringLiteral("/images/m31.fits"))}};
        downloader.startDownload(folder.path(), {image});
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.at(0).at(0).toBool(), true);

        QCOMPARE(device->requests().size(), 4);
        QCOMPARE(images.requestedPaths(), QStringList {QStringLiteral("/images/m31.fits")});
        QVERIFY(!proxy.hasPendingConnections());
    }

    void txtRule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");

        const QString device = QStringLiteral("device");
        const QString ipv4 = QStringLiteral("127.0.0.2");
        QTest::newRow("exact") << device << "vexaro" << ipv4 << true;
        QTest::newRow("upper case") << device << "VEXARO" << ipv4 << true;
        QTest::newRow("mixed case") << device << "VeXaRo" << ipv4 << true;
        QTest::newRow("further characters") << device << "vexaro2" << ipv4 << false;
        QTest::newRow("padded") << device << " vexaro" << ipv4 << false;
        QTest::newRow("other family") << device << "printer" << ipv4 << false;
        QTest::newRow("empty value") << device << "" << ipv4 << false;
        QTest::newRow("no device key") << "model"
                                       << "vexaro" << ipv4 << false;
        QTest::newRow("capitalised key") << "Device"
                                         << "vexaro" << ipv4 << false;
        // Devices are addressed by IPv4: an IPv6 report would become an
        // unusable URL.
        QTest::newRow("IPv6 address") << device << "vexaro"
                                      << "fd00::2" << false;
        QTest::newRow("IPv6 link-local") << device << "vexaro"
                                         << "fe80::2%lo" << false;
    }

    void txtRule()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, address);
        QFETCH(bool, taken);

        DeviceDiscovery manager;
        QVERIFY(startBrowsing(manager));
        // Passed over quietly: not even the request frame's refusal.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        reportService(address, key, value);
        // Verification sends its four requests at once.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), taken ? 4 : 0);
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(manager),
                 taken ? QStringList {address} : QStringList());

        // A mismatch is not remembered: a matching report is still taken.
        if (!taken && QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol) {
            reportService(address);
            QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 4);
        }
        manager.stopDiscovery();
    }

    void reportsDuringAndAfterThePhase()
    {
        const QString a = QStringLiteral("127.0.0.2");
        const QString b = QStringLiteral("127.0.0.3");
        const QString c = QStringLiteral("127.0.0.4");
        DeviceDiscovery manager;
        QVERIFY(startBrowsing(manager));

        reportService(a);
        reportService(a);
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 4);
        // Host reports: no TXT test, IPv4 only, each address once.
        reportHost({a, QStringLiteral("fd00::3"), b});
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 8);
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(manager), QStringList({a, b}));

        endBrowse(manager);
        QTRY_VERIFY(!DeviceDiscoveryProbe::mdnsPhase(manager));
        const int pending = DeviceDiscoveryProbe::pendingRequests(manager);
        reportService(c);
        reportHost({c});
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), pending);
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(manager), QStringList({a, b}));
        manager.stopDiscovery();
    }

    void phaseWaitsForVerification_data()
    {
        QTest::addColumn<QString>("hostnameFault"); // "late" or "failed"
        QTest::addColumn<QStringList>("textsAfterBrowse");

        QTest::newRow("host name late: the device is counted")
            << "late" << QStringList {mdnsCompleted(1), scanCompleted(1)};
        // The entry lacks its host name for good: the phase waits until
        // nothing is in flight any more.
        QTest::newRow("host name failed: waits until nothing is in flight")
            << "failed" << QStringList {SwitchingToScan, Scanning};
    }

    void phaseWaitsForVerification()
    {
        QFETCH(QString, hostnameFault);
        QFETCH(QStringList, textsAfterBrowse);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        if (hostnameFault == QLatin1String("late")) {
            fake->setFault(HostnamePath, {Fault::Delay, 500});
        } else {
            fake->setFault(HostnamePath, {Fault::HttpStatus, 500});
            fake->setFault(MachineIdPath, {Fault::Delay, 500});
        }

        DeviceDiscovery manager;
        QVERIFY(startBrowsing(manager));
        const auto shown = recordTexts(manager);
        int pendingAtPhaseEnd = -1;
        connect(&manager, &DeviceDiscovery::statusTextChanged, this, [&] {
            if (pendingAtPhaseEnd < 0)
                pendingAtPhaseEnd = DeviceDiscoveryProbe::pendingRequests(manager);
        });
        reportService(fake->address());
        QTRY_VERIFY(DeviceDiscoveryProbe::hasPendingEntry(manager, fake->address()));
        endBrowse(manager);

        QTRY_COMPARE_WITH_TIMEOUT(shown->size(), textsAfterBrowse.size(), 10000);
        QCOMPARE(*shown, textsAfterBrowse);
        QCOMPARE(pendingAtPhaseEnd, 0);
        manager.stopDiscovery();
    }

    // A find whose confirmation comes after the phase: the subnet scan
    // passes over its address, and the late answer still lists it, once.
    void foundByMulticastDnsAndScanListedOnce()
    {
        // Also long enough abort times for a machine id that comes after the
        // phase's grace.
        Timing::setScale(ScanScale);
        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.1.1/24")));
        QVERIFY(net.addAddress(QStringLiteral("vxt1"), QStringLiteral("10.77.1.20/32")));
        QVERIFY(net.addAddress(QStringLiteral("vxt1"), QStringLiteral("10.77.1.21/32")));
        auto announced = startDeviceAt(QStringLiteral("10.77.1.20"), 20);
        auto scannedOnly = startDeviceAt(QStringLiteral("10.77.1.21"), 21);
        QVERIFY(announced && scannedOnly);
        announced->setFault(MachineIdPath, {Fault::Delay, 1500});

        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        QVERIFY(startBrowsing(manager));
        reportService(announced->address());
        QTRY_COMPARE(DeviceDiscoveryProbe::flags(manager, announced->address()),
                     QList<bool>({true, true, true, false}));
        endBrowse(manager);
        QTRY_COMPARE(manager.statusText(), Scanning);

        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), 20000);
        QTRY_COMPARE(added.count(), 2);
        QCOMPARE(listedAddresses(manager).size(), 2);
        QVERIFY(listedAddresses(manager).contains(announced->address()));
        QVERIFY(listedAddresses(manager).contains(scannedOnly->address()));
        for (const QString &path : {VersionPath, ModelPath, MachineIdPath})
            QCOMPARE(announced->requestsTo(path).size(), 1);
    }

    void stopAndRestart_data()
    {
        // "waiting for the engine", "browsing", "grace" or "subnet scan"
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("restart");

        for (const char *moment : {"waiting for the engine", "browsing", "grace", "subnet scan"}) {
            QTest::newRow(qPrintable(QStringLiteral("stop while %1").arg(moment)))
                << QString::fromLatin1(moment) << false;
            QTest::newRow(qPrintable(QStringLiteral("restart while %1").arg(moment)))
                << QString::fromLatin1(moment) << true;
        }
    }

    void stopAndRestart()
    {
        QFETCH(QString, moment);
        QFETCH(bool, restart);

        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.1.1/24")));

        DeviceDiscovery manager;
        QTimer *mdnsTimer = DeviceDiscoveryProbe::mdnsTimer(manager);
        QTimer *discoveryTimer = DeviceDiscoveryProbe::discoveryTimer(manager);
        const auto act = [&] {
            if (restart)
                manager.startDiscovery();
            else
                manager.stopDiscovery();
        };
        const bool beforeEngine = moment == QLatin1String("waiting for the engine");
        if (beforeEngine) {
            // As at program start: the engine has not been handed over yet.
            manager.startDiscovery();
            QCOMPARE(manager.statusText(), Initializing);
        } else {
            QVERIFY(startBrowsing(manager));
        }
        const auto shown = recordTexts(manager);
        if (moment == QLatin1String("grace")) {
            // Right after the browse ended, while the grace runs.
            endBrowse(manager);
            act();
        } else {
            if (moment == QLatin1String("subnet scan")) {
                endBrowse(manager);
                QTRY_COMPARE(manager.statusText(), Scanning);
                QVERIFY(DeviceDiscoveryProbe::pendingRequests(manager) > 1000);
                shown->clear();
            }
            act();
        }

        if (!restart) {
            QCOMPARE(*shown, QStringList {Stopped});
            QCOMPARE(manager.isScanning(), false);
            QCOMPARE(DeviceDiscoveryProbe::mdnsPhase(manager), false);
            QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
            QVERIFY(!mdnsTimer->isActive());
            QVERIFY(!discoveryTimer->isActive());
            for (QNetworkReply *reply : DeviceDiscoveryProbe::replies(manager))
                QVERIFY(!reply->isRunning());
            // Nothing left behind wakes the scan up again, the engine's
            // arrival included.
            QTRY_VERIFY(DeviceDiscoveryProbe::mdnsReady(manager));
            QTest::qWait(Timing::scaled(3000));
            QCOMPARE(*shown, QStringList {Stopped});
            QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
            QVERIFY(allRepliesDone(manager));
            return;
        }

        const QStringList restarted = beforeEngine
            ? QStringList({Stopped, Starting, Initializing, Searching})
            : QStringList({Stopped, Starting, Searching});
        QTRY_COMPARE(*shown, restarted);
        QVERIFY(manager.isScanning());
        QVERIFY(mdnsTimer->isActive());
        // The new scan browses for its full length, whatever the old one
        // had scheduled.
        QTest::qWait(Timing::scaled(3000));
        QCOMPARE(*shown, restarted);
        QVERIFY(DeviceDiscoveryProbe::mdnsPhase(manager));
        manager.stopDiscovery();
    }

    // The real engine against an announcer on the namespace's loopback.
    void announcedByMulticastDns()
    {
        auto vexaro = startFakeDevice(1);
        auto dualStack = startFakeDevice(2);
        auto printer = startFakeDevice(3);
        QVERIFY(vexaro && dualStack && printer);
        MdnsAnnouncer announcer;
        QVERIFY(announcer.start());
        announcer.addService(
            vexaroService(QStringLiteral("vexaro-1"), vexaro->address(), "device=Vexaro"));
        // Its AAAA record comes last, so the engine reports the IPv6 address.
        MdnsAnnouncer::Service both
            = vexaroService(QStringLiteral("vexaro-2"), dualStack->address());
        both.addresses << QHostAddress(QStringLiteral("fd00::3"));
        announcer.addService(both);
        announcer.addService(
            vexaroService(QStringLiteral("printer"), printer->address(), "device=printer"));

        DeviceDiscovery manager;
        const auto shown = recordTexts(manager);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QVERIFY(startBrowsing(manager));
        QTRY_VERIFY(announcer.questionsAnswered() > 0);
        QTRY_COMPARE(manager.deviceCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), 10000);
        QCOMPARE(shown->mid(shown->indexOf(Searching) + 1),
                 QStringList({mdnsCompleted(1), scanCompleted(1)}));
        QCOMPARE(listedAddresses(manager), QStringList {vexaro->address()});
        QVERIFY(dualStack->requests().isEmpty());
        QVERIFY(printer->requests().isEmpty());
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DiscoveryPhases)

#include "tst_discoveryphases.moc"
