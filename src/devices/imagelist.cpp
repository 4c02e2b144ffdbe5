#include "imagelist.h"

#include <QJsonObject>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

const char *const Addresses[] = {"src", "raw", "thumbnail"};

// The values kept of each image: its metadata's, then its addresses.
qsizetype fieldsPerImage()
{
    return ImageList::metadataKeys().size() + qsizetype(std::size(Addresses));
}

// The slice of `all` that ends at `ends[index]`.
QByteArrayView slice(const QByteArray &all, const QList<qsizetype> &ends, qsizetype index)
{
    const qsizetype start = index > 0 ? ends.at(index - 1) : 0;
    return QByteArrayView(all).sliced(start, ends.at(index) - start);
}

// A number as the pages' script writes it (String(n)): the shortest digits
// that read back as the same number, in plain notation from 1e-6 up to 1e21
// and in exponent notation beyond.
QByteArray scriptNumberText(double number)
{
    if (number == 0)
        return "0";
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(number),
                                       std::chars_format::scientific);
    // "d.ddde+xx": the digits, and where the point goes.
    const QByteArrayView shortest(buffer, written.ptr - buffer);
    const qsizetype e = shortest.indexOf('e');
    QByteArray digits = shortest.first(1).toByteArray();
    if (e > 1)
        digits += shortest.sliced(2, e - 2);
    const int exponent = shortest.sliced(e + 1).toInt();
    const qsizetype k = digits.size();
    const qsizetype n = exponent + 1;
    QByteArray text = number < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        text += digits + QByteArray(n - k, '0');
    } else if (0 < n && n <= 21) {
        text += digits.first(n) + '.' + digits.sliced(n);
    } else if (-6 < n && n <= 0) {
        text += "0." + QByteArray(-n, '0') + digits;
    } else {
        text += digits.first(1);
        if (k > 1)
            text += '.' + digits.sliced(1);
        text += 'e' + QByteArray(n - 1 < 0 ? "-" : "+") + QByteArray::number(std::abs(n - 1));
    }
    return text;
}

// A number's text in the list: a whole number within qint64 by its digits,
// which a double would round (9007199254740993), any other as the script
// writes it.
QByteArray numberText(const QJsonValue &value)
{
    // toInteger() gives its default only for a number that is not whole or
    // not within qint64.
    const qint64 whole = value.toInteger(0);
    if (whole != 0 || value.toInteger(1) == 0)
        return QByteArray::number(whole);
    return scriptNumberText(value.toDouble());
}

// An address the page loads a picture from, or an id that goes back to the
// device: none unless it is text, and of a length such a text has.
QByteArray boundedText(const QJsonValue &value)
{
    if (!value.isString())
        return QByteArray();
    const QString text = value.toString();
    return text.size() > ImageList::MaxText ? QByteArray() : text.toUtf8();
}

QByteArray idText(const QJsonValue &uuid)
{
    return uuid.isDouble() ? numberText(uuid) : boundedText(uuid);
}

// A value's text in the list's buffer.
QByteArray textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toUtf8();
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? "1" : "";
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

QString ImageList::idOf(const QJsonValue &uuid)
{
    return QString::fromUtf8(idText(uuid));
}

void ImageList::Builder::append(QJsonValue::Type kind, const QByteArray &text)
{
    m_elements.kinds.append(quint8(kind));
    m_elements.texts += text;
    m_elements.ends.append(m_elements.texts.size());
}

void ImageList::Builder::add(const QJsonValue &item)
{
    const QJsonObject element = item.toObject();
    const QJsonObject metadata = element.value(QLatin1String("metadata")).toObject();
    const QStringList &keys = metadataKeys();
    // The id first, as its key: the one text the page selects, asks for and
    // reports the image by, whatever its kind in the answer.
    // A number keeps its kind: it goes back to the device as a number.
    const QJsonValue uuid = metadata.value(keys.first());
    if (uuid.isUndefined())
        append(QJsonValue::Undefined, QByteArray());
    else
        append(uuid.isDouble() ? QJsonValue::Double : QJsonValue::String, idText(uuid));
    for (qsizetype field = 1; field < keys.size(); ++field) {
        // Each is a line of text or a number: a list or an object there is
        // none, not a tree to rebuild for every cell that shows it.
        const QJsonValue value = metadata.value(keys.at(field));
        const bool scalar = !value.isArray() && !value.isObject();
        append(scalar ? value.type() : QJsonValue::Undefined,
               scalar ? textOf(value) : QByteArray());
    }
    for (const char *address : Addresses)
        append(QJsonValue::String, boundedText(element.value(QLatin1String(address))));
}

ImageList::Elements ImageList::Builder::finish()
{
    Elements elements = std::move(m_elements);
    m_elements = Elements();
    elements.texts.squeeze();
    elements.kinds.squeeze();
    elements.ends.squeeze();
    // The lookups by id: a sorted index costs the list a few bytes an image
    // where a hash of texts costs it a hundred.
    const qsizetype fields = fieldsPerImage();
    const auto idAt = [&elements, fields](int image) {
        return slice(elements.texts, elements.ends, image * fields);
    };
    const qsizetype count = elements.ends.size() / fields;
    for (qsizetype i = 0; i < count; ++i) {
        if (!idAt(int(i)).isEmpty())
            elements.byUuid.append(int(i));
    }
    std::stable_sort(elements.byUuid.begin(), elements.byUuid.end(),
                     [&idAt](int a, int b) { return idAt(a) < idAt(b); });
    return elements;
}

ImageList::ImageList(Elements elements, QObject *parent)
    : QObject(parent)
    , m_elements(std::move(elements))
{
}

int ImageList::length() const
{
    return int(m_elements.ends.size() / fieldsPerImage());
}

QByteArrayView ImageList::uuidAt(qsizetype index) const
{
    return slice(m_elements.texts, m_elements.ends, index * fieldsPerImage());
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
    if (m_elements.kinds.at(index * fieldsPerImage()) != QJsonValue::Undefined)
        metadata.insert(keys.first(), QString::fromUtf8(uuidAt(index)));
    for (qsizetype field = 1; field < keys.size(); ++field) {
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

QByteArrayView ImageList::idAt(qsizetype index) const
{
    return uuidAt(index);
}

QJsonValue ImageList::listedIdAt(qsizetype index) const
{
    const QByteArrayView id = uuidAt(index);
    if (id.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    if (m_elements.kinds.at(index * fieldsPerImage()) != QJsonValue::Double)
        return QString::fromUtf8(id);
    // The key of a whole number within qint64 is its digits, read back by
    // value; any other number's reads back as the same double.
    bool whole = false;
    const qint64 integer = id.toLongLong(&whole);
    return whole ? QJsonValue(integer) : QJsonValue(id.toDouble());
}

QString ImageList::textAt(qsizetype index, Field field) const
{
    return QString::fromUtf8(viewAt(index, field));
}

QByteArrayView ImageList::viewAt(qsizetype index, Field field) const
{
    const qsizetype at = index * fieldsPerImage()
        + (field == Field::Raw ? metadataKeys().size() + 1 : qsizetype(field));
    return slice(m_elements.texts, m_elements.ends, at);
}

QVariant ImageList::fileSizeAt(qsizetype index) const
{
    return valueAt(index, qsizetype(Field::FileSize));
}

std::pair<qsizetype, qsizetype> ImageList::positionsOf(QByteArrayView id) const
{
    if (id.isEmpty())
        return {0, 0};
    const auto less = [this](int position, QByteArrayView wanted) {
        return uuidAt(position) < wanted;
    };
    const auto first
        = std::lower_bound(m_elements.byUuid.cbegin(), m_elements.byUuid.cend(), id, less);
    auto last = first;
    while (last != m_elements.byUuid.cend() && uuidAt(*last) == id)
        ++last;
    return {first - m_elements.byUuid.cbegin(), last - m_elements.byUuid.cbegin()};
}

int ImageList::byIdAt(qsizetype rank) const
{
    return m_elements.byUuid.at(rank);
}

qsizetype ImageList::withId() const
{
    return m_elements.byUuid.size();
}
