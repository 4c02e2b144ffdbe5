// The release channel against a fake device: reading the channel, and the
// switch through check, installation with progress polling and default.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A fault column holding this value leaves the apps route unfaulted; releaseTypeQuery casts any
// other value back to Fault::Kind and sets it with status 500.
constexpr int NoFault = -1;

// The check lists applications with a GET here, and the installation is started by a POST to the
// same path, as installChain and switchOutcomes tell apart by method.
const QString AppsPath = QStringLiteral("/api/flatpak/app");
// This path is polled with GET while an installation runs; each answer is one payload built by
// step().
const QString ProgressPath = QStringLiteral("/api/flatpak/app/progress");
// The last step of a successful switch: a PUT naming the application and branch, counted per test
// to see whether a switch got that far.
const QString DefaultPath = QStringLiteral("/api/flatpak/default");

// Builds one application record as the apps route returns it. The key current_version is added
// only when currentVersion is non-null, so the default QString() leaves it out while an explicit
// value adds it. The "fake, bare array" row passes record("master", "", false, "2.0") and expects
// beta version "2.0".
QJsonObject record(const QString &branch, const QString &version, bool active,
                   const QString &currentVersion = QString())
{
    QJsonObject object {{"application_id", "org.kde.kstars"},
                        {"branch", branch},
                        {"version", version},
                        {"active", active}};
    if (!currentVersion.isNull())
        object.insert("current_version", currentVersion);
    return object;
}

// One progress payload; installSteps arrays and overridden progress routes are made of these, with
// status "installing", "Success" or "Error" in this file.
QJsonObject step(int progress, const QString &status, const QString &message)
{
    return {{"progress", progress}, {"status", status}, {"message", message}};
}

// Serialises through FakeReply::json, so a hand-made route body matches what FakeReply::json would
// send.
QByteArray json(const QJsonValue &value)
{
    return FakeReply::json(value).body;
}

// Every result of the family, in the order the manager emitted them.
class SwitchRecorder
{
public:
    // Each connection uses the manager as its context, so it is removed when the manager is
    // destroyed. The lambdas write into this recorder, so tests declare it after the manager.
    explicit SwitchRecorder(DeviceDiscovery &manager)
    {
        QObject::connect(
            &manager, &DeviceDiscovery::flatpakProgressReceived, &manager,
            [this](const QString &ip, int progress, const QString &status, const QString &message) {
                events << QStringLiteral("%1 progress %2 %3: %4")
                              .arg(ip)
                              .arg(progress)
                              .arg(status, message);
            });
        QObject::connect(&manager, &DeviceDiscovery::flatpakInstallCompleted, &manager,
                         [this](const QString &ip, bool success, const QString &message) {
                             events << QStringLiteral("%1 installed %2: %3")
                                           .arg(ip, success ? "true" : "false", message);
                         });
        QObject::connect(&manager, &DeviceDiscovery::releaseTypeUpdated, &manager,
                         [this](const QString &ip, bool success, const QString &message) {
                             events << QStringLiteral("%1 updated %2: %3")
                                           .arg(ip, success ? "true" : "false", message);
                             // releaseTypeUpdated is the last signal of a switch in every row
                             // here, so tests wait on this count and then check that it stayed at
                             // 1, which shows a second end never came.
                             ++ends;
                         });
    }

    // One line per signal, in emission order; expected lists in the data functions use the same
    // formats.
    QStringList events;
    int ends = 0;
};

int progressTimers(const DeviceDiscovery &manager)
{
    return static_cast<int>(
        manager.findChildren<QTimer *>(QRegularExpression(QStringLiteral("^flatpak_progress_")))
            .size());
}

} // namespace

class tst_DeviceRelease : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test because stalledInstallationEnds and shippedIntervals change the scale
    // and do not restore it themselves.
    void init() { Timing::setScale(TestScale); }
    // Puts the scale back to 1.0 once the last test is done.
    void cleanupTestCase() { Timing::setScale(1.0); }

    void releaseTypeQuery_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QByteArray>("body"); // null: the fake's own route
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("expected"); // type, stable version, beta version

        // A null QByteArray keeps the fake's own apps route; an empty but non-null array would be
        // sent as the body.
        const QByteArray own;
        const QJsonArray mixed {record("stable", "1.0", true), record("master", "", false, "2.0")};
        // With no state set the fake answers in its own object shape, and "3.6.9" is the stable
        // version this row expects from it.
        QTest::newRow("fake, object shape")
            << QJsonObject() << own << NoFault << QStringList {"stable", "3.6.9", ""};
        QTest::newRow("fake, bare array")
            << QJsonObject {{"flatpakApps", mixed}, {"flatpakAnswer", "array"}} << own << NoFault
            << QStringList {"stable", "1.0", "2.0"};
        // The active record decides the type: master active gives "beta", while both versions are
        // still reported.
        QTest::newRow("beta active") << QJsonObject {{"flatpakApps",
                                                      QJsonArray {record("stable", "1.0", false),
                                                                  record("master", "2.0", true)}}}
                                     << own << NoFault << QStringList {"beta", "1.0", "2.0"};
        // Master is listed first and stable second, both active; the expected "stable" shows the
        // record read later decides.
        QTest::newRow("both active: the later wins")
            << QJsonObject()
            << json(QJsonArray {record("master", "2.0", true), record("stable", "1.0", true)})
            << NoFault << QStringList {"stable", "1.0", "2.0"};
        // Neither entry is a record of the application (the second is not an object at all), so
        // the defaults come back: "stable" and two empty versions.
        QTest::newRow("other applications only")
            << QJsonObject()
            << QByteArray(R"([{"application_id":"org.other","branch":"master","active":true},7])")
            << NoFault << QStringList {"stable", "", ""};
        // A string payload is taken as the type itself, with no versions.
        QTest::newRow("payload is the type")
            << QJsonObject() << QByteArray(R"({"result":true,"payload":"beta"})") << NoFault
            << QStringList {"beta", "", ""};
        // With result false the active master record in the payload is not used, and the defaults
        // stand.
        QTest::newRow("result false")
            << QJsonObject()
            << json(QJsonObject {{"result", false},
                                 {"payload", QJsonArray {record("master", "2.0", true)}}})
            << NoFault << QStringList {"stable", "", ""};
        // Unreadable or failed answers still emit releaseTypeReceived once, with the defaults,
        // rather than nothing.
        QTest::newRow("not JSON") << QJsonObject() << own << int(Fault::NonJson)
                                  << QStringList {"stable", "", ""};
        QTest::newRow("HTTP 500") << QJsonObject() << own << int(Fault::HttpStatus)
                                  << QStringList {"stable", "", ""};
    }

    void releaseTypeQuery()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QByteArray, body);
        QFETCH(int, fault);
        QFETCH(QStringList, expected);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // Each key of the row's state becomes a value of the fake, for example flatpakApps or
        // flatpakAnswer, before any route is set.
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        // An override replaces the fake's route for the GET only; the fault below can still apply
        // on top of either route.
        if (!body.isNull())
            fake->setRoute(FakeDevice::ManagementPort, "GET", AppsPath,
                           [body](const RecordedRequest &) {
                               return FakeReply {200, body, "application/json"};
                           });
        if (fault != NoFault)
            fake->setFault(AppsPath, {Fault::Kind(fault), 500});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy received(&manager, &DeviceDiscovery::releaseTypeReceived);

        manager.queryReleaseType(0);
        // Waits for the first emission, then checks there was exactly one.
        QVERIFY(received.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), fake->address());
        // Arguments 1 to 3 are the type, the stable version and the beta version, compared as one
        // list so a failure shows all three.
        QCOMPARE((QStringList {received.at(0).at(1).toString(), received.at(0).at(2).toString(),
                               received.at(0).at(3).toString()}),
                 expected);
        QCOMPARE(fake->requestsTo(AppsPath).at(0).method, QByteArray("GET"));
    }

    void switchRefusedBeforeSending()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy updated(&manager, &DeviceDiscovery::releaseTypeUpdated);

        // "nightly" is rejected on the word alone, before the valid row 0 is contacted.
        manager.updateReleaseType(0, QStringLiteral("nightly"));
        // Row 3 does not exist in a one-row manager, so the signal carries an empty address.
        manager.updateReleaseType(3, QStringLiteral("stable"));
        // An out-of-range query only logs this warning and emits no releaseTypeUpdated, which the
        // count of 2 below confirms.
        QTest::ignoreMessage(QtWarningMsg, "Invalid device index for release type query: 3");
        manager.queryReleaseType(3);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(updated.at(0),
                 (QList<QVariant> {fake->address(), false,
                                   "Invalid release type. Must be 'stable' or 'beta'"}));
        QCOMPARE(updated.at(1), (QList<QVariant> {QString(), false, "Invalid device index"}));
        // Neither a reply nor a request exists, so both refusals happen before anything reaches
        // the network.
        QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        QVERIFY(fake->requests().isEmpty());
    }

    void switchToAnInstalledBranch()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The master branch is already installed, so switching to beta needs no installation.
        fake->setValue("flatpakApps",
                       QJsonArray {record("stable", "1.0", true), record("master", "2.0", false)});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        // The odd spacing and capital are accepted: the status text and the result both say
        // "beta".
        manager.updateReleaseType(0, QStringLiteral("  Beta "));
        // The status text is already set on return from the call, before any answer arrives.
        QCOMPARE(manager.statusText(),
                 QStringLiteral("Checking flatpak apps for 127.0.0.2 to switch to beta..."));
        QTRY_COMPARE(recorder.ends, 1);
        const QString done
            = QStringLiteral("Release type successfully updated to 'beta' for device 127.0.0.2.");
        QCOMPARE(recorder.events, QStringList {"127.0.0.2 updated true: " + done});
        QCOMPARE(manager.statusText(), done);

        // One GET and no POST on the apps path: the installed master record made the check go
        // straight to the default.
        QCOMPARE(fake->requestsTo(AppsPath).size(), 1);
        QCOMPARE(fake->requestsTo(AppsPath).at(0).method, QByteArray("GET"));
        const RecordedRequest put = fake->requestsTo(DefaultPath).at(0);
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        // "beta" is sent as branch "master" together with the application id.
        QCOMPARE(put.json(),
                 (QJsonObject {{"application_id", "org.kde.kstars"}, {"branch", "master"}}));
        // The PUT changed the fake's state: the master record at index 1 is now the active one.
        QCOMPARE(fake->value("flatpakApps").toArray().at(1).toObject().value("active").toBool(),
                 true);
    }

    void installChain_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<QStringList>("events"); // after "Installation started..."

        const QString ip = QStringLiteral("127.0.0.2 ");
        const QString done = ip
            + "updated true: Release type successfully updated to 'beta' for device 127.0.0.2.";
        // Status "Success" at 99 does not end the installation; the poll goes on, and only the
        // answer at 100 is followed by "installed true".
        QTest::newRow("to success")
            << QJsonArray {step(10, "installing", "Downloading"), step(99, "Success", "almost"),
                           step(100, "Success", "")}
            << QStringList {ip + "progress 10 installing: Downloading",
                            ip + "progress 99 Success: almost", ip + "progress 100 Success: ",
                            ip + "installed true: Installation completed successfully", done};
        // At 40 and still "installing", a message saying the application installed successfully
        // ends the installation as a success.
        QTest::newRow("success by message")
            << QJsonArray {step(40, "installing", "org.kde.kstars installed successfully")}
            << QStringList {ip + "progress 40 installing: org.kde.kstars installed successfully",
                            ip + "installed true: Installation completed successfully", done};
        // An "Error" status ends it, and the device's message becomes the reason in both closing
        // events.
        QTest::newRow("to error")
            << QJsonArray {step(10, "installing", "Downloading"), step(30, "Error", "Disk full")}
            << QStringList {ip + "progress 10 installing: Downloading",
                            ip + "progress 30 Error: Disk full", ip + "installed false: Disk full",
                            ip + "updated false: Installation failed: Disk full"};
        // With an empty message the installed event falls back to "Installation failed", while the
        // updated event keeps the empty reason after its colon.
        QTest::newRow("to error without a message")
            << QJsonArray {step(0, "Error", "")}
            << QStringList {ip + "progress 0 Error: ", ip + "installed false: Installation failed",
                            ip + "updated false: Installation failed: "};
    }

    void installChain()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(QStringList, events);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue("installSteps", steps);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);
        QStringList statusTexts;
        // Records every status text in order; only the first two are compared, because the later
        // ones depend on the row.
        connect(&manager, &DeviceDiscovery::statusTextChanged, this,
                [&] { statusTexts << manager.statusText(); });

        manager.updateReleaseType(0, QStringLiteral("beta"));
        // Rows wait through several polls, so this allows 10 s instead of the default timeout.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 10000);
        QCOMPARE(statusTexts.mid(0, 2),
                 QStringList({"Checking flatpak apps for 127.0.0.2 to switch to beta...",
                              "Installing beta release for 127.0.0.2..."}));
        // The manager emits this progress event itself when the installation starts, before any
        // poll answer, so it heads every expected list.
        events.prepend("127.0.0.2 progress 0 installing: Installation started...");
        QCOMPARE(recorder.events, events);

        // The last request on the apps path is the installation POST; the first is the check GET.
        const RecordedRequest install = fake->requestsTo(AppsPath).last();
        QCOMPARE(install.method, QByteArray("POST"));
        QCOMPARE(install.json(),
                 (QJsonObject {{"application_id", "org.kde.kstars"}, {"branch", "master"}}));
        const bool succeeded = events.last().contains("updated true");
        // The default is PUT only after a successful installation; a failure ends the switch
        // without it.
        QCOMPARE(fake->requestsTo(DefaultPath).size(), succeeded ? 1 : 0);
        QTRY_COMPARE(progressTimers(manager), 0);

        // Polling has ended with the installation.
        const qsizetype polls = fake->requestsTo(ProgressPath).size();
        // Timing::scaled(2000) is the poll interval under the current scale (shippedIntervals
        // checks the unscaled 2000), so a timer still running would have fired about three times
        // in this wait.
        QTest::qWait(Timing::scaled(2000) * 3);
        QCOMPARE(fake->requestsTo(ProgressPath).size(), polls);
        QCOMPARE(recorder.ends, 1);
    }

    // An installation whose progress stands still, goes back and forth, or
    // whose device goes away after the start ends as a failure with its
    // reason once that has lasted its bound; its poll ends with it.
    void stalledInstallationEnds_data()
    {
        QTest::addColumn<QJsonArray>("steps");
        QTest::addColumn<bool>("deviceGoes");
        QTest::addColumn<QString>("reason");

        // At the scale set below, 15 minutes becomes 900 000 ms × 0.01 = 9 000 ms of test time.
        const QString unmoved = QStringLiteral("its progress has not moved for 15 minutes");
        QTest::newRow("standing at 50")
            << QJsonArray {step(50, "installing", "")} << false << unmoved;
        // The progress changes at every answer but returns to earlier values, and the row still
        // expects the unmoved reason: swinging back and forth does not restart the bound.
        QTest::newRow("40 and 41 in turn")
            << QJsonArray {step(40, "installing", ""), step(41, "installing", "")} << false
            << unmoved;
        // Moving at every answer until it goes.
        QJsonArray moving;
        // Rising 1, 2, … 99, one step per answer, so progress alone never stalls and only the
        // device's silence can end this row.
        for (int progress = 1; progress < 100; ++progress)
            moving << step(progress, "installing", "");
        QTest::newRow("device gone")
            << moving << true << QStringLiteral("the device has not answered for 15 minutes");
    }

    void stalledInstallationEnds()
    {
        QFETCH(QJsonArray, steps);
        QFETCH(bool, deviceGoes);
        QFETCH(QString, reason);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue("installSteps", steps);
        // Set to the inverse of deviceGoes for this test.
        fake->setValue("scripts_cycle", !deviceGoes);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);
        QSignalSpy progress(&manager, &DeviceDiscovery::flatpakProgressReceived);
        // The bound is 9 s, the poll every 20 ms.
        Timing::setScale(0.01);

        // With the scale now 0.01 the 2 000 ms poll becomes 20 ms.
        manager.updateReleaseType(0, QStringLiteral("beta"));
        // Two progress events are the started event plus at least one poll answer, so polling is
        // under way before the device is stopped.
        QTRY_VERIFY(progress.count() >= 2);
        if (deviceGoes)
            fake->stop();
        // 30 s leaves room beyond the 9 s bound plus polling.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 30000);
        // Only the last two events are compared, because the number of progress events before them
        // depends on timing.
        QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
                 QStringList({"127.0.0.2 installed false: " + reason,
                              "127.0.0.2 updated false: Installation failed: " + reason}));
        QCOMPARE(manager.statusText(),
                 QStringLiteral("Device 127.0.0.2: Installation failed: ") + reason);
        QCOMPARE(progressTimers(manager), 0);
        // A stalled installation never reaches the default PUT.
        QCOMPARE(fake->requestsTo(DefaultPath).size(), 0);
        // A poll sent before the end may still be on its way.
        QTRY_VERIFY(allRepliesDone(manager));
        const qsizetype polls = fake->requestsTo(ProgressPath).size();
        // Five poll intervals, 2 000 × 0.01 × 5 = 100 ms, in which a live timer would have polled
        // again.
        QTest::qWait(Timing::scaled(2000) * 5);
        QCOMPARE(fake->requestsTo(ProgressPath).size(), polls);
        QCOMPARE(recorder.ends, 1);
    }

    // A progress answer that refuses, with words or without, is no answer
    // about the installation: the polls go on. Only a status "Error" ends it,
    // in the device's words.
    void progressRefusalLetsThePollsGoOn_data()
    {
        QTest::addColumn<QByteArray>("refusal");

        // Result false with no payload and no message.
        QTest::newRow("bare") << QByteArray(R"({"result": false})");
        QTest::newRow("with the device's words")
            << QByteArray(R"({"result": false, "message": "No space left on device"})");
        // Even with an "Error" status in its payload, an answer with result false is treated as a
        // refusal and does not end the installation.
        QTest::newRow("an error status beside it")
            << QByteArray(R"({"result": false, "payload": {"progress": 40, "status": "Error",)"
                          R"( "message": "No space left on device"}})");
    }

    void progressRefusalLetsThePollsGoOn()
    {
        QFETCH(QByteArray, refusal);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setRoute(FakeDevice::ManagementPort, "GET", ProgressPath,
                       [refusal](const RecordedRequest &) { return FakeReply(200, refusal); });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        manager.updateReleaseType(0, QStringLiteral("beta"));
        // Stops at the third poll, or earlier if the switch wrongly ended, so the checks below
        // fail at once instead of timing out.
        QTRY_VERIFY_WITH_TIMEOUT(fake->requestsTo(ProgressPath).size() >= 3 || recorder.ends > 0,
                                 60000);
        QCOMPARE(recorder.ends, 0);
        QCOMPARE(recorder.events,
                 QStringList({"127.0.0.2 progress 0 installing: Installation started..."}));
        // After several refusals the poll timer is still the one running.
        QCOMPARE(progressTimers(manager), 1);

        // Swapping the route while polling continues: the next poll reads result true with an
        // "Error" status, which ends the installation.
        fake->setRoute(
            FakeDevice::ManagementPort, "GET", ProgressPath, [](const RecordedRequest &) {
                return FakeReply::json(QJsonObject {
                    {"result", true}, {"payload", step(40, "Error", "No space left on device")}});
            });
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 60000);
        QCOMPARE(recorder.events.mid(recorder.events.size() - 2),
                 QStringList({"127.0.0.2 installed false: No space left on device",
                              "127.0.0.2 updated false: Installation failed: No space left on "
                              "device"}));
        QTRY_COMPARE(progressTimers(manager), 0);
        QCOMPARE(fake->requestsTo(DefaultPath).size(), 0);
    }

    // The installation's progress figure is read like every other progress
    // figure: a number brought inside 0..100, anything else 0.
    void installProgressValues_data()
    {
        QTest::addColumn<QJsonValue>("progress");
        QTest::addColumn<int>("reported");

        QTest::newRow("whole") << QJsonValue(42) << 42;
        // 42.7 becomes 42: the fraction is dropped, not rounded.
        QTest::newRow("fraction") << QJsonValue(42.7) << 42;
        // Anything above 100 is clamped to 100.
        QTest::newRow("huge") << QJsonValue(1e12) << 100;
        QTest::newRow("negative") << QJsonValue(-40) << 0;
        // A numeric string is not a number here and reads as 0.
        QTest::newRow("text") << QJsonValue(QStringLiteral("50")) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }

    void installProgressValues()
    {
        QFETCH(QJsonValue, progress);
        QFETCH(int, reported);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The figure under test replaces this first step's progress, or the key is removed in the
        // "missing" row.
        QJsonObject first = step(0, "installing", "Downloading");
        if (progress.isUndefined())
            first.remove("progress");
        else
            first.insert("progress", progress);
        // The second step's "Error" ends the switch, so the test can wait on its end.
        fake->setValue("installSteps", QJsonArray {first, step(0, "Error", "stopped")});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        manager.updateReleaseType(0, QStringLiteral("beta"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 10000);
        // Event 0 is the started event; event 1 is the first poll answer, which carries the figure
        // as the manager read it.
        QCOMPARE(recorder.events.at(1),
                 QStringLiteral("127.0.0.2 progress %1 installing: Downloading").arg(reported));
    }

    void switchOutcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body"); // the answer; null: HTTP 500
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a pattern
        QTest::addColumn<bool>("installSent");

        // A null body makes the route answer HTTP 500 with "{}".
        const QByteArray error;
        // A failed check ends the switch before any installation POST.
        QTest::newRow("check fails") << AppsPath << QByteArray("GET") << error << false
                                     << "^Failed to check installed flatpak apps: .+" << false;
        // An unreadable check answer does not stop the switch: it goes on to install and ends
        // successfully.
        QTest::newRow("check unreadable: installs")
            << AppsPath << QByteArray("GET") << QByteArray("<html>") << true
            << "^Release type successfully updated to 'beta' for device 127\\.0\\.0\\.2\\.$"
            << true;
        QTest::newRow("install refused")
            << AppsPath << QByteArray("POST") << QByteArray(R"({"result":false})") << false
            << "^Failed to start flatpak installation$" << true;
        // Valid JSON, but an array instead of an object, so the answer is reported as invalid
        // rather than as a refusal.
        QTest::newRow("install unreadable")
            << AppsPath << QByteArray("POST") << QByteArray("[true]") << false
            << "^Invalid response from flatpak install$" << true;
        QTest::newRow("install fails") << AppsPath << QByteArray("POST") << error << false
                                       << "^Network error installing flatpak app: .+" << true;
        // The default PUT's refusal is reported with the device address and the words "Server
        // returned result=false".
        QTest::newRow("default refused")
            << DefaultPath << QByteArray("PUT") << QByteArray(R"({"result":false})") << false
            << "^Failed to update release type for 127\\.0\\.0\\.2: Server returned "
               "result=false$"
            << true;
        QTest::newRow("default fails")
            << DefaultPath << QByteArray("PUT") << error << false
            << "^Failed to update release type for 127\\.0\\.0\\.2: Network error - .+ "
               "\\(HTTP 500\\)$"
            << true;
        // The pattern ends after "- ", so the rest of the message is not fixed by this row.
        QTest::newRow("default unreadable")
            << DefaultPath << QByteArray("PUT") << QByteArray("nope") << false
            << "^Failed to update release type for 127\\.0\\.0\\.2: Invalid JSON response - "
            << true;
    }

    void switchOutcomes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(bool, installSent);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // Overrides only the route for the row's method and path; every other step keeps the
        // fake's own answers.
        fake->setRoute(FakeDevice::ManagementPort, method, path, [body](const RecordedRequest &) {
            return body.isNull() ? FakeReply {500, "{}"}
                                 : FakeReply {200, body, "application/json"};
        });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        manager.updateReleaseType(0, QStringLiteral("beta"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 10000);
        // The last event must come from releaseTypeUpdated with the row's success, and its message
        // is matched after that prefix.
        const QString prefix
            = QStringLiteral("127.0.0.2 updated %1: ").arg(success ? "true" : "false");
        const QString last = recorder.events.last();
        QVERIFY2(last.startsWith(prefix), qPrintable(last));
        const QString text = last.mid(prefix.size());
        QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));

        bool installed = false;
        // An installation was sent exactly when some request to the apps path was a POST.
        for (const RecordedRequest &request : fake->requestsTo(AppsPath))
            installed = installed || request.method == "POST";
        QCOMPARE(installed, installSent);
        // No reply is left running, so a late answer cannot emit a second end after the count is
        // checked.
        QTRY_VERIFY(allRepliesDone(manager));
        QTRY_COMPARE(progressTimers(manager), 0);
        QCOMPARE(recorder.ends, 1);
    }

    void pollFollowsTheDevice()
    {
        // Rows A, B, C; B installs, then A goes: B is now row 0, C row 1.
        auto a = startFakeDevice(1);
        auto b = startFakeDevice(2);
        auto c = startFakeDevice(3);
        QVERIFY(a && b && c);
        b->setValue("installSteps",
                    QJsonArray {step(10, "installing", "a"), step(20, "installing", "b"),
                                step(30, "installing", "c"), step(40, "installing", "d"),
                                step(100, "Success", "")});
        DeviceDiscovery manager;
        for (const FakeDevice *fake : {a.get(), b.get(), c.get()})
            DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        // Row 1 is B.
        manager.updateReleaseType(1, QStringLiteral("beta"));
        // Polling has started before the rows shift.
        QTRY_COMPARE(b->requestsTo(ProgressPath).size(), 1);
        // Removing A moves B to row 0 and C to row 1; the poll must keep going to B's address.
        manager.removeDevice(0);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 10000);
        QCOMPARE(recorder.events.last(),
                 QStringLiteral("127.0.0.3 updated true: Release type successfully updated to "
                                "'beta' for device 127.0.0.3."));
        // Neither A nor C, now holding B's old rows, is ever polled or given the default.
        for (const FakeDevice *other : {a.get(), c.get()}) {
            QVERIFY(other->requestsTo(ProgressPath).isEmpty());
            QVERIFY(other->requestsTo(DefaultPath).isEmpty());
        }
        QCOMPARE(b->requestsTo(DefaultPath).size(), 1);
    }

    void pollPausesWhileTheDeviceIsNotListed()
    {
        auto a = startFakeDevice(1);
        auto b = startFakeDevice(2);
        QVERIFY(a && b);
        // A single step at 10 that never finishes, so the installation stays under way for the
        // whole test.
        b->setValue("installSteps", QJsonArray {step(10, "installing", "")});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*a));
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*b));

        manager.updateReleaseType(1, QStringLiteral("beta"));
        QTRY_COMPARE(b->requestsTo(ProgressPath).size(), 1);
        // With B no longer listed, the poll sends nothing more to it.
        manager.removeDevice(1);
        QTRY_VERIFY(allRepliesDone(manager));
        const qsizetype polls = b->requestsTo(ProgressPath).size();
        // Four poll intervals with no new request show that polling is paused, while the timer is
        // not required to be gone.
        QTest::qWait(Timing::scaled(2000) * 4);
        QCOMPARE(b->requestsTo(ProgressPath).size(), polls);
        QVERIFY(a->requestsTo(ProgressPath).isEmpty());

        // Listed again, it is polled again.
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*b));
        QTRY_VERIFY(b->requestsTo(ProgressPath).size() > polls);
        QVERIFY(a->requestsTo(ProgressPath).isEmpty());
    }

    void lateSuccessAnswersAreIgnored()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // Every poll says done, and answers after the next poll is sent.
        fake->setRoute(
            FakeDevice::ManagementPort, "GET", ProgressPath, [](const RecordedRequest &) {
                return FakeReply::json(
                    QJsonObject {{"result", true}, {"payload", step(100, "Success", "")}});
            });
        // Each answer is delayed by three poll intervals, so further polls are sent while the
        // first is still outstanding; all of them report 100 "Success".
        fake->setFault(ProgressPath, {Fault::Delay, Timing::scaled(2000) * 3});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        manager.updateReleaseType(0, QStringLiteral("beta"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 10000);
        // At least two polls were sent, so at least one success answer arrives after the switch
        // has ended.
        QTRY_VERIFY(fake->requestsTo(ProgressPath).size() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(allRepliesDone(manager), 10000);
        // The late answers add no events: the started event, one progress at 100, installed and
        // updated.
        QCOMPARE(recorder.events.size(), 4); // started, 100, installed, updated
        QCOMPARE(recorder.ends, 1);
        QCOMPARE(fake->requestsTo(DefaultPath).size(), 1);
    }

    void secondInstallationReplacesTheFirst()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // An empty application list makes both switches install, so each needs a check GET and an
        // install POST.
        fake->setValue("flatpakApps", QJsonArray());
        fake->setValue("installSteps", QJsonArray {step(10, "installing", "")});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        SwitchRecorder recorder(manager);

        manager.updateReleaseType(0, QStringLiteral("beta"));
        // The first installation is being polled when the second switch begins.
        QTRY_COMPARE(fake->requestsTo(ProgressPath).size(), 1);
        manager.updateReleaseType(0, QStringLiteral("stable"));
        // Four requests on the apps path: GET and POST for beta, then GET and POST for stable.
        QTRY_COMPARE(fake->requestsTo(AppsPath).size(), 4);
        // Still one poll timer: the second installation's poll replaced the first's.
        QTRY_COMPARE(progressTimers(manager), 1);

        // The next poll answers success; only the stable switch ends, and ends stays at 1.
        fake->setValue("installSteps", QJsonArray {step(100, "Success", "")});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 10000);
        QCOMPARE(recorder.events.last(),
                 QStringLiteral("127.0.0.2 updated true: Release type successfully updated to "
                                "'stable' for device 127.0.0.2."));
        QCOMPARE(fake->requestsTo(DefaultPath).size(), 1);
        // The only default PUT names "stable", so the replaced beta installation never reached the
        // default.
        QCOMPARE(fake->requestsTo(DefaultPath).at(0).json().value("branch").toString(),
                 QStringLiteral("stable"));
        QTRY_COMPARE(progressTimers(manager), 0);
    }

    void shippedIntervals()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // The check answers; the installation request hangs, while asked to.
        bool hangInstall = true;
        // Runs for each request; while hangInstall is true, the first install POST is given a
        // NeverAnswer fault, so it never receives a reply.
        connect(fake.get(), &FakeDevice::requestReceived, this,
                [&](const RecordedRequest &request) {
                    if (hangInstall && request.method == "POST" && request.path == AppsPath)
                        fake->setFault(AppsPath, {Fault::NeverAnswer, 0}, 1);
                });
        // The intervals are checked unscaled; init restores the test scale for the next test.
        Timing::setScale(1.0);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.updateReleaseType(0, QStringLiteral("beta"));
        // Straight after the call only the check request runs, with a 10 000 ms abort timer.
        QCOMPARE(runningAbortIntervals(manager), QList<int> {10000});
        // Once the check is answered the hanging install request runs with a 300 000 ms abort
        // timer.
        QTRY_COMPARE(runningAbortIntervals(manager), QList<int> {300000});

        // From here the install POST is answered, so a second manager reaches polling.
        hangInstall = false;
        DeviceDiscovery installing;
        DeviceDiscoveryProbe::addRow(installing, listedDevice(*fake));
        installing.updateReleaseType(0, QStringLiteral("beta"));
        QTRY_COMPARE(progressTimers(installing), 1);
        const QTimer *poll
            = installing.findChild<QTimer *>(QStringLiteral("flatpak_progress_127.0.0.2"));
        QVERIFY(poll);
        // The poll repeats every 2 000 ms and is not single-shot.
        QCOMPARE(poll->interval(), 2000);
        QVERIFY(!poll->isSingleShot());
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceRelease)
#include "tst_devicerelease.moc"
