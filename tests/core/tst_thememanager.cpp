// The theme manager: following the system palette, the stored choice, the
// toggle and the colours of both schemes. Settings go to a temporary folder,
// never to the user's own store.
#include "core/thememanager.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Starts from the application's current palette and changes only the window and window-text roles,
// so the test palettes differ from one another only in these two colours.
QPalette palette(const char *window, const char *text)
{
    QPalette p = QGuiApplication::palette();
    p.setColor(QPalette::Window, QColor(QLatin1String(window)));
    p.setColor(QPalette::WindowText, QColor(QLatin1String(text)));
    return p;
}

// The light palette puts a bright window under dark text and the dark palette the reverse; the
// tests expect the manager to read dark from the second.
QPalette lightPalette()
{
    return palette("#ffffff", "#101010");
}

QPalette darkPalette()
{
    return palette("#202020", "#f0f0f0");
}

// Eats the application's palette change, so the system can change its
// palette without the theme manager seeing it.
class PaletteChangeBlocker : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning true swallows an event only when it is the palette-change event aimed at qApp;
        // every other event passes on.
        return watched == qApp && event->type() == QEvent::ApplicationPaletteChange;
    }
};

// The three change signals of one theme manager, in the order they came.
struct SignalLog
{
    explicit SignalLog(ThemeManager *theme)
    {
        // The connections use `context` as their receiver, so they are cut when the log is
        // destroyed, and no lambda can write into a `names` that is gone.
        QObject::connect(theme, &ThemeManager::isDarkThemeChanged, &context,
                         [this] { names.append(QStringLiteral("dark")); });
        QObject::connect(theme, &ThemeManager::isAutoThemeChanged, &context,
                         [this] { names.append(QStringLiteral("auto")); });
        QObject::connect(theme, &ThemeManager::themeChanged, &context,
                         [this] { names.append(QStringLiteral("theme")); });
    }

    QObject context;
    QStringList names;
};

} // namespace

class tst_ThemeManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;

    // Each call opens a fresh QSettings on the same organisation and application pair; the tests
    // read the manager's stored choices through it.
    static QSettings store()
    {
        return QSettings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"));
    }

private slots:
    void initTestCase()
    {
        // Test mode plus setPath for both formats points user-scope settings at the temporary
        // folder, and the QVERIFY2 checks that the store really resolved there, printing its file
        // name if not.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        QVERIFY2(store().fileName().startsWith(m_settingsDir.path()),
                 qPrintable(store().fileName()));
    }

    void init()
    {
        // Each test starts with an empty store and a light system palette, so nothing stored or
        // set by an earlier test carries over.
        store().clear();
        QGuiApplication::setPalette(lightPalette());
    }

    void followsSystemPalette()
    {
        // A first run on a dark system starts dark and stores nothing.
        QGuiApplication::setPalette(darkPalette());
        ThemeManager theme;
        SignalLog log(&theme);
        QVERIFY(theme.isDarkTheme());
        QVERIFY(theme.isAutoTheme());

        QGuiApplication::setPalette(lightPalette());
        QVERIFY(!theme.isDarkTheme());
        // The dark reading changes without any auto signal, because following the palette keeps
        // the manager in automatic mode.
        QCOMPARE(log.names, (QStringList {"dark", "theme"}));

        // Another light palette leaves the comparison as it was.
        QGuiApplication::setPalette(palette("#f0f0f0", "#333333"));
        QCOMPARE(log.names.size(), 2);

        // Writing the current value changes nothing, automatic mode included.
        theme.setIsDarkTheme(false);
        // The empty store shows that neither following the palette nor the write of the current
        // value saved anything.
        QVERIFY(theme.isAutoTheme());
        QCOMPARE(log.names.size(), 2);
        QVERIFY(store().allKeys().isEmpty());
    }

    void ignoresPaletteEventsOfOtherObjects()
    {
        ThemeManager theme;
        QVERIFY(!theme.isDarkTheme());
        {
            // While the blocker is installed, the manager never sees the switch to the dark
            // palette and keeps its light reading; the blocker is removed before it goes out of
            // scope.
            PaletteChangeBlocker blocker;
            qApp->installEventFilter(&blocker);
            QGuiApplication::setPalette(darkPalette());
            qApp->removeEventFilter(&blocker);
        }
        QVERIFY(!theme.isDarkTheme());

        QObject other;
        // The same event type sent to another object must not make the manager read the palette
        // again. Sent to qApp, it does, and the manager picks up the dark palette that was set
        // under the blocker.
        QEvent change(QEvent::ApplicationPaletteChange);
        QCoreApplication::sendEvent(&other, &change);
        QVERIFY(!theme.isDarkTheme());

        QCoreApplication::sendEvent(qApp, &change);
        QVERIFY(theme.isDarkTheme());
    }

    void toggleStoresTheChoice()
    {
        QGuiApplication::setPalette(darkPalette());
        {
            ThemeManager theme;
            SignalLog log(&theme);
            QVERIFY(theme.isDarkTheme());

            // Toggling from automatic dark gives fixed light: both flags change, so the manager
            // emits three signals in the order dark, auto, theme and stores both keys as false.
            theme.toggleTheme();
            QVERIFY(!theme.isDarkTheme());
            QVERIFY(!theme.isAutoTheme());
            QCOMPARE(log.names, (QStringList {"dark", "auto", "theme"}));
            QCOMPARE(store().value("isAutoTheme"), QVariant(false));
            QCOMPARE(store().value("isDarkTheme"), QVariant(false));

            // Fixed mode: the system palette no longer counts.
            QGuiApplication::setPalette(lightPalette());
            QGuiApplication::setPalette(darkPalette());
            // Neither palette change moved the fixed light choice.
            QVERIFY(!theme.isDarkTheme());

            // The second toggle, from fixed light to fixed dark, emits all three signals again in
            // the same order, although isAutoTheme stays false.
            theme.toggleTheme();
            QVERIFY(theme.isDarkTheme());
            QCOMPARE(log.names, (QStringList {"dark", "auto", "theme", "dark", "auto", "theme"}));
            QCOMPARE(store().value("isDarkTheme"), QVariant(true));
        }

        // The next run starts fixed and dark, whatever the system shows.
        QGuiApplication::setPalette(lightPalette());
        // The new manager reads the choices the block above stored, so it starts fixed and dark on
        // a light system.
        ThemeManager next;
        QVERIFY(next.isDarkTheme());
        QVERIFY(!next.isAutoTheme());
        QGuiApplication::setPalette(palette("#fafafa", "#000000"));
        QVERIFY(next.isDarkTheme());
    }

    void colours_data()
    {
        // Each row names a colour property of the manager and the colour it must give in the dark
        // scheme and in the light scheme.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("light");

        QTest::newRow("background") << QByteArray("backgroundColor") << "#1a1a1a"
                                    << "#f5f6fa";
        QTest::newRow("surface") << QByteArray("surfaceColor") << "#2d3748"
                                 << "#ffffff";
        // Rows where both schemes agree still check both reads.
        QTest::newRow("primary") << QByteArray("primaryColor") << "#ff6600"
                                 << "#ff6600";
        QTest::newRow("on primary") << QByteArray("onPrimaryColor") << "#ffffff"
                                    << "#ffffff";
        QTest::newRow("secondary") << QByteArray("secondaryColor") << "#0098cc"
                                   << "#0098cc";
        QTest::newRow("danger") << QByteArray("dangerColor") << "#cf021b"
                                << "#cf021b";
        QTest::newRow("text") << QByteArray("textColor") << "#e2e8f0"
                              << "#2c3e50";
        QTest::newRow("secondary text") << QByteArray("secondaryTextColor") << "#9ca3af"
                                        << "#6b7280";
        QTest::newRow("border") << QByteArray("borderColor") << "#4b5563"
                                << "#e5e7eb";
        QTest::newRow("status bar") << QByteArray("statusBarColor") << "#374151"
                                    << "#f8f9ff";
    }

    void colours()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, dark);
        QFETCH(QString, light);

        ThemeManager theme;
        // The property is looked up by name. An unknown name gives index -1 and an invalid
        // QMetaProperty, which has no notify signal, so the next check fails.
        const QMetaProperty meta
            = theme.metaObject()->property(theme.metaObject()->indexOfProperty(property));
        QVERIFY(meta.hasNotifySignal());
        // Every colour must notify through themeChanged, the signal the toggle tests show firing
        // on each switch.
        QCOMPARE(meta.notifySignal().name(), QByteArray("themeChanged"));

        // Starting from the light palette of init(), setting true and then false makes each read
        // follow a real switch. The values are compared as QColor, not as strings.
        theme.setIsDarkTheme(true);
        QCOMPARE(theme.property(property).value<QColor>(), QColor(dark));
        theme.setIsDarkTheme(false);
        QCOMPARE(theme.property(property).value<QColor>(), QColor(light));
    }
};

QTEST_MAIN(tst_ThemeManager)
#include "tst_thememanager.moc"
