// The Qt Quick Test runner. Before any test document loads it registers the
// module's types and publishes the same context objects as the program.
#include "common/netnsguard.h"
#include "core/thememanager.h"
#include "devices/devicediscovery.h"
#include "download/imagedownloader.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qmlRegisterType<DeviceDiscovery>("VexaroTools", 1, 0, "DeviceDiscovery");
        qmlRegisterType<VexaroDevice>("VexaroTools", 1, 0, "VexaroDevice");
        qmlRegisterType<ThemeManager>("VexaroTools", 1, 0, "ThemeManager");
        qmlRegisterType<ImageDownloader>("VexaroTools", 1, 0, "ImageDownloader");
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("deviceDiscovery"),
                                                  &m_deviceDiscovery);
        engine->rootContext()->setContextProperty(QStringLiteral("themeManager"), &m_themeManager);
        engine->rootContext()->setContextProperty(QStringLiteral("appVersion"),
                                                  QStringLiteral("2.4.4"));
    }

private:
    ThemeManager m_themeManager;
    DeviceDiscovery m_deviceDiscovery;
};

int main(int argc, char **argv)
{
    if (!NetnsGuard::check())
        return 1;
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "qml", nullptr, &setup);
}

#include "tst_qml.moc"
