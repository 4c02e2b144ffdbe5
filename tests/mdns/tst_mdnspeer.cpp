// The engine against an independent multicast DNS implementation: Avahi's
// daemon, run without D-Bus in the peer namespace that peer-netns.sh sets up,
// on a link that the routes do not use. It runs in two configurations: the
// daemon's defaults (IPv6 on), and IPv4 only.
#include "common/netnsguard.h"

#include "mdns/qmdns.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const char *const kOwnInterface = "vxtmdns0";
const char *const kPeerNamespace = "vxtpeer";
const char *const kPeerAddress = "10.251.0.2";

// What the test bed needs and nothing else: a known host name, the peer's
// link only, no D-Bus. Everything else is the daemon's default.
const char *const kDefaultConfig = R"([server]
host-name=avahipeer
allow-interfaces=vxtmdns1
enable-dbus=no
)";

const char *const kIpv4OnlyConfig = R"([server]
host-name=avahipeer
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=vxtmdns1
enable-dbus=no

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no
# One address record per host over IPv4, so the report's address is known.
publish-aaaa-on-ipv4=no

[reflector]
enable-reflector=no
)";

const char *const kService = R"(<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>Vexaro Peer</name>
  <service>
    <type>_http._tcp</type>
    <port>8624</port>
    <txt-record>device=vexaro</txt-record>
  </service>
</service-group>
)";

bool run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0)
        return true;
    *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1String(": ")
        + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
}

bool running(const char *name)
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(QLatin1String(name));
    return iface.flags().testFlag(QNetworkInterface::IsRunning);
}

} // namespace

class TestMdnsPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void peerServiceReachesServiceFound_data();
    void peerServiceReachesServiceFound();
    void peerResolvesOurHostName();

private:
    bool startPeer(const char *config);

    QString daemon;
    QTemporaryDir dir;
    QProcess avahi;
    qMDNS *engine = nullptr;
};

void TestMdnsPeer::initTestCase()
{
    daemon = QStandardPaths::findExecutable(QStringLiteral("avahi-daemon"),
                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (daemon.isEmpty())
        QSKIP("avahi-daemon is not installed (scripts/install-deps.sh installs it)");

    QVERIFY2(QNetworkInterface::interfaceFromName(QString::fromLatin1(kOwnInterface)).isValid(),
             "no peer link: run this test through ctest, which starts it in peer-netns.sh");
    // The daemon's services folder is a system path: it is only replaced
    // inside a mount namespace of this test's own.
    const QString ownMounts = QFileInfo(QStringLiteral("/proc/self/ns/mnt")).symLinkTarget();
    QVERIFY2(ownMounts != QFileInfo(QStringLiteral("/proc/1/ns/mnt")).symLinkTarget(),
             "not in a mount namespace of its own");

    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("services")));
    QFile service(dir.filePath(QStringLiteral("services/vexaro.service")));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write(kService);
    service.close();
    QString error;
    QVERIFY2(run(QStringLiteral("mount"),
                 {"--bind", dir.filePath("services"), "/etc/avahi/services"}, &error),
             qPrintable(error));

    // The engine comes up while the peer's link is down, and must take it
    // in once it is there: links come and go, and each question looks again.
    QVERIFY2(run(QStringLiteral("ip"), {"link", "set", kOwnInterface, "down"}, &error),
             qPrintable(error));
    engine = qMDNS::getInstance();
    engine->setHostName(QStringLiteral("vexaropeer"));
    QVERIFY2(run(QStringLiteral("ip"), {"link", "set", kOwnInterface, "up"}, &error),
             qPrintable(error));
    QTRY_VERIFY(running(kOwnInterface));
}

void TestMdnsPeer::cleanup()
{
    if (avahi.state() != QProcess::NotRunning) {
        avahi.terminate();
        if (!avahi.waitForFinished(5000))
            avahi.kill();
        avahi.waitForFinished(5000);
    }
    // Answers still on their way belong to this peer, not to the next one.
    QTest::qWait(500);
}

bool TestMdnsPeer::startPeer(const char *config)
{
    QFile file(dir.filePath(QStringLiteral("avahi-daemon.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(config);
    file.close();
    QFile::remove(QStringLiteral("/run/avahi-daemon/pid"));
    avahi.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    avahi.start(QStringLiteral("ip"),
                {"netns", "exec", kPeerNamespace, daemon, "--file", file.fileName(),
                 "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title"});
    return avahi.waitForStarted();
}

void TestMdnsPeer::peerServiceReachesServiceFound_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::newRow("IPv4 only") << QByteArray(kIpv4OnlyConfig);
    QTest::newRow("default configuration, IPv6 on") << QByteArray(kDefaultConfig);
}

void TestMdnsPeer::peerServiceReachesServiceFound()
{
    QFETCH(QByteArray, config);
    QVERIFY(startPeer(config.constData()));
    QSignalSpy spy(engine, &qMDNS::serviceFound);
    // The peer first claims its host name, then publishes the service; ask
    // again until it answers.
    const QDeadlineTimer deadline(30000);
    while (spy.isEmpty() && !deadline.hasExpired()) {
        engine->lookupService(QStringLiteral("_http._tcp.local"));
        spy.wait(1000);
    }
    QVERIFY2(!spy.isEmpty(), "the peer's service was never reported");
    const QList<QVariant> report = spy.first();
    QCOMPARE(report.at(0).toString(), QStringLiteral("_http._tcp.local"));
    QCOMPARE(report.at(1).toString(), QStringLiteral("Vexaro Peer._http._tcp.local"));
    QCOMPARE(report.at(2).toString(), QStringLiteral("avahipeer.local"));
    // The last address record of the answer decides: with IPv6 on, that may
    // be the peer's link-local address.
    const QHostAddress address = report.at(3).value<QHostAddress>();
    QVERIFY2(address == QHostAddress(QString::fromLatin1(kPeerAddress))
                 || (config == kDefaultConfig && address.isLinkLocal()
                     && address.protocol() == QAbstractSocket::IPv6Protocol),
             qPrintable(address.toString()));
    QCOMPARE(report.at(4).value<ushort>(), ushort(8624));
    using TxtMap = QMap<QString, QString>;
    QCOMPARE(report.at(5).value<TxtMap>(), TxtMap({{"device", "vexaro"}}));
}

void TestMdnsPeer::peerResolvesOurHostName()
{
    QVERIFY(startPeer(kIpv4OnlyConfig));
    // The daemon's own host name resolver, asked through its local socket.
    QLocalSocket resolver;
    QTRY_VERIFY_WITH_TIMEOUT((resolver.connectToServer(QStringLiteral("/run/avahi-daemon/socket")),
                              resolver.waitForConnected(100)),
                             10000);
    resolver.write("RESOLVE-HOSTNAME-IPV4 vexaropeer.local\n");
    QTRY_VERIFY_WITH_TIMEOUT(resolver.canReadLine(), 10000);
    const QString answer = QString::fromUtf8(resolver.readLine()).trimmed();

    // The responder answers with the first address of the machine that is
    // neither loopback nor 0.0.0.0.
    QHostAddress ours;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()
            && address.toIPv4Address() != 0) {
            ours = address;
            break;
        }
    }
    // "+ <interface> <protocol> <name> <address>"
    const QStringList fields = answer.split(QLatin1Char(' '));
    QVERIFY2(fields.size() == 5 && fields.at(0) == QLatin1String("+"), qPrintable(answer));
    QCOMPARE(fields.at(3), QStringLiteral("vexaropeer.local"));
    QCOMPARE(QHostAddress(fields.at(4)), ours);
}

VEXARO_NETNS_TEST_MAIN(TestMdnsPeer)
#include "tst_mdnspeer.moc"
