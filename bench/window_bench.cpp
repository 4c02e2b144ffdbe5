// Runs the program, or a bare Qt Quick window with the same Qt, and prints
// one "key value" line per figure on standard output:
//   first-frame-ms   from VEXARO_BENCH_T0 (epoch ns, set by the caller just
//                    before it started this process) to the first frame shown
//   first-frame-cpu-ms  CPU time of the process (all threads) up to then
//   listed           devices in the list when memory was read (program only)
//   rss-kib          resident memory once the window is settled (and, for the
//                    program, every device in VEXARO_BENCH_DEVICES is listed)
//   idle-frames      frames drawn during the idle time (0 when nothing moves)
//   idle-cpu-percent process CPU time over VEXARO_BENCH_IDLE_SECONDS of idle
//                    wall time, in percent of one core
// VEXARO_BENCH_MODE is "program" or "bare". Run it only inside an isolated
// network namespace: in program mode it is the real device manager.
#include "benchsupport.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <functional>

namespace {

std::atomic<qint64> g_firstFrameNs {0};
std::atomic<int> g_frames {0};
std::atomic<qint64> g_firstFrameCpuUs {0};

qint64 envNumber(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

void report(const QString &key, const QString &value)
{
    // Straight to stdout, past the program's message handler.
    std::printf("%s %s\n", qPrintable(key), qPrintable(value));
    std::fflush(stdout);
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void measureIdleAndQuit()
{
    const qint64 seconds = envNumber("VEXARO_BENCH_IDLE_SECONDS", 60);
    const double startCpu = cpuSeconds();
    const int startFrames = g_frames.load();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, qApp, [=] {
        const double used = cpuSeconds() - startCpu;
        report(QStringLiteral("idle-frames"), QString::number(g_frames.load() - startFrames));
        report(QStringLiteral("idle-cpu-percent"),
               QString::number(100.0 * used / (wall.elapsed() / 1000.0), 'f', 3));
        QCoreApplication::quit();
    });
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

void afterFirstFrame(QQuickWindow *window)
{
    const qint64 t0 = envNumber("VEXARO_BENCH_T0", 0);
    if (t0 > 0)
        report(QStringLiteral("first-frame-ms"),
               QString::number((g_firstFrameNs.load() - t0) / 1e6, 'f', 1));
    report(QStringLiteral("first-frame-cpu-ms"),
           QString::number(g_firstFrameCpuUs.load() / 1000.0, 'f', 1));
    if (qEnvironmentVariableIsSet("VEXARO_BENCH_FIRST_FRAME_ONLY")) {
        QCoreApplication::quit();
        return;
    }

    const int settleMs = 3000;
    QObject *manager = deviceManager(window);
    if (!manager) {
        QTimer::singleShot(settleMs, qApp, [] {
            report(QStringLiteral("rss-kib"), QString::number(Bench::residentKib()));
            measureIdleAndQuit();
        });
        return;
    }

    const QStringList addresses
        = qEnvironmentVariable("VEXARO_BENCH_DEVICES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &address : addresses)
        QMetaObject::invokeMethod(manager, "addManualDevice", Q_ARG(QString, address));

    // Every device listed and the start-up scan over; then the poll runs as
    // it does after any scan that found devices.
    Bench::whenReady(
        [=] {
            return manager->property("deviceCount").toInt() >= addresses.size()
                && !manager->property("isScanning").toBool();
        },
        [=] {
            QMetaObject::invokeMethod(manager, "startPeriodicStatusUpdates");
            QTimer::singleShot(settleMs, qApp, [=] {
                report(QStringLiteral("listed"),
                       QString::number(manager->property("deviceCount").toInt()));
                report(QStringLiteral("rss-kib"), QString::number(Bench::residentKib()));
                measureIdleAndQuit();
            });
        },
        120000);
}

// Hooks the first window shown by whichever application object is made.
void installProbe()
{
    struct Filter : QObject
    {
        bool hooked = false;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            auto *window = qobject_cast<QQuickWindow *>(object);
            if (!hooked && window && event->type() == QEvent::Show) {
                hooked = true;
                QObject::connect(
                    window, &QQuickWindow::frameSwapped, window,
                    [window] {
                        ++g_frames;
                        qint64 expected = 0;
                        if (g_firstFrameNs.compare_exchange_strong(
                                expected, QDateTime::currentMSecsSinceEpoch() * 1000000LL)) {
                            g_firstFrameCpuUs = qint64(cpuSeconds() * 1e6);
                            QMetaObject::invokeMethod(
                                qApp, [window] { afterFirstFrame(window); }, Qt::QueuedConnection);
                        }
                    },
                    Qt::DirectConnection);
            }
            return false;
        }
    };
    auto *filter = new Filter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

int runBareWindow(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\n"
                                      "ApplicationWindow { width: 1200; height: 800; "
                                      "visible: true; title: \"Bare\" }\n"));
    return app.exec();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char *argv[])
{
    if (qEnvironmentVariable("VEXARO_BENCH_MODE") == QLatin1String("bare"))
        return runBareWindow(argc, argv);
    return runApplication(argc, argv);
}
