#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Decodes a device's picture, bounded in memory and time whatever its bytes.
// Only formats whose costs are bounded and tested here are decoded: JPEG,
// read through libjpeg with its scans counted by libjpeg itself, and PNG,
// read through libpng, which sees only the chunks that draw the picture.
// Anything else is refused, even where an installed image plugin could read
// it.
//
// A picture is bounded by what its header declares before any of it is
// decoded: a decoder's buffers follow the declared size, not the bytes sent,
// so a few kilobytes could otherwise ask for gigabytes. A decode stops when
// its thread has spent its budget of processor time, when it has read more
// scans than the bound, or as soon as it is no longer wanted; each is asked
// at every step of the decoder (every read and every row, the scaling of a
// thumbnail included), so no layout of the bytes gets round them. No
// failure inside a decode, an allocation's included, leaves it other than as
// an error text.
namespace PictureDecoder {

// The most pixels a picture may declare: 8192 by 8192, so that a 61 MP
// full-frame sensor's pictures still show. A full view at the bound holds
// 256 MB of pixels, 4 bytes each, whatever the format and depth. A thumbnail
// is scaled as the rows arrive: a PNG's costs a few of its rows (2 MB at the
// widest), an interlaced PNG's the whole picture at 8 bits a sample while
// its passes fill it (256 MB at the bound), a JPEG's at most the
// coefficients below.
constexpr qint64 MaxPixels = qint64(8192) * 8192;
// The longest side a picture may declare, as JPEG itself cannot pass: a PNG
// is read a row at a time, and a row of 67 megapixels would cost what a
// whole picture does.
constexpr int MaxSide = 65535;
// The most samples (pixels times colour components) a JPEG may declare. A
// progressive JPEG keeps all its coefficients while it decodes, 2 bytes a
// sample whatever size it is decoded at: three full colour planes at the
// pixel bound cost 384 MB of working memory. A four-component (CMYK) picture
// may so declare three quarters of the pixels.
constexpr qint64 MaxSamples = MaxPixels * 3;
// The most scans libjpeg may read of a JPEG. Each walks every block of the
// picture again, however few bytes it has: 20,000 of them in 2 MB took two
// minutes. Progressive encoders write about 10.
constexpr int MaxScans = 100;
// The processor time a decode may spend on its thread, in ms (scaled in
// tests). On a desktop core, at the bounds, 100 Huffman-coded scans cost
// about 5 s and 100 arithmetic-coded ones about 10 s, decoded from a few
// kilobytes; the budget ends whatever would take longer. A 61 MP camera's
// progressive JPEG takes about 2 s in the full view, a full 8192 by 8192 PNG
// under 2 s, and their thumbnails half that.
constexpr int BudgetMs = 10000;

struct Result
{
    QImage image;
    QString error; // empty when `image` holds the picture
    // A check found the decode no longer wanted and stopped it.
    bool stoppedUnwanted = false;
    // What the decoder warned about the picture, in one line; empty for none.
    QString warning;
};

// Decodes `bytes` at `requested` (fitted inside it, the aspect ratio kept,
// never enlarged; an invalid size for the whole picture). `wanted` is asked at
// every step; once it answers false the decode stops with "Cancelled". It may
// also never return, for a decode to be left to the end of the process.
Result decode(const QByteArray &bytes, const QSize &requested, const std::function<bool()> &wanted);

// libjpeg decompressors and libpng read structs that hold memory at this
// moment, in all threads: none once every decode has ended, however it
// ended.
int liveDecompressors();

} // namespace PictureDecoder
