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
// A picture is bounded by what its header declares before any of it is
// decoded: a decoder's buffers follow the declared size, not the bytes sent,
// so a few kilobytes could otherwise ask for gigabytes; and a JPEG's work
// follows the number of its scans, so a few megabytes of them could
// otherwise hold a decoder for minutes. Decoding runs on a few threads of the
// provider's own, so that many cells of hostile pictures cannot add up
// either, and the full view has a thread of its own, so that it never waits
// behind the thumbnails. A cancelled picture stops decoding at its next read
// of the bytes, and so does every picture once the application quits, so
// that nothing holds the program after its window has closed.
class DevicePictureProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *Name = "devicepictures";
    // A picture decoded to a requested size is a thumbnail; one without is
    // the full view. Both are far above what a device's pictures weigh.
    static constexpr qint64 MaxThumbnailBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;
    // The most pixels a picture may declare: 8192 by 8192, so that a 61 MP
    // full-frame sensor's pictures still show.
    static constexpr qint64 MaxPicturePixels = qint64(8192) * 8192;
    // The most samples (pixels times colour components) a JPEG may declare.
    // A progressive JPEG keeps all its coefficients while it decodes, 2
    // bytes a sample whatever size it is decoded at: three full colour planes
    // at the pixel bound cost about 400 MB of working memory, and a full view
    // 256 MB more for its pixels. A four-component (CMYK) picture may so
    // declare three quarters of the pixels.
    static constexpr qint64 MaxPictureSamples = MaxPicturePixels * 3;
    // The most scans a JPEG may hold. Each scan walks every block of the
    // picture again, however few bytes it has: 20,000 of them in 2 MB took
    // two minutes. Progressive encoders write about 10; 100 at 8192 by 8192
    // cost about five seconds.
    static constexpr int MaxPictureScans = 100;
    // The largest image a decoder may allocate, in MB: a full view at the
    // bound, 4 bytes a pixel. Qt keeps one limit for the whole process.
    static constexpr int DecodeAllocationLimitMb = int(MaxPicturePixels * 4 / (1024 * 1024));
    // Thumbnails decoded at one time, whatever the number of cells asking,
    // and full views beside them.
    static constexpr int DecodeThreads = 2;
    static constexpr int FullViewDecodeThreads = 1;

    DevicePictureProvider();
    ~DevicePictureProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    // Pictures being decoded at this moment, on either pool.
    int decodesUnderWay() const;
    // Decodes that a cancel stopped before the decoder had read all of
    // their bytes.
    int decodesStoppedEarly() const;

    struct Decoders;

private:
    // Shared with the responses: the engine may delete the provider while a
    // response still waits for its picture, and the pools must outlive both.
    std::shared_ptr<Decoders> m_decoders;
};
