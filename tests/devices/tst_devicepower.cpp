// Reboot, shutdown, network reset and factory reset against fake devices:
// what each sends, how each answer is worded and reported, the reboot's
// offline mark and what a refusal does to it; and the operations that report
// a row outside the list.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Checked before the negated HTTP statuses, since -3 and -2 are also below NoFault.
constexpr int Redirected = -3; // to another host, which the client does not follow
// Stops the fake, so the connection is refused and nothing is recorded.
constexpr int Refused = -2;
// Values below it other than Redirected and Refused are negated HTTP statuses, for example -404
// for a 404 answer.
constexpr int NoFault = -1;

// One operation as the test drives it: the slot is invoked by name, the signal feeds a QSignalSpy,
// and abortMs is the expected abort before scaling.
struct Command
{
    const char *slot;
    const char *signal; // SIGNAL() form
    const char *path;
    const char *sending; // status text while sent, %1 the address
    int abortMs;
};

// Any name other than the first three gives the factory reset, the only one with a 20 s abort.
Command command(const QString &name)
{
    if (name == QLatin1String("reboot"))
        return {"reboot", SIGNAL(rebootCompleted(QString, bool, QString)), "/api/system/reboot",
                "Rebooting device %1...", 15000};
    if (name == QLatin1String("shutdown"))
        return {"shutdown", SIGNAL(shutdownCompleted(QString, bool, QString)),
                "/api/system/shutdown", "Shutting down device %1...", 15000};
    if (name == QLatin1String("networkReset"))
        return {"networkReset", SIGNAL(networkResetCompleted(QString, bool, QString)),
                "/api/system/network_reset", "Performing network reset for device %1...", 15000};
    return {"factoryReset", SIGNAL(factoryResetCompleted(QString, bool, QString)),
            "/api/system/factory_reset", "Performing factory reset for device %1...", 20000};
}

} // namespace

class tst_DevicePower : public QObject
{
    Q_OBJECT

private slots:
    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void commands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fault");
        // An empty but non-null array still installs a route that answers with an empty body.
        QTest::addColumn<QByteArray>("body"); // null: the fake device's own answer
        // Used only when a body is given; otherwise the fake chooses the status.
        QTest::addColumn<int>("status"); // of the body's answer
        QTest::addColumn<bool>("success");
        // The message, %1 the address; "|" splits a start and an end around
        // the network layer's text.
        QTest::addColumn<QString>("message");

        // Each row is tagged "name: tag"; the status defaults to 200.
        const auto row = [](const char *name, const char *tag, int fault, const QByteArray &body,
                            bool success, const QString &message, int status = 200) {
            QTest::addRow("%s: %s", name, tag)
                << QString::fromLatin1(name) << fault << body << status << success << message;
        };
        // QByteArray("") is empty but not null, unlike QByteArray(), so it replaces the fake's
        // answer with an empty body.
        const QByteArray empty("");
        const QByteArray refusal(R"({"result":false})");

        const QString rebootDone = QStringLiteral(
            "Device %1 reboot initiated successfully. The device will be unavailable for a few "
            "minutes.");
        const QString rebootLost = QStringLiteral(
            "Device %1 reboot initiated successfully. Connection lost as expected - device is "
            "rebooting.");
        const QString rebootSent
            = QStringLiteral("Device %1 reboot command sent. The device should be rebooting now.");
        // The message names the unscaled abort in seconds even though the test runs with a scaled
        // one.
        const QString abortText = QStringLiteral("The device did not answer within 15 s");
        // With the network text put in, no '|' is left, so the time-out message is compared whole.
        const QString rebootTimedOut
            = QStringLiteral("Device %1 reboot command sent. Network error occurred (|), but "
                             "device may be rebooting.")
                  .replace(QLatin1Char('|'), abortText);
        // Silence and a connection the device closes once it has read the
        // request: it may be going down, so the command counts as sent.
        const QString reboot = QStringLiteral("Failed to reboot device %1: Network error - ");
        row("reboot", "success", NoFault, QByteArray(), true, rebootDone);
        row("reboot", "empty body", NoFault, empty, true, rebootDone);
        row("reboot", "time-out", int(Fault::NeverAnswer), QByteArray(), true, rebootTimedOut);
        row("reboot", "connection dropped", int(Fault::CloseWithoutAnswer), QByteArray(), true,
            rebootLost);
        // A success status came: the device took the command, whatever
        // becomes of the body after it.
        row("reboot", "200 head, body cut by a close", int(Fault::ShortBody), QByteArray(), true,
            rebootLost);
        row("reboot", "200 head, body cut by a reset", int(Fault::ShortBodyReset), QByteArray(),
            true, rebootLost);
        row("reboot", "200 head, then silence", int(Fault::ShortBodyStalled), QByteArray(), true,
            rebootTimedOut);
        // The request never left, or the device answered and did not do it.
        row("reboot", "connection refused", Refused, QByteArray(), false,
            reboot + "Connection refused");
        // Only the prefix and " (HTTP 500)" are fixed; the network layer's text between them is
        // not.
        row("reboot", "HTTP 500", int(Fault::HttpStatus), QByteArray(), false,
            reboot + "| (HTTP 500)");
        // -404 becomes a fake answering with HTTP status 404.
        row("reboot", "HTTP 404", -404, QByteArray(), false, reboot + "| (HTTP 404)");
        // Both the fault and a route are set: the head carries 500, so the cut body does not make
        // it a success as it does after a 200 head.
        row("reboot", "500 head, body cut by a reset", int(Fault::ShortBodyReset), refusal, false,
            reboot + "| (HTTP 500)", 500);
        // A 302 to another host counts as failure, not as a command sent.
        row("reboot", "redirect refused", Redirected, QByteArray(), false,
            reboot + "Insecure redirect");
        // The device answered, so it is not rebooting: its "no" is a failure.
        row("reboot", "result false", NoFault, refusal, false,
            QStringLiteral("Failed to reboot device %1: Server returned result=false"));
        // A reply with neither result nor success, or one that is not JSON, still counts as a
        // command sent.
        row("reboot", "neither key", NoFault, QByteArray("{}"), true, rebootSent);
        row("reboot", "not JSON", int(Fault::NonJson), QByteArray(), true, rebootSent);

        const QString shutdownDone = QStringLiteral(
            "Device %1 shutdown initiated successfully. The device will power off.");
        const QString shutdownLost = QStringLiteral(
            "Device %1 shutdown initiated successfully. Connection lost as expected - device is "
            "powering off.");
        const QString shutdownSent = QStringLiteral(
            "Device %1 shutdown command sent. The device should be powering off now.");
        const QString shutdownTimedOut
            = QStringLiteral("Device %1 shutdown command sent. Network error occurred (|), but "
                             "device may be shutting down.")
                  .replace(QLatin1Char('|'), abortText);
        const QString shutdown = QStringLiteral("Failed to shut down device %1: Network error - ");
        row("shutdown", "success", NoFault, QByteArray(), true, shutdownDone);
        row("shutdown", "empty body", NoFault, empty, true, shutdownDone);
        row("shutdown", "time-out", int(Fault::NeverAnswer), QByteArray(), true, shutdownTimedOut);
        row("shutdown", "connection dropped", int(Fault::CloseWithoutAnswer), QByteArray(), true,
            shutdownLost);
        row("shutdown", "200 head, body cut by a close", int(Fault::ShortBody), QByteArray(), true,
            shutdownLost);
        row("shutdown", "200 head, body cut by a reset", int(Fault::ShortBodyReset), QByteArray(),
            true, shutdownLost);
        // A 202 head followed by silence is worded like a time-out yet counts as success.
        row("shutdown", "202 head, then silence", int(Fault::ShortBodyStalled), empty, true,
            shutdownTimedOut, 202);
        row("shutdown", "connection refused", Refused, QByteArray(), false,
            shutdown + "Connection refused");
        row("shutdown", "HTTP 500", int(Fault::HttpStatus), QByteArray(), false,
            shutdown + "| (HTTP 500)");
        row("shutdown", "HTTP 404", -404, QByteArray(), false, shutdown + "| (HTTP 404)");
        row("shutdown", "500 head, body cut by a close", int(Fault::ShortBody), refusal, false,
            shutdown + "| (HTTP 500)", 500);
        row("shutdown", "result false", NoFault, refusal, false,
            QStringLiteral("Failed to shut down device %1: Server returned result=false"));
        // No result or success key, only a status, so the command counts as sent.
        row("shutdown", "neither key", NoFault, QByteArray(R"({"status":"ok"})"), true,
            shutdownSent);

        const QString network = QStringLiteral("Failed to reset network for %1: ");
        row("networkReset", "success", NoFault, QByteArray(), true,
            QStringLiteral("Network reset successfully initiated for device %1. The device will "
                           "restart and may have a new IP address."));
        // A network reset is stricter: an empty body is invalid JSON and a failure.
        row("networkReset", "empty body", NoFault, empty, false,
            network + "Invalid JSON response - |");
        row("networkReset", "HTTP 500", int(Fault::HttpStatus), QByteArray(), false,
            network + "Network error - | (HTTP 500)");
        // Unlike a reboot or shutdown, a network reset that times out fails; the text holds no '|'
        // and is compared whole.
        row("networkReset", "time-out", int(Fault::NeverAnswer), QByteArray(), false,
            network + "Network error - The device did not answer within 15 s");
        row("networkReset", "success text", NoFault, QByteArray(R"({"success":"Reset to DHCP"})"),
            true, QStringLiteral("Network reset successful for device %1: Reset to DHCP"));
        // An empty success text fails even with result true, while the factory reset accepts the
        // same body.
        row("networkReset", "empty success text", NoFault,
            QByteArray(R"({"success":"","result":true})"), false,
            network + "Empty success message");
        row("networkReset", "success not a text", NoFault, QByteArray(R"({"success":true})"), false,
            network + "Empty success message");
        row("networkReset", "result false", NoFault, refusal, false,
            network + "Server returned result=false");
        row("networkReset", "neither key", NoFault, QByteArray("{}"), false,
            network + "Unknown response format");
        // The body parses, so the parser reports no error, but an array is not an object and is
        // rejected.
        row("networkReset", "array", NoFault, QByteArray("[]"), false,
            network + "Invalid JSON response - no error occurred");

        const QString factory = QStringLiteral("Factory reset failed for %1: ");
        const QString factoryDone = QStringLiteral(
            "Factory reset successfully initiated for device %1. All settings have been restored "
            "to defaults.");
        row("factoryReset", "success", NoFault, QByteArray(), true, factoryDone);
        row("factoryReset", "empty body", NoFault, empty, true, factoryDone);
        row("factoryReset", "HTTP 500", int(Fault::HttpStatus), QByteArray(), false,
            factory + "Network error - | (HTTP 500)");
        row("factoryReset", "time-out", int(Fault::NeverAnswer), QByteArray(), false,
            factory + "Network error - The device did not answer within 20 s");
        row("factoryReset", "success text", NoFault, QByteArray(R"({"success":"Wiped"})"), true,
            QStringLiteral("Factory reset successful for device %1: Wiped"));
        row("factoryReset", "empty success text, result true", NoFault,
            QByteArray(R"({"success":"","result":true})"), true, factoryDone);
        // With neither key the factory reset reports result=false.
        row("factoryReset", "neither key", NoFault, QByteArray("{}"), false,
            factory + "Server returned result=false");
        // Unlike a reboot, a factory reset that gets no JSON fails.
        row("factoryReset", "not JSON", int(Fault::NonJson), QByteArray(), false,
            factory + "Invalid JSON response - |");
    }

    void commands()
    {
        QFETCH(QString, name);
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, success);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        // The operation targets row 1, so row 0 shows it leaves other rows alone.
        const auto fakes = listFakeDevices(manager, 2);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(1);
        const Command c = command(name);
        const QString path = QString::fromLatin1(c.path);
        // Order matters: Refused and Redirected are tested before the range check that turns them
        // into HTTP statuses.
        if (fault == Refused)
            fake.stop();
        else if (fault == Redirected)
            fake.setRoute(FakeDevice::ManagementPort, "POST", path, [](const RecordedRequest &) {
                FakeReply reply(302);
                reply.headers.append(
                    qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.9:8624/x")));
                return reply;
            });
        else if (fault < NoFault) // an HTTP error status, negated
            fake.setFault(path, {Fault::HttpStatus, -fault});
        else if (fault >= 0)
            fake.setFault(path, {Fault::Kind(fault), 500});
        // Installed after any fault on the same path, so for the rows with a 500 head the route
        // gives the status and the fault cuts the body.
        if (!body.isNull())
            fake.setRoute(FakeDevice::ManagementPort, "POST", path,
                          [body, status](const RecordedRequest &) {
                              return FakeReply {status, body, "application/json"};
                          });

        QSignalSpy result(&manager, c.signal);
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        // Fails if no slot of that name takes an int.
        QVERIFY(QMetaObject::invokeMethod(&manager, c.slot, Q_ARG(int, 1)));
        // The status text is set when the command is sent, before any answer.
        QCOMPARE(manager.statusText(), QString::fromLatin1(c.sending).arg(fake.address()));

        // Only the reboot marks its row offline, and before any answer.
        const bool reboot = name == QLatin1String("reboot");
        const QModelIndex rebooted = manager.index(1, 0);
        // Only a reboot changes the row here; every other command leaves it online.
        QCOMPARE(manager.data(rebooted, DeviceDiscovery::IsOnlineRole).toBool(), !reboot);
        QCOMPARE(manager.data(rebooted, DeviceDiscovery::StatusTextRole).toString(),
                 reboot ? QStringLiteral("Offline") : QStringLiteral("Online"));
        QCOMPARE(changed.count(), reboot ? 1 : 0);
        if (reboot) {
            QCOMPARE(changed.at(0).at(0).toModelIndex(), rebooted);
            QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
                     QList<int>({DeviceDiscovery::IsOnlineRole, DeviceDiscovery::StatusTextRole}));
        }
        // Row 0 stays online whatever happens to row 1.
        QVERIFY(manager.data(manager.index(0, 0), DeviceDiscovery::IsOnlineRole).toBool());
        // A stopped fake records nothing, so the request checks apply only when it runs.
        if (fault != Refused) {
            // A dropped connection may be tried once more by the network layer.
            QTRY_VERIFY(!fake.requests().isEmpty());
            const RecordedRequest request = fake.requests().at(0);
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.path, path);
            QCOMPARE(request.header("User-Agent"), QByteArray("Vexaro-Discovery/1.0"));
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            // The POST is sent with an empty body, yet it still declares JSON.
            QCOMPARE(request.body, QByteArray(""));
            // A command that is never answered must carry its own abort, scaled.
            if (fault == Fault::NeverAnswer || fault == Fault::ShortBodyStalled)
                QCOMPARE(abortInterval(DeviceDiscoveryProbe::replies(manager).at(0)),
                         Timing::scaled(c.abortMs));
        }

        // Exactly one completion signal, however the command ended.
        QTRY_COMPARE(result.count(), 1);
        const QList<QVariant> args = result.takeFirst();
        QCOMPARE(args.at(0).toString(), fake.address());
        QCOMPARE(args.at(1).toBool(), success);
        const QString text = args.at(2).toString();
        // With a '|', the text must start with the first part, end with the second and be at least
        // as long as both, so a short text whose start and end overlap cannot pass.
        const QStringList parts = message.arg(fake.address()).split(QLatin1Char('|'));
        if (parts.size() == 1)
            QCOMPARE(text, parts.at(0));
        else
            QVERIFY2(text.startsWith(parts.at(0)) && text.endsWith(parts.at(1))
                         && text.size() >= parts.at(0).size() + parts.at(1).size(),
                     qPrintable(text));
        // The manager's status text ends up as the message of the signal.
        QCOMPARE(manager.statusText(), text);
        // A reboot under way keeps its row offline until a poll hears the
        // device again, and so does one that could not reach the device; a
        // device that said no has just answered, so its row is online at once.
        QCOMPARE(manager.data(rebooted, DeviceDiscovery::IsOnlineRole).toBool(),
                 !(reboot && (success || fault == Refused)));
        // Nothing is left queued, and every reply has finished.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
        QTRY_VERIFY(allRepliesDone(manager));
    }

    // A row shown offline whose device refuses the command: the refusal is
    // an answer, so the row is online again, whatever marked it offline.
    void refusalBringsTheRowBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("reboot") << QStringLiteral("reboot");
        QTest::newRow("shutdown") << QStringLiteral("shutdown");
    }

    void refusalBringsTheRowBack()
    {
        QFETCH(QString, name);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // Listed offline, so coming back online is a visible change.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake, false));
        const Command c = command(name);
        // The device answers with a refusal, which counts as proof that it is reachable.
        fake->setRoute(FakeDevice::ManagementPort, "POST", QString::fromLatin1(c.path),
                       [](const RecordedRequest &) {
                           return FakeReply::json(
                               QJsonObject {{"result", false}, {"message", "update in progress"}});
                       });
        QSignalSpy result(&manager, c.signal);
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        QVERIFY(QMetaObject::invokeMethod(&manager, c.slot, Q_ARG(int, 0)));
        // Waits up to 5 s for the completion signal.
        QVERIFY(result.wait(5000));

        QCOMPARE(result.at(0).at(1).toBool(), false);
        const QModelIndex row = manager.index(0, 0);
        QVERIFY(manager.data(row, DeviceDiscovery::IsOnlineRole).toBool());
        QCOMPARE(manager.data(row, DeviceDiscovery::StatusTextRole).toString(),
                 QStringLiteral("Online"));
        QVERIFY(!changed.isEmpty());
        // The last change is on this row and includes the online flag.
        QCOMPARE(changed.last().at(0).toModelIndex(), row);
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(DeviceDiscovery::IsOnlineRole));
        // The status text shows the refusal's message.
        QCOMPARE(manager.statusText(), result.at(0).at(2).toString());
    }

    // A row outside the list, or one without an address: the operation
    // slots that report it do so at once, through their own signal, and send
    // nothing; the others stay silent.
    void rowsWithoutADevice_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QByteArray>("signal"); // empty: silent
        // Row 0 is a fake device; row 2 lies past the two rows.
        QTest::addColumn<int>("row"); // 1 is the row without an address
        QTest::addColumn<QString>("message");

        const QString invalid = QStringLiteral("Invalid device index");
        const QString empty = QStringLiteral("Device IP address is empty");
        const QList<QPair<QByteArray, QByteArray>> reporting {
            {"reboot", SIGNAL(rebootCompleted(QString, bool, QString))},
            {"shutdown", SIGNAL(shutdownCompleted(QString, bool, QString))},
            {"networkReset", SIGNAL(networkResetCompleted(QString, bool, QString))},
            {"factoryReset", SIGNAL(factoryResetCompleted(QString, bool, QString))},
            {"resetHalvane", SIGNAL(halvaneResetCompleted(QString, bool, QString))},
        };
        // Each of the five reporting slots gets a row for -1, one past the end and one with no
        // address.
        for (const auto &[slot, signal] : reporting) {
            QTest::addRow("%s: -1", slot.constData()) << slot << signal << -1 << invalid;
            QTest::addRow("%s: past the end", slot.constData()) << slot << signal << 2 << invalid;
            QTest::addRow("%s: no address", slot.constData()) << slot << signal << 1 << empty;
        }
        // The rollback is checked only past the end.
        QTest::newRow("applyRollback: past the end")
            << QByteArray("applyRollback")
            << QByteArray(SIGNAL(rollbackApplyCompleted(QString, bool, QString))) << 2 << invalid;
        // These slots emit nothing, so their rows carry no signal and no message.
        for (const char *slot :
             {"checkForSoftwareUpdates", "startSoftwareUpdate", "checkSoftwareUpdateProgress",
              "applyDeltaUpdate", "checkDeltaProgress", "checkDeltaStatus",
              "checkHalvaneRegenerationProgress"}) {
            QTest::addRow("%s: -1", slot) << QByteArray(slot) << QByteArray() << -1 << QString();
            QTest::addRow("%s: past the end", slot)
                << QByteArray(slot) << QByteArray() << 2 << QString();
        }
    }

    void rowsWithoutADevice()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QByteArray, signal);
        QFETCH(int, row);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        // A default VexaroDevice has no address and becomes row 1.
        DeviceDiscoveryProbe::addRow(manager, VexaroDevice());
        QCOMPARE(manager.rowCount(), 2);
        // No operation here may change the status text.
        const QString statusBefore = manager.statusText();

        std::unique_ptr<QSignalSpy> result;
        // Silent slots get no spy, and are checked only by the status text, the replies and the
        // pending count.
        if (!signal.isEmpty())
            result = std::make_unique<QSignalSpy>(&manager, signal.constData());
        // These two slots take a version after the row.
        const bool versioned = slot == "applyRollback" || slot == "applyDeltaUpdate";
        if (versioned)
            QVERIFY(QMetaObject::invokeMethod(&manager, slot.constData(), Q_ARG(int, row),
                                              Q_ARG(QString, QStringLiteral("2.3.0"))));
        else
            QVERIFY(QMetaObject::invokeMethod(&manager, slot.constData(), Q_ARG(int, row)));

        if (result) {
            QCOMPARE(result->count(), 1);
            // The signal reports an empty address, failure and the message.
            QCOMPARE(result->at(0), QVariantList({QString(), false, message}));
        }
        QCOMPARE(manager.statusText(), statusBefore);
        // The operation created no reply, so nothing was sent.
        QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DevicePower)
#include "tst_devicepower.moc"
