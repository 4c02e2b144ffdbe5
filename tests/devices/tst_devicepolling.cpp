// Online-status polling against fake devices: the online rule, the row
// changes it makes, host-name changes, the query floor and the timer.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devices/handoff.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <random>

namespace {

// Path of the status query; tests set faults on it and count the requests that reach it.
const QString HostnamePath = QStringLiteral("/api/info/hostname");

// True once the manager has no queued requests and every reply it made has finished, so a test
// that waits on it counts signals only after the last answer has been applied, not while one is
// still in flight.
bool settled(const DeviceDiscovery &manager)
{
    return DeviceDiscoveryProbe::pendingRequests(manager) == 0 && allRepliesDone(manager);
}

// Busy-waits instead of sleeping, so the calling thread keeps running and never yields; with
// random() % 4000 the delay is 0 to 3999 ns.
void spin(qint64 nanoseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < nanoseconds) {
    }
}

// The third argument of dataChanged is the role list; this returns it for the i-th recorded
// emission, which must exist.
QList<int> rolesOf(const QSignalSpy &changed, int i)
{
    return changed.at(i).at(2).value<QList<int>>();
}

} // namespace

class tst_DevicePolling : public QObject
{
    Q_OBJECT

private slots:
    // Shrinks every scaled interval (aborts, the query floor, the timer) before each test;
    // cleanupTestCase puts the scale back to 1.0.
    void init() { Timing::setScale(TestScale); }
    // Clears the hand-off hook even when a test failed before clearing it itself, so its captured
    // locals are never called by a later test.
    void cleanup() { handOffGap() = nullptr; }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void statusRequestShape()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        manager.queryDeviceStatus(fake->address());
        // The request counts as pending as soon as the call returns, before anything reaches the
        // network.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 1);
        // The request reaches the fake asynchronously, so the count is polled until it arrives.
        QTRY_COMPARE(fake->requests().size(), 1);
        const RecordedRequest request = fake->requests().at(0);
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, HostnamePath);
        QCOMPARE(request.header("User-Agent"), QByteArray("Vexaro-Discovery/1.0"));
        // A GET carries no body, so it must not announce a content type.
        QVERIFY(!request.hasHeader("Content-Type"));
        // Nothing listed: the answer changes nothing and is deleted.
        QTRY_VERIFY(settled(manager));
        // The address is not listed, so the answer adds no row; a status answer never lists a
        // device by itself.
        QCOMPARE(manager.deviceCount(), 0);
    }

    void offlineAnswers_data()
    {
        // -2 stands for a stopped device (connection refused); 0 and above are a Fault::Kind.
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<QJsonValue>("hostname"); // undefined: key missing

        const QJsonValue undefined(QJsonValue::Undefined);
        // Each of these host names counts as offline, as do a non-string value and a missing key.
        QTest::newRow("N/A") << -1 << QJsonValue(QStringLiteral("N/A"));
        QTest::newRow("empty") << -1 << QJsonValue(QString());
        QTest::newRow("Unknown") << -1 << QJsonValue(QStringLiteral("Unknown"));
        QTest::newRow("number") << -1 << QJsonValue(7);
        QTest::newRow("missing") << -1 << undefined;
        QTest::newRow("not JSON") << int(Fault::NonJson) << undefined;
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << undefined;
        QTest::newRow("never answers") << int(Fault::NeverAnswer) << undefined;
        QTest::newRow("refused") << -2 << undefined;
    }

    void offlineAnswers()
    {
        QFETCH(int, fault);
        QFETCH(QJsonValue, hostname);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // The row starts online, so the offline answer flips it and emits exactly one change.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        // For HttpStatus the second field of the fault is the HTTP status, here 500.
        if (fault == -2)
            fake->stop();
        else if (fault >= 0)
            fake->setFault(HostnamePath, {Fault::Kind(fault), 500});
        else if (hostname.isUndefined())
            fake->state.remove(QStringLiteral("hostname"));
        else
            fake->setValue(QStringLiteral("hostname"), hostname);

        // Made after the row is added, so the insertion itself is not counted.
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        manager.queryDeviceStatus(fake->address());
        // The "never answers" row only settles once the scaled abort has fired, hence the longer
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 5000);
        QCOMPARE(changed.count(), 1);
        // Only the online flag and its status text change, in this order.
        QCOMPARE(rolesOf(changed, 0),
                 QList<int>({DeviceDiscovery::IsOnlineRole, DeviceDiscovery::StatusTextRole}));
        const QModelIndex row = manager.index(0, 0);
        QCOMPARE(manager.data(row, DeviceDiscovery::StatusTextRole).toString(),
                 QStringLiteral("Offline"));
        // An offline answer leaves the listed host name alone.
        QCOMPARE(manager.data(row, DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("vexaro-1"));

        // Still offline: nothing changes.
        manager.queryDeviceStatus(fake->address());
        // The second query gives the same offline result, and only a flip emits a change, so the
        // count stays at one.
        QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 5000);
        QCOMPARE(changed.count(), 1);
    }

    void deviceComesBackOnline()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        // Listed offline, so the first good answer is a flip.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake, false));
        // The fake now reports a version the row does not have; only the full refresh can bring it
        // in.
        fake->setValue(QStringLiteral("version"), QStringLiteral("2.5.0"));
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        QTest::ignoreMessage(QtInfoMsg,
                             "Device \"127.0.0.2\" came back online after being offline - "
                             "refreshing full device info");
        manager.queryDeviceStatus(fake->address());
        QTRY_VERIFY(settled(manager));

        // The flip, then the full verification that updates the row.
        QCOMPARE(changed.count(), 2);
        // The first emission is the flip alone, before the refresh has answered.
        QCOMPARE(rolesOf(changed, 0),
                 QList<int>({DeviceDiscovery::IsOnlineRole, DeviceDiscovery::StatusTextRole}));
        // An empty role list means every role of the row may have changed, which is how the
        // refresh reports its update.
        QCOMPARE(rolesOf(changed, 1), QList<int>());
        // One status query plus four requests made by the refresh.
        QCOMPARE(fake->requests().size(), 5);
        const QModelIndex row = manager.index(0, 0);
        QCOMPARE(manager.data(row, DeviceDiscovery::StatusTextRole).toString(),
                 QStringLiteral("Online"));
        QCOMPARE(manager.data(row, DeviceDiscovery::VersionRole).toString(),
                 QStringLiteral("2.5.0"));
    }

    void hostnameChangeIsTakenOver()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);

        // The same answer changes nothing.
        manager.queryDeviceStatus(fake->address());
        QTRY_VERIFY(settled(manager));
        // An answer carrying the host name the row already has emits nothing.
        QCOMPARE(changed.count(), 0);

        fake->setValue(QStringLiteral("hostname"), QStringLiteral("observatory"));
        fake->setValue(QStringLiteral("version"), QStringLiteral("9.9"));
        manager.queryDeviceStatus(fake->address());
        QTRY_VERIFY(settled(manager));
        QCOMPARE(changed.count(), 1);
        // The online flag was already true, so only the host name role is reported.
        QCOMPARE(rolesOf(changed, 0), QList<int>({DeviceDiscovery::HostnameRole}));
        const QModelIndex row = manager.index(0, 0);
        QCOMPARE(manager.data(row, DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("observatory"));
        // The version changes only through a verification.
        QCOMPARE(manager.data(row, DeviceDiscovery::VersionRole).toString(),
                 QStringLiteral("2.4.1"));
    }

    // One device's answers read slowly hold up none of another's.
    void slowReadingsHoldUpOnlyTheirDevice()
    {
        auto slow = startFakeDevice(1);
        auto healthy = startFakeDevice(2);
        QVERIFY(slow && healthy);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*slow));
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*healthy));
        // Starts with no permits, so each reading of the slow device blocks until released.
        QSemaphore release;
        QAtomicInt slowReadings;
        QAtomicInt healthyReadings;
        // The hook receives the address of each answer being read; it blocks here while the test
        // thread keeps polling, so it relies on running off that thread, which is why the counters
        // are atomic.
        DeviceDiscoveryProbe::holdReadings(manager, [&](const QString &ip) {
            if (ip != slow->address()) {
                healthyReadings.fetchAndAddRelaxed(1);
                return;
            }
            slowReadings.fetchAndAddRelaxed(1);
            // Bounded, so that a failing test still ends.
            release.tryAcquire(1, 60000);
        });
        // Sends a status_check GET straight through the probe for the given address on each call.
        const auto sendStatus = [&manager](const QString &ip) {
            DeviceDiscoveryProbe::send(
                manager, ip,
                DeviceRequest::get(HostnamePath, QStringLiteral("status_check"), 5000));
        };
        const auto hostname = [&manager](int row) {
            return manager.data(manager.index(row, 0), DeviceDiscovery::HostnameRole).toString();
        };

        // Three answers of the slow device: the first is held while read.
        slow->setValue(QStringLiteral("hostname"), QStringLiteral("first"));
        // The first answer's reading is now blocked in the hook; the wait below confirms it
        // started.
        sendStatus(slow->address());
        QTRY_COMPARE(slowReadings.loadRelaxed(), 1);
        // Each later request is sent only after the fake recorded the one before, so the three
        // reach the device in a known order.
        for (const char *name : {"second", "third"}) {
            const qsizetype before = slow->requests().size();
            slow->setValue(QStringLiteral("hostname"), QLatin1String(name));
            sendStatus(slow->address());
            QTRY_COMPARE(slow->requests().size(), before + 1);
        }
        // Every answer of the slow device has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(runningAbortIntervals(manager).isEmpty(), 60000);
        // The healthy device, asked after them, is heard.
        healthy->setValue(QStringLiteral("hostname"), QStringLiteral("healthy"));
        sendStatus(healthy->address());
        // The healthy answer is applied while the slow reading is still blocked, and the slow row
        // keeps its listed name.
        QTRY_COMPARE_WITH_TIMEOUT(hostname(1), QStringLiteral("healthy"), 60000);
        QCOMPARE(hostname(0), QStringLiteral("vexaro-1"));
        QCOMPARE(healthyReadings.loadRelaxed(), 1);

        // Let go: its answers reach their branch in their order, and the
        // row ends on the last.
        release.release(10);
        QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 60000);
        // The row ends on "third", so the answers were applied in the order they were sent.
        QCOMPARE(hostname(0), QStringLiteral("third"));
        QCOMPARE(slowReadings.loadRelaxed(), 3);
        // Drops the hook before the semaphore and counters it captures go out of scope.
        DeviceDiscoveryProbe::holdReadings(manager, nullptr);
    }

    // Fifty devices whose answers are read at once, round after round: every
    // answer reaches its row once, and the manager stays up.
    void manyDevicesAnsweringAtOnce()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 50);
        // listFakeDevices starts the fakes and lists each one as a row of the manager.
        QCOMPARE(fakes.size(), size_t(50));
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        for (int round = 1; round <= 20; ++round) {
            for (const auto &fake : fakes) {
                // A new host name each round makes every answer a change, so each one can be
                // counted.
                fake->setValue(QStringLiteral("hostname"), QStringLiteral("round-%1").arg(round));
                manager.queryDeviceStatus(fake->address());
            }
            // Rounds must not overlap; the next one starts only after every answer of this one was
            // applied.
            QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 60000);
        }
        for (int row = 0; row < 50; ++row)
            QCOMPARE(manager.data(manager.index(row, 0), DeviceDiscovery::HostnameRole).toString(),
                     QStringLiteral("round-20"));
        // One change per answer: 20 rounds of 50 devices give 1000; a lost or doubled answer
        // changes the count.
        QCOMPARE(changed.count(), 20 * 50);
    }

    // Every reading the manager hands to its reader comes back through the
    // hand-off, its way back attached as the reading returns, or at a random
    // time around it: each answer reaches its row once.
    void readingsComeBackThroughTheHandOff()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 10);
        QCOMPARE(fakes.size(), size_t(10));
        QAtomicInt readingsStarted;
        DeviceDiscoveryProbe::holdReadings(manager, [&readingsStarted](const QString &) {
            readingsStarted.fetchAndAddRelease(1);
        });
        // Fixed seed, so the gap lengths repeat from run to run.
        std::mt19937 random(20261216);
        int gaps = 0;
        // Called at each hand-off: it waits, for at most 100 ms, until as many readings have
        // started as gaps were entered, then spins a random few microseconds, so the hand-off
        // lands just after or around the reading's start.
        handOffGap() = [&] {
            ++gaps;
            QElapsedTimer waited;
            waited.start();
            while (readingsStarted.loadAcquire() < gaps && waited.elapsed() < 100) {
            }
            spin(random() % 4000);
        };
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        constexpr int Rounds = 20;
        for (int round = 1; round <= Rounds; ++round) {
            for (const auto &fake : fakes) {
                fake->setValue(QStringLiteral("hostname"), QStringLiteral("round-%1").arg(round));
                manager.queryDeviceStatus(fake->address());
            }
            QTRY_VERIFY_WITH_TIMEOUT(settled(manager), 60000);
        }
        handOffGap() = nullptr;
        DeviceDiscoveryProbe::holdReadings(manager, nullptr);
        // 20 rounds of 10 devices, one change each: 200.
        QCOMPARE(changed.count(), Rounds * 10);
        // Every reading that started passed through exactly one gap, and no gap ran without a
        // reading.
        QCOMPARE(gaps, readingsStarted.loadRelaxed());
        QVERIFY(gaps >= Rounds * 10);
    }

    void answerForARemovedRowChangesNothing()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // An "N/A" answer would flip the row offline if it reached one.
        fake->setValue(QStringLiteral("hostname"), QStringLiteral("N/A"));
        // Delays the answer so it is still in flight when the row is removed.
        fake->setFault(HostnamePath, {Fault::Delay, 100});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.queryDeviceStatus(fake->address());
        manager.removeDevice(0);
        // Made after the removal, so the removal's own signals are not counted.
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        QTRY_VERIFY(settled(manager));
        QCOMPARE(changed.count(), 0);
        // The late answer does not list the device again.
        QCOMPARE(added.count(), 0);
        QCOMPARE(manager.deviceCount(), 0);
    }

    // A view that removes the row when it flips online: the host name the
    // answer brought goes nowhere, and never into the row that moved up.
    void rowRemovedByAViewOfTheFlip()
    {
        auto gone = startFakeDevice(1);
        auto below = startFakeDevice(2);
        QVERIFY(gone && below);
        gone->setValue(QStringLiteral("hostname"), QStringLiteral("renamed"));
        DeviceDiscovery manager;
        // Row 0 is offline and its device reports a new name; row 1 is online with its listed
        // name.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*gone, false));
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*below));
        // Removing row 0 inside the flip's change notification moves the other device up to row 0
        // while the answer is still being applied.
        connect(&manager, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &first, const QModelIndex &, const QList<int> &roles) {
                    if (roles.contains(DeviceDiscovery::IsOnlineRole) && first.row() == 0)
                        manager.removeDevice(0);
                });
        QTest::ignoreMessage(QtInfoMsg,
                             "Device \"127.0.0.2\" came back online after being offline - "
                             "refreshing full device info");
        manager.queryDeviceStatus(gone->address());
        QTRY_VERIFY(settled(manager));
        // The verification the flip began lists the device again, last.
        QCOMPARE(manager.deviceCount(), 2);
        QCOMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::IpAddressRole).toString(),
                 below->address());
        // The other device keeps "vexaro-2": "renamed" was not written into the row that took
        // index 0.
        QCOMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("vexaro-2"));
    }

    void queryFloor()
    {
        auto first = startFakeDevice(1);
        auto second = startFakeDevice(2);
        QVERIFY(first && second);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*first));
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*second));

        // Both calls come at once; the second asks neither device again.
        manager.onPeriodicStatusUpdate();
        manager.onPeriodicStatusUpdate();
        // Half the scaled interval later a third call still finds both devices under the floor.
        QTest::qWait(Timing::scaled(9500) / 2);
        manager.onPeriodicStatusUpdate();
        QTRY_VERIFY(settled(manager));
        QCOMPARE(first->requestsTo(HostnamePath).size(), 1);
        QCOMPARE(second->requestsTo(HostnamePath).size(), 1);

        // Now just past the whole scaled interval, so the next call asks each device again; the
        // floor thus lies between half of it and just over the whole.
        QTest::qWait(Timing::scaled(9500) / 2 + 100);
        manager.onPeriodicStatusUpdate();
        QTRY_COMPARE(first->requestsTo(HostnamePath).size(), 2);
        QTRY_COMPARE(second->requestsTo(HostnamePath).size(), 2);
    }

    void pollingRunsOnItsTimer()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QTimer *timer = DeviceDiscoveryProbe::statusTimer(manager);

        // Starting polls at once, so a request is pending before the first timeout.
        manager.startPeriodicStatusUpdates();
        QVERIFY(timer->isActive());
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 1);
        QTRY_COMPARE(fake->requestsTo(HostnamePath).size(), 1);
        // Running already: no second start and no extra poll.
        const int remaining = timer->remainingTime();
        manager.startPeriodicStatusUpdates();
        QVERIFY(timer->remainingTime() <= remaining);

        // The timer's polls alone mark the row offline while the fake is stopped and online once
        // it runs again.
        fake->stop();
        QTRY_COMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::IsOnlineRole).toBool(),
                     false);
        QVERIFY(fake->start());
        QTRY_COMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::IsOnlineRole).toBool(),
                     true);

        // Stopping logs this message exactly once.
        QTest::ignoreMessage(QtDebugMsg, "Stopping periodic status updates");
        manager.stopPeriodicStatusUpdates();
        QVERIFY(!timer->isActive());
        // Stopping a stopped timer is allowed.
        manager.stopPeriodicStatusUpdates();
    }

    void destructionStopsThePolling()
    {
        auto manager = std::make_unique<DeviceDiscovery>();
        manager->startPeriodicStatusUpdates();
        // The destructor logs the same message as stopPeriodicStatusUpdates.
        QTest::ignoreMessage(QtDebugMsg, "Stopping periodic status updates");
        manager.reset();
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DevicePolling)
#include "tst_devicepolling.moc"
