// Which lines the verbose switch adds to an area, and that a line written
// through an area's category looks exactly like any other line.
#include "common/netnsguard.h"
#include "core/logging.h"
#include "core/loggingcategories.h"
#include "devices/devicediscovery.h"
#include "mdns/mdnsresponse.h"
#include "mdns/qmdns.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

// Each line as the program's handler formats it, at a fixed time, behind the
// name of the category it came through.
QStringList g_lines;

void captureLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_lines << QLatin1String(context.category) + QLatin1String(": ")
            + QString::fromUtf8(formatLogLine(type, "14:03:07.045", context, message));
}

QString line(const char *category, const char *level, const char *message)
{
    return QStringLiteral("%1: [14:03:07.045] %2: %3 (:0, )\n")
        .arg(QLatin1String(category), QLatin1String(level), QLatin1String(message));
}

// A response that announces one record (the header's first 12 bytes) and
// ends two bytes after the record's name, the root.
const QByteArray TruncatedResponse = QByteArray::fromHex("000084000000000100000000"
                                                         "00"
                                                         "0001");

} // namespace

class tst_LogCategories : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qMDNS::setVerbose(false);
        DeviceDiscovery::setVerbose(false);
    }

    void linesWithAndWithoutTheSwitch_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QStringList>("expected");

        const QString invalidIndex
            = line("vexaro.devices", "WARNING", "Invalid device index for release type query: 3");
        const QString stopping
            = line("vexaro.devices", "DEBUG", "Stopping periodic status updates");
        QTest::newRow("device manager")
            << QStringLiteral("devices") << false << QStringList {invalidIndex, stopping};
        QTest::newRow("device manager, verbose")
            << QStringLiteral("devices") << true
            << QStringList {invalidIndex,
                            line("vexaro.devices.verbose", "DEBUG",
                                 "Starting periodic status updates every 10 seconds"),
                            stopping};

        const QString invalidName = line("vexaro.mdns", "WARNING", "Invalid domain name");
        QTest::newRow("multicast DNS engine")
            << QStringLiteral("mdns") << false << QStringList {invalidName};
        QTest::newRow("multicast DNS engine, verbose")
            << QStringLiteral("mdns") << true
            << QStringList {line("vexaro.mdns.verbose", "DEBUG",
                                 "mDNS response data: \"000084000000000100000000000001\""),
                            line("vexaro.mdns.verbose", "DEBUG",
                                 "Malformed mDNS packet: Record exceeds packet size"),
                            invalidName};
    }

    void linesWithAndWithoutTheSwitch()
    {
        QFETCH(QString, area);
        QFETCH(bool, verbose);
        QFETCH(QStringList, expected);

        qMDNS::setVerbose(verbose);
        DeviceDiscovery::setVerbose(verbose);
        QCOMPARE(qMDNS::isVerbose(), verbose);
        QCOMPARE(DeviceDiscovery::isVerbose(), verbose);

        // The manager hands its engine over from the event loop, which does
        // not run while the lines are caught: its line of that is not among
        // them.
        DeviceDiscovery manager;
        g_lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLine);
        if (area == QLatin1String("devices")) {
            manager.queryReleaseType(3);
            manager.startPeriodicStatusUpdates();
            manager.stopPeriodicStatusUpdates();
        } else {
            mdns::readResponse(TruncatedResponse, QStringLiteral("_http._tcp.local"), QString());
            qMDNS::getInstance()->setHostName(QStringLiteral("host.example"));
        }
        qInstallMessageHandler(previous);
        QCOMPARE(g_lines, expected);
    }

    // Start-up sets both switches; a test or a tool may set one alone.
    void eachAreaHasASwitchOfItsOwn()
    {
        qMDNS::setVerbose(true);
        DeviceDiscovery::setVerbose(true);
        qMDNS::setVerbose(false);
        QVERIFY(!qMDNS::isVerbose());
        QVERIFY(DeviceDiscovery::isVerbose());
        QVERIFY(lcDevicesVerbose().isWarningEnabled());
        QVERIFY(!lcMdnsVerbose().isWarningEnabled());
        // The lines written always stay on either way.
        QVERIFY(lcMdns().isDebugEnabled());
        QVERIFY(lcDevices().isDebugEnabled());
    }
};

VEXARO_NETNS_TEST_MAIN(tst_LogCategories)
#include "tst_logcategories.moc"
