#pragma once

#include <QQuickAsyncImageProvider>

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
class DevicePictureProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *Name = "devicepictures";
    // A picture decoded to a requested size is a thumbnail; one without is
    // the full view. Both are far above what a device's pictures weigh.
    static constexpr qint64 MaxThumbnailBytes = 16 * 1024 * 1024;
    static constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;
};
