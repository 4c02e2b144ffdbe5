/*
 * Keeps a tick mark for each image of an ImageList, by position, and the counts the page reads:
 * ids ticked, images ticked and a revision. toggle() and selectAll() walk the list's id-ordered
 * ranks (byIdAt) so that every image sharing an id gets the same mark, and contains(),
 * positions(), keys() and rawPrefixes() then read those marks. Each change ends in touched(), and
 * a new list drops all marks. prepareDeletion() builds a deletion request from the marks through
 * handOff(); askedOne() and stillListed() compare what a deletion asked for with a list read
 * again.
 */
#include "imageselection.h"

#include "handoff.h"

#include <QJSEngine>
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
    // The same list keeps its marks and emits nothing; any other list, null included, drops them
    // all.
    if (m_list == list)
        return;
    m_list = list;
    reset();
    emit listChanged();
    touched();
}

void ImageSelection::reset()
{
    // One false mark per image; a null list leaves no marks, so positions() and keys() then return
    // empty lists.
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
    // toggle() marks every image of an id alike, so the mark at the one position indexOf() gives
    // stands for the whole id.
    return index >= 0 && m_marked.at(index);
}

void ImageSelection::toggle(const QString &uuid)
{
    if (!m_list)
        return;
    const QByteArray id = uuid.toUtf8();
    const auto [first, last] = m_list->positionsOf(id);
    // An id the list doesn't hold gives an empty rank range and changes nothing.
    if (first == last)
        return;
    // The first image's mark decides for all of them: an id with three unticked images gives mark
    // true, m_keys + 1 and m_images + 3, and a second toggle takes both back.
    const bool mark = !m_marked.at(m_list->byIdAt(first));
    for (qsizetype rank = first; rank < last; ++rank)
        m_marked[m_list->byIdAt(rank)] = mark;
    m_keys += mark ? 1 : -1;
    m_images += int(mark ? last - first : first - last);
    // After selectAll() the count was the images; any toggle makes it the number of ids again.
    m_count = m_keys;
    touched();
}

void ImageSelection::selectAll()
{
    if (!m_list)
        return;
    m_keys = 0;
    QByteArrayView previous;
    // Ranks run in id order, so images sharing an id are adjacent: ids a, a, b give three marks,
    // m_keys 2, and m_images and m_count 3.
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
    // The views point into the list's buffers; each id keeps the place of its first ticked
    // position.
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

namespace {

QString nameOf(const ImageList &list, qsizetype position)
{
    const QString name = list.textAt(position, ImageList::Field::FileName);
    return name.isEmpty() ? QString::fromUtf8(list.idAt(position)) : name;
}

struct Deletion
{
    QString body;
    AskedImages asked;
};

} // namespace

void ImageSelection::prepareDeletion(const QJSValue &done)
{
    if (!m_list)
        return;
    // The list's buffers are shared, not copied, and never written again:
    // the work reads them as they were when the user asked.
    handOff(
        QThreadPool::globalInstance(), this,
        [elements = m_list->elements(), positions = positions()] {
            const ImageList list(elements);
            Deletion deletion;
            QJsonArray ids;
            for (const int position : positions) {
                ids.append(list.listedIdAt(position));
                // One entry per image, so an id shared by several images is asked for, and counted
                // by stillListed(), once for each.
                deletion.asked.ids.append(list.idAt(position).toByteArray());
                deletion.asked.names.append(nameOf(list, position));
            }
            deletion.body
                = QString::fromUtf8(QJsonDocument(QJsonObject {{QStringLiteral("uuids"), ids}})
                                        .toJson(QJsonDocument::Compact));
            return deletion;
        },
        [this, done](const Deletion &deletion) {
            QJSEngine *engine = qjsEngine(this);
            // Without a script engine for this object, or with a done that can't be called, the
            // result is dropped.
            if (!engine || !done.isCallable())
                return;
            QJSValue(done).call({QJSValue(deletion.body),
                                 engine->toScriptValue(QVariant::fromValue(deletion.asked))});
        });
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
        // count grows past max: with max 3 and five entries still listed, the map holds count 5
        // and three names.
        if (names.size() < max)
            names.append(images.names.at(i));
    }
    return {{QStringLiteral("count"), count}, {QStringLiteral("names"), names}};
}

std::pair<QByteArrayView, QByteArrayView> ImageSelection::splitAddress(QByteArrayView address)
{
    const qsizetype scheme = address.indexOf("://");
    if (scheme < 0)
        return {};
    qsizetype end = address.size();
    for (const char c : {'/', '?', '#'}) {
        const qsizetype found = address.indexOf(c, scheme + 3);
        if (found >= 0 && found < end)
            end = found;
    }
    return {address.first(end), address.sliced(end)};
}

QStringList ImageSelection::rawPrefixes() const
{
    // Most lists name one host: a set of the few starts, looked up without
    // a copy of each.
    QSet<QByteArray> seen;
    QStringList prefixes;
    for (const int position : positions()) {
        const QByteArrayView prefix
            = splitAddress(m_list->viewAt(position, ImageList::Field::Raw)).first;
        if (prefix.isEmpty()
            || seen.contains(QByteArray::fromRawData(prefix.data(), prefix.size())))
            continue;
        seen.insert(prefix.toByteArray());
        prefixes.append(QString::fromUtf8(prefix));
    }
    return prefixes;
}
