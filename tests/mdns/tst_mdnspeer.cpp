// The engine against an independent multicast DNS implementation: Avahi's
// daemon, run without D-Bus on the peer end of the veth pair that
// peer-netns.sh sets up.
#include "common/netnsguard.h"

#include "mdns/qmdns.h"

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

const char *const kPeerInterface = "vxtmdns1";
const char *const kPeerAddress = "10.251.0.2";

const char *const kConfig = R"([server]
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

} // namespace

class TestMdnsPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void peerServiceReachesServiceFound();
    void peerResolvesOurHostName();

private:
    QTemporaryDir dir;
    QProcess avahi;
    qMDNS *engine = nullptr;
};

void TestMdnsPeer::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(
        QStringLiteral("avahi-daemon"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (daemon.isEmpty())
        QSKIP("avahi-daemon is not installed (scripts/install-deps.sh installs it)");

    QVERIFY2(QNetworkInterface::interfaceFromName(QString::fromLatin1(kPeerInterface)).isValid(),
             "no veth pair: run this test through ctest, which starts it in peer-netns.sh");
    // The daemon's services folder and run folder are system paths: they are
    // only replaced inside a mount namespace of this test's own.
    const QString ownMounts = QFileInfo(QStringLiteral("/proc/self/ns/mnt")).symLinkTarget();
    QVERIFY2(ownMounts != QFileInfo(QStringLiteral("/proc/1/ns/mnt")).symLinkTarget(),
             "not in a mount namespace of its own");

    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("services")));
    QFile config(dir.filePath(QStringLiteral("avahi-daemon.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(kConfig);
    config.close();
    QFile service(dir.filePath(QStringLiteral("services/vexaro.service")));
    QVERIFY(service.open(QIODevice::WriteOnly));
    service.write(kService);
    service.close();

    QString error;
    const QString mount = QStringLiteral("mount");
    QVERIFY2(run(mount, {"--bind", dir.filePath("services"), "/etc/avahi/services"}, &error),
             qPrintable(error));
    // The daemon keeps its PID file and local socket in /run/avahi-daemon,
    // which may not exist: a fresh /run of our own takes them.
    QVERIFY2(run(mount, {"-t", "tmpfs", "tmpfs", "/run"}, &error), qPrintable(error));
    QVERIFY(QDir().mkpath(QStringLiteral("/run/avahi-daemon")));

    // Our engine first, so it hears the peer's announcements too.
    engine = qMDNS::getInstance();
    engine->setHostName(QStringLiteral("vexaropeer"));

    avahi.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    avahi.start(daemon,
                {"--file", config.fileName(), "--no-drop-root", "--no-chroot", "--no-rlimits",
                 "--no-proc-title"});
    QVERIFY2(avahi.waitForStarted(), qPrintable(avahi.errorString()));
}

void TestMdnsPeer::cleanupTestCase()
{
    if (avahi.state() != QProcess::NotRunning) {
        avahi.terminate();
        if (!avahi.waitForFinished(5000))
            avahi.kill();
        avahi.waitForFinished(5000);
    }
}

void TestMdnsPeer::peerServiceReachesServiceFound()
{
    QSignalSpy spy(engine, &qMDNS::serviceFound);
    // The peer first claims its host name, then publishes the service; ask
    // again until it answers.
    QElapsedTimer timer;
    timer.start();
    while (spy.isEmpty() && timer.elapsed() < 30000) {
        engine->lookupService(QStringLiteral("_http._tcp.local"));
        spy.wait(1000);
    }
    QVERIFY2(!spy.isEmpty(), "the peer's service was never reported");
    const QList<QVariant> report = spy.first();
    QCOMPARE(report.at(0).toString(), QStringLiteral("_http._tcp.local"));
    QCOMPARE(report.at(1).toString(), QStringLiteral("Vexaro Peer._http._tcp.local"));
    QCOMPARE(report.at(2).toString(), QStringLiteral("avahipeer.local"));
    QCOMPARE(report.at(3).value<QHostAddress>(), QHostAddress(QString::fromLatin1(kPeerAddress)));
    QCOMPARE(report.at(4).value<ushort>(), ushort(8624));
    using TxtMap = QMap<QString, QString>;
    QCOMPARE(report.at(5).value<TxtMap>(), TxtMap({{"device", "vexaro"}}));
}

void TestMdnsPeer::peerResolvesOurHostName()
{
    // The daemon's own host name resolver, asked through its local socket.
    QLocalSocket resolver;
    resolver.connectToServer(QStringLiteral("/run/avahi-daemon/socket"));
    QVERIFY2(resolver.waitForConnected(5000), qPrintable(resolver.errorString()));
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
