#pragma once

#include <QByteArray>
#include <QJsonArray>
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

    // What the reading thread makes of the answer's list.
    struct Elements
    {
        // For each image, the metadata values of metadataKeys() and then
        // its three addresses: each one's kind (QJsonValue::Type) and where
        // its text ends in `texts` (UTF-8; a number as its shortest text, a
        // list or an object as compact JSON).
        QByteArray texts;
        QList<quint8> kinds;
        QList<qsizetype> ends;
        // The images' ids as text (UTF-8, "" for one without), and where
        // each one ends.
        QByteArray uuids;
        QList<qsizetype> uuidEnds;
        // The positions of the images that have an id, ordered by id and
        // then by position: the first of an id is where it is found.
        QList<int> byUuid;
    };
    static Elements elementsOf(const QJsonArray &list);

    explicit ImageList(Elements elements = {}, QObject *parent = nullptr);

    int length() const { return int(m_elements.uuidEnds.size()); }

    // The record at `index`, as the device listed it: {metadata, src, raw,
    // thumbnail}, the metadata holding those of metadataKeys() the device
    // gave (none where it gave no object), and the addresses empty text
    // unless they are text; null outside the list.
    Q_INVOKABLE QVariant get(int index) const;
    // The position of the image whose metadata's "uuid" is `uuid` (as
    // text), or -1.
    Q_INVOKABLE int indexOf(const QString &uuid) const;
    // The ids of the images, in list order ("" for one without).
    Q_INVOKABLE QStringList uuids() const;

private:
    QByteArrayView uuidAt(qsizetype index) const;
    // The value of field `field` of the image at `index`.
    QVariant valueAt(qsizetype index, qsizetype field) const;

    Elements m_elements;
};
