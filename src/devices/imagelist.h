#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A device's image list as the gallery holds it: the elements of its
// answer, read and bounded off the GUI thread, handed to the page whole.
// The list may hold tens of thousands of images; the page converts to
// script records only those it reads (the cells in view, the image shown,
// a selection), so an image list of any length reaches the grid at once.
class ImageList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int length READ length CONSTANT)

public:
    // What the reading thread makes of the answer's list.
    struct Elements
    {
        QJsonArray list;
        // The position of each image by its id, the first where two share
        // one.
        QHash<QString, int> positions;
    };
    static Elements elementsOf(const QJsonArray &list);

    explicit ImageList(Elements elements = {}, QObject *parent = nullptr);

    int length() const { return int(m_elements.list.size()); }

    // The record at `index`, as the device listed it: {metadata, src, raw,
    // thumbnail}, the metadata an empty object where the device gave none,
    // and the addresses empty text unless they are text; null outside the
    // list.
    Q_INVOKABLE QVariant get(int index) const;
    // The position of the image whose metadata's "uuid" is `uuid` (as
    // text), or -1.
    Q_INVOKABLE int indexOf(const QString &uuid) const;
    // The ids of the images, in list order ("" for one without).
    Q_INVOKABLE QStringList uuids() const;

private:
    Elements m_elements;
};
