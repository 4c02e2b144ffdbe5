/*
 * Builds the bytes of test pictures in PNG, JPEG and icon form. Honest pictures are drawn with
 * QPainter and encoded by QImageWriter through `encoded`. layoutPng streams its rows through
 * libpng and computes each one from layoutSample. The hostile JPEGs are put together segment by
 * segment: appendSegment frames each segment, startOfPicture and appendOneCodeTables write the
 * shared headers, and EntropyBits packs the scan data. PNG chunks get a table-driven CRC in
 * pngChunk and are spliced in after the header chunk. cameraJpeg and largestPng keep their result
 * in function-local statics, so their costly drawing runs at most once per process.
 */
#include "fakepictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <array>
#include <csetjmp>
#include <initializer_list>
#include <vector>

#include <png.h>

namespace FakePictures {

namespace {

// Bytes from their values.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// Bits into entropy-coded bytes, a 0xFF followed by a stuffed zero.
class EntropyBits
{
public:
    // Writes the low `count` bits of `bits`, most significant first. For example, put(0x3FFF, 15)
    // pushes a 0 and then fourteen 1s. Every eighth bit completes a byte and flushes it.
    void put(quint32 bits, int count)
    {
        for (int n = count - 1; n >= 0; --n) {
            m_byte = quint8(m_byte << 1 | ((bits >> n) & 1));
            if (++m_count == 8)
                flush();
        }
    }

    // A partial byte is filled with ones until it is whole; after 15 bits, one 1 is added. The
    // padding goes through put, so a padded 0xFF is stuffed like any other. m_count is zero
    // afterwards, so a second call adds nothing.
    QByteArray bytes()
    {
        while (m_count != 0)
            put(1, 1); // padded with ones
        return m_bytes;
    }

private:
    void flush()
    {
        // The zero after 0xFF keeps a decoder from reading the data byte as the start of a marker.
        m_bytes.append(char(m_byte));
        if (m_byte == 0xFF)
            m_bytes.append('\0');
        m_byte = 0;
        m_count = 0;
    }

    QByteArray m_bytes;
    quint8 m_byte = 0;
    int m_count = 0;
};

void appendSegment(QByteArray &jpeg, quint8 marker, const QByteArray &payload)
{
    // The length field counts its own two bytes as well as the payload and is written big-endian.
    // Only its low 16 bits survive the char casts.
    const int length = int(payload.size()) + 2;
    jpeg += char(0xFF);
    jpeg += char(marker);
    jpeg += char(length >> 8);
    jpeg += char(length);
    jpeg += payload;
}

// A picture's start, up to its frame header (`frameMarker`): a picture of
// `size` whose `components` components are neither subsampled nor quantised
// (one table of ones).
QByteArray startOfPicture(quint8 frameMarker, const QSize &size, int components)
{
    QByteArray jpeg("\xFF\xD8");
    // Start of image, then one quantisation table: byte 0 selects 8-bit table 0, followed by its
    // 64 entries, all one.
    appendSegment(jpeg, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame;
    // Sample precision of 8 bits, then height and width big-endian. Each component gets its id c,
    // 1x1 sampling (0x11) and quantisation table 0.
    frame += char(8);
    frame += char(size.height() >> 8);
    frame += char(size.height());
    frame += char(size.width() >> 8);
    frame += char(size.width());
    frame += char(components);
    for (int c = 1; c <= components; ++c)
        frame += bytesOf({c, 0x11, 0});
    appendSegment(jpeg, frameMarker, frame);
    return jpeg;
}

// A scan header of the DC coefficients of `components` components, first
// pass at full precision.
QByteArray firstDcScan(int components)
{
    QByteArray scan;
    // Component count, then for each component its id and 0, which selects DC and AC Huffman table
    // 0.
    scan += char(components);
    for (int c = 1; c <= components; ++c)
        scan += bytesOf({c, 0});
    scan += QByteArray(3, '\0'); // Ss = Se = 0, Ah = Al = 0
    return scan;
}

// The Huffman tables of handmade pictures: one code, "0", in each: a DC
// difference of nothing, and an AC end-of-band run of 2^14 blocks and more
// (14 bits follow).
void appendOneCodeTables(QByteArray &jpeg)
{
    QByteArray oneCode(16, '\0');
    // The 16 counts of codes per length: a single code of length 1, which is therefore "0".
    oneCode[0] = 1;
    // First a DC table with id 0, then 0x10, an AC table (class 1) with id 0; the last byte of
    // each is its one symbol.
    appendSegment(jpeg, 0xC4, '\0' + oneCode + '\0');
    appendSegment(jpeg, 0xC4, '\x10' + oneCode + '\xE0');
}

quint32 crc32(const QByteArray &bytes)
{
    // Built once, on the first call. It uses the reflected CRC-32 polynomial, which is the CRC
    // that PNG chunks carry over their type and data.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    // Standard CRC-32: start with all ones and invert the result at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray encoded(const QImage &image, const char *format, bool progressive = false,
                   int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 leaves the writer's default in place. The bytes returned are whatever
    // reached the buffer.
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// The sample a layout PNG holds at (x, y): 16 bits each of red, green, blue
// and alpha.
std::array<quint32, 4> layoutSample(int x, int y, const QSize &size)
{
    // across and down run from 0 to 65535 over the width and height; for width 5 and x 4, 4 *
    // 65535 / 4 = 65535. qMax avoids dividing by zero for one-pixel sizes.
    const quint32 across = quint32(qint64(x) * 65535 / qMax(1, size.width() - 1));
    const quint32 down = quint32(qint64(y) * 65535 / qMax(1, size.height() - 1));
    const qint64 dx = x - size.width() / 2;
    const qint64 dy = y - size.height() / 2;
    // The disc is centred, with a radius of a quarter of the shorter side. Inside it, green and
    // blue are fixed.
    const qint64 radius = qMin(size.width(), size.height()) / 4;
    const bool inDisc = dx * dx + dy * dy < radius * radius;
    // Alpha is twice `down`, clamped, so it is opaque from halfway down.
    return {across, inDisc ? 60000u : down, inDisc ? 50000u : 65535 - across,
            quint32(qMin<qint64>(65535, qint64(down) * 2))};
}

void appendToArray(png_structp png, png_bytep data, size_t length)
{
    // libpng's write callback: the io pointer is the QByteArray handed to png_set_write_fn.
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

bool writeLayoutPng(png_structp png, png_infop info, QByteArray &bytes, const QSize &size,
                    int colourType, int depth, bool interlaced, std::vector<png_byte> &row)
{
    // libpng reports errors by longjmp back to here, and this function then returns false. The row
    // buffer belongs to the caller, so no vector in this frame has a destructor that the jump
    // would skip.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &bytes, appendToArray, nullptr);
    // The fastest compression keeps pictures at the pixel bound quick to write.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), depth,
                 colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    std::array<png_color, 256> colours {};
    std::array<png_byte, 256> alphas {};
    if (palette) {
        // Entry (i, j): i across the picture, j down it.
        for (int n = 0; n < 256; ++n) {
            // Index n holds i in its high nibble and j in its low nibble. Red and green step by
            // 17, so 0..15 spans 0..255. Alpha steps by 34 and is clamped at 255 from j = 8 on.
            colours[size_t(n)] = {png_byte((n >> 4) * 17), png_byte((n & 15) * 17), 128};
            alphas[size_t(n)] = png_byte(qMin(255, (n & 15) * 34));
        }
        png_set_PLTE(png, info, colours.data(), 256);
        png_set_tRNS(png, info, alphas.data(), 256, nullptr);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Every pass writes every row, and libpng picks out the
    // pixels that belong to that pass.
    const int passes = png_set_interlace_handling(png);
    // Width times channels times bytes per sample, with depth / 8 as the bytes per sample.
    row.resize(size_t(size.width()) * size_t(channels) * size_t(depth / 8));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            png_byte *out = row.data();
            for (int x = 0; x < size.width(); ++x) {
                const std::array<quint32, 4> s = layoutSample(x, y, size);
                quint32 values[4] = {s[0], s[1], s[2], s[3]};
                if (palette) {
                    // The palette index from the position: with width 64 and x = 40, 40 * 16 / 64
                    // = 10, so i = 10; j is found the same way down the picture.
                    values[0] = quint32((x * 16 / size.width()) << 4 | (y * 16 / size.height()));
                } else if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
                    // Grey types: grey is the mean of red and green, and the second channel (grey
                    // plus alpha) takes the alpha.
                    values[0] = (s[0] + s[1]) / 2;
                    values[1] = s[3];
                }
                // Sixteen-bit samples go out high byte first, as PNG stores them; 8-bit samples
                // keep only the high byte.
                for (int c = 0; c < channels; ++c) {
                    if (palette) {
                        *out++ = png_byte(values[c]);
                    } else if (depth == 16) {
                        *out++ = png_byte(values[c] >> 8);
                        *out++ = png_byte(values[c]);
                    } else {
                        *out++ = png_byte(values[c] >> 8);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The length counts the data alone, while the CRC covers the type and the data.
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

QByteArray layoutPng(const QSize &size, int colourType, int depth, bool interlaced)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    QByteArray bytes;
    std::vector<png_byte> row;
    const bool written = writeLayoutPng(png, info, bytes, size, colourType, depth, interlaced, row);
    // The structs are freed on either path; a failed write gives an empty array.
    png_destroy_write_struct(&png, &info);
    return written ? bytes : QByteArray();
}

QByteArray withChunksAfterHeader(const QByteArray &png, const QByteArray &chunk, int count)
{
    // The 8-byte signature, then the IHDR chunk: 12 bytes of length, type and CRC plus 13 bytes of
    // data.
    const qsizetype afterHeader = 8 + 12 + 13;
    return png.left(afterHeader) + chunk.repeated(count) + png.mid(afterHeader);
}

QByteArray sky(const QString &seed, const QSize &size)
{
    // The hash picks the background hue (hash % 360) and the disc hue ((hash / 360) % 360), so
    // within a process the same seed always gives the same picture.
    const uint hash = qHash(seed);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(hash % 360), 160, 60));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(int((hash / 360) % 360), 90, 230));
    const int radius = size.height() / 4;
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), radius, radius);
    painter.end();
    return encoded(image, "png");
}

QByteArray declaringJpeg(const QSize &size, bool progressive)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(20, 30, 90));
    // A genuine 64 by 64 encoding whose frame header is then patched.
    QByteArray bytes = encoded(image, "jpeg", progressive);
    // Segment by segment to the frame header (SOF0 or SOF2): marker, length,
    // precision, then height and width, big-endian.
    for (qsizetype at = 2; at + 9 < bytes.size();) {
        const uchar marker = uchar(bytes.at(at + 1));
        if (marker == 0xC0 || marker == 0xC2) {
            // at + 4 is the precision, at + 5..6 the height and at + 7..8 the width; only the low
            // 16 bits of each are kept.
            bytes[at + 5] = char(size.height() >> 8);
            bytes[at + 6] = char(size.height());
            bytes[at + 7] = char(size.width() >> 8);
            bytes[at + 8] = char(size.width());
            return bytes;
        }
        at += 2 + (uchar(bytes.at(at + 2)) << 8 | uchar(bytes.at(at + 3)));
    }
    return QByteArray();
}

QByteArray handmadeJpeg(const QSize &size, int components, int firstScans, int refinementScans)
{
    QByteArray jpeg = startOfPicture(0xC2, size, components);
    appendOneCodeTables(jpeg);
    const QByteArray firstScan = firstDcScan(components);
    for (int n = 0; n < firstScans; ++n) {
        appendSegment(jpeg, 0xDA, firstScan);
        // Sixteen zero bytes: each 0 bit is the one DC code, a zero difference, for one block of
        // one component.
        jpeg += QByteArray(16, '\0');
    }

    // Blocks are 8 by 8, rounded up: 8192 by 8192 gives 1024 * 1024 = 1048576. Each run covers
    // 2^14 + 0x3FFF = 32767 blocks, so 33 runs of 15 bits are written, which pads to 62 bytes.
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    EntropyBits runs;
    for (qint64 covered = 0; covered < blocks; covered += 32767)
        runs.put(0x3FFF, 15); // the code "0", then 2^14 - 1 more blocks
    const QByteArray refinementData = runs.bytes();
    for (int n = 0; n < refinementScans; ++n) {
        // One component, Ss = 1, Se = 63, Ah = 1, Al = 0.
        appendSegment(jpeg, 0xDA, bytesOf({1, 1 + n % components, 0, 1, 63, 0x10}));
        jpeg += refinementData;
    }
    jpeg += "\xFF\xD9";
    return jpeg;
}

QByteArray hiddenScansJpeg(int hiddenScans)
{
    // One component, so every scan header is 10 bytes.
    QByteArray jpeg = startOfPicture(0xC2, QSize(8192, 8192), 1);
    appendOneCodeTables(jpeg);
    appendSegment(jpeg, 0xDD, bytesOf({0, 64})); // a restart every 64 blocks
    const QByteArray scan = firstDcScan(1);
    appendSegment(jpeg, 0xDA, scan);
    jpeg += QByteArray(16, '\0');
    // The reserved marker, and a length that reaches over thousands of
    // scans (and is no marker itself).
    jpeg += bytesOf({0xFF, 0x02, 0xFE, 0xFE});
    // Each hidden scan is 28 bytes: a 10-byte header, 16 bytes of data and the 2-byte marker. The
    // 0xFEFE length, minus its own 2 bytes, therefore spans about 2331 of them.
    for (int n = 0; n < hiddenScans; ++n) {
        appendSegment(jpeg, 0xDA, scan);
        jpeg += QByteArray(16, '\0');
        jpeg += bytesOf({0xFF, 0x02});
    }
    jpeg += "\xFF\xD9";
    return jpeg;
}

QByteArray arithmeticScansJpeg(int scans)
{
    // SOF10: progressive, arithmetic-coded.
    QByteArray jpeg = startOfPicture(0xCA, QSize(8192, 8192), 3);
    const QByteArray scan = firstDcScan(3);
    // No Huffman tables and no entropy bytes: each scan header is followed straight away by the
    // next marker.
    for (int n = 0; n < scans; ++n)
        appendSegment(jpeg, 0xDA, scan);
    jpeg += "\xFF\xD9";
    return jpeg;
}

QByteArray textBombPng(const QByteArray &chunkType)
{
    const int chunks = 50;
    const int inflatedBytes = 7900000;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(20, 30, 90));
    const QByteArray png = encoded(image, "png");
    // qCompress puts the inflated length before the zlib stream.
    const QByteArray text = qCompress(QByteArray(inflatedBytes, 'x'), 9).mid(4);
    QByteArray chunk;
    // iTXt: keyword, NUL, compression flag 1, method 0, then an empty language tag and an empty
    // translated keyword, each ending in NUL (12 bytes). zTXt: keyword, NUL, method 0 (9 bytes).
    if (chunkType == "iTXt")
        chunk = QByteArray("Comment\0\1\0\0\0", 12) + text; // compressed, no language
    else
        chunk = QByteArray("Comment\0\0", 9) + text;
    // After the header, before the data: where a decoder reads them while
    // it learns the picture's size.
    return withChunksAfterHeader(png, pngChunk(chunkType, chunk), chunks);
}

QByteArray icoOf(const QByteArray &png)
{
    // The header (reserved, type 1: icon, one image) and the image's entry:
    // 64 by 48, no palette, one plane of 32 bits, its size and its offset.
    QByteArray ico = bytesOf({0, 0, 1, 0, 1, 0, 64, 48, 0, 0, 1, 0, 32, 0});
    // Size and offset are little-endian. The offset 22 is the 6-byte header plus the 16-byte
    // entry. The entry says 64 by 48 whatever `png` holds.
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(png.size()), size.data());
    QByteArray offset(4, '\0');
    qToLittleEndian(quint32(22), offset.data());
    return ico + size + offset + png;
}

QByteArray cameraJpeg()
{
    // Built on the first call. The fixed seed gives the same star field on every run.
    static const QByteArray bytes = [] {
        QImage image(9504, 6336, QImage::Format_RGB32);
        image.fill(QColor(8, 10, 24));
        QPainter painter(&image);
        QRandomGenerator random(61);
        painter.setPen(Qt::NoPen);
        // Discs of radius 1 to 3 pixels, with random hue, saturation below 80 and value from 100
        // to 255.
        for (int n = 0; n < 200000; ++n) {
            painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(80),
                                             100 + random.bounded(156)));
            const int radius = 1 + random.bounded(3);
            painter.drawEllipse(
                QPoint(random.bounded(image.width()), random.bounded(image.height())), radius,
                radius);
        }
        painter.end();
        return encoded(image, "jpeg", true, 90);
    }();
    return bytes;
}

QByteArray largestPng()
{
    static const QByteArray bytes = [] {
        QImage image(8192, 8192, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb(x / 32, y / 32, (x ^ y) & 0xFF);
        }
        return encoded(image, "png");
    }();
    return bytes;
}

} // namespace FakePictures
