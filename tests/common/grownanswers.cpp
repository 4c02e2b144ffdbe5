/*
 * Builds large or odd variants of a request entry's sample answer. places() lists every position
 * in the sample as a path of keys and decimal indexes, and each builder makes a replacement as raw
 * JSON bytes for one path. withValueAt splices it in: it writes the sample compactly with a marker
 * string at that path, then swaps the quoted marker for the bytes. Working in bytes keeps large
 * bodies fast to build and lets them hold shapes QJson would not write, such as lone surrogate
 * escapes or a number of a mebibyte of digits.
 */
#include "grownanswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A nested list in a value's place: this many lists of as many texts, each
// as long as a device's message may be.
constexpr int NestedItems = 20;
constexpr int NestedText = 2000;

// A value that is neither list nor object comes out as "{}", so callers wrap a single value in a
// one-item array and strip the brackets: ["a"] chopped(1).mid(1) gives "a".
QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Every place of a value, as the steps to it.
void places(const QJsonValue &value, const QStringList &path, QList<QStringList> &all)
{
    // Pre-order, so the empty path (the whole answer) is always first and a container comes before
    // its contents.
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

QJsonValue replaced(const QJsonValue &value, const QStringList &path, const QJsonValue &with,
                    qsizetype depth = 0)
{
    // QJson values are copies, so the tree is rebuilt along the path, each level taking the result
    // of the level below.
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

} // namespace

QJsonValue valueAt(const QJsonValue &value, const QStringList &path)
{
    QJsonValue here = value;
    for (const QString &step : path)
        here = here.isArray() ? here.toArray().at(step.toInt()) : here.toObject().value(step);
    return here;
}

QByteArray withValueAt(const QJsonValue &value, const QStringList &path, const QByteArray &json)
{
    // An empty path means the whole answer is the given JSON.
    if (path.isEmpty())
        return json;
    static const QString placeholder = QStringLiteral("grown here");
    QByteArray body = compact(replaced(value, path, placeholder));
    // The marker is a string value, so it is written quoted and matched with its quotes.
    body.replace('"' + placeholder.toUtf8() + '"', json);
    return body;
}

// A value that is not a list or object is 0 and each enclosing container adds one, so [] is 1 and
// {"a":[1]} is 2.
int depthOf(const QJsonValue &value)
{
    int deepest = 0;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            deepest = qMax(deepest, depthOf(item));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            deepest = qMax(deepest, depthOf(it.value()));
    } else {
        return 0;
    }
    return deepest + 1;
}

QString pointerOf(const QStringList &path)
{
    QString text;
    // `~` is escaped before `/`, otherwise the `~` of each `~1` would become `~01`;
    // {"payload","a/b"} gives "/payload/a~1b", and the empty path gives "".
    for (QString step : path)
        text += QLatin1Char('/')
            + step.replace(QLatin1Char('~'), QLatin1String("~0"))
                  .replace(QLatin1Char('/'), QLatin1String("~1"));
    return text;
}

namespace {

QJsonValue sampleOf(const RequestEntry &entry)
{
    // A sample that does not parse yields an empty object.
    const QJsonDocument sample = QJsonDocument::fromJson(entry.sample);
    return sample.isArray() ? QJsonValue(sample.array()) : QJsonValue(sample.object());
}

} // namespace

QList<QStringList> samplePlaces(const RequestEntry &entry)
{
    QList<QStringList> all;
    places(sampleOf(entry), {}, all);
    return all;
}

QList<GrownAnswer> grownAnswers(const RequestEntry &entry, qsizetype size)
{
    const QJsonValue value = sampleOf(entry);
    QList<QStringList> all;
    places(value, {}, all);
    QList<GrownAnswer> answers;
    for (const QStringList &path : std::as_const(all)) {
        const QJsonValue here = valueAt(value, path);
        QString kind = QStringLiteral("text");
        if (here.isArray())
            kind = QStringLiteral("list");
        else if (here.isObject())
            kind = QStringLiteral("object");
        // Empty lists and objects have no first item or value to repeat, so they get no grown
        // answer.
        if ((here.isArray() && here.toArray().isEmpty())
            || (here.isObject() && here.toObject().isEmpty()))
            continue;
        // The grown value is written as text in the sample's place: building
        // an object of a hundred thousand keys one insert at a time would take
        // the test minutes.
        QByteArray inner;
        qsizetype items = 0;
        if (kind == QLatin1String("object")) {
            // The object's first value again and again, under keys of its own.
            const QJsonObject original = valueAt(value, path).toObject();
            // The key is written inside a one-item array so JSON escaping applies; dropping `[`
            // and the trailing `"]` leaves it with its opening quote only, so key "id" becomes
            // "id0":first, "id1":first, and so on.
            const QByteArray key = QJsonDocument(QJsonArray {original.begin().key()})
                                       .toJson(QJsonDocument::Compact)
                                       .chopped(2)
                                       .mid(1);
            const QByteArray first
                = compact(QJsonArray {original.begin().value()}).chopped(1).mid(1);
            inner = "{";
            // Stops at the first entry that reaches `size`, so the body passes it by at most one
            // entry and the brace; `items` is the count of entries written.
            for (; inner.size() < size; ++items)
                inner += (items ? "," : "") + key + QByteArray::number(items) + "\":" + first;
            inner += "}";
        } else if (kind == QLatin1String("list")) {
            // The list's first item again and again, each a little different,
            // so that a chooser sees as many of the kind it keeps.
            const QJsonValue first = valueAt(value, path).toArray().at(0);
            inner = "[";
            for (; inner.size() < size; ++items) {
                QJsonValue item = first;
                if (item.isString()) {
                    QString text = item.toString();
                    // With no dot, lastIndexOf gives -1 and the digit goes in front; item 13 of
                    // "M31.fits" is "M31.3fits".
                    item = text.insert(text.lastIndexOf(QLatin1Char('.')) + 1,
                                       QString::number(items % 10));
                }
                inner += (items ? "," : "") + compact(QJsonArray {item}).chopped(1).mid(1);
            }
            inner += "]";
        } else {
            inner = '"' + QByteArray(size, 'x') + '"';
        }

        // Captures `path` and `value` by reference, so each call appends an answer for the place
        // being grown.
        const auto add = [&](const QString &kind, qsizetype items, const QByteArray &inner) {
            answers.append({pointerOf(path) + QLatin1Char(' ') + kind, path, kind, items,
                            withValueAt(value, path, inner)});
        };
        add(kind, items, inner);
        // Its size does not depend on `size`: 2002-byte leaves, rows of 40061 bytes, about 801 KB
        // in all.
        if (kind == QLatin1String("text")) {
            // A list of lists where a value of one line is: a page that
            // draws it as text would draw every text inside it, joined.
            const QByteArray leaf = '"' + QByteArray(NestedText, 'x') + '"';
            QByteArray row = "[" + leaf;
            for (int i = 1; i < NestedItems; ++i)
                row += "," + leaf;
            row += "]";
            QByteArray nested = "[" + row;
            for (int i = 1; i < NestedItems; ++i)
                nested += "," + row;
            nested += "]";
            add(QStringLiteral("nested"), NestedItems, nested);
        }
    }
    return answers;
}

namespace {

// A list of 16 lists of 16 lists, each past any entry's bound of a list
// no rule names: 256 cut lists, each counted under a pointer of its own.
QByteArray cutLists()
{
    // 101 zeros per list; the whole is 16 rows of 16 such lists, 52257 bytes.
    QByteArray zeros = "[0";
    for (int i = 1; i <= 100; ++i)
        zeros += ",0";
    zeros += "]";
    QByteArray row = "[" + zeros;
    for (int i = 1; i < 16; ++i)
        row += "," + zeros;
    row += "]";
    QByteArray rows = "[" + row;
    for (int i = 1; i < 16; ++i)
        rows += "," + row;
    return rows + "]";
}

} // namespace

QList<GrownAnswer> craftedAnswers(const RequestEntry &entry, qsizetype size)
{
    const QJsonValue value = sampleOf(entry);
    QList<QStringList> all;
    places(value, {}, all);
    const QByteArray lists = cutLists();
    QList<GrownAnswer> answers;
    const auto add = [&](const QStringList &path, const QString &kind, qsizetype items,
                         const QByteArray &inner) {
        answers.append({pointerOf(path) + QLatin1Char(' ') + kind, path, kind, items,
                        withValueAt(value, path, inner)});
    };
    for (const QStringList &path : std::as_const(all)) {
        const QJsonValue here = valueAt(value, path);
        if (here.isObject()) {
            // The object as it was, and the key first.
            const QByteArray key = QByteArray(size - lists.size(), 'k');
            QByteArray inner = "{\"" + key + "\":" + lists;
            const QJsonObject object = here.toObject();
            // compact({"a":1}) minus its `{` is "a":1}, which follows the comma and closes the
            // object; an empty object would leave a bare comma before `}`, hence the other branch.
            if (!object.isEmpty())
                inner += "," + compact(object).mid(1);
            else
                inner += "}";
            add(path, QStringLiteral("long key"), object.size() + 1, inner);
        }
        // Deep enough to stay readable wherever it is.
        const int depth = 1000;
        const QByteArray key
            = QByteArray(qMax<qsizetype>(1, (size - lists.size()) / depth - 4), 'k');
        QByteArray deep;
        // The extra room covers `lists` and the closing braces, so appending a thousand levels
        // does not reallocate repeatedly.
        deep.reserve(size + 64 * 1024);
        for (int i = 0; i < depth; ++i)
            deep += "{\"" + key + "\":";
        deep += lists;
        deep += QByteArray(depth, '}');
        add(path, QStringLiteral("deep"), depth, deep);
        if (here.isString()) {
            const QByteArray text = QByteArray(2000, 'x');
            QByteArray keyed = "{";
            // Each member is about 4000 bytes, keys told apart by the number at their end; the
            // answer is given 0 items.
            for (int i = 0; keyed.size() < size; ++i)
                keyed += (i ? ",\"" : "\"") + QByteArray(2000, 'k') + QByteArray::number(i)
                    + "\":\"" + text + "\"";
            add(path, QStringLiteral("keyed"), 0, keyed + "}");
        }
    }
    return answers;
}

QList<GrownAnswer> oddAnswers(const RequestEntry &entry, qsizetype size)
{
    const QJsonValue value = sampleOf(entry);
    QList<QStringList> all;
    places(value, {}, all);

    // The shortest members, "0":0 and on, so the most keys fit in `size`.
    QByteArray tinyKeys = "{";
    for (int i = 0; tinyKeys.size() < size; ++i)
        tinyKeys += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":0";
    tinyKeys += "}";
    const int depth = 1000;
    // About 2 KB whatever `size` is.
    const QByteArray deepLists = QByteArray(depth, '[') + "0" + QByteArray(depth, ']');
    const QByteArray escape = "\\u0000\\ud800\\ud83d\\ude00\\udfffx";
    QByteArray escapes = "\"";
    // Whole 31-byte units are added, so the text may pass `size` by one unit.
    while (escapes.size() < size)
        escapes += escape;
    escapes += "\"";
    // Rounded down to an even count so the backslashes pair up and none escapes the closing quote:
    // a size of 7 gives 6.
    const QByteArray backslashes = '"' + QByteArray(size & ~qsizetype(1), '\\') + '"';
    // Fixed at 1048577 digits whatever `size` is.
    const QByteArray digits = "1" + QByteArray(1024 * 1024, '7');
    const QByteArray spaces
        = "[" + QByteArray(size / 2, ' ') + "0" + QByteArray(size / 2, '\n') + "]";

    // Every shape goes at every place, so there are six answers per place.
    const QList<QPair<QString, QByteArray>> shapes = {
        {QStringLiteral("tiny keys"), tinyKeys}, {QStringLiteral("deep lists"), deepLists},
        {QStringLiteral("escapes"), escapes},    {QStringLiteral("backslashes"), backslashes},
        {QStringLiteral("digits"), digits},      {QStringLiteral("spaces"), spaces},
    };
    QList<GrownAnswer> answers;
    for (const QStringList &path : std::as_const(all)) {
        for (const auto &[kind, inner] : shapes)
            answers.append({pointerOf(path) + QLatin1Char(' ') + kind, path, kind, 0,
                            withValueAt(value, path, inner)});
    }
    return answers;
}

// A count of 0 gives an empty data list; each image's id, file name and addresses carry its index.
QByteArray imageListAnswer(int count)
{
    // Written as text: a document of tens of thousands of objects is slow
    // to build one insert at a time.
    QByteArray body = R"({"success": true, "data": [)";
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "image-" + QByteArray::number(i);
        const QByteArray address = "http://vexaro.local:3000/images/" + id;
        body += (i ? "," : "") + QByteArray(R"({"metadata": {"uuid": ")") + id
            + R"(", "filename": "M31_Light_)" + QByteArray::number(i)
            + R"(.fits", "filesize": 16777216, "frame": "Light", "xbinning": 1, )"
              R"("ybinning": 1, "date-obs": "2024-03-01T21:04:05.123", "filter": "L", )"
              R"("exptime": 30, "ccd-temp": -10.5}, "src": ")"
            + address + R"(/src", "raw": ")" + address + R"(/raw", "thumbnail": ")" + address
            + R"(/thumbnail"})";
    }
    body += "]}";
    return body;
}
