// One discovery scan with the shipped timings, measured, in the network
// namespace the benchmark script made for it:
//   bench_discovery subnet   a /24 with 3 fake devices and 251 silent
//                            addresses, then nmap -sn over the same /24
//   bench_discovery mdns     50 fake devices announced by multicast DNS
// The devices live in a second namespace behind a veth pair, served by
// bench_discovery_peers, so their work is not counted here.
#include "common/netnsguard.h"
#include "core/logging.h"
#include "devices/devicediscovery.h"
#include "testnetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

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

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Open sockets and resident memory, sampled on a thread of their own every
// 10 ms; the thread's own CPU time is taken out of the scan's. The namespace
// holds no other process, so its TCP and UDP sockets in use are ours.
class Sampler
{
public:
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        m_thread.join();
    }
    int peakSockets() const { return m_peakSockets; }
    long peakRssKb() const { return m_peakRssKb; }
    double ownCpuSeconds() const { return m_cpu; }

private:
    static int socketsInUse()
    {
        FILE *sockstat = fopen("/proc/net/sockstat", "r");
        if (!sockstat)
            return -1;
        int total = 0;
        char line[256];
        while (fgets(line, sizeof line, sockstat)) {
            int inUse = 0;
            if (sscanf(line, "TCP: inuse %d", &inUse) == 1
                || sscanf(line, "UDP: inuse %d", &inUse) == 1)
                total += inUse;
        }
        fclose(sockstat);
        return total;
    }

    void run()
    {
        const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
        while (!m_stop) {
            m_peakSockets = std::max(m_peakSockets.load(), socketsInUse());
            if (FILE *statm = fopen("/proc/self/statm", "r")) {
                long size = 0, resident = 0;
                if (fscanf(statm, "%ld %ld", &size, &resident) == 2)
                    m_peakRssKb = std::max(m_peakRssKb.load(), resident * pageKb);
                fclose(statm);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        timespec cpu {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        m_cpu = cpu.tv_sec + cpu.tv_nsec / 1e9;
    }

    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_peakSockets {0};
    std::atomic<long> m_peakRssKb {0};
    double m_cpu = 0;
};

struct Row
{
    QString address;
    double ms;
};

struct Text
{
    QString text;
    double ms;
};

double msOf(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// The time the text was first shown, or -1.
double shownAt(const QList<Text> &texts, const QString &prefix)
{
    for (const Text &text : texts) {
        if (text.text.startsWith(prefix))
            return text.ms;
    }
    return -1;
}

struct NmapResult
{
    bool ran = false;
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
                result.lastReportMs = msOf(clock);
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
    result.exitMs = msOf(clock);
    result.ran = nmap.exitStatus() == QProcess::NormalExit && nmap.exitCode() == 0;
    if (!result.ran)
        result.error = QString::fromLocal8Bit(nmap.readAllStandardError()).trimmed();
    return result;
}

QString yesNo(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString setUp = app.arguments().value(1);
    if (setUp != QLatin1String("subnet") && setUp != QLatin1String("mdns")) {
        QTextStream(stderr) << "usage: bench_discovery subnet|mdns\n";
        return 2;
    }
    const bool subnet = setUp == QLatin1String("subnet");
    // The program's own log lines, each failed request's included, cost
    // what they cost in the program; the script keeps them out of the report.
    qInstallMessageHandler(messageHandler);

    QStringList peerAddresses;
    if (subnet) {
        peerAddresses = {"10.77.1.20", "10.77.1.21", "10.77.1.22"};
    } else {
        for (int i = 0; i < 50; ++i)
            peerAddresses << QStringLiteral("10.77.1.%1").arg(100 + i);
    }

    // Own end: the /24 and the multicast route; the peer end goes to the
    // devices' namespace.
    QString error;
    TestNetwork network;
    const bool linked = TestNetwork::ip({"link", "set", "lo", "up"}, &error)
        && network.addVethPair(Own, Peer) && network.addAddress(Own, OwnAddress)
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
    peerArguments << Peer << peerAddresses;
    peers.start(QStringLiteral("unshare"), peerArguments);
    if (!peers.waitForStarted(5000)
        || !TestNetwork::ip({"link", "set", Peer, "netns", QString::number(peers.processId())},
                            &error)
        || !peers.waitForReadyRead(15000) || !peers.readAll().contains("ready")
        || !network.waitUntilRunning(Own, 10000)) {
        QTextStream(stderr) << "the devices' side did not come up " << error << '\n';
        return 1;
    }

    const long rssBeforeKb = statusKb("VmRSS:");
    Sampler sampler;
    QElapsedTimer clock;
    QList<Row> rows;
    QList<Text> texts;
    double endMs = -1;
    double worstStallMs = 0;
    double worstStallAt = 0;
    int stallsOver50 = 0;
    double lastTick = 0;
    double cpuAtStart = 0;

    // The manager is made as start-up makes it, and the scan starts at once,
    // before the multicast DNS engine is handed over.
    DeviceDiscovery manager;
    QObject::connect(
        &manager, &QAbstractItemModel::rowsInserted, &manager,
        [&](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                rows.append(
                    {manager.data(manager.index(row, 0), DeviceDiscovery::IpAddressRole).toString(),
                     msOf(clock)});
        });
    QObject::connect(&manager, &DeviceDiscovery::statusTextChanged, &manager, [&] {
        texts.append({manager.statusText(), msOf(clock)});
    });
    QTimer gui;
    gui.setTimerType(Qt::PreciseTimer);
    gui.setInterval(16);
    QObject::connect(&gui, &QTimer::timeout, &gui, [&] {
        const double now = msOf(clock);
        const double late = now - lastTick - 16;
        if (late > worstStallMs) {
            worstStallMs = late;
            worstStallAt = now;
        }
        if (late > 50)
            ++stallsOver50;
        lastTick = now;
    });
    QObject::connect(&manager, &DeviceDiscovery::isScanningChanged, &manager, [&] {
        if (!manager.isScanning() && endMs < 0) {
            endMs = msOf(clock);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    });

    sampler.start();
    cpuAtStart = cpuSeconds();
    clock.start();
    gui.start();
    manager.startDiscovery();
    app.exec();
    gui.stop();
    const double cpu = cpuSeconds() - cpuAtStart;
    sampler.stop();
    const double scanCpu = cpu - sampler.ownCpuSeconds();
    const long hwmKb = statusKb("VmHWM:");

    const double deepScan = shownAt(texts, QStringLiteral("Performing deep network scan"));
    const double phaseStart = subnet ? deepScan : 0;

    out() << "set-up: "
          << (subnet ? "a /24 (10.77.1.0/24) with 3 fake devices and 251 silent addresses"
                     : "50 fake devices announced by multicast DNS")
          << Qt::endl;
    out() << "  status texts (ms after startDiscovery):" << Qt::endl;
    for (const Text &text : std::as_const(texts))
        out() << QStringLiteral("    %1  %2").arg(text.ms, 9, 'f', 1).arg(text.text) << Qt::endl;
    double lastRowAfterPhase = 0;
    for (const Row &row : std::as_const(rows)) {
        lastRowAfterPhase = std::max(lastRowAfterPhase, row.ms - phaseStart);
    }
    out() << QStringLiteral("  device rows: %1 (own phase starts at %2 ms)")
                 .arg(rows.size())
                 .arg(phaseStart, 0, 'f', 1)
          << Qt::endl;
    for (int i = 0; i < rows.size(); ++i) {
        if (subnet || i < 3 || i == rows.size() - 1)
            out() << QStringLiteral("    %1 at %2 ms (%3 ms after its phase began)")
                         .arg(rows.at(i).address)
                         .arg(rows.at(i).ms, 0, 'f', 1)
                         .arg(rows.at(i).ms - phaseStart, 0, 'f', 1)
                  << Qt::endl;
        else if (i == 3)
            out() << "    ..." << Qt::endl;
    }
    out() << QStringLiteral("  end of scan: %1 ms%2")
                 .arg(endMs, 0, 'f', 1)
                 .arg(subnet ? QStringLiteral(" (%1 ms after the subnet scan began)")
                                   .arg(endMs - deepScan, 0, 'f', 1)
                             : QString())
          << Qt::endl;
    out() << QStringLiteral("  worst lateness of a 16 ms timer: %1 ms at %2 ms; late by over "
                            "50 ms: %3 times")
                 .arg(worstStallMs, 0, 'f', 1)
                 .arg(worstStallAt, 0, 'f', 1)
                 .arg(stallsOver50)
          << Qt::endl;
    out() << QStringLiteral("  CPU for the whole scan: %1 s; peak RSS %2 KiB (before the scan "
                            "%3 KiB, process peak %4 KiB); peak open sockets %5")
                 .arg(scanCpu, 0, 'f', 3)
                 .arg(sampler.peakRssKb())
                 .arg(rssBeforeKb)
                 .arg(hwmKb)
                 .arg(sampler.peakSockets())
          << Qt::endl;

    const int expectedRows = int(peerAddresses.size());
    const bool allRows = rows.size() == expectedRows;
    out() << "  target: every device row within 1 s of its phase: "
          << yesNo(allRows && lastRowAfterPhase <= 1000)
          << QStringLiteral(" (%1 of %2 rows, last %3 ms after its phase began)")
                 .arg(rows.size())
                 .arg(expectedRows)
                 .arg(lastRowAfterPhase, 0, 'f', 1)
          << Qt::endl;
    out() << "  target: no event-loop stall over 50 ms: " << yesNo(worstStallMs <= 50) << Qt::endl;
    if (subnet)
        out() << "  target: under 1 s of CPU per /24 scan: " << yesNo(scanCpu < 1.0) << Qt::endl;

    if (subnet) {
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
                  << yesNo(allRows && lastRowAfterPhase <= nmap.lastReportMs)
                  << QStringLiteral(" (%1 ms against %2 ms; to the end of the scan %3 ms)")
                         .arg(lastRowAfterPhase, 0, 'f', 1)
                         .arg(nmap.lastReportMs, 0, 'f', 1)
                         .arg(endMs - deepScan, 0, 'f', 1)
                  << Qt::endl;
        }
    }

    peers.kill();
    peers.waitForFinished(5000);
    return 0;
}
