// One discovery scan with the shipped timings, measured in the real program
// with its window, in the network namespace the benchmark script made:
//   bench_discovery subnet   a /24 with 50 fake devices spread over it (the
//                            last host included) and 203 silent addresses
//   bench_discovery subnet23 the same over a /23: 50 fake devices and 459
//                            silent addresses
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
// With --baselines after the set-up, the plainest baselines follow the
// program in the same namespace: the plainest Qt Quick window kept drawing
// (its frame gaps), and for the subnet set-ups nmap -sn over the subnet and
// curl sending the scan's requests (its CPU). With --unforced the window is
// not kept drawing: only the GUI thread's CPU for the subnet scan is
// reported, as the program spends it for a user.
#include "common/netnsguard.h"
#include "testnetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>
#include <time.h>

namespace {

const QString Own = QStringLiteral("vxt0");
const QString Peer = QStringLiteral("vxt1");
const QStringList IdentityPaths {"/api/info/hostname", "/api/info/version", "/api/info/model",
                                 "/api/info/machine-id"};

// The subnet a set-up scans: its first address is the program's own.
struct Subnet
{
    QString cidr;
    quint32 network = 0;
    int prefix = 24;
    int hosts() const { return (1 << (32 - prefix)) - 2; }
    QString host(int n) const { return QHostAddress(network + quint32(n)).toString(); }
    QString own() const { return host(1) + QLatin1Char('/') + QString::number(prefix); }
};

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

NmapResult runNmap(const Subnet &subnet)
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
    nmap.start(QStringLiteral("nmap"), {"-sn", "-n", subnet.cidr});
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

double childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct CurlResult
{
    int answered = 0;
    double exitMs = 0;
    double cpuMs = 0;
    QString error;
};

// curl sending the subnet scan's requests (four to every host), as many at
// once as it takes (300).
CurlResult runCurl(const Subnet &subnet, const QString &folder)
{
    CurlResult result;
    QFile config(folder + QStringLiteral("/curl-requests"));
    if (!config.open(QIODevice::WriteOnly)) {
        result.error = config.errorString();
        return result;
    }
    for (int n = 1; n <= subnet.hosts(); ++n) {
        for (const QString &path : IdentityPaths)
            config.write(QStringLiteral("url = \"http://%1:8624%2\"\noutput = \"/dev/null\"\n")
                             .arg(subnet.host(n), path)
                             .toUtf8());
    }
    config.close();
    QProcess curl;
    QElapsedTimer clock;
    const double cpuBefore = childrenCpuMs();
    clock.start();
    curl.start(QStringLiteral("curl"),
               {"--parallel", "--parallel-immediate", "--parallel-max", "300", "-s", "-m", "10",
                "-w", "%{http_code}\n", "-K", config.fileName()});
    if (!curl.waitForStarted(5000)) {
        result.error = QStringLiteral("curl did not start (is it installed?)");
        return result;
    }
    curl.waitForFinished(120000);
    result.exitMs = clock.nsecsElapsed() / 1e6;
    result.cpuMs = childrenCpuMs() - cpuBefore;
    result.answered = int(curl.readAllStandardOutput().split('\n').count("200"));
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
    const bool baselines = app.arguments().contains(QStringLiteral("--baselines"));
    const bool unforced = app.arguments().contains(QStringLiteral("--unforced"));
    const QStringList setUps {"subnet", "subnet23", "mdns", "honest", "hostile", "flood"};
    if (!setUps.contains(setUp)) {
        QTextStream(stderr) << "usage: bench_discovery " << setUps.join(QLatin1Char('|'))
                            << " [--baselines | --unforced]\n";
        return 2;
    }
    const bool subnet = setUp.startsWith(QLatin1String("subnet"));
    const Subnet scanned = setUp == QLatin1String("subnet23")
        ? Subnet {QStringLiteral("10.77.0.0/23"),
                  QHostAddress(QStringLiteral("10.77.0.0")).toIPv4Address(), 23}
        : Subnet {QStringLiteral("10.77.1.0/24"),
                  QHostAddress(QStringLiteral("10.77.1.0")).toIPv4Address(), 24};
    // Ten honest devices announced by multicast DNS: alone, beside one that
    // streams an endless header line, and beside 2 x 2,000 services
    // announced at refused and silent addresses.
    const bool honestFew = setUp == QLatin1String("honest") || setUp == QLatin1String("hostile")
        || setUp == QLatin1String("flood");

    // Spread evenly over the range from the second host to the last.
    QStringList peerAddresses;
    if (subnet) {
        for (int i = 0; i < 50; ++i)
            peerAddresses << scanned.host(2 + (i * (scanned.hosts() - 2) + 24) / 49);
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
        && network.addAddress(Own, setUp == QLatin1String("flood") ? "10.77.1.1/16" : scanned.own())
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
    peerArguments << "--prefix" << QString::number(scanned.prefix);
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
          << (subnet ? QStringLiteral("%1 with 50 fake devices spread over it (%2 ... %3) and %4 "
                                      "silent addresses")
                           .arg(scanned.cidr, peerAddresses.first(), peerAddresses.last())
                           .arg(scanned.hosts() - 51)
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
    environment.insert(QStringLiteral("VEXARO_BENCH_SUBNET_HOSTS"),
                       QString::number(scanned.hosts()));
    if (unforced)
        environment.insert(QStringLiteral("VEXARO_BENCH_FORCED"), QStringLiteral("0"));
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
    if (unforced) {
        // Set-up, the GUI thread's CPU from the subnet scan's start to the
        // end of the scan (ms).
        for (const QByteArray &line : report.split('\n')) {
            if (line.startsWith("  GUI thread CPU") || line.startsWith("  GUI thread wakeups"))
                out() << "  the window drawing only what the program asks for:" << line.mid(1)
                      << Qt::endl;
        }
        out() << "cpu " << setUp << ' ' << resultValue(report, "gui-cpu-ms") << Qt::endl;
        peers.kill();
        peers.waitForFinished(5000);
        return 0;
    }
    for (const QByteArray &line : report.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("result "))
            out() << line << Qt::endl;
    }

    // For the script's summary over the rounds: set-up, rows listed, rows
    // expected, last row after the scan's start (ms), open descriptors at the
    // window and at their peak, the longest frame gaps (ms) as the phase
    // starts, while the rows arrive and over the scan, the GUI thread's CPU
    // (ms), when the subnet scan's last request had left and when the scan
    // ended (ms after its phase began).
    out() << "figures " << setUp;
    out() << ' ' << resultValue(report, "rows") << ' '
          << environment.value(QStringLiteral("VEXARO_BENCH_EXPECTED_ROWS"));
    for (const char *key :
         {"last-row-after-scan-ms", "descriptors-at-window", "peak-descriptors", "gap-start-ms",
          "gap-rows-ms", "gap-scan-ms", "gui-cpu-ms", "left-after-ms", "end-after-phase-ms"})
        out() << ' ' << resultValue(report, key);
    out() << Qt::endl;

    if (baselines) {
        // The plainest window, kept drawing as the program was, for its gaps.
        QProcess plain;
        plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment plainEnvironment = QProcessEnvironment::systemEnvironment();
        plainEnvironment.insert(QStringLiteral("VEXARO_BENCH_SETUP"), QStringLiteral("plain"));
        plain.setProcessEnvironment(plainEnvironment);
        plain.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_discovery_app"),
                    QStringList());
        plain.waitForFinished(60000);
        const QByteArray plainReport = plain.readAllStandardOutput();
        for (const QByteArray &line : plainReport.split('\n')) {
            if (!line.isEmpty() && !line.startsWith("result "))
                out() << line << Qt::endl;
        }
        // The GUI thread's work for the frames alone, over as long as the
        // scan's CPU was counted.
        const double plainGuiCpu = resultValue(plainReport, "plain-gui-cpu-ms-per-s")
            * resultValue(report, "end-after-phase-ms") / 1000;
        if (subnet)
            out() << QStringLiteral("  GUI thread CPU of the plain window kept drawing for as long "
                                    "as the subnet scan ran: %1 s (the program's: %2 s)")
                         .arg(plainGuiCpu / 1000, 0, 'f', 3)
                         .arg(resultValue(report, "gui-cpu-ms") / 1000, 0, 'f', 3)
                  << Qt::endl;
        double curlCpu = -1;
        double nmapLast = -1;
        if (subnet) {
            const double lastRow = resultValue(report, "last-row-after-phase-ms");
            const bool allRows = resultValue(report, "all-rows") == 1;
            const NmapResult nmap = runNmap(scanned);
            if (!nmap.error.isEmpty()) {
                out() << "  nmap -sn: " << nmap.error << Qt::endl;
            } else {
                nmapLast = nmap.lastReportMs;
                out() << QStringLiteral("  nmap -sn -n %1: %2 hosts up (own address included), "
                                        "last reported at %3 ms, exited at %4 ms")
                             .arg(scanned.cidr)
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
            const CurlResult curl = runCurl(scanned, QCoreApplication::applicationDirPath());
            if (!curl.error.isEmpty()) {
                out() << "  curl: " << curl.error << Qt::endl;
            } else {
                curlCpu = curl.cpuMs;
                out() << QStringLiteral("  curl, the same %1 requests: %2 answered, CPU %3 s, "
                                        "exited at %4 ms")
                             .arg(4 * scanned.hosts())
                             .arg(curl.answered)
                             .arg(curl.cpuMs / 1000, 0, 'f', 3)
                             .arg(curl.exitMs, 0, 'f', 1)
                      << Qt::endl;
            }
        }
        // Set-up, the plain window's longest gap, curl's CPU, nmap's last
        // report (ms) and the plain window's GUI-thread CPU (ms a second).
        out() << "baseline " << setUp << ' ' << resultValue(plainReport, "plain-gap-ms") << ' '
              << curlCpu << ' ' << nmapLast << ' '
              << resultValue(plainReport, "plain-gui-cpu-ms-per-s") << Qt::endl;
    }

    peers.kill();
    peers.waitForFinished(5000);
    return 0;
}
