// One discovery scan with the shipped timings, measured in the real program
// with its window, in the network namespace the benchmark script made:
//   bench_discovery subnet   a /24 with 3 fake devices spread over it (the
//                            last host included) and 251 silent addresses,
//                            then nmap -sn over the same /24
//   bench_discovery mdns     50 fake devices announced by multicast DNS
//   bench_discovery honest | hostile | flood
//                            10 fake devices announced by multicast DNS,
//                            alone, beside one that streams an endless
//                            header line, and beside 2 x 2,000 services at
//                            refused and silent addresses
// The devices live in a second namespace behind a veth pair, served by
// bench_discovery_peers, so their work is not counted. The program is
// bench_discovery_app (the program with a probe), started on the display in
// $DISPLAY; its log goes to this process's standard error.
#include "common/netnsguard.h"
#include "testnetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTextStream>

#include <time.h>

namespace {

const QString Own = QStringLiteral("vxt0");
const QString Peer = QStringLiteral("vxt1");
const QString Subnet = QStringLiteral("10.77.1.0/24");
const QString OwnAddress = QStringLiteral("10.77.1.1/24");

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct NmapResult
{
    int hostsUp = 0;
    double lastReportMs = 0;
    double exitMs = 0;
    QString error;
};

NmapResult runNmap()
{
    NmapResult result;
    QProcess nmap;
    QElapsedTimer clock;
    QObject::connect(&nmap, &QProcess::readyReadStandardOutput, &nmap, [&] {
        while (nmap.canReadLine()) {
            if (nmap.readLine().startsWith("Nmap scan report for")) {
                ++result.hostsUp;
                result.lastReportMs = clock.nsecsElapsed() / 1e6;
            }
        }
    });
    clock.start();
    nmap.start(QStringLiteral("nmap"), {"-sn", "-n", Subnet});
    if (!nmap.waitForStarted(5000)) {
        result.error = QStringLiteral("nmap did not start (is it installed?)");
        return result;
    }
    QEventLoop loop;
    QObject::connect(&nmap, &QProcess::finished, &loop, &QEventLoop::quit);
    if (nmap.state() != QProcess::NotRunning)
        loop.exec();
    result.exitMs = clock.nsecsElapsed() / 1e6;
    if (nmap.exitStatus() != QProcess::NormalExit || nmap.exitCode() != 0)
        result.error = QString::fromLocal8Bit(nmap.readAllStandardError()).trimmed();
    return result;
}

// The value after `key` on the program's "result" line, or -1.
double resultValue(const QByteArray &report, const QByteArray &key)
{
    for (const QByteArray &line : report.split('\n')) {
        if (!line.startsWith("result "))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype at = fields.indexOf(key);
        if (at >= 0 && at + 1 < fields.size())
            return fields.at(at + 1).toDouble();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    QCoreApplication app(argc, argv);
    const QString setUp = app.arguments().value(1);
    const QStringList setUps {"subnet", "mdns", "honest", "hostile", "flood"};
    if (!setUps.contains(setUp)) {
        QTextStream(stderr) << "usage: bench_discovery " << setUps.join(QLatin1Char('|')) << '\n';
        return 2;
    }
    const bool subnet = setUp == QLatin1String("subnet");
    // Ten honest devices announced by multicast DNS: alone, beside one that
    // streams an endless header line, and beside 2 x 2,000 services
    // announced at refused and silent addresses.
    const bool honestFew = setUp == QLatin1String("honest") || setUp == QLatin1String("hostile")
        || setUp == QLatin1String("flood");

    // Spread over the range: near the start, in the middle and the last host.
    QStringList peerAddresses;
    if (subnet) {
        peerAddresses = {"10.77.1.20", "10.77.1.137", "10.77.1.254"};
    } else {
        for (int i = 0; i < (honestFew ? 10 : 50); ++i)
            peerAddresses << QStringLiteral("10.77.1.%1").arg(100 + i);
        if (setUp == QLatin1String("hostile"))
            peerAddresses << QStringLiteral("10.77.1.200");
    }

    // Own end: the /24 and the multicast route; the peer end goes to the
    // devices' namespace.
    QString error;
    TestNetwork network;
    const bool linked = TestNetwork::ip({"link", "set", "lo", "up"}, &error)
        && network.addVethPair(Own, Peer)
        // The flood's silent addresses must be on the link, where nobody
        // answers for them.
        && network.addAddress(Own, setUp == QLatin1String("flood") ? "10.77.1.1/16" : OwnAddress)
        && TestNetwork::ip({"route", "add", "224.0.0.0/4", "dev", Own}, &error);
    if (!linked) {
        QTextStream(stderr) << (error.isEmpty() ? network.error() : error) << '\n';
        return 1;
    }
    QProcess peers;
    peers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList peerArguments {"--net", "--",
                               QCoreApplication::applicationDirPath() + "/bench_discovery_peers"};
    if (!subnet)
        peerArguments << "--announce";
    if (setUp == QLatin1String("hostile"))
        peerArguments << "--hostile";
    if (setUp == QLatin1String("flood"))
        peerArguments << "--flood"
                      << "2000";
    peerArguments << Peer << peerAddresses;
    QByteArray said;
    const auto peersSay = [&peers, &said](const QByteArray &word, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!said.contains(word) && peers.waitForReadyRead(int(deadline.remainingTime())))
            said += peers.readAll();
        return said.contains(word);
    };
    peers.start(QStringLiteral("unshare"), peerArguments);
    // The link goes to the peers' namespace once they are in it: moved to
    // the process while unshare has not yet made it, it would stay here.
    if (!peers.waitForStarted(5000) || !peersSay("waiting", 5000)
        || !TestNetwork::ip({"link", "set", Peer, "netns", QString::number(peers.processId())},
                            &error)
        || !peersSay("ready", 15000) || !network.waitUntilRunning(Own, 10000)) {
        QTextStream(stderr) << "the devices' side did not come up " << error << '\n';
        return 1;
    }

    out() << "set-up: "
          << (subnet ? "a /24 (10.77.1.0/24) with 3 fake devices (.20, "
                       ".137, .254) and 251 silent addresses"
                  : setUp == QLatin1String("mdns")   ? "50 fake devices announced by multicast DNS"
                  : setUp == QLatin1String("honest") ? "10 fake devices announced by multicast DNS"
                  : setUp == QLatin1String("hostile")
                  ? "10 fake devices and one streaming an endless header line, all announced by "
                    "multicast DNS"
                  : "10 fake devices and 2 x 2,000 services at refused and silent addresses, "
                    "all announced by multicast DNS")
          << "; the program with its window" << Qt::endl;

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEXARO_BENCH_SETUP"), setUp);
    environment.insert(
        QStringLiteral("VEXARO_BENCH_EXPECTED_ROWS"),
        QString::number(peerAddresses.size() - (setUp == QLatin1String("hostile") ? 1 : 0)));
    environment.insert(QStringLiteral("VEXARO_BENCH_T0"), QString::number(nowNs()));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_discovery_app"),
                  QStringList());
    if (!program.waitForStarted(5000) || !program.waitForFinished(120000)
        || program.exitStatus() != QProcess::NormalExit) {
        QTextStream(stderr) << "the program did not run to the end of its scan: "
                            << program.errorString() << '\n';
        return 1;
    }
    const QByteArray report = program.readAllStandardOutput();
    for (const QByteArray &line : report.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("result "))
            out() << line << Qt::endl;
    }

    // For the script's summary over the rounds: set-up, rows listed, rows
    // expected, last row after the scan's start (ms), open descriptors at the
    // window and at their peak.
    out() << "figures " << setUp << ' ' << resultValue(report, "rows") << ' '
          << environment.value(QStringLiteral("VEXARO_BENCH_EXPECTED_ROWS")) << ' '
          << resultValue(report, "last-row-after-scan-ms") << ' '
          << resultValue(report, "descriptors-at-window") << ' '
          << resultValue(report, "peak-descriptors") << Qt::endl;

    if (subnet) {
        const double lastRow = resultValue(report, "last-row-after-phase-ms");
        const bool allRows = resultValue(report, "all-rows") == 1;
        const NmapResult nmap = runNmap();
        if (!nmap.error.isEmpty()) {
            out() << "  nmap -sn: " << nmap.error << Qt::endl;
        } else {
            out() << QStringLiteral("  nmap -sn -n %1: %2 hosts up (own address included), "
                                    "last reported at %3 ms, exited at %4 ms")
                         .arg(Subnet)
                         .arg(nmap.hostsUp)
                         .arg(nmap.lastReportMs, 0, 'f', 1)
                         .arg(nmap.exitMs, 0, 'f', 1)
                  << Qt::endl;
            out() << "  target: subnet scan start to last live row no longer than nmap: "
                  << (allRows && lastRow <= nmap.lastReportMs ? "met" : "MISSED")
                  << QStringLiteral(" (%1 ms against %2 ms)")
                         .arg(lastRow, 0, 'f', 1)
                         .arg(nmap.lastReportMs, 0, 'f', 1)
                  << Qt::endl;
        }
    }

    peers.kill();
    peers.waitForFinished(5000);
    return 0;
}
