// The GUI thread's cost of one device answer whose head holds 9,969 distinct
// fields (all but a little of the 64 KiB a head may have), beside the same
// answer with an ordinary head. A server on its own thread answers every
// request on 127.0.0.2:8624; the device manager sends the requests one after
// another through its request frame, as a poll does, and reads each answer.
// Prints one "key value" line per figure, the median GUI-thread CPU time of
// an answer from sending to its answer read:
//   plain-ms    an ordinary head
//   crowded-ms  the 9,969-field head
// Run it only inside an isolated network namespace.
#include "benchsupport.h"
#include "common/netnsguard.h"
#include "devices/devicediscovery.h"
#include "devices/devicerequest.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

// The device manager lets this name reach its private operations.
struct DeviceDiscoveryProbe
{
    static QNetworkReply *send(DeviceDiscovery &manager, const QString &address,
                               const DeviceRequest &request)
    {
        return manager.sendDeviceRequest(address, request);
    }
};

namespace {

const QByteArray Body = R"({"result":true,"hostname":"vexaro-1"})";

QByteArray answer(bool crowded)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (crowded) {
        for (int i = 0; i < 9969; ++i)
            head += QByteArray::number(i, 36) + ":\r\n";
    }
    return head + "Content-Length: " + QByteArray::number(Body.size()) + "\r\n\r\n" + Body;
}

// Answers every request with the answer its path asks for: the host name
// with the ordinary head, the version with the crowded one.
class Server : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray request = socket->readAll();
            if (!request.contains("\r\n\r\n"))
                return;
            static const QByteArray plain = answer(false);
            static const QByteArray crowded = answer(true);
            socket->write(request.startsWith("GET /api/info/version") ? crowded : plain);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// GUI-thread CPU time of one request to `path` (an identity value's, under
// `tag`) and the reading of its answer.
double oneAnswer(DeviceDiscovery &manager, const QString &path, const QString &tag)
{
    const double start = Bench::threadCpuMs();
    QNetworkReply *reply
        = DeviceDiscoveryProbe::send(manager, QStringLiteral("127.0.0.2"),
                                     DeviceRequest::get(path, tag, 10000).answeredByOwnHandler());
    while (!reply->isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const DeviceAnswer read = readDeviceAnswer(reply);
    const double spent = Bench::threadCpuMs() - start;
    delete reply;
    if (read.outcome != DeviceAnswer::Answer) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(read.errorText));
        return -1;
    }
    return spent;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int rounds = qMax(3, app.arguments().value(1, QStringLiteral("15")).toInt());

    QThread serverThread;
    Server server;
    server.moveToThread(&serverThread);
    serverThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        &server,
        [&] { listening = server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 8624); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "cannot listen on 127.0.0.2:8624\n");
        return 1;
    }

    DeviceDiscovery manager;
    QList<double> plain, crowded;
    for (int round = 0; round <= rounds; ++round) {
        const double p
            = oneAnswer(manager, QStringLiteral("/api/info/hostname"), QStringLiteral("hostname"));
        const double c
            = oneAnswer(manager, QStringLiteral("/api/info/version"), QStringLiteral("version"));
        if (p < 0 || c < 0)
            return 1;
        if (round == 0)
            continue; // first use of every code path
        plain << p;
        crowded << c;
    }
    std::printf("plain-ms %.2f\ncrowded-ms %.2f\n", Bench::median(plain), Bench::median(crowded));

    QMetaObject::invokeMethod(
        &server, [&] { server.close(); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
