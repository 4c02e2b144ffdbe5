// The device for the gallery and video benchmarks: a fake device on 127.0.0.2
// whose image service lists `images` images, each with a thumbnail, whose
// videos folder, /home/bench/Videos, is empty, and whose folder
// /home/bench/Captures holds `videos` capture files.
//   bench_gallery_server [images, default 5000] [videos, default 0]
#include "fakedevice.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1, QStringLiteral("5000")).toInt();
    const int videos = app.arguments().value(2, QStringLiteral("0")).toInt();
    FakeDevice device(QStringLiteral("127.0.0.2"));
    device.state = defaultDeviceState(1);
    device.setValue(QStringLiteral("images"), fakeImageRecords(count));
    QJsonArray files;
    for (int n = 0; n < videos; ++n)
        files.append(
            QJsonObject {{QStringLiteral("name"),
                          QStringLiteral("jupiter_%1.ser").arg(n, 5, 10, QLatin1Char('0'))},
                         {QStringLiteral("size"), 256 * 1024 * 1024 + n}});
    device.setValue(QStringLiteral("videoFolders"),
                    QJsonObject {{QStringLiteral("/home/bench/Videos"), QJsonArray {}},
                                 {QStringLiteral("/home/bench/Captures"), files}});
    if (!device.start()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.2\n";
        return 1;
    }
    QTextStream(stdout) << "serving " << count << " images and " << videos << " videos" << Qt::endl;
    return app.exec();
}
