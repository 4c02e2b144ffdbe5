#pragma once

#include <QQuickAsyncImageProvider>

#include <memory>

class QThreadPool;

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
// A picture is bounded by the size its header declares before any of it is
// decoded: a decoder's buffers follow that size, not the bytes sent, so a few
// kilobytes could otherwise ask for gigabytes. Decoding runs on a few threads
// of the provider's own, so that many cells of hostile pictures cannot add
// up either.
class DevicePictureProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *Name = "devicepictures";
    // A picture decoded to a requested size is a thumbnail; one without is
    // the full view. Both are far above what a device's pictures weigh.
    static constexpr qint64 MaxThumbnailBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;
    // The most pixels a picture may declare: 8192 by 8192, so that a 61 MP
    // full-frame sensor's pictures still show. A progressive JPEG keeps all
    // its coefficients while it decodes, up to 6 bytes a pixel (three full
    // colour planes) whatever size it is decoded at, so one picture at the
    // bound costs about 400 MB of working memory, and a full view 256 MB
    // more for its pixels.
    static constexpr qint64 MaxPicturePixels = qint64(8192) * 8192;
    // The largest image a decoder may allocate, in MB: a full view at the
    // bound, 4 bytes a pixel. Qt keeps one limit for the whole process.
    static constexpr int DecodeAllocationLimitMb = int(MaxPicturePixels * 4 / (1024 * 1024));
    // Pictures decoded at one time, whatever the number of cells asking.
    static constexpr int DecodeThreads = 2;

    DevicePictureProvider();
    ~DevicePictureProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

private:
    // Shared with the responses: the engine may delete the provider while a
    // response still waits for its picture, and the pool must outlive both.
    std::shared_ptr<QThreadPool> m_decoders;
};
