// The GUI thread's cost of a /24 subnet scan's requests: sends the four
// verification requests of each of the 254 hosts of 10.88.0.0/24 through the
// device manager, as the subnet scan does, and prints one "key value" line
// per figure, each the median over the rounds after the first:
//   send-ms     the GUI thread's CPU time in the loop that sends them
//   settle-ms   its CPU time on them in the 500 ms that follow (the
//               connections being opened, the requests written or pending)
//   stop-ms     its CPU time to stop the scan, which aborts them all
//   allocations-per-request  the memory allocations the sending loop made,
//               per request
// Run it only inside an isolated network namespace in which 10.88.0.0/24 is
// a link where no host answers (bench/run-client-bench.sh makes one).
#include "benchsupport.h"
#include "common/netnsguard.h"
#include "devices/devicediscovery.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

// Every allocation of the process counted, the libraries' included.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *pointer, size_t size);
static std::atomic<long> g_allocations {0};
extern "C" void *malloc(size_t size)
{
    ++g_allocations;
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size)
{
    ++g_allocations;
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *pointer, size_t size)
{
    ++g_allocations;
    return __libc_realloc(pointer, size);
}

// The device manager lets this name reach its private operations.
struct DeviceDiscoveryProbe
{
    static void verify(DeviceDiscovery &manager, const QString &address)
    {
        manager.verifyDevice(address);
    }
};

namespace {

void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int rounds = qMax(2, app.arguments().value(1, QStringLiteral("6")).toInt());

    DeviceDiscovery manager;
    runEventsFor(300); // the multicast DNS engine is handed over
    QList<double> send, settle, stop, allocations;
    for (int round = 0; round < rounds; ++round) {
        const long allocationsBefore = g_allocations;
        const double start = Bench::threadCpuMs();
        for (int host = 1; host <= 254; ++host)
            DeviceDiscoveryProbe::verify(manager, QStringLiteral("10.88.0.%1").arg(host));
        const double sent = Bench::threadCpuMs();
        const long allocated = g_allocations - allocationsBefore;
        runEventsFor(500);
        const double settled = Bench::threadCpuMs();
        manager.stopDiscovery();
        QCoreApplication::processEvents();
        const double stopped = Bench::threadCpuMs();
        runEventsFor(200); // the aborted replies go
        if (round == 0)
            continue; // first use of every code path
        send << sent - start;
        allocations << allocated / (4.0 * 254);
        settle << settled - sent;
        stop << stopped - settled;
    }
    std::printf("requests %d\nsend-ms %.2f\nsettle-ms %.2f\nstop-ms %.2f\n"
                "allocations-per-request %.1f\n",
                4 * 254, Bench::median(send), Bench::median(settle), Bench::median(stop),
                Bench::median(allocations));
    return 0;
}
