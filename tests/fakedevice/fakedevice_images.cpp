// The fake device's image service on port 3000 and its disk use on 8624.
// What they answer comes from `state`:
//   "images": the images the device holds, in list order, each an object
//   with its "metadata" (passed on whole; "uuid" names the image), and
//   optionally "thumbnail": false (the list gives no thumbnail address) and
//   "broken": true (its thumbnail and full image are bytes that are no image);
//   "declares": [width, height] (its thumbnail and full image are a JPEG of a
//   few kilobytes whose header declares that size; progressive unless
//   "baseline": true); with "scans": [first, refinement] it is a progressive
//   JPEG made by hand instead, of "components" (default 1) components, with
//   that many first scans of the DC coefficients and refinement scans of the
//   AC ones, each refinement walking every block;
//   "image_base": what the list's addresses start with, by default
//   "http://<address>:3000" (a test may name the device by another host);
//   "disk_total" and "disk_used": the disk figures, any JSON.
// Deleting removes images from "images", so the next list shows it.
#include "fakedevice.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QUrl>

namespace {

const QString Images = QStringLiteral("images");
const QString Metadata = QStringLiteral("metadata");
const QString Uuid = QStringLiteral("uuid");

QString uuidOf(const QJsonValue &image)
{
    return image.toObject().value(Metadata).toObject().value(Uuid).toVariant().toString();
}

// A picture of its own for each image: a dark sky in the image's colour
// with a bright disc, flat enough that thousands of thumbnails stay cheap.
QByteArray picture(const QString &uuid, const QSize &size)
{
    const uint hash = qHash(uuid);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(hash % 360), 160, 60));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv(int((hash / 360) % 360), 90, 230));
    const int radius = size.height() / 4;
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), radius, radius);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small JPEG whose frame header declares `size`, up to 65535 by 65535. Its
// scan data is that of a small picture, so a decoder that believes the header
// sizes its buffers by it and then finds the data short.
QByteArray declaringJpeg(const QSize &size, bool progressive)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(20, 30, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    // Segment by segment to the frame header (SOF0 or SOF2): marker, length,
    // precision, then height and width, big-endian.
    for (qsizetype at = 2; at + 9 < bytes.size();) {
        const uchar marker = uchar(bytes.at(at + 1));
        if (marker == 0xC0 || marker == 0xC2) {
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
    void put(quint32 bits, int count)
    {
        for (int n = count - 1; n >= 0; --n) {
            m_byte = quint8(m_byte << 1 | ((bits >> n) & 1));
            if (++m_count == 8)
                flush();
        }
    }

    QByteArray bytes()
    {
        while (m_count != 0)
            put(1, 1); // padded with ones
        return m_bytes;
    }

private:
    void flush()
    {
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
    const int length = int(payload.size()) + 2;
    jpeg += char(0xFF);
    jpeg += char(marker);
    jpeg += char(length >> 8);
    jpeg += char(length);
    jpeg += payload;
}

// A progressive JPEG of `components` components (no subsampling) declaring
// `size`, with `firstScans` scans of the DC coefficients of all components
// (a few bytes each: the decoder walks the rest of the blocks without data)
// and `refinementScans` scans refining the AC coefficients of one component
// after another, each a handful of end-of-band runs covering every block,
// which the decoder refines one coefficient at a time. Hostile, and small.
QByteArray handmadeJpeg(const QSize &size, int components, int firstScans, int refinementScans)
{
    QByteArray jpeg("\xFF\xD8");
    appendSegment(jpeg, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame;
    frame += char(8);
    frame += char(size.height() >> 8);
    frame += char(size.height());
    frame += char(size.width() >> 8);
    frame += char(size.width());
    frame += char(components);
    for (int c = 1; c <= components; ++c)
        frame += bytesOf({c, 0x11, 0});
    appendSegment(jpeg, 0xC2, frame);
    // One code, "0", in each table: a DC difference of nothing, and an AC
    // end-of-band run of 2^14 blocks and more (14 bits follow).
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1;
    appendSegment(jpeg, 0xC4, '\0' + oneCode + '\0');
    appendSegment(jpeg, 0xC4, '\x10' + oneCode + '\xE0');

    QByteArray firstScan;
    firstScan += char(components);
    for (int c = 1; c <= components; ++c)
        firstScan += bytesOf({c, 0});
    firstScan += QByteArray(3, '\0'); // Ss = Se = 0, Ah = Al = 0
    for (int n = 0; n < firstScans; ++n) {
        appendSegment(jpeg, 0xDA, firstScan);
        jpeg += QByteArray(16, '\0');
    }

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

// The thumbnail or full picture of an image record.
FakeReply pictureOf(const QJsonObject &image, const QSize &size)
{
    const QJsonArray declares = image.value(QStringLiteral("declares")).toArray();
    const QJsonArray scans = image.value(QStringLiteral("scans")).toArray();
    if (declares.size() == 2 && scans.size() == 2)
        return FakeReply {200,
                          handmadeJpeg({declares.at(0).toInt(), declares.at(1).toInt()},
                                       image.value(QStringLiteral("components")).toInt(1),
                                       scans.at(0).toInt(), scans.at(1).toInt()),
                          "image/jpeg"};
    if (declares.size() == 2)
        return FakeReply {200,
                          declaringJpeg({declares.at(0).toInt(), declares.at(1).toInt()},
                                        !image.value(QStringLiteral("baseline")).toBool()),
                          "image/jpeg"};
    if (image.value(QStringLiteral("broken")).toBool())
        return FakeReply {200, "no image", "image/png"};
    return FakeReply {200, picture(uuidOf(image), size), "image/png"};
}

// The file an image's download gets: as long as its metadata lists it, as
// an honest device's list is, or the full picture when it lists no size.
QByteArray rawFile(const QJsonObject &image)
{
    const QJsonValue size = image.value(Metadata).toObject().value(QStringLiteral("filesize"));
    if (!size.isDouble() || size.toDouble() <= 0)
        return picture(uuidOf(image), {1600, 1200});
    QByteArray bytes = uuidOf(image).toUtf8() + '\n';
    bytes.resize(qint64(size.toDouble()), '.');
    return bytes;
}

FakeReply failure(const QString &message, int status)
{
    return FakeReply::json(
        QJsonObject {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}},
        status);
}

} // namespace

void FakeDevice::installImageRoutes()
{
    setRoute(WebPort, "GET", QStringLiteral("/images"), [this](const RecordedRequest &) {
        const QString base = state.contains(QStringLiteral("image_base"))
            ? state.value(QStringLiteral("image_base")).toString()
            : QStringLiteral("http://%1:%2").arg(address()).arg(WebPort);
        QJsonArray data;
        for (const QJsonValue &value : state.value(Images).toArray()) {
            const QJsonObject image = value.toObject();
            const QString path = base + QStringLiteral("/images/")
                + QString::fromLatin1(QUrl::toPercentEncoding(uuidOf(image))) + QLatin1Char('/');
            QJsonObject record {{Metadata, image.value(Metadata)},
                                {QStringLiteral("src"), path + QStringLiteral("full")},
                                {QStringLiteral("raw"), path + QStringLiteral("raw")}};
            if (image.value(QStringLiteral("thumbnail")).toBool(true))
                record.insert(QStringLiteral("thumbnail"), path + QStringLiteral("thumbnail"));
            data.append(record);
        }
        return FakeReply::json(
            QJsonObject {{QStringLiteral("success"), true}, {QStringLiteral("data"), data}});
    });

    // "/images/<uuid>/full", "/thumbnail" or "/raw", the uuid percent-encoded.
    setPrefixRoute(
        WebPort, "GET", QStringLiteral("/images/"), [this](const RecordedRequest &request) {
            const QByteArray rest = request.rawPath.mid(int(qstrlen("/images/")));
            const int slash = rest.lastIndexOf('/');
            const QString uuid = QUrl::fromPercentEncoding(rest.left(slash));
            const QByteArray kind = rest.mid(slash + 1);
            for (const QJsonValue &value : state.value(Images).toArray()) {
                if (uuidOf(value) != uuid)
                    continue;
                if (kind == "thumbnail")
                    return pictureOf(value.toObject(), {240, 180});
                if (kind == "full")
                    return pictureOf(value.toObject(), {1600, 1200});
                if (kind == "raw")
                    return FakeReply {200, rawFile(value.toObject()), "application/octet-stream"};
            }
            return FakeReply::text("Not found", 404);
        });

    setRoute(WebPort, "POST", QStringLiteral("/images/bulk-delete"),
             [this](const RecordedRequest &request) {
                 const QJsonValue uuids = request.json().value(QStringLiteral("uuids"));
                 if (!uuids.isArray())
                     return failure(QStringLiteral("uuids must be a list"), 400);
                 QStringList doomed;
                 for (const QJsonValue &uuid : uuids.toArray())
                     doomed.append(uuid.toVariant().toString());
                 QJsonArray kept;
                 int deleted = 0;
                 for (const QJsonValue &value : state.value(Images).toArray()) {
                     if (doomed.contains(uuidOf(value)))
                         ++deleted;
                     else
                         kept.append(value);
                 }
                 state.insert(Images, kept);
                 return FakeReply::json(QJsonObject {{QStringLiteral("success"), true},
                                                     {QStringLiteral("deleted"), deleted}});
             });

    setPrefixRoute(
        WebPort, "DELETE", QStringLiteral("/images/"), [this](const RecordedRequest &request) {
            const QString uuid
                = QUrl::fromPercentEncoding(request.rawPath.mid(int(qstrlen("/images/"))));
            QJsonArray images = state.value(Images).toArray();
            for (int i = 0; i < images.size(); ++i) {
                if (uuidOf(images.at(i)) != uuid)
                    continue;
                images.removeAt(i);
                state.insert(Images, images);
                return FakeReply::json(QJsonObject {{QStringLiteral("success"), true}});
            }
            return failure(QStringLiteral("Image not found"), 404);
        });

    setRoute(ManagementPort, "GET", QStringLiteral("/api/info/disk-utilization"),
             [this](const RecordedRequest &) {
                 const QJsonObject payload {
                     {QStringLiteral("total"),
                      state.value(QStringLiteral("disk_total")).isUndefined()
                          ? QJsonValue(64.0 * (1 << 30))
                          : state.value(QStringLiteral("disk_total"))},
                     {QStringLiteral("used"),
                      state.value(QStringLiteral("disk_used")).isUndefined()
                          ? QJsonValue(20.0 * (1 << 30))
                          : state.value(QStringLiteral("disk_used"))},
                 };
                 return FakeReply::json(QJsonObject {{QStringLiteral("result"), true},
                                                     {QStringLiteral("payload"), payload}});
             });
}

QJsonArray fakeImageRecords(int count)
{
    static const char *const filters[] = {"Ha", "OIII", "SII", "L", "R", "G", "B"};
    QJsonArray images;
    for (int n = 1; n <= count; ++n) {
        const QJsonObject metadata {
            {Uuid,
             QStringLiteral("6f1c%1-7d2e-4b8a-9c1f-a1b2c3d4e5f6").arg(n, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("filename"),
             QStringLiteral("M42_Light_%1.fits").arg(n, 4, 10, QLatin1Char('0'))},
            {QStringLiteral("filesize"), 16777216 + n * 1024},
            {QStringLiteral("frame"), QStringLiteral("Light")},
            {QStringLiteral("xbinning"), 1 + n % 2},
            {QStringLiteral("ybinning"), 1 + n % 2},
            {QStringLiteral("date-obs"),
             QStringLiteral("2024-03-12T21:%1:%2.250")
                 .arg((n / 60) % 60, 2, 10, QLatin1Char('0'))
                 .arg(n % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("filter"), QString::fromLatin1(filters[n % 7])},
            {QStringLiteral("exptime"), 30 * (1 + n % 6)},
            {QStringLiteral("ccd-temp"), -10.0 + (n % 5) * 0.25},
        };
        images.append(QJsonObject {{Metadata, metadata}});
    }
    return images;
}
