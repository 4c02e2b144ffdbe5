// The table of every request: each entry's sample answer grown, one place at
// a time, to a list or a text of 4 MiB, and read within the entry's bounds.
// What is kept is bounded by the entry (a text its length, a list its
// items, counted as the device sent them), and what the entry keeps whole
// comes through whole.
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

// A text's bound: that of the nearest rule, here or above, that gives one.
int textAt(const RequestEntry &entry, QStringList path)
{
    for (;;) {
        const AnswerRule *rule = ruleFor(entry, path);
        if (rule && rule->maxText != AnswerRule::Inherit)
            return rule->maxText;
        if (path.isEmpty())
            return entry.bounds.text;
        path.removeLast();
    }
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

QList<const RequestEntry *> allEntries()
{
    QList<const RequestEntry *> entries;
    for (const QList<RequestEntry> *side : {&pageRequestEntries(), &managerRequestEntries()}) {
        for (const RequestEntry &entry : *side)
            entries.append(&entry);
    }
    return entries;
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
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    for (const RequestEntry *entry : allEntries()) {
        const QList<GrownAnswer> answers = grownAnswers(*entry, Grown);
        for (qsizetype i = 0; i < answers.size(); ++i)
            QTest::newRow(qPrintable(entry->name + QLatin1Char(' ') + answers.at(i).tag))
                << entry->name << int(i);
    }
}

void TestRequestTable::grownAnswersAreBounded()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    const RequestEntry *entry = requestEntry(name);
    // The rows of one entry come together: its answers are grown once.
    static QString grownFor;
    static QList<GrownAnswer> answers;
    if (grownFor != name) {
        answers = grownAnswers(*entry, Grown);
        grownFor = name;
    }
    const GrownAnswer &grown = answers.at(index);
    const QStringList &path = grown.path;

    const AnswerRead read = readAnswer(grown.body, entry->bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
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
