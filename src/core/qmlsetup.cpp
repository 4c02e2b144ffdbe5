#include "qmlsetup.h"

#include "clickgate.h"
#include "devices/devicediscovery.h"
#include "devices/devicehttptransport.h"
#include "devices/devicepictureprovider.h"
#include "devices/imageselection.h"
#include "devices/vexarodevice.h"
#include "download/imagedownloader.h"
#include "download/localpaths.h"
#include "keygate.h"
#include "thememanager.h"
#include "timing.h"
#include "usersettings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

namespace QmlSetup {

void registerTypes()
{
    qmlRegisterType<DeviceDiscovery>("VexaroTools", 1, 0, "DeviceDiscovery");
    qmlRegisterType<VexaroDevice>("VexaroTools", 1, 0, "VexaroDevice");
    qmlRegisterType<ThemeManager>("VexaroTools", 1, 0, "ThemeManager");
    qmlRegisterType<ImageDownloader>("VexaroTools", 1, 0, "ImageDownloader");
    qmlRegisterAnonymousType<ImageList>("VexaroTools", 1);
    qmlRegisterType<ImageSelection>("VexaroTools", 1, 0, "ImageSelection");
    qmlRegisterType<KeyGate>("VexaroTools", 1, 0, "KeyGate");
    qmlRegisterType<ClickGate>("VexaroTools", 1, 0, "ClickGate");
    LocalPaths::registerQmlType();
    UserSettings::registerQmlType();
    qmlRegisterSingletonType<QmlTiming>(
        "VexaroTools", 1, 0, "Timing",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new QmlTiming; });
    // What qml/components/DeviceHttp.js sends the pages' requests through. A
    // script of the module cannot import the module itself, so the type has
    // a module URI of its own beside it.
    qmlRegisterSingletonType<DeviceHttpTransport>(
        "VexaroTools.DeviceClient", 1, 0, "DeviceHttpTransport",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new DeviceHttpTransport; });
}

void prepareEngine(QQmlEngine &engine, DeviceDiscovery *deviceDiscovery, ThemeManager *themeManager)
{
    // Qt 6.4 does not search the module resource prefix by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The gallery's pictures, through the device client; the engine owns it.
    engine.addImageProvider(QString::fromLatin1(DevicePictureProvider::Name),
                            new DevicePictureProvider);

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
