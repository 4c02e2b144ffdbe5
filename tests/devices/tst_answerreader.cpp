// The reader of a device's JSON answers, on bytes in memory: its outcomes,
// what it cuts and counts, what it keeps whole and which items it keeps.
#include "devices/answerreader.h"
#include "devices/requesttable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

namespace {

QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonArray numbers(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(i);
    return list;
}

QStringList systemVersions(const QList<int> &minors)
{
    QStringList names;
    for (int minor : minors)
        names.append(QStringLiteral("@system-2.%1.0").arg(minor));
    return names;
}

QThread *chooserThread = nullptr;

QList<qsizetype> lastTwo(const QJsonArray &list, const QJsonObject &, qsizetype, qsizetype &counted)
{
    chooserThread = QThread::currentThread();
    counted = list.size();
    return {list.size() - 2, list.size() - 1};
}

} // namespace

class TestAnswerReader : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void cutsAndCounts();
    void textsCutOrWhole();
    void namedKeysKeptFirst();
    void nearestVersions_data();
    void nearestVersions();
    void countsOfManyCutsAreBounded();
    void countsAPageReadsOutlastOtherCuts_data();
    void countsAPageReadsOutlastOtherCuts();
    void aLongKeyCostsItsCutInPointers();
    void readsOffTheCallersThread();
};

void TestAnswerReader::outcomes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bareValues");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<QString>("excerpt");

    QTest::newRow("object") << QByteArray(" \n{\"a\": 1}") << false << true << false
                            << QStringLiteral("{\"a\": 1}");
    QTest::newRow("list") << QByteArray("[1, 2]") << false << true << false
                          << QStringLiteral("[1, 2]");
    QTest::newRow("empty") << QByteArray() << true << false << true << QString();
    QTest::newRow("blanks") << QByteArray(" \r\n\t") << true << false << true << QString();
    QTest::newRow("no JSON") << QByteArray("<html>") << true << false << false
                             << QStringLiteral("<html>");
    QTest::newRow("cut short") << QByteArray("{\"a\": [1,") << false << false << false
                               << QStringLiteral("{\"a\": [1,");
    // The pages' parser read a bare value; the manager's never did.
    QTest::newRow("null, page") << QByteArray("null") << true << true << false
                                << QStringLiteral("null");
    QTest::newRow("null, manager")
        << QByteArray("null") << false << false << false << QStringLiteral("null");
    QTest::newRow("text, page") << QByteArray("\"ok\"") << true << true << false
                                << QStringLiteral("\"ok\"");
    QTest::newRow("two values") << QByteArray("1, 2") << true << false << false
                                << QStringLiteral("1, 2");
    QTest::newRow("a list closed early")
        << QByteArray("1], [2") << true << false << false << QStringLiteral("1], [2");
}

void TestAnswerReader::outcomes()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, bareValues);
    QFETCH(bool, answer);
    QFETCH(bool, blank);
    QFETCH(QString, excerpt);

    AnswerBounds bounds;
    bounds.bareValues = bareValues;
    const AnswerRead read = readAnswer(body, bounds);
    QCOMPARE(read.outcome == AnswerRead::Answer, answer);
    QCOMPARE(read.blank, blank);
    QCOMPARE(read.excerpt, excerpt);
    QCOMPARE(read.errorText == QJsonParseError().errorString(), answer);
    QVERIFY(!read.tooLarge);
}

void TestAnswerReader::cutsAndCounts()
{
    // A list and an object past their bounds, one inside another, a key
    // that needs escaping in a pointer, and a rule for one list alone.
    QJsonObject many;
    for (int i = 0; i < 30; ++i)
        many.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i);
    const QJsonObject answer {
        {QStringLiteral("list"), numbers(1000)},
        {QStringLiteral("many"), many},
        {QStringLiteral("a/b"), QJsonArray {numbers(12), numbers(3)}},
        {QStringLiteral("wide"), numbers(500)},
    };
    AnswerBounds bounds;
    bounds.items = 10;
    bounds.rules = {AnswerRule::at(QStringLiteral("/wide")).items(200)};

    const AnswerRead read = readAnswer(json(answer), bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonObject value = read.object();
    QCOMPARE(value.value(QStringLiteral("list")).toArray(), QJsonArray(numbers(10)));
    QCOMPARE(value.value(QStringLiteral("many")).toObject().size(), 10);
    QVERIFY(value.value(QStringLiteral("many")).toObject().contains(QStringLiteral("k00")));
    QCOMPARE(value.value(QStringLiteral("a/b")).toArray().at(0).toArray(), numbers(10));
    QCOMPARE(value.value(QStringLiteral("a/b")).toArray().at(1).toArray(), numbers(3));
    QCOMPARE(value.value(QStringLiteral("wide")).toArray().size(), 200);
    // What the device sent, not what was kept.
    const QVariantMap cuts {
        {QStringLiteral("/list"), 1000},
        {QStringLiteral("/many"), 30},
        {QStringLiteral("/a~1b/0"), 12},
        {QStringLiteral("/wide"), 500},
    };
    QCOMPARE(read.cuts.keys(), cuts.keys());
    for (auto it = cuts.cbegin(); it != cuts.cend(); ++it)
        QCOMPARE(read.sent(it.key()), it.value().toLongLong());
    QCOMPARE(read.sent(QStringLiteral("/a~1b/1")), -1);
}

void TestAnswerReader::textsCutOrWhole()
{
    const QString longText(5000, QLatin1Char('x'));
    // A character outside the basic plane right where the cut falls.
    const QString pair = QString(9, QLatin1Char('y')) + QString::fromUtf8("\xF0\x9F\x94\xAD")
        + QStringLiteral("zz");
    const QJsonObject answer {
        {QStringLiteral("name"), longText},
        {QStringLiteral("pair"), pair},
        {longText, 1},
        {QStringLiteral("id"), longText},
        {QStringLiteral("notes"),
         QJsonArray {longText, QJsonObject {{QStringLiteral("deep"), longText}}}},
        {QStringLiteral("item"),
         QJsonObject {{QStringLiteral("path"), longText}, {QStringLiteral("title"), longText}}},
    };
    AnswerBounds bounds;
    bounds.text = 10;
    bounds.rules = {
        AnswerRule::at(QStringLiteral("/id")).whole(),
        // The first rule that names a value counts; a rule's text bound
        // holds for all inside its value.
        AnswerRule::at(QStringLiteral("/item/path")).whole(),
        AnswerRule::at(QStringLiteral("/item/*")).text(3),
        AnswerRule::at(QStringLiteral("/notes")).text(20),
    };
    const QJsonObject value = readAnswer(json(answer), bounds).object();
    const QString cut = QString(10, QLatin1Char('x')) + QChar(0x2026);
    QCOMPARE(value.value(QStringLiteral("name")).toString(), cut);
    QCOMPARE(value.value(QStringLiteral("pair")).toString(),
             QString(9, QLatin1Char('y')) + QChar(0x2026));
    QCOMPARE(value.value(cut).toInt(), 1);
    QCOMPARE(value.value(QStringLiteral("id")).toString(), longText);
    const QString cut20 = QString(20, QLatin1Char('x')) + QChar(0x2026);
    const QJsonArray notes = value.value(QStringLiteral("notes")).toArray();
    QCOMPARE(notes.at(0).toString(), cut20);
    QCOMPARE(notes.at(1).toObject().value(QStringLiteral("deep")).toString(), cut20);
    const QJsonObject item = value.value(QStringLiteral("item")).toObject();
    QCOMPARE(item.value(QStringLiteral("path")).toString(), longText);
    QCOMPARE(item.value(QStringLiteral("title")).toString(), QStringLiteral("xxx") + QChar(0x2026));
    QCOMPARE(cutText(QStringLiteral("short"), 10), QStringLiteral("short"));
}

void TestAnswerReader::namedKeysKeptFirst()
{
    QJsonObject versions;
    for (int i = 0; i < 1000; ++i)
        versions.insert(QStringLiteral("1.%1").arg(i), QJsonObject {{QStringLiteral("n"), i}});
    AnswerBounds bounds;
    bounds.rules = {AnswerRule::at(QStringLiteral("/payload")).items(5).namedKeysFirst()};
    const QStringList named {QStringLiteral("1.999"), QStringLiteral("1.500"),
                             QStringLiteral("9.9")};
    const AnswerRead read
        = readAnswer(json(QJsonObject {{QStringLiteral("payload"), versions}}), bounds, named);
    const QJsonObject payload = read.object().value(QStringLiteral("payload")).toObject();
    QCOMPARE(payload.keys(),
             (QStringList {QStringLiteral("1.0"), QStringLiteral("1.1"), QStringLiteral("1.10"),
                           QStringLiteral("1.500"), QStringLiteral("1.999")}));
    QCOMPARE(payload.value(QStringLiteral("1.999")).toObject().value(QStringLiteral("n")), 999);
    QCOMPARE(read.sent(QStringLiteral("/payload")), 1000);
}

void TestAnswerReader::nearestVersions_data()
{
    QTest::addColumn<QStringList>("subvolumes");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("counted");

    QList<int> oldestFirst;
    for (int i = 1; i <= 80; ++i)
        oldestFirst.append(i);
    QList<int> newestKept;
    for (int i = 76; i <= 80; ++i)
        newestKept.append(i);
    QTest::newRow("80 oldest first, the newest running")
        << systemVersions(oldestFirst) << QStringLiteral("2.80.0") << systemVersions(newestKept)
        << 80;
    QList<int> newestFirst = oldestFirst;
    std::reverse(newestFirst.begin(), newestFirst.end());
    std::reverse(newestKept.begin(), newestKept.end());
    QTest::newRow("80 newest first") << systemVersions(newestFirst) << QStringLiteral("2.80.0")
                                     << systemVersions(newestKept) << 80;
    // Two above and two below a running version in the middle, and one
    // more above; the others are no system versions and go.
    QStringList mixed = systemVersions({10, 2, 30, 12, 40, 11, 13, 14, 9});
    mixed.insert(1, QStringLiteral("@home"));
    mixed.insert(4, QStringLiteral("@system-"));
    QTest::newRow("running one in the middle, listed or not")
        << mixed << QStringLiteral("2.12") << systemVersions({10, 12, 11, 13, 14}) << 9;
    QTest::newRow("running one not listed")
        << systemVersions({1, 5, 9, 2, 7, 3, 8}) << QStringLiteral("2.6.0")
        << systemVersions({5, 9, 7, 3, 8}) << 7;
}

void TestAnswerReader::nearestVersions()
{
    QFETCH(QStringList, subvolumes);
    QFETCH(QString, active);
    QFETCH(QStringList, kept);
    QFETCH(int, counted);

    AnswerBounds bounds;
    bounds.rules = {AnswerRule::at(QStringLiteral("/payload/subvolumes"))
                        .items(5)
                        .chosenBy(nearestSystemVersions)};
    const QJsonObject answer {
        {QStringLiteral("payload"),
         QJsonObject {{QStringLiteral("subvolumes"), QJsonArray::fromStringList(subvolumes)},
                      {QStringLiteral("active_version"), active}}}};
    const AnswerRead read = readAnswer(json(answer), bounds);
    // In the device's order.
    QCOMPARE(read.object()
                 .value(QStringLiteral("payload"))
                 .toObject()
                 .value(QStringLiteral("subvolumes"))
                 .toArray()
                 .toVariantList(),
             QJsonArray::fromStringList(kept).toVariantList());
    QCOMPARE(read.sent(QStringLiteral("/payload/subvolumes")), counted);
}

void TestAnswerReader::countsOfManyCutsAreBounded()
{
    QJsonArray rows;
    for (int i = 0; i < 500; ++i)
        rows.append(numbers(5));
    AnswerBounds bounds;
    bounds.items = 3;
    bounds.rules = {AnswerRule::at(QStringLiteral("/rows")).items(1000)};
    const AnswerRead read = readAnswer(
        json(QJsonObject {{QStringLiteral("rows"), rows}, {QStringLiteral("tail"), numbers(9)}}),
        bounds);
    QCOMPARE(read.object().value(QStringLiteral("rows")).toArray().size(), 500);
    QCOMPARE(read.object().value(QStringLiteral("rows")).toArray().at(499).toArray().size(), 3);
    QCOMPARE(read.cuts.size(), 100);
    QCOMPARE(read.sent(QStringLiteral("/rows/0")), 5);
}

void TestAnswerReader::countsAPageReadsOutlastOtherCuts_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("pointer");

    // Keys that sort ahead of the list the page reads, each holding more
    // cut lists than the counts may hold.
    QTest::newRow("change log") << "rollback.changelogs"
                                << "/payload/2.1.0/changelog";
    QTest::newRow("change log, unwrapped") << "rollback.changelogs"
                                           << "/2.1.0/changelog";
    QTest::newRow("subvolumes") << "rollback.subvolumes"
                                << "/payload/subvolumes";
    QTest::newRow("image list") << "gallery.images"
                                << "/data";
    QTest::newRow("folders") << "videos.folders"
                             << "/folders";
    QTest::newRow("files") << "videos.files"
                           << "/files";
}

void TestAnswerReader::countsAPageReadsOutlastOtherCuts()
{
    QFETCH(QString, entry);
    QFETCH(QString, pointer);

    const RequestEntry *request = requestEntry(entry);
    QVERIFY(request);
    QJsonArray lists;
    for (int i = 0; i < 30; ++i)
        lists.append(numbers(30));
    // Beside each step to the list, keys that sort ahead of it, each
    // holding more cut lists than the counts may hold.
    QJsonObject filler;
    for (const char *key : {"!0", "!1", "!2", "!3", "!4", "!5"})
        filler.insert(QLatin1String(key), lists);
    // The list, past its bound, of what its chooser keeps (a system
    // version, a capture file).
    const int listed = entry == QLatin1String("gallery.images") ? 100001 : 6000;
    const QJsonValue item = entry == QLatin1String("videos.files")
        ? QJsonValue(QJsonObject {{QStringLiteral("file"), QStringLiteral("a.ser")}})
        : QJsonValue(QStringLiteral("@system-2.0.0"));
    QJsonArray list;
    for (int i = 0; i < listed; ++i)
        list.append(item);
    QJsonValue answer = list;
    const QStringList steps = pointer.split(QLatin1Char('/')).mid(1);
    for (auto step = steps.crbegin(); step != steps.crend(); ++step) {
        QJsonObject outer = filler;
        outer.insert(*step, answer);
        answer = outer;
    }
    const AnswerRead read = readAnswer(json(answer), request->bounds, {QStringLiteral("2.1.0")});
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QVERIFY(read.cuts.size() >= 100); // the other cuts fill the counts
    QCOMPARE(read.sent(pointer), listed);
}

void TestAnswerReader::aLongKeyCostsItsCutInPointers()
{
    // A key of a megabyte over a hundred cut lists: each count's pointer
    // names the key as kept, not the megabyte again.
    QJsonObject lists;
    for (int i = 0; i < 100; ++i)
        lists.insert(QStringLiteral("k%1").arg(i), numbers(30));
    const QString key(1024 * 1024, QLatin1Char('k'));
    AnswerBounds bounds;
    bounds.items = 20;
    bounds.text = 10;
    bounds.rules = {AnswerRule::at(QStringLiteral("/*")).items(200)};
    const AnswerRead read = readAnswer(json(QJsonObject {{key, lists}}), bounds);
    QCOMPARE(read.cuts.size(), 100);
    const QString kept = cutText(key, 10);
    QCOMPARE(read.sent(QLatin1Char('/') + kept + QStringLiteral("/k7")), 30);
    QVERIFY(read.object().value(kept).toObject().contains(QStringLiteral("k7")));
}

void TestAnswerReader::readsOffTheCallersThread()
{
    AnswerBounds bounds;
    bounds.items = 2;
    bounds.rules = {AnswerRule::at(QString()).chosenBy(lastTwo)};
    chooserThread = nullptr;
    QFuture<AnswerRead> future = readAnswerLater(json(numbers(100)), bounds);
    future.waitForFinished();
    QCOMPARE(future.result().array(), (QJsonArray {98, 99}));
    QVERIFY(chooserThread != nullptr);
    QVERIFY(chooserThread != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestAnswerReader)
#include "tst_answerreader.moc"
