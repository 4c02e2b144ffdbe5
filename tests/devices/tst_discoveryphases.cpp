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

#include <algorithm>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

// `hosts` addresses from `first` on, each as many times as the four identity
// requests reach it.
QStringList identityRequestsTo(const QString &first, int hosts)
{
    QStringList addresses;
    const quint32 start = QHostAddress(first).toIPv4Address();
    for (quint32 host = start; host < start + quint32(hosts); ++host) {
        for (int request = 0; request < 4; ++request)
            addresses << QHostAddress(host).toString();
    }
    return addresses;
}

QStringList inAddressOrder(QStringList addresses)
{
    std::stable_sort(addresses.begin(), addresses.end(), [](const QString &a, const QString &b) {
        return QHostAddress(a).toIPv4Address() < QHostAddress(b).toIPv4Address();
    });
    return addresses;
}

// The TCP connections that begin on an interface, in the order in which their
// first packet leaves it. The kernel hands an outgoing frame to packet
// sockets within the sending call, before anything can reorder it: this is
// the order on the wire.
class WireTap
{
public:
    WireTap() = default;
    WireTap(const WireTap &) = delete;
    WireTap &operator=(const WireTap &) = delete;
    ~WireTap()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString &interfaceName)
    {
        // Outgoing frames reach only the taps of every protocol.
        m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_ALL));
        if (m_fd < 0)
            return false;
        // Room for a whole /23 of openings sent in one turn, read afterwards.
        const int buffer = 64 * 1024 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_ll link {};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        link.sll_ifindex = int(if_nametoindex(qPrintable(interfaceName)));
        return link.sll_ifindex > 0
            && ::bind(m_fd, reinterpret_cast<sockaddr *>(&link), sizeof link) == 0;
    }

    // The destinations of the connections opened to `port` so far, in order
    // (a SYN sent again is the same connection).
    QStringList openedTo(quint16 port)
    {
        unsigned char packet[256];
        for (;;) {
            sockaddr_ll from {};
            socklen_t fromLength = sizeof from;
            const ssize_t size = ::recvfrom(m_fd, packet, sizeof packet, 0,
                                            reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (size < 0)
                break;
            if (from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP)
                || size_t(size) < sizeof(iphdr))
                continue;
            const auto *ip = reinterpret_cast<const iphdr *>(packet);
            const size_t headerSize = size_t(ip->ihl) * 4;
            if (ip->protocol != IPPROTO_TCP || size_t(size) < headerSize + sizeof(tcphdr))
                continue;
            const auto *tcp = reinterpret_cast<const tcphdr *>(packet + headerSize);
            if (!tcp->syn || tcp->ack || ntohs(tcp->dest) != port)
                continue;
            const quint64 connection = quint64(ntohl(ip->daddr)) << 16 | ntohs(tcp->source);
            if (m_connections.contains(connection))
                continue;
            m_connections.insert(connection);
            m_opened << QHostAddress(ntohl(ip->daddr)).toString();
        }
        return m_opened;
    }

private:
    int m_fd = -1;
    QSet<quint64> m_connections;
    QStringList m_opened;
};

// A subnet whose every address is this machine's, served on port 8624 by one
// listener that accepts every connection and either holds it, never
// answering, or closes it at once.
class LocalSubnet
{
public:
    LocalSubnet(const QString &subnet, bool closeAtOnce)
        : m_route {subnet, QStringLiteral("dev"), QStringLiteral("lo"), QStringLiteral("table"),
                   QStringLiteral("local")}
        , m_closeAtOnce(closeAtOnce)
    {
    }
    LocalSubnet(const LocalSubnet &) = delete;
    LocalSubnet &operator=(const LocalSubnet &) = delete;
    ~LocalSubnet()
    {
        if (m_routed)
            TestNetwork::ip(QStringList {QStringLiteral("route"), QStringLiteral("del"),
                                         QStringLiteral("local")}
                            + m_route);
    }

    bool start(QString *error)
    {
        m_routed = TestNetwork::ip(
            QStringList {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("local")}
                + m_route,
            error);
        m_listener.setListenBacklogSize(4096);
        if (!m_routed || !m_listener.listen(QHostAddress::AnyIPv4, 8624))
            return false;
        QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] {
            while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
                const qsizetype at = m_accepted.size();
                m_accepted.append({socket->localAddress().toString(),
                                   socket->state() != QAbstractSocket::ConnectedState});
                QObject::connect(socket, &QTcpSocket::disconnected, &m_listener,
                                 [this, at] { m_accepted[at].second = true; });
                if (m_closeAtOnce)
                    socket->abort();
            }
        });
        return true;
    }

    // The connections accepted so far, in order: the host reached and
    // whether the connection is closed.
    const QList<QPair<QString, bool>> &accepted() const { return m_accepted; }

private:
    QStringList m_route;
    bool m_closeAtOnce;
    bool m_routed = false;
    QList<QPair<QString, bool>> m_accepted;
    QTcpServer m_listener;
};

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
        QLoggingCategory::setFilterRules(QStringLiteral("vexaro.devices.debug=false"));
        // A /24's requests and the connections a test accepts for them.
        rlimit limit {};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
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

    void subnetRequestsLeaveInAddressOrder_data()
    {
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QString>("subnet");
        // Every host this machine's, and every connection closed at once.
        QTest::addColumn<bool>("closedAtOnce");
        QTest::addColumn<QString>("firstOnTheWire");
        QTest::addColumn<int>("hostsOnTheWire");

        // The own address is reached over loopback, not over the link.
        QTest::newRow("/24, nobody answers")
            << "10.77.1.1/24" << QString() << false << "10.77.1.2" << 253;
        QTest::newRow("/23, nobody answers")
            << "10.77.8.1/23" << QString() << false << "10.77.8.2" << 509;
        // The first requests end before the last ones have left: they must
        // not end the scan early.
        QTest::newRow("/24, every connection closed at once")
            << "10.77.1.1/24"
            << "10.77.1.0/24" << true << "10.77.1.1" << 254;
    }

    // Every request of the subnet scan leaves, host after host in address
    // order, the last host included, whatever turns of the event loop the
    // scan sends them in.
    void subnetRequestsLeaveInAddressOrder()
    {
        QFETCH(QString, ownAddress);
        QFETCH(QString, subnet);
        QFETCH(bool, closedAtOnce);
        QFETCH(QString, firstOnTheWire);
        QFETCH(int, hostsOnTheWire);

        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), ownAddress));
        QString error;
        LocalSubnet local(subnet, true);
        if (closedAtOnce) {
            QVERIFY2(local.start(&error), qPrintable(error));
        } else {
            // Without address resolution a connection's first packet leaves
            // at once, where the tap sees it; nobody answers it.
            QVERIFY2(TestNetwork::ip({QStringLiteral("link"), QStringLiteral("set"),
                                      QStringLiteral("vxt0"), QStringLiteral("arp"),
                                      QStringLiteral("off")},
                                     &error),
                     qPrintable(error));
        }
        WireTap tap;
        QVERIFY(tap.open(closedAtOnce ? QStringLiteral("lo") : QStringLiteral("vxt0")));

        DeviceDiscovery manager;
        const auto shown = recordTexts(manager);
        QVERIFY(startBrowsing(manager));
        // The probe of the own machine goes first.
        const qsizetype probe = closedAtOnce ? 4 : 0;
        QTRY_COMPARE(tap.openedTo(8624).size(), probe);
        endBrowse(manager);
        const QStringList expected = identityRequestsTo(firstOnTheWire, hostsOnTheWire);
        QTRY_COMPARE(tap.openedTo(8624).size(), probe + expected.size());
        QCOMPARE(tap.openedTo(8624).mid(probe), expected);
        if (closedAtOnce) {
            QTRY_VERIFY(!manager.isScanning());
            QCOMPARE(shown->last(), NothingFound);
            QCOMPARE(tap.openedTo(8624).size(), probe + expected.size());
        }
        manager.stopDiscovery();
    }

    void stopWhileTheSubnetScanIsSent_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stop") << false;
        QTest::newRow("restart") << true;
    }

    // Stop Scan, or a new scan, in the turn after the subnet scan started:
    // what had left by then is closed on the wire, and the rest never leaves.
    void stopWhileTheSubnetScanIsSent()
    {
        QFETCH(bool, restart);
        // Shipped abort times: a request sent after the stop would still be
        // open when the connections are looked at.
        Timing::setScale(1.0);

        // Every request connects, and is never answered.
        TestNetwork net;
        QVERIFY2(net.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(net.error()));
        QVERIFY(net.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.77.1.1/24")));
        LocalSubnet local(QStringLiteral("10.77.1.0/24"), false);
        QString error;
        QVERIFY2(local.start(&error), qPrintable(error));
        const auto &accepted = local.accepted();

        DeviceDiscovery manager;
        QVERIFY(startBrowsing(manager));
        // The probe of the own machine, before the subnet scan.
        QTRY_COMPARE(accepted.size(), 4);
        bool acted = false;
        connect(&manager, &DeviceDiscovery::statusTextChanged, this, [&] {
            if (manager.statusText() != Scanning || acted)
                return;
            acted = true;
            QTimer::singleShot(0, &manager, [&] {
                if (restart)
                    manager.startDiscovery();
                else
                    manager.stopDiscovery();
            });
        });
        endBrowse(manager);
        QTRY_VERIFY(acted);
        QTRY_COMPARE(manager.statusText(), restart ? Searching : Stopped);

        // The subnet scan's connections, once each is closed. A new scan
        // probes the own machine again at once: those four stay open.
        const QString own = QStringLiteral("10.77.1.1");
        const auto scanned = [&] {
            QStringList hosts;
            int newProbe = 0;
            for (qsizetype i = 4; i < accepted.size(); ++i) {
                const auto &[host, closed] = accepted.at(i);
                if (!closed && host == own && ++newProbe <= 4)
                    continue;
                if (!closed)
                    return QStringList();
                hosts << host;
            }
            return newProbe == (restart ? 4 : 0) ? hosts : QStringList();
        };
        QTRY_VERIFY(!scanned().isEmpty());
        // Anything still to leave would leave within the scan's spread; a new
        // scan browses for many times as long.
        const qsizetype reachedAtFirst = scanned().size();
        QTest::qWait(1000);
        const QStringList reached = inAddressOrder(scanned());
        QCOMPARE(reached.size(), reachedAtFirst);
        QCOMPARE(reached, identityRequestsTo(own, int(reached.size() / 4)));
        if (!restart) {
            QVERIFY(std::all_of(accepted.cbegin(), accepted.cend(),
                                [](const auto &connection) { return connection.second; }));
            QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
        }
        manager.stopDiscovery();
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
                QTRY_VERIFY(DeviceDiscoveryProbe::replies(manager).size() > 1000);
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
