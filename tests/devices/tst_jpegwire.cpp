// The reader of a JPEG's layout on its own: markers found where a decoder
// finds them, the frame's declared size and components, the scans counted.
#include "devices/jpegwire.h"

#include <QtTest>

using namespace jpegwire;

namespace {

// Bytes from their values.
QByteArray bytesOf(std::initializer_list<int> values)
{
    // Each value is cut to one char, so the values must lie from 0 to 255.
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

QByteArray segment(quint8 marker, const QByteArray &payload)
{
    // The length field counts its own two bytes plus the payload, big-endian: a 6-byte payload
    // gives FF, the marker, 00, 08.
    const int length = int(payload.size()) + 2;
    return bytesOf({0xFF, marker, length >> 8, length & 0xFF}) + payload;
}

// A frame header declaring `width` by `height` pixels of `components`.
QByteArray frame(int width, int height, int components, quint8 marker = 0xC2)
{
    // Laid out as a JPEG frame header: precision 8, height before width, each in 16 bits
    // big-endian, then the component count.
    QByteArray payload
        = bytesOf({8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, components});
    // Three bytes per component, its id counting from 1 and then two fixed bytes, so frame(8192,
    // 6144, 3) has a 15-byte payload and a length of 17.
    for (int c = 1; c <= components; ++c)
        payload += bytesOf({c, 0x11, 0});
    return segment(marker, payload);
}

// A scan's header for one component, and its entropy-coded bytes.
QByteArray scan(const QByteArray &data = QByteArray("\x12\x34"))
{
    // The scan header has a fixed six-byte payload; the entropy-coded data follows with no length,
    // so the reader has to search it for the next marker.
    return segment(kSos, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) + data;
}

const QByteArray soi("\xFF\xD8");
const QByteArray eoi("\xFF\xD9");

} // namespace

class tst_JpegWire : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("scans");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("components");
        QTest::addColumn<QString>("error");

        // head starts most rows: the start of image, then an 8192 by 6144 frame of three
        // components.
        const QByteArray head = soi + frame(8192, 6144, 3);
        QTest::newRow("one scan") << head + scan() + eoi << true << 1 << QSize(8192, 6144) << 3
                                  << QString();
        QTest::newRow("baseline frame, CMYK") << soi + frame(640, 480, 4, 0xC0) + scan() + eoi
                                              << true << 1 << QSize(640, 480) << 4 << QString();
        QByteArray many = head;
        for (int n = 0; n < 250; ++n)
            many += scan();
        QTest::newRow("250 scans")
            << many + eoi << true << 250 << QSize(8192, 6144) << 3 << QString();
        // Inside a scan's data: a stuffed 0xFF, restart markers, and an
        // "FF DA" that the stuffing makes data.
        QTest::newRow("restart markers and stuffing inside a scan") << head
                + scan(QByteArray("\x01\xFF\x00\xDA\xFF\xD0\x02\xFF\xD7\x03", 10)) + scan()
                + eoi << true << 2 << QSize(8192, 6144) << 3 << QString();
        // A decoder skips stray bytes and fill bytes to the next marker, so
        // the scans behind them count.
        QTest::newRow("stray and fill bytes before scans")
            << head + "junk" + scan() + "\xFF\xFF\xFF" + scan().mid(1) + eoi << true << 2
            << QSize(8192, 6144) << 3 << QString();
        // A zero byte and four letters between the start of image and the frame header are skipped
        // the same way.
        QTest::newRow("stray bytes right after the start of image")
            << soi + QByteArray("\x00junk", 5) + frame(8192, 6144, 3) + scan() + scan() + eoi
            << true << 2 << QSize(8192, 6144) << 3 << QString();
        // An FF 00 pair outside a scan is passed over, not taken as a marker.
        QTest::newRow("a stuffed zero between segments")
            << head + QByteArray("\xFF\x00", 2) + scan() + eoi << true << 1 << QSize(8192, 6144)
            << 3 << QString();
        // An embedded thumbnail's markers belong to its segment.
        QTest::newRow("scans inside an application segment are not the picture's")
            << soi + segment(0xE1, soi + frame(160, 120, 3) + scan() + scan() + eoi)
                + frame(8192, 6144, 3) + scan() + eoi
            << true << 1 << QSize(8192, 6144) << 3 << QString();
        // Reading stops at the end of image, so the two scans after it are not counted.
        QTest::newRow("nothing after the end of image counts") << head + scan() + eoi + scan()
                + scan() << true << 1 << QSize(8192, 6144) << 3 << QString();
        // Bytes that run out are not an error: the layout read so far is kept, and read is true.
        QTest::newRow("bytes ending inside a scan's data")
            << head + scan() + scan() << true << 2 << QSize(8192, 6144) << 3 << QString();
        // scan().left(5) keeps FF, the marker, the length and only one payload byte, so the
        // unfinished scan header is not counted.
        QTest::newRow("bytes ending inside a scan's header")
            << head + scan() + scan().left(5) << true << 1 << QSize(8192, 6144) << 3 << QString();
        QTest::newRow("bytes ending inside a segment's length")
            << head + scan() + "\xFF\xC4\x01" << true << 1 << QSize(8192, 6144) << 3 << QString();
        // left(9) keeps the marker, the length and five payload bytes, so the frame header is cut
        // short: read is true, but no size is taken.
        QTest::newRow("bytes ending inside a frame header")
            << soi + frame(8192, 6144, 3).left(9) << true << 0 << QSize(0, 0) << 0 << QString();

        // Bytes that do not start with the start-of-image marker fail at once.
        QTest::newRow("no start of image") << QByteArray("\x89PNG\r\n\x1a\n") << false << 0
                                           << QSize(0, 0) << 0 << "No start of image";
        // The scan counted before the error stays in the layout.
        QTest::newRow("a second start of image")
            << head + scan() + soi + scan() + eoi << false << 1 << QSize(8192, 6144) << 3
            << "A second start of image";
        // The first frame's size is kept, and scans stays 0 because reading stops at the second
        // frame header.
        QTest::newRow("a second frame header")
            << head + frame(16, 16, 1) + scan() + eoi << false << 0 << QSize(8192, 6144) << 3
            << "A second frame header";
        QTest::newRow("a scan before the frame header") << soi + scan() + frame(16, 16, 1)
                + eoi << false << 0 << QSize(0, 0) << 0 << "A scan before the frame header";
        // A length of 1 is below the two bytes the field itself takes; the error names the marker
        // in lower-case hex.
        QTest::newRow("a segment shorter than its length field")
            << head + QByteArray("\xFF\xC4\x00\x01", 4) + scan() + eoi << false << 0
            << QSize(8192, 6144) << 3 << "A malformed segment (marker 0xc4)";
        // Zero components fail, and the frame's size is not kept.
        QTest::newRow("a frame header of no components") << soi + frame(16, 16, 0) + scan()
                + eoi << false << 0 << QSize(0, 0) << 0 << "A malformed frame header";
        // The payload is a good one-component frame plus three extra bytes, so it is longer than 6
        // bytes plus 3 per component.
        QTest::newRow("a frame header longer than its components")
            << soi + segment(0xC0, frame(16, 16, 1).mid(4) + "xyz") + scan() + eoi << false << 0
            << QSize(0, 0) << 0 << "A malformed frame header";
    }

    void layouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QFETCH(int, scans);
        QFETCH(QSize, size);
        QFETCH(int, components);
        QFETCH(QString, error);

        Layout layout;
        QString why;
        // why is compared on success too, so a layout that reads must leave it empty.
        QCOMPARE(readLayout(bytes, layout, why), read);
        QCOMPARE(why, error);
        QCOMPARE(layout.scans, scans);
        QCOMPARE(QSize(layout.frame.width, layout.frame.height), size);
        QCOMPARE(layout.frame.components, components);
    }

    void markers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("marker");
        QTest::addColumn<int>("after");

        // after is the offset just past the two marker bytes.
        QTest::newRow("at once") << QByteArray("\xFF\xDA") << 0 << true << 0xDA << 2;
        QTest::newRow("behind stray bytes") << QByteArray("ab\xFF\xC4") << 0 << true << 0xC4 << 4;
        QTest::newRow("behind fill bytes")
            << QByteArray("\xFF\xFF\xFF\xD9") << 0 << true << 0xD9 << 4;
        // The FF 00 pair is skipped before the marker that follows it.
        QTest::newRow("behind a stuffed zero")
            << QByteArray("\xFF\x00\xFF\xD0", 4) << 0 << true << 0xD0 << 4;
        QTest::newRow("from the middle")
            << QByteArray("\xFF\xD8\xFF\xE0") << 2 << true << 0xE0 << 4;
        // A lone 0xFF at the end is not a marker: nothing is found, and offset ends at the end of
        // the buffer.
        QTest::newRow("a lone 0xFF at the end") << QByteArray("ab\xFF") << 0 << false << 0 << 3;
        // Empty input leaves offset where it started.
        QTest::newRow("nothing") << QByteArray() << 0 << false << 0 << 0;
    }

    void markers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, from);
        QFETCH(bool, found);
        QFETCH(int, marker);
        QFETCH(int, after);

        qsizetype offset = from;
        quint8 read = 0;
        // readMarker moves offset in place, and read stays 0 when nothing is found.
        QCOMPARE(readMarker(bytes, offset, read), found);
        QCOMPARE(int(read), marker);
        QCOMPARE(int(offset), after);
    }
};

QTEST_APPLESS_MAIN(tst_JpegWire)
#include "tst_jpegwire.moc"
