// The gallery's selection by id, and the bulk deletion made from it: the
// body the device gets and what the report names.
#include "devices/imagelist.h"
#include "devices/imageselection.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The answer's list as the reader keeps it from `json`.
ImageList *listOf(const QByteArray &json, QObject *parent)
{
    ImageList::Builder builder;
    for (const QJsonValue &image : QJsonDocument::fromJson(json).array())
        builder.add(image);
    auto *list = new ImageList(builder.finish());
    list->setParent(parent);
    return list;
}

} // namespace

class TestImageSelection : public QObject
{
    Q_OBJECT

private slots:
    // Every image ticked goes, in list order, by its id as the device
    // listed it: one without an id cannot be named, those that share one
    // each go, and a number goes as the number it was.
    void deletionSendsTheIdsAsListed()
    {
        ImageList *list = listOf(R"([
            {"metadata": {"uuid": 9007199254740993, "filename": "a.fits"}},
            {"metadata": {"filename": "no id.fits"}},
            {"metadata": {"uuid": "s", "filename": "b.fits"}},
            {"metadata": {"uuid": 0.1}},
            {"metadata": {"uuid": "s", "filename": "c.fits"}},
            {"metadata": {"uuid": -7}}])",
                                 this);
        QJSEngine engine;
        auto *selection = new ImageSelection;
        engine.globalObject().setProperty(QStringLiteral("selection"),
                                          engine.newQObject(selection));
        selection->setList(list);
        selection->selectAll();
        QCOMPARE(selection->count(), 5);
        QCOMPARE(selection->images(), 5);
        selection->toggle(QStringLiteral("-7"));
        QCOMPARE(selection->count(), 3); // the ids ticked, as after any toggle
        QCOMPARE(selection->images(), 4);

        engine.evaluate(QStringLiteral("var made = null; selection.prepareDeletion("
                                       "function(body, asked) { made = [body, asked] })"));
        QTRY_VERIFY(engine.evaluate(QStringLiteral("made !== null")).toBool());
        QCOMPARE(engine.evaluate(QStringLiteral("made[0]")).toString(),
                 QStringLiteral(R"({"uuids":[9007199254740993,"s",0.1,"s"]})"));

        // The list read again still holds the second "s" and the fraction:
        // named by file, or by id where there is none, the first `max`.
        const QVariant asked = engine.evaluate(QStringLiteral("made[1]")).toVariant();
        ImageList *after = listOf(R"([{"metadata": {"uuid": 0.1}},
                                      {"metadata": {"uuid": "s"}}])",
                                  this);
        QCOMPARE(selection->stillListed(asked, after, 10),
                 (QVariantMap {{"count", 3}, {"names", QStringList {"b.fits", "0.1", "c.fits"}}}));
        QCOMPARE(selection->stillListed(asked, after, 1),
                 (QVariantMap {{"count", 3}, {"names", QStringList {"b.fits"}}}));
        QCOMPARE(selection->stillListed(asked, listOf("[]", this), 10),
                 (QVariantMap {{"count", 0}, {"names", QStringList {}}}));
        QCOMPARE(selection->stillListed(selection->askedOne(list, QStringLiteral("-7")), list, 10),
                 (QVariantMap {{"count", 1}, {"names", QStringList {"-7"}}}));
    }

    // The download takes the address starts the page points at the device,
    // and the rest of each address as it stands.
    void addressesSplitAsThePagePointsThem_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("rest");

        QTest::newRow("path") << QByteArray("http://h:3000/a/raw") << QByteArray("http://h:3000")
                              << QByteArray("/a/raw");
        QTest::newRow("query first")
            << QByteArray("http://h?x=/y") << QByteArray("http://h") << QByteArray("?x=/y");
        QTest::newRow("fragment first")
            << QByteArray("http://h#/y") << QByteArray("http://h") << QByteArray("#/y");
        QTest::newRow("host alone")
            << QByteArray("https://h") << QByteArray("https://h") << QByteArray();
        QTest::newRow("no scheme") << QByteArray("/images/a/raw") << QByteArray() << QByteArray();
    }

    void addressesSplitAsThePagePointsThem()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, rest);
        const auto [first, second] = ImageSelection::splitAddress(address);
        QCOMPARE(first.toByteArray(), start);
        QCOMPARE(second.toByteArray(), rest);
    }
};

QTEST_GUILESS_MAIN(TestImageSelection)
#include "tst_imageselection.moc"
