// Feeds arbitrary bytes to the gallery's picture decoder, as a device's
// picture would reach it, as a thumbnail and as the full view, and checks
// what comes out against the bounds, and that libjpeg and libpng are freed
// whatever ends the decode. The budget is scaled down so that each input
// costs at most a tenth of a second a decode.
#include "core/timing.h"
#include "devices/picturedecoder.h"

#include "fuzzcheck.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool scaled = [] {
        Timing::setScale(0.01);
        return true;
    }();
    check(scaled);
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const QSize thumbnail(64, 48);
    for (const QSize &requested : {thumbnail, QSize()}) {
        const PictureDecoder::Result result
            = PictureDecoder::decode(input, requested, [] { return true; });
        check(result.image.isNull() != result.error.isEmpty());
        check(!result.stoppedUnwanted);
        check(PictureDecoder::liveDecompressors() == 0);
        if (result.image.isNull())
            continue;
        check(qint64(result.image.width()) * result.image.height() <= PictureDecoder::MaxPixels);
        if (requested.isValid())
            check(result.image.width() <= thumbnail.width()
                  && result.image.height() <= thumbnail.height());
    }
    return 0;
}
