#include "imageselection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

ImageSelection::ImageSelection(QObject *parent)
    : QObject(parent)
{
}

void ImageSelection::setList(ImageList *list)
{
    if (m_list == list)
        return;
    m_list = list;
    reset();
    emit listChanged();
    touched();
}

void ImageSelection::reset()
{
    m_marked = QList<bool>(m_list ? m_list->length() : 0, false);
    m_keys = 0;
    m_count = 0;
    m_images = 0;
}

void ImageSelection::touched()
{
    ++m_revision;
    emit changed();
}

bool ImageSelection::contains(const QString &uuid) const
{
    if (!m_list)
        return false;
    const int index = m_list->indexOf(uuid);
    return index >= 0 && m_marked.at(index);
}

void ImageSelection::toggle(const QString &uuid)
{
    if (!m_list)
        return;
    const QByteArray id = uuid.toUtf8();
    const auto [first, last] = m_list->positionsOf(id);
    if (first == last)
        return;
    const bool mark = !m_marked.at(m_list->byIdAt(first));
    for (qsizetype rank = first; rank < last; ++rank)
        m_marked[m_list->byIdAt(rank)] = mark;
    m_keys += mark ? 1 : -1;
    m_images += int(mark ? last - first : first - last);
    m_count = m_keys;
    touched();
}

void ImageSelection::selectAll()
{
    if (!m_list)
        return;
    m_keys = 0;
    QByteArrayView previous;
    for (qsizetype rank = 0; rank < m_list->withId(); ++rank) {
        const int position = m_list->byIdAt(rank);
        m_marked[position] = true;
        const QByteArrayView id = m_list->idAt(position);
        if (rank == 0 || id != previous)
            ++m_keys;
        previous = id;
    }
    m_images = int(m_list->withId());
    m_count = m_images;
    touched();
}

void ImageSelection::clear()
{
    reset();
    touched();
}

QList<int> ImageSelection::positions() const
{
    QList<int> chosen;
    chosen.reserve(m_images);
    for (int i = 0; i < m_marked.size(); ++i) {
        if (m_marked.at(i))
            chosen.append(i);
    }
    return chosen;
}

QStringList ImageSelection::keys() const
{
    QStringList ids;
    QSet<QByteArrayView> seen;
    for (const int position : positions()) {
        const QByteArrayView id = m_list->idAt(position);
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(QString::fromUtf8(id));
        }
    }
    return ids;
}

QString ImageSelection::deletionBody() const
{
    QJsonArray ids;
    for (const int position : positions())
        ids.append(m_list->listedIdAt(position));
    return QString::fromUtf8(
        QJsonDocument(QJsonObject {{QStringLiteral("uuids"), ids}}).toJson(QJsonDocument::Compact));
}

namespace {

QString nameOf(const ImageList &list, qsizetype position)
{
    const QString name = list.textAt(position, ImageList::Field::FileName);
    return name.isEmpty() ? QString::fromUtf8(list.idAt(position)) : name;
}

} // namespace

QVariant ImageSelection::asked() const
{
    AskedImages asked;
    for (const int position : positions()) {
        asked.ids.append(m_list->idAt(position).toByteArray());
        asked.names.append(nameOf(*m_list, position));
    }
    return QVariant::fromValue(asked);
}

QVariant ImageSelection::askedOne(ImageList *list, const QString &uuid) const
{
    AskedImages asked;
    asked.ids.append(uuid.toUtf8());
    const int index = list ? list->indexOf(uuid) : -1;
    asked.names.append(index >= 0 ? nameOf(*list, index) : uuid);
    return QVariant::fromValue(asked);
}

QVariantMap ImageSelection::stillListed(const QVariant &asked, ImageList *listed, int max) const
{
    const AskedImages images = asked.value<AskedImages>();
    int count = 0;
    QStringList names;
    for (qsizetype i = 0; i < images.ids.size(); ++i) {
        const auto [first, last]
            = listed ? listed->positionsOf(images.ids.at(i)) : std::pair<qsizetype, qsizetype>();
        if (first == last)
            continue;
        ++count;
        if (names.size() <= max)
            names.append(images.names.at(i));
    }
    return {{QStringLiteral("count"), count}, {QStringLiteral("names"), names}};
}

std::pair<QString, QString> ImageSelection::splitAddress(const QString &address)
{
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {};
    qsizetype end = address.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype found = address.indexOf(c, scheme + 3);
        if (found >= 0 && found < end)
            end = found;
    }
    return {address.left(end), address.mid(end)};
}

QStringList ImageSelection::rawPrefixes() const
{
    QSet<QString> prefixes;
    for (const int position : positions()) {
        const QString prefix = splitAddress(m_list->textAt(position, ImageList::Field::Raw)).first;
        if (!prefix.isEmpty())
            prefixes.insert(prefix);
    }
    return prefixes.values();
}
