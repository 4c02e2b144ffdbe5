// The folder dialog's URLs as local paths, escapes decoded.
#include "common/netnsguard.h"
#include "download/localpaths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class tst_LocalPaths : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a URL with the path fromUrl must give. A non-file URL comes back as its full
    // string, and an empty URL as an empty string.
    void fromUrl_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");

        QTest::newRow("plain") << QUrl(QStringLiteral("file:///home/u/astro"))
                               << QStringLiteral("/home/u/astro");
        QTest::newRow("blank") << QUrl(QStringLiteral("file:///home/u/my%20astro"))
                               << QStringLiteral("/home/u/my astro");
        QTest::newRow("non-ASCII") << QUrl(QStringLiteral("file:///home/u/%C3%A9toiles"))
                                   << QStringLiteral("/home/u/\u00e9toiles");
        // "%2525" decodes once to "%25". This checks that decoding stops after one pass, so a name
        // that really contains "%25" survives.
        QTest::newRow("escaped escape")
            << QUrl(QStringLiteral("file:///home/u/100%2525")) << QStringLiteral("/home/u/100%25");
        // "%23" must become a literal "#" in the path, not the start of a fragment.
        QTest::newRow("hash") << QUrl(QStringLiteral("file:///home/u/a%23b"))
                              << QStringLiteral("/home/u/a#b");
        QTest::newRow("not a file")
            << QUrl(QStringLiteral("http://127.0.0.2/x")) << QStringLiteral("http://127.0.0.2/x");
        QTest::newRow("empty") << QUrl() << QString();
    }

    void fromUrl()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        QCOMPARE(LocalPaths::fromUrl(url), path);
    }

    void toUrlComesBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/home/u/VexaroImages");
        // The awkward path holds a blank, "#", "?", a literal "%20" and a non-ASCII letter. Each
        // must survive toUrl and fromUrl unchanged.
        QTest::newRow("awkward") << QStringLiteral("/home/u/a b#c?d%20\u00e9");
    }

    void toUrlComesBack()
    {
        QFETCH(QString, path);
        const QUrl url = LocalPaths::toUrl(path);
        QVERIFY(url.isLocalFile());
        QCOMPARE(LocalPaths::fromUrl(url), path);
        // An empty path must map to an empty URL.
        QVERIFY(LocalPaths::toUrl(QString()).isEmpty());
    }

    // startFolder falls back from a folder that does not exist to the nearest one that does. Here
    // Pictures exists and "VexaroImages/a b" below it does not, so both calls give the Pictures
    // URL, while an empty path gives an empty URL.
    void startFolderIsTheNearestThatExists()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
        const QString pictures = home.path() + QStringLiteral("/Pictures");
        QCOMPARE(LocalPaths::startFolder(pictures), QUrl::fromLocalFile(pictures));
        QCOMPARE(LocalPaths::startFolder(pictures + QStringLiteral("/VexaroImages/a b")),
                 QUrl::fromLocalFile(pictures));
        QVERIFY(LocalPaths::startFolder(QString()).isEmpty());
    }
};

VEXARO_NETNS_TEST_MAIN(tst_LocalPaths)
#include "tst_localpaths.moc"
