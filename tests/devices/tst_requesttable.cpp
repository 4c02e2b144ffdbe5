// The table of every request: each entry's sample answer grown, one place at
// a time, to a list or a text of 4 MiB, and read within the entry's bounds.
// What is kept is bounded by the entry (a text its length, a list its
// items, counted as the device sent them), and what the entry keeps whole
// comes through whole.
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

// Every place of a value, as the steps to it.
void places(const QJsonValue &value, const QStringList &path, QList<QStringList> &all)
{
    all.append(path);
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            places(list.at(i), path + QStringList {QString::number(i)}, all);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            places(it.value(), path + QStringList {it.key()}, all);
    }
}

QJsonValue at(const QJsonValue &value, const QStringList &path)
{
    QJsonValue here = value;
    for (const QString &step : path)
        here = here.isArray() ? here.toArray().at(step.toInt()) : here.toObject().value(step);
    return here;
}

QJsonValue replaced(const QJsonValue &value, const QStringList &path, const QJsonValue &with,
                    qsizetype depth = 0)
{
    if (depth == path.size())
        return with;
    const QString &step = path.at(depth);
    if (value.isArray()) {
        QJsonArray list = value.toArray();
        list[step.toInt()] = replaced(list.at(step.toInt()), path, with, depth + 1);
        return list;
    }
    QJsonObject object = value.toObject();
    object[step] = replaced(object.value(step), path, with, depth + 1);
    return object;
}

QString pointer(const QStringList &path)
{
    QString text;
    for (QString step : path)
        text += QLatin1Char('/')
            + step.replace(QLatin1Char('~'), QLatin1String("~0"))
                  .replace(QLatin1Char('/'), QLatin1String("~1"));
    return text;
}

// The entry's rule for a place, as its comment in answerreader.h tells:
// the first that names it.
const AnswerRule *ruleFor(const RequestEntry &entry, const QStringList &path)
{
    for (const AnswerRule &rule : entry.bounds.rules) {
        QStringList steps = rule.pointer.split(QLatin1Char('/'));
        steps.removeFirst();
        if (steps.size() != path.size())
            continue;
        bool match = true;
        for (qsizetype i = 0; i < steps.size() && match; ++i)
            match = steps.at(i) == QLatin1String("*") || steps.at(i) == path.at(i);
        if (match)
            return &rule;
    }
    return nullptr;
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
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("kind");

    for (const RequestEntry *entry : allEntries()) {
        const QJsonDocument sample = QJsonDocument::fromJson(entry->sample);
        const QJsonValue value
            = sample.isArray() ? QJsonValue(sample.array()) : QJsonValue(sample.object());
        QList<QStringList> all;
        places(value, {}, all);
        for (const QStringList &path : std::as_const(all)) {
            const QJsonValue here = at(value, path);
            const QString place = entry->name + QLatin1Char(' ') + pointer(path);
            QString kind = QStringLiteral("text");
            if (here.isArray())
                kind = QStringLiteral("list");
            else if (here.isObject())
                kind = QStringLiteral("object");
            if (!(here.isArray() && here.toArray().isEmpty())
                && !(here.isObject() && here.toObject().isEmpty()))
                QTest::newRow(qPrintable(place + QLatin1Char(' ') + kind))
                    << entry->name << path << kind;
        }
    }
}

void TestRequestTable::grownAnswersAreBounded()
{
    QFETCH(QString, name);
    QFETCH(QStringList, path);
    QFETCH(QString, kind);
    const RequestEntry *entry = requestEntry(name);

    const QJsonDocument sample = QJsonDocument::fromJson(entry->sample);
    const QJsonValue value
        = sample.isArray() ? QJsonValue(sample.array()) : QJsonValue(sample.object());
    // The grown value is written as text in the sample's place: building
    // an object of a hundred thousand keys one insert at a time would take
    // the test minutes.
    QByteArray inner;
    qsizetype items = 0;
    if (kind == QLatin1String("object")) {
        // The object's first value again and again, under keys of its own.
        const QJsonObject original = at(value, path).toObject();
        const QByteArray key = QJsonDocument(QJsonArray {original.begin().key()})
                                   .toJson(QJsonDocument::Compact)
                                   .chopped(2)
                                   .mid(1);
        const QByteArray first = compact(QJsonArray {original.begin().value()}).chopped(1).mid(1);
        inner = "{";
        for (; inner.size() < Grown; ++items)
            inner += (items ? "," : "") + key + QByteArray::number(items) + "\":" + first;
        inner += "}";
    } else if (kind == QLatin1String("list")) {
        // The list's first item again and again, each a little different,
        // so that a chooser sees as many of the kind it keeps.
        const QJsonValue first = at(value, path).toArray().at(0);
        inner = "[";
        for (; inner.size() < Grown; ++items) {
            QJsonValue item = first;
            if (item.isString()) {
                QString text = item.toString();
                item = text.insert(text.lastIndexOf(QLatin1Char('.')) + 1,
                                   QString::number(items % 10));
            }
            inner += (items ? "," : "") + compact(QJsonArray {item}).chopped(1).mid(1);
        }
        inner += "]";
    } else {
        inner = '"' + QByteArray(Grown, 'x') + '"';
    }
    static const QString placeholder = QStringLiteral("grown here");
    QByteArray body = inner;
    if (!path.isEmpty()) {
        body = compact(replaced(value, path, placeholder));
        body.replace('"' + placeholder.toUtf8() + '"', inner);
    }
    const AnswerRead read = readAnswer(body, entry->bounds);
    QCOMPARE(read.outcome, AnswerRead::Answer);
    const QJsonValue kept = at(read.value, path);
    if (kind != QLatin1String("text")) {
        const int bound = itemsAt(*entry, path);
        const qsizetype size = kept.isArray() ? kept.toArray().size() : kept.toObject().size();
        QVERIFY(size <= bound);
        if (items > bound) {
            QCOMPARE(read.sent(pointer(path)), items);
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

QTEST_GUILESS_MAIN(TestRequestTable)
#include "tst_requesttable.moc"
