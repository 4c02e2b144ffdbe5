#include "qmlsetup.h"

#include "devices/devicediscovery.h"
#include "devices/vexarodevice.h"
#include "download/imagedownloader.h"
#include "download/localpaths.h"
#include "thememanager.h"
#include "timing.h"
#include "usersettings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

namespace {

// The timing seam as the pages see it: the singleton "Timing", whose
// scaled() gives a page timer's interval under the scale the tests set.
class QmlTiming : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The interval a timer of `milliseconds` runs for; read when the timer's
    // binding is made, so a test sets the scale before it creates the page.
    Q_INVOKABLE int scaled(int milliseconds) const { return Timing::scaled(milliseconds); }
};

} // namespace

namespace QmlSetup {

void registerTypes()
{
    qmlRegisterType<DeviceDiscovery>("VexaroTools", 1, 0, "DeviceDiscovery");
    qmlRegisterType<VexaroDevice>("VexaroTools", 1, 0, "VexaroDevice");
    qmlRegisterType<ThemeManager>("VexaroTools", 1, 0, "ThemeManager");
    qmlRegisterType<ImageDownloader>("VexaroTools", 1, 0, "ImageDownloader");
    LocalPaths::registerQmlType();
    UserSettings::registerQmlType();
    qmlRegisterSingletonType<QmlTiming>(
        "VexaroTools", 1, 0, "Timing",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new QmlTiming; });
}

void prepareEngine(QQmlEngine &engine, DeviceDiscovery *deviceDiscovery, ThemeManager *themeManager)
{
    // Qt 6.4 does not search the module resource prefix by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    QQmlContext *context = engine.rootContext();
    if (deviceDiscovery)
        context->setContextProperty(QStringLiteral("deviceDiscovery"), deviceDiscovery);
    if (themeManager)
        context->setContextProperty(QStringLiteral("themeManager"), themeManager);
    context->setContextProperty(QStringLiteral("appVersion"), QString::fromLatin1(appVersion()));
}

const char *appVersion()
{
    return "2.4.4";
}

} // namespace QmlSetup

#include "qmlsetup.moc"
