#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// A device's image list as the gallery holds it: made off the GUI thread
// from the answer's list, handed to the page whole. The list may hold tens
// of thousands of images, so each is kept as compactly as the page needs
// it: of its record ({metadata, src, raw, thumbnail}) only the values the
// gallery reads (the metadata's metadataKeys() and the three addresses), each
// a kind and a text in one buffer the whole list shares, rather than an
// object of its own; the page converts to script records only those it
// reads (the cells in view, the image shown, a selection).
class ImageList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int length READ length CONSTANT)

public:
    // The metadata values the gallery reads: the image's id, which goes back
    // to the device, the cell's and the viewer's texts, and what a download
    // names and checks.
    static const QStringList &metadataKeys();

    // A picture address or an id longer than this is none: a device has no
    // use for one, and each costs the page a stall where it is drawn or sent.
    static constexpr qsizetype MaxText = 4096;

    // What the reading thread makes of the answer's list.
    struct Elements
    {
        // For each image, the metadata values of metadataKeys() and then
        // its three addresses: each one's kind (QJsonValue::Type) and where
        // its text ends in `texts` (UTF-8; a number as its shortest text; a
        // list or an object is none, Undefined). The id, first, is kept as the
        // text the page keys the image by (idOf()), Undefined where the
        // metadata has none.
        QByteArray texts;
        QList<quint8> kinds;
        QList<qsizetype> ends;
        // The positions of the images that have an id, ordered by id and
        // then by position: the first of an id is where it is found.
        QList<int> byUuid;
    };

    // Makes the Elements of a list one image at a time, as the reader
    // hands them over, so that no whole document of the list is held.
    class Builder
    {
    public:
        void add(const QJsonValue &item);
        Elements finish();

    private:
        void append(QJsonValue::Type kind, const QByteArray &text);

        Elements m_elements;
    };

    // The text an image is known by on the page, in the selection, in the
    // requests and in the reports: a text id as it came, a number by its
    // shortest exact text (a whole number within qint64 by its digits,
    // 1700000001; any other as the pages' script writes it, 0.1); "" for
    // none: another kind, or a text longer than MaxText.
    static QString idOf(const QJsonValue &uuid);

    explicit ImageList(Elements elements = {}, QObject *parent = nullptr);

    int length() const;

    // The record at `index`, as the device listed it: {metadata, src, raw,
    // thumbnail}, the metadata holding those of metadataKeys() the device
    // gave (none where it gave no object), its "uuid" as idOf() gives it,
    // and the addresses empty text unless they are text of at most MaxText
    // characters; null outside the list.
    Q_INVOKABLE QVariant get(int index) const;
    // The position of the image whose metadata's "uuid" is `uuid` (as
    // text), or -1.
    Q_INVOKABLE int indexOf(const QString &uuid) const;
    // The ids of the images, in list order ("" for one without).
    Q_INVOKABLE QStringList uuids() const;

    // For the work on a whole selection, which runs on ids and positions,
    // never on a record per image.
    enum class Field { FileName = 1, FileSize = 2, Raw = -1 };
    // The key of the image at `index` (as idOf() gives it; empty for none).
    QByteArrayView idAt(qsizetype index) const;
    // The image's id as the device listed it, for a request: a number as a
    // number (a whole one within qint64 exactly), a text as text; undefined
    // for none.
    QJsonValue listedIdAt(qsizetype index) const;
    QString textAt(qsizetype index, Field field) const;
    // The same as UTF-8, in the list's own buffer.
    QByteArrayView viewAt(qsizetype index, Field field) const;
    QVariant fileSizeAt(qsizetype index) const;
    // The ranks, in id order, of the images whose key is `id`: [first,
    // last); byIdAt() gives the position of each.
    std::pair<qsizetype, qsizetype> positionsOf(QByteArrayView id) const;
    int byIdAt(qsizetype rank) const;
    // How many images have an id.
    qsizetype withId() const;
    // What the list holds, shared (for a copy of the list that outlives it).
    const Elements &elements() const { return m_elements; }

private:
    QByteArrayView uuidAt(qsizetype index) const;
    // The value of field `field` of the image at `index`.
    QVariant valueAt(qsizetype index, qsizetype field) const;

    Elements m_elements;
};
