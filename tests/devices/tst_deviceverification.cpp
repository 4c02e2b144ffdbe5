// Verification and list changes against fake devices: the listing rule, the
// matching of a verified device to a row, manual addition, refresh and the
// end-of-scan check.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The order is significant: requestsOfAVerification compares the fake's recorded requests with it,
// and the flag lists from DeviceDiscoveryProbe::flags follow the same positions (a version fault
// clears index 1, an "N/A" hostname clears index 0).
const QStringList InfoPaths {
    QStringLiteral("/api/info/hostname"),
    QStringLiteral("/api/info/version"),
    QStringLiteral("/api/info/model"),
    QStringLiteral("/api/info/machine-id"),
};

// Every answer of a verification has been handled.
bool settled(const DeviceDiscovery &manager)
{
    // Both conditions are required, so a test that waits on this also waits until every reply
    // object is done, not only until the pending counter reaches zero.
    return DeviceDiscoveryProbe::pendingRequests(manager) == 0 && allRepliesDone(manager);
}

// The columns of a table of outcomes: how the fake answers (playOutcome),
// and the status text that ends the operation.
void outcomeColumns()
{
    // Each data function that uses these columns fills rows with outcomeRow; the test reads them
    // back in this order with QFETCH.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("expected");
}

// The row name becomes the test tag; an empty outcome makes playOutcome change nothing, so the
// fake behaves as a working device.
void outcomeRow(const char *name, const char *outcome, const char *expected)
{
    QTest::newRow(name) << QString::fromLatin1(outcome) << QString::fromLatin1(expected);
}

// The fake answers a verification as `outcome` says: "version" fails with
// HTTP 500, "model" is "N/A", "gone" refuses the connection, "silent" and
// "stopped" never answer (the version alone with "silent version"); else
// as a device.
void playOutcome(FakeDevice &fake, const QString &outcome)
{
    // The checks are independent and add up: "version+model" sets the model to "N/A" and also
    // fails the version with HTTP 500, while "all" matches none of them and plays a normal device.
    if (outcome.contains(QStringLiteral("model")))
        fake.setValue(QStringLiteral("model"), QStringLiteral("N/A"));
    // The exact "silent version" match must come before the contains("version") test, otherwise it
    // would also be a version text and get HTTP 500 instead of no answer.
    if (outcome == QStringLiteral("silent version"))
        fake.setFault(QStringLiteral("/api/info/version"), {Fault::NeverAnswer, 0});
    else if (outcome.contains(QStringLiteral("version")))
        fake.setFault(QStringLiteral("/api/info/version"), {Fault::HttpStatus, 500});
    if (outcome == QStringLiteral("gone"))
        fake.stop();
    if (outcome == QStringLiteral("silent") || outcome == QStringLiteral("stopped"))
        fake.setFault(QStringLiteral("*"), {Fault::NeverAnswer, 0});
}

} // namespace

// Every test builds its own fakes and its own DeviceDiscovery on the stack, so no rows, records or
// timers carry over from one test to the next.
class tst_DeviceVerification : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs init before each test function, so a test that switches to full timing
    // (listedOnlyAfterTheFourthAnswer) does not leak that into the next one.
    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    // Shows that one manual addition sends all four info requests, each as a plain GET with no
    // body or content type, in the order of InfoPaths.
    void requestsOfAVerification()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        manager.addManualDevice(fake->address());
        // This is checked before the event loop has run, so addManualDevice must have started all
        // four requests within the call itself.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 4);
        QTRY_COMPARE(manager.deviceCount(), 1);

        QStringList paths;
        for (const RecordedRequest &request : fake->requests()) {
            paths << request.path;
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(int(request.port), 8624);
            QCOMPARE(request.header("User-Agent"), QByteArray("Vexaro-Discovery/1.0"));
            QVERIFY(!request.hasHeader("Content-Type"));
            QVERIFY(request.body.isEmpty());
        }
        // The fake records requests as they arrive, so this also requires that the manager sends
        // them in InfoPaths order.
        QCOMPARE(paths, InfoPaths);
        QTRY_VERIFY(settled(manager));
    }

    // One row per info path; `last` is the index of the path whose answer is delayed, so each path
    // gets its turn as the final answer.
    void listedOnlyAfterTheFourthAnswer_data()
    {
        QTest::addColumn<int>("last");
        for (int i = 0; i < InfoPaths.size(); ++i)
            QTest::newRow(qPrintable(InfoPaths.at(i))) << i;
    }

    void listedOnlyAfterTheFourthAnswer()
    {
        QFETCH(int, last);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The one delayed path answers 400 ms late; the switch to full timing below applies to
        // this test only, because init restores TestScale.
        fake->setFault(InfoPaths.at(last), {Fault::Delay, 400});
        Timing::setScale(1.0);
        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(fake->address());
        // The starting status text is set within the call, before any answer arrives.
        QCOMPARE(manager.statusText(), QStringLiteral("Adding device 127.0.0.2..."));

        // Example: last = 2 (model) expects {true, true, false, true}; those flags are reached
        // while the count is still 0, which shows that three good answers do not list a device.
        QList<bool> threeOfFour {true, true, true, true};
        threeOfFour[last] = false;
        QTRY_COMPARE(DeviceDiscoveryProbe::flags(manager, fake->address()), threeOfFour);
        QCOMPARE(manager.deviceCount(), 0);
        QCOMPARE(added.count(), 0);

        // Only the delayed fourth answer lists the device; deviceAdded carries the address as its
        // first argument.
        QVERIFY(added.wait(5000));
        QCOMPARE(added.at(0).at(0).toString(), fake->address());
        const QModelIndex row = manager.index(0, 0);
        QCOMPARE(manager.data(row, DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("vexaro-1"));
        QCOMPARE(manager.data(row, DeviceDiscovery::VersionRole).toString(),
                 QStringLiteral("2.4.1"));
        QCOMPARE(manager.data(row, DeviceDiscovery::ModelRole).toString(),
                 QStringLiteral("Vexaro S1"));
        QCOMPARE(manager.data(row, DeviceDiscovery::StatusTextRole).toString(),
                 QStringLiteral("Online"));
        // Once the device is listed, its pending entry is removed.
        QVERIFY(!DeviceDiscoveryProbe::hasPendingEntry(manager, fake->address()));
    }

    // Four keys times six refused values give 24 rows that expect no listing, and the two
    // lowercase rows below add 2 that expect one.
    void unusableValuesRefuse_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: key missing
        QTest::addColumn<bool>("listed");

        const QList<QPair<QString, QJsonValue>> values {
            {QStringLiteral("empty"), QJsonValue(QString())},
            {QStringLiteral("Unknown"), QJsonValue(QStringLiteral("Unknown"))},
            {QStringLiteral("N/A"), QJsonValue(QStringLiteral("N/A"))},
            {QStringLiteral("number"), QJsonValue(42)},
            {QStringLiteral("null"), QJsonValue(QJsonValue::Null)},
            {QStringLiteral("missing"), QJsonValue(QJsonValue::Undefined)},
        };
        for (const QString &key : {QStringLiteral("hostname"), QStringLiteral("version"),
                                   QStringLiteral("model"), QStringLiteral("machine_id")}) {
            for (const auto &[name, value] : values)
                QTest::newRow(qPrintable(key + ": " + name)) << key << value << false;
        }
        // Only the exact texts are refused.
        QTest::newRow("hostname: unknown")
            << QStringLiteral("hostname") << QJsonValue(QStringLiteral("unknown")) << true;
        QTest::newRow("model: n/a")
            << QStringLiteral("model") << QJsonValue(QStringLiteral("n/a")) << true;
    }

    void unusableValuesRefuse()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, listed);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // A missing key is made by deleting it from the fake's state, so the answer has no such
        // field at all instead of a null one.
        if (value.isUndefined())
            fake->state.remove(key);
        else
            fake->setValue(key, value);
        DeviceDiscovery manager;
        manager.addManualDevice(fake->address());
        QTRY_VERIFY(settled(manager));
        // A refused device stays unlisted but keeps its pending entry; a listed one loses it.
        QCOMPARE(manager.deviceCount(), listed ? 1 : 0);
        QCOMPARE(DeviceDiscoveryProbe::hasPendingEntry(manager, fake->address()), !listed);
    }

    // Each fault hits only the version path; the other three paths answer normally.
    void unreadableAnswersRefuse_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("value");
        QTest::newRow("HTTP 404") << int(Fault::HttpStatus) << 404;
        QTest::newRow("closed") << int(Fault::CloseWithoutAnswer) << 0;
        QTest::newRow("not JSON") << int(Fault::NonJson) << 0;
        QTest::newRow("endless") << int(Fault::EndlessBody) << 0;
    }

    void unreadableAnswersRefuse()
    {
        QFETCH(int, fault);
        QFETCH(int, value);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The data column holds the fault kind as an int, so it is cast back to Fault::Kind here.
        fake->setFault(QStringLiteral("/api/info/version"), {Fault::Kind(fault), value});
        DeviceDiscovery manager;
        manager.addManualDevice(fake->address());
        QTRY_VERIFY(settled(manager));
        QCOMPARE(manager.deviceCount(), 0);
        // Only the version flag (index 1) stays false; the three good answers still set theirs,
        // even though the device is refused.
        QCOMPARE(DeviceDiscoveryProbe::flags(manager, fake->address()),
                 QList<bool>({true, false, true, true}));
    }

    // Shows that flags build up across verifications of the same address: the first run has every
    // flag except hostname, and a second run with a good hostname but a failing machine-id still
    // lists the device.
    void laterVerificationCompletesTheFlags()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue(QStringLiteral("hostname"), QStringLiteral("N/A"));
        DeviceDiscovery manager;
        manager.addManualDevice(fake->address());
        QTRY_VERIFY(settled(manager));
        QCOMPARE(DeviceDiscoveryProbe::flags(manager, fake->address()),
                 QList<bool>({false, true, true, true}));

        // A failed machine-id answer keeps the flag the first one set.
        fake->setValue(QStringLiteral("hostname"), QStringLiteral("vexaro-1"));
        fake->setFault(QStringLiteral("/api/info/machine-id"), {Fault::HttpStatus, 500});
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        // The address is not listed yet, so a second manual addition is accepted and starts a new
        // verification.
        manager.addManualDevice(fake->address());
        QVERIFY(added.wait(5000));
        QTRY_VERIFY(settled(manager));
        QCOMPARE(manager.deviceCount(), 1);
    }

    void neverAnsweringDeviceIsAborted()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setFault(QStringLiteral("*"), {Fault::NeverAnswer, 0});
        DeviceDiscovery manager;
        manager.addManualDevice(fake->address());
        // Waiting for all four requests to reach the fake ensures the manager is blocked on
        // answers before settled is checked.
        QTRY_COMPARE(fake->requests().size(), 4);
        QVERIFY(!settled(manager));
        // The fake never answers, so the manager reaching settled here can only come from its own
        // timeout ending the requests; that leaves all four flags false.
        QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 5000);
        QCOMPARE(manager.deviceCount(), 0);
        QCOMPARE(DeviceDiscoveryProbe::flags(manager, fake->address()),
                 QList<bool>({false, false, false, false}));
        QCOMPARE(manager.statusText(), QStringLiteral("Adding device 127.0.0.2 timed out"));
    }

    // The status line follows an address added by hand to its outcome.
    void manualAdditionOutcomes_data()
    {
        // "not a device" uses a model of "N/A", which the listing rule refuses, so the add ends in
        // failure even though every request is answered.
        outcomeColumns();
        outcomeRow("added", "", "Device 127.0.0.2 added successfully");
        outcomeRow("not a device", "model", "Failed to add device 127.0.0.2");
        outcomeRow("one answer an HTTP error", "version", "Failed to add device 127.0.0.2");
        outcomeRow("connection refused", "gone", "Failed to add device 127.0.0.2");
        outcomeRow("no answer", "silent", "Adding device 127.0.0.2 timed out");
        outcomeRow("one answer missing", "silent version", "Adding device 127.0.0.2 timed out");
    }

    void manualAdditionOutcomes()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, expected);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        playOutcome(*fake, outcome);

        DeviceDiscovery manager;
        QStringList texts;
        // Collecting each change catches every status text, so the comparison below requires
        // exactly two: the start text and the outcome, with nothing between them.
        connect(&manager, &DeviceDiscovery::statusTextChanged, this,
                [&] { texts << manager.statusText(); });
        manager.addManualDevice(fake->address());
        QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 5000);
        QCOMPARE(texts, QStringList({QStringLiteral("Adding device 127.0.0.2..."), expected}));
        // Only the empty outcome, a normal device, ends with a listed row.
        QCOMPARE(manager.deviceCount(), outcome.isEmpty() ? 1 : 0);
    }

    void sameMachineIdAtASecondAddressUpdatesTheFirstRow()
    {
        auto first = startFakeDevice(1);
        auto second = startFakeDevice(2);
        QVERIFY(first && second);
        // The second fake copies the first's whole state, machine id included, and then differs
        // only in hostname, so the manager can tell them apart only by address.
        second->state = first->state;
        second->setValue(QStringLiteral("hostname"), QStringLiteral("renamed"));
        DeviceDiscovery manager;
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        manager.addManualDevice(first->address());
        QVERIFY(added.wait(5000));

        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        manager.addManualDevice(second->address());
        // The second verification updates the existing row instead of adding one, which gives one
        // dataChanged and no second deviceAdded.
        QTRY_COMPARE(changed.count(), 1);
        QTRY_VERIFY(settled(manager));
        QCOMPARE(added.count(), 1);
        QCOMPARE(manager.deviceCount(), 1);
        // Argument 2 of dataChanged is the roles list; an empty list means, by the Qt model
        // convention, that any role of the row may have changed.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>());
        // The second address added nothing: the machine was listed already.
        QCOMPARE(manager.statusText(), QStringLiteral("Device 127.0.0.3 already exists"));
        const QModelIndex row = manager.index(0, 0);
        // The row keeps the first address but takes the hostname from the second answer.
        QCOMPARE(manager.data(row, DeviceDiscovery::IpAddressRole).toString(), first->address());
        QCOMPARE(manager.data(row, DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("renamed"));
        QVERIFY(!DeviceDiscoveryProbe::hasPendingEntry(manager, second->address()));
    }

    void manualAddOfAListedAddressSendsNothing()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // The row is put in directly, so the address is listed without any verification being run.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.addManualDevice(fake->address());
        QCOMPARE(manager.statusText(), QStringLiteral("Device 127.0.0.2 already exists"));
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
        // The short wait lets any stray request reach the fake before it is checked that none was
        // sent.
        QTest::qWait(50);
        QCOMPARE(fake->requests().size(), 0);
    }

    void refreshAllUpdatesRowsInPlace()
    {
        auto first = startFakeDevice(1);
        auto second = startFakeDevice(2);
        QVERIFY(first && second);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*first, false));
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*second, false));
        first->setValue(QStringLiteral("version"), QStringLiteral("3.0"));
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        // Each listed row is verified again in place: one dataChanged per row, two here, and no
        // deviceAdded.
        manager.refreshAllDevices();
        QCOMPARE(manager.statusText(), QStringLiteral("Refreshing all devices..."));
        QTRY_VERIFY(settled(manager));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(added.count(), 0);
        QCOMPARE(manager.deviceCount(), 2);
        QCOMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::VersionRole).toString(),
                 QStringLiteral("3.0"));
        // Row 1 is reported online after the refresh answers, whatever listedDevice was given as
        // its second argument.
        QCOMPARE(manager.data(manager.index(1, 0), DeviceDiscovery::IsOnlineRole).toBool(), true);
        // No refresh records, so no refresh message follows.
        QCOMPARE(DeviceDiscoveryProbe::refreshCount(manager), 0);
        QCOMPARE(manager.statusText(), QStringLiteral("Refreshing all devices..."));
    }

    void refreshOutcomes_data()
    {
        outcomeColumns();
        // The counts are out of three: a failing version gives 2/3, and adding an "N/A" model
        // gives 1/3, so a refused model value counts as a failed request in a refresh.
        outcomeRow("all three", "all", "Device 127.0.0.2 refreshed successfully");
        outcomeRow("version fails", "version",
                   "Device 127.0.0.2 partially refreshed (2/3 requests succeeded)");
        outcomeRow("version and model fail", "version+model",
                   "Device 127.0.0.2 partially refreshed (1/3 requests succeeded)");
        outcomeRow("device gone", "gone", "Failed to refresh device 127.0.0.2");
        outcomeRow("answers cut off by a scan stop", "stopped",
                   "Refresh timed out for device 127.0.0.2");
    }

    void refreshOutcomes()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, expected);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // The row is added before the outcome is played, so the listed values are the normal ones
        // and only the refresh meets the faults.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        playOutcome(*fake, outcome);

        QStringList texts;
        connect(&manager, &DeviceDiscovery::statusTextChanged, this,
                [&] { texts << manager.statusText(); });
        manager.refreshDevice(0);
        // refreshDevice creates its refresh record within the call.
        QCOMPARE(DeviceDiscoveryProbe::refreshCount(manager), 1);
        // The fake never answers here; waiting for all four requests and then stopping discovery
        // ends the refresh with the timed-out message without waiting for its timer.
        if (outcome == QStringLiteral("stopped")) {
            QTRY_COMPARE(fake->requests().size(), 4);
            manager.stopDiscovery();
        }
        QTRY_COMPARE(DeviceDiscoveryProbe::refreshCount(manager), 0);
        // The first collected text is the refresh start and the last is the outcome; checking
        // statusText again once settled shows that nothing later replaced it.
        QCOMPARE(texts.first(), QStringLiteral("Refreshing device 127.0.0.2..."));
        QCOMPARE(texts.last(), expected);
        QTRY_VERIFY(settled(manager));
        QCOMPARE(manager.statusText(), expected);
    }

    void refreshTwiceKeepsOneRecord()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setFault(QStringLiteral("*"), {Fault::NeverAnswer, 0});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.refreshDevice(0);
        // QPointer becomes null when the QTimer it points to is deleted, which lets the test see
        // the first record's timer go away.
        QPointer<QTimer> firstTimer = DeviceDiscoveryProbe::refreshTimer(manager, fake->address());
        manager.refreshDevice(0);
        QCOMPARE(DeviceDiscoveryProbe::refreshCount(manager), 1);
        // A second refresh of the same row replaces the record: the count stays at 1, a new timer
        // takes over, and the old one is deleted while the new one keeps running.
        QVERIFY(DeviceDiscoveryProbe::refreshTimer(manager, fake->address()) != firstTimer);
        QTRY_VERIFY(firstTimer.isNull());
        QVERIFY(DeviceDiscoveryProbe::refreshTimer(manager, fake->address())->isActive());
    }

    void refreshOutOfRangeDoesNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("-1") << -1;
        // With one listed row, row 1 equals the row count and is one past the end.
        QTest::newRow("count") << 1;
    }

    void refreshOutOfRangeDoesNothing()
    {
        QFETCH(int, row);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy status(&manager, &DeviceDiscovery::statusTextChanged);
        manager.refreshDevice(row);
        // An out-of-range row changes no status text and creates neither a record nor a request.
        QCOMPARE(status.count(), 0);
        QCOMPARE(DeviceDiscoveryProbe::refreshCount(manager), 0);
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
    }

    void lastAnswerEndsTheScan_data()
    {
        QTest::addColumn<bool>("mdnsPhase");
        QTest::addColumn<bool>("ended");
        QTest::newRow("after the mDNS phase") << false << true;
        QTest::newRow("during the mDNS phase") << true << false;
    }

    void lastAnswerEndsTheScan()
    {
        QFETCH(bool, mdnsPhase);
        QFETCH(bool, ended);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // The probe's argument says whether the mDNS phase is still running when the
        // verification's last answer arrives.
        DeviceDiscoveryProbe::setScanning(manager, mdnsPhase);
        manager.addManualDevice(fake->address());
        QTRY_VERIFY(settled(manager));
        QCOMPARE(manager.deviceCount(), 1);
        // The scan ends, with its status timer started, only when no mDNS phase is running; during
        // that phase the last answer leaves scanning on and the timer off.
        QCOMPARE(manager.isScanning(), !ended);
        QCOMPARE(DeviceDiscoveryProbe::statusTimer(manager)->isActive(), ended);
        // The completion message is checked only in the case where the scan ended.
        if (ended)
            QCOMPARE(manager.statusText(),
                     QStringLiteral("Scan completed. Found 1 Vexaro device(s)"));
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceVerification)
#include "tst_deviceverification.moc"
