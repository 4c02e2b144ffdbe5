// The reader of a device's JSON answers, on bytes in memory: its outcomes,
// what it cuts and counts, what it keeps whole and which items it keeps.
#include "devices/answerreader.h"
#include "devices/handoff.h"
#include "devices/requesttable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QtTest>

#include <limits>

namespace {

// Serialises compactly. Any value that is not a list goes through toObject, so a bare scalar comes
// out as "{}". The same helper builds the request bodies and turns kept values back into bytes for
// comparison.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// numbers(3) gives [0, 1, 2].
QJsonArray numbers(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(i);
    return list;
}

// systemVersions({10, 2}) gives "@system-2.10.0", "@system-2.2.0", in the order passed.
QStringList systemVersions(const QList<int> &minors)
{
    QStringList names;
    for (int minor : minors)
        names.append(QStringLiteral("@system-2.%1.0").arg(minor));
    return names;
}

// Written by LastTwo::offer so that readsOffTheCallersThread can tell which thread ran the
// chooser. That test resets it before reading.
QThread *chooserThread = nullptr;

// Keeps the last two items, counting all.
class LastTwo : public AnswerChoice
{
public:
    // Only the index matters: after 100 items have been offered, m_count is 100.
    void offer(qsizetype index, const QJsonValue &) override
    {
        chooserThread = QThread::currentThread();
        m_count = index + 1;
    }
    // Every offered item is reported as counted. The two highest indices are kept, so 100 offered
    // items keep indices 98 and 99.
    QList<qsizetype> kept(qsizetype &counted) override
    {
        counted = m_count;
        return {m_count - 2, m_count - 1};
    }

private:
    qsizetype m_count = 0;
};

// Takes the same arguments as nearestSystemVersions but ignores both, and gives each list a fresh
// chooser.
std::unique_ptr<AnswerChoice> lastTwo(const QJsonObject &, qsizetype)
{
    return std::make_unique<LastTwo>();
}

} // namespace

// Registered so that AnswerBudget can serve as a QTest data column in budgetBoundsTheWhole_data.
Q_DECLARE_METATYPE(AnswerBudget)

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
    void longPointersAreNotCounted();
    void readsOffTheCallersThread();
    void depthIsBounded_data();
    void depthIsBounded();
    void faultsInQtsWords_data();
    void faultsInQtsWords();
    void numbersAsQtKeptThem_data();
    void numbersAsQtKeptThem();
    void aByteNotUtf8SpoilsOneText();
    void marksInTextsAsQtKeptThem();
    void wholeKeepsTextsOnly();
    void wholeValuesThatWouldNotGoBackAreNone_data();
    void wholeValuesThatWouldNotGoBackAreNone();
    void budgetBoundsTheWhole_data();
    void budgetBoundsTheWhole();
    void duplicateKeys();
    void chooserReadsSiblingsAfterIt();
    void sinkTakesTheItems();
};

// bareValues lets a top-level value that is neither a list nor an object count as an answer. The
// excerpt is the body with its leading blanks, and one mark, dropped.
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
    // An empty body and a body of blanks are both blank, give no answer and have no excerpt.
    QTest::newRow("empty") << QByteArray() << true << false << true << QString();
    QTest::newRow("blanks") << QByteArray(" \r\n\t") << true << false << true << QString();
    QTest::newRow("no JSON") << QByteArray("<html>") << true << false << false
                             << QStringLiteral("<html>");
    // A body that was cut short is not blank, and the excerpt keeps all of it.
    QTest::newRow("cut short") << QByteArray("{\"a\": [1,") << false << false << false
                               << QStringLiteral("{\"a\": [1,");
    // The pages' parser read a bare value; the manager's never did.
    QTest::newRow("null, page") << QByteArray("null") << true << true << false
                                << QStringLiteral("null");
    QTest::newRow("null, manager")
        << QByteArray("null") << false << false << false << QStringLiteral("null");
    QTest::newRow("text, page") << QByteArray("\"ok\"") << true << true << false
                                << QStringLiteral("\"ok\"");
    // Even when bare values are allowed, anything after the first value means there is no answer.
    QTest::newRow("two values") << QByteArray("1, 2") << true << false << false
                                << QStringLiteral("1, 2");
    QTest::newRow("a list closed early")
        << QByteArray("1], [2") << true << false << false << QStringLiteral("1], [2");
    // A byte-order mark is passed over, once, as Qt's parser passes it.
    const QByteArray mark("\xEF\xBB\xBF");
    QTest::newRow("marked object, page")
        << mark + "{\"a\": 1}" << true << true << false << QStringLiteral("{\"a\": 1}");
    QTest::newRow("marked list, manager")
        << mark + " [1]" << false << true << false << QStringLiteral("[1]");
    QTest::newRow("marked text, page")
        << mark + "\"ok\"" << true << true << false << QStringLiteral("\"ok\"");
    // Only the first mark is skipped. The second stays in the excerpt and makes the body
    // unreadable.
    QTest::newRow("marked twice") << mark + mark + "{}" << true << false << false
                                  << QString::fromUtf8(mark + "{}");
    // A mark with nothing after it counts as blank, just like an empty body.
    QTest::newRow("a mark alone") << mark << true << false << true << QString();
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
    // errorText equals the message of a default QJsonParseError, which reports no error, exactly
    // when the outcome is an answer.
    QCOMPARE(read.errorText == QJsonParseError().errorString(), answer);
    QVERIFY(!read.tooLarge);
}

void TestAnswerReader::cutsAndCounts()
{
    // A list and an object past their bounds, one inside another, a key
    // that needs escaping in a pointer, and a rule for one list alone.
    QJsonObject many;
    // The keys are zero-padded, k00 to k29, so their serialised order follows their numbers.
    for (int i = 0; i < 30; ++i)
        many.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), i);
    const QJsonObject answer {
        {QStringLiteral("list"), numbers(1000)},
        {QStringLiteral("many"), many},
        {QStringLiteral("a/b"), QJsonArray {numbers(12), numbers(3)}},
        {QStringLiteral("wide"), numbers(500)},
    };
    AnswerBounds bounds;
    // Every list and object has a bound of 10. The rule raises the bound for /wide to 200, so its
    // 500 items are kept as 200.
    bounds.items = 10;
    bounds.rules = {AnswerRule::at(QStringLiteral("/wide")).items(200)};

    const AnswerRead read = readAnswer(json(answer), bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonObject value = read.object();
    // A list past its bound keeps its first items: 1000 numbers become 0 to 9.
    QCOMPARE(value.value(QStringLiteral("list")).toArray(), QJsonArray(numbers(10)));
    QCOMPARE(value.value(QStringLiteral("many")).toObject().size(), 10);
    QVERIFY(value.value(QStringLiteral("many")).toObject().contains(QStringLiteral("k00")));
    // The inner list of 12 is cut to 10, while the list of 3 is left as it was. That is why
    // /a~1b/1 has no count below.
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
    // The "/" in the key "a/b" is written as "~1" in the pointer, as JSON Pointer escapes it.
    // sent() returns the size the device sent, or -1 where nothing was cut.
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
    // A cut text is its first 10 characters followed by U+2026.
    const QString cut = QString(10, QLatin1Char('x')) + QChar(0x2026);
    QCOMPARE(value.value(QStringLiteral("name")).toString(), cut);
    QCOMPARE(value.value(QStringLiteral("pair")).toString(),
             QString(9, QLatin1Char('y')) + QChar(0x2026));
    // Keys are cut like texts, so the value 1 is found under the cut key.
    QCOMPARE(value.value(cut).toInt(), 1);
    QCOMPARE(value.value(QStringLiteral("id")).toString(), longText);
    const QString cut20 = QString(20, QLatin1Char('x')) + QChar(0x2026);
    const QJsonArray notes = value.value(QStringLiteral("notes")).toArray();
    QCOMPARE(notes.at(0).toString(), cut20);
    QCOMPARE(notes.at(1).toObject().value(QStringLiteral("deep")).toString(), cut20);
    const QJsonObject item = value.value(QStringLiteral("item")).toObject();
    QCOMPARE(item.value(QStringLiteral("path")).toString(), longText);
    QCOMPARE(item.value(QStringLiteral("title")).toString(), QStringLiteral("xxx") + QChar(0x2026));
    // A text within its bound comes back unchanged, without an ellipsis.
    QCOMPARE(cutText(QStringLiteral("short"), 10), QStringLiteral("short"));
}

void TestAnswerReader::namedKeysKeptFirst()
{
    QJsonObject versions;
    // The keys run from "1.0" to "1.999". The compact body lists them sorted as text: "1.0",
    // "1.1", "1.10", "1.100" and so on.
    for (int i = 0; i < 1000; ++i)
        versions.insert(QStringLiteral("1.%1").arg(i), QJsonObject {{QStringLiteral("n"), i}});
    AnswerBounds bounds;
    // The named keys go in the third argument of readAnswer. "9.9" is not in the object, so it
    // takes no place.
    bounds.rules = {AnswerRule::at(QStringLiteral("/payload")).items(5).namedKeysFirst()};
    const QStringList named {QStringLiteral("1.999"), QStringLiteral("1.500"),
                             QStringLiteral("9.9")};
    const AnswerRead read
        = readAnswer(json(QJsonObject {{QStringLiteral("payload"), versions}}), bounds, named);
    const QJsonObject payload = read.object().value(QStringLiteral("payload")).toObject();
    // Five places: "1.999" and "1.500" are taken because they are named, and the other three go to
    // the first keys in body order, "1.0", "1.1" and "1.10".
    QCOMPARE(payload.keys(),
             (QStringList {QStringLiteral("1.0"), QStringLiteral("1.1"), QStringLiteral("1.10"),
                           QStringLiteral("1.500"), QStringLiteral("1.999")}));
    QCOMPARE(payload.value(QStringLiteral("1.999")).toObject().value(QStringLiteral("n")), 999);
    // The count is what the device sent, 1000, not the five that were kept.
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
    // Versions 2.1 to 2.80 are listed oldest first and 2.80.0 is running. The five newest are
    // kept, and the list is counted as 80.
    QTest::newRow("80 oldest first, the newest running")
        << systemVersions(oldestFirst) << QStringLiteral("2.80.0") << systemVersions(newestKept)
        << 80;
    QList<int> newestFirst = oldestFirst;
    std::reverse(newestFirst.begin(), newestFirst.end());
    // Reversed again so that the expected list follows the device's newest-first order.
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
    // 2.6.0 is not in the list. 5 and 7 are one away, 8 is two away, and 3 and 9 are both three
    // away, so 1 and 2 are dropped.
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
    // The chooser reads active_version from the object that holds the list, which is why the
    // answer places it beside subvolumes.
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
    // There are 500 rows of 5 items each, and the item bound of 3 cuts every row, giving 500 cuts.
    for (int i = 0; i < 500; ++i)
        rows.append(numbers(5));
    AnswerBounds bounds;
    bounds.items = 3;
    // The container budget is raised so that the root, the 500 rows and the tail can all be read
    // before the budget runs out.
    bounds.budget.containers = 1000;
    // The rule for /rows lets all 500 rows through, so the cuts are made inside the rows.
    bounds.rules = {AnswerRule::at(QStringLiteral("/rows")).items(1000)};
    const AnswerRead read = readAnswer(
        json(QJsonObject {{QStringLiteral("rows"), rows}, {QStringLiteral("tail"), numbers(9)}}),
        bounds);
    QCOMPARE(read.object().value(QStringLiteral("rows")).toArray().size(), 500);
    // The last row is still cut to 3 after the counts are full, so bounding happens whether or not
    // a count can be kept.
    QCOMPARE(read.object().value(QStringLiteral("rows")).toArray().at(499).toArray().size(), 3);
    // Only 100 counts are kept, and the first row's count is among them.
    QCOMPARE(read.cuts.size(), 100);
    QCOMPARE(read.sent(QStringLiteral("/rows/0")), 5);
}

void TestAnswerReader::countsAPageReadsOutlastOtherCuts_data()
{
    // entry names a request whose bounds come from the request table. pointer is the path of the
    // list that the request's page reads.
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

    // The real bounds of that request are used, so the test follows any change to them.
    const RequestEntry *request = requestEntry(entry);
    QVERIFY(request);
    QJsonArray lists;
    for (int i = 0; i < 30; ++i)
        lists.append(numbers(30));
    // Beside each step to the list, keys that sort ahead of it, each
    // holding more cut lists than the counts may hold.
    QJsonObject filler;
    // '!' sorts before digits and letters, so each filler key comes before the step beside it in
    // the compact body and fills the counts first.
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
    // For example, "/payload/subvolumes" gives ["payload", "subvolumes"]. The answer is wrapped
    // from the innermost step outwards, and each level is a copy of filler plus that step.
    const QStringList steps = pointer.split(QLatin1Char('/')).mid(1);
    for (auto step = steps.crbegin(); step != steps.crend(); ++step) {
        QJsonObject outer = filler;
        outer.insert(*step, answer);
        answer = outer;
    }
    // "2.1.0" is passed as a named key, so the change-log step keeps its place among the filler
    // keys.
    const AnswerRead read = readAnswer(json(answer), request->bounds, {QStringLiteral("2.1.0")});
    QCOMPARE(read.outcome, AnswerRead::Answer);
    // Counts from the filler lists are present, yet the page's own list still has its count.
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
    // The key is a megabyte long. The text bound of 10 cuts it to 10 characters and an ellipsis.
    const QString key(1024 * 1024, QLatin1Char('k'));
    AnswerBounds bounds;
    bounds.items = 20;
    bounds.text = 10;
    bounds.rules = {AnswerRule::at(QStringLiteral("/*")).items(200)};
    const AnswerRead read = readAnswer(json(QJsonObject {{key, lists}}), bounds);
    QCOMPARE(read.cuts.size(), 100);
    const QString kept = cutText(key, 10);
    // The pointer uses the key as it was kept: "/" plus the 11-character cut key plus "/k7".
    QCOMPARE(read.sent(QLatin1Char('/') + kept + QStringLiteral("/k7")), 30);
    QVERIFY(read.object().value(kept).toObject().contains(QStringLiteral("k7")));
}

void TestAnswerReader::readsOffTheCallersThread()
{
    AnswerBounds bounds;
    bounds.items = 2;
    // An empty pointer names the root list. lastTwo keeps 98 and 99 out of the 100 numbers.
    bounds.rules = {AnswerRule::at(QString()).chosenBy(lastTwo)};
    chooserThread = nullptr;
    QObject receiver;
    AnswerRead read;
    handOff(
        answerReaderPool(), &receiver,
        [body = json(numbers(100)), bounds] { return readAnswer(body, bounds); },
        [&read](const AnswerRead &handed) { read = handed; });
    // QTRY_VERIFY keeps processing events while it waits, so a result that is delivered through
    // the event loop can arrive.
    QTRY_VERIFY(read.outcome == AnswerRead::Answer);
    QCOMPARE(read.array(), (QJsonArray {98, 99}));
    QVERIFY(chooserThread != nullptr);
    // The chooser ran on a pool thread, not on the test's thread.
    QVERIFY(chooserThread != QThread::currentThread());
}

void TestAnswerReader::longPointersAreNotCounted()
{
    // Keys of 1,000 characters, kept so, three deep over a cut list: its
    // pointer is past MaxPointer, and is counted only where its rule counts
    // always.
    const QString key(1000, QLatin1Char('k'));
    const QJsonObject answer {
        {QStringLiteral("a"),
         QJsonObject {{key, QJsonObject {{key, QJsonObject {{key, numbers(30)}}}}}}},
        {QStringLiteral("b"),
         QJsonObject {{key, QJsonObject {{key, QJsonObject {{key, numbers(30)}}}}}}},
    };
    AnswerBounds bounds;
    // The item bound of 20 cuts both lists of 30, but only the one under the countAlways rule is
    // counted.
    bounds.items = 20;
    bounds.text = 1000;
    bounds.rules = {AnswerRule::at(QStringLiteral("/b/*/*/*")).countAlways()};
    const AnswerRead read = readAnswer(json(answer), bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QString below = QLatin1Char('/') + key + QLatin1Char('/') + key + QLatin1Char('/') + key;
    QCOMPARE(read.sent(QStringLiteral("/a") + below), -1);
    QCOMPARE(read.sent(QStringLiteral("/b") + below), 30);
    QCOMPARE(read.cuts.size(), 1);
}

void TestAnswerReader::depthIsBounded_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bareValues");
    QTest::addColumn<QString>("error"); // empty: an answer

    // nested(2, "[", "]") gives "[[]]". nested(2, "{\"a\":", "}", "1") gives {"a":{"a":1}}.
    const auto nested = [](int depth, const QByteArray &open, const QByteArray &close,
                           const QByteArray &inner = QByteArray()) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    QTest::newRow("lists, 1,024 deep") << nested(1024, "[", "]") << false << QString();
    QTest::newRow("objects, 1,024 deep") << nested(1024, "{\"a\":", "}", "1") << false << QString();
    // One level past 1,024 is refused, in Qt's own words.
    QTest::newRow("lists, 1,025 deep")
        << nested(1025, "[", "]") << false << QStringLiteral("too deeply nested document");
    QTest::newRow("objects, 1,025 deep") << nested(1025, "{\"a\":", "}", "1") << false
                                         << QStringLiteral("too deeply nested document");
    // No list is ever closed here, yet the reported fault is still depth, not an unterminated
    // list.
    QTest::newRow("4 MiB of [") << QByteArray(4 * 1024 * 1024, '[') << false
                                << QStringLiteral("too deeply nested document");
    QTest::newRow("4 MiB of {\"\":") << QByteArray("{\"\":").repeated(1024 * 1024) << false
                                     << QStringLiteral("too deeply nested document");
}

void TestAnswerReader::depthIsBounded()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, bareValues);
    QFETCH(QString, error);

    AnswerBounds bounds;
    bounds.bareValues = bareValues;
    // On a thread of a small stack: reading a thousand levels takes little
    // of it, and a body of any depth no more.
    AnswerRead read;
    QThread *thread = QThread::create([&] { read = readAnswer(body, bounds); });
    // 512 KiB is a small stack, so a body that could be read at all only within a deep stack would
    // fail here.
    thread->setStackSize(512 * 1024);
    thread->start();
    // Waits up to 60 seconds for a 4 MiB body, then frees the thread.
    QVERIFY(thread->wait(60000));
    delete thread;
    QCOMPARE(read.outcome == AnswerRead::Answer, error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(read.errorText, error);
        return;
    }
    // MaxDepth lists or objects, the last one's content kept empty and
    // counted under its pointer.
    QJsonValue value = read.value;
    QString pointer;
    // The walk goes down MaxDepth - 1 levels, following the first item or the key "a", and builds
    // a pointer such as "/0/0/…" or "/a/a/…".
    for (int depth = 1; depth < AnswerRead::MaxDepth; ++depth) {
        value
            = value.isArray() ? value.toArray().at(0) : value.toObject().value(QStringLiteral("a"));
        pointer += value.isArray() ? QStringLiteral("/0") : QStringLiteral("/a");
    }
    const bool lists = value.isArray();
    // The container at that depth holds one item, whose content is kept empty and is the only cut,
    // counted as 1.
    QCOMPARE(lists ? value.toArray().size() : value.toObject().size(), 1);
    value = lists ? value.toArray().at(0) : value.toObject().value(QStringLiteral("a"));
    pointer += lists ? QStringLiteral("/0") : QStringLiteral("/a");
    QVERIFY(lists ? value.toArray().isEmpty() : value.toObject().isEmpty());
    QCOMPARE(read.cuts.keys(), QStringList {pointer});
    QCOMPARE(read.sent(pointer), 1);
}

void TestAnswerReader::faultsInQtsWords_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("unterminated object")
        << QByteArray("{\"a\": 1 \"b\": 2}") << QStringLiteral("unterminated object");
    QTest::newRow("unterminated list")
        << QByteArray("[1, 2, ") << QStringLiteral("unterminated array");
    QTest::newRow("missing value separator")
        << QByteArray("[1 2]") << QStringLiteral("missing value separator");
    QTest::newRow("missing name separator")
        << QByteArray("{\"a\" 1}") << QStringLiteral("missing name separator");
    QTest::newRow("comma before the end")
        << QByteArray("{\"a\": 1,}") << QStringLiteral("object is missing after a comma");
    QTest::newRow("no value after a colon")
        << QByteArray("{\"a\":,}") << QStringLiteral("illegal value");
    QTest::newRow("literal cut short") << QByteArray("[tru]") << QStringLiteral("illegal value");
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("illegal value");
    QTest::newRow("blank") << QByteArray(" ") << QStringLiteral("illegal value");
    QTest::newRow("garbage") << QByteArray("{} x")
                             << QStringLiteral("garbage at the end of the document");
    QTest::newRow("text unterminated")
        << QByteArray("[\"abc]") << QStringLiteral("unterminated string");
    QTest::newRow("escape cut short")
        << QByteArray("[\"\\u12\"]") << QStringLiteral("invalid escape sequence");
    QTest::newRow("sign alone") << QByteArray("[-]") << QStringLiteral("illegal number");
    QTest::newRow("number past a double")
        << QByteArray("[1e999]") << QStringLiteral("illegal number");
    QTest::newRow("number at the end")
        << QByteArray("[1") << QStringLiteral("invalid termination by number");
    // A stray byte outside a text is reported as an illegal number, as Qt's parser reports it.
    QTest::newRow("a byte not UTF-8, outside a text")
        << QByteArray("[1, \xff]") << QStringLiteral("illegal number");
}

void TestAnswerReader::faultsInQtsWords()
{
    // The words Qt's parser has for each fault, as its readers had them.
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QJsonParseError qt;
    // Qt's message is checked first, so the row shows the words Qt itself uses.
    QJsonDocument::fromJson(body, &qt);
    QCOMPARE(qt.errorString(), error);
    const AnswerRead read = readAnswer(body, AnswerBounds());
    QCOMPARE(read.outcome, AnswerRead::Unreadable);
    QCOMPARE(read.errorText, error);
    // An unreadable body leaves no cuts behind.
    QVERIFY(read.cuts.isEmpty());
}

void TestAnswerReader::numbersAsQtKeptThem_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QVariant>("value"); // a qlonglong or a double

    // An integer with more digits than a double holds is kept as a qlonglong, exact to the last
    // digit.
    QTest::newRow("past a double's digits")
        << QByteArray("9007199254740993") << QVariant(qlonglong(9007199254740993));
    QTest::newRow("least") << QByteArray("-9223372036854775808")
                           << QVariant(qlonglong(std::numeric_limits<qint64>::min()));
    // One past the largest qint64 becomes a double.
    QTest::newRow("past 64 bits") << QByteArray("9223372036854775808")
                                  << QVariant(9223372036854775808.0);
    QTest::newRow("fraction") << QByteArray("-1.25") << QVariant(-1.25);
    // Whole numbers written with a fraction or an exponent are kept as integers, here 2 and 1500.
    QTest::newRow("whole fraction") << QByteArray("2.0") << QVariant(qlonglong(2));
    QTest::newRow("exponent") << QByteArray("1.5e3") << QVariant(qlonglong(1500));
    QTest::newRow("small exponent") << QByteArray("5E-1") << QVariant(0.5);
    // As leniently as Qt's parser read them.
    QTest::newRow("no leading digit") << QByteArray(".5") << QVariant(0.5);
    QTest::newRow("no trailing digit") << QByteArray("7.") << QVariant(qlonglong(7));
    QTest::newRow("minus zero") << QByteArray("-0") << QVariant(qlonglong(0));
}

void TestAnswerReader::numbersAsQtKeptThem()
{
    QFETCH(QByteArray, number);
    QFETCH(QVariant, value);
    // The number appears both as an object value and as a list item, so both paths are checked.
    const QByteArray body = "{\"n\": " + number + ", \"list\": [" + number + "]}";
    const AnswerRead read = readAnswer(body, AnswerBounds());
    QCOMPARE(read.outcome, AnswerRead::Answer);
    // Kept as Qt's parser kept it, to the last digit.
    const QJsonObject qt = QJsonDocument::fromJson(body).object();
    QCOMPARE(read.object(), qt);
    for (const QJsonValue &kept : {read.object().value(QStringLiteral("n")),
                                   read.object().value(QStringLiteral("list")).toArray().at(0)}) {
        QCOMPARE(kept.toVariant(), value);
        // The kept number serialises to the same bytes as Qt's value does.
        QCOMPARE(json(QJsonArray {kept}), json(QJsonArray {qt.value(QStringLiteral("n"))}));
    }
}

void TestAnswerReader::aByteNotUtf8SpoilsOneText()
{
    // A text, a key and a text with escapes, each with a byte that is not
    // UTF-8: those three read U+FFFD there, the rest of the answer as sent.
    const QByteArray body = "{\"name\": \"Jupiter\xff 1\", \"files\": [\"a.ser\", \"b.ser\"], "
                            "\"k\xc3\": 1, \"path\": \"\\/home\xe2\x82\\n\"}";
    AnswerBounds bounds;
    const AnswerRead read = readAnswer(body, bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    // As QString::fromUtf8 reads such bytes: U+FFFD.
    const auto text = [](const char *bytes) {
        return QString::fromUtf8(bytes);
    };
    // This check makes sure the comparison below expects a replacement character and not the raw
    // byte.
    QVERIFY(text("\xff").contains(QChar::ReplacementCharacter));
    QCOMPARE(read.object(),
             (QJsonObject {{QStringLiteral("name"), text("Jupiter\xff 1")},
                           {QStringLiteral("files"), QJsonArray {"a.ser", "b.ser"}},
                           {text("k\xc3"), 1},
                           {QStringLiteral("path"), text("/home\xe2\x82") + QLatin1Char('\n')}}));
    // A bare text too, and one cut: the cut falls where it would.
    bounds.bareValues = true;
    bounds.text = 3;
    // Five bad bytes with a bound of 3 are compared with cutText of what QString::fromUtf8 makes
    // of the same bytes.
    QCOMPARE(readAnswer("\"\x80\x80\x80\x80\x80\"", bounds).value.toString(),
             cutText(text("\x80\x80\x80\x80\x80"), 3));
}

void TestAnswerReader::marksInTextsAsQtKeptThem()
{
    // A byte-order mark inside a text: Qt's parser drops one that begins a
    // text without escapes, and keeps every other one.
    const QByteArray mark("\xEF\xBB\xBF");
    const QByteArray body = "[\"" + mark + "a\", \"b\\n" + mark + "c\", \"d" + mark
        + "e\", \"\\u0041" + mark + "\", \"" + mark + "\\n\"]";
    const AnswerRead read = readAnswer(body, AnswerBounds());
    QCOMPARE(read.outcome, AnswerRead::Answer);
    // Compared as texts: Qt's array holds a text whose bytes were not all
    // ASCII in another form, and compares unequal to the same text.
    QCOMPARE(read.array().toVariantList(), QJsonDocument::fromJson(body).array().toVariantList());
    // The mark after an escape is kept, because this text has escapes.
    QCOMPARE(read.array().at(1).toString(), QStringLiteral("b\n\uFEFFc"));
    // The mark at the start is kept here too, because an escape follows it.
    QCOMPARE(read.array().at(4).toString(), QStringLiteral("\uFEFF\n"));
}

void TestAnswerReader::wholeValuesThatWouldNotGoBackAreNone_data()
{
    // The value as the device wrote it; what a whole place keeps of it (an
    // invalid QVariant for none).
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QVariant>("kept");

    const QVariant none;
    // Each value in this group is expected to come back null where a whole value is read.
    QTest::newRow("lone high surrogate") << QByteArray(R"("\ud800x")") << none;
    QTest::newRow("lone low surrogate") << QByteArray(R"("x\udc00")") << none;
    QTest::newRow("high surrogate at the end") << QByteArray(R"("x\ud83d")") << none;
    QTest::newRow("a byte not UTF-8") << QByteArray("\"\xffx\"") << none;
    QTest::newRow("cut short sequence") << QByteArray("\"x\xe2\x82\"") << none;
    QTest::newRow("a surrogate in UTF-8") << QByteArray("\"\xed\xa0\x80\"") << none;
    // The same digits that are kept exactly as an integer are refused when they are written as a
    // fraction.
    QTest::newRow("past a double, as a fraction") << QByteArray("9007199254740993.0") << none;
    QTest::newRow("past 64 bits and a double") << QByteArray("12345678901234567890") << none;
    // Their look-alikes, and what survives.
    QTest::newRow("question mark") << QByteArray(R"("?x")") << QVariant(QStringLiteral("?x"));
    QTest::newRow("replacement character")
        << QByteArray("\"\xef\xbf\xbdx\"") << QVariant(QStringLiteral("\ufffdx"));
    QTest::newRow("escaped replacement character")
        << QByteArray(R"("\ufffdx")") << QVariant(QStringLiteral("\ufffdx"));
    QTest::newRow("a pair") << QByteArray(R"("\ud83d\udd2d")")
                            << QVariant(QString::fromUtf8("\xF0\x9F\x94\xAD"));
    QTest::newRow("escapes") << QByteArray(R"("a\u0000\/\n")")
                             << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("/\n"));
    QTest::newRow("past a double, whole")
        << QByteArray("9007199254740993") << QVariant(qlonglong(9007199254740993));
    QTest::newRow("fraction") << QByteArray("0.1") << QVariant(0.1);
    QTest::newRow("trailing zeros") << QByteArray("-2.50") << QVariant(-2.5);
    QTest::newRow("exponent") << QByteArray("1.5e3") << QVariant(qlonglong(1500));
    // 1e21 is past 64 bits but is a double exactly, so it is kept.
    QTest::newRow("past 64 bits, held") << QByteArray("1e21") << QVariant(1e21);
    QTest::newRow("negative zero") << QByteArray("-0") << QVariant(qlonglong(0));
}

void TestAnswerReader::wholeValuesThatWouldNotGoBackAreNone()
{
    QFETCH(QByteArray, written);
    QFETCH(QVariant, kept);
    AnswerBounds bounds;
    // Only "id" falls under the whole rule. "name" gets the same written value and shows how an
    // ordinary place keeps it.
    bounds.rules = {AnswerRule::at(QStringLiteral("/*/id")).whole()};
    const AnswerRead read
        = readAnswer("[{\"id\": " + written + ", \"name\": " + written + "}]", bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonObject item = read.array().at(0).toObject();
    const QJsonValue id = item.value(QStringLiteral("id"));
    if (kept.isValid()) {
        QCOMPARE(id.toVariant(), kept);
    } else {
        // On failure, the kept id is printed as JSON.
        QVERIFY2(id.isNull(), qPrintable(QString::fromUtf8(json(QJsonArray {id}))));
    }
    // Where no text goes back, the reader keeps what it read.
    QVERIFY(!item.value(QStringLiteral("name")).isNull());
}

void TestAnswerReader::wholeKeepsTextsOnly()
{
    // Where a whole text belongs, a list or object is none; the text itself
    // is whole, or none past what the budget has room for: it is never cut.
    const QString longText(5000, QLatin1Char('x'));
    QJsonArray texts;
    for (int i = 0; i < 30; ++i)
        texts.append(longText);
    AnswerBounds bounds;
    bounds.items = 20;
    bounds.text = 10;
    // The rule names the path of each item, so all three item shapes fall under it.
    bounds.rules = {AnswerRule::at(QStringLiteral("/items/*/path")).whole()};
    const QJsonObject answer {
        {QStringLiteral("items"),
         QJsonArray {QJsonObject {{QStringLiteral("path"), longText}},
                     QJsonObject {{QStringLiteral("path"), texts}},
                     QJsonObject {{QStringLiteral("path"), QJsonObject {{longText, longText}}}}}}};
    const AnswerRead read = readAnswer(json(answer), bounds);
    const QJsonArray items = read.object().value(QStringLiteral("items")).toArray();
    QCOMPARE(items.at(0).toObject().value(QStringLiteral("path")).toString(), longText);
    // A list of 30 texts where a whole text belongs is null.
    QVERIFY(items.at(1).toObject().value(QStringLiteral("path")).isNull());
    QVERIFY(items.at(2).toObject().value(QStringLiteral("path")).isNull());
    // The list under the second path was not kept as a list, so it leaves no count, even though it
    // is past its bound of 20.
    QVERIFY(read.cuts.isEmpty());

    // Its keys take some of the budget before it.
    bounds.budget.characters = longText.size();
    const AnswerRead past = readAnswer(json(answer), bounds);
    const QJsonValue path = past.object()
                                .value(QStringLiteral("items"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("path"));
    QVERIFY(path.isNull());
}

void TestAnswerReader::budgetBoundsTheWhole_data()
{
    QTest::addColumn<AnswerBudget>("budget");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QVariantMap>("cuts");

    // A tree within every list's bound (3): the lists met once the budget
    // is spent are kept empty and counted; texts and numbers are kept.
    const QByteArray tree = R"({"a": [[[1], [2]], [[3], [4]]], "b": "x", "c": [5]})";
    // A default budget, large enough for this tree.
    const AnswerBudget plenty;
    QTest::newRow("within") << plenty << QStringList() << tree
                            << QByteArray(R"({"a":[[[1],[2]],[[3],[4]]],"b":"x","c":[5]})")
                            << QVariantMap();
    // The braces give containers, items and characters in that order. Five containers go to the
    // root, a, a/0, a/0/0 and a/0/1. a/1 comes next and is kept empty with a count of 2, and c is
    // kept empty with a count of 1.
    QTest::newRow("containers") << AnswerBudget {5, 100, 100} << QStringList() << tree
                                << QByteArray(R"({"a":[[[1],[2]],[]],"b":"x","c":[]})")
                                << QVariantMap {{"/a/1", 2}, {"/c", 1}};
    // A budget of 6 items ends at the same place as the budget of 5 containers.
    QTest::newRow("items") << AnswerBudget {100, 6, 100} << QStringList() << tree
                           << QByteArray(R"({"a":[[[1],[2]],[]],"b":"x","c":[]})")
                           << QVariantMap {{"/a/1", 2}, {"/c", 1}};
    // Keys are characters too: "a" and then the 2 of each list.
    QTest::newRow("characters") << AnswerBudget {100, 100, 3} << QStringList()
                                << QByteArray(R"({"a": [["xy"], ["zw"]], "b": [1]})")
                                << QByteArray(R"({"a":[["xy"],[]],"b":[]})")
                                << QVariantMap {{"/a/1", 1}, {"/b", 1}};
    // Where a text is read, a list or object is none, whatever the budget.
    QTest::newRow("text places")
        << plenty << QStringList {"/x/*/name", "/y"}
        << QByteArray(R"({"x": [{"name": ["a"]}, {"name": {"b": 1}}, {"name": "n"}], "y": [[1]]})")
        << QByteArray(R"({"x":[{"name":null},{"name":null},{"name":"n"}],"y":null})")
        << QVariantMap();
}

void TestAnswerReader::budgetBoundsTheWhole()
{
    QFETCH(AnswerBudget, budget);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, kept);
    QFETCH(QVariantMap, cuts);
    AnswerBounds bounds;
    // A bound of 3 cuts no list in these trees, so every cut comes from the budget.
    bounds.items = 3;
    bounds.budget = budget;
    bounds.texts = texts;
    const AnswerRead read = readAnswer(answer, bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QCOMPARE(json(read.value), kept);
    QCOMPARE(read.cuts, cuts);
}

void TestAnswerReader::duplicateKeys()
{
    // The last of equal keys counts, as Qt's parser had it, and what the
    // first left (its cuts) goes with it. Keys that read alike once cut are
    // equal.
    AnswerBounds bounds;
    bounds.items = 3;
    bounds.text = 4;
    // "long1" and "long2" both become "long…" under the text bound of 4, so they count as one key.
    const QByteArray body = R"({"a": [1, 2, 3, 4, 5], "b": 1, "a": [6], "b": {"c": 2},
                                "long1": 1, "long2": [1, 2, 3, 4]})";
    QJsonParseError error;
    const QJsonObject qt = QJsonDocument::fromJson(body, &error).object();
    // Confirms that Qt's parser keeps the last "a".
    QCOMPARE(qt.value(QStringLiteral("a")), QJsonArray {6});
    const AnswerRead read = readAnswer(body, bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    // The first "a" had 5 items and would have been cut, but its count goes away with it, so the
    // only count is for "long…", from [1, 2, 3, 4] cut to 3.
    QCOMPARE(read.object(),
             (QJsonObject {{QStringLiteral("a"), QJsonArray {6}},
                           {QStringLiteral("b"), qt.value(QStringLiteral("b"))},
                           {QStringLiteral("long") + QChar(0x2026), QJsonArray {1, 2, 3}}}));
    QCOMPARE(read.cuts.keys(), QStringList {QStringLiteral("/long") + QChar(0x2026)});
}

void TestAnswerReader::chooserReadsSiblingsAfterIt()
{
    // The active version after the list it chooses in: the list is read
    // once its object is.
    QByteArray subvolumes;
    // Builds "@system-2.1.0" to "@system-2.80.0" separated by ", ".
    for (int minor = 1; minor <= 80; ++minor)
        subvolumes
            += (minor > 1 ? ", \"@system-2." : "\"@system-2.") + QByteArray::number(minor) + ".0\"";
    const QByteArray body = "{\"payload\": {\"subvolumes\": [" + subvolumes
        + "], \"other\": [1, 2, 3, 4], \"active_version\": \"2.40.0\"}}";
    AnswerBounds bounds;
    bounds.items = 3;
    // With a bound of 4 around 2.40.0, the list keeps 38, 39, 40 and 41.
    bounds.rules = {AnswerRule::at(QStringLiteral("/payload/subvolumes"))
                        .items(4)
                        .chosenBy(nearestSystemVersions)};
    const AnswerRead read = readAnswer(body, bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonObject payload = read.object().value(QStringLiteral("payload")).toObject();
    QCOMPARE(payload.value(QStringLiteral("subvolumes")).toArray().toVariantList(),
             QJsonArray::fromStringList(systemVersions({38, 39, 40, 41})).toVariantList());
    QCOMPARE(read.sent(QStringLiteral("/payload/subvolumes")), 80);
    // "other" also comes before active_version and is still cut by the general bound of 3, with a
    // count of 4.
    QCOMPARE(read.sent(QStringLiteral("/payload/other")), 4);
}

void TestAnswerReader::sinkTakesTheItems()
{
    // A list taken item by item: each bounded as in the value, in order,
    // the list empty in the value and counted as usual.
    QJsonArray list;
    for (int i = 0; i < 30; ++i)
        list.append(QJsonObject {{QStringLiteral("id"), QStringLiteral("image-%1").arg(i)},
                                 {QStringLiteral("note"), QString(50, QLatin1Char('n'))},
                                 {QStringLiteral("tags"), numbers(12)}});
    const QByteArray body = json(QJsonObject {{QStringLiteral("data"), list},
                                              {QStringLiteral("other"), numbers(12)},
                                              {QStringLiteral("success"), true}});
    AnswerBounds bounds;
    bounds.items = 10;
    bounds.text = 20;
    bounds.rules = {AnswerRule::at(QStringLiteral("/data")).items(25).countAlways()};
    QJsonArray taken;
    // The sink takes each item of /data as it is read, instead of placing the item in the value.
    const AnswerItemSink sink {QStringLiteral("/data"), [&taken](const QJsonValue &item) {
                                   taken.append(item);
                               }};
    const AnswerRead read = readAnswer(body, bounds, {}, &sink);
    // A second read without the sink gives the reference that the sink's items and counts must
    // match.
    const AnswerRead whole = readAnswer(body, bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QCOMPARE(taken, whole.object().value(QStringLiteral("data")).toArray());
    // 25 is the bound that the /data rule sets, so the sink sees only the items that are kept.
    QCOMPARE(taken.size(), 25);
    QCOMPARE(read.object().value(QStringLiteral("data")), QJsonArray());
    QCOMPARE(read.object().value(QStringLiteral("other")),
             whole.object().value(QStringLiteral("other")));
    QCOMPARE(read.cuts, whole.cuts);
    QCOMPARE(read.sent(QStringLiteral("/data")), 30);

    // Those a chooser keeps, and on the way to the list, the first of
    // duplicate keys: what was handed out stays so.
    bounds.rules = {AnswerRule::at(QStringLiteral("/data")).items(2).chosenBy(lastTwo)};
    taken = QJsonArray();
    const QByteArray twice = R"({"data": [1, 2, 3, 4], "data": [5, 6, 7]})";
    const AnswerRead chosen = readAnswer(twice, bounds, {}, &sink);
    QCOMPARE(taken, (QJsonArray {3, 4}));
    QCOMPARE(chosen.object(), (QJsonObject {{QStringLiteral("data"), QJsonArray()}}));
    QCOMPARE(chosen.sent(QStringLiteral("/data")), 4);

    // Each item handed has a budget, and all of them together another.
    bounds.rules = {};
    // Each item may use 2 containers and all the items together 3. Item 0 uses 2, so its second
    // [1] is kept empty with a count of 1. Item 1 uses the third, so its [2] is empty. Item 2 gets
    // nothing, so it is [].
    bounds.sinkItem = {2, 100, 100};
    bounds.sinkTotal = {3, 100, 100};
    taken = QJsonArray();
    const AnswerRead budgeted
        = readAnswer(R"({"data": [[[1], [1]], [[2]], [[3]]]})", bounds, {}, &sink);
    QCOMPARE(json(taken), QByteArray("[[[1],[]],[[]],[]]"));
    QCOMPARE(budgeted.sent(QStringLiteral("/data/0/1")), 1);

    // No list there: nothing taken, the value as it is.
    taken = QJsonArray();
    // /data is an object here, so the sink is never called and the object stays in the value.
    const AnswerRead none = readAnswer(R"({"data": {"a": 1}})", bounds, {}, &sink);
    QVERIFY(taken.isEmpty());
    QCOMPARE(none.object().value(QStringLiteral("data")), (QJsonObject {{QStringLiteral("a"), 1}}));
}

// Gives the tests a QCoreApplication with no GUI, whose event loop QTRY_VERIFY runs while it waits
// for the handed-off read.
QTEST_GUILESS_MAIN(TestAnswerReader)
#include "tst_answerreader.moc"
