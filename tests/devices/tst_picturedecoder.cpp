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
#include <QImageWriter>
#include <QtConcurrent>
#include <QtTest>

#include <ctime>

#include <sys/resource.h>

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

} // namespace

class tst_PictureDecoder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Timing::setScale(1.0); }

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
    // nothing for many seconds when they are arithmetic-coded: the budget,
    // scaled to half a second, ends them.
    void budget_data()
    {
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("thumbnail") << true;
        QTest::newRow("full view") << false;
    }

    void budget()
    {
        QFETCH(bool, thumbnail);

        Timing::setScale(0.05);
        const PictureDecoder::Result result
            = decode(FakePictures::arithmeticScansJpeg(100), thumbnail ? kCellSize : QSize());
        QCOMPARE(result.error,
                 QStringLiteral("The picture took more than 0.5 s of processor time to decode"));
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

    // Allocations that fail inside a decode, in libjpeg, in Qt's reader or
    // thrown by Qt's containers, leave an error, and the process lives.
    void allocationsThatFail_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("spareMb"); // the address space left to the decode

        // Coefficients of 384 MB.
        const QByteArray coefficients = FakePictures::handmadeJpeg(QSize(8192, 8192), 3, 1, 0);
        for (const int spare : {8, 64, 256})
            QTest::newRow(qPrintable(QStringLiteral("JPEG coefficients, %1 MB").arg(spare)))
                << coefficients << spare;
        // 256 MB of pixels, and its bytes copied first.
        const QByteArray png = FakePictures::largestPng();
        for (const int spare : {1, 8, 64, 200})
            QTest::newRow(qPrintable(QStringLiteral("PNG pixels, %1 MB").arg(spare)))
                << png << spare;
    }

    void allocationsThatFail()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, spareMb);

        PictureDecoder::Result result;
        {
            const AddressSpaceLimit limit((statusKib("VmSize") + spareMb * 1024) * 1024);
            QVERIFY(limit.isSet());
            result = decode(bytes);
        }
        QVERIFY(result.image.isNull());
        QVERIFY2(!result.error.isEmpty(), "no error");
        // And with the memory back, the same picture shows.
        QCOMPARE(decode(bytes, kCellSize).error, QString());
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
