// The device side of the discovery benchmark, run by it in a network
// namespace of its own:
//   bench_discovery_peers [--announce] [--hostile] [--flood N] [--prefix P]
//                         <interface> <address> [<address> ...]
// Waits for the benchmark to move <interface> (one end of its veth pair) in
// here, puts the addresses on it (with prefix length P, default 24), serves
// a fake device on each and, with
// --announce, answers multicast DNS questions for all of them. With
// --hostile the device on the last address streams an endless header line
// to every request; with --flood N it also announces N services at refused
// addresses (127.3.x.y, the program's own loopback) and N at silent ones
// (10.77.2.1 onwards, where nobody answers). Prints "waiting" once it is in
// its namespace and "ready" once everything listens.
#include "common/netnsguard.h"
#include "fakedevice.h"
#include "mdnsannouncer.h"
#include "testnetwork.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <vector>

namespace {

int fail(const QString &why)
{
    QTextStream(stderr) << "bench_discovery_peers: " << why << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool announce = arguments.removeAll(QStringLiteral("--announce")) > 0;
    const bool hostile = arguments.removeAll(QStringLiteral("--hostile")) > 0;
    int flood = 0;
    const qsizetype floodAt = arguments.indexOf(QStringLiteral("--flood"));
    if (floodAt >= 0 && floodAt + 1 < arguments.size()) {
        flood = arguments.at(floodAt + 1).toInt();
        arguments.remove(floodAt, 2);
    }
    QString prefix = QStringLiteral("24");
    const qsizetype prefixAt = arguments.indexOf(QStringLiteral("--prefix"));
    if (prefixAt >= 0 && prefixAt + 1 < arguments.size()) {
        prefix = arguments.at(prefixAt + 1);
        arguments.remove(prefixAt, 2);
    }
    if (arguments.size() < 2)
        return fail(QStringLiteral("usage: [--announce] <interface> <address>..."));
    const QString link = arguments.takeFirst();
    const QStringList addresses = arguments;

    // In its own namespace now: the benchmark may move the link in.
    QTextStream(stdout) << "waiting" << Qt::endl;
    const QDeadlineTimer deadline(10000);
    while (!QNetworkInterface::interfaceFromName(link).isValid()) {
        if (deadline.hasExpired())
            return fail(link + QStringLiteral(" never arrived"));
        QThread::msleep(10);
    }

    QString error;
    TestNetwork network;
    const bool ready = TestNetwork::ip({"link", "set", "lo", "up"}, &error)
        && network.setUp(link, true) && network.waitUntilRunning(link, 10000);
    if (!ready)
        return fail(error.isEmpty() ? network.error() : error);
    for (const QString &address : addresses) {
        if (!network.addAddress(link, address + QLatin1Char('/') + prefix))
            return fail(network.error());
    }
    if (!TestNetwork::ip({"route", "add", "224.0.0.0/4", "dev", link}, &error))
        return fail(error);

    std::vector<std::unique_ptr<FakeDevice>> devices;
    MdnsAnnouncer announcer;
    for (int i = 0; i < addresses.size(); ++i) {
        auto device = std::make_unique<FakeDevice>(addresses.at(i));
        device->state = defaultDeviceState(i + 1);
        if (!device->start())
            return fail(QStringLiteral("cannot listen on ") + addresses.at(i));
        if (hostile && i == addresses.size() - 1)
            device->setFault(QStringLiteral("*"), {Fault::EndlessHeaderLine, 0});
        devices.push_back(std::move(device));
        announcer.addService(
            vexaroService(QStringLiteral("vexaro-%1").arg(i + 1), addresses.at(i)));
    }
    for (int i = 0; i < flood; ++i) {
        const QString part = QStringLiteral("%1.%2").arg(i / 250).arg(i % 250 + 1);
        announcer.addService(
            vexaroService(QStringLiteral("refused-%1").arg(i), QStringLiteral("127.3.") + part));
        announcer.addService(
            vexaroService(QStringLiteral("silent-%1").arg(i),
                          QStringLiteral("10.77.%1.%2").arg(i / 250 + 2).arg(i % 250 + 1)));
    }
    if (announce && !announcer.start())
        return fail(QStringLiteral("cannot bind the multicast DNS port"));

    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
