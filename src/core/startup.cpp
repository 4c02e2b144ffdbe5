#include "startup.h"

#include "devices/devicediscovery.h"
#include "logging.h"
#include "loggingcategories.h"
#include "mdns/qmdns.h"
#include "qmlsetup.h"
#include "thememanager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QtQml>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// A legal subnet scan of a /23 holds about 2,040 connections at once, past
// the usual soft limit of 1,024 open descriptors: the soft limit goes up to
// the hard one. Nothing to do where the platform has no such limit.
void raiseDescriptorLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

} // namespace

QUrl mainWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/VexaroTools/qml/Main.qml"));
}

bool hasVerboseSwitch(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        if (argument == QLatin1String("--verbose") || argument == QLatin1String("-v"))
            return true;
    }
    return false;
}

int runApplication(int argc, char *argv[], const QUrl &mainUrl)
{
    raiseDescriptorLimit();
    if (hasVerboseSwitch(argc, argv)) {
        qMDNS::setVerbose(true);
        DeviceDiscovery::setVerbose(true);
    }

    qInstallMessageHandler(messageHandler);

    QGuiApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/assets/logo.png")));
    QCoreApplication::setApplicationName(QStringLiteral("Vexaro Discovery"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(QmlSetup::appVersion()));
    QCoreApplication::setOrganizationName(QStringLiteral("Vexaro"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(VEXARO_ORGANIZATION_DOMAIN));

    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QmlSetup::registerTypes();

    int exitCode = 0;
    {
        // Destroyed in reverse order when the block ends: engine (and every
        // QML object), then the device manager, then the theme manager.
        ThemeManager themeManager;
        DeviceDiscovery deviceDiscovery;
        QQmlApplicationEngine engine;
        QmlSetup::prepareEngine(engine, &deviceDiscovery, &themeManager);

        const QUrl url = mainUrl;
        // Queued, so the check runs from the event loop, after the fall-back
        // load below has had its chance to produce a window.
        QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreated, &app,
            [url, &engine](QObject *object, const QUrl &objectUrl) {
                if (!object && objectUrl == url && engine.rootObjects().isEmpty())
                    QCoreApplication::exit(-1);
            },
            Qt::QueuedConnection);

        engine.load(url);
        if (engine.rootObjects().isEmpty()) {
            qCDebug(lcCore) << "Failed to load from resource, trying module import...";
            engine.loadData(QByteArrayLiteral("import VexaroTools\nMain {}\n"));
        }

        deviceDiscovery.startDiscovery();

        exitCode = app.exec();
    }
    return exitCode;
}
