#include "imagelist.h"

#include <QJsonObject>

namespace {

QString uuidOf(const QJsonObject &element)
{
    const QJsonValue uuid
        = element.value(QLatin1String("metadata")).toObject().value(QLatin1String("uuid"));
    if (uuid.isString())
        return uuid.toString();
    return uuid.isDouble() ? QString::number(uuid.toDouble()) : QString();
}

} // namespace

ImageList::Elements ImageList::elementsOf(const QJsonArray &list)
{
    Elements elements;
    elements.list = list;
    elements.positions.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString uuid = uuidOf(list.at(i).toObject());
        if (!uuid.isEmpty() && !elements.positions.contains(uuid))
            elements.positions.insert(uuid, int(i));
    }
    return elements;
}

ImageList::ImageList(Elements elements, QObject *parent)
    : QObject(parent)
    , m_elements(std::move(elements))
{
}

QVariant ImageList::get(int index) const
{
    if (index < 0 || index >= length())
        return QVariant::fromValue(nullptr);
    const QJsonObject element = m_elements.list.at(index).toObject();
    const auto text = [&element](QLatin1String key) {
        const QJsonValue value = element.value(key);
        return value.isString() ? value.toString() : QString();
    };
    return QVariantMap {
        {QStringLiteral("metadata"),
         element.value(QLatin1String("metadata")).toObject().toVariantMap()},
        {QStringLiteral("src"), text(QLatin1String("src"))},
        {QStringLiteral("raw"), text(QLatin1String("raw"))},
        {QStringLiteral("thumbnail"), text(QLatin1String("thumbnail"))},
    };
}

int ImageList::indexOf(const QString &uuid) const
{
    return m_elements.positions.value(uuid, -1);
}

QStringList ImageList::uuids() const
{
    QStringList all;
    all.reserve(m_elements.list.size());
    for (const QJsonValue &element : m_elements.list)
        all.append(uuidOf(element.toObject()));
    return all;
}
