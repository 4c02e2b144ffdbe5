// The gallery's picture decoder on bytes in memory: which formats it reads,
// and what the hostile pictures of a device cost it: scans that cost seconds
// each, compressed text, allocations that fail. (The provider's test has the
// pictures bounded by their header and by their scans.)
#include "core/timing.h"
#include "devices/picturedecoder.h"
#include "fakepictures.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

// While armed on a thread, every allocation by operator new of at least
// that many bytes fails there as an exhausted heap makes it fail: Qt's
// containers and the standard library throw std::bad_alloc, which an address
// space limit does not reliably bring about (glibc serves small blocks from
// arenas it already holds).
thread_local std::size_t failedNewFrom = 0;
// While above zero on a thread, counts the allocations by operator new
// there down: the one that brings it to zero fails.
thread_local int newsBeforeFailure = 0;

void *operator new(std::size_t bytes)
{
    if (failedNewFrom != 0 && bytes >= failedNewFrom)
        throw std::bad_alloc();
    if (newsBeforeFailure > 0 && --newsBeforeFailure == 0)
        throw std::bad_alloc();
    if (void *block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

const QSize kCellSize(340, 292);

PictureDecoder::Result decode(const QByteArray &bytes, const QSize &requested = QSize())
{
    return PictureDecoder::decode(bytes, requested, [] { return true; });
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QImage smallPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// A value of /proc/self/status, in KiB.
qint64 statusKib(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The address space this process may take, for as long as it lives.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_AS, &m_before);
        rlimit limit = m_before;
        limit.rlim_cur = rlim_t(bytes);
        m_set = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_before); }
    bool isSet() const { return m_set; }

private:
    rlimit m_before {};
    bool m_set = false;
};

// What the process writes on standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (m_file.open())
            dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QByteArray written()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

// How far two pictures of one size differ, in premultiplied levels (where
// nothing shows, the colour does not count): the mean difference of a
// channel, and the largest.
QPair<double, int> difference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const QRgb *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const QRgb *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            for (const int d : {qRed(l[x]) - qRed(r[x]), qGreen(l[x]) - qGreen(r[x]),
                                qBlue(l[x]) - qBlue(r[x]), qAlpha(l[x]) - qAlpha(r[x])}) {
                sum += qAbs(d);
                largest = qMax(largest, qAbs(d));
            }
        }
    }
    return {double(sum) / (qint64(left.width()) * left.height() * 4), largest};
}

// The PNG layouts libpng turns into 8-bit samples of four channels.
struct PngLayout
{
    const char *name;
    int colourType;
    int depth;
    bool interlaced;
};

const PngLayout kPngLayouts[] = {
    {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, false},
    {"grey and alpha, 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    {"RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false},
    {"RGBA, 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"RGBA, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false},
};

} // namespace

class tst_PictureDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Whatever ended a decode, libjpeg and libpng were freed with it.
    void cleanup()
    {
        Timing::setScale(1.0);
        QCOMPARE(PictureDecoder::liveDecompressors(), 0);
    }

    // JPEG and PNG are read; every other format is refused, even those Qt
    // or an installed plugin would read.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");

        const QImage image = smallPicture();
        QTest::newRow("JPEG") << encoded(image, "jpeg") << true;
        QTest::newRow("PNG") << encoded(image, "png") << true;
        for (const char *format : {"bmp", "ppm", "xpm", "xbm", "ico"})
            QTest::newRow(format) << encoded(image, format) << false;
        QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00"
                                           "\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                           35)
                             << false;
        // Uncompressed true colour, one pixel.
        QTest::newRow("tga") << QByteArray("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\xFF\0\0", 21)
                             << false;
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                                           "height=\"8\"/>")
                             << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }

    void formats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);

        QVERIFY(!bytes.isEmpty() || QTest::currentDataTag() == QByteArray("nothing"));
        const PictureDecoder::Result result = decode(bytes);
        if (shown) {
            QCOMPARE(result.error, QString());
            QCOMPARE(result.image.size(), QSize(40, 30));
            QCOMPARE(result.image.pixelColor(20, 15).red() > 150, true);
        } else {
            QCOMPARE(result.error,
                     QStringLiteral("The picture is neither a JPEG nor a PNG picture"));
            QVERIFY(result.image.isNull());
        }
    }

    // The scan bound lets through 100 scans, which libjpeg decodes from
    // nothing for many seconds when they are arithmetic-coded, and a PNG at
    // the pixel bound takes a second or two: the budget, scaled to a tenth
    // of a second, ends them, an interlaced one's scaling after its passes
    // included.
    void budget_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("requested");

        const QByteArray arithmetic = FakePictures::arithmeticScansJpeg(100);
        QTest::newRow("JPEG thumbnail") << arithmetic << kCellSize;
        QTest::newRow("JPEG full view") << arithmetic << QSize();
        const QSize bound(8192, 8192);
        const QByteArray deep = FakePictures::layoutPng(bound, PNG_COLOR_TYPE_RGB_ALPHA, 16, false);
        QTest::newRow("PNG thumbnail") << deep << kCellSize;
        QTest::newRow("PNG full view") << deep << QSize();
        QTest::newRow("interlaced PNG thumbnail")
            << FakePictures::layoutPng(bound, PNG_COLOR_TYPE_GRAY, 8, true) << kCellSize;
    }

    void budget()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, requested);

        Timing::setScale(0.01);
        const PictureDecoder::Result result = decode(bytes, requested);
        QCOMPARE(result.error,
                 QStringLiteral("The picture took more than 0.1 s of processor time to decode"));
        QVERIFY(result.image.isNull());
    }

    // At the shipped budget, the arithmetic-coded scans as a thumbnail and as
    // the full view, side by side as the gallery decodes them: each ends,
    // shown or over its budget, and never spends much more than the budget.
    void shippedBudget()
    {
        const QByteArray arithmetic = FakePictures::arithmeticScansJpeg(100);
        const auto run = [&arithmetic](QSize requested) {
            const qint64 before = threadCpuMs();
            PictureDecoder::Result result = decode(arithmetic, requested);
            return qMakePair(result, threadCpuMs() - before);
        };
        QFuture<QPair<PictureDecoder::Result, qint64>> thumbnail
            = QtConcurrent::run(run, kCellSize);
        const QPair<PictureDecoder::Result, qint64> full = run(QSize());
        for (const auto &[result, spentMs] : {full, thumbnail.result()}) {
            QVERIFY2(result.error.isEmpty()
                         || result.error
                             == "The picture took more than 10 s of processor time to decode",
                     qPrintable(result.error));
            QVERIFY2(spentMs < PictureDecoder::BudgetMs + 1000,
                     qPrintable(QString::number(spentMs)));
        }
    }

    // The pictures an honest camera or screen writes still show: a 61 MP
    // full-frame sensor's progressive JPEG, and a PNG at the pixel bound.
    void largestHonestPictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("thumbnailSize");

        QTest::newRow("61 MP camera")
            << FakePictures::cameraJpeg() << QSize(9504, 6336) << QSize(340, 227);
        QTest::newRow("8192 square PNG")
            << FakePictures::largestPng() << QSize(8192, 8192) << QSize(292, 292);
        // Past Qt's own limit at 8 bytes a pixel, as astronomy cameras write.
        QTest::newRow("6000 square PNG, 16-bit RGB")
            << FakePictures::layoutPng(QSize(6000, 6000), PNG_COLOR_TYPE_RGB, 16, false)
            << QSize(6000, 6000) << QSize(292, 292);
    }

    void largestHonestPictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QSize, thumbnailSize);

        const PictureDecoder::Result full = decode(bytes);
        QCOMPARE(full.error, QString());
        QCOMPARE(full.image.size(), size);
        const PictureDecoder::Result thumbnail = decode(bytes, kCellSize);
        QCOMPARE(thumbnail.error, QString());
        QCOMPARE(thumbnail.image.size(), thumbnailSize);
    }

    // Every PNG layout is read as Qt's own reader reads it, in the full view
    // and as a thumbnail scaled to the same size (Qt's copy of the picture at
    // 16 bits, then smoothly scaled, is what the decoder no longer makes).
    void pngLayouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const PngLayout &layout : kPngLayouts)
            QTest::newRow(layout.name) << FakePictures::layoutPng(
                QSize(640, 480), layout.colourType, layout.depth, layout.interlaced);
    }

    void pngLayouts()
    {
        QFETCH(QByteArray, bytes);

        QVERIFY(!bytes.isEmpty());
        for (const QSize &requested : {QSize(), kCellSize}) {
            const PictureDecoder::Result result = decode(bytes, requested);
            QCOMPARE(result.error, QString());
            QCOMPARE(result.warning, QString());
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, "png");
            if (requested.isValid())
                reader.setScaledSize(QSize(340, 255));
            const QImage expected = reader.read();
            QCOMPARE(result.image.size(), expected.size());
            // Scaled, the two smooth filters part at hard edges only.
            const auto [mean, largest] = difference(result.image, expected);
            QVERIFY2(mean < 0.5 && largest <= (requested.isValid() ? 32 : 1),
                     qPrintable(QStringLiteral("%1, %2").arg(mean).arg(largest)));
        }
    }

    // A thumbnail of a PNG at the pixel bound costs a few of its rows, or an
    // interlaced one's whole picture at 8 bits a sample: never a copy at 16
    // bits, nor a second one to scale.
    void pngThumbnailMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("figureMb");

        const QSize bound(8192, 8192);
        QTest::newRow("grey, 16 bits")
            << FakePictures::layoutPng(bound, PNG_COLOR_TYPE_GRAY, 16, false) << 16;
        QTest::newRow("RGBA, 16 bits")
            << FakePictures::layoutPng(bound, PNG_COLOR_TYPE_RGB_ALPHA, 16, false) << 16;
        QTest::newRow("palette with transparency")
            << FakePictures::layoutPng(bound, PNG_COLOR_TYPE_PALETTE, 8, false) << 16;
        QTest::newRow("RGBA, interlaced")
            << FakePictures::layoutPng(bound, PNG_COLOR_TYPE_RGB_ALPHA, 8, true) << 256 + 16;
    }

    void pngThumbnailMemory()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, figureMb);

        QVERIFY(!bytes.isEmpty());
        QVERIFY(resetPeakMemory());
        const qint64 before = statusKib("VmRSS");
        const PictureDecoder::Result result = decode(bytes, kCellSize);
        const qint64 grown = statusKib("VmHWM") - before;
        QCOMPARE(result.error, QString());
        QCOMPARE(result.image.size(), QSize(292, 292));
        QVERIFY2(grown < figureMb * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown)));
    }

    // A cancel stops a PNG's decode at the very check that finds it, at any
    // point: among the reads, among the rows, or while an interlaced
    // picture's rows are scaled after its last pass.
    void pngCancelledAnywhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("requested");

        const QSize size(512, 384);
        QTest::newRow("thumbnail")
            << FakePictures::layoutPng(size, PNG_COLOR_TYPE_GRAY, 16, false) << kCellSize;
        QTest::newRow("full view")
            << FakePictures::layoutPng(size, PNG_COLOR_TYPE_RGB_ALPHA, 8, false) << QSize();
        QTest::newRow("interlaced thumbnail")
            << FakePictures::layoutPng(size, PNG_COLOR_TYPE_RGB_ALPHA, 8, true) << kCellSize;
    }

    void pngCancelledAnywhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, requested);

        int checks = 0;
        QCOMPARE(PictureDecoder::decode(bytes, requested, [&checks] { return ++checks > 0; }).error,
                 QString());
        QVERIFY(checks > 384);
        for (const int cancelledAt : {1, checks / 2, checks - 1, checks}) {
            int asked = 0;
            const PictureDecoder::Result result = PictureDecoder::decode(
                bytes, requested, [&asked, cancelledAt] { return ++asked < cancelledAt; });
            QCOMPARE(result.error, QStringLiteral("Cancelled"));
            QVERIFY(result.stoppedUnwanted);
            QVERIFY(result.image.isNull());
            QCOMPARE(asked, cancelledAt);
        }
    }

    // A million repeats of a chunk that says how colours read, well formed
    // or with wrong checksums, cost nothing: the picture shows, and libpng's
    // warnings are one line in its result, none on standard error.
    void repeatedChunks_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<bool>("warned");

        using FakePictures::pngChunk;
        QByteArray badChecksum = pngChunk("gAMA", QByteArray::fromHex("0000b18f"));
        badChecksum[badChecksum.size() - 1] = char(badChecksum.back() ^ 1);
        QTest::newRow("sBIT") << pngChunk("sBIT", QByteArray(3, '\x08')) << false;
        QTest::newRow("gAMA with wrong checksums") << badChecksum << false;
        QByteArray transparency = pngChunk("tRNS", QByteArray(6, '\0'));
        transparency[transparency.size() - 1] = char(transparency.back() ^ 1);
        QTest::newRow("tRNS with wrong checksums") << transparency << true;
    }

    void repeatedChunks()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(bool, warned);

        const QByteArray bytes
            = FakePictures::withChunksAfterHeader(encoded(smallPicture(), "png"), chunk, 1000000);
        QVERIFY(bytes.size() > 14 * 1000 * 1000);
        StderrCapture stderrCapture;
        const PictureDecoder::Result result = decode(bytes, kCellSize);
        QCOMPARE(stderrCapture.written(), QByteArray());
        QCOMPARE(result.error, QString());
        QCOMPARE(result.image.size(), QSize(40, 30));
        QCOMPARE(result.image.pixelColor(20, 15).red() > 150, true);
        QCOMPARE(!result.warning.isEmpty(), warned);
        QVERIFY(!result.warning.contains(QLatin1Char('\n')));
    }

    // A broken PNG says whether it is cut short or damaged, in libpng's
    // words where it has them.
    void brokenPngs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        using FakePictures::pngChunk;
        const QByteArray png = FakePictures::layoutPng(QSize(64, 48), PNG_COLOR_TYPE_RGB, 8, false);
        const QByteArray signature = png.left(8);
        const QByteArray header = png.mid(8, 25);
        const QByteArray rest = png.mid(33);
        QTest::newRow("cut inside its data")
            << png.left(png.size() - 40)
            << "The picture is incomplete: it ends before its last row";
        QTest::newRow("cut inside its header")
            << png.left(20) << "The picture is incomplete: it ends before its last row";
        QTest::newRow("a second header")
            << signature + header + header + rest << "The picture is damaged: IHDR: out of place";
        QByteArray crc = header;
        crc[crc.size() - 1] = char(crc.back() ^ 1);
        QTest::newRow("a header's checksum")
            << signature + crc + rest << "The picture is damaged: IHDR: CRC error";
        QTest::newRow("no width") << signature
                + pngChunk("IHDR", QByteArray(4, '\0') + header.mid(12, 9))
                + rest << "The picture is damaged: Invalid IHDR data";
        QTest::newRow("a chunk length of 2^31")
            << signature + header + QByteArray("\x80\0\0\0IDAT", 8) + rest
            << "The picture is damaged: PNG unsigned integer out of range";
        QTest::newRow("a JPEG behind the signature")
            << signature + encoded(smallPicture(), "jpeg")
            << "The picture is damaged: PNG unsigned integer out of range";
        QTest::newRow("its data's checksum") << png.left(png.size() - 16) + QByteArray(4, '\0')
                + png.right(12) << "The picture is damaged: IDAT: CRC error";
    }

    void brokenPngs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);

        for (const QSize &requested : {kCellSize, QSize()}) {
            const PictureDecoder::Result result = decode(bytes, requested);
            QCOMPARE(result.error, error);
            QVERIFY(result.image.isNull());
        }
    }

    // A PNG's text is never inflated, nor kept: 50 chunks of 7.9 MB of text
    // each cost a few hundred kilobytes of memory, and the picture shows. An
    // icon is not read at all.
    void compressedText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");

        const QByteArray zTxt = FakePictures::textBombPng("zTXt");
        QTest::newRow("zTXt") << zTxt << true;
        QTest::newRow("iTXt") << FakePictures::textBombPng("iTXt") << true;
        QTest::newRow("inside an icon") << FakePictures::icoOf(zTxt) << false;
    }

    void compressedText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);

        QVERIFY(bytes.size() < 1024 * 1024);
        QVERIFY(resetPeakMemory());
        const qint64 before = statusKib("VmRSS");
        for (const QSize &requested : {kCellSize, QSize()}) {
            const PictureDecoder::Result result = decode(bytes, requested);
            QCOMPARE(result.image.isNull(), !shown);
            if (shown) {
                QCOMPARE(result.image.size(), QSize(64, 48));
                QCOMPARE(result.image.textKeys(), QStringList());
            }
        }
        const qint64 grown = statusKib("VmHWM") - before;
        QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown)));
    }

    // Allocations that fail inside a decode, in libjpeg or for the pixels,
    // leave an error, and the process lives.
    void allocationsThatFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<int>("spareKb"); // the address space left to the decode

        // Coefficients of 384 MB.
        const QByteArray coefficients = FakePictures::handmadeJpeg(QSize(8192, 8192), 3, 1, 0);
        for (const int spareMb : {8, 64, 256})
            QTest::newRow(qPrintable(QStringLiteral("JPEG coefficients, %1 MB").arg(spareMb)))
                << coefficients << QSize() << spareMb * 1024;
        // 256 MB of pixels.
        const QByteArray png = FakePictures::largestPng();
        for (const int spareMb : {1, 8, 64, 200})
            QTest::newRow(qPrintable(QStringLiteral("PNG pixels, %1 MB").arg(spareMb)))
                << png << QSize() << spareMb * 1024;
    }

    void allocationsThatFail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, requested);
        QFETCH(int, spareKb);

        PictureDecoder::Result result;
        {
            const AddressSpaceLimit limit((statusKib("VmSize") + spareKb) * 1024);
            QVERIFY(limit.isSet());
            result = decode(bytes, requested);
        }
        QVERIFY(result.image.isNull());
        QCOMPARE(result.error, QStringLiteral("Not enough memory to decode the picture"));
        // And with the memory back, the same picture shows.
        QCOMPARE(decode(bytes, kCellSize).error, QString());
    }

    // An allocation that throws inside a decode, in the row buffers, the
    // pixels or the thumbnail's scaler, is the picture's load error, never an
    // exception out of the decoder: on a decode thread it would end the
    // program.
    void thrownAllocationFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("requested");

        const QByteArray png = FakePictures::largestPng();
        QTest::newRow("PNG, full view") << png << QSize();
        QTest::newRow("PNG, thumbnail") << png << kCellSize;
        const QByteArray camera = FakePictures::cameraJpeg();
        QTest::newRow("JPEG, full view") << camera << QSize();
        QTest::newRow("JPEG, thumbnail") << camera << kCellSize;
    }

    void thrownAllocationFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, requested);

        PictureDecoder::Result result;
        failedNewFrom = 64;
        result = decode(bytes, requested);
        failedNewFrom = 0;
        QVERIFY(result.image.isNull());
        QCOMPARE(result.error, QStringLiteral("Not enough memory to decode the picture"));
        QCOMPARE(decode(bytes, kCellSize).error, QString());
    }

    // Whichever allocation throws, at every point a decode allocates, the
    // decode ends as the picture's load error and frees libjpeg or libpng
    // with it: left behind, a camera picture's decompressor holds 181 MB.
    void everyThrownAllocation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("requested");

        // Thumbnails that libjpeg decodes at 3/8, and both decoders' then
        // scaled.
        const QImage image = smallPicture();
        const QSize thumbnail(13, 10);
        const QByteArray jpeg = encoded(image, "jpeg");
        QTest::newRow("JPEG, full view") << jpeg << QSize();
        QTest::newRow("JPEG, thumbnail") << jpeg << thumbnail;
        const QByteArray png = encoded(image, "png");
        QTest::newRow("PNG, full view") << png << QSize();
        QTest::newRow("PNG, thumbnail") << png << thumbnail;
        QTest::newRow("interlaced PNG, thumbnail")
            << FakePictures::layoutPng(QSize(40, 30), PNG_COLOR_TYPE_RGB_ALPHA, 8, true)
            << thumbnail;
    }

    void everyThrownAllocation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, requested);

        // Once, so that what Qt makes on first use is made.
        QCOMPARE(decode(bytes, requested).error, QString());
        int failures = 0;
        for (int allocation = 1;; ++allocation) {
            newsBeforeFailure = allocation;
            const PictureDecoder::Result result = decode(bytes, requested);
            const bool failed = newsBeforeFailure == 0;
            newsBeforeFailure = 0;
            QCOMPARE(PictureDecoder::liveDecompressors(), 0);
            if (!failed) {
                QCOMPARE(result.error, QString());
                break;
            }
            QCOMPARE(result.error, QStringLiteral("Not enough memory to decode the picture"));
            QVERIFY(result.image.isNull());
            ++failures;
        }
        QVERIFY(failures > 0);
    }

private:
    static qint64 threadCpuMs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
};

QTEST_MAIN(tst_PictureDecoder)
#include "tst_picturedecoder.moc"
