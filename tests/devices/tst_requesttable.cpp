// The table of every request: each entry's sample answer grown, one place at
// a time, to a list or a text of 4 MiB, and crafted in the shapes a hostile
// device may send, and read within the entry's bounds. What is kept is
// bounded by the entry (a text its length, a list its items, counted as the
// device sent them), and what the entry keeps whole comes through whole.
// Whatever the shape, what a reading keeps is within the entry's budget in
// all, the heap it takes at its most is bounded whatever the body, and the
// heap it asks for in all grows with the body alone. Where a text is read,
// a list or an object is none.
#include "common/allocationcount.h"
#include "common/grownanswers.h"
#include "devices/requesttable.h"

#include "devices/imagelist.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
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

// Where the entry's page or branch reads a text: the sample holds one, a
// list or an object there is none.
bool readsText(const RequestEntry &entry, const QStringList &path)
{
    return valueAt(QJsonDocument::fromJson(entry.sample).object(), path).isString();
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

// The most a reading may hold at once, whatever its body under the cap:
// what the budget keeps (the video folder's 5,000 files at most, some
// 20 MB), a bare value's body copied once to be closed, and the reading's
// own bookkeeping. What is asked for in all, and how many times, counts
// every value built on the way, those a cut or a chooser drops included:
// that grows with the body.
constexpr qint64 MaxPeak = 40 * 1024 * 1024;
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
    if (used.peak <= MaxPeak && used.total <= TotalPerByte * body + Slack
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

// What a value keeps: its lists and objects that hold anything, their
// items, and the characters of its texts and keys.
struct Kept
{
    qint64 containers = 0;
    qint64 items = 0;
    qint64 characters = 0;

    void add(const QJsonValue &value)
    {
        if (value.isString()) {
            characters += value.toString().size();
        } else if (value.isArray()) {
            const QJsonArray list = value.toArray();
            containers += list.isEmpty() ? 0 : 1;
            items += list.size();
            for (const QJsonValue &item : list)
                add(item);
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            containers += object.isEmpty() ? 0 : 1;
            items += object.size();
            for (auto it = object.begin(); it != object.end(); ++it) {
                characters += it.key().size();
                add(it.value());
            }
        }
    }

    // The same of a script value, as the page is handed it.
    void addScript(const QJSValue &value)
    {
        if (value.isString()) {
            characters += value.toString().size();
            return;
        }
        if (!value.isObject())
            return;
        const bool list = value.isArray();
        qint64 count = 0;
        QJSValueIterator it(value);
        while (it.next()) {
            if (list && it.name() == QLatin1String("length"))
                continue;
            ++count;
            if (!list)
                characters += it.name().size();
            addScript(it.value());
        }
        containers += count > 0 ? 1 : 0;
        items += count;
    }
};

// The most a value may keep within `budget`: the budget, and what the lists
// and objects open when it was spent may still take, each within its bound
// (a rule names one place of a path, the default bound the others), each
// item a text or key at most the longest a non-whole text may be.
Kept allowance(const RequestEntry &entry, const AnswerBudget &budget)
{
    qint64 open = qint64(AnswerRead::MaxDepth + 1) * entry.bounds.items;
    int longest = entry.bounds.text;
    for (const AnswerRule &rule : entry.bounds.rules) {
        open += qMax(rule.maxItems, 0);
        longest = qMax(longest, rule.maxText);
    }
    return {budget.containers, budget.items + open, budget.characters + 2 * open * (longest + 1)};
}

bool within(const Kept &kept, const Kept &bound)
{
    if (kept.containers <= bound.containers && kept.items <= bound.items
        && kept.characters <= bound.characters)
        return true;
    qWarning("kept %lld lists and objects, %lld items, %lld characters", kept.containers,
             kept.items, kept.characters);
    return false;
}

// Shapes a device may send, each within every list's bound (`width` items
// a list or object, the least bound of the entry), of about `size` bytes,
// at random from the generator:
//   "wide"    lists of objects of texts, `width` of each, three deep;
//   "chains"  lists `width` wide four deep, each leaf a chain of one-item
//             lists: the most lists a body of its size can hold;
//   "deep"    a chain of one-item lists and one-key objects, deeper than
//             the reader keeps;
//   "tree"    a random tree of lists, objects, chains, texts and numbers.
class Shapes
{
public:
    explicit Shapes(quint32 seed)
        : m_random(seed)
    {
    }

    QByteArray make(const QString &kind, int width, qsizetype size)
    {
        QByteArray out;
        out.reserve(size + 4096);
        if (kind == QLatin1String("wide")) {
            const qsizetype text = qMax<qsizetype>(1, size / (qsizetype(width) * width * width));
            out += '[';
            for (int i = 0; i < width; ++i) {
                out += i ? ",{" : "{";
                for (int j = 0; j < width; ++j) {
                    out += (j ? ",\"k" : "\"k") + QByteArray::number(j) + "\":[";
                    for (int k = 0; k < width; ++k)
                        out += (k ? ",\"" : "\"") + QByteArray(randomUpTo(text), 'w') + '"';
                    out += ']';
                }
                out += '}';
            }
            out += ']';
        } else if (kind == QLatin1String("chains")) {
            const qsizetype leaves = qsizetype(width) * width * width * width;
            const qsizetype chain = qMax<qsizetype>(1, size / leaves / 2 - 4);
            const QByteArray leaf = QByteArray(chain, '[') + '0' + QByteArray(chain, ']');
            tree(out, width, 4, leaf);
        } else if (kind == QLatin1String("deep")) {
            const qsizetype depth = 33 + randomUpTo(qMin<qsizetype>(size / 8, 900));
            for (qsizetype i = 0; i < depth; ++i)
                out += i % 2 ? "{\"d\":" : "[";
            out += "\"end\"";
            for (qsizetype i = depth - 1; i >= 0; --i)
                out += i % 2 ? '}' : ']';
        } else {
            randomTree(out, width, size, 0);
        }
        return out;
    }

private:
    qsizetype randomUpTo(qsizetype most) { return 1 + qsizetype(m_random.bounded(quint64(most))); }

    static void tree(QByteArray &out, int width, int levels, const QByteArray &leaf)
    {
        if (levels == 0) {
            out += leaf;
            return;
        }
        out += '[';
        for (int i = 0; i < width; ++i) {
            if (i)
                out += ',';
            tree(out, width, levels - 1, leaf);
        }
        out += ']';
    }

    void randomTree(QByteArray &out, int width, qsizetype size, int depth)
    {
        const quint32 pick = m_random.bounded(100u);
        if (depth > 0 && (size < 16 || depth > 40 || pick < 10)) {
            if (pick % 2)
                out += QByteArray::number(m_random.bounded(1000000));
            else
                out += '"' + QByteArray(qMin<qsizetype>(size, 400), 't') + '"';
            return;
        }
        // A chain now and then, else a list or an object of a few to all
        // its bound.
        const int count = pick < 30 ? 1 : 1 + int(m_random.bounded(quint32(width)));
        const bool list = pick % 2;
        out += list ? '[' : '{';
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ',';
            if (!list)
                out += "\"k" + QByteArray::number(i) + "\":";
            randomTree(out, width, size / count - 8, depth + 1);
        }
        out += list ? ']' : '}';
    }

    QRandomGenerator m_random;
};

const QStringList ShapeKinds {"wide", "chains", "deep", "tree"};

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
    void randomShapesKeepTheBudget_data();
    void randomShapesKeepTheBudget();
    void largestRealAnswersFitTheBudget_data();
    void largestRealAnswersFitTheBudget();
    void longBoundsKeepTheBudget_data();
    void longBoundsKeepTheBudget();
    void imageListTakesNoMoreThanItsAnswer_data();
    void imageListTakesNoMoreThanItsAnswer();
    void mountPathsGoBackExactly_data();
    void mountPathsGoBackExactly();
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
    if (grown.kind == QLatin1String("nested") && readsText(*entry, path)) {
        QVERIFY(kept.isNull());
    } else if (grown.kind != QLatin1String("text")) {
        const int bound = itemsAt(*entry, path);
        const qsizetype size = kept.isArray() ? kept.toArray().size() : kept.toObject().size();
        QVERIFY(size <= bound);
        if (grown.items > bound) {
            QCOMPARE(read.sent(pointerOf(path)), grown.items);
            QVERIFY(size > 0);
        }
        QVERIFY(longestText(read.value) <= 1 + qMax(entry->bounds.text, 2000));
    } else if (textAt(*entry, path) == AnswerRule::Whole) {
        // Whole, or none past the budget's room: never cut.
        QVERIFY(kept.isNull() || kept.toString().size() == Grown);
        QCOMPARE(kept.isNull(), Grown > entry->bounds.budget.characters);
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
    if (readsText(*entry, path)) {
        QVERIFY(kept.isNull());
    } else if (crafted.kind == QLatin1String("long key")) {
        const QString key = cutText(QString(Grown, QLatin1Char('k')), keyBound);
        QVERIFY(kept.toObject().contains(key));
        const QString pointer = pointerOf(path + QStringList {key, "0", "0"});
        QCOMPARE(read.sent(pointer), pointer.size() > AnswerRead::MaxPointer ? -1 : 101);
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

void TestRequestTable::randomShapesKeepTheBudget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<quint32>("seed");

    // Each shape at every place of every entry, a seed a row: a failure
    // names the row that makes its answer again.
    quint32 seed = 63;
    for (const RequestEntry *entry : allEntries()) {
        for (const QStringList &path : samplePlaces(*entry)) {
            for (const QString &kind : ShapeKinds)
                QTest::newRow(qPrintable(entry->name + QLatin1Char(' ') + pointerOf(path)
                                         + QLatin1Char(' ') + kind))
                    << entry->name << path << kind << seed++;
        }
    }
}

void TestRequestTable::randomShapesKeepTheBudget()
{
    QFETCH(QString, name);
    QFETCH(QStringList, path);
    QFETCH(QString, kind);
    QFETCH(quint32, seed);
    const RequestEntry *entry = requestEntry(name);
    const QJsonObject sample = QJsonDocument::fromJson(entry->sample).object();
    Shapes shapes(seed);
    // The chains fill the cap, where they keep the most; the others take a
    // size up to it.
    const qsizetype size = kind == QLatin1String("chains")
        ? Grown
        : 64 * 1024 + QRandomGenerator(seed).bounded(Grown - 64 * 1024);
    const QByteArray body = withValueAt(sample, path, shapes.make(kind, entry->bounds.items, size));

    // The gallery's list goes item by item into the gallery's own form, as
    // the pages' transport has it: each item within the budget of one, all
    // of them within that of all.
    const bool sinking = !entry->imageListAt.isEmpty();
    Kept handed;
    bool itemsWithin = true;
    QJsonValue first = QJsonValue::Undefined;
    ImageList::Builder images;
    const AnswerItemSink sink {entry->imageListAt, [&](const QJsonValue &item) {
                                   Kept one;
                                   one.add(item);
                                   itemsWithin = itemsWithin
                                       && within(one, allowance(*entry, entry->bounds.sinkItem));
                                   handed.add(item);
                                   if (first.isUndefined())
                                       first = item;
                                   images.add(item);
                               }};
    startCountingAllocations();
    const AnswerRead read
        = readAnswer(body, entry->bounds, entry->namedKeys, sinking ? &sink : nullptr);
    const Allocations used = stopCountingAllocations();
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QVERIFY(withinHeap(used, body.size()));
    Kept kept;
    kept.add(read.value);
    QVERIFY(within(kept, allowance(*entry, entry->bounds.budget)));
    QVERIFY(itemsWithin);
    QVERIFY(within(handed, allowance(*entry, entry->bounds.sinkTotal)));

    // Where a text is read, the shape is none.
    if (readsText(*entry, path)) {
        const QStringList listPath {entry->imageListAt.mid(1), QStringLiteral("0")};
        const bool inList = sinking && path.mid(0, 2) == listPath;
        const QJsonValue here = inList ? valueAt(first, path.mid(2)) : valueAt(read.value, path);
        QVERIFY(here.isNull());
    }

    // The page is handed the value as script values: no more of them than
    // the value keeps, and the heap they take bounded as the reading's.
    static QJSEngine engine;
    startCountingAllocations();
    const QJSValue script = engine.toScriptValue(read.value);
    Kept converted;
    converted.addScript(script);
    const Allocations conversion = stopCountingAllocations();
    QCOMPARE(converted.containers, kept.containers);
    QCOMPARE(converted.items, kept.items);
    QCOMPARE(converted.characters, kept.characters);
    QVERIFY2(!countingAllocations() || conversion.peak <= MaxPeak,
             qPrintable(QString::number(conversion.peak)));
    engine.collectGarbage();
}

void TestRequestTable::largestRealAnswersFitTheBudget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("images");

    // `count` times `item`, "%1" its number, as a list.
    const auto many = [](int count, const char *item) {
        QByteArray list = "[";
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + QString::fromLatin1(item).arg(i).toUtf8();
        return list + "]";
    };
    // Each list and text as long as its page or branch shows, each file's
    // stat as a file system gives it.
    QTest::newRow("capture files")
        << "videos.files"
        << R"({"result": true, "files": )"
            + many(
                5000,
                R"({"file": "jupiter_%1.ser", "path": "/home/vexaro/Videos/2024-03-01/jupiter_%1.ser", "stat": {"st_mode": 33188, "st_ino": 1%1, "st_dev": 2049, "st_nlink": 1, "st_uid": 1000, "st_gid": 1000, "st_size": 104857600, "st_atime": 1709326800, "st_mtime": 1709326800, "st_ctime": 1709326800}})")
            + "}"
        << 0;
    QTest::newRow("folders") << "videos.folders"
                             << R"({"result": true, "folders": )"
            + many(199, R"({"name": "2024-03-%1", "path": "/home/vexaro/Videos/2024-03-%1"})") + "}"
                             << 0;
    const QByteArray changes = many(50, "\"" + QByteArray(990, 'c') + " %1\"");
    QByteArray versions = "{";
    for (int i = 0; i < 60; ++i)
        versions += (i ? ",\"2." : "\"2.") + QByteArray::number(i)
            + R"(.0": {"release_title": "Spring", "release_date": "2024-03-01", "changelog": )"
            + changes + "}";
    QTest::newRow("change logs") << "rollback.changelogs"
                                 << R"({"result": true, "payload": )" + versions + "}}" << 0;
    QTest::newRow("application records")
        << "manager.get_release_type"
        << R"({"result": true, "payload": )"
            + many(
                64,
                R"({"application_id": "org.example.app%1", "branch": "stable", "version": "3.6.%1", "current_version": "3.6.%1", "active": true, "origin": "flathub", "arch": "aarch64", "installation": "system"})")
            + "}"
        << 0;
    QTest::newRow("interfaces")
        << "manager.get_network_interfaces"
        << R"({"result": true, "interfaces": )"
            + many(
                32,
                R"({"interface": "veth%1", "ip": "10.0.0.%1", "mac": "02:42:ac:11:00:%1", "state": "up", "mtu": 1500, "ipv6": "fe80::42:acff:fe11:%1"})")
            + "}"
        << 0;
    QTest::newRow("mounts") << "manager.get_external_storage"
                            << R"({"result": true, "payload": )"
            + many(20,
                   qPrintable("[\"/dev/sd%1\", \"/media/vexaro/" + QString(4000, 'm') + "%1\"]"))
            + "}" << 0;
    QTest::newRow("images") << "gallery.images" << imageListAnswer(80000) << 80000;
}

void TestRequestTable::largestRealAnswersFitTheBudget()
{
    // Nothing of them is left out: no list or object is kept empty, no id
    // or path is none.
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    QFETCH(int, images);
    const RequestEntry *entry = requestEntry(name);
    QVERIFY(body.size() <= entry->bounds.maxBytes);
    const QJsonValue sent = QJsonDocument::fromJson(body).object();
    QVERIFY(sent.isObject());
    const QJsonArray list = sent[entry->imageListAt.mid(1)].toArray();
    int handed = 0;
    bool whole = true;
    const AnswerItemSink sink {entry->imageListAt, [&](const QJsonValue &item) {
                                   whole = whole && item == list.at(handed++);
                               }};
    const AnswerRead read
        = readAnswer(body, entry->bounds, entry->namedKeys, images > 0 ? &sink : nullptr);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    QVERIFY2(read.cuts.isEmpty(), qPrintable(read.cuts.keys().join(u' ')));
    if (images > 0) {
        QCOMPARE(handed, images);
        QVERIFY(whole);
    } else {
        QCOMPARE(compact(read.value), compact(sent));
    }
}

void TestRequestTable::longBoundsKeepTheBudget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("kind");

    // Each place whose bound is longer than the entry's own, where a long
    // real list stands, filled past its bound with a list of numbers and
    // with an object of them: the object is no list for a sink or a
    // chooser to take.
    for (const RequestEntry *entry : allEntries()) {
        for (const QStringList &path : samplePlaces(*entry)) {
            if (itemsAt(*entry, path) <= entry->bounds.items)
                continue;
            for (const QString &kind : {QStringLiteral("list"), QStringLiteral("object")})
                QTest::newRow(qPrintable(entry->name + QLatin1Char(' ') + pointerOf(path)
                                         + QLatin1Char(' ') + kind))
                    << entry->name << path << kind;
        }
    }
}

void TestRequestTable::longBoundsKeepTheBudget()
{
    // A bound longer than the budget's is no leave to keep past it: the
    // value keeps the budget, and no more than the lists and objects open
    // when it was spent can add at the entry's own bound.
    QFETCH(QString, name);
    QFETCH(QStringList, path);
    QFETCH(QString, kind);
    const RequestEntry *entry = requestEntry(name);
    const int count = itemsAt(*entry, path) + 1;
    const bool list = kind == QLatin1String("list");
    QByteArray filled = list ? "[" : "{";
    for (int i = 0; i < count; ++i) {
        if (i)
            filled += ',';
        if (!list)
            filled += "\"k" + QByteArray::number(i).rightJustified(7, '0') + "\":";
        filled += '0';
    }
    filled += list ? ']' : '}';
    const QByteArray body
        = withValueAt(QJsonDocument::fromJson(entry->sample).object(), path, filled);
    const AnswerItemSink sink {entry->imageListAt, [](const QJsonValue &) {
                               }};
    const AnswerRead read = readAnswer(body, entry->bounds, entry->namedKeys,
                                       entry->imageListAt.isEmpty() ? nullptr : &sink);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    Kept kept;
    kept.add(read.value);
    const qint64 open = qint64(AnswerRead::MaxDepth + 1) * entry->bounds.items;
    const AnswerBudget &budget = entry->bounds.budget;
    QVERIFY(within(kept,
                   {budget.containers, budget.items + open,
                    budget.characters + 2 * open * (entry->bounds.text + 1)}));
    if (count > entry->bounds.budget.items)
        QVERIFY(read.sent(pointerOf(path)) > 0);
}

void TestRequestTable::imageListTakesNoMoreThanItsAnswer_data()
{
    QTest::addColumn<QByteArray>("body");

    // Images whose texts are the most the list keeps of each: a file name
    // and the metadata's other lines at their bound, in `bytes`.
    const auto images = [](const QByteArray &bytes) {
        QByteArray body = R"({"success": true, "data": [)";
        for (int i = 0; i < 400; ++i) {
            body += (i ? ",{" : "{") + QByteArray(R"("metadata": {"uuid": "id-)")
                + QByteArray::number(i) + '"';
            for (qsizetype field = 1; field < ImageList::metadataKeys().size(); ++field)
                body += ",\"" + ImageList::metadataKeys().at(field).toLatin1() + "\":\"" + bytes
                    + '"';
            body += R"(}, "src": "http://d/s", "raw": "http://d/r", "thumbnail": "http://d/t"})";
        }
        return body + "]}";
    };
    QTest::newRow("ordinary") << imageListAnswer(400);
    QTest::newRow("characters of three bytes") << images(QString(255, QChar(0x2026)).toUtf8());
    QTest::newRow("escapes") << images(QByteArray("\\u00e9").repeated(255));
    QTest::newRow("bytes not UTF-8") << images(QByteArray(255, '\x80'));
}

void TestRequestTable::imageListTakesNoMoreThanItsAnswer()
{
    // The gallery holds its list as the texts it shows, in one buffer of
    // UTF-8: the list's budget bounds what that buffer takes, whatever bytes
    // the device sent (a byte that is not UTF-8 is shown as three). A total
    // a quarter of the answer's is one the list reaches.
    QFETCH(QByteArray, body);
    const RequestEntry *entry = requestEntry(u"gallery.images");
    AnswerBounds bounds = entry->bounds;
    bounds.sinkTotal.characters = body.size() / 4;
    ImageList::Builder builder;
    const AnswerItemSink sink {entry->imageListAt, [&builder](const QJsonValue &item) {
                                   builder.add(item);
                               }};
    const AnswerRead read = readAnswer(body, bounds, entry->namedKeys, &sink);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const ImageList::Elements images = builder.finish();
    QCOMPARE(images.ends.size() / (ImageList::metadataKeys().size() + 3), 400);
    // The image open as the total ran out keeps its texts, within its own.
    const qint64 most = bounds.sinkTotal.characters + bounds.sinkItem.characters;
    QVERIFY2(images.texts.size() <= most,
             qPrintable(QStringLiteral("%1 bytes of texts within a budget of %2")
                            .arg(images.texts.size())
                            .arg(most)));
}

void TestRequestTable::mountPathsGoBackExactly_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("exact");

    // As the device writes it in its answer, and the text that goes back
    // as it wrote it (none for a path no text does): the settings send the
    // mount picked back as the pictures folder.
    QTest::newRow("a byte not UTF-8") << QByteArray("/media/vexaro/USB\x80") << QString();
    QTest::newRow("a lone surrogate") << QByteArray("/media/vexaro/USB\\udc80") << QString();
    const QString longest = QStringLiteral("/media/vexaro/") + QString(4096, QLatin1Char('u'));
    QTest::newRow("past the bound") << longest.toLatin1() << longest;
}

void TestRequestTable::mountPathsGoBackExactly()
{
    // A mount path that would not reach the device as it wrote it names
    // another folder there: it is whole, or none, never a look-alike to
    // pick.
    QFETCH(QByteArray, path);
    QFETCH(QString, exact);
    const RequestEntry *entry = requestEntry(u"manager.get_external_storage");
    const QByteArray body = R"({"result": true, "payload": [["/dev/sda1", ")" + path + R"("]]})";
    const AnswerRead read = readAnswer(body, entry->bounds, entry->namedKeys);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonValue kept = valueAt(read.value, {"payload", "0", "1"});
    QVERIFY2(!kept.isString() || (!exact.isNull() && kept.toString() == exact),
             qPrintable(kept.toString().right(8)));
}

QTEST_GUILESS_MAIN(TestRequestTable)
#include "tst_requesttable.moc"
