// The Qt Quick Test runner. Before any test document loads it registers the
// module's types and publishes the same context objects as the program.
#include "common/netnsguard.h"
#include "core/thememanager.h"
#include "core/usersettings.h"
#include "devices/devicediscovery.h"
#include "download/imagedownloader.h"
#include "download/localpaths.h"
#include "quicktestsupport.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QStandardPaths>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        qmlRegisterType<DeviceDiscovery>("VexaroTools", 1, 0, "DeviceDiscovery");
        qmlRegisterType<VexaroDevice>("VexaroTools", 1, 0, "VexaroDevice");
        qmlRegisterType<ThemeManager>("VexaroTools", 1, 0, "ThemeManager");
        qmlRegisterType<ImageDownloader>("VexaroTools", 1, 0, "ImageDownloader");
        LocalPaths::registerQmlType();
        UserSettings::registerQmlType();
        qmlRegisterType<DeviceModelStub>("VexaroTest", 1, 0, "DeviceModelStub");
        qmlRegisterType<FakeDeviceHost>("VexaroTest", 1, 0, "FakeDeviceHost");

        // Every run starts from a fresh theme choice, kept away from the
        // user's own settings.
        QCoreApplication::setOrganizationName(QStringLiteral("Vexaro"));
        QSettings(QStringLiteral("Vexaro"), QStringLiteral("Discovery")).clear();

        // Made once the application exists, as start-up does.
        m_themeManager = std::make_unique<ThemeManager>();
        m_deviceDiscovery = std::make_unique<DeviceDiscovery>();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("deviceDiscovery"), m_deviceDiscovery.get());
        context->setContextProperty(QStringLiteral("themeManager"), m_themeManager.get());
        context->setContextProperty(QStringLiteral("appVersion"), QStringLiteral("2.4.4"));
        context->setContextProperty(QStringLiteral("testSupport"), &m_testSupport);
    }

    void cleanupTestCase()
    {
        m_deviceDiscovery.reset();
        m_themeManager.reset();
    }

private:
    std::unique_ptr<ThemeManager> m_themeManager;
    std::unique_ptr<DeviceDiscovery> m_deviceDiscovery;
    TestSupport m_testSupport;
};

int main(int argc, char **argv)
{
    if (!NetnsGuard::check())
        return 1;
    QStandardPaths::setTestModeEnabled(true);
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "qml", nullptr, &setup);
}

#include "tst_qml.moc"
