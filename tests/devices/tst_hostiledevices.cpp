// Hostile and broken devices beside honest ones: heads that never end,
// answers framed in every way HTTP allows, redirects to other devices,
// cookies, over-long identity values, multicast DNS finds at addresses no
// device can have, and a flood of them. The honest device keeps its row and
// its polls through each.
#include "common/netnsguard.h"
#include "common/waits.h"
#include "core/timing.h"
#include "devicetestbed.h"
#include "mdns/qmdns.h"
#include "mdnsannouncer.h"
#include "testnetwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <sys/resource.h>

namespace {

const QString HostnamePath = QStringLiteral("/api/info/hostname");

QNetworkReply *sendGet(DeviceDiscovery &manager, const QString &address, const QString &path,
                       int abortMs)
{
    return DeviceDiscoveryProbe::send(
        manager, address,
        DeviceRequest::get(path, QStringLiteral("hostname"), abortMs).answeredByOwnHandler());
}

// The answer of a request that ends by itself, read once; the reply is gone.
DeviceAnswer answerOf(QNetworkReply *reply, int timeoutMs = 15000)
{
    DeviceAnswer answer;
    if (reply && QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs))
        answer = readDeviceAnswer(reply);
    else
        answer.errorText = QStringLiteral("(no end)");
    delete reply;
    return answer;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A peer that answers every request with exactly the bytes given, and
// closes the connection after them when asked: for answers no route of the
// fake device can shape.
class RawDevice
{
public:
    RawDevice(const QByteArray &answer, bool closeAfter)
        : m_answer(answer)
        , m_closeAfter(closeAfter)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { serve(socket); });
        });
    }

    bool start() { return m_server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 8624); }

private:
    void serve(QTcpSocket *socket)
    {
        socket->setProperty("head", socket->property("head").toByteArray() + socket->readAll());
        if (!socket->property("head").toByteArray().contains("\r\n\r\n")
            || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        socket->write(m_answer);
        if (m_closeAfter)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_answer;
    bool m_closeAfter;
};

// A head of exactly `size` bytes, status line and blank line included,
// announcing the body that follows.
QByteArray headOfSize(int size, const QByteArray &body)
{
    const QByteArray start
        = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'p') + end + body;
}

FakeReply redirectTo(const QByteArray &location, int status = 302)
{
    FakeReply reply(status, QByteArray(), QByteArray());
    reply.headers.append({"Location", location});
    return reply;
}

// Log lines written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// An honest device, and a device manager scanning beside it once its
// multicast DNS engine is ready, with a spy on the devices it adds.
struct ScanBesideAnHonestDevice
{
    std::unique_ptr<FakeDevice> honest = startFakeDevice(1);
    DeviceDiscovery manager;
    QSignalSpy added {&manager, &DeviceDiscovery::deviceAdded};

    bool start()
    {
        if (!honest
            || !QTest::qWaitFor([this] { return DeviceDiscoveryProbe::mdnsReady(manager); }, 5000))
            return false;
        manager.startDiscovery();
        return true;
    }
};

class tst_HostileDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestNetwork::prepareLoopback(&error), qPrintable(error));
    }
    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void endlessHeadsStallNoOtherDevice_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("abortMs"); // of the direct request; NoAbort: only the bound ends it
        QTest::addColumn<QString>("error");

        const QString tooLarge = QStringLiteral("Status line and headers larger than 65536 bytes");
        QTest::newRow("endless header line")
            << int(Fault::EndlessHeaderLine) << DeviceRequest::NoAbort << tooLarge;
        QTest::newRow("endless headers")
            << int(Fault::EndlessHeaders) << DeviceRequest::NoAbort << tooLarge;
        QTest::newRow("endless status line")
            << int(Fault::EndlessStatusLine) << DeviceRequest::NoAbort << tooLarge;
        QTest::newRow("head dripping a byte every 50 ms")
            << int(Fault::DripHead) << 10000
            << QStringLiteral("The device did not answer within 10 s");
    }

    void endlessHeadsStallNoOtherDevice()
    {
        QFETCH(int, fault);
        QFETCH(int, abortMs);
        QFETCH(QString, error);

        auto honest = startFakeDevice(1);
        auto hostile = startFakeDevice(2);
        QVERIFY(honest && hostile);
        hostile->setFault(QStringLiteral("*"), {Fault::Kind(fault), 50});
        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);

        // The hostile device streams first; the honest one is verified
        // meanwhile.
        manager.addManualDevice(hostile->address());
        QTRY_COMPARE(hostile->requests().size(), 4);
        manager.addManualDevice(honest->address());
        QTRY_COMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toString(), honest->address());

        // The hostile requests end too, each connection closed on the wire.
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(manager.deviceCount(), 1);
        QTRY_COMPARE(hostile->openConnections(), 0);

        // One request with nothing else to end it: the bound on the head does.
        const DeviceAnswer answer
            = answerOf(sendGet(manager, hostile->address(), HostnamePath, abortMs));
        QCOMPARE(int(answer.outcome), int(DeviceAnswer::NetworkError));
        QCOMPARE(answer.errorText, error);

        // Polled side by side: the honest device answers every poll.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*hostile));
        honest->clearRequests();
        manager.startPeriodicStatusUpdates();
        QTRY_VERIFY(honest->requestsTo(HostnamePath).size() >= 3);
        const auto online = [&manager](int row) {
            return manager.data(manager.index(row, 0), DeviceDiscovery::IsOnlineRole).toBool();
        };
        QVERIFY(online(0));
        QTRY_VERIFY(!online(1));
        manager.stopPeriodicStatusUpdates();
        QTRY_VERIFY(allRepliesDone(manager));
        QTRY_COMPARE(hostile->openConnections(), 0);
    }

    // A request no abort timer ends, the update start, still ends: the
    // client's stall bound, long enough for a slow device, closes it.
    void everyRequestHasAnEnd()
    {
        auto silent = startSilentDevice(1);
        QVERIFY(silent);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*silent));
        QSignalSpy started(&manager, &DeviceDiscovery::softwareUpdateStarted);
        Timing::setScale(0.002); // 120 s in 0.24 s
        manager.startSoftwareUpdate(0);
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(started.at(0),
                 (QVariantList {silent->address(), false,
                                QStringLiteral("Nothing received from the device for 120 s")}));
        QCOMPARE(silent->requestsTo(QStringLiteral("/api/software/upgrade")).size(), 1);
        QTRY_COMPARE(silent->openConnections(), 0);
    }

    void answerFraming_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text"); // the hostname read, or the error text

        const QByteArray json = R"({"hostname":"raw"})";
        const QByteArray length = "Content-Length: " + QByteArray::number(json.size()) + "\r\n";
        const int answer = DeviceAnswer::Answer;
        const int error = DeviceAnswer::NetworkError;
        const QString tooLarge = QStringLiteral("Status line and headers larger than 65536 bytes");

        QTest::newRow("content length")
            << "HTTP/1.1 200 OK\r\n" + length + "\r\n" + json << false << answer << "raw";
        QTest::newRow("bare line feeds")
            << "HTTP/1.1 200 OK\n" + QByteArray(length).replace("\r\n", "\n") + "\n" + json << false
            << answer << "raw";
        QTest::newRow("until the connection closes")
            << "HTTP/1.0 200 OK\r\n\r\n" + json << true << answer << "raw";
        QTest::newRow("chunked, with extension and trailer")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\n" + json.left(5)
                + "\r\nD\r\n" + json.mid(5) + "\r\n0\r\nX-Trailer: t\r\n\r\n"
            << false << answer << "raw";
        QTest::newRow("interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + length + "\r\n" + json << false
            << answer << "raw";
        QTest::newRow("head of exactly 64 KiB")
            << headOfSize(65536, json) << false << answer << "raw";
        QTest::newRow("head one byte over 64 KiB")
            << headOfSize(65537, json) << false << error << tooLarge;
        QTest::newRow("interim heads count towards the bound")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000) << false << error
            << tooLarge;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << error
                                  << QStringLiteral("Malformed status line");
        QTest::newRow("lengths that disagree")
            << "HTTP/1.1 200 OK\r\nContent-Length: 18, 19\r\n\r\n" + json << false << error
            << QStringLiteral("Malformed Content-Length");
        QTest::newRow("chunk size that is no number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false
            << error << QStringLiteral("Malformed chunked answer");
        QTest::newRow("chunked body cut short")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + json << true << error
            << QStringLiteral("Connection closed before the whole answer arrived");
        QTest::newRow("closed inside the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true
                                                << error << QStringLiteral("Connection closed");
        QTest::newRow("error status")
            << "HTTP/1.1 404 Not Found\r\n" + length + "\r\n" + json << false << error
            << QStringLiteral("Error transferring http://127.0.0.2:8624/api/info/hostname - "
                              "server replied: Not Found");
        QTest::newRow("reason phrase with control characters, 60 KB of it")
            << "HTTP/1.1 500 \x1b[2J\x07" + QByteArray(60000, 'r') + "\r\n" + length + "\r\n" + json
            << false << error
            << QStringLiteral("Error transferring http://127.0.0.2:8624/api/info/hostname - "
                              "server replied: [2J")
                + QString(197, QLatin1Char('r'));
        QTest::newRow("body past the frame's 4 MiB")
            << "HTTP/1.1 200 OK\r\nContent-Length: 4194305\r\n\r\n" + json << false
            << int(DeviceAnswer::Unreadable)
            << QStringLiteral("response larger than 4194304 bytes");
    }

    void answerFraming()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closeAfter);
        QFETCH(int, outcome);
        QFETCH(QString, text);

        RawDevice device(bytes, closeAfter);
        QVERIFY(device.start());
        DeviceDiscovery manager;
        const DeviceAnswer answer = answerOf(
            sendGet(manager, QStringLiteral("127.0.0.2"), HostnamePath, DeviceRequest::NoAbort));
        QCOMPARE(int(answer.outcome), outcome);
        if (outcome == DeviceAnswer::Answer)
            QCOMPARE(answer.object().value(QStringLiteral("hostname")).toString(), text);
        else
            QCOMPARE(answer.errorText, text);
    }

    // A connection can fail before connecting returns: a device address
    // without a route, or a flood that has taken every descriptor. The
    // request is then a failed answer like any other, reported to its owner,
    // and until that turn it runs like any other: a stop still ends it.
    void connectionsThatFailAtOnce_data()
    {
        QTest::addColumn<bool>("noDescriptorLeft");

        QTest::newRow("no route to the device") << false;
        QTest::newRow("no descriptor left") << true;
    }

    void connectionsThatFailAtOnce()
    {
        QFETCH(bool, noDescriptorLeft);

        // A device that would answer, unless no socket can be had for it.
        auto device = startFakeDevice(1);
        QVERIFY(device);
        const QString address = noDescriptorLeft ? device->address() : QStringLiteral("10.99.0.1");
        DeviceDiscovery manager;
        QVERIFY(QTest::qWaitFor([&] { return DeviceDiscoveryProbe::mdnsReady(manager); }, 5000));
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Only while nothing else runs: the event loop itself needs descriptors.
        const auto exhaust = [&saved, noDescriptorLeft] {
            rlimit none = saved;
            none.rlim_cur = 0;
            return !noDescriptorLeft || setrlimit(RLIMIT_NOFILE, &none) == 0;
        };
        const auto restore = [&saved] {
            return setrlimit(RLIMIT_NOFILE, &saved) == 0;
        };

        QVERIFY(exhaust());
        QNetworkReply *direct = sendGet(manager, address, HostnamePath, DeviceRequest::NoAbort);
        manager.addManualDevice(address); // four answers through the dispatcher
        QVERIFY(restore());
        const DeviceAnswer answer = answerOf(direct);
        QCOMPARE(int(answer.outcome), int(DeviceAnswer::NetworkError));
        QVERIFY(!answer.errorText.isEmpty());
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(manager.deviceCount(), 0);

        // A refresh's verification stopped in the same turn: its answers
        // never reach their branches, so no refresh outcome is told.
        VexaroDevice listed = listedDevice(*device);
        listed.setIpAddress(address);
        DeviceDiscoveryProbe::addRow(manager, listed);
        QVERIFY(exhaust());
        manager.refreshDevice(0);
        manager.stopDiscovery();
        QVERIFY(restore());
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(manager.statusText(), QStringLiteral("Discovery stopped"));
        QVERIFY(device->requests().isEmpty());
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("error"); // empty: answered
        QTest::addColumn<int>("requestsHere"); // received by the redirecting device

        const QString insecure = QStringLiteral("Insecure redirect");
        // A redirect is held to the table as the request it follows: never
        // to another of the device's requests.
        QTest::newRow("same device, another request, relative")
            << QByteArray("/moved") << insecure << 1;
        QTest::newRow("same device, another request, absolute")
            << QByteArray("http://127.0.0.2:8624/moved") << insecure << 1;
        QTest::newRow("another device")
            << QByteArray("http://127.0.0.3:8624/api/info/hostname") << insecure << 1;
        QTest::newRow("same device, another port")
            << QByteArray("http://127.0.0.2:3000/api/info/hostname") << insecure << 1;
        QTest::newRow("same device, another scheme")
            << QByteArray("https://127.0.0.2:8624/moved") << insecure << 1;
        QTest::newRow("another request, a slash added") << QByteArray("/moved/") << insecure << 1;
        // The same request again is followed, up to the bound, and so is the
        // same request with a slash added, as a web server sends a folder's.
        QTest::newRow("to itself, forever")
            << QByteArray("/api/info/hostname") << QStringLiteral("Too many redirects") << 51;
        QTest::newRow("to itself, a slash added")
            << QByteArray("/api/info/hostname/") << QString() << 2;
        QTest::newRow("to itself, a slash added, absolute")
            << QByteArray("http://127.0.0.2:8624/api/info/hostname/") << QString() << 2;
        QTest::newRow("to itself, a slash added, another query")
            << QByteArray("/api/info/hostname/?all=1") << insecure << 1;
    }

    void redirects()
    {
        QFETCH(QByteArray, location);
        QFETCH(QString, error);
        QFETCH(int, requestsHere);

        auto device = startFakeDevice(1);
        auto other = startFakeDevice(2);
        QVERIFY(device && other);
        device->setRoute(FakeDevice::ManagementPort, "GET", HostnamePath,
                         [location](const RecordedRequest &) { return redirectTo(location); });
        for (const QString &path : {QStringLiteral("/moved"), QStringLiteral("/moved/"),
                                    HostnamePath + QLatin1Char('/')}) {
            device->setRoute(FakeDevice::ManagementPort, "GET", path, [](const RecordedRequest &) {
                return FakeReply::json(QJsonObject {{"hostname", "moved"}});
            });
        }
        DeviceDiscovery manager;
        // Only the redirect bound may end a loop.
        const DeviceAnswer answer
            = answerOf(sendGet(manager, device->address(), HostnamePath, DeviceRequest::NoAbort));
        QCOMPARE(device->requests().size(), requestsHere);
        QVERIFY(other->requests().isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(int(answer.outcome), int(DeviceAnswer::Answer));
            QCOMPARE(answer.object().value("hostname").toString(), QStringLiteral("moved"));
        } else {
            QCOMPARE(int(answer.outcome), int(DeviceAnswer::NetworkError));
            QCOMPARE(answer.errorText, error);
        }
    }

    // Each hop's head counts against one budget for the whole request: fifty
    // redirects cannot spend it fifty times.
    void redirectHopsShareOneHeadBudget()
    {
        auto device = startFakeDevice(1);
        QVERIFY(device);
        device->setRoute(FakeDevice::ManagementPort, "GET", HostnamePath,
                         [](const RecordedRequest &) {
                             FakeReply reply = redirectTo("/api/info/hostname");
                             reply.headers.append({"X-Pad", QByteArray(4000, 'p')});
                             return reply;
                         });
        DeviceDiscovery manager;
        const DeviceAnswer answer
            = answerOf(sendGet(manager, device->address(), HostnamePath, DeviceRequest::NoAbort));
        QCOMPARE(int(answer.outcome), int(DeviceAnswer::NetworkError));
        QCOMPARE(answer.errorText,
                 QStringLiteral("Status line and headers larger than 65536 bytes"));
        // About 4 KB a hop: the budget ends the chain long before the 50 hops.
        QCOMPARE(device->requests().size(), 65536 / 4000 + 1);
    }

    // 9,969 distinct fields fill the head all but a little: the device is
    // verified and polled beside an honest one, and its answers hand their
    // owners a bounded number of fields (Qt's own store of them is quadratic).
    // The GUI thread's cost per answer is a benchmark figure
    // (bench/run-headfields-bench.sh).
    void thousandsOfHeaderFields()
    {
        QByteArray fields;
        for (int i = 0; i < 9969; ++i)
            fields += QByteArray::number(i, 36) + ":\r\n";
        auto crowded = startFakeDevice(1);
        auto honest = startFakeDevice(2);
        QVERIFY(crowded && honest);
        QVERIFY(fields.size() < 60000);
        crowded->setPrefixRoute(FakeDevice::ManagementPort, "GET", QStringLiteral("/api/info/"),
                                [&crowded, fields](const RecordedRequest &request) {
                                    const QString key = request.path.mid(10).replace('-', '_');
                                    FakeReply reply = FakeReply::json(
                                        QJsonObject {{"result", true}, {key, crowded->value(key)}});
                                    reply.rawHeaderLines = fields;
                                    return reply;
                                });
        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(crowded->address());
        manager.addManualDevice(honest->address());
        QTRY_COMPARE(added.size(), 2);

        QNetworkReply *reply
            = sendGet(manager, crowded->address(), HostnamePath, DeviceRequest::NoAbort);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->rawHeaderPairs().size() <= DeviceHttpClient::MaxReplyFields + 6);
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(),
                 reply->bytesAvailable());
        delete reply;

        crowded->clearRequests();
        manager.startPeriodicStatusUpdates();
        QTRY_VERIFY(crowded->requestsTo(HostnamePath).size() >= 2);
        QVERIFY(manager.data(manager.index(0, 0), DeviceDiscovery::IsOnlineRole).toBool());
        QVERIFY(manager.data(manager.index(1, 0), DeviceDiscovery::IsOnlineRole).toBool());
        manager.stopPeriodicStatusUpdates();
    }

    // A device that redirects its identity to a listed device would take that
    // device's row through the machine id, and every operation on the row.
    void redirectCannotTakeAnotherDevicesRow()
    {
        auto honest = startFakeDevice(1);
        auto hostile = startFakeDevice(2);
        QVERIFY(honest && hostile);
        for (const char *path : {"/api/info/hostname", "/api/info/version", "/api/info/model",
                                 "/api/info/machine-id"}) {
            const QByteArray target = "http://127.0.0.2:8624" + QByteArray(path);
            hostile->setRoute(FakeDevice::ManagementPort, "GET", QLatin1String(path),
                              [target](const RecordedRequest &) { return redirectTo(target); });
        }
        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(honest->address());
        QTRY_COMPARE(added.size(), 1);
        honest->clearRequests();

        manager.addManualDevice(hostile->address());
        QTRY_COMPARE(hostile->requests().size(), 4);
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(manager.deviceCount(), 1);
        QCOMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::IpAddressRole).toString(),
                 honest->address());
        QVERIFY(honest->requests().isEmpty());
        QCOMPARE(added.size(), 1);
    }

    void cookiesAreNeverSentBack()
    {
        auto device = startFakeDevice(1);
        auto honest = startFakeDevice(2);
        QVERIFY(device && honest);
        device->setRoute(FakeDevice::ManagementPort, "GET", HostnamePath,
                         [](const RecordedRequest &) {
                             FakeReply reply = FakeReply::json(QJsonObject {{"hostname", "c"}});
                             for (int i = 0; i < 20; ++i)
                                 reply.headers.append({"Set-Cookie",
                                                       "c" + QByteArray::number(i) + '='
                                                           + QByteArray(1000, 'x') + "; Path=/"});
                             return reply;
                         });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*device));
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*honest));
        for (int poll = 1; poll <= 3; ++poll) {
            manager.queryDeviceStatus(device->address());
            manager.queryDeviceStatus(honest->address());
            QTRY_COMPARE(device->requests().size(), poll);
            QTRY_COMPARE(honest->requests().size(), poll);
            QTRY_VERIFY(allRepliesDone(manager));
        }
        // Neither to the device that set them nor to another, and the
        // requests do not grow.
        for (const auto *fake : {device.get(), honest.get()}) {
            const QList<RecordedRequest> sent = fake->requests();
            for (const RecordedRequest &request : sent) {
                QVERIFY(!request.hasHeader("Cookie"));
                QCOMPARE(request.headers, sent.first().headers);
            }
        }
    }

    void identityValueLength_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("listed");

        const QString e = QString::fromUtf8("\xc3\xa9"); // two bytes in UTF-8
        QTest::newRow("host name of 255 bytes") << "hostname" << QString(255, 'h') << true;
        QTest::newRow("host name of 256 bytes") << "hostname" << QString(256, 'h') << false;
        QTest::newRow("255 bytes in 128 characters")
            << "hostname" << e.repeated(127) + QLatin1Char('h') << true;
        QTest::newRow("256 bytes in 128 characters") << "hostname" << e.repeated(128) << false;
        QTest::newRow("host name of 3.5 MB") << "hostname" << QString(3500000, 'h') << false;
        QTest::newRow("version of 256 bytes") << "version" << QString(256, 'v') << false;
        QTest::newRow("model of 256 bytes") << "model" << QString(256, 'm') << false;
        QTest::newRow("machine id of 255 bytes") << "machine_id" << QString(255, 'i') << true;
        QTest::newRow("machine id of 256 bytes") << "machine_id" << QString(256, 'i') << false;
    }

    void identityValueLength()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, listed);

        useShippedTimersBesideHeavyWork();
        auto device = startFakeDevice(1);
        auto honest = startFakeDevice(2);
        QVERIFY(device && honest);
        device->setValue(key, value);
        DeviceDiscovery manager;
        LogCapture log;
        manager.addManualDevice(device->address());
        manager.addManualDevice(honest->address());
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(manager.deviceCount(), listed ? 2 : 1);
        // Each device's answers are read apart: either may be listed first.
        QStringList addresses;
        for (int row = 0; row < manager.deviceCount(); ++row)
            addresses
                << manager.data(manager.index(row, 0), DeviceDiscovery::IpAddressRole).toString();
        QCOMPARE(addresses.contains(device->address()), listed);

        const QString why
            = QStringLiteral("Refusing the %1 of 127.0.0.2: more than 255 bytes").arg(key);
        QCOMPARE(LogCapture::lines().contains(why), !listed);
        for (const QString &line : LogCapture::lines())
            QVERIFY2(line.size() < 200, qPrintable(line.left(200)));
    }

    // A device listing 104,000 mounts, those of removable media behind the
    // others: the list holds the first 20 of those, counts the rest, and the
    // log says so in a few lines.
    void longStorageList()
    {
        useShippedTimersBesideHeavyWork();
        auto device = startFakeDevice(1);
        QVERIFY(device);
        QJsonArray rows;
        for (int i = 0; i < 50000; ++i)
            rows.append(QJsonArray {QStringLiteral("/dev/loop%1").arg(i),
                                    QStringLiteral("/snap/app/%1").arg(i)});
        for (int i = 0; i < 54000; ++i)
            rows.append(QJsonArray {QStringLiteral("/dev/sd%1").arg(i),
                                    QStringLiteral("/media/vexaro/%1").arg(i)});
        device->setValue(QStringLiteral("storage"), rows);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*device));
        QSignalSpy received(&manager, &DeviceDiscovery::externalStorageReceived);
        LogCapture log;

        manager.queryExternalStorage(0);
        QVERIFY(received.wait(Waits::BoundMs));
        const QStringList devices = received.at(0).at(1).toStringList();
        QCOMPARE(devices.size(), 20);
        QCOMPARE(devices.first(), QStringLiteral("/media/vexaro/0"));
        QCOMPARE(devices.last(), QStringLiteral("/media/vexaro/19"));
        QCOMPARE(received.at(0).at(2).toInt(), 53980);
        const QStringList lines = LogCapture::lines();
        QCOMPARE(lines.filter(QStringLiteral("external storage")).size(), 6);
        QVERIFY(lines.contains(QStringLiteral("Found 53995 more external storage devices")));
    }

    // A device's answer reaches a log line 200 characters of it at most,
    // never whole: an answer of a megabyte, read or unreadable.
    void deviceTextInLogLinesIsCut()
    {
        auto device = startFakeDevice(1);
        QVERIFY(device);
        const QByteArray pad(1000000, 'x');
        device->setRoute(
            FakeDevice::ManagementPort, "GET", QStringLiteral("/api/info/model"),
            [pad](const RecordedRequest &) {
                return FakeReply {200, R"({"result":true,"model":"M","pad":")" + pad + R"("})"};
            });
        const QString path = QStringLiteral("/api/system/deactivate_direct_ethernet");
        device->setRoute(FakeDevice::ManagementPort, "POST", path, [pad](const RecordedRequest &) {
            return FakeReply {200, pad};
        });
        DeviceDiscovery::setVerbose(true);
        DeviceDiscovery manager;
        LogCapture log;
        manager.addManualDevice(device->address());
        QTRY_VERIFY(allRepliesDone(manager));
        QNetworkReply *reply = DeviceDiscoveryProbe::send(
            manager, device->address(),
            DeviceRequest::post(path, QStringLiteral("deactivate_direct_ethernet"), 10000)
                .answeredByOwnHandler());
        QTRY_VERIFY(reply->isFinished());
        const ActionBranch branch {"Failed", "Status:", "Raw:", DebugLine, DebugLine, DebugLine};
        readActionAnswer(reply, device->address(), branch);
        delete reply;
        DeviceDiscovery::setVerbose(false);

        int cut = 0;
        for (const QString &line : LogCapture::lines()) {
            QVERIFY2(line.size() < 400, qPrintable(line.left(200)));
            cut += line.contains(QLatin1String("... (")) ? 1 : 0;
        }
        // The model's raw answer, and the action's twice: verbose, and with
        // its failure.
        QCOMPARE(cut, 3);
    }

    void pollingRefusesOverlongHostname()
    {
        auto device = startFakeDevice(1);
        QVERIFY(device);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*device));
        const auto row = [&manager](int role) {
            return manager.data(manager.index(0, 0), role);
        };

        device->setValue(QStringLiteral("hostname"), QString(256, 'h'));
        manager.queryDeviceStatus(device->address());
        QTRY_VERIFY(!row(DeviceDiscovery::IsOnlineRole).toBool());
        QCOMPARE(row(DeviceDiscovery::HostnameRole).toString(), QStringLiteral("vexaro-1"));

        device->setValue(QStringLiteral("hostname"), QString(255, 'h'));
        manager.queryDeviceStatus(device->address());
        QTRY_VERIFY(row(DeviceDiscovery::IsOnlineRole).toBool());
        QTRY_COMPARE(row(DeviceDiscovery::HostnameRole).toString(), QString(255, 'h'));
    }

    void mdnsCandidateAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("candidate");

        QTest::newRow("unspecified") << "0.0.0.0" << false;
        QTest::newRow("this network") << "0.1.2.3" << false;
        QTest::newRow("multicast DNS group") << "224.0.0.251" << false;
        QTest::newRow("multicast") << "239.255.255.250" << false;
        QTest::newRow("limited broadcast") << "255.255.255.255" << false;
        QTest::newRow("broadcast of a local subnet") << "10.66.0.255" << false;
        QTest::newRow("host on a local subnet") << "10.66.0.7" << true;
        QTest::newRow("loopback") << "127.0.0.2" << true;
    }

    void mdnsCandidateAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, candidate);

        TestNetwork network;
        QVERIFY2(network.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(network.error()));
        QVERIFY2(network.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.66.0.1/24")),
                 qPrintable(network.error()));
        DeviceDiscovery manager;
        QVERIFY(QTest::qWaitFor([&] { return DeviceDiscoveryProbe::mdnsReady(manager); }, 5000));
        manager.startDiscovery();
        const int before = DeviceDiscoveryProbe::replies(manager).size();
        reportService(address);
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(manager).contains(address), candidate);
        QCOMPARE(DeviceDiscoveryProbe::replies(manager).size(), before + (candidate ? 4 : 0));
        manager.stopDiscovery();
    }

    void mdnsCandidatesCappedPerScan()
    {
        useShippedTimersBesideHeavyWork();
        ScanBesideAnHonestDevice scan;
        QVERIFY(scan.start());
        reportService(scan.honest->address());
        for (int i = 0; i < 300; ++i)
            reportService(QStringLiteral("127.1.%1.%2").arg(i / 200).arg(i % 200 + 1));
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(scan.manager).size(), 256);
        QCOMPARE(DeviceDiscoveryProbe::replies(scan.manager).size(), 4 * 256);
        QTRY_COMPARE(scan.added.size(), 1);

        // The next scan takes candidates afresh.
        scan.manager.startDiscovery();
        reportService(QStringLiteral("127.1.9.9"));
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(scan.manager),
                 QStringList {QStringLiteral("127.1.9.9")});
        scan.manager.stopDiscovery();
    }

    // One responder answers the browse with 2,000 services at as many
    // addresses; a device that announces itself after that burst, from an
    // address of its own, is still verified in the same scan.
    void deviceAfterABurstFromAnotherResponder()
    {
        useShippedTimersBesideHeavyWork();
        ScanBesideAnHonestDevice scan;
        QVERIFY(scan.start());

        QUdpSocket flooder;
        QVERIFY(flooder.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
        for (int datagram = 0; datagram < 20; ++datagram) {
            QList<MdnsAnnouncer::Service> services;
            for (int i = 0; i < 100; ++i) {
                const int n = datagram * 100 + i;
                services.append(
                    vexaroService(QStringLiteral("burst-%1").arg(n),
                                  QStringLiteral("127.1.%1.%2").arg(n / 200).arg(n % 200 + 1)));
            }
            const QByteArray bytes = responseOf(services);
            QCOMPARE(flooder.writeDatagram(bytes, qMDNS::mdnsIpv4Address, 5353),
                     qint64(bytes.size()));
        }
        QUdpSocket device;
        QVERIFY(device.bind(QHostAddress(scan.honest->address()), 0));
        const QByteArray own
            = responseOf({vexaroService(QStringLiteral("vexaro-1"), scan.honest->address())});
        QCOMPARE(device.writeDatagram(own, qMDNS::mdnsIpv4Address, 5353), qint64(own.size()));

        QTRY_COMPARE(scan.added.size(), 1);
        QCOMPARE(scan.added.at(0).at(0).toString(), scan.honest->address());
        QVERIFY(scan.manager.isScanning());
        // The burst's own candidates: its first 16 addresses.
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(scan.manager).size(), 16 + 1);
        scan.manager.stopDiscovery();
    }

    // 2 x 2,000 services reported at refused and silent addresses, with an
    // honest device first: it is listed, the scan holds no more than its
    // candidates' connections, and the descriptors it took come back.
    void descriptorsReturnToBaselineAfterAFlood()
    {
        useShippedTimersBesideHeavyWork();
        TestNetwork network;
        QVERIFY2(network.addVethPair(QStringLiteral("vxt0"), QStringLiteral("vxt1")),
                 qPrintable(network.error()));
        // Nobody answers on the peer's side: connections there hang.
        QVERIFY2(network.addAddress(QStringLiteral("vxt0"), QStringLiteral("10.66.0.1/16")),
                 qPrintable(network.error()));
        QVERIFY(network.waitUntilRunning(QStringLiteral("vxt0")));
        auto honest = startFakeDevice(1);
        QVERIFY(honest);
        DeviceDiscovery manager;
        QVERIFY(QTest::qWaitFor([&] { return DeviceDiscoveryProbe::mdnsReady(manager); }, 5000));
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        QTest::qWait(100);
        const int baseline = openDescriptors();
        int peak = baseline;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this,
                [&peak] { peak = qMax(peak, openDescriptors()); });
        sampler.start(2);

        manager.startDiscovery();
        reportService(honest->address());
        for (int i = 0; i < 2000; ++i) {
            const QString part = QStringLiteral("%1.%2").arg(i / 200 + 1).arg(i % 200 + 1);
            reportService(QStringLiteral("127.2.") + part);
            reportService(QStringLiteral("10.66.") + part);
        }
        // The silent candidates end by their 10 s abort; the scan after them.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isScanning(), 60000);
        QTRY_VERIFY(allRepliesDone(manager));
        QTRY_COMPARE(openDescriptors(), baseline);
        sampler.stop();

        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0).toString(), honest->address());
        QCOMPARE(DeviceDiscoveryProbe::mdnsFoundIps(manager).size(), 256);
        QVERIFY2(peak <= baseline + 4 * 256 + 16,
                 qPrintable(QStringLiteral("peak %1, baseline %2").arg(peak).arg(baseline)));
    }

private:
    // A flood sends a thousand requests, and answers of megabytes are written
    // and read, on the thread that also plays the fake devices; on a loaded
    // machine that work can take an answer past a scaled abort interval of
    // 1 s: an honest device's was aborted, and it was never listed. At the
    // shipped 10 s an answer comes well inside its interval, however busy the
    // machine.
    static void useShippedTimersBesideHeavyWork() { Timing::setScale(1.0); }

    // One response that carries every service given, as a responder that
    // answers for many at once writes it.
    static QByteArray responseOf(const QList<MdnsAnnouncer::Service> &services)
    {
        QByteArray records;
        int answers = 0;
        for (const MdnsAnnouncer::Service &service : services) {
            const QByteArray one = MdnsAnnouncer::response(service);
            answers += (quint8(one.at(6)) << 8) | quint8(one.at(7));
            records += one.mid(12);
        }
        QByteArray head(12, '\0');
        head[2] = char(0x84); // a response, authoritative
        head[6] = char(answers >> 8);
        head[7] = char(answers & 0xff);
        return head + records;
    }

    static void reportService(const QString &address)
    {
        emit qMDNS::getInstance()->serviceFound(
            QStringLiteral("_http._tcp.local"), QStringLiteral("device._http._tcp.local"),
            QStringLiteral("device.local"), QHostAddress(address), 8624,
            {{QStringLiteral("device"), QStringLiteral("vexaro")}});
    }
};

VEXARO_NETNS_TEST_MAIN(tst_HostileDevices)

#include "tst_hostiledevices.moc"
