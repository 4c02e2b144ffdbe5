/*
 * Fills each entry's answer bounds from its own sample and finds entries by name or by request.
 * withSampleFields parses each sample once and walks it twice: addFields gathers object keys into
 * the fields, and addTexts gathers pointers to strings into the texts. requestEntry indexes both
 * sides' lists once.
 */
#include "requesttable.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Keys from every depth go into one flat list without duplicates, in the order the sample first
// shows them. An object whose rule keeps named keys first adds none of its own keys, but its
// children are still walked.
void addFields(const QJsonValue &value, const QStringList &path, const AnswerBounds &bounds,
               QStringList &fields)
{
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            addFields(list.at(i), path + QStringList {QString::number(i)}, bounds, fields);
        return;
    }
    if (!value.isObject())
        return;
    const AnswerRule *rule = bounds.ruleAt(path);
    const bool named = rule && rule->keysNamedFirst;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!named && !fields.contains(it.key()))
            fields.append(it.key());
        addFields(it.value(), path + QStringList {it.key()}, bounds, fields);
    }
}

// The places of `value` that hold a text, as pointers: a list's index
// stands for any ("*"), as does a key of an object keyed by what the
// request names (a version) that the entry itself does not name.
void addTexts(const QJsonValue &value, const QStringList &path, const QString &pointer,
              const RequestEntry &entry, QStringList &texts)
{
    if (value.isString()) {
        if (!texts.contains(pointer))
            texts.append(pointer);
        return;
    }
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            addTexts(list.at(i), path + QStringList {QString::number(i)},
                     pointer + QLatin1String("/*"), entry, texts);
        return;
    }
    if (!value.isObject())
        return;
    const AnswerRule *rule = entry.bounds.ruleAt(path);
    const bool named = rule && rule->keysNamedFirst;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QString step = it.key();
        // The path keeps the raw key for ruleAt, and the pointer gets the wildcard or the escaped
        // key. '~' is escaped before '/' so that the "~1" written for a slash is not turned into
        // "~01".
        if (named && !entry.namedKeys.contains(step))
            step = QStringLiteral("*");
        else
            step.replace(QLatin1Char('~'), QLatin1String("~0"))
                .replace(QLatin1Char('/'), QLatin1String("~1"));
        addTexts(it.value(), path + QStringList {it.key()}, pointer + QLatin1Char('/') + step,
                 entry, texts);
    }
}

} // namespace

QList<RequestEntry> withSampleFields(QList<RequestEntry> entries)
{
    for (RequestEntry &entry : entries) {
        const QJsonDocument sample = QJsonDocument::fromJson(entry.sample);
        // A sample that is not valid JSON gives an empty object, which adds nothing.
        const QJsonValue value
            = sample.isArray() ? QJsonValue(sample.array()) : QJsonValue(sample.object());
        addFields(value, {}, entry.bounds, entry.bounds.fields);
        addTexts(value, {}, QString(), entry, entry.bounds.texts);
    }
    return entries;
}

bool RequestEntry::matches(const QByteArray &otherMethod, quint16 otherPort,
                           QStringView otherPath) const
{
    if (otherMethod != method || otherPort != port)
        return false;
    const QList<QStringView> want = QStringView(path).split(QLatin1Char('/'));
    const QList<QStringView> have = otherPath.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want.at(i) == QLatin1String("*") ? have.at(i).isEmpty() : want.at(i) != have.at(i))
            return false;
    }
    return true;
}

const RequestEntry *requestEntry(QStringView name)
{
    // When both sides use a name, the manager's entry is inserted later and is the one found. An
    // unknown name gives nullptr.
    static const QHash<QString, const RequestEntry *> byName = [] {
        QHash<QString, const RequestEntry *> table;
        for (const QList<RequestEntry> *side : {&pageRequestEntries(), &managerRequestEntries()}) {
            for (const RequestEntry &entry : *side)
                table.insert(entry.name, &entry);
        }
        return table;
    }();
    return byName.value(name.toString());
}
