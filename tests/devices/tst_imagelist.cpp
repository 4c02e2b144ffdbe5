// The gallery's image list, made from an answer's list as the reading thread
// makes it: the records the page reads back, and the lookups by id.
#include "devices/imagelist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonObject image(const QJsonObject &metadata, const QJsonValue &src = QStringLiteral("http://d/s"))
{
    return {{QStringLiteral("metadata"), metadata},
            {QStringLiteral("src"), src},
            {QStringLiteral("raw"), QStringLiteral("http://d/r")},
            {QStringLiteral("thumbnail"), QStringLiteral("http://d/t")}};
}

ImageList *listOf(const QJsonArray &images)
{
    return new ImageList(ImageList::elementsOf(images));
}

} // namespace

class TestImageList : public QObject
{
    Q_OBJECT

private slots:
    // Each metadata value the gallery reads comes back as the device sent
    // it, of its own kind; what it does not read is not kept.
    void recordKeepsWhatThePageReads_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<QString>("src");

        const QVariantMap nested {{QStringLiteral("a"), QVariantList {1.0, QStringLiteral("b")}}};
        QTest::newRow("every kind") << image({{"uuid", "é-1"},
                                              {"filename", "M31 ✨.fits"},
                                              {"filesize", 16777216},
                                              {"exptime", 0.1},
                                              {"ccd-temp", -1e300},
                                              {"xbinning", true},
                                              {"ybinning", false},
                                              {"frame", QJsonValue::Null},
                                              {"filter", QJsonObject {{"a", QJsonArray {1, "b"}}}},
                                              {"date-obs", QJsonArray {}}})
                                    << QVariantMap {{"uuid", QStringLiteral("é-1")},
                                                    {"filename", QStringLiteral("M31 ✨.fits")},
                                                    {"filesize", 16777216.0},
                                                    {"exptime", 0.1},
                                                    {"ccd-temp", -1e300},
                                                    {"xbinning", true},
                                                    {"ybinning", false},
                                                    {"frame", QVariant::fromValue(nullptr)},
                                                    {"filter", nested},
                                                    {"date-obs", QVariantList {}}}
                                    << QStringLiteral("http://d/s");
        QTest::newRow("others left out")
            << image({{"uuid", "a"}, {"object", "M31"}, {"gain", 120}})
            << QVariantMap {{"uuid", QStringLiteral("a")}} << QStringLiteral("http://d/s");
        QTest::newRow("no metadata, an address that is no text")
            << image(QJsonObject(), 7) << QVariantMap() << QString();
        QTest::newRow("not an object") << QJsonObject() << QVariantMap() << QString();
    }

    void recordKeepsWhatThePageReads()
    {
        QFETCH(QJsonObject, element);
        QFETCH(QVariantMap, metadata);
        QFETCH(QString, src);

        std::unique_ptr<ImageList> list(listOf({QStringLiteral("first"), element}));
        QCOMPARE(list->length(), 2);
        const QVariantMap record = list->get(1).toMap();
        QCOMPARE(record.value(QStringLiteral("metadata")).toMap(), metadata);
        QCOMPARE(record.value(QStringLiteral("src")), QVariant(src));
        QCOMPARE(record.value(QStringLiteral("raw")).toString(),
                 element.isEmpty() ? QString() : QStringLiteral("http://d/r"));
        QVERIFY(list->get(2).isNull());
        QVERIFY(list->get(-1).isNull());
    }

    // An id finds its first image; an id given as a number is its text.
    void lookupsById()
    {
        std::unique_ptr<ImageList> list(listOf({
            image({{"uuid", "b"}}),
            image({{"uuid", "a"}}),
            image({}),
            image({{"uuid", "b"}}),
            image({{"uuid", 42}}),
            image({{"uuid", "ab"}}),
        }));
        QCOMPARE(list->uuids(), (QStringList {"b", "a", "", "b", "42", "ab"}));
        QCOMPARE(list->indexOf(QStringLiteral("b")), 0);
        QCOMPARE(list->indexOf(QStringLiteral("a")), 1);
        QCOMPARE(list->indexOf(QStringLiteral("ab")), 5);
        QCOMPARE(list->indexOf(QStringLiteral("42")), 4);
        QCOMPARE(list->indexOf(QStringLiteral("c")), -1);
        QCOMPARE(list->indexOf(QString()), -1);
    }
};

QTEST_GUILESS_MAIN(TestImageList)
#include "tst_imagelist.moc"
