// Runs the program, or the plainest Qt Quick window (a Window with one Text)
// with the same Qt, and prints one "key value" line per figure on standard
// output. VEXARO_BENCH_MODE is "program" or "plain"; VEXARO_BENCH_MEASURE
// picks what is measured:
//   tti      the window is kept drawing from its first frame (a frame needs a
//            turn of the GUI thread, so a gap is a time it did not answer):
//              first-frame-ms  from VEXARO_BENCH_T0 (epoch ns, set by the
//                              caller just before it started this process)
//              first-frame-cpu-ms  process CPU time up to then
//              tti-ms          time to interactive: to the first frame after
//                              which no frame gap exceeds 50 ms for 2 s
//              longest-gap-ms  the longest gap from the first frame to then
//              cpu-ms          process CPU time up to then
//              gaps-over-30-ms where the gaps over 30 ms were, as "at:gap" (ms
//                              after the first frame, ms)
//   idle     the window at rest (the program with every device in
//            VEXARO_BENCH_DEVICES listed and polled), for
//            VEXARO_BENCH_IDLE_SECONDS:
//              listed, rss-kib, peak-rss-kib, idle-frames,
//              idle-cpu-percent (process), idle-gui-cpu-percent
//   scanbar  (program) the same, then a rescan: frames drawn, process and
//            GUI-thread CPU over 8 s of the scan:
//              scan-frames, scan-fps, scan-cpu-percent, scan-gui-cpu-percent
// Run it only inside an isolated network namespace: in program mode it is
// the real device manager.
#include "benchsupport.h"
#include "core/startup.h"
#include "windowframes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

void report(const char *key, const QString &value)
{
    // Straight to stdout, past the program's message handler.
    std::printf("%s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

void report(const char *key, double value, int decimals = 1)
{
    report(key, QString::number(value, 'f', decimals));
}

QObject *deviceManager(QQuickWindow *window)
{
    QQmlEngine *engine = qmlEngine(window);
    if (!engine)
        return nullptr;
    return engine->rootContext()
        ->contextProperty(QStringLiteral("deviceDiscovery"))
        .value<QObject *>();
}

// CPU (process and GUI thread) and frames over `seconds` of wall time.
struct Span
{
    qint64 startNs = Bench::epochNs();
    double startCpu = Bench::processCpuMs();
    double startGuiCpu = Bench::threadCpuMs();

    void report(const Bench::FrameClock &clock, const char *frames, const char *cpu,
                const char *guiCpu, const char *fps = nullptr) const
    {
        const qint64 endNs = Bench::epochNs();
        const double wallMs = (endNs - startNs) / 1e6;
        const int count = Bench::FrameClock::framesIn(clock.frames(), startNs, endNs);
        ::report(frames, QString::number(count));
        if (fps)
            ::report(fps, count / (wallMs / 1000));
        ::report(cpu, 100 * (Bench::processCpuMs() - startCpu) / wallMs, 3);
        ::report(guiCpu, 100 * (Bench::threadCpuMs() - startGuiCpu) / wallMs, 3);
    }
};

void measureTimeToInteractive(Bench::FrameClock *clock)
{
    const qint64 t0 = envNumber("VEXARO_BENCH_T0", 0);
    auto *check = new QTimer(qApp);
    QObject::connect(check, &QTimer::timeout, qApp, [=] {
        const QList<qint64> frames = clock->frames();
        const qint64 interactive = Bench::FrameClock::interactiveFrom(frames);
        const bool tooLong = !frames.isEmpty() && frames.last() - frames.first() > 30000000000LL;
        if (interactive < 0 && !tooLong)
            return;
        check->stop();
        report("first-frame-ms", (frames.first() - t0) / 1e6);
        report("first-frame-cpu-ms", clock->firstFrameCpuMs());
        report("tti-ms", interactive < 0 ? -1 : (interactive - t0) / 1e6);
        report("longest-gap-ms",
               Bench::FrameClock::longestGapMs(frames, frames.first(),
                                               interactive < 0 ? frames.last() : interactive));
        report("cpu-ms", Bench::processCpuMs());
        // Where the long gaps were: ms after the first frame, then the gap.
        QStringList gaps;
        for (qsizetype i = 1; i < frames.size(); ++i) {
            const double gap = (frames.at(i) - frames.at(i - 1)) / 1e6;
            if (gap > 30)
                gaps << QStringLiteral("%1:%2")
                            .arg((frames.at(i - 1) - frames.first()) / 1e6, 0, 'f', 0)
                            .arg(gap, 0, 'f', 0);
        }
        report("gaps-over-30-ms", gaps.join(QLatin1Char(' ')));
        QCoreApplication::quit();
    });
    check->start(50);
}

// Every device listed and the start-up scan over, then the poll runs as it
// does after any scan that found devices; `then` runs once that has settled.
void whenDevicesListed(QObject *manager, std::function<void()> then)
{
    const QStringList addresses
        = qEnvironmentVariable("VEXARO_BENCH_DEVICES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &address : addresses)
        QMetaObject::invokeMethod(manager, "addManualDevice", Q_ARG(QString, address));
    Bench::whenReady(
        [=] {
            return manager->property("deviceCount").toInt() >= addresses.size()
                && !manager->property("isScanning").toBool();
        },
        [=] {
            QMetaObject::invokeMethod(manager, "startPeriodicStatusUpdates");
            QTimer::singleShot(3000, qApp, then);
        },
        120000);
}

void measureAtRest(QQuickWindow *window, Bench::FrameClock *clock, bool scan)
{
    const int seconds = int(envNumber("VEXARO_BENCH_IDLE_SECONDS", 30));
    const auto atRest = [=] {
        QObject *manager = deviceManager(window);
        if (manager)
            report("listed", QString::number(manager->property("deviceCount").toInt()));
        report("rss-kib", QString::number(Bench::residentKib()));
        report("peak-rss-kib", QString::number(Bench::statusKib("VmHWM:")));
        if (!scan) {
            const auto span = std::make_shared<Span>();
            QTimer::singleShot(seconds * 1000, qApp, [=] {
                span->report(*clock, "idle-frames", "idle-cpu-percent", "idle-gui-cpu-percent");
                QCoreApplication::quit();
            });
            return;
        }
        // The bar moves from the scan's start; its first second is left out.
        QMetaObject::invokeMethod(manager, "startDiscovery");
        QTimer::singleShot(1000, qApp, [=] {
            const auto span = std::make_shared<Span>();
            QTimer::singleShot(8000, qApp, [=] {
                span->report(*clock, "scan-frames", "scan-cpu-percent", "scan-gui-cpu-percent",
                             "scan-fps");
                QCoreApplication::quit();
            });
        });
    };
    QObject *manager = deviceManager(window);
    if (manager)
        whenDevicesListed(manager, atRest);
    else
        QTimer::singleShot(3000, qApp, atRest);
}

// Hooks the first window shown by whichever application object is made.
void installProbe()
{
    struct Filter : QObject
    {
        bool eventFilter(QObject *object, QEvent *event) override
        {
            auto *window = qobject_cast<QQuickWindow *>(object);
            if (!window || event->type() != QEvent::Show)
                return false;
            qApp->removeEventFilter(this);
            const QString measure = qEnvironmentVariable("VEXARO_BENCH_MEASURE");
            const bool tti = measure == QLatin1String("tti");
            auto *clock = new Bench::FrameClock(window, tti);
            if (tti) {
                measureTimeToInteractive(clock);
            } else {
                // After the first frame, as the program sees it.
                QTimer::singleShot(0, qApp, [=] {
                    measureAtRest(window, clock, measure == QLatin1String("scanbar"));
                });
            }
            return false;
        }
    };
    auto *filter = new Filter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

int runPlainWindow(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (!Bench::loadPlainWindow(engine))
        return 1;
    return app.exec();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char *argv[])
{
    if (qEnvironmentVariable("VEXARO_BENCH_MODE") == QLatin1String("plain"))
        return runPlainWindow(argc, argv);
    return runApplication(argc, argv);
}
