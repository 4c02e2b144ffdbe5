// The pages' window on the per-user settings: which stored help-video
// addresses may be opened. The store lives in a temporary folder.
#include "core/usersettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestUserSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private slots:
    // Points user-scope settings of both formats at the temporary folder before any row writes to
    // the store.
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    }

    void helpVideoUrl_data()
    {
        // An invalid QVariant in `stored` means the key is absent; an empty `expected` means the
        // getter refuses the address.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");

        QTest::newRow("unset") << QVariant() << QString();
        QTest::newRow("empty") << QVariant(QString()) << QString();
        QTest::newRow("https") << QVariant(QStringLiteral("https://videos.example/direct?t=1"))
                               << QStringLiteral("https://videos.example/direct?t=1");
        // These rows show that the getter trims surrounding spaces, lowercases the scheme and
        // percent-encodes a space in the path.
        QTest::newRow("http, surrounding spaces")
            << QVariant(QStringLiteral("  http://videos.example/a  "))
            << QStringLiteral("http://videos.example/a");
        QTest::newRow("scheme in capitals") << QVariant(QStringLiteral("HTTPS://videos.example/a"))
                                            << QStringLiteral("https://videos.example/a");
        QTest::newRow("space in the path is encoded")
            << QVariant(QStringLiteral("https://videos.example/a b"))
            << QStringLiteral("https://videos.example/a%20b");
        // Only http and https addresses with a host pass; other schemes, a missing scheme or host,
        // and a host that does not parse all give an empty string.
        QTest::newRow("file") << QVariant(QStringLiteral("file:///etc/passwd")) << QString();
        QTest::newRow("javascript") << QVariant(QStringLiteral("javascript:alert(1)")) << QString();
        QTest::newRow("no scheme") << QVariant(QStringLiteral("videos.example/a")) << QString();
        QTest::newRow("no host") << QVariant(QStringLiteral("http:///a")) << QString();
        QTest::newRow("smb") << QVariant(QStringLiteral("smb://server/share")) << QString();
        QTest::newRow("not a URL") << QVariant(QStringLiteral("http://exa mple.com/")) << QString();
    }

    void helpVideoUrl()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        QSettings store(QStringLiteral("Vexaro"), QStringLiteral("Discovery"));
        // Clearing first keeps an earlier row's value from leaking in, and sync writes the store
        // out before a new UserSettings reads it.
        store.clear();
        if (stored.isValid())
            store.setValue(QStringLiteral("directEthernetHelpVideoUrl"), stored);
        store.sync();
        QCOMPARE(UserSettings().directEthernetHelpVideoUrl(), expected);
    }
};

QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
