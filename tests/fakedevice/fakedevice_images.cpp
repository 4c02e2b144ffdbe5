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
//   AC ones, each refinement walking every block; "made": the name of a
//   hostile or demanding picture of fakepictures.h ("hidden-scans",
//   "arithmetic", "ztxt-bomb", "itxt-bomb", "ico-bomb", "camera",
//   "largest-png"); "bytes": the picture's bytes, base64-encoded;
//   "listed": the JSON text the list gives for its uuid in place of the
//   uuid itself, each character a byte (a lone surrogate's escape, a byte
//   that is not UTF-8, digits a double cannot hold): the image is still
//   "uuid" to the device;
//   "image_base": what the list's addresses start with, by default
//   "http://<address>:3000" (a test may name the device by another host);
//   "disk_total" and "disk_used": the disk figures, any JSON.
// Deleting removes images from "images", so the next list shows it.
#include "fakedevice.h"
#include "fakepictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

namespace {

const QString Images = QStringLiteral("images");
const QString Metadata = QStringLiteral("metadata");
const QString Uuid = QStringLiteral("uuid");

QString uuidOf(const QJsonValue &image)
{
    return image.toObject().value(Metadata).toObject().value(Uuid).toVariant().toString();
}

// The pictures "made" names.
QByteArray madePicture(const QString &name)
{
    using namespace FakePictures;
    if (name == QLatin1String("hidden-scans"))
        return hiddenScansJpeg(5000);
    if (name == QLatin1String("arithmetic"))
        return arithmeticScansJpeg(100);
    if (name == QLatin1String("ztxt-bomb"))
        return textBombPng("zTXt");
    if (name == QLatin1String("itxt-bomb"))
        return textBombPng("iTXt");
    if (name == QLatin1String("ico-bomb"))
        return icoOf(textBombPng("zTXt"));
    if (name == QLatin1String("camera"))
        return cameraJpeg();
    if (name == QLatin1String("largest-png"))
        return largestPng();
    return QByteArray();
}

// The thumbnail or full picture of an image record.
FakeReply pictureOf(const QJsonObject &image, const QSize &size)
{
    using namespace FakePictures;
    if (image.contains(QStringLiteral("made")))
        return FakeReply {200, madePicture(image.value(QStringLiteral("made")).toString()),
                          "application/octet-stream"};
    if (image.contains(QStringLiteral("bytes")))
        return FakeReply {
            200, QByteArray::fromBase64(image.value(QStringLiteral("bytes")).toString().toLatin1()),
            "application/octet-stream"};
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
    return FakeReply {200, sky(uuidOf(image), size), "image/png"};
}

// The file an image's download gets: as long as its metadata lists it, as
// an honest device's list is, or the full picture when it lists no size.
QByteArray rawFile(const QJsonObject &image)
{
    const QJsonValue size = image.value(Metadata).toObject().value(QStringLiteral("filesize"));
    if (!size.isDouble() || size.toDouble() <= 0)
        return FakePictures::sky(uuidOf(image), {1600, 1200});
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
        // The uuids the list writes as given, in place of a mark each.
        QList<std::pair<QByteArray, QByteArray>> listed;
        for (const QJsonValue &value : state.value(Images).toArray()) {
            const QJsonObject image = value.toObject();
            QJsonValue metadata = image.value(Metadata);
            if (image.contains(QStringLiteral("listed"))) {
                const QString mark = QStringLiteral("@listed-%1@").arg(listed.size());
                QJsonObject marked = metadata.toObject();
                marked.insert(Uuid, mark);
                metadata = marked;
                listed.append({'"' + mark.toLatin1() + '"',
                               image.value(QStringLiteral("listed")).toString().toLatin1()});
            }
            const QString path = base + QStringLiteral("/images/")
                + QString::fromLatin1(QUrl::toPercentEncoding(uuidOf(image))) + QLatin1Char('/');
            QJsonObject record {{Metadata, metadata},
                                {QStringLiteral("src"), path + QStringLiteral("full")},
                                {QStringLiteral("raw"), path + QStringLiteral("raw")}};
            if (image.value(QStringLiteral("thumbnail")).toBool(true))
                record.insert(QStringLiteral("thumbnail"), path + QStringLiteral("thumbnail"));
            data.append(record);
        }
        QByteArray body = QJsonDocument(QJsonObject {{QStringLiteral("success"), true},
                                                     {QStringLiteral("data"), data}})
                              .toJson(QJsonDocument::Compact);
        for (const auto &[mark, text] : listed)
            body.replace(mark, text);
        return FakeReply {200, body, "application/json"};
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
                 QSet<QString> doomed;
                 for (const QJsonValue &uuid : uuids.toArray())
                     doomed.insert(uuid.toVariant().toString());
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
