#pragma once

#include "imagelist.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The gallery's selection of images, by id: ticking an id ticks every image
// the device lists under it. It is kept beside the list, as a mark for each
// image, so that selecting, deleting or downloading tens of thousands of
// images costs the window a pass over ids, never a script record for each.
class ImageSelection : public QObject
{
    Q_OBJECT
    // The list the selection is of; another list starts an empty selection.
    Q_PROPERTY(ImageList *list READ list WRITE setList NOTIFY listChanged)
    // The number the page shows: the ids ticked one by one, or every image
    // with an id after selectAll() (images that share an id each count).
    Q_PROPERTY(int count READ count NOTIFY changed)
    // The images ticked, those that share an id each counted.
    Q_PROPERTY(int images READ images NOTIFY changed)
    // Grows with every change, for bindings that ask contains().
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit ImageSelection(QObject *parent = nullptr);

    ImageList *list() const { return m_list; }
    void setList(ImageList *list);
    int count() const { return m_count; }
    int images() const { return m_images; }
    int revision() const { return m_revision; }

    // `uuid` as the list keys it; an image without an id is never ticked.
    Q_INVOKABLE bool contains(const QString &uuid) const;
    Q_INVOKABLE void toggle(const QString &uuid);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clear();
    // The ids ticked, each once, in list order.
    Q_INVOKABLE QStringList keys() const;

    // Makes the bulk deletion of the images ticked now, off the GUI thread,
    // and calls `done(body, asked)` with it: the body {"uuids": [...]}, the
    // id of each image ticked, in list order, as the device listed it; and
    // what the deletion asked for, kept for its report (an opaque value the
    // page hands back to stillListed()). Never once the selection is gone.
    Q_INVOKABLE void prepareDeletion(const QJSValue &done);
    // Of the images `asked` named, those `listed` (the list read again) still
    // holds: {"count": how many, "names": the first `max` of their
    // names (the file name, or the id where there is none)}.
    Q_INVOKABLE QVariantMap stillListed(const QVariant &asked, ImageList *listed, int max) const;
    // `asked` for the one image `uuid` of `list`.
    Q_INVOKABLE QVariant askedOne(ImageList *list, const QString &uuid) const;

    // The "scheme://authority" starts of the ticked images' "raw"
    // addresses, each once: the page points each at the device.
    Q_INVOKABLE QStringList rawPrefixes() const;

    // The positions of the images ticked, in list order.
    QList<int> positions() const;
    // An address as its "scheme://authority" and the rest, as the page
    // parts it to point it at the device; two empty texts for one that
    // names no scheme.
    static std::pair<QByteArrayView, QByteArrayView> splitAddress(QByteArrayView address);

signals:
    void listChanged();
    void changed();

private:
    void reset();
    void touched();

    QPointer<ImageList> m_list;
    // A mark for each image of the list.
    QList<bool> m_marked;
    // The ids ticked.
    int m_keys = 0;
    int m_count = 0;
    int m_images = 0;
    int m_revision = 0;
};

// What a deletion asked for: the ids and the names of the images.
struct AskedImages
{
    QList<QByteArray> ids;
    QStringList names;
};
Q_DECLARE_METATYPE(AskedImages)
