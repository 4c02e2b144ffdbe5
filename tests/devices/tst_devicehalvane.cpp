// The web-service reset against fake devices: the three phases and the
// regeneration polling to its end, a failure at each phase, the progress
// values, and a chain that follows its device's address to a result.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int NoFault = -1;
// The reset, regeneration and progress paths are asked on port 3000 and the service path on port
// 8624, as the recorded requests in chainRunsToItsEnd show; failureAtEachPhase relies on this
// split when it picks the port and method for a route.
const QString ResetPath = QStringLiteral("/reset");
const QString ServicePath = QStringLiteral("/api/service");
const QString GeneratePath = QStringLiteral("/generate");
const QString ProgressPath = QStringLiteral("/generate/progress");
// The whole completion text a chain ends with once its device has left the list, compared exactly
// in removalEndsTheChain.
const QString NotFound = QStringLiteral("Device not found for progress polling");

// Builds one answer of the fake's regeneration script; a null message leaves the key out, so
// step(100, true) yields {"progress":100,"inProgress":true} and the chain then reports its default
// "Regenerating...".
QJsonObject step(int progress, bool inProgress, const QString &message = QString())
{
    QJsonObject object {{QStringLiteral("progress"), progress},
                        {QStringLiteral("inProgress"), inProgress}};
    // isNull, not isEmpty: an empty but non-null message is still written, which is how a script
    // could send "message":"".
    if (!message.isNull())
        object.insert(QStringLiteral("message"), message);
    return object;
}

// Flattens each request to "METHOD PORT PATH", e.g. "GET 3000 /reset", so a whole request order is
// checked in one QCOMPARE.
QStringList paths(const QList<RecordedRequest> &requests)
{
    QStringList list;
    for (const RecordedRequest &request : requests)
        list << QStringLiteral("%1 %2 %3")
                    .arg(QString::fromLatin1(request.method))
                    .arg(request.port)
                    .arg(request.path);
    return list;
}

} // namespace

class tst_DeviceHalvane : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and data row, so each starts at TestScale even after
    // shippedIntervals or stalledRegenerationEnds has changed the scale and a failed check skipped
    // its restore.
    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void chainRunsToItsEnd()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        const QString ip = fake.address();
        // Three polls are answered with these three steps in turn, matching the three progress
        // requests checked below.
        fake.setValue(QStringLiteral("regeneration_script"),
                      QJsonArray {step(40, true, QStringLiteral("Building thumbnails")),
                                  step(100, true), step(100, false)});

        // Collects every status text in order, so the intermediate texts are checked and not only
        // the last one.
        QStringList statusTexts;
        connect(&manager, &DeviceDiscovery::statusTextChanged, this,
                [&] { statusTexts << manager.statusText(); });
        QSignalSpy progress(&manager, &DeviceDiscovery::halvaneRegenerationProgressReceived);
        QSignalSpy completed(&manager, &DeviceDiscovery::halvaneResetCompleted);
        manager.resetHalvane(0);
        // Wait for completion; all delays in the chain run scaled by TestScale.
        QVERIFY(completed.wait(10000));

        QCOMPARE(completed.at(0), QVariantList({ip, true, "Halvane Reset is Successful"}));
        // The first entry, progress 5, is emitted by the chain itself before any poll; each
        // further entry comes from one poll answer.
        const QList<QVariantList> expected {
            {ip, 5, "Starting regeneration...", true},
            {ip, 40, "Building thumbnails", true},
            // 100 while still in progress is not the end.
            {ip, 100, "Regenerating...", true},
            {ip, 100, "Regenerating...", false},
        };
        // Sizes are compared first so a missing or extra signal fails here, not on an index out of
        // range.
        QCOMPARE(progress.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(progress.at(i), expected.at(i));
        QCOMPARE(
            statusTexts,
            QStringList(
                {QStringLiteral("Initiating Halvane reset for device %1...").arg(ip),
                 QStringLiteral("Triggering Halvane image regeneration for device %1...").arg(ip),
                 // The outcome names its device: it may end while the window
                 // shows another.
                 QStringLiteral("Device %1: Halvane Reset is Successful").arg(ip)}));

        const QList<RecordedRequest> requests = fake.requests();
        QCOMPARE(paths(requests),
                 QStringList({"GET 3000 /reset", "POST 8624 /api/service", "GET 3000 /generate",
                              "GET 3000 /generate/progress", "GET 3000 /generate/progress",
                              "GET 3000 /generate/progress"}));
        // Every request of the chain, on either port, carries the same User-Agent.
        for (const RecordedRequest &request : requests)
            QCOMPARE(request.header("User-Agent"), QByteArray("Vexaro-Discovery/1.0"));
        // The reset is a GET that still carries an empty body and its type.
        QCOMPARE(requests.at(0).header("Content-Type"), QByteArray("application/json"));
        QVERIFY(requests.at(0).body.isEmpty());
        QCOMPARE(requests.at(1).header("Content-Type"), QByteArray("application/json"));
        const QJsonObject restart {{QStringLiteral("operation"), QStringLiteral("restart")},
                                   {QStringLiteral("service"), QStringLiteral("halvane")}};
        // Compared byte for byte with the indented form, so the restart body's formatting matters,
        // not only its content.
        QCOMPARE(requests.at(1).body, QJsonDocument(restart).toJson(QJsonDocument::Indented));
        // From the regeneration request on, no request carries a Content-Type.
        for (int i = 2; i < requests.size(); ++i)
            QVERIFY(!requests.at(i).hasHeader("Content-Type"));
        // After success no reply is left running and no request is pending, so the chain leaves
        // nothing behind.
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
    }

    // Each phase's abort interval while it runs, and the delays between them:
    // the restart settles for 3 s, the first poll follows the regeneration
    // request 3 s later and each further one 2 s after an answer. Delays are
    // read off their timers and then run at once.
    void shippedIntervals()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        const QString ip = fake.address();
        fake.setValue(QStringLiteral("regeneration_script"), QJsonArray {step(40, true)});
        // Holds back the first answer on each path, so each phase's request is still running when
        // its abort interval is read.
        for (const QString &path : {ResetPath, ServicePath, GeneratePath, ProgressPath})
            fake.setFault(path, {Fault::Delay, 500}, 1);
        // At scale 1 the intervals read below are the unscaled values; the test scale is put back
        // at the end.
        Timing::setScale(1.0);
        // Finds a delay timer by name plus address; it is null until the chain creates it, hence
        // each QTRY_VERIFY before use.
        const auto delay = [&](const QString &name) {
            return manager.findChild<QTimer *>(name + ip);
        };
        // Restarting with 0 fires the timer on the next event-loop pass instead of after 3 s at
        // full scale; it also sets its interval to 0, so intervals are read before this.
        const auto runNow = [](QTimer *timer) {
            timer->start(0);
        };

        manager.resetHalvane(0);
        // The reset request runs with a 15 s abort interval.
        QCOMPARE(runningAbortIntervals(manager), QList<int> {15000});
        QTRY_COMPARE(fake.requestsTo(ServicePath).size(), 1);
        // The restart request keeps the same 15 s interval.
        QCOMPARE(runningAbortIntervals(manager), QList<int> {15000});
        QTRY_VERIFY(delay(QStringLiteral("halvane_restart_settle_")));
        QTimer *settle = delay(QStringLiteral("halvane_restart_settle_"));
        QCOMPARE(settle->interval(), 3000);
        QVERIFY(settle->isSingleShot());
        runNow(settle);
        QTRY_COMPARE(fake.requestsTo(GeneratePath).size(), 1);
        // The regeneration request gets a longer 30 s interval.
        QCOMPARE(runningAbortIntervals(manager), QList<int> {30000});
        QTRY_VERIFY(delay(QStringLiteral("halvane_progress_poll_")));
        QCOMPARE(delay(QStringLiteral("halvane_progress_poll_"))->interval(), 3000);
        runNow(delay(QStringLiteral("halvane_progress_poll_")));
        QTRY_COMPARE(fake.requestsTo(ProgressPath).size(), 1);
        // Each progress poll runs with a 10 s interval.
        QCOMPARE(runningAbortIntervals(manager), QList<int> {10000});
        QTRY_VERIFY(delay(QStringLiteral("halvane_progress_poll_")));
        // After the first answer the next poll waits 2 s, not the 3 s before the first one.
        QCOMPARE(delay(QStringLiteral("halvane_progress_poll_"))->interval(), 2000);
        Timing::setScale(TestScale);
    }

    void failureAtEachPhase_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body"); // null: the fake device's own answer
        QTest::addColumn<QString>("message"); // %1 the address; "|" around the error text

        // Phases 0 and 1 put their own error after the prefix; phase 2's message ends in "|" so
        // only a non-empty remainder is required.
        const QString phase0 = QStringLiteral("Initial Halvane reset failed for %1: ");
        const QString phase1 = QStringLiteral("Failed to reset Halvane for %1: ");
        const QString phase2 = QStringLiteral(
            "Halvane reset failed for device %1: Image regeneration encountered issues: |");
        // Valid JSON with result false still fails, so the chain checks the result field and not
        // only the parse.
        const QByteArray refusal(R"({"result":false})");
        QTest::newRow("reset: HTTP 500") << ResetPath << int(Fault::HttpStatus) << QByteArray()
                                         << phase0 + "Network error - | (HTTP 500)";
        QTest::newRow("reset: connection dropped") << ResetPath << int(Fault::CloseWithoutAnswer)
                                                   << QByteArray() << phase0 + "Network error - |";
        // A non-null empty body installs a route that answers 200 with nothing in it, which is
        // invalid JSON; a null QByteArray installs no route at all.
        QTest::newRow("reset: empty body")
            << ResetPath << NoFault << QByteArray("") << phase0 + "Invalid JSON response - |";
        QTest::newRow("reset: refused")
            << ResetPath << NoFault << refusal << phase0 + "Server returned result=false";
        QTest::newRow("restart: HTTP 500") << ServicePath << int(Fault::HttpStatus) << QByteArray()
                                           << phase1 + "Network error - | (HTTP 500)";
        QTest::newRow("restart: not JSON") << ServicePath << int(Fault::NonJson) << QByteArray()
                                           << phase1 + "Invalid JSON response - |";
        QTest::newRow("restart: refused")
            << ServicePath << NoFault << refusal << phase1 + "Server returned result=false";
        // Any answer but a network error starts the regeneration: only those
        // fail here, and without an HTTP status.
        QTest::newRow("regeneration: HTTP 503")
            << GeneratePath << int(Fault::HttpStatus) << QByteArray() << phase2;
        QTest::newRow("regeneration: connection dropped")
            << GeneratePath << int(Fault::CloseWithoutAnswer) << QByteArray() << phase2;
    }

    void failureAtEachPhase()
    {
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // Only the service path goes to the management port; every other phase uses the web port.
        const bool onWebPort = path != ServicePath;
        if (fault >= 0)
            fake.setFault(path,
                          {Fault::Kind(fault), onWebPort && path == GeneratePath ? 503 : 500});
        // A body replaces the fake's own answer on the port and method that phase uses: GET on the
        // web port, POST on the management port.
        if (!body.isNull())
            fake.setRoute(onWebPort ? FakeDevice::WebPort : FakeDevice::ManagementPort,
                          onWebPort ? "GET" : "POST", path, [body](const RecordedRequest &) {
                              return FakeReply {200, body, "application/json"};
                          });

        QSignalSpy progress(&manager, &DeviceDiscovery::halvaneRegenerationProgressReceived);
        QSignalSpy completed(&manager, &DeviceDiscovery::halvaneResetCompleted);
        manager.resetHalvane(0);
        QVERIFY(completed.wait(5000));
        const QList<QVariant> args = completed.takeFirst();
        QCOMPARE(args.at(0).toString(), fake.address());
        QCOMPARE(args.at(1).toBool(), false);
        const QString text = args.at(2).toString();
        // Example: phase0 + "Network error - | (HTTP 500)" splits into "Initial Halvane reset
        // failed for <ip>: Network error - " and " (HTTP 500)"; the text must start with the
        // first, end with the second and be longer than both together, so some error text lies
        // between them. Rows without "|" must match whole.
        const QStringList parts = message.arg(fake.address()).split(QLatin1Char('|'));
        if (parts.size() == 1)
            QCOMPARE(text, parts.at(0));
        else
            QVERIFY2(text.startsWith(parts.at(0)) && text.endsWith(parts.at(1))
                         && text.size() > parts.at(0).size() + parts.at(1).size(),
                     qPrintable(text));
        // Unlike the earlier phases, a regeneration failure carries no HTTP status.
        if (path == GeneratePath)
            QVERIFY(!text.contains(QStringLiteral("(HTTP")));
        // On failure the status text is exactly the completion message, which already names the
        // device.
        QCOMPARE(manager.statusText(), text);

        // The chain ends at the failing phase.
        const QStringList order {ResetPath, ServicePath, GeneratePath, ProgressPath};
        // No phase after the failing one is ever asked.
        for (int i = order.indexOf(path) + 1; i < order.size(); ++i)
            QCOMPARE(fake.requestsTo(order.at(i)).size(), 0);
        // Not even the initial progress 5 is emitted, so it only follows a regeneration request
        // that did not fail.
        QCOMPARE(progress.count(), 0);
        // Waits twice the scaled 3 s delay to show that no stray timer brings a second completion.
        QTest::qWait(Timing::scaled(3000) * 2);
        QCOMPARE(completed.count(), 0);
    }

    void progressAnswers_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("inProgress");
        QTest::addColumn<bool>("ends");

        const QString regenerating = QStringLiteral("Regenerating...");
        // A non-integer progress is reported as 0; a missing inProgress reads as false, yet the
        // chain goes on, so only progress 100 with inProgress false ends it.
        QTest::newRow("not whole")
            << NoFault << QByteArray(R"({"progress":99.5})") << 0 << regenerating << false << false;
        // An empty message is reported as empty, not replaced with the default text.
        QTest::newRow("empty message kept")
            << NoFault << QByteArray(R"({"progress":40,"message":""})") << 40 << QString() << false
            << false;
        QTest::newRow("message not a text")
            << NoFault << QByteArray(R"({"progress":40,"message":7})") << 40 << regenerating
            << false << false;
        // 250 is clamped to 100, and with inProgress missing (false) this ends the chain as a
        // success.
        QTest::newRow("above 100 ends")
            << NoFault << QByteArray(R"({"progress":250})") << 100 << regenerating << false << true;
        QTest::newRow("below 0") << NoFault << QByteArray(R"({"progress":-20,"inProgress":true})")
                                 << 0 << regenerating << true << false;
        // A numeric string is not parsed: it counts as 0.
        QTest::newRow("text") << NoFault << QByteArray(R"({"progress":"100"})") << 0 << regenerating
                              << false << false;
        QTest::newRow("not JSON") << int(Fault::NonJson) << QByteArray() << 0 << regenerating
                                  << false << false;
        // A failed poll is reported as no progress, and polling goes on.
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << QByteArray() << 0 << regenerating
                                  << false << false;
    }

    void progressAnswers()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(int, progress);
        QFETCH(QString, message);
        QFETCH(bool, inProgress);
        QFETCH(bool, ends);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // The fault covers the first poll only; the route otherwise answers every poll with the
        // same body.
        if (fault >= 0)
            fake.setFault(ProgressPath, {Fault::Kind(fault), 500}, 1);
        else
            fake.setRoute(FakeDevice::WebPort, "GET", ProgressPath,
                          [body](const RecordedRequest &) {
                              return FakeReply {200, body, "application/json"};
                          });

        QSignalSpy received(&manager, &DeviceDiscovery::halvaneRegenerationProgressReceived);
        QSignalSpy completed(&manager, &DeviceDiscovery::halvaneResetCompleted);
        // Starts at the polling phase directly, so a single poll answer decides what is checked.
        manager.checkHalvaneRegenerationProgress(0);
        QVERIFY(received.wait(5000));
        QCOMPARE(received.at(0), QVariantList({fake.address(), progress, message, inProgress}));
        QCOMPARE(fake.requestsTo(ProgressPath).at(0).port, FakeDevice::WebPort);
        // Counted without waiting: the completion must already be emitted by the time the progress
        // wait returns.
        if (ends) {
            QCOMPARE(completed.count(), 1);
            QCOMPARE(completed.at(0),
                     QVariantList({fake.address(), true, "Halvane Reset is Successful"}));
        } else {
            // A second poll shows that polling goes on after an answer that does not end it.
            QTRY_COMPARE(fake.requestsTo(ProgressPath).size(), 2);
            QCOMPARE(completed.count(), 0);
        }
    }

    // Removing the device anywhere before the end of the polling ends the
    // chain with a result, not with silence; the status text is left alone.
    void removalEndsTheChain_data()
    {
        QTest::addColumn<int>("removeAtProgress");
        // 5 is the value the chain emits before its first poll; 40 is the first poll's answer from
        // the script.
        QTest::newRow("before the first poll") << 5;
        QTest::newRow("during the polling") << 40;
    }

    void removalEndsTheChain()
    {
        QFETCH(int, removeAtProgress);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        fake.setValue(QStringLiteral("regeneration_script"), QJsonArray {step(40, true)});
        connect(&manager, &DeviceDiscovery::halvaneRegenerationProgressReceived, this,
                [&](const QString &, int progress) {
                    // The row count guard keeps a later report with the same value from removing
                    // from an empty list.
                    if (progress == removeAtProgress && manager.rowCount() > 0)
                        manager.removeDevice(0);
                });

        QSignalSpy completed(&manager, &DeviceDiscovery::halvaneResetCompleted);
        manager.resetHalvane(0);
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.at(0), QVariantList({fake.address(), false, NotFound}));
        const qsizetype polls = fake.requestsTo(ProgressPath).size();
        // Removal at 5 comes before any poll; removal at 40 comes after exactly one.
        QCOMPARE(polls, removeAtProgress == 5 ? 0 : 1);
        QCOMPARE(manager.statusText(), QStringLiteral("Device %1 removed").arg(fake.address()));
        // Three scaled poll intervals pass with no new poll and no second completion.
        QTest::qWait(Timing::scaled(2000) * 3);
        QCOMPARE(fake.requestsTo(ProgressPath).size(), polls);
        QCOMPARE(completed.count(), 1);
    }

    // A regeneration whose device goes away, or whose progress stands still
    // or goes back and forth, ends as a failure once that has lasted its
    // bound, and polls no more.
    void stalledRegenerationEnds_data()
    {
        QTest::addColumn<bool>("deviceGoes");
        QTest::addColumn<bool>("backAndForth");
        QTest::addColumn<QString>("reason");
        QTest::newRow("device gone")
            << true << false << QStringLiteral("the device has not answered for 15 minutes");
        QTest::newRow("progress stands still")
            << false << false << QStringLiteral("its progress has not moved for 15 minutes");
        QTest::newRow("progress goes back and forth")
            << false << true << QStringLiteral("its progress has not moved for 15 minutes");
    }

    void stalledRegenerationEnds()
    {
        QFETCH(bool, deviceGoes);
        QFETCH(bool, backAndForth);
        QFETCH(QString, reason);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // With scripts_cycle set the answers alternate between 40 and 41; without it progress
        // stays put, per the row names.
        fake.setValue(QStringLiteral("regeneration_script"),
                      QJsonArray {step(40, true), step(41, true)});
        fake.setValue(QStringLiteral("scripts_cycle"), backAndForth);
        QSignalSpy progress(&manager, &DeviceDiscovery::halvaneRegenerationProgressReceived);
        QSignalSpy completed(&manager, &DeviceDiscovery::halvaneResetCompleted);
        manager.resetHalvane(0);
        // Waits for the chain's first progress report before shrinking the scale.
        QVERIFY(progress.wait(5000));
        // From here the bound is 4.5 s, and the polls come every 10 ms.
        Timing::setScale(0.005);
        if (deviceGoes)
            fake.stop();

        QVERIFY(completed.wait(20000));
        const QString message
            = QStringLiteral("Halvane reset failed for device %1: Image regeneration encountered "
                             "issues: %2")
                  .arg(fake.address(), reason);
        QCOMPARE(completed.at(0), QVariantList({fake.address(), false, message}));
        QCOMPARE(manager.statusText(), message);
        if (deviceGoes || backAndForth)
            QVERIFY(progress.count() > 10);
        const qsizetype polls = progress.count();
        // Five scaled poll intervals (50 ms here) pass with no further report.
        QTest::qWait(Timing::scaled(2000) * 5);
        QCOMPARE(progress.count(), polls);
        QCOMPARE(completed.count(), 1);
    }

    // Rows shift when a device above is removed: the chain keeps polling its
    // own device, and never the one that now holds its old row.
    void chainFollowsTheAddress()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 3);
        QVERIFY(!fakes.empty());
        FakeDevice &resetting = *fakes.at(1);
        FakeDevice &below = *fakes.at(2);
        // At 5, before the first poll, row 0 goes, so the resetting device moves to row 0 and the
        // one below to row 1.
        connect(&manager, &DeviceDiscovery::halvaneRegenerationProgressReceived, this,
                [&](const QString &, int progress) {
                    if (progress == 5)
                        manager.removeDevice(0);
                });

        QSignalSpy completed(&manager, &DeviceDiscovery::halvaneResetCompleted);
        // The chain is started on row 1, the middle of the three devices.
        manager.resetHalvane(1);
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.at(0),
                 QVariantList({resetting.address(), true, "Halvane Reset is Successful"}));
        QCOMPARE(manager.rowCount(), 2);
        QCOMPARE(resetting.requestsTo(ProgressPath).size(), 2);
        // The device that took over row 1 is never asked anything, so the chain addressed no
        // request by its old row.
        QCOMPARE(below.requests().size(), 0);
    }
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceHalvane)
#include "tst_devicehalvane.moc"
