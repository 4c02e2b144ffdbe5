// The real program, window and all, with a probe that measures the scan it
// starts with. bench_discovery runs it inside the benchmark's network
// namespace on a virtual display; it prints its report on standard output
// and quits once the scan has ended. The window is kept drawing frame after
// frame from its first one, as for a user who moves the pointer over it all
// the time: every frame needs a turn of the GUI thread, so a gap between two
// frames is a time the window did not answer.
//
// Environment:
//   VEXARO_BENCH_T0             epoch ns, taken by the caller just before it
//                               started this process: "program start"
//   VEXARO_BENCH_SETUP          "subnet", "subnet23", a multicast DNS set-up
//                               ("mdns", ...), or "plain": the plainest Qt
//                               Quick window (a Window with one Text) kept
//                               drawing for VEXARO_BENCH_PLAIN_SECONDS, whose
//                               gaps are the baseline of the others
//   VEXARO_BENCH_EXPECTED_ROWS  how many devices the scan should list
//   VEXARO_BENCH_SUBNET_HOSTS   the hosts the subnet scan probes
//   VEXARO_BENCH_FORCED         "0": the window draws only what the program
//                               asks for (its CPU as a user's program spends
//                               it; its frame gaps then say nothing)
#include "core/startup.h"
#include "devices/devicediscovery.h"
#include "windowframes.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

namespace {

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

qint64 programStartNs()
{
    static const qint64 t0 = envNumber("VEXARO_BENCH_T0", Bench::epochNs());
    return t0;
}

// Milliseconds since program start, of now or of a time in epoch ns.
double sinceStart(qint64 epochNs = Bench::epochNs())
{
    return (epochNs - programStartNs()) / 1e6;
}

using Bench::threadCpuMs;

// The connections this network namespace has begun to open (TCP
// ActiveOpens): the program is the only process in it.
qint64 connectionsOpened()
{
    FILE *snmp = fopen("/proc/net/snmp", "r");
    if (!snmp)
        return -1;
    char line[1024];
    qint64 opened = -1;
    bool header = true;
    while (fgets(line, sizeof line, snmp)) {
        if (strncmp(line, "Tcp:", 4) != 0)
            continue;
        if (header) {
            header = false;
            continue;
        }
        long long values[5] {};
        if (sscanf(line, "Tcp: %lld %lld %lld %lld %lld", &values[0], &values[1], &values[2],
                   &values[3], &values[4])
            == 5)
            opened = values[4];
    }
    fclose(snmp);
    return opened;
}

// When the connections of a burst leave: counts the namespace's openings
// every half millisecond, on a thread of its own, for a few seconds.
class OpeningSampler
{
public:
    void start()
    {
        m_startNs = Bench::epochNs();
        m_atStart = connectionsOpened();
        m_thread = std::thread([this] {
            while (!m_stop && Bench::epochNs() - m_startNs < 3000000000LL) {
                const qint64 opened = connectionsOpened();
                if (opened != m_last) {
                    m_last = opened;
                    m_samples.append({Bench::epochNs(), opened - m_atStart});
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool started() const { return m_atStart >= 0 || m_thread.joinable(); }
    // Epoch ns at which `count` connections had been opened since the start,
    // or -1.
    qint64 reached(qint64 count) const
    {
        for (const auto &[at, opened] : m_samples) {
            if (opened >= count)
                return at;
        }
        return -1;
    }
    qint64 startNs() const { return m_startNs; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    qint64 m_startNs = 0;
    qint64 m_atStart = -1;
    qint64 m_last = -1;
    QList<QPair<qint64, qint64>> m_samples;
};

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

// How often the calling thread has blocked and woken again: its voluntary
// context switches. For the GUI thread nearly every one is a turn of its
// event loop, which polls every socket the thread watches.
long threadWakeups()
{
    QFile file(QStringLiteral("/proc/thread-self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray field("voluntary_ctxt_switches:");
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toLong();
    }
    return -1;
}

// Open sockets and the program's open descriptors, sampled every 10 ms on a
// thread of their own; its own CPU time is taken out of the program's. The
// namespace holds no other process, so the TCP and UDP sockets in use there
// are the program's.
class SocketSampler
{
public:
    void start()
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), socketsInUse());
                m_peakDescriptors = std::max(m_peakDescriptors.load(), openDescriptors());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            timespec cpu {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            m_cpu = cpu.tv_sec + cpu.tv_nsec / 1e9;
        });
    }
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
    }
    int peak() const { return m_peak; }
    int peakDescriptors() const { return m_peakDescriptors; }

    // Not counting the one that reads the list.
    static int openDescriptors()
    {
        DIR *fds = opendir("/proc/self/fd");
        if (!fds)
            return -1;
        int count = 0;
        while (const dirent *entry = readdir(fds))
            count += entry->d_name[0] != '.';
        closedir(fds);
        return count - 1;
    }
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

    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_peak {0};
    std::atomic<int> m_peakDescriptors {0};
    double m_cpu = 0;
};

struct Stamp
{
    QString what;
    double ms; // since program start
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString ms(double value)
{
    return QString::number(value, 'f', 1);
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

// Whether the window is kept drawing frame after frame.
bool forced()
{
    return qEnvironmentVariable("VEXARO_BENCH_FORCED") != QLatin1String("0");
}

// Follows the device manager from the moment the window first shows (before
// start-up starts the scan) to the end of the scan.
class Probe : public QObject
{
public:
    Probe(QQuickWindow *window, DeviceDiscovery *manager)
        : QObject(manager)
        , m_manager(manager)
        , m_frames(window, forced())
    {
        connect(
            manager, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                for (int row = first; row <= last; ++row)
                    m_rows.append(
                        {m_manager->index(row, 0).data(DeviceDiscovery::IpAddressRole).toString(),
                         sinceStart()});
            });
        connect(manager, &DeviceDiscovery::statusTextChanged, this, [this] {
            m_texts.append({m_manager->statusText(), sinceStart()});
            if (m_manager->statusText().startsWith(QLatin1String("Performing deep network scan"))
                && !m_openings.started()) {
                m_phaseGuiCpu = threadCpuMs();
                m_phaseWakeups = threadWakeups();
                m_openings.start();
            }
        });
        connect(manager, &DeviceDiscovery::isScanningChanged, this, [this] {
            if (m_manager->isScanning())
                m_scanStart = m_scanStart < 0 ? sinceStart() : m_scanStart;
            else if (m_scanStart >= 0 && m_end < 0)
                finish();
        });
        m_tick.setTimerType(Qt::PreciseTimer);
        // Drawing only what the program asks for, the probe wakes the GUI
        // thread no more than it needs to split the thread's CPU time.
        m_tick.setInterval(forced() ? 16 : 250);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            const double now = sinceStart();
            if (m_lastTick >= 0)
                m_lateness.append({QString(), now - m_lastTick - 16});
            m_tickAt.append(now);
            m_tickCpu.append(threadCpuMs());
            m_lastTick = now;
        });
        m_tick.start();
        m_sockets.start();
        m_cpuAtStart = cpuSeconds();
        m_rssBeforeKb = statusKb("VmRSS:");
        m_descriptorsBefore = SocketSampler::openDescriptors();
    }

    ~Probe() override
    {
        m_sockets.stop();
        m_openings.stop();
    }

private:
    double shownAt(const QString &prefix) const
    {
        for (const Stamp &text : m_texts) {
            if (text.what.startsWith(prefix))
                return text.ms;
        }
        return -1;
    }

    struct Stall
    {
        double late = 0; // ms beyond the 16 ms interval
        double at = -1; // ms since program start, the tick that ended it
        double cpu = 0; // ms the GUI thread ran between the two ticks
    };

    // The worst lateness of the 16 ms timer among ticks in [from, to).
    Stall worstStall(double from, double to) const
    {
        Stall stall;
        for (int i = 0; i < m_lateness.size(); ++i) {
            // A late tick measures the stall that ended at it, which began
            // one interval plus the lateness before it.
            const double tick = m_tickAt.at(i + 1);
            if (tick < from || tick - m_lateness.at(i).ms - 16 >= to)
                continue;
            if (m_lateness.at(i).ms > stall.late)
                stall = {m_lateness.at(i).ms, tick, m_tickCpu.at(i + 1) - m_tickCpu.at(i)};
        }
        return stall;
    }

    // The longest gap between frames shown from `from` to `to` (ms since
    // program start).
    double longestGap(const QList<qint64> &frames, double from, double to) const
    {
        const auto ns = [](double ms) {
            return programStartNs() + qint64(ms * 1e6);
        };
        return Bench::FrameClock::longestGapMs(frames, ns(from), ns(to));
    }

    void finish()
    {
        m_end = sinceStart();
        const double guiCpu = threadCpuMs() - m_phaseGuiCpu;
        const long wakeups = threadWakeups() - m_phaseWakeups;
        m_tick.stop();
        m_openings.stop();
        const double cpu = cpuSeconds() - m_cpuAtStart;
        m_sockets.stop();
        const double scanCpu = cpu - m_sockets.ownCpuSeconds();
        const QList<qint64> frames = m_frames.frames();
        const QString setUp = qEnvironmentVariable("VEXARO_BENCH_SETUP");
        const bool subnet = setUp.startsWith(QLatin1String("subnet"));
        const int expectedRows = int(envNumber("VEXARO_BENCH_EXPECTED_ROWS", 0));
        const double deepScan = shownAt(QStringLiteral("Performing deep network scan"));
        const double phase = subnet ? deepScan : shownAt(QStringLiteral("Searching for Vexaro"));

        out() << "  status texts (ms after program start):" << Qt::endl;
        for (const Stamp &text : std::as_const(m_texts))
            out() << QStringLiteral("    %1  %2").arg(ms(text.ms), 9).arg(text.what) << Qt::endl;

        double firstRow = -1;
        double lastRow = 0;
        for (const Stamp &row : std::as_const(m_rows)) {
            firstRow = firstRow < 0 ? row.ms : std::min(firstRow, row.ms);
            lastRow = std::max(lastRow, row.ms);
        }
        out() << QStringLiteral("  device rows: %1 of %2; phase that finds them begins at %3 ms")
                     .arg(m_rows.size())
                     .arg(expectedRows)
                     .arg(ms(phase))
              << Qt::endl;
        // Up to a dozen rows are shown one by one; of more, the first and last.
        const bool everyRow = m_rows.size() <= 12;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (everyRow || i < 3 || i == m_rows.size() - 1)
                out() << QStringLiteral("    %1 at %2 ms from program start, %3 ms after the scan "
                                        "started, %4 ms after its phase began")
                             .arg(m_rows.at(i).what)
                             .arg(ms(m_rows.at(i).ms))
                             .arg(ms(m_rows.at(i).ms - m_scanStart))
                             .arg(ms(m_rows.at(i).ms - phase))
                      << Qt::endl;
            else if (i == 3)
                out() << "    ..." << Qt::endl;
        }
        out() << QStringLiteral("  end of scan: %1 ms from program start, %2 ms after its phase "
                                "began")
                     .arg(ms(m_end))
                     .arg(ms(m_end - phase))
              << Qt::endl;

        // The subnet scan's requests: when the last of them had left.
        const qint64 hosts = envNumber("VEXARO_BENCH_SUBNET_HOSTS", 0);
        const qint64 allLeft = subnet ? m_openings.reached(4 * hosts) : -1;
        const double leftAfter = allLeft < 0 ? -1 : (allLeft - m_openings.startNs()) / 1e6;
        if (subnet)
            out() << QStringLiteral("  the subnet scan's %1 requests had all left %2 ms after it "
                                    "began")
                         .arg(4 * hosts)
                         .arg(allLeft < 0 ? QStringLiteral("(not seen)") : ms(leftAfter))
                  << Qt::endl;

        // Frame gaps: as the phase starts (its first second), while the rows
        // arrive (from the first to 100 ms after the last), and from the
        // phase's start to the end of the scan.
        const double gapStart = longestGap(frames, phase, phase + 1000);
        const double gapRows = firstRow < 0 ? -1 : longestGap(frames, firstRow, lastRow + 100);
        const double gapScan = longestGap(frames, phase, m_end);
        out() << QStringLiteral("  longest time between two frames: %1 ms in the phase's first "
                                "second, %2 ms while the rows arrived, %3 ms from the phase's "
                                "start to the end of the scan (%4 frames then)")
                     .arg(ms(gapStart))
                     .arg(ms(gapRows))
                     .arg(ms(gapScan))
                     .arg(Bench::FrameClock::framesIn(frames,
                                                      programStartNs() + qint64(phase * 1e6),
                                                      programStartNs() + qint64(m_end * 1e6)))
              << Qt::endl;

        // The burst: the phase's first second, in which it sends every request.
        const auto burst = worstStall(phase, phase + 1000);
        const auto whole = worstStall(phase, m_end);
        // The CPU the GUI thread had in a stall tells its own work from the
        // time it waited for a processor.
        out() << QStringLiteral("  GUI thread, worst lateness of a 16 ms timer: %1 ms in the "
                                "phase's first second (at %2 ms after it began; the thread ran "
                                "%3 ms of it); %4 ms from the phase's start to the end of the "
                                "scan (at %5 ms after the phase began)")
                     .arg(ms(burst.late))
                     .arg(ms(burst.at - phase))
                     .arg(ms(burst.cpu))
                     .arg(ms(whole.late))
                     .arg(ms(whole.at - phase))
              << Qt::endl;
        // Where that CPU went: the phase's first second (the requests, the
        // devices' answers and their rows), the wait (the scan bar), and the
        // last second (the requests that nobody answered, ended by their
        // abort timers).
        const auto guiCpuAt = [this](double at) {
            for (qsizetype i = 0; i < m_tickAt.size(); ++i) {
                if (m_tickAt.at(i) >= at)
                    return m_tickCpu.at(i);
            }
            return threadCpuMs();
        };
        const double endCpu = m_phaseGuiCpu + guiCpu;
        const double firstSecond = guiCpuAt(phase + 1000) - m_phaseGuiCpu;
        const double lastSecond = endCpu - guiCpuAt(m_end - 1000);
        if (subnet)
            out() << QStringLiteral("  GUI thread CPU from the subnet scan's start to the end of "
                                    "the scan: %1 s (%2 s in its first second, %3 s in its last, "
                                    "%4 s between)")
                         .arg(guiCpu / 1000, 0, 'f', 3)
                         .arg(firstSecond / 1000, 0, 'f', 3)
                         .arg(lastSecond / 1000, 0, 'f', 3)
                         .arg((guiCpu - firstSecond - lastSecond) / 1000, 0, 'f', 3)
                  << Qt::endl;
        // Each turn polls every connection still being opened: the turns
        // times the sockets are most of the wait's CPU.
        if (subnet)
            out() << QStringLiteral("  GUI thread wakeups from the subnet scan's start to the end "
                                    "of the scan: %1 (%2 a second)")
                         .arg(wakeups)
                         .arg(wakeups * 1000.0 / std::max(1.0, m_end - deepScan), 0, 'f', 0)
                  << Qt::endl;
        out() << QStringLiteral("  CPU from window shown to end of scan: %1 s; RSS %2 KiB at the "
                                "window, peak %3 KiB; peak open sockets %4; open descriptors "
                                "%5 at the window, peak %6, %7 at the end of the scan")
                     .arg(scanCpu, 0, 'f', 3)
                     .arg(m_rssBeforeKb)
                     .arg(statusKb("VmHWM:"))
                     .arg(m_sockets.peak())
                     .arg(m_descriptorsBefore)
                     .arg(m_sockets.peakDescriptors())
                     .arg(SocketSampler::openDescriptors())
              << Qt::endl;
        const bool allRows = m_rows.size() == expectedRows;
        if (subnet || setUp == QLatin1String("mdns"))
            out() << "  target: every device row within 1 s of its phase: "
                  << verdict(allRows && lastRow - phase <= 1000) << Qt::endl;
        else
            out() << "  target: every honest device row within 1 s of the scan's start: "
                  << verdict(allRows && lastRow - m_scanStart <= 1000) << Qt::endl;
        if (subnet) {
            const double bound = setUp == QLatin1String("subnet") ? 100 : 150;
            out() << QStringLiteral("  target: every request left within 50 ms: %1; the longest "
                                    "frame gap of the scan at most %2 ms: %3; GUI thread CPU at "
                                    "most 0.5 s (for a /24): %4")
                         .arg(verdict(allLeft >= 0 && leftAfter <= 50))
                         .arg(bound)
                         .arg(verdict(gapScan <= bound))
                         .arg(verdict(guiCpu <= 500))
                  << Qt::endl;
        }
        if (firstRow >= 0)
            out() << "  target: the longest frame gap while the rows arrive at most 100 ms: "
                  << verdict(gapRows <= 100) << Qt::endl;
        // For the caller's summary and its comparison with nmap.
        out() << QStringLiteral("result last-row-after-phase-ms %1 all-rows %2 "
                                "end-after-phase-ms %3 last-row-after-scan-ms %4 rows %5 "
                                "descriptors-at-window %6 peak-descriptors %7 gap-start-ms %8 "
                                "gap-rows-ms %9 gap-scan-ms %10 gui-cpu-ms %11 left-after-ms %12")
                     .arg(ms(lastRow - phase))
                     .arg(int(allRows))
                     .arg(ms(m_end - phase))
                     .arg(ms(lastRow - m_scanStart))
                     .arg(m_rows.size())
                     .arg(m_descriptorsBefore)
                     .arg(m_sockets.peakDescriptors())
                     .arg(ms(gapStart))
                     .arg(ms(gapRows))
                     .arg(ms(gapScan))
                     .arg(ms(subnet ? guiCpu : -1))
                     .arg(ms(leftAfter))
              << Qt::endl;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    DeviceDiscovery *m_manager;
    Bench::FrameClock m_frames;
    QList<Stamp> m_rows;
    QList<Stamp> m_texts;
    QList<Stamp> m_lateness;
    QList<double> m_tickAt;
    QList<double> m_tickCpu; // the GUI thread's CPU time at each tick
    QTimer m_tick;
    SocketSampler m_sockets;
    OpeningSampler m_openings;
    double m_lastTick = -1;
    double m_scanStart = -1;
    double m_end = -1;
    double m_phaseGuiCpu = 0;
    long m_phaseWakeups = 0;
    double m_cpuAtStart = 0;
    long m_rssBeforeKb = 0;
    int m_descriptorsBefore = 0;
};

// The baseline of the frame gaps: the plainest Qt Quick window, kept drawing
// for VEXARO_BENCH_PLAIN_SECONDS.
int runPlainWindow(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    QQuickWindow *window = Bench::loadPlainWindow(engine);
    if (!window)
        return 1;
    Bench::FrameClock clock(window, true);
    const int seconds = int(envNumber("VEXARO_BENCH_PLAIN_SECONDS", 5));
    double guiCpuAt1s = 0;
    QTimer::singleShot(1000, &app, [&] { guiCpuAt1s = threadCpuMs(); });
    QTimer::singleShot(seconds * 1000, &app, [&] {
        const double guiCpuPerSecond = (threadCpuMs() - guiCpuAt1s) / (seconds - 1);
        const QList<qint64> frames = clock.frames();
        // From the first second on, as the program's figures are taken well
        // after its start.
        const qint64 from = frames.isEmpty() ? 0 : frames.first() + 1000000000LL;
        const double gap = Bench::FrameClock::longestGapMs(frames, from, Bench::epochNs());
        out() << QStringLiteral("  plain window kept drawing for %1 s: longest time between two "
                                "frames %2 ms (%3 frames); GUI thread CPU %4 ms a second")
                     .arg(seconds)
                     .arg(ms(gap))
                     .arg(frames.size())
                     .arg(ms(guiCpuPerSecond))
              << Qt::endl;
        out() << QStringLiteral("result plain-gap-ms %1 plain-gui-cpu-ms-per-s %2")
                     .arg(ms(gap), ms(guiCpuPerSecond))
              << Qt::endl;
        app.quit();
    });
    return app.exec();
}

// Hooks the first window shown: start-up loads the window before it starts
// the scan, so the probe sees the scan from its first status text.
void installProbe()
{
    struct Filter : QObject
    {
        bool eventFilter(QObject *object, QEvent *event) override
        {
            auto *window = qobject_cast<QQuickWindow *>(object);
            if (!window || event->type() != QEvent::Show)
                return false;
            QQmlEngine *engine = qmlEngine(window);
            auto *manager = engine ? qobject_cast<DeviceDiscovery *>(
                                engine->rootContext()
                                    ->contextProperty(QStringLiteral("deviceDiscovery"))
                                    .value<QObject *>())
                                   : nullptr;
            if (manager) {
                new Probe(window, manager);
                qApp->removeEventFilter(this);
                deleteLater();
            }
            return false;
        }
    };
    qApp->installEventFilter(new Filter);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char *argv[])
{
    if (qEnvironmentVariable("VEXARO_BENCH_SETUP") == QLatin1String("plain"))
        return runPlainWindow(argc, argv);
    return runApplication(argc, argv);
}
