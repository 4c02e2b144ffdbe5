// The real program, window and all, with a probe that measures the scan it
// starts with. bench_discovery runs it inside the benchmark's network
// namespace on a virtual display; it prints its report on standard output
// and quits once the scan has ended.
//
// Environment:
//   VEXARO_BENCH_T0             epoch ns, taken by the caller just before it
//                               started this process: "program start"
//   VEXARO_BENCH_SETUP          "subnet", or a multicast DNS set-up ("mdns", ...)
//   VEXARO_BENCH_EXPECTED_ROWS  how many devices the scan should list
#include "core/startup.h"
#include "devices/devicediscovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

namespace {

qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

// Milliseconds since program start.
double sinceStart()
{
    static const qint64 t0 = envNumber("VEXARO_BENCH_T0", nowNs());
    return (nowNs() - t0) / 1e6;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec cpu {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;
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

// Follows the device manager from the moment the window first shows (before
// start-up starts the scan) to the end of the scan.
class Probe : public QObject
{
public:
    Probe(QQuickWindow *window, DeviceDiscovery *manager)
        : QObject(manager)
        , m_manager(manager)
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
        });
        connect(manager, &DeviceDiscovery::isScanningChanged, this, [this] {
            if (m_manager->isScanning())
                m_scanStart = m_scanStart < 0 ? sinceStart() : m_scanStart;
            else if (m_scanStart >= 0 && m_end < 0)
                finish();
        });
        // The scan bar moves while a scan runs, so a long gap between two
        // frames is a stall the user sees.
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            const double now = sinceStart();
            if (m_firstFrame < 0)
                m_firstFrame = now;
            if (m_lastFrame >= 0 && m_manager->isScanning())
                m_frameGaps.append({QString(), now - m_lastFrame});
            m_lastFrame = now;
        });
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(16);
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

    ~Probe() override { m_sockets.stop(); }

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

    void finish()
    {
        m_end = sinceStart();
        m_tick.stop();
        const double cpu = cpuSeconds() - m_cpuAtStart;
        m_sockets.stop();
        const double scanCpu = cpu - m_sockets.ownCpuSeconds();
        const QString setUp = qEnvironmentVariable("VEXARO_BENCH_SETUP");
        const bool subnet = setUp == QLatin1String("subnet");
        const int expectedRows = int(envNumber("VEXARO_BENCH_EXPECTED_ROWS", 0));
        const double deepScan = shownAt(QStringLiteral("Performing deep network scan"));
        const double phase = subnet ? deepScan : shownAt(QStringLiteral("Searching for Vexaro"));

        out() << "  status texts (ms after program start):" << Qt::endl;
        for (const Stamp &text : std::as_const(m_texts))
            out() << QStringLiteral("    %1  %2").arg(ms(text.ms), 9).arg(text.what) << Qt::endl;

        double lastRow = 0;
        for (const Stamp &row : std::as_const(m_rows))
            lastRow = std::max(lastRow, row.ms);
        out() << QStringLiteral("  device rows: %1 of %2; phase that finds them begins at %3 ms")
                     .arg(m_rows.size())
                     .arg(expectedRows)
                     .arg(ms(phase))
              << Qt::endl;
        // Up to a dozen rows are shown one by one; of more, the first and last.
        const bool everyRow = m_rows.size() <= 12;
        for (int i = 0; i < m_rows.size(); ++i) {
            if (everyRow || subnet || i < 3 || i == m_rows.size() - 1)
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

        // The burst: the phase's first second, in which it sends every request.
        // The whole scan is counted from the first frame: the window's own
        // start-up is the window benchmark's to measure.
        const auto burst = worstStall(phase, phase + 1000);
        const double from = std::max(m_scanStart, m_firstFrame);
        const auto whole = worstStall(from, m_end);
        int over50 = 0;
        for (int i = 0; i < m_lateness.size(); ++i)
            over50 += m_lateness.at(i).ms > 50 && m_tickAt.at(i + 1) >= from;
        double worstFrameGap = 0;
        for (const Stamp &gap : std::as_const(m_frameGaps))
            worstFrameGap = std::max(worstFrameGap, gap.ms);
        // The CPU the GUI thread had in a stall tells its own work from the
        // time it waited for a processor.
        out() << QStringLiteral("  GUI thread, worst lateness of a 16 ms timer: %1 ms in the "
                                "phase's first second (at %2 ms after it began; the thread ran "
                                "%3 ms of it); %4 ms from the first frame to the end of the scan "
                                "(at %5 ms after the phase began); late by over 50 ms: %6 times")
                     .arg(ms(burst.late))
                     .arg(ms(burst.at - phase))
                     .arg(ms(burst.cpu))
                     .arg(ms(whole.late))
                     .arg(ms(whole.at - phase))
                     .arg(over50)
              << Qt::endl;
        out() << QStringLiteral("  longest time between two frames while scanning: %1 ms (%2 "
                                "frames)")
                     .arg(ms(worstFrameGap))
                     .arg(m_frameGaps.size())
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
        if (subnet)
            out() << "  target: the /24 burst stall at most 100 ms: " << verdict(burst.late <= 100)
                  << Qt::endl;
        // For the caller's comparison with nmap.
        out() << QStringLiteral("result last-row-after-phase-ms %1 all-rows %2 "
                                "end-after-phase-ms %3 last-row-after-scan-ms %4 rows %5 "
                                "descriptors-at-window %6 peak-descriptors %7")
                     .arg(ms(lastRow - phase))
                     .arg(int(allRows))
                     .arg(ms(m_end - phase))
                     .arg(ms(lastRow - m_scanStart))
                     .arg(m_rows.size())
                     .arg(m_descriptorsBefore)
                     .arg(m_sockets.peakDescriptors())
              << Qt::endl;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    DeviceDiscovery *m_manager;
    QList<Stamp> m_rows;
    QList<Stamp> m_texts;
    QList<Stamp> m_lateness;
    QList<double> m_tickAt;
    QList<double> m_tickCpu; // the GUI thread's CPU time at each tick
    QList<Stamp> m_frameGaps;
    QTimer m_tick;
    SocketSampler m_sockets;
    double m_lastTick = -1;
    double m_lastFrame = -1;
    double m_firstFrame = -1;
    double m_scanStart = -1;
    double m_end = -1;
    double m_cpuAtStart = 0;
    long m_rssBeforeKb = 0;
    int m_descriptorsBefore = 0;
};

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
    return runApplication(argc, argv);
}
