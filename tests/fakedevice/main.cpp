// Serves fake devices for trying the program by hand:
//   fakedevice-server 127.0.0.2 [127.0.0.3 ...]
// An address may be followed by "=" and a JSON file whose keys replace the
// device's state (see fakedevice_settings.cpp), e.g. 127.0.0.3=dongle.json.
// Run it in the same isolated network namespace as the program.
#include "fakedevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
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
        // The address is the text before the first '='. The state file is everything after it, so
        // an argument without '=' has no file.
        const QString address = addresses.at(i).section(QLatin1Char('='), 0, 0);
        const QString stateFile = addresses.at(i).section(QLatin1Char('='), 1);
        auto *device = new FakeDevice(address, &app);
        // States are numbered from 1 by position. Each device starts with 24 image records, and a
        // file's keys then replace top-level state keys one by one.
        device->state = defaultDeviceState(i + 1);
        device->setValue(QStringLiteral("images"), fakeImageRecords(24));
        if (!stateFile.isEmpty()) {
            QFile file(stateFile);
            const QJsonDocument extra = file.open(QIODevice::ReadOnly)
                ? QJsonDocument::fromJson(file.readAll())
                : QJsonDocument();
            // An unreadable file or one without a JSON object ends the run with 2, the same as the
            // usage error; a failed listen ends it with 1.
            if (!extra.isObject()) {
                QTextStream(stderr) << "no JSON object in " << stateFile << '\n';
                return 2;
            }
            const QJsonObject keys = extra.object();
            for (auto it = keys.begin(); it != keys.end(); ++it)
                device->state.insert(it.key(), it.value());
        }
        if (!device->start()) {
            QTextStream(stderr) << "cannot listen on " << address << '\n';
            return 1;
        }
        QObject::connect(
            device, &FakeDevice::requestReceived, device, [device](const RecordedRequest &request) {
                // One line per request: address:port, method, raw path and "?query" if there is
                // one.
                QTextStream(stdout)
                    << device->address() << ':' << request.port << ' ' << request.method << ' '
                    << request.rawPath
                    << (request.query.isEmpty() ? QString() : '?' + request.query) << Qt::endl;
            });
        QTextStream(stdout) << "serving "
                            << device->state.value(QStringLiteral("hostname")).toString() << " on "
                            << address << Qt::endl;
    }
    // Runs until the process is killed; the devices are children of app.
    return app.exec();
}
