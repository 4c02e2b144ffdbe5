#pragma once

#include <QQuickAsyncImageProvider>

#include <memory>

// The gallery's pictures (thumbnails and the full view), fetched through the
// device client and decoded away from the GUI thread. The page names the
// device whose gallery is open and the picture's address:
//     image://devicepictures/<device address>/<picture address, URI-encoded>
// and a picture whose address names another host is not fetched. Each
// picture is a request of its own, with the pages' time-out and stall bound
// and a cap on its size, so one broken or slow picture never holds the
// others; a picture the view no longer needs is aborted, its connection
// closed. A requested size (an Image's sourceSize) is the size it is decoded
// at, its aspect ratio kept and never enlarged.
//
// The pictures being fetched and waiting for their decode hold at most
// MaxHeldBytes together, in the whole program, whatever the number of cells:
// the thumbnails MaxThumbnailsHeldBytes, and the full views room of their
// own beside them, so that the picture the user opens is fetched at once,
// whatever the thumbnails hold. A fetch starts once its cap fits beside the
// others of its kind (its length, once the device gives it, then takes the
// cap's place), in the order the views ask. A picture whose fetch waits is
// still loading, and a cancelled one leaves the queue.
//
// Decoding (see PictureDecoder, which bounds each picture) runs on a few
// threads of the provider's own, so that many cells of hostile pictures
// cannot add up, and the full view has a thread of its own, so that it never
// waits behind the thumbnails. A cancelled picture stops decoding at the
// decoder's next step, and so does every picture once the application quits,
// so that nothing holds the program after its window has closed.
class DevicePictureProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *Name = "devicepictures";
    // A picture decoded to a requested size is a thumbnail; one without is
    // the full view. Both are far above what a device's pictures weigh.
    static constexpr qint64 MaxThumbnailBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;
    // Thumbnails decoded at one time, whatever the number of cells asking,
    // and full views beside them.
    static constexpr int DecodeThreads = 2;
    static constexpr int FullViewDecodeThreads = 1;
    // The bytes of the thumbnails fetched or waiting for a decode: six at
    // their cap, or hundreds of a device's usual pictures once their lengths
    // are known, fetched while others decode: 96 MiB.
    static constexpr qint64 MaxThumbnailsHeldBytes = 6 * MaxThumbnailBytes;
    // And of the full views: one at its cap, which thumbnails never take.
    static constexpr qint64 MaxFullViewsHeldBytes = MaxPictureBytes;
    // Of all the pictures: 160 MiB.
    static constexpr qint64 MaxHeldBytes = MaxThumbnailsHeldBytes + MaxFullViewsHeldBytes;

    DevicePictureProvider();
    ~DevicePictureProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    // The bytes the pictures hold against MaxHeldBytes now, and the most
    // they have held.
    static qint64 heldBytes();
    static qint64 heldBytesPeak();

    // Pictures being decoded at this moment, on either pool.
    int decodesUnderWay() const;
    // Decodes that a cancel stopped before their end.
    int decodesStoppedEarly() const;
    // Decodes left to the end of the process, once the application quits.
    int decodesHeldForQuit() const;

    struct Decoders;

private:
    // Shared with the responses: the engine may delete the provider while a
    // response still waits for its picture, and the pools must outlive both.
    std::shared_ptr<Decoders> m_decoders;
};
