// The engine on real sockets, inside the test's network namespace: its
// questions on the wire, the reports of datagrams it receives, the responder,
// its thread and its end.
#include "common/netnsguard.h"
#include "common/waits.h"
#include "dnsbuilder.h"

#include "mdns/qmdns.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace dns;

namespace {

// One captured log message; tests compare the texts of a given type, so the context is not kept.
struct Message
{
    QtMsgType type;
    QString text;
};
// Every message since the last clear, in order of arrival; init() and the tests clear it just
// before the step whose warnings or debug lines they compare.
QList<Message> g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Records the message and then hands it to the handler that was installed before, so the output
// still appears as usual.
void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages.append({type, text});
    g_previousHandler(type, context, text);
}

// Keeps arrival order and returns an empty list when nothing of that type came, which the tests
// compare against QStringList().
QStringList messageTexts(QtMsgType type)
{
    QStringList texts;
    for (const Message &m : std::as_const(g_messages)) {
        if (m.type == type)
            texts.append(m.text);
    }
    return texts;
}

// The IPv4 multicast DNS group; the capture socket joins it and every datagram the test sends goes
// to it on port 5353.
const QHostAddress kGroup(QStringLiteral("224.0.0.251"));

} // namespace

// All slots share one engine, and slots run in declaration order, so a browse, host name or TTL
// set in one slot is still in force in the next unless that slot sets it back.
class TestMdnsEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void questions_data();
    void questions();
    void reports();
    void hostLookup();
    void systemResolver();
    void responder();
    void verboseLines();
    void verboseLinesOfAHugeDatagram();
    void responderBounds();
    void earlyExit_data();
    void earlyExit();

private:
    // The next datagram the engine itself sent to the IPv4 group.
    QByteArray nextFromEngine();
    // The sender socket is never bound explicitly, so it writes from a port other than 5353;
    // nextFromEngine() relies on that to skip the test's own datagrams.
    void send(const QByteArray &datagram);

    qMDNS *engine = nullptr;
    // Bound to 5353 beside the engine's own sockets, so it sees both what the engine sends and
    // what the test sends.
    QUdpSocket capture;
    QUdpSocket sender;
};

void TestMdnsEngine::initTestCase()
{
    // Installed before the engine exists, so the engine's first messages are collected too.
    g_previousHandler = qInstallMessageHandler(collectMessage);
    // ShareAddress and ReuseAddressHint let this socket and the engine's sockets hold port 5353 at
    // the same time.
    QVERIFY(capture.bind(QHostAddress::AnyIPv4, 5353,
                         QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QVERIFY(capture.joinMulticastGroup(kGroup));

    // Created on a pool thread, as the device manager does it. The GUI thread
    // even blocks on the task: the hand-over needs nothing from it.
    QFuture<qMDNS *> task = QtConcurrent::run([] { return qMDNS::getInstance(); });
    // Blocks the GUI thread until the task ends; if the hand-over needed the GUI event loop, this
    // would hang.
    task.waitForFinished();
    engine = task.result();
    QVERIFY(engine);
    // Though asked for on a pool thread, the engine lives on the application's thread.
    QCOMPARE(engine->thread(), qApp->thread());
    const auto sockets = engine->findChildren<QUdpSocket *>();
    QCOMPARE(sockets.size(), 2);
    for (QUdpSocket *socket : sockets) {
        QCOMPARE(socket->thread(), qApp->thread());
        // Bound by the GUI thread once its event loop runs.
        QTRY_COMPARE(socket->state(), QAbstractSocket::BoundState);
        QCOMPARE(socket->localPort(), quint16(5353));
    }
    // A second call gives back the same object, not a new engine.
    QCOMPARE(qMDNS::getInstance(), engine);
}

void TestMdnsEngine::init()
{
    // What earlier tests left on the wire is of no interest.
    QCoreApplication::processEvents();
    while (capture.hasPendingDatagrams())
        capture.receiveDatagram();
    g_messages.clear();
}

// Polls for up to Waits::BoundMs while keeping the event loop running, and discards every datagram
// whose sender port is not 5353. On timeout it returns an empty array, so a comparison with an
// expected message fails visibly.
QByteArray TestMdnsEngine::nextFromEngine()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Waits::BoundMs) {
        if (!capture.hasPendingDatagrams()) {
            // The engine answers from the event loop, so keep it running.
            QTest::qWait(10);
            continue;
        }
        const QNetworkDatagram datagram = capture.receiveDatagram();
        if (datagram.senderPort() == 5353)
            return datagram.data();
    }
    return QByteArray();
}

void TestMdnsEngine::send(const QByteArray &datagram)
{
    // A short write is recorded as a failure of the running test; QCOMPARE returns only from
    // send(), so the caller keeps going.
    QCOMPARE(sender.writeDatagram(datagram, kGroup, 5353), qint64(datagram.size()));
}

void TestMdnsEngine::questions_data()
{
    // "service" picks lookupService() over lookup(); an empty "expected" means no datagram may
    // come before the marker; "warning" is the end of the single warning expected.
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("warning");

    QTest::newRow("service type, 34 bytes")
        << true << "_http._tcp.local"
        << QByteArray::fromHex(
               "000000000001000000000000055f68747470045f746370056c6f63616c00000c0001")
        << QString();
    QTest::newRow("host, 36 bytes") << false << "myhost"
                                    << QByteArray::fromHex("00000000000200000000000006"
                                                           "6d79686f7374"
                                                           "056c6f63616c00"
                                                           "00010001c00c001c0001")
                                    << QString();
    // The header is six 16-bit fields, 12 bytes, so the first name starts at offset 12 and the
    // AAAA question points back to it. The letters keep the case they were written in.
    QTest::newRow("letter case as written")
        << false << "MYHOST.LOCAL"
        << header(0, 2, 0, 0) + question(name({"MYHOST", "LOCAL"}), A) + question(pointer(12), AAAA)
        << QString();
    // Only the first label is kept, and "local" is added to it.
    QTest::newRow("three labels asked as two")
        << false << "a.b.local"
        << header(0, 2, 0, 0) + question(name({"a", "local"}), A) + question(pointer(12), AAAA)
        << QString();
    // "kü" is two characters but three bytes in UTF-8, so the label's length octet is 3.
    QTest::newRow("UTF-8 byte count") << false << QString::fromUtf8("k\xc3\xbc")
                                      << header(0, 2, 0, 0)
            + question(name({"k\xc3\xbc", "local"}), A) + question(pointer(12), AAAA)
                                      << QString();
    QTest::newRow("trailing dot sends nothing")
        << false << "myhost.local." << QByteArray() << QString();
    QTest::newRow("empty host name") << false << "" << QByteArray() << "Empty host name specified";
    QTest::newRow("empty service type")
        << true << "" << QByteArray() << "Empty service type specified";
    // 64 bytes is one more than a label's 63-byte limit; the warning ends in "is too long!".
    QTest::newRow("label over 63 bytes")
        << false << QString(64, QLatin1Char('x')) << QByteArray() << "is too long!";
}

void TestMdnsEngine::questions()
{
    QFETCH(bool, service);
    QFETCH(QString, argument);
    QFETCH(QByteArray, expected);
    QFETCH(QString, warning);

    // Only the warnings of this row's lookup count.
    g_messages.clear();
    if (service)
        engine->lookupService(argument);
    else
        engine->lookup(argument);
    // A question known to be sent marks where the one under test would be.
    const QByteArray marker
        = header(0, 1, 0, 0) + question(name({"_marker", "_udp", "local"}), PTR);
    engine->lookupService(QStringLiteral("_marker._udp.local"));

    if (!expected.isEmpty())
        QCOMPARE(nextFromEngine().toHex(), expected.toHex());
    QCOMPARE(nextFromEngine().toHex(), marker.toHex());

    const QStringList warnings = messageTexts(QtWarningMsg);
    if (warning.isEmpty()) {
        QCOMPARE(warnings, QStringList());
    } else {
        QCOMPARE(warnings.size(), 1);
        // "qMDNS::lookupService" also contains "qMDNS::lookup", so this check holds for rows of
        // either kind.
        QVERIFY2(warnings.first().contains(QLatin1String("qMDNS::lookup")),
                 qPrintable(warnings.first()));
        QVERIFY(warnings.first().endsWith(warning));
    }
}

void TestMdnsEngine::reports()
{
    QSignalSpy spy(engine, &qMDNS::serviceFound);
    QList<QThread *> threads;
    // Notes the thread of each emission, to check where the reports are delivered.
    connect(engine, &qMDNS::serviceFound, this,
            [&threads] { threads.append(QThread::currentThread()); });
    engine->lookupService(QStringLiteral("_http._tcp.local"));

    // A burst: the same answer twice, a malformed one and another instance.
    const QByteArray answer = serviceAnswer("cam", "vx1", 8624, "127.0.0.2");
    // The duplicate is reported again (reports 0 and 1 are equal); the answer cut short by three
    // bytes yields nothing; the fourth message is a second instance. That makes three reports.
    send(answer);
    send(answer);
    send(answer.left(answer.size() - 3));
    send(serviceAnswer("dome", "vx2", 3000, "127.0.0.3", {"device=VEXARO", "x"}));
    QTRY_COMPARE(spy.size(), 3);
    // Waiting a little longer shows that no fourth report arrives late.
    QTest::qWait(100);
    QCOMPARE(spy.size(), 3);
    disconnect(engine, &qMDNS::serviceFound, this, nullptr);

    // Report arguments in order: service type, instance, host, address, port, TXT map.
    const QVariantList expected {
        QStringLiteral("_http._tcp.local"),
        QStringLiteral("cam._http._tcp.local"),
        QStringLiteral("vx1.local"),
        QVariant::fromValue(QHostAddress(QStringLiteral("127.0.0.2"))),
        QVariant::fromValue(ushort(8624)),
        QVariant::fromValue(QMap<QString, QString> {{"device", "vexaro"}})};
    QCOMPARE(spy.at(0), expected);
    QCOMPARE(spy.at(1), expected);
    QCOMPARE(spy.at(2).at(1).toString(), QStringLiteral("dome._http._tcp.local"));
    QCOMPARE(spy.at(2).at(4).value<ushort>(), ushort(3000));
    using TxtMap = QMap<QString, QString>;
    // A TXT string without '=' gives a key with an empty value, and values keep their letter case.
    QCOMPARE(spy.at(2).at(5).value<TxtMap>(), TxtMap({{"device", "VEXARO"}, {"x", ""}}));
    const QList<QThread *> guiThread(3, qApp->thread());
    QCOMPARE(threads, guiThread);
    // Malformed input stays quiet without the verbose switch.
    QCOMPARE(messageTexts(QtWarningMsg), QStringList());
}

void TestMdnsEngine::hostLookup()
{
    QSignalSpy services(engine, &qMDNS::serviceFound);
    QSignalSpy hosts(engine, &qMDNS::hostFound);
    engine->lookupService(QStringLiteral("_http._tcp.local"));
    // This host lookup replaces the running browse.
    engine->lookup(QStringLiteral("lookedup"));

    // The browse was replaced: service answers no longer report.
    send(serviceAnswer("cam", "vx1", 8624, "127.0.0.2"));
    send(header(0x8000, 0, 1, 0) + record(name({"other", "local"}), A, ipv4("127.0.0.8")));
    // Flags 0x8000 lack the 0x0400 bit that Response carries, yet the answer is accepted. The A
    // and AAAA addresses are collected in record order, and the NSEC in the additional section
    // adds none. The reported name keeps the answer's case, "LookedUp", not the case of the
    // question.
    send(header(0x8000, 0, 1, 1) + record(name({"LookedUp", "local"}), A, ipv4("127.0.0.9"))
         + record(pointer(12), AAAA, ipv6("fe80::9")) + record(pointer(12), NSEC, QByteArray()));
    QTRY_COMPARE(hosts.size(), 1);
    const QHostInfo info = hosts.at(0).at(0).value<QHostInfo>();
    QCOMPARE(info.hostName(), QStringLiteral("LookedUp.local"));
    QCOMPARE(info.lookupId(), -1);
    QCOMPARE(info.error(), QHostInfo::NoError);
    QCOMPARE(info.addresses(),
             (QList<QHostAddress> {QHostAddress(QStringLiteral("127.0.0.9")),
                                   QHostAddress(QStringLiteral("fe80::9"))}));
    QTest::qWait(100);
    QCOMPARE(services.size(), 0);
    QCOMPARE(hosts.size(), 1);
}

void TestMdnsEngine::systemResolver()
{
    // Outside .local the system resolver answers; an address literal needs
    // no name server, and no datagram goes out.
    QSignalSpy hosts(engine, &qMDNS::hostFound);
    engine->lookup(QStringLiteral("127.0.0.1"));
    // The marker must be the first datagram from the engine, which shows that the address literal
    // sent no question.
    engine->lookupService(QStringLiteral("_marker._udp.local"));
    QTRY_COMPARE(hosts.size(), 1);
    QCOMPARE(hosts.at(0).at(0).value<QHostInfo>().addresses(),
             QList<QHostAddress> {QHostAddress(QStringLiteral("127.0.0.1"))});
    QCOMPARE(nextFromEngine(),
             header(0, 1, 0, 0) + question(name({"_marker", "_udp", "local"}), PTR));
}

void TestMdnsEngine::responder()
{
    // This namespace has loopback only, which the responder leaves out.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        QVERIFY2(address.isLoopback(), qPrintable(address.toString()));

    g_messages.clear();
    // A bare name gets ".local" appended. The next two calls each produce "Invalid domain name"
    // and leave the name unchanged, including the ".LOCAL" spelling.
    engine->setHostName(QStringLiteral("myhost"));
    QCOMPARE(engine->hostName(), QStringLiteral("myhost.local"));
    engine->setHostName(QStringLiteral("myhost.example"));
    engine->setHostName(QStringLiteral("myhost.LOCAL"));
    QCOMPARE(engine->hostName(), QStringLiteral("myhost.local"));
    QCOMPARE(messageTexts(QtWarningMsg), QStringList(2, QStringLiteral("Invalid domain name")));
    // The expected records carry TTL 120; it is set back to 4500 at the end because later slots
    // use the same engine.
    engine->setTTL(120);

    // A query for another name is not answered; one for ours is, whatever
    // the letter case, with the query's ID.
    send(header(0, 1, 0, 0, 0x1111) + question(name({"other", "local"}), A));
    send(header(0, 1, 0, 0, 0x04d2) + question(name({"MYHOST", "local"}), AAAA));
    const QByteArray expected = header(0x8000, 0, 1, 1, 0x04d2)
        + record(name({"myhost", "local"}), A, ipv4("0.0.0.0"), 0x8001, 120)
        + record(pointer(12), NSEC, QByteArray(), 0x8001, 120);
    QCOMPARE(nextFromEngine().toHex(), expected.toHex());
    engine->setTTL(4500);
}

void TestMdnsEngine::verboseLines()
{
    g_messages.clear();
    // Verbose is switched off again at the end, because reports() expects malformed input to stay
    // quiet.
    qMDNS::setVerbose(true);
    engine->lookupService(QStringLiteral("_http._tcp.local"));
    QSignalSpy spy(engine, &qMDNS::serviceFound);
    const QByteArray answer
        = serviceAnswer("cam", "vx1", 8624, "127.0.0.2", {"device=vexaro", "x"});
    send(answer);
    QTRY_COMPARE(spy.size(), 1);
    qMDNS::setVerbose(false);

    // Types and classes are printed in hex: 12 as c, 33 as 21, 16 as 10. The PTR data is 6 bytes
    // (1+3 for "cam" plus a 2-byte pointer). The SRV data is 12 bytes (6 fixed, 4 for "vx1", 2 for
    // the pointer). The TXT data is 16 bytes (1+13 for "device=vexaro", 1+1 for "x").
    const QStringList expected {
        "Starting mDNS service lookup for type: \"_http._tcp.local\"",
        "mDNS response data: \"" + QString::fromLatin1(answer.left(100).toHex()) + "... ("
            + QString::number(answer.size()) + " bytes)\"",
        "  Record Name: \"_http._tcp.local\" Type: c Class: 1 RDLENGTH: 6",
        "    PTR Record:  \"cam._http._tcp.local\"",
        "  Record Name: \"cam._http._tcp.local\" Type: 21 Class: 8001 RDLENGTH: 12",
        "    SRV Record for name: \"cam._http._tcp.local\"",
        "    SRV: Host: \"vx1.local\" Port: 8624",
        "  Record Name: \"cam._http._tcp.local\" Type: 10 Class: 8001 RDLENGTH: 16",
        "    TXT Record for name: \"cam._http._tcp.local\"",
        "    TXT Records: QMap((\"device\", \"vexaro\")(\"x\", \"\"))",
        "  Record Name: \"vx1.local\" Type: 1 Class: 8001 RDLENGTH: 4",
        "    A/AAAA Record for name: \"vx1.local\"",
        "    A: IP: \"127.0.0.2\"",
        "Found mDNS service: \"cam._http._tcp.local\" on host: \"vx1.local\" IP: \"127.0.0.2\" "
        "Port: 8624 TXT records: QMap((\"device\", \"vexaro\")(\"x\", \"\"))",
    };
    // The engine also reads its own question as a query; that writes nothing.
    QCOMPARE(messageTexts(QtDebugMsg), expected);
}

// A datagram of 2,000 records writes its first records and a count of the
// rest; a TXT record of thousands of bytes shows 200 characters of itself.
void TestMdnsEngine::verboseLinesOfAHugeDatagram()
{
    engine->lookupService(QStringLiteral("_http._tcp.local"));
    QByteArray records;
    for (int i = 0; i < 2000; ++i)
        records += record(name({"h" + QByteArray::number(i), "local"}), A, ipv4("127.1.0.1"));
    QByteArray longTxt;
    // Each string is one length octet (200) followed by 200 letters; 60 of them make 12,060 bytes
    // of TXT data.
    for (int i = 0; i < 60; ++i)
        longTxt += char(200) + QByteArray(200, 'a' + i % 26);
    // 2001 answers: the TXT record first, then the 2,000 A records.
    const QByteArray huge = header(Response, 0, 2001, 0)
        + record(name({"cam", "_http", "_tcp", "local"}), TXT, longTxt) + records;
    g_messages.clear();
    qMDNS::setVerbose(true);
    send(huge);
    // 2001 − 1993 means eight records are written out before the count of the rest.
    QTRY_VERIFY(messageTexts(QtDebugMsg).contains(QStringLiteral("  ... and 1993 more records")));
    qMDNS::setVerbose(false);

    const QStringList lines = messageTexts(QtDebugMsg);
    QVERIFY2(lines.size() <= 30, qPrintable(QString::number(lines.size())));
    for (const QString &line : lines)
        QVERIFY2(line.size() < 400, qPrintable(line.left(100)));
    // The first line ends with the size of the whole datagram, not of the hex shown.
    QVERIFY(lines.first().endsWith(QStringLiteral("... (%1 bytes)\"").arg(huge.size())));
}

// One responder cannot fill a browse with its reports: services at 16
// distinct addresses, 64 reports in all, then nothing more from it; another
// responder is heard all the same, and the next browse starts afresh.
void TestMdnsEngine::responderBounds()
{
    QUdpSocket other;
    // Bound to another loopback address, so its datagrams come from a different source address
    // than the sender's.
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
    QSignalSpy spy(engine, &qMDNS::serviceFound);
    // Counts the reports whose address argument (index 3) equals the given address.
    const auto reported = [&spy](const char *address) {
        int count = 0;
        for (const QVariantList &report : std::as_const(spy))
            count += report.at(3).value<QHostAddress>() == QHostAddress(QLatin1String(address));
        return count;
    };
    // Each n gives its own instance, host and address, 127.1.0.n.
    const auto answerFrom = [](int n) {
        const QByteArray address = "127.1.0." + QByteArray::number(n);
        return serviceAnswer("s" + QByteArray::number(n), "h" + QByteArray::number(n), 8624,
                             address.constData());
    };

    engine->lookupService(QStringLiteral("_http._tcp.local"));
    // Of the 40 distinct addresses, only the first 16 are reported. The repeats of address 1 then
    // take the total to 64, and the rest are dropped.
    for (int n = 1; n <= 40; ++n)
        send(answerFrom(n));
    // The same address again and again: 64 reports in all.
    for (int i = 0; i < 100; ++i)
        send(answerFrom(1));
    const QByteArray honest = serviceAnswer("vx", "vx", 8624, "127.0.0.9");
    QCOMPARE(other.writeDatagram(honest, kGroup, 5353), qint64(honest.size()));
    QTRY_COMPARE(reported("127.0.0.9"), 1);
    // Exactly 64 reports from the sender plus the one from the other socket.
    QCOMPARE(spy.size(), 64 + 1);
    for (int n = 1; n <= 16; ++n)
        QVERIFY(reported(("127.1.0." + QByteArray::number(n)).constData()) > 0);
    QCOMPARE(reported("127.1.0.17"), 0);

    spy.clear();
    // A new browse resets the bounds: address 40, dropped above, is reported now.
    engine->lookupService(QStringLiteral("_http._tcp.local"));
    send(answerFrom(40));
    QTRY_COMPARE(reported("127.1.0.40"), 1);
}

void TestMdnsEngine::earlyExit_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("output");

    // The exit races with the hand-over, so this mode runs ten times to give each timing a chance.
    for (int i = 0; i < 10; ++i)
        QTest::addRow("exit during the hand-over %d", i) << "immediate"
                                                         << "";
    QTest::newRow("exit after serving")
        << "served"
        << "socket bound\nsocket bound\nengine destroyed with the application alive\n";
    // The empty object name shows a new engine, not the one named "first"; its two sockets stay
    // unbound.
    QTest::newRow("asked for after the application went")
        << "asked after"
        << "engine \"\" after.local\nsocket unbound\nsocket unbound\nsame engine again: yes\n";
}

void TestMdnsEngine::earlyExit()
{
    QFETCH(QString, mode);
    QFETCH(QString, output);

    QProcess probe;
    probe.start(QStringLiteral(MDNS_EXIT_PROBE), {mode});
    // The 20-second limit turns a hung exit into a failure; empty standard error means the probe
    // printed no warnings.
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(probe.readAllStandardError()), QString());
    QCOMPARE(QString::fromLocal8Bit(probe.readAllStandardOutput()), output);
}

VEXARO_NETNS_TEST_MAIN(TestMdnsEngine)
#include "tst_mdnsengine.moc"
