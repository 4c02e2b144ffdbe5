#include "requesttable.h"

#include <QHash>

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
