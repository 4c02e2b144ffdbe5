#include "imagelist.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <algorithm>
#include <iterator>

namespace {

const char *const Addresses[] = {"src", "raw", "thumbnail"};

// The values kept of each image: its metadata's, then its addresses.
qsizetype fieldsPerImage()
{
    return ImageList::metadataKeys().size() + qsizetype(std::size(Addresses));
}

QString uuidOf(const QJsonObject &metadata)
{
    const QJsonValue uuid = metadata.value(QLatin1String("uuid"));
    if (uuid.isString())
        return uuid.toString();
    return uuid.isDouble() ? QString::number(uuid.toDouble()) : QString();
}

// The slice of `all` that ends at `ends[index]`.
QByteArrayView slice(const QByteArray &all, const QList<qsizetype> &ends, qsizetype index)
{
    const qsizetype start = index > 0 ? ends.at(index - 1) : 0;
    return QByteArrayView(all).sliced(start, ends.at(index) - start);
}

// A value's text in the list's buffer.
QByteArray textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toUtf8();
    case QJsonValue::Double:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? "1" : "";
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    default:
        return QByteArray();
    }
}

} // namespace

const QStringList &ImageList::metadataKeys()
{
    static const QStringList keys {
        QStringLiteral("uuid"),     QStringLiteral("filename"), QStringLiteral("filesize"),
        QStringLiteral("frame"),    QStringLiteral("xbinning"), QStringLiteral("ybinning"),
        QStringLiteral("date-obs"), QStringLiteral("filter"),   QStringLiteral("exptime"),
        QStringLiteral("ccd-temp"),
    };
    return keys;
}

ImageList::Elements ImageList::elementsOf(const QJsonArray &list)
{
    Elements elements;
    elements.kinds.reserve(list.size() * fieldsPerImage());
    elements.ends.reserve(list.size() * fieldsPerImage());
    elements.uuidEnds.reserve(list.size());
    const auto add = [&elements](const QJsonValue &value) {
        elements.kinds.append(quint8(value.type()));
        elements.texts += textOf(value);
        elements.ends.append(elements.texts.size());
    };
    for (const QJsonValue &item : list) {
        const QJsonObject element = item.toObject();
        const QJsonObject metadata = element.value(QLatin1String("metadata")).toObject();
        for (const QString &key : metadataKeys())
            add(metadata.value(key));
        for (const char *address : Addresses) {
            const QJsonValue value = element.value(QLatin1String(address));
            add(value.isString() ? value : QJsonValue(QString()));
        }
        elements.uuids += uuidOf(metadata).toUtf8();
        elements.uuidEnds.append(elements.uuids.size());
    }
    elements.texts.squeeze();
    elements.uuids.squeeze();
    // The lookups by id: a sorted index costs the list a few bytes an image
    // where a hash of texts costs it a hundred.
    for (qsizetype i = 0; i < elements.uuidEnds.size(); ++i) {
        if (!slice(elements.uuids, elements.uuidEnds, i).isEmpty())
            elements.byUuid.append(int(i));
    }
    std::stable_sort(elements.byUuid.begin(), elements.byUuid.end(), [&elements](int a, int b) {
        return slice(elements.uuids, elements.uuidEnds, a)
            < slice(elements.uuids, elements.uuidEnds, b);
    });
    return elements;
}

ImageList::ImageList(Elements elements, QObject *parent)
    : QObject(parent)
    , m_elements(std::move(elements))
{
}

QByteArrayView ImageList::uuidAt(qsizetype index) const
{
    return slice(m_elements.uuids, m_elements.uuidEnds, index);
}

QVariant ImageList::valueAt(qsizetype index, qsizetype field) const
{
    const qsizetype at = index * fieldsPerImage() + field;
    const QByteArrayView text = slice(m_elements.texts, m_elements.ends, at);
    switch (QJsonValue::Type(m_elements.kinds.at(at))) {
    case QJsonValue::String:
        return QString::fromUtf8(text);
    case QJsonValue::Double:
        // As the JSON classes give it: a whole number as an integer.
        return QJsonValue(text.toDouble()).toVariant();
    case QJsonValue::Bool:
        return !text.isEmpty();
    case QJsonValue::Null:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Array:
        return QJsonDocument::fromJson(text.toByteArray()).array().toVariantList();
    case QJsonValue::Object:
        return QJsonDocument::fromJson(text.toByteArray()).object().toVariantMap();
    default:
        return QVariant();
    }
}

QVariant ImageList::get(int index) const
{
    if (index < 0 || index >= length())
        return QVariant::fromValue(nullptr);
    const QStringList &keys = metadataKeys();
    QVariantMap metadata;
    for (qsizetype field = 0; field < keys.size(); ++field) {
        const QVariant value = valueAt(index, field);
        if (value.isValid())
            metadata.insert(keys.at(field), value);
    }
    QVariantMap record {{QStringLiteral("metadata"), metadata}};
    for (qsizetype n = 0; n < qsizetype(std::size(Addresses)); ++n)
        record.insert(QLatin1String(Addresses[n]), valueAt(index, keys.size() + n));
    return record;
}

int ImageList::indexOf(const QString &uuid) const
{
    const QByteArray wanted = uuid.toUtf8();
    if (wanted.isEmpty())
        return -1;
    const auto found = std::lower_bound(
        m_elements.byUuid.cbegin(), m_elements.byUuid.cend(), wanted,
        [this](int position, const QByteArray &id) { return uuidAt(position) < id; });
    return found != m_elements.byUuid.cend() && uuidAt(*found) == wanted ? *found : -1;
}

QStringList ImageList::uuids() const
{
    QStringList all;
    all.reserve(length());
    for (qsizetype i = 0; i < length(); ++i)
        all.append(QString::fromUtf8(uuidAt(i)));
    return all;
}
