// The table of every request: each entry's sample answer grown, one place at
// a time, to a list or a text of 4 MiB, and crafted in the shapes a hostile
// device may send, and read within the entry's bounds. What is kept is
// bounded by the entry (a text its length, a list its items, counted as the
// device sent them), and what the entry keeps whole comes through whole.
// Whatever the shape, what a reading hands over is bounded in bytes, and
// the heap it takes, at its most and in all, grows with the body alone.
#include "common/allocationcount.h"
#include "common/grownanswers.h"
#include "devices/requesttable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

constexpr qsizetype Grown = 4 * 1024 * 1024 - 64 * 1024;

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The entry's rule for a place, as its comment in answerreader.h tells:
// the first that names it.
const AnswerRule *ruleFor(const RequestEntry &entry, const QStringList &path)
{
    return entry.bounds.ruleAt(path);
}

int itemsAt(const RequestEntry &entry, const QStringList &path)
{
    const AnswerRule *rule = ruleFor(entry, path);
    return rule && rule->maxItems != AnswerRule::Inherit ? rule->maxItems : entry.bounds.items;
}

// The bound of the texts inside the value at `path`, keys included: that of
// the nearest rule, there or above, that gives a number (a whole text is its
// rule's place alone).
int textInside(const RequestEntry &entry, QStringList path)
{
    for (;;) {
        const AnswerRule *rule = ruleFor(entry, path);
        if (rule && rule->maxText != AnswerRule::Inherit && rule->maxText != AnswerRule::Whole)
            return rule->maxText;
        if (path.isEmpty())
            return entry.bounds.text;
        path.removeLast();
    }
}

// A text's bound, as its comment in answerreader.h tells.
int textAt(const RequestEntry &entry, const QStringList &path)
{
    const AnswerRule *rule = ruleFor(entry, path);
    if (rule && rule->maxText != AnswerRule::Inherit)
        return rule->maxText;
    return path.isEmpty() ? entry.bounds.text : textInside(entry, path.mid(0, path.size() - 1));
}

// The longest text of a value, keys included.
qsizetype longestText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().size();
    qsizetype longest = 0;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            longest = qMax(longest, longestText(item));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            longest = qMax(longest, qMax(it.key().size(), longestText(it.value())));
    }
    return longest;
}

// The objects of an entry's sample whose keys are the page's fields (not
// those keyed by what the request names, such as versions), as the steps to
// each.
QList<QStringList> fieldObjects(const RequestEntry &entry)
{
    QList<QStringList> found;
    const auto visit
        = [&](const auto &self, const QJsonValue &value, const QStringList &path) -> void {
        if (value.isArray()) {
            const QJsonArray list = value.toArray();
            for (qsizetype i = 0; i < list.size(); ++i)
                self(self, list.at(i), path + QStringList {QString::number(i)});
            return;
        }
        if (!value.isObject())
            return;
        const AnswerRule *rule = ruleFor(entry, path);
        if (!rule || !rule->keysNamedFirst)
            found.append(path);
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            self(self, it.value(), path + QStringList {it.key()});
    };
    visit(visit, QJsonDocument::fromJson(entry.sample).object(), {});
    return found;
}

// What a reading hands over, in bytes: the value as compact JSON, each cut
// count's pointer and count, the excerpt.
qsizetype outputBytes(const AnswerRead &read)
{
    qsizetype bytes = compact(read.value).size() + read.excerpt.toUtf8().size();
    for (auto it = read.cuts.cbegin(); it != read.cuts.cend(); ++it)
        bytes += it.key().toUtf8().size() + 8;
    return bytes;
}

// The most a reading may hold or ask for: a small factor of its body, and a
// few megabytes beside it. A value kept whole costs a few times its bytes (a
// text two bytes a character, copied once into its list or object); what
// is asked for in all counts every value built on the way, those a cut or
// a chooser drops included.
constexpr qint64 PeakPerByte = 8;
constexpr qint64 TotalPerByte = 64;
constexpr qint64 Slack = 16 * 1024 * 1024;

// Reads a body within an entry's bounds, counting the heap it takes.
AnswerRead readCounted(const RequestEntry &entry, const QByteArray &body, Allocations &used)
{
    startCountingAllocations();
    AnswerRead read = readAnswer(body, entry.bounds, entry.namedKeys);
    used = stopCountingAllocations();
    return read;
}

// The heap a reading took, within the factors of its body.
bool withinHeap(const Allocations &used, qsizetype body)
{
    if (!countingAllocations())
        return true;
    if (used.peak <= PeakPerByte * body + Slack && used.total <= TotalPerByte * body + Slack
        && used.count <= body + Slack / 64)
        return true;
    qWarning("body %lld bytes: heap at most %lld, in all %lld, %lld times", qint64(body), used.peak,
             used.total, used.count);
    return false;
}

QList<const RequestEntry *> allEntries()
{
    QList<const RequestEntry *> entries;
    for (const QList<RequestEntry> *side : {&pageRequestEntries(), &managerRequestEntries()}) {
        for (const RequestEntry &entry : *side)
            entries.append(&entry);
    }
    return entries;
}

using MakeAnswers = QList<GrownAnswer> (*)(const RequestEntry &, qsizetype);

// A row for each answer `make` makes of each entry.
void addAnswerRows(MakeAnswers make)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    for (const RequestEntry *entry : allEntries()) {
        const QList<GrownAnswer> answers = make(*entry, Grown);
        for (qsizetype i = 0; i < answers.size(); ++i)
            QTest::newRow(qPrintable(entry->name + QLatin1Char(' ') + answers.at(i).tag))
                << entry->name << int(i);
    }
}

// A row's answer. The rows of one entry come together: its answers are made
// once.
const GrownAnswer &answerOf(MakeAnswers make, const RequestEntry &entry, int index)
{
    static MakeAnswers madeBy = nullptr;
    static QString madeFor;
    static QList<GrownAnswer> answers;
    if (madeBy != make || madeFor != entry.name) {
        answers = make(entry, Grown);
        madeBy = make;
        madeFor = entry.name;
    }
    return answers.at(index);
}

} // namespace

class TestRequestTable : public QObject
{
    Q_OBJECT

private slots:
    void entriesAreWellFormed();
    void pathsMatch_data();
    void pathsMatch();
    void grownAnswersAreBounded_data();
    void grownAnswersAreBounded();
    void craftedAnswersAreBounded_data();
    void craftedAnswersAreBounded();
    void oddShapesAreBounded_data();
    void oddShapesAreBounded();
    void fieldsOutlastKeysAhead_data();
    void fieldsOutlastKeysAhead();
};

void TestRequestTable::entriesAreWellFormed()
{
    QSet<QString> names;
    for (const RequestEntry *entry : allEntries()) {
        QVERIFY2(!names.contains(entry->name), qPrintable(entry->name));
        names.insert(entry->name);
        QCOMPARE(requestEntry(entry->name), entry);
        QVERIFY(entry->path.startsWith(QLatin1Char('/')));
        // The sample reads as an answer, and within the bounds as it is.
        const AnswerRead read = readAnswer(entry->sample, entry->bounds);
        QVERIFY2(read.isObject() || read.isArray(), qPrintable(entry->name));
        QVERIFY2(read.cuts.isEmpty(), qPrintable(entry->name));
        QCOMPARE(compact(read.value), compact(QJsonDocument::fromJson(entry->sample).object()));
    }
    QVERIFY(requestEntry(u"no.such") == nullptr);
}

void TestRequestTable::pathsMatch_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("matches");

    QTest::newRow("as listed") << "gallery.images" << QByteArray("GET") << 3000 << "/images"
                               << true;
    QTest::newRow("other method") << "gallery.images" << QByteArray("POST") << 3000 << "/images"
                                  << false;
    QTest::newRow("other port") << "gallery.images" << QByteArray("GET") << 8624 << "/images"
                                << false;
    QTest::newRow("longer path") << "gallery.images" << QByteArray("GET") << 3000 << "/images/x"
                                 << false;
    QTest::newRow("a value for *")
        << "gallery.deleteImage" << QByteArray("DELETE") << 3000 << "/images/a%2Fb" << true;
    QTest::newRow("no value for *")
        << "gallery.deleteImage" << QByteArray("DELETE") << 3000 << "/images/" << false;
    QTest::newRow("a query") << "gallery.images" << QByteArray("GET") << 3000 << "/images?a=1"
                             << false;
}

void TestRequestTable::pathsMatch()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, method);
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(bool, matches);
    const RequestEntry *found = requestEntry(entry);
    QVERIFY(found);
    QCOMPARE(found->matches(method, quint16(port), path), matches);
}

void TestRequestTable::grownAnswersAreBounded_data()
{
    addAnswerRows(grownAnswers);
}

void TestRequestTable::grownAnswersAreBounded()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const RequestEntry *entry = requestEntry(name);
    const GrownAnswer &grown = answerOf(grownAnswers, *entry, index);
    const QStringList &path = grown.path;

    Allocations used;
    const AnswerRead read = readCounted(*entry, grown.body, used);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QVERIFY(withinHeap(used, grown.body.size()));
    QVERIFY(outputBytes(read) <= grown.body.size() + 64 * 1024);
    const QJsonValue kept = valueAt(read.value, path);
    if (grown.kind != QLatin1String("text")) {
        const int bound = itemsAt(*entry, path);
        const qsizetype size = kept.isArray() ? kept.toArray().size() : kept.toObject().size();
        QVERIFY(size <= bound);
        if (grown.items > bound) {
            QCOMPARE(read.sent(pointerOf(path)), grown.items);
            QVERIFY(size > 0);
        }
        QVERIFY(longestText(read.value) <= 1 + qMax(entry->bounds.text, 2000));
    } else if (textAt(*entry, path) == AnswerRule::Whole) {
        QCOMPARE(kept.toString().size(), Grown);
    } else {
        QCOMPARE(kept.toString().size(), textAt(*entry, path) + 1);
        QVERIFY(compact(read.value).size() < 64 * 1024);
    }
}

void TestRequestTable::craftedAnswersAreBounded_data()
{
    addAnswerRows(craftedAnswers);
}

void TestRequestTable::craftedAnswersAreBounded()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const RequestEntry *entry = requestEntry(name);
    const GrownAnswer &crafted = answerOf(craftedAnswers, *entry, index);
    const QStringList &path = crafted.path;

    Allocations used;
    const AnswerRead read = readCounted(*entry, crafted.body, used);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QVERIFY(withinHeap(used, crafted.body.size()));
    // Megabytes of keys and depth make a value of kilobytes, whatever the
    // entry keeps whole.
    QVERIFY2(outputBytes(read) < 256 * 1024, qPrintable(QString::number(outputBytes(read))));
    // The one past the deepest is kept, empty.
    QVERIFY(depthOf(read.value) <= AnswerRead::MaxDepth + 1);
    QVERIFY(read.cuts.size() <= AnswerRead::MaxCuts + 2);

    const QJsonValue kept = valueAt(read.value, path);
    // Each key is cut to the texts' bound there, the pointers of the cuts
    // under it too.
    const int keyBound = textInside(*entry, path);
    QVERIFY(keyBound > 0);
    if (crafted.kind == QLatin1String("long key")) {
        const QString key = cutText(QString(Grown, QLatin1Char('k')), keyBound);
        QVERIFY(kept.toObject().contains(key));
        const QString pointer = pointerOf(path + QStringList {key, "0", "0"});
        QCOMPARE(read.sent(pointer), pointer.size() > AnswerRead::MaxPointer ? -1 : 101);
    } else if (crafted.kind == QLatin1String("keyed")) {
        // An object where a text belongs, even a whole one, is cut as any.
        QVERIFY(kept.isObject());
        const QJsonObject object = kept.toObject();
        QVERIFY(!object.isEmpty());
        QVERIFY(object.size() <= itemsAt(*entry, path));
        for (auto it = object.begin(); it != object.end(); ++it) {
            QVERIFY(it.key().size() <= keyBound + 1);
            QVERIFY(it.value().toString().size() <= keyBound + 1);
        }
    } else {
        QVERIFY(kept.isObject());
    }
}

void TestRequestTable::oddShapesAreBounded_data()
{
    addAnswerRows(oddAnswers);
}

void TestRequestTable::oddShapesAreBounded()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const RequestEntry *entry = requestEntry(name);
    const GrownAnswer &odd = answerOf(oddAnswers, *entry, index);

    Allocations used;
    const AnswerRead read = readCounted(*entry, odd.body, used);
    QVERIFY(withinHeap(used, odd.body.size()));
    QVERIFY(depthOf(read.value) <= AnswerRead::MaxDepth + 1);
    QVERIFY(read.cuts.size() <= AnswerRead::MaxCuts + 2);
    // Only a text kept whole, or a list or object of the many items a page
    // shows whole, may take about the body's size.
    const bool large
        = textAt(*entry, odd.path) == AnswerRule::Whole || itemsAt(*entry, odd.path) > 1000;
    const qsizetype bound = large ? odd.body.size() + 64 * 1024 : 256 * 1024;
    QVERIFY2(outputBytes(read) <= bound, qPrintable(QString::number(outputBytes(read))));
}

void TestRequestTable::fieldsOutlastKeysAhead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("path");

    for (const RequestEntry *entry : allEntries()) {
        for (const QStringList &path : fieldObjects(*entry))
            QTest::newRow(qPrintable(entry->name + QLatin1Char(' ') + pointerOf(path)))
                << entry->name << path;
    }
}

void TestRequestTable::fieldsOutlastKeysAhead()
{
    // The object grown to the cap by keys that come before all of its own:
    // the page's fields are still read.
    QFETCH(QString, name);
    QFETCH(QStringList, path);
    const RequestEntry *entry = requestEntry(name);
    const QJsonObject sample = QJsonDocument::fromJson(entry->sample).object();
    const QJsonObject object = valueAt(sample, path).toObject();
    QByteArray grown = "{";
    for (int i = 0; grown.size() < Grown; ++i)
        grown += "\"!" + QByteArray::number(i).rightJustified(7, '0') + "\":0,";
    grown += compact(object).mid(1);
    const AnswerRead read = readAnswer(withValueAt(sample, path, grown), entry->bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonObject kept = valueAt(read.value, path).toObject();
    QVERIFY(kept.size() <= itemsAt(*entry, path));
    for (auto it = object.begin(); it != object.end(); ++it)
        QVERIFY2(kept.contains(it.key()), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(TestRequestTable)
#include "tst_requesttable.moc"
