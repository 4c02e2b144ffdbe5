// Every operation of the device manager against a device that fails it in
// each way a device can: it never answers, drips its head, closes after a
// success head, answers HTTP 500, says no, answers with a web page, or goes
// away once the operation has begun. Each operation ends within its bound
// with one outcome, a failure unless the device took the command, and leaves
// no request, poll or watch behind; one that announced itself on the status
// line leaves its outcome there.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// One outcome an operation reported: whether it succeeded, and its words.
struct Outcome
{
    bool success = false;
    QString message;
};

// The outcomes of an operation on one address, whichever signal carries
// them.
class Outcomes : public QObject
{
public:
    Outcomes(DeviceDiscovery &manager, const QString &address)
        : m_manager(manager)
        , m_address(address)
    {
    }

    // `signal` ends the operation with its success and message arguments.
    template<typename... Args>
    void endsWith(void (DeviceDiscovery::*signal)(const QString &, bool, const QString &, Args...))
    {
        connect(&m_manager, signal, this,
                [this](const QString &address, bool success, const QString &message) {
                    add(address, success, message);
                });
    }

    void endsAsUpdateCheck()
    {
        connect(&m_manager, &DeviceDiscovery::softwareUpdateCheckCompleted, this,
                [this](const QString &address, bool success, bool, const QString &message) {
                    add(address, success, message);
                });
    }

    // The full update: a start that fails, a failure, a time-out, or its
    // progress reaching the end.
    void endsAsFullUpdate()
    {
        connect(&m_manager, &DeviceDiscovery::softwareUpdateStarted, this,
                [this](const QString &address, bool success, const QString &message) {
                    if (!success)
                        add(address, false, message);
                });
        connect(&m_manager, &DeviceDiscovery::softwareUpdateFailed, this,
                [this](const QString &address, const QString &message) {
                    add(address, false, message);
                });
        connect(&m_manager, &DeviceDiscovery::softwareUpdateTimedOut, this,
                [this](const QString &address) {
                    add(address, false,
                        QStringLiteral("Software update timed out or connection lost."));
                });
        connect(&m_manager, &DeviceDiscovery::softwareUpdateProgressReceived, this,
                [this](const QString &address, double progress) {
                    if (progress >= 99.9)
                        add(address, true,
                            QStringLiteral("Software update completed successfully!"));
                });
    }

    // The delta update, without the page that polls its progress.
    void endsAsDeltaUpdate()
    {
        connect(&m_manager, &DeviceDiscovery::deltaUpdateStarted, this,
                [this](const QString &address, bool success, const QString &message) {
                    if (!success)
                        add(address, false, message);
                });
        connect(&m_manager, &DeviceDiscovery::deltaUpdateFailed, this,
                [this](const QString &address, const QString &message) {
                    add(address, false, message);
                });
    }

    // Adding a device by its address, whose outcome is the status line's.
    void endsAsAddition()
    {
        connect(&m_manager, &DeviceDiscovery::statusTextChanged, this, [this] {
            const QString text = m_manager.statusText();
            if (text == QStringLiteral("Device %1 added successfully").arg(m_address))
                add(m_address, true, text);
            else if (text == QStringLiteral("Failed to add device %1").arg(m_address)
                     || text == QStringLiteral("Adding device %1 timed out").arg(m_address))
                add(m_address, false, text);
        });
    }

    QList<Outcome> all;

private:
    void add(const QString &address, bool success, const QString &message)
    {
        if (address == m_address)
            all.append({success, message});
    }

    DeviceDiscovery &m_manager;
    QString m_address;
};

struct Operation
{
    std::function<void(DeviceDiscovery &)> start;
    std::function<void(Outcomes &)> ends;
    // The longest the operation may take as shipped: its steps' abort
    // intervals, and the watch of a long one.
    int boundMs = 0;
    // It says on the status line that it is under way.
    bool announced = true;
    // The requests the device answers before it goes away mid-operation.
    int answeredBeforeGoing = 0;
    // Reboot and shutdown: a device that went quiet once it had the request,
    // or said it took it, has done what was asked.
    bool takenWhenQuiet = false;
    // Remote support reads its steps' answers only for a network error or a
    // refusal.
    bool webPageIsDone = false;
    // The device is in the list before the operation starts.
    bool listed = true;
};

constexpr int WatchMs = ProgressWatch::StallMs;

const QMap<QString, Operation> &operations()
{
    using D = DeviceDiscovery;
    static const QMap<QString, Operation> table {
        {"hostname",
         {[](D &m) { m.updateDeviceHostname(0, QStringLiteral("dome")); },
          [](Outcomes &o) { o.endsWith(&D::hostnameUpdated); }, 10000}},
        {"hotspot",
         {[](D &m) { m.updateHotspotInterface(0, false); },
          [](Outcomes &o) { o.endsWith(&D::hotspotInterfaceUpdated); }, 10000}},
        {"ethernet on",
         {[](D &m) { m.activateDirectEthernet(0); },
          [](Outcomes &o) { o.endsWith(&D::ethernetActivationCompleted); }, 10000}},
        {"ethernet off",
         {[](D &m) { m.deactivateDirectEthernet(0); },
          [](Outcomes &o) { o.endsWith(&D::ethernetDeactivationCompleted); }, 10000}},
        {"pictures folder",
         {[](D &m) { m.updatePicturesDirectory(0, QStringLiteral("/media/vexaro/USB")); },
          [](Outcomes &o) { o.endsWith(&D::picturesDirectoryUpdated); }, 10000}},
        {"channel, installed",
         {[](D &m) { m.updateReleaseType(0, QStringLiteral("stable")); },
          [](Outcomes &o) { o.endsWith(&D::releaseTypeUpdated); }, 20000, true, 1}},
        {"channel, installed first",
         {[](D &m) { m.updateReleaseType(0, QStringLiteral("beta")); },
          [](Outcomes &o) { o.endsWith(&D::releaseTypeUpdated); }, 10000 + 300000 + WatchMs, true,
          2}},
        {"remote support start",
         {[](D &m) { m.startRemoteSupport(0); },
          [](Outcomes &o) { o.endsWith(&D::remoteSupportStarted); }, 40000, true, 1, false, true}},
        {"remote support stop",
         {[](D &m) { m.stopRemoteSupport(0); },
          [](Outcomes &o) { o.endsWith(&D::remoteSupportStopped); }, 10000, true, 0, false, true}},
        {"update check",
         {[](D &m) { m.checkForSoftwareUpdates(0); }, [](Outcomes &o) { o.endsAsUpdateCheck(); },
          30000, false}},
        {"full update",
         {[](D &m) { m.startSoftwareUpdate(0); }, [](Outcomes &o) { o.endsAsFullUpdate(); },
          WatchMs + WatchMs, false, 1}},
        {"delta update",
         {[](D &m) { m.applyDeltaUpdate(0, QStringLiteral("2.5.0")); },
          [](Outcomes &o) { o.endsAsDeltaUpdate(); }, 30000 + WatchMs, false, 1}},
        {"rollback",
         {[](D &m) { m.applyRollback(0, QStringLiteral("2.3.0")); },
          [](Outcomes &o) { o.endsWith(&D::rollbackApplyCompleted); }, 30000}},
        {"reboot",
         {[](D &m) { m.reboot(0); }, [](Outcomes &o) { o.endsWith(&D::rebootCompleted); }, 15000,
          true, 0, true}},
        {"shutdown",
         {[](D &m) { m.shutdown(0); }, [](Outcomes &o) { o.endsWith(&D::shutdownCompleted); },
          15000, true, 0, true}},
        {"network reset",
         {[](D &m) { m.networkReset(0); },
          [](Outcomes &o) { o.endsWith(&D::networkResetCompleted); }, 15000}},
        {"factory reset",
         {[](D &m) { m.factoryReset(0); },
          [](Outcomes &o) { o.endsWith(&D::factoryResetCompleted); }, 20000}},
        {"add device",
         {[](D &m) { m.addManualDevice(fakeAddress(1)); }, [](Outcomes &o) { o.endsAsAddition(); },
          10000, true, 0, false, false, false}},
        {"web-service reset",
         {[](D &m) { m.resetHalvane(0); },
          [](Outcomes &o) { o.endsWith(&D::halvaneResetCompleted); },
          15000 + 15000 + 3000 + 30000 + 3000 + WatchMs, true, 3}},
    };
    return table;
}

// What the device does to the operation; "gone" answers the operation's
// first requests and then drops the next one and every later connection.
enum class Failing { Never, Drip, SuccessHeadCut, Status500, Refusal, WebPage, Gone };

} // namespace

class tst_OperationEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(useOwnSettingsWithSupportPassword(m_settingsDir)); }
    void init() { Timing::setScale(Scale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void everyOperationEnds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("failing");

        const QList<QPair<const char *, Failing>> ways {
            {"never answers", Failing::Never},
            {"drips its head", Failing::Drip},
            {"closes after a 200 head", Failing::SuccessHeadCut},
            {"HTTP 500", Failing::Status500},
            {"result false", Failing::Refusal},
            {"web page", Failing::WebPage},
            {"goes away mid-operation", Failing::Gone},
        };
        for (auto it = operations().cbegin(); it != operations().cend(); ++it) {
            for (const auto &[tag, way] : ways)
                QTest::addRow("%s, %s", qPrintable(it.key()), tag) << it.key() << int(way);
        }
    }

    void everyOperationEnds()
    {
        QFETCH(QString, operation);
        QFETCH(int, failing);
        const Operation op = operations().value(operation);
        const auto way = Failing(failing);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue(QStringLiteral("rustdeskActive"), operation == "remote support stop");
        // Drip: well inside the client's stall bound, so only a deadline
        // ends it.
        const QMap<Failing, Fault> faults {
            {Failing::Never, {Fault::NeverAnswer, 0}},
            {Failing::Drip, {Fault::DripHead, 20}},
            {Failing::SuccessHeadCut, {Fault::ShortBodyReset, 10}},
            {Failing::Status500, {Fault::HttpStatus, 500}},
            {Failing::Refusal, {Fault::Refusal, 0}},
            {Failing::WebPage, {Fault::NonJson, 0}},
        };
        if (way != Failing::Gone) {
            fake->setFault(QStringLiteral("*"), faults.value(way));
        } else {
            connect(fake.get(), &FakeDevice::requestReceived, this,
                    [device = fake.get(), answered = op.answeredBeforeGoing]() mutable {
                        if (answered-- != 0)
                            return;
                        device->setFault(QStringLiteral("*"), {Fault::CloseWithoutAnswer, 0});
                        QTimer::singleShot(0, device, &FakeDevice::stop);
                    });
        }

        DeviceDiscovery manager;
        if (op.listed)
            DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        Outcomes outcomes(manager, fake->address());
        op.ends(outcomes);
        const QString before = manager.statusText();
        op.start(manager);
        QCOMPARE(manager.statusText() != before, op.announced);

        QTRY_COMPARE_WITH_TIMEOUT(outcomes.all.size(), 1, Timing::scaled(op.boundMs) + 5000);
        const Outcome outcome = outcomes.all.first();
        const bool taken = op.takenWhenQuiet
            && (way == Failing::Never || way == Failing::Drip || way == Failing::SuccessHeadCut
                || way == Failing::WebPage || way == Failing::Gone);
        const bool done = op.webPageIsDone && way == Failing::WebPage;
        QCOMPARE(outcome.success, taken || done);
        QVERIFY(!outcome.message.isEmpty());
        // The status line is shared by every device: it names the one whose
        // outcome it shows.
        if (op.announced) {
            QVERIFY2(manager.statusText().contains(outcome.message),
                     qPrintable(manager.statusText()));
            QVERIFY2(manager.statusText().contains(fake->address()),
                     qPrintable(manager.statusText()));
        }

        // Nothing of it goes on: no request, poll or watch, and one outcome.
        QTRY_VERIFY(allRepliesDone(manager));
        QTRY_COMPARE(fake->openConnections(), 0);
        const auto *watch = manager.findChild<ProgressWatch *>();
        QVERIFY(watch);
        for (const auto running : {ProgressWatch::HalvaneReset, ProgressWatch::FullUpdate,
                                   ProgressWatch::DeltaUpdate, ProgressWatch::ChannelInstall})
            QVERIFY(!watch->isWatching(running, fake->address()));
        QVERIFY(!DeviceDiscoveryProbe::softwareMonitor(manager, fake->address()));
        const auto ownTimers = [&manager, address = fake->address()] {
            const auto timers = manager.findChildren<QTimer *>();
            return std::count_if(timers.cbegin(), timers.cend(), [&address](const QTimer *timer) {
                return timer->objectName().contains(address);
            });
        };
        QTRY_COMPARE(ownTimers(), 0);
        QCOMPARE(outcomes.all.size(), 1);
    }

private:
    // The watch's 15 minutes in 9 s; an honest step's 10 s in 100 ms.
    static constexpr double Scale = 0.01;

    QTemporaryDir m_settingsDir;
};

VEXARO_NETNS_TEST_MAIN(tst_OperationEnds)
#include "tst_operationends.moc"
