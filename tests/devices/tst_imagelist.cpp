// The gallery's image list, made from an answer's list as the reading thread
// makes it: the records the page reads back, and the lookups by id.
#include "devices/imagelist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a gallery element with the given metadata and src; raw and thumbnail are fixed, so the
// tests can tell which addresses survive.
QJsonObject image(const QJsonObject &metadata, const QJsonValue &src = QStringLiteral("http://d/s"))
{
    return {{QStringLiteral("metadata"), metadata},
            {QStringLiteral("src"), src},
            {QStringLiteral("raw"), QStringLiteral("http://d/r")},
            {QStringLiteral("thumbnail"), QStringLiteral("http://d/t")}};
}

// Builds the list as the reading thread does, one add per answer value and then finish; the caller
// owns the returned list, which the tests hold in unique_ptr.
ImageList *listOf(const QJsonArray &images)
{
    ImageList::Builder builder;
    for (const QJsonValue &image : images)
        builder.add(image);
    return new ImageList(builder.finish());
}

// The answer's list as the reader reads it from `json`.
QJsonArray parsed(const QByteArray &json)
{
    // JSON that does not parse, or that is not an array, gives an empty array.
    return QJsonDocument::fromJson(json).array();
}

} // namespace

class TestImageList : public QObject
{
    Q_OBJECT

private slots:
    // Each metadata value the gallery reads comes back as the device sent
    // it, of its own kind, but a list or an object, which is none; what it
    // does not read is not kept.
    void recordKeepsWhatThePageReads_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<QString>("src");

        // Numbers come back as double, so 16777216 becomes 16777216.0, and null becomes a
        // null-pointer QVariant; the object filter and the array date-obs are dropped, not
        // converted.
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
                                                    {"frame", QVariant::fromValue(nullptr)}}
                                    << QStringLiteral("http://d/s");
        // Keys the gallery does not read, such as object and gain, are not kept even when their
        // values are plain.
        QTest::newRow("others left out")
            << image({{"uuid", "a"}, {"object", "M31"}, {"gain", 120}})
            << QVariantMap {{"uuid", QStringLiteral("a")}} << QStringLiteral("http://d/s");
        // An empty metadata object gives an empty map, and a src of 7 gives an empty string, not
        // "7".
        QTest::newRow("no metadata, an address that is no text")
            << image(QJsonObject(), 7) << QVariantMap() << QString();
        QTest::newRow("not an object") << QJsonObject() << QVariantMap() << QString();
    }

    void recordKeepsWhatThePageReads()
    {
        QFETCH(QJsonObject, element);
        QFETCH(QVariantMap, metadata);
        QFETCH(QString, src);

        // The string "first" at index 0 still counts as an element, so length is 2 and the record
        // under test sits at 1.
        std::unique_ptr<ImageList> list(listOf({QStringLiteral("first"), element}));
        QCOMPARE(list->length(), 2);
        const QVariantMap record = list->get(1).toMap();
        QCOMPARE(record.value(QStringLiteral("metadata")).toMap(), metadata);
        QCOMPARE(record.value(QStringLiteral("src")), QVariant(src));
        // The fixed raw address survives wherever the element carries it, and the empty element
        // yields an empty string.
        QCOMPARE(record.value(QStringLiteral("raw")).toString(),
                 element.isEmpty() ? QString() : QStringLiteral("http://d/r"));
        // An index past the end, or below zero, gives a null QVariant instead of failing.
        QVERIFY(list->get(2).isNull());
        QVERIFY(list->get(-1).isNull());
    }

    // An image's id is one text whatever its kind: the record's, the list's
    // and the lookup's. A number is its shortest exact text, as the page's
    // script writes it but for whole numbers past a double's digits; an id
    // the device cannot mean (another kind, a text past MaxText) is none.
    void idIsOneKey_data()
    {
        QTest::addColumn<QByteArray>("uuid");
        QTest::addColumn<QString>("key");

        // longest is exactly MaxText characters, so one more u puts a text past the bound.
        const QString longest(ImageList::MaxText, QLatin1Char('u'));
        QTest::newRow("text") << QByteArray(R"("é-1")") << QStringLiteral("é-1");
        QTest::newRow("text at the bound") << '"' + longest.toUtf8() + '"' << longest;
        QTest::newRow("text past the bound") << '"' + longest.toUtf8() + "u\"" << QString();
        QTest::newRow("whole") << QByteArray("1700000001") << QStringLiteral("1700000001");
        // 9007199254740993 is 2^53+1, which a double cannot hold, so the exact digits show that
        // whole numbers keep their text.
        QTest::newRow("whole past a double")
            << QByteArray("9007199254740993") << QStringLiteral("9007199254740993");
        QTest::newRow("negative") << QByteArray("-42") << QStringLiteral("-42");
        // 1.7e9 is a whole number, so it is written out in plain digits.
        QTest::newRow("whole in exponent form")
            << QByteArray("1.7e9") << QStringLiteral("1700000000");
        // Minus zero is written as 0.
        QTest::newRow("minus zero") << QByteArray("-0.0") << QStringLiteral("0");
        QTest::newRow("fraction") << QByteArray("0.1") << QStringLiteral("0.1");
        QTest::newRow("long fraction")
            << QByteArray("123456.78901234567") << QStringLiteral("123456.78901234567");
        QTest::newRow("small") << QByteArray("0.000001") << QStringLiteral("0.000001");
        QTest::newRow("smaller") << QByteArray("-2.5e-7") << QStringLiteral("-2.5e-7");
        // 1e20 is past qint64 yet is still printed in plain digits; from 1e21 on, exponent form
        // with "+" takes over.
        QTest::newRow("past qint64")
            << QByteArray("1e20") << QStringLiteral("100000000000000000000");
        QTest::newRow("past plain digits") << QByteArray("1e21") << QStringLiteral("1e+21");
        // Thirty digits round to 17 significant digits in exponent form.
        QTest::newRow("many digits") << QByteArray("123456789012345678901234567890")
                                     << QStringLiteral("1.2345678901234568e+29");
        // true, null and an object are not an id, so each gives the empty key.
        QTest::newRow("true") << QByteArray("true") << QString();
        QTest::newRow("null") << QByteArray("null") << QString();
        QTest::newRow("object") << QByteArray(R"({"a": 1})") << QString();
    }

    void idIsOneKey()
    {
        QFETCH(QByteArray, uuid);
        QFETCH(QString, key);

        // The id under test sits in the first element, and the second element, "x", checks that
        // lookups still work after an id that is none.
        std::unique_ptr<ImageList> list(listOf(
            parsed(R"([{"metadata": {"uuid": )" + uuid + R"(}}, {"metadata": {"uuid": "x"}}])")));
        // idOf on the bare value must give the same key as the record, uuids() and indexOf.
        QCOMPARE(ImageList::idOf(parsed('[' + uuid + ']').at(0)), key);
        const QVariantMap metadata = list->get(0).toMap().value(QStringLiteral("metadata")).toMap();
        QCOMPARE(metadata.value(QStringLiteral("uuid")), QVariant(key));
        QCOMPARE(list->uuids(), (QStringList {key, QStringLiteral("x")}));
        // An empty key is never found, even though an element with no id lists it as empty.
        QCOMPARE(list->indexOf(key), key.isEmpty() ? -1 : 0);
        QCOMPARE(list->indexOf(QStringLiteral("x")), 1);
    }

    // A picture address is loaded from: past MaxText it is none, as one that
    // is no text.
    void addressesPastTheBound()
    {
        const QString longest = QStringLiteral("http://d/") + QString(ImageList::MaxText - 9, u'a');
        std::unique_ptr<ImageList> list(listOf({
            image({{"uuid", "a"}}, longest),
            image({{"uuid", "b"}}, longest + u'a'),
            QJsonObject {{"metadata", QJsonObject {{"uuid", "c"}}},
                         {"raw", longest + u'a'},
                         {"thumbnail", longest + u'a'}},
        }));
        QCOMPARE(list->get(0).toMap().value(QStringLiteral("src")).toString(), longest);
        // One character past the bound empties src, but the element's other addresses are judged
        // on their own.
        QCOMPARE(list->get(1).toMap().value(QStringLiteral("src")).toString(), QString());
        QCOMPARE(list->get(1).toMap().value(QStringLiteral("raw")).toString(),
                 QStringLiteral("http://d/r"));
        const QVariantMap third = list->get(2).toMap();
        // The third element has no src at all; its raw and thumbnail past the bound are emptied,
        // yet its uuid is still listed.
        QCOMPARE(third.value(QStringLiteral("raw")).toString(), QString());
        QCOMPARE(third.value(QStringLiteral("thumbnail")).toString(), QString());
        QCOMPARE(list->uuids(), (QStringList {"a", "b", "c"}));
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
        // A missing uuid lists as an empty string and the number 42 as "42"; duplicates stay, in
        // list order.
        QCOMPARE(list->uuids(), (QStringList {"b", "a", "", "b", "42", "ab"}));
        // The duplicate "b" at index 3 is never returned; a lookup gives the first match.
        QCOMPARE(list->indexOf(QStringLiteral("b")), 0);
        QCOMPARE(list->indexOf(QStringLiteral("a")), 1);
        // Matching is on the whole text, so "ab" finds index 5 and "a" finds only index 1.
        QCOMPARE(list->indexOf(QStringLiteral("ab")), 5);
        QCOMPARE(list->indexOf(QStringLiteral("42")), 4);
        QCOMPARE(list->indexOf(QStringLiteral("c")), -1);
        // The element with no id is not found by the empty string.
        QCOMPARE(list->indexOf(QString()), -1);
    }
};

QTEST_GUILESS_MAIN(TestImageList)
#include "tst_imagelist.moc"
