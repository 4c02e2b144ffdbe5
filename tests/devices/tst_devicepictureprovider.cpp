// The gallery's picture provider against a fake device on 127.0.0.2: a
// picture is bounded by the size its header declares before it is decoded,
// and every response ends once, cancelled or outliving its provider.
#include "common/netnsguard.h"
#include "devices/devicepictureprovider.h"
#include "devices/picturedecoder.h"
#include "fakedevice.h"
#include "fakeimages.h"
#include "fakepictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const char *const kDevice = "127.0.0.2";
// What a gallery cell asks a thumbnail for; the full view asks no size.
const QSize kCellSize(340, 292);

// An image of the fake device's list whose pictures declare `size`; an
// invalid size gives it pictures that are no image at all.
QJsonObject declaring(const QString &uuid, const QSize &size, bool baseline = false)
{
    QJsonObject image {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("uuid"), uuid}}}};
    if (size.isValid()) {
        image.insert(QStringLiteral("declares"), QJsonArray {size.width(), size.height()});
        image.insert(QStringLiteral("baseline"), baseline);
    } else {
        image.insert(QStringLiteral("broken"), true);
    }
    return image;
}

// An image whose pictures are progressive JPEGs made by hand (see the fake
// device): `first` scans of the DC coefficients, `refinements` scans walking
// every block.
QJsonObject scanning(const QString &uuid, const QSize &size, int components, int first,
                     int refinements)
{
    QJsonObject image = declaring(uuid, size);
    image.insert(QStringLiteral("components"), components);
    image.insert(QStringLiteral("scans"), QJsonArray {first, refinements});
    return image;
}

// Within every bound, and as costly as the scan bound allows: seconds of a
// decoder's time at 8192 by 4096.
QJsonObject costly(const QString &uuid)
{
    return scanning(uuid, QSize(8192, 4096), 1, 1, PictureDecoder::MaxScans - 1);
}

// An image whose pictures are these bytes.
QJsonObject holding(const QString &uuid, const QByteArray &bytes)
{
    return {{QStringLiteral("metadata"), QJsonObject {{QStringLiteral("uuid"), uuid}}},
            {QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())}};
}

// A PNG whose header says it is 0 pixels wide.
QByteArray pngWithoutWidth()
{
    const QByteArray png = FakePictures::sky(QStringLiteral("any"), QSize(40, 30));
    // The signature, then the header: its length, type, width and the rest.
    return png.left(8) + FakePictures::pngChunk("IHDR", QByteArray(4, '\0') + png.mid(20, 9))
        + png.mid(33);
}

struct Answer
{
    QString error;
    QImage image;
};

// Waits for `response` to finish and reads what it gives the view.
Answer answerOf(QQuickImageResponse *response)
{
    QSignalSpy finished(response, &QQuickImageResponse::finished);
    if (!finished.wait(30000))
        return {QStringLiteral("<no answer>"), QImage()};
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return {response->errorString(), factory ? factory->image() : QImage()};
}

} // namespace

class tst_DevicePictureProvider : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeDevice> m_device;

    // What the gallery asks of the provider for image `uuid`'s thumbnail or
    // full picture.
    QQuickImageResponse *request(DevicePictureProvider &provider, const QString &uuid,
                                 bool thumbnail)
    {
        return requestPicture(
            provider,
            QUrl(QStringLiteral("http://%1:3000/images/%2/%3")
                     .arg(QString::fromLatin1(kDevice), uuid,
                          thumbnail ? QStringLiteral("thumbnail") : QStringLiteral("full"))),
            thumbnail);
    }

    // The same for the picture at `picture`, on the device its host names.
    static QQuickImageResponse *requestPicture(DevicePictureProvider &provider, const QUrl &picture,
                                               bool thumbnail)
    {
        return provider.requestImageResponse(
            picture.host() + QLatin1Char('/')
                + QString::fromLatin1(QUrl::toPercentEncoding(picture.toString())),
            thumbnail ? kCellSize : QSize());
    }

private slots:
    void init()
    {
        m_device = std::make_unique<FakeDevice>(QString::fromLatin1(kDevice));
        QVERIFY(m_device->start());
    }

    void cleanup() { m_device.reset(); }

    void declaredSizes_data()
    {
        QTest::addColumn<QSize>("declared"); // invalid: bytes that are no picture
        QTest::addColumn<bool>("baseline");
        QTest::addColumn<QList<int>>("scans"); // components, first, refinements: made by hand
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<QSize>("shown"); // empty: refused with `error`
        QTest::addColumn<QString>("error");

        const QString tooLarge = QStringLiteral("The picture declares %1 by %2 pixels, more than ")
            + QString::number(PictureDecoder::MaxPixels);
        for (const int side : {16000, 30000, 60000})
            QTest::newRow(qPrintable(QStringLiteral("thumbnail declaring %1 square").arg(side)))
                << QSize(side, side) << false << QList<int>() << true << QSize()
                << tooLarge.arg(side).arg(side);
        QTest::newRow("full view declaring 30000 square")
            << QSize(30000, 30000) << false << QList<int>() << false << QSize()
            << tooLarge.arg(30000).arg(30000);
        QTest::newRow("a row past the bound, baseline")
            << QSize(8192, 8193) << true << QList<int>() << true << QSize()
            << tooLarge.arg(8192).arg(8193);
        QTest::newRow("no picture at all") << QSize() << false << QList<int>() << true << QSize()
                                           << "The picture is neither a JPEG nor a PNG picture";
        // A camera's picture, and a 61 MP full-frame sensor's in the full
        // view, larger than Qt's own 128 MB limit allows.
        QTest::newRow("thumbnail of 6000 by 4000")
            << QSize(6000, 4000) << false << QList<int>() << true << QSize(340, 227) << QString();
        QTest::newRow("full view of 9576 by 6388")
            << QSize(9576, 6388) << true << QList<int>() << false << QSize(9576, 6388) << QString();

        // Scans: each walks every block of the picture again, so a few bytes
        // of them held a decoder for minutes. The decoder counts them as it
        // reads them and stops after the bound.
        const QSize bound(8192, 8192);
        const int scans = PictureDecoder::MaxScans;
        const QString tooManyScans = QStringLiteral("The picture holds more than 100 scans");
        QTest::newRow("thumbnail of 20000 first scans")
            << bound << false << QList<int> {1, 20000, 0} << true << QSize() << tooManyScans;
        // Small enough that the scans it may read cost far less than the
        // decode's processor budget, however busy the machine: the count,
        // not the budget, must end it.
        QTest::newRow("full view of 200 refinement scans")
            << QSize(2048, 2048) << false << QList<int> {3, 1, 200} << false << QSize()
            << tooManyScans;
        QTest::newRow("thumbnail of as many first scans as allowed")
            << bound << false << QList<int> {1, scans, 0} << true << QSize(292, 292) << QString();
        // Components: each costs its coefficients while a progressive JPEG
        // decodes.
        QTest::newRow("CMYK at the pixel bound")
            << bound << false << QList<int> {4, 1, 0} << true << QSize()
            << QStringLiteral("The picture declares 8192 by 8192 pixels of 4 components, more "
                              "than %1 samples")
                   .arg(PictureDecoder::MaxSamples);
        QTest::newRow("CMYK of as many samples as allowed")
            << QSize(8192, 6144) << false << QList<int> {4, 1, 0} << true << QSize(340, 255)
            << QString();
    }

    void declaredSizes()
    {
        QFETCH(QSize, declared);
        QFETCH(bool, baseline);
        QFETCH(QList<int>, scans);
        QFETCH(bool, thumbnail);
        QFETCH(QSize, shown);
        QFETCH(QString, error);

        const QString uuid = QStringLiteral("pic");
        m_device->setValue(QStringLiteral("images"),
                           QJsonArray {scans.isEmpty() ? declaring(uuid, declared, baseline)
                                                       : scanning(uuid, declared, scans.at(0),
                                                                  scans.at(1), scans.at(2))});
        DevicePictureProvider provider;
        std::unique_ptr<QQuickImageResponse> response(
            request(provider, QStringLiteral("pic"), thumbnail));
        const Answer answer = answerOf(response.get());
        QCOMPARE(answer.error, error);
        QCOMPARE(answer.image.isNull() ? QSize() : answer.image.size(), shown);
        QCOMPARE(m_device->requests().size(), 1);
    }

    // Pictures that no header bound refuses: a PNG whose header gives no
    // size, and scans a reader of the markers would miscount (a reserved
    // marker's length spanning thousands of them), which libjpeg decodes
    // until the bound.
    void refusedAsTheyAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<QString>("error");

        QTest::newRow("no width") << pngWithoutWidth() << true
                                  << "The picture is damaged: Invalid IHDR data";
        const QByteArray hidden = FakePictures::hiddenScansJpeg(5000);
        const QString tooManyScans = QStringLiteral("The picture holds more than 100 scans");
        QTest::newRow("hidden scans, thumbnail") << hidden << true << tooManyScans;
        QTest::newRow("hidden scans, full view") << hidden << false << tooManyScans;
    }

    void refusedAsTheyAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, thumbnail);
        QFETCH(QString, error);

        m_device->setValue(QStringLiteral("images"),
                           QJsonArray {holding(QStringLiteral("pic"), bytes)});
        DevicePictureProvider provider;
        std::unique_ptr<QQuickImageResponse> response(
            request(provider, QStringLiteral("pic"), thumbnail));
        const Answer answer = answerOf(response.get());
        QCOMPARE(answer.error, error);
        QVERIFY(answer.image.isNull());
    }

    // The pictures fetched and waiting for a decode hold at most the bound
    // together, whatever the number of cells: thumbnails beyond their room
    // wait, loading, and are fetched in the order asked, while a full view
    // is fetched at once in its own; a cancelled one never is; and every
    // cell comes in.
    void heldBytesAreBounded()
    {
        const int count = 10;
        QJsonArray images;
        for (int n = 0; n < count; ++n) {
            images.append(QJsonObject {
                {QStringLiteral("metadata"),
                 QJsonObject {{QStringLiteral("uuid"), QStringLiteral("pic%1").arg(n)}}}});
        }
        m_device->setValue(QStringLiteral("images"), images);
        m_device->setFault(QStringLiteral("*"), Fault {Fault::Hold, 0});

        DevicePictureProvider provider;
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        std::vector<std::unique_ptr<QSignalSpy>> finished;
        const auto ask = [&](const QString &uuid, bool thumbnail) {
            responses.emplace_back(request(provider, uuid, thumbnail));
            finished.push_back(std::make_unique<QSignalSpy>(responses.back().get(),
                                                            &QQuickImageResponse::finished));
        };
        for (int n = 0; n < count; ++n)
            ask(QStringLiteral("pic%1").arg(n), true);
        ask(QStringLiteral("pic0"), false);

        // Thumbnails at their cap fill their room, the full view at its cap
        // its own; the device holds them.
        const int atOnce = int(DevicePictureProvider::MaxThumbnailsHeldBytes
                               / DevicePictureProvider::MaxThumbnailBytes);
        QTRY_COMPARE(m_device->requests().size(), atOnce + 1);
        QCOMPARE(DevicePictureProvider::heldBytes(), DevicePictureProvider::MaxHeldBytes);
        for (const auto &spy : finished)
            QCOMPARE(spy->count(), 0);
        const size_t cancelled = atOnce + 1;
        responses.at(cancelled)->cancel();
        QCOMPARE(finished.at(cancelled)->count(), 1);
        QCOMPARE(responses.at(cancelled)->errorString(), QStringLiteral("Cancelled"));

        m_device->clearFaults();
        m_device->releaseHeld();
        for (size_t n = 0; n < responses.size(); ++n) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.at(n)->count(), 1, 30000);
            if (n == cancelled)
                continue;
            QCOMPARE(responses.at(n)->errorString(), QString());
            std::unique_ptr<QQuickTextureFactory> factory(responses.at(n)->textureFactory());
            QVERIFY(factory && !factory->image().isNull());
        }
        QStringList expected;
        for (int n = 0; n < count; ++n) {
            if (n != int(cancelled))
                expected.append(QStringLiteral("/images/pic%1/thumbnail").arg(n));
            if (n == atOnce - 1)
                expected.append(QStringLiteral("/images/pic0/full"));
        }
        QStringList fetched;
        for (const RecordedRequest &seen : m_device->requests())
            fetched.append(seen.path);
        QCOMPARE(fetched, expected);
        QVERIFY(DevicePictureProvider::heldBytesPeak() <= DevicePictureProvider::MaxHeldBytes);
        QTRY_COMPARE(DevicePictureProvider::heldBytes(), 0);
    }

    // Thumbnails that drip their answer's head, a byte at a time, hold their
    // room for minutes; the full view the user opens meanwhile shows at
    // once.
    void fullViewBesideDrippingThumbnails()
    {
        const int dripping = int(DevicePictureProvider::MaxThumbnailsHeldBytes
                                 / DevicePictureProvider::MaxThumbnailBytes);
        QJsonArray images;
        for (int n = 0; n <= dripping; ++n) {
            images.append(QJsonObject {
                {QStringLiteral("metadata"),
                 QJsonObject {{QStringLiteral("uuid"), QStringLiteral("pic%1").arg(n)}}}});
            m_device->setFault(QStringLiteral("/images/pic%1/thumbnail").arg(n),
                               Fault {Fault::DripHead, 200});
        }
        m_device->setValue(QStringLiteral("images"), images);

        DevicePictureProvider provider;
        std::vector<std::unique_ptr<QQuickImageResponse>> thumbnails;
        for (int n = 0; n <= dripping; ++n)
            thumbnails.emplace_back(request(provider, QStringLiteral("pic%1").arg(n), true));
        QTRY_COMPARE(m_device->requests().size(), dripping);

        std::unique_ptr<QQuickImageResponse> full(
            request(provider, QStringLiteral("pic%1").arg(dripping), false));
        const Answer answer = answerOf(full.get());
        QCOMPARE(answer.error, QString());
        QCOMPARE(answer.image.size(), QSize(1600, 1200));
        // The thumbnail of that same picture still waits for room.
        QCOMPARE(
            m_device->requestsTo(QStringLiteral("/images/pic%1/thumbnail").arg(dripping)).size(),
            0);
    }

    // A thumbnail whose length the device gives holds that length in its
    // room rather than its cap: more small pictures are fetched together
    // than their caps would let in.
    void knownLengthsTakeTheCapsPlace()
    {
        FakeImages device(QStringLiteral("127.0.0.3"));
        QVERIFY(device.start());
        const int count = 2
            * int(DevicePictureProvider::MaxThumbnailsHeldBytes
                  / DevicePictureProvider::MaxThumbnailBytes);
        for (int n = 0; n < count; ++n) {
            const QString path = QStringLiteral("/pic%1.png").arg(n);
            device.addFile(path, FakePictures::sky(path, QSize(240, 180)));
            device.setBehaviour(path, {FakeImages::Behaviour::HoldAfter, 100, QByteArray()});
        }

        DevicePictureProvider provider;
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        std::vector<std::unique_ptr<QSignalSpy>> finished;
        for (int n = 0; n < count; ++n) {
            responses.emplace_back(requestPicture(
                provider, QUrl(device.url(QStringLiteral("/pic%1.png").arg(n))), true));
            finished.push_back(std::make_unique<QSignalSpy>(responses.back().get(),
                                                            &QQuickImageResponse::finished));
        }
        // Every one is under way at once, its body held part way.
        QTRY_COMPARE(device.requests().size(), count);
        QVERIFY(DevicePictureProvider::heldBytes() < DevicePictureProvider::MaxThumbnailBytes);

        device.releaseHeld();
        for (int n = 0; n < count; ++n) {
            QTRY_COMPARE(finished.at(n)->count(), 1);
            QCOMPARE(responses.at(n)->errorString(), QString());
        }
        QTRY_COMPARE(DevicePictureProvider::heldBytes(), 0);
    }

    // Cancelled while fetching, with their decodes queued or under way, or
    // after their end, responses end once; the provider may go first, and
    // the last of them takes the pool with it.
    void cancelledResponsesEndOnce()
    {
        const int count = 8;
        QJsonArray images;
        for (int n = 0; n < count; ++n)
            images.append(declaring(QStringLiteral("pic%1").arg(n), QSize(6000, 4000)));
        m_device->setValue(QStringLiteral("images"), images);

        auto provider = std::make_unique<DevicePictureProvider>();
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        std::vector<std::unique_ptr<QSignalSpy>> finished;
        for (int n = 0; n < count; ++n) {
            responses.emplace_back(request(*provider, QStringLiteral("pic%1").arg(n), true));
            finished.push_back(std::make_unique<QSignalSpy>(responses.back().get(),
                                                            &QQuickImageResponse::finished));
        }
        responses.back()->cancel();
        QCOMPARE(finished.back()->count(), 1);

        // The first picture decoded: most others wait for a decoder by now.
        const auto anyDecoded = [&] {
            for (int n = 0; n < count - 1; ++n) {
                if (!finished.at(n)->isEmpty())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(anyDecoded(), 20000);
        for (int n = 0; n < count; ++n) {
            const bool ended = !finished.at(n)->isEmpty();
            responses.at(n)->cancel();
            QCOMPARE(finished.at(n)->count(), 1);
            if (!ended)
                QCOMPARE(responses.at(n)->errorString(), QStringLiteral("Cancelled"));
        }
        for (int n = 0; n < count; ++n) {
            responses.at(n)->cancel();
            QCOMPARE(finished.at(n)->count(), 1);
        }

        provider.reset();
        QCoreApplication::sendPostedEvents();
        for (int n = 0; n < count; ++n)
            QCOMPARE(finished.at(n)->count(), 1);
        responses.clear();
    }

    // Decodes under way when their pictures are cancelled end at their
    // decoder's next step, the full view's beside two thumbnails', long
    // before their end (each takes seconds), and free libjpeg. Counted
    // rather than timed, so that a busy machine cannot fail it.
    void cancelledDecodesEnd()
    {
        m_device->setValue(QStringLiteral("images"),
                           QJsonArray {costly(QStringLiteral("a")), costly(QStringLiteral("b")),
                                       costly(QStringLiteral("c"))});
        DevicePictureProvider provider;
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        responses.emplace_back(request(provider, QStringLiteral("a"), true));
        responses.emplace_back(request(provider, QStringLiteral("b"), true));
        responses.emplace_back(request(provider, QStringLiteral("c"), false));
        QTRY_COMPARE_WITH_TIMEOUT(provider.decodesUnderWay(), 3, 20000);

        for (const auto &response : responses)
            response->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(provider.decodesUnderWay(), 0, 60000);
        QCOMPARE(provider.decodesStoppedEarly(), 3);
        QCOMPARE(PictureDecoder::liveDecompressors(), 0);
    }

    // A response whose provider the engine deleted still gets its picture.
    void responseOutlivesItsProvider()
    {
        m_device->setValue(QStringLiteral("images"),
                           QJsonArray {declaring(QStringLiteral("pic"), QSize(800, 600))});
        auto provider = std::make_unique<DevicePictureProvider>();
        std::unique_ptr<QQuickImageResponse> response(
            request(*provider, QStringLiteral("pic"), false));
        provider.reset();
        const Answer answer = answerOf(response.get());
        QCOMPARE(answer.error, QString());
        QCOMPARE(answer.image.size(), QSize(800, 600));
    }

    // Once the application quits, decodes under way are left to the end of
    // the process where they stand: none runs on, and the provider and its
    // responses go at once rather than wait for them. Last, since the held
    // threads stay so.
    void quittingLeavesDecodesWhereTheyStand()
    {
        m_device->setValue(QStringLiteral("images"),
                           QJsonArray {costly(QStringLiteral("a")), costly(QStringLiteral("b")),
                                       costly(QStringLiteral("c"))});
        auto provider = std::make_unique<DevicePictureProvider>();
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        responses.emplace_back(request(*provider, QStringLiteral("a"), true));
        responses.emplace_back(request(*provider, QStringLiteral("b"), true));
        responses.emplace_back(request(*provider, QStringLiteral("c"), false));
        QTRY_COMPARE_WITH_TIMEOUT(provider->decodesUnderWay(), 3, 20000);

        // The event loop's end, as closing the window brings it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QTRY_COMPARE_WITH_TIMEOUT(provider->decodesHeldForQuit(), 3, 20000);
        QCOMPARE(provider->decodesUnderWay(), 3);
        QCOMPARE(provider->decodesStoppedEarly(), 0);

        responses.clear();
        provider.reset();
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DevicePictureProvider)
#include "tst_devicepictureprovider.moc"
