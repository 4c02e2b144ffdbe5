// The device for the gallery benchmark: a fake device on 127.0.0.2 whose
// image service lists `count` images, each with a thumbnail.
//   bench_gallery_server [count, default 5000]
#include "fakedevice.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = app.arguments().value(1, QStringLiteral("5000")).toInt();
    FakeDevice device(QStringLiteral("127.0.0.2"));
    device.state = defaultDeviceState(1);
    device.setValue(QStringLiteral("images"), fakeImageRecords(count));
    if (!device.start()) {
        QTextStream(stderr) << "cannot listen on 127.0.0.2\n";
        return 1;
    }
    QTextStream(stdout) << "serving " << count << " images" << Qt::endl;
    return app.exec();
}
