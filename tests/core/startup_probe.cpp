// The real start-up, with a hook that acts once the application object
// exists. PROBE_URL replaces the main window URL; PROBE_ACTION chooses:
//   log     - write a few messages and quit
//   fatal   - write a fatal message
//   windows - once the event loop runs, print how many windows are shown
//   limits  - print the soft and hard limits of open descriptors and quit
#include "common/netnsguard.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <sys/resource.h>

namespace {

void probeHook()
{
    const QByteArray action = qgetenv("PROBE_ACTION");
    if (action == "log") {
        qWarning().noquote() << QStringLiteral("%1 stays %2");
        qInfo() << "an info line";
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    } else if (action == "fatal") {
        qFatal("%s", "fatal line with %1 at the end");
    } else if (action == "limits") {
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        std::printf("descriptors: %llu of %llu\n", static_cast<unsigned long long>(limit.rlim_cur),
                    static_cast<unsigned long long>(limit.rlim_max));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    } else if (action == "windows") {
        QTimer::singleShot(500, qApp, [] {
            int shown = 0;
            for (QWindow *window : QGuiApplication::topLevelWindows())
                shown += window->isVisible() ? 1 : 0;
            std::printf("windows shown: %d\n", shown);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(probeHook)

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    const QByteArray url = qgetenv("PROBE_URL");
    return runApplication(argc, argv,
                          url.isEmpty() ? mainWindowUrl() : QUrl(QString::fromUtf8(url)));
}
