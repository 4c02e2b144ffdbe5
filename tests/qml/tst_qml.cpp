// The Qt Quick Test runner. Before any test document loads it registers the
// module's types and publishes the same context objects as the program.
#include "common/netnsguard.h"
#include "core/qmlsetup.h"
#include "core/thememanager.h"
#include "core/timing.h"
#include "devices/devicediscovery.h"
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
        QmlSetup::registerTypes();
        qmlRegisterType<DeviceModelStub>("VexaroTest", 1, 0, "DeviceModelStub");
        qmlRegisterType<FakeDeviceHost>("VexaroTest", 1, 0, "FakeDeviceHost");
        qmlRegisterSingletonInstance("VexaroTest", 1, 0, "Layouts", &m_layouts);

        // Every run starts from a fresh theme choice, kept away from the
        // user's own settings.
        QCoreApplication::setOrganizationName(QStringLiteral("Vexaro"));
        QSettings(QStringLiteral("Vexaro"), QStringLiteral("Discovery")).clear();

        // Made once the application exists, as start-up does.
        m_themeManager = std::make_unique<ThemeManager>();
        m_deviceDiscovery = std::make_unique<DeviceDiscovery>();

        // Time passes for the window's gate as the tests' events say it does.
        Timing::holdClock(true);
        qApp->installEventFilter(&m_testSupport);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlSetup::prepareEngine(*engine, m_deviceDiscovery.get(), m_themeManager.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), &m_testSupport);
        m_testSupport.setEngine(engine);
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
    Layouts m_layouts;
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
