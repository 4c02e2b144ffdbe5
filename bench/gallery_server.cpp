// The device for the gallery and video benchmarks: a fake device on 127.0.0.2
// whose image service lists `images` images, each with a thumbnail, whose
// videos folder, /home/bench/Videos, is empty, whose folder
// /home/bench/Captures holds `videos` capture files, and whose folder
// /home/bench/Flood has 5,000 sub-folders, it and each of them listing
// 150,000 names, one in a thousand a capture file. With "noisy-png", every
// image's thumbnail and full picture are one valid PNG just under the
// gallery's 16 MiB thumbnail cap: 8-bit RGB noise, which no compression
// shrinks, so every cell fetches and decodes all of it; and a second device,
// on 127.0.0.3, lists the same images with the usual small pictures, for
// what the same gallery costs without them.
// With "no-thumbnails", the list gives no thumbnail address, so that the
// list of the largest gallery stays under the gallery's 32 MiB cap.
//   bench_gallery_server [images, default 5000] [videos, default 0]
//                        [noisy-png | no-thumbnails]
#include "fakedevice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

// 2880 by 1920 pixels of noise, stored uncompressed: 15.8 MiB.
QByteArray noisyPng()
{
    QImage noise(2880, 1920, QImage::Format_RGB888);
    QRandomGenerator random(46);
    for (int y = 0; y < noise.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(noise.scanLine(y));
        random.fillRange(row, noise.bytesPerLine() / int(sizeof(quint32)));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 is zlib's level 0: noise would not shrink at any level,
    // and this is made in a moment.
    noise.save(&buffer, "PNG", 100);
    return png;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1, QStringLiteral("5000")).toInt();
    const int videos = app.arguments().value(2, QStringLiteral("0")).toInt();
    const bool noisy = app.arguments().value(3) == QLatin1String("noisy-png");
    FakeDevice device(QStringLiteral("127.0.0.2"));
    device.state = defaultDeviceState(1);
    QJsonArray images = fakeImageRecords(count);
    if (app.arguments().value(3) == QLatin1String("no-thumbnails")) {
        for (qsizetype i = 0; i < images.size(); ++i) {
            QJsonObject image = images.at(i).toObject();
            image.insert(QStringLiteral("thumbnail"), false);
            images.replace(i, image);
        }
    }
    device.setValue(QStringLiteral("images"), images);
    QJsonArray files;
    for (int n = 0; n < videos; ++n)
        files.append(
            QJsonObject {{QStringLiteral("name"),
                          QStringLiteral("jupiter_%1.ser").arg(n, 5, 10, QLatin1Char('0'))},
                         {QStringLiteral("size"), 256 * 1024 * 1024 + n}});
    device.setValue(QStringLiteral("videoFolders"),
                    QJsonObject {{QStringLiteral("/home/bench/Videos"), QJsonArray {}},
                                 {QStringLiteral("/home/bench/Captures"), files}});
    device.setValue(QStringLiteral("folderFlood"),
                    QJsonObject {{QStringLiteral("root"), QStringLiteral("/home/bench/Flood")},
                                 {QStringLiteral("folders"), 5000},
                                 {QStringLiteral("files"), 150000},
                                 {QStringLiteral("captureEvery"), 1000}});
    FakeDevice plain(QStringLiteral("127.0.0.3"));
    if (noisy) {
        plain.state = defaultDeviceState(2);
        plain.setValue(QStringLiteral("images"), fakeImageRecords(count));
        if (!plain.start()) {
            QTextStream(stderr) << "cannot listen on 127.0.0.3\n";
            return 1;
        }
        const QByteArray png = noisyPng();
        device.setPrefixRoute(FakeDevice::WebPort, "GET", QStringLiteral("/images/"),
                              [png](const RecordedRequest &) {
                                  return FakeReply {200, png, "image/png"};
                              });
        QTextStream(stdout) << "every picture is a noisy PNG of " << png.size() << " bytes"
                            << Qt::endl;
    }
    if (!device.start()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.2\n";
        return 1;
    }
    QTextStream(stdout) << "serving " << count << " images and " << videos << " videos" << Qt::endl;
    return app.exec();
}
