// Serves fake devices for trying the program by hand:
//   fakedevice-server 127.0.0.2 [127.0.0.3 ...]
// Run it in the same isolated network namespace as the program.
#include "fakedevice.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList addresses = app.arguments().mid(1);
    if (addresses.isEmpty()) {
        QTextStream(stderr) << "usage: fakedevice-server <address> [<address> ...]\n";
        return 2;
    }

    QList<FakeDevice *> devices;
    for (int i = 0; i < addresses.size(); ++i) {
        auto *device = new FakeDevice(addresses.at(i), &app);
        device->state = defaultDeviceState(i + 1);
        device->setValue(QStringLiteral("images"), fakeImageRecords(24));
        if (!device->start()) {
            QTextStream(stderr) << "cannot listen on " << addresses.at(i) << '\n';
            return 1;
        }
        QObject::connect(
            device, &FakeDevice::requestReceived, device, [device](const RecordedRequest &request) {
                QTextStream(stdout)
                    << device->address() << ':' << request.port << ' ' << request.method << ' '
                    << request.rawPath
                    << (request.query.isEmpty() ? QString() : '?' + request.query) << Qt::endl;
            });
        QTextStream(stdout) << "serving "
                            << device->state.value(QStringLiteral("hostname")).toString() << " on "
                            << addresses.at(i) << Qt::endl;
    }
    return app.exec();
}
