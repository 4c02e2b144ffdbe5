#include "requesttable.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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

} // namespace

QList<RequestEntry> withSampleFields(QList<RequestEntry> entries)
{
    for (RequestEntry &entry : entries) {
        const QJsonDocument sample = QJsonDocument::fromJson(entry.sample);
        addFields(sample.isArray() ? QJsonValue(sample.array()) : QJsonValue(sample.object()), {},
                  entry.bounds, entry.bounds.fields);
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
