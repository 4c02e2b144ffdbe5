// Software updates against fake devices: what the update family sends, the
// update check, the full update with its monitor, the delta update and the
// rollback texts; progress polls that follow the address and do not pile up.
#include "common/netnsguard.h"
#include "common/waits.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The routes that every test addresses on the fake device. Faults, routes and recorded requests
// are all looked up by these paths, so each one must match what the manager sends. Full and delta
// progress share ProgressPath, and progressPollsDoNotPileUp counts both kinds on it together.
const QString CheckPath = QStringLiteral("/api/software/upgradable");
const QString StartPath = QStringLiteral("/api/software/upgrade");
const QString ProgressPath = QStringLiteral("/api/software/progress");
const QString DeltaApplyPath = QStringLiteral("/api/software/delta/apply");
const QString DeltaStatusPath = QStringLiteral("/api/software/delta/status");
const QString RollbackPath = QStringLiteral("/api/software/delta/rollback");

// Builds a handler that ignores the recorded request and always answers 200 with the given bytes
// as application/json. The body is captured by value, so the handler keeps its own copy after the
// caller's array is gone.
FakeDevice::Handler answering(const QByteArray &body)
{
    return [body](const RecordedRequest &) {
        return FakeReply {200, body, "application/json"};
    };
}

// Serializes with the Indented format, so the result always holds line breaks. rollbackRequest
// relies on this: it compares the sent body byte for byte with this output and checks for a '\n'.
QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// How a row's device answers: a fault, a body of its own, or (neither) the
// fake device's own route.
void playAnswer(FakeDevice &fake, quint16 port, const QByteArray &method, const QString &path,
                int fault, const QByteArray &body)
{
    // The fault column carries either Refused, a Fault::Kind cast to int, or NoFault. Refused
    // stops the device so the connection is refused. Any value of 0 or more becomes a fault on the
    // path, with 500 as its figure for HttpStatus and 0 for every other kind. NoFault passes both
    // tests and sets no fault.
    if (fault == -2)
        fake.stop();
    else if (fault >= 0)
        fake.setFault(path, {Fault::Kind(fault), fault == Fault::HttpStatus ? 500 : 0});
    // Only a null array keeps the fake device's own route; QByteArray() is null, but an empty
    // literal such as "" is not. A body is still installed after a Refused stop, although nothing
    // can reach it then.
    if (!body.isNull())
        fake.setRoute(port, method, path, answering(body));
}

// Both markers are negative. playAnswer tests for -2 and for values of 0 or more, so NoFault (-1)
// is the one value that leaves the device untouched.
constexpr int Refused = -2;
constexpr int NoFault = -1;

} // namespace

// Runs data-driven Qt tests in which each case builds a DeviceDiscovery with listed fake devices,
// drives one update operation and watches its signals with QSignalSpy. Several probes read private
// state: replies, pending counts, monitor timers and rows.
class tst_DeviceUpdates : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and before every data row. A test that sets
    // its own scale (0.02 in the stall tests) therefore cannot leak that scale into the next one.
    // cleanupTestCase then puts the real scale back once all tests are done.
    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    // One row per operation, each describing the single request it must send. The operation name
    // is invoked through the meta-object. abortMs is the unscaled abort interval, with 0 for a
    // request the rows expect no abort interval on. counted tells whether the request counts
    // toward the manager's pending requests.
    void requestShapes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // with its query
        QTest::addColumn<bool>("ourUserAgent");
        QTest::addColumn<bool>("contentType");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("abortMs"); // shipped; 0: none
        QTest::addColumn<bool>("counted");

        // The same indented body the POST operations are expected to send. Its non-null value also
        // tells requestShapes to pass "2.5.0" as a second argument.
        const QByteArray target = indented({{QStringLiteral("target_version"), "2.5.0"}});
        // Only the check carries a query (force_check=true). Of all the rows, only rollback
        // expects the program's own User-Agent and the accept header.
        QTest::newRow("check") << "checkForSoftwareUpdates" << QByteArray("GET")
                               << CheckPath + "?force_check=true" << false << true << false
                               << QByteArray() << 30000 << true;
        // The start request is the one row with no abort interval and the one not counted as
        // pending.
        QTest::newRow("start") << "startSoftwareUpdate" << QByteArray("GET") << StartPath << false
                               << true << false << QByteArray() << 0 << false;
        QTest::newRow("progress") << "checkSoftwareUpdateProgress" << QByteArray("GET")
                                  << ProgressPath << false << true << false << QByteArray() << 10000
                                  << false;
        QTest::newRow("delta apply") << "applyDeltaUpdate" << QByteArray("POST") << DeltaApplyPath
                                     << false << true << false << target << 30000 << true;
        // Delta progress goes to the same path as full-update progress but sends no Content-Type.
        // Unlike the full-update progress row, it is counted as pending.
        QTest::newRow("delta progress: no headers")
            << "checkDeltaProgress" << QByteArray("GET") << ProgressPath << false << false << false
            << QByteArray() << 10000 << true;
        QTest::newRow("delta status: no headers")
            << "checkDeltaStatus" << QByteArray("GET") << DeltaStatusPath << false << false << false
            << QByteArray() << 10000 << true;
        QTest::newRow("rollback") << "applyRollback" << QByteArray("POST") << RollbackPath << true
                                  << true << true << target << 30000 << true;
    }

    void requestShapes()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, ourUserAgent);
        QFETCH(bool, contentType);
        QFETCH(bool, accept);
        QFETCH(QByteArray, body);
        QFETCH(int, abortMs);
        QFETCH(bool, counted);

        // A fresh manager per row, with one fake device listed at row 0.
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // With every path set never to answer, the request stays in flight. The reply's abort
        // interval and the pending count can then be read while it is still live.
        fake.setFault(QStringLiteral("*"), {Fault::NeverAnswer, 0});

        // invokeMethod needs the name as Latin-1. It returns false, and QVERIFY fails, if no
        // invokable member of that name takes these argument types. Rows with a body call the
        // two-argument form with row 0 and the version.
        const QByteArray name = operation.toLatin1();
        if (body.isNull())
            QVERIFY(QMetaObject::invokeMethod(&manager, name.constData(), Q_ARG(int, 0)));
        else
            QVERIFY(QMetaObject::invokeMethod(&manager, name.constData(), Q_ARG(int, 0),
                                              Q_ARG(QString, QStringLiteral("2.5.0"))));
        // QTRY polls until the fake has recorded exactly one request, because sending is
        // asynchronous.
        QTRY_COMPARE(fake.requests().size(), 1);

        const RecordedRequest request = fake.requests().at(0);
        QCOMPARE(request.method, method);
        QCOMPARE(int(request.port), 8624);
        // The query is joined back with '?' only when it is non-empty, so rows without a query
        // compare against the bare path.
        QCOMPARE(request.path + (request.query.isEmpty() ? QString() : '?' + request.query), path);
        // The comparison checks only for equality with the program's own agent. A row with false
        // therefore accepts any other agent or none at all.
        QCOMPARE(request.header("User-Agent") == "Vexaro-Discovery/1.0", ourUserAgent);
        QCOMPARE(request.header("Content-Type"),
                 contentType ? QByteArray("application/json") : QByteArray());
        QCOMPARE(request.header("accept"), accept ? QByteArray("application/json") : QByteArray());
        QCOMPARE(request.body, body);

        // Exactly one reply must exist. Its abort interval is compared in scaled form, so abort
        // timers follow Timing's scale like every other delay; a 0 row expects Timing::scaled(0).
        const QList<QNetworkReply *> replies = DeviceDiscoveryProbe::replies(manager);
        QCOMPARE(replies.size(), 1);
        QCOMPARE(abortInterval(replies.at(0)), Timing::scaled(abortMs));
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), counted ? 1 : 0);
    }

    void updateCheck_data()
    {
        // Each key of state is written into the fake device before the call, and the fake's own
        // check answer is built from these values. An empty object leaves the device's defaults.
        QTest::addColumn<QJsonObject>("state"); // for the fake device's own answer
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body"); // null: the fake device's own answer
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("upgradable");
        QTest::addColumn<QString>("message"); // null: the network layer's text
        QTest::addColumn<QVariantMap>("description"); // empty: no delta

        // The change log deliberately holds a number between two strings. The expected description
        // shows it as a null QString in the same place, so entries are kept by position and
        // non-strings become null text. The expectation also adds size_mb 0.0 and
        // changelog_omitted 0 where the device sent neither.
        const QJsonObject metadata {
            {QStringLiteral("available"), true},
            {QStringLiteral("current_version"), QStringLiteral("2.4.1")},
            {QStringLiteral("target_version"), QStringLiteral("2.5.0")},
            {QStringLiteral("release_title"), QStringLiteral("Spring release")},
            {QStringLiteral("release_date"), QStringLiteral("2025-03-01")},
            {QStringLiteral("changelog"),
             QJsonArray {QStringLiteral("Faster"), 7, QStringLiteral("Fixes")}},
        };
        const QVariantMap description {
            {QStringLiteral("available"), true},
            {QStringLiteral("current_version"), QStringLiteral("2.4.1")},
            {QStringLiteral("target_version"), QStringLiteral("2.5.0")},
            {QStringLiteral("size_mb"), 0.0},
            {QStringLiteral("release_title"), QStringLiteral("Spring release")},
            {QStringLiteral("release_date"), QStringLiteral("2025-03-01")},
            {QStringLiteral("changelog"),
             QStringList {QStringLiteral("Faster"), QString(), QStringLiteral("Fixes")}},
            {QStringLiteral("changelog_omitted"), 0},
        };
        // The same metadata with a size. The expected description carries the 12.5 through
        // unchanged.
        QJsonObject sized = metadata;
        sized.insert(QStringLiteral("size_mb"), 12.5);
        QVariantMap sizedDescription = description;
        sizedDescription.insert(QStringLiteral("size_mb"), 12.5);
        // A change log as long as the answer can hold: the first 50 lines,
        // each at most 500 characters and a mark of the cut, and the count
        // of the others.
        QJsonArray longLog {QString(600, QLatin1Char('x'))};
        // The first entry has 600 characters and is expected as 500 characters plus one ellipsis
        // character. The loop adds entries 1 to 49999, so the log has 50000 lines. Entries 0 to 49
        // are kept (50 lines) and 50000 − 50 = 49950 are counted as omitted.
        QStringList firstLines {QString(500, QLatin1Char('x')) + QChar(0x2026)};
        for (int i = 1; i < 50000; ++i) {
            longLog.append(QStringLiteral("Change %1").arg(i));
            if (i < 50)
                firstLines << QStringLiteral("Change %1").arg(i);
        }
        QJsonObject longMetadata = metadata;
        longMetadata.insert(QStringLiteral("changelog"), longLog);
        QVariantMap cutDescription = description;
        cutDescription.insert(QStringLiteral("changelog"), firstLines);
        cutDescription.insert(QStringLiteral("changelog_omitted"), 49950);
        // Delta metadata marked not available; its row expects the full-update answer and an empty
        // description.
        QJsonObject unavailable = metadata;
        unavailable.insert(QStringLiteral("available"), false);

        // One text covers a missing payload, result false and a body that is not JSON.
        const QString invalid = QStringLiteral("Invalid API response format");
        const QVariantMap none;
        // Default device values: success, not upgradable, the up-to-date text and no description.
        QTest::newRow("up to date") << QJsonObject() << NoFault << QByteArray() << true << false
                                    << "Software is up to date" << none;
        QTest::newRow("upgradable")
            << QJsonObject {{QStringLiteral("upgradable"), true}} << NoFault << QByteArray() << true
            << true << "Software update available" << none;
        QTest::newRow("delta, no size")
            << QJsonObject {{QStringLiteral("delta_metadata"), metadata}} << NoFault << QByteArray()
            << true << false << "Delta update available" << description;
        QTest::newRow("delta, long change log")
            << QJsonObject {{QStringLiteral("delta_metadata"), longMetadata}} << NoFault
            << QByteArray() << true << false << "Delta update available" << cutDescription;
        // The delta message and description win, but the upgradable flag still reports the full
        // update as true.
        QTest::newRow("delta wins over a full update")
            << QJsonObject {{QStringLiteral("upgradable"), true},
                            {QStringLiteral("delta_metadata"), sized}}
            << NoFault << QByteArray() << true << true << "Delta update available"
            << sizedDescription;
        QTest::newRow("delta not available")
            << QJsonObject {{QStringLiteral("upgradable"), true},
                            {QStringLiteral("delta_metadata"), unavailable}}
            << NoFault << QByteArray() << true << true << "Software update available" << none;
        // A non-object delta_metadata is treated as absent and never makes the check fail.
        QTest::newRow("delta metadata not an object")
            << QJsonObject {{QStringLiteral("delta_metadata"), QStringLiteral("yes")}} << NoFault
            << QByteArray() << true << false << "Software is up to date" << none;
        // An empty payload object is still a success, while the next row with no payload at all
        // fails with the invalid-format text.
        QTest::newRow("empty payload")
            << QJsonObject() << NoFault << QByteArray(R"({"result":true,"payload":{}})") << true
            << false << "Software is up to date" << none;
        QTest::newRow("no payload") << QJsonObject() << NoFault << QByteArray(R"({"result":true})")
                                    << false << false << invalid << none;
        QTest::newRow("result false")
            << QJsonObject() << NoFault
            << QByteArray(R"({"result":false,"payload":{"upgradable":true}})") << false << false
            << invalid << none;
        QTest::newRow("not JSON") << QJsonObject() << int(Fault::NonJson) << QByteArray() << false
                                  << false << invalid << none;
        // For HTTP 500 and a refused connection the message is left null. The test then only
        // requires a non-empty text from the network layer.
        QTest::newRow("HTTP 500") << QJsonObject() << int(Fault::HttpStatus) << QByteArray()
                                  << false << false << QString() << none;
        QTest::newRow("refused") << QJsonObject() << Refused << QByteArray() << false << false
                                 << QString() << none;
    }

    void updateCheck()
    {
        QFETCH(QJsonObject, state);
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(bool, upgradable);
        QFETCH(QString, message);
        QFETCH(QVariantMap, description);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // Copies the row's state into the fake before its answer is set, so a body row can
        // override what these values would produce.
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake.setValue(it.key(), it.value());
        playAnswer(fake, FakeDevice::ManagementPort, "GET", CheckPath, fault, body);
        // Taken before the call, so the test can show that an update check never changes the
        // status line.
        const QString statusBefore = manager.statusText();

        QSignalSpy completed(&manager, &DeviceDiscovery::softwareUpdateCheckCompleted);
        manager.checkForSoftwareUpdates(0);
        // The wait is a fixed 5000 ms, independent of Timing's scale.
        QVERIFY(completed.wait(5000));
        // Argument order: address, success, upgradable, message, a has-delta flag, then the
        // description map.
        const QList<QVariant> args = completed.takeFirst();
        QCOMPARE(args.at(0).toString(), fake.address());
        QCOMPARE(args.at(1).toBool(), success);
        QCOMPARE(args.at(2).toBool(), upgradable);
        if (message.isNull())
            QVERIFY(!args.at(3).toString().isEmpty());
        else
            QCOMPARE(args.at(3).toString(), message);
        // The has-delta flag must agree with whether a description was expected. For example, the
        // "delta not available" row expects false and an empty map.
        QCOMPARE(args.at(4).toBool(), !description.isEmpty());
        QCOMPARE(args.at(5).toMap(), description);
        QCOMPARE(manager.statusText(), statusBefore);
        // The first signal was taken out by takeFirst. Once every reply has finished, a count of 0
        // shows the check completed exactly once.
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(completed.count(), 0);
    }

    void startAnswers_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // null: the network layer's text

        // A true result with no "upgrade" field gives the fixed success text. When the field is
        // present, the next row expects "Software upgrade " followed by its value instead.
        QTest::newRow("started") << NoFault << QByteArray(R"({"result":true})") << true
                                 << "Software upgrade started successfully";
        QTest::newRow("started with a status")
            << NoFault << QByteArray(R"({"result":true,"upgrade":"in progress"})") << true
            << "Software upgrade in progress";
        // The same rule holds for refusals: without "upgrade" the fixed failure text, with it
        // "Software upgrade " plus the device's words.
        QTest::newRow("refused") << NoFault << QByteArray(R"({"result":false})") << false
                                 << "Failed to start software upgrade";
        QTest::newRow("refused with a status")
            << NoFault << QByteArray(R"({"result":false,"upgrade":"already running"})") << false
            << "Software upgrade already running";
        // An object without "result" has its own text. The next two rows show that an array or a
        // body that is not JSON get the shorter generic text.
        QTest::newRow("no result")
            << NoFault << QByteArray("{}") << false
            << "Invalid response format from server - missing 'result' field";
        QTest::newRow("array") << NoFault << QByteArray("[true]") << false
                               << "Invalid response format from server";
        QTest::newRow("not JSON") << int(Fault::NonJson) << QByteArray() << false
                                  << "Invalid response format from server";
        // A null message here stands for the network layer's text, which startAnswers expects to
        // read exactly "Connection refused".
        QTest::newRow("connection refused") << Refused << QByteArray() << false << QString();
    }

    void startAnswers()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // Fault and body are set on the start path only, so progress polls still reach the fake's
        // own route.
        playAnswer(fake, FakeDevice::ManagementPort, "GET", StartPath, fault, body);

        QSignalSpy started(&manager, &DeviceDiscovery::softwareUpdateStarted);
        manager.startSoftwareUpdate(0);
        QVERIFY(started.wait(5000));
        const QList<QVariant> args = started.takeFirst();
        QCOMPARE(args.at(0).toString(), fake.address());
        QCOMPARE(args.at(1).toBool(), success);
        if (message.isNull())
            QCOMPARE(args.at(2).toString(), QStringLiteral("Connection refused"));
        else
            QCOMPARE(args.at(2).toString(), message);

        // A monitor timer must exist exactly when the start succeeded.
        QTimer *monitor = DeviceDiscoveryProbe::softwareMonitor(manager, fake.address());
        QCOMPARE(monitor != nullptr, success);
        if (monitor) {
            // The monitor repeats on a scaled 2000 ms interval rather than firing once.
            QVERIFY(monitor->isActive());
            QVERIFY(!monitor->isSingleShot());
            QCOMPARE(monitor->interval(), Timing::scaled(2000));
            // The first poll waits for the first tick.
            QCOMPARE(fake.requestsTo(ProgressPath).size(), 0);
        }
    }

    // The fake answers successive polls with the figures of progress_script in order.
    void fullUpdateRunsToCompletion()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // 99.89 is not done yet; 99.9 is.
        fake.setValue(QStringLiteral("progress_script"), QJsonArray {10, 99.89, 99.9});

        QSignalSpy progress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        QSignalSpy timedOut(&manager, &DeviceDiscovery::softwareUpdateTimedOut);
        manager.startSoftwareUpdate(0);
        // Each of the three scripted figures arrives as one progress signal, carried as a double:
        // the integer 10 arrives as 10.0.
        QTRY_COMPARE(progress.count(), 3);
        QCOMPARE(progress.at(0), QVariantList({fake.address(), 10.0}));
        QCOMPARE(progress.at(1), QVariantList({fake.address(), 99.89}));
        QCOMPARE(progress.at(2), QVariantList({fake.address(), 99.9}));
        // Right after the 99.9 reading the monitor for this address is gone, while 99.89 left it
        // running.
        QVERIFY(!DeviceDiscoveryProbe::softwareMonitor(manager, fake.address()));

        // Ended: no further polls.
        QTest::qWait(Timing::scaled(2000) * 4);
        // Four scaled intervals later the fake has still seen just the three polls, and the
        // finished update never reports a time-out.
        QCOMPARE(fake.requestsTo(ProgressPath).size(), 3);
        QCOMPARE(timedOut.count(), 0);
    }

    void progressValues_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<double>("progress");

        // Readings are clamped into 0 to 100. A progress given as text, a missing field and a body
        // that is not JSON all read as 0.
        QTest::newRow("number") << QByteArray(R"({"progress":42.5})") << 42.5;
        QTest::newRow("above 100") << QByteArray(R"({"progress":250})") << 100.0;
        QTest::newRow("below 0") << QByteArray(R"({"progress":-3})") << 0.0;
        QTest::newRow("text") << QByteArray(R"({"progress":"50"})") << 0.0;
        QTest::newRow("missing") << QByteArray(R"({"status":"busy"})") << 0.0;
        QTest::newRow("not JSON") << QByteArray("<html>") << 0.0;
    }

    void progressValues()
    {
        QFETCH(QByteArray, body);
        QFETCH(double, progress);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // This route replaces the fake's scripted progress, so every poll gets the row's body.
        fake.setRoute(FakeDevice::ManagementPort, "GET", ProgressPath, answering(body));

        QSignalSpy received(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        manager.startSoftwareUpdate(0);
        // The first poll comes on the monitor's first tick after the start answer.
        QVERIFY(received.wait(5000));
        QCOMPARE(received.at(0), QVariantList({fake.address(), progress}));
        // A clamped 100 ends the monitor like a real one.
        QCOMPARE(DeviceDiscoveryProbe::softwareMonitor(manager, fake.address()) == nullptr,
                 progress >= 99.9);
    }

    // A progress answer that says the update failed ends it as a failure in
    // the device's words, whatever its progress figure: 100 included, for a
    // full and for a delta update.
    void progressRefusalEndsTheUpdate_data()
    {
        // delta picks the delta operations and their failure signal. message is the full text
        // expected both in the signal and in the status line.
        QTest::addColumn<bool>("delta");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        // Even at 100, result false ends the update as a failure. Here the device's words come
        // from payload.message.
        QTest::newRow("at 100, the payload's message")
            << false
            << QByteArray(R"({"progress":100,"result":false,)"
                          R"("payload":{"message":"Upgrade failed: dpkg error"}})")
            << "Software update failed: Upgrade failed: dpkg error";
        // Here the device's words come from a top-level message instead of the payload.
        QTest::newRow("midway, a message beside the result")
            << false << QByteArray(R"({"progress":40,"result":false,"message":"No space left"})")
            << "Software update failed: No space left";
        // Without any message the text falls back to "Server returned result=false". The delta
        // rows show the same rule with "Update failed: " as the prefix instead of "Software update
        // failed: ".
        QTest::newRow("without a message")
            << false << QByteArray(R"({"progress":10,"result":false})")
            << "Software update failed: Server returned result=false";
        QTest::newRow("delta at 100, the payload's message")
            << true
            << QByteArray(R"({"progress":100,"result":false,)"
                          R"("payload":{"message":"Delta apply failed: checksum mismatch"}})")
            << "Update failed: Delta apply failed: checksum mismatch";
        QTest::newRow("delta midway, without a message")
            << true << QByteArray(R"({"progress":40,"result":false})")
            << "Update failed: Server returned result=false";
    }

    void progressRefusalEndsTheUpdate()
    {
        QFETCH(bool, delta);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        fake.setRoute(FakeDevice::ManagementPort, "GET", ProgressPath, answering(body));

        // The failure spy is chosen to match the path under test, while all the progress and
        // time-out spies stay on both kinds.
        QSignalSpy failed(&manager,
                          delta ? &DeviceDiscovery::deltaUpdateFailed
                                : &DeviceDiscovery::softwareUpdateFailed);
        QSignalSpy progress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        QSignalSpy deltaProgress(&manager, &DeviceDiscovery::deltaUpdateProgressReceived);
        QSignalSpy timedOut(&manager, &DeviceDiscovery::softwareUpdateTimedOut);
        // A delta run waits for its start signal before polling, so the progress check follows the
        // apply rather than racing it.
        if (delta) {
            QSignalSpy started(&manager, &DeviceDiscovery::deltaUpdateStarted);
            manager.applyDeltaUpdate(0, QStringLiteral("2.5.0"));
            QVERIFY(started.wait(5000));
            // The settings page's poll.
            manager.checkDeltaProgress(0);
        } else {
            // The full run needs no explicit poll, because the monitor created by the start sends
            // it.
            manager.startSoftwareUpdate(0);
        }
        QVERIFY(failed.wait(5000));
        // The failure names the device's address.
        QCOMPARE(failed.at(0), QVariantList({fake.address(), message}));
        // The status line repeats the same text, prefixed with the device's address.
        QCOMPARE(manager.statusText(),
                 QStringLiteral("Device %1: %2").arg(fake.address(), message));
        // A refusal ends the full update's monitor.
        QVERIFY(!DeviceDiscoveryProbe::softwareMonitor(manager, fake.address()));
        // Never a progress the page would take for the end of a download.
        QCOMPARE(progress.count(), 0);
        // A refusing answer produces no delta progress and no time-out either, only the failure.
        QCOMPARE(deltaProgress.count(), 0);
        QCOMPARE(timedOut.count(), 0);
    }

    void failedPollEndsTheMonitor()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // A single scripted figure, so the first poll yields 30 and the update stays running.
        fake.setValue(QStringLiteral("progress_script"), QJsonArray {30});

        QSignalSpy progress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        QSignalSpy timedOut(&manager, &DeviceDiscovery::softwareUpdateTimedOut);
        manager.startSoftwareUpdate(0);
        QVERIFY(progress.wait(5000));
        // The device stops after the first reading, so the next monitor poll fails.
        fake.stop();
        QVERIFY(timedOut.wait(5000));
        // A failed poll during a monitored update reports a time-out that carries only the
        // address, and the monitor is removed.
        QCOMPARE(timedOut.takeFirst(), QVariantList({fake.address()}));
        QVERIFY(!DeviceDiscoveryProbe::softwareMonitor(manager, fake.address()));

        // Without a monitor a failed poll says nothing.
        manager.checkSoftwareUpdateProgress(0);
        // Waits for the unmonitored poll to finish, so the counts below are final.
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(timedOut.count(), 0);
        // Still one reading: the failed poll after the monitor ended produced neither a time-out
        // nor progress.
        QCOMPARE(progress.count(), 1);
    }

    // The program's own time limit on a progress poll is no lost connection:
    // a full update whose device holds one answer past it polls on, and its
    // end is seen.
    void slowProgressAnswerIsNotTheEnd()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        fake.setValue(QStringLiteral("progress_script"), QJsonArray {30, 100});
        // The Hold fault applies to a limited number of progress requests; the count of 2 in
        // lostProgressAnswer is described there as the first two requests, so here it is the first
        // one only. The scripted figures are 30 and 100.
        fake.setFault(ProgressPath, {Fault::Hold, 0}, 1);
        // Each poll has 200 ms to answer; the monitor polls every 40 ms.
        Timing::setScale(0.02);

        // Spies on progress, time-out and failure are all attached before the start, so nothing
        // sent right after it is missed.
        QSignalSpy progress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        QSignalSpy timedOut(&manager, &DeviceDiscovery::softwareUpdateTimedOut);
        QSignalSpy failed(&manager, &DeviceDiscovery::softwareUpdateFailed);
        manager.startSoftwareUpdate(0);
        // The polls share one request: a second one leaves only once the
        // held one has been given up.
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestsTo(ProgressPath).size() >= 2 || !timedOut.isEmpty(),
                                 30000);
        // The update may have reached its end already: the polls after the
        // held one answer at once.
        QCOMPARE(timedOut.count(), 0);

        // The script ends at 100, so the last reading must reach exactly 100.0 even though one
        // poll was held past its bound.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(1).toDouble() == 100.0,
                                 30000);
        // Reaching 100 removes the monitor and sets the success text, naming the device, on the
        // status line.
        QVERIFY(!DeviceDiscoveryProbe::softwareMonitor(manager, fake.address()));
        QCOMPARE(manager.statusText(),
                 QStringLiteral("Device %1: Software update completed successfully!")
                     .arg(fake.address()));
        // Neither the held poll nor anything after it counted as a lost connection or a failure.
        QCOMPARE(timedOut.count(), 0);
        QCOMPARE(failed.count(), 0);
        fake.releaseHeld();
    }

    // A full update whose device keeps answering the same progress, or
    // figures that go back and forth, or that has left the list, and a delta
    // update whose progress answers can't be read, go back and forth, or
    // whose device has left the list, each end as a failure once that has
    // lasted its bound; their polls end with them.
    void stalledUpdatesEnd_data()
    {
        // stall selects the kind of stall to set up. fullReason and deltaReason are the clause
        // each failure text must contain before its final period.
        QTest::addColumn<QString>("stall");
        QTest::addColumn<QString>("fullReason");
        QTest::addColumn<QString>("deltaReason");

        // 15 minutes at the 0.02 scale set in the test is 900 s × 0.02 = 18 s, the bound the
        // test's comment gives.
        const QString unmoved = QStringLiteral("its progress has not moved for 15 minutes");
        const QString silent = QStringLiteral("the device has not answered for 15 minutes");
        // Standing still means something different on each side: the full device answers a fixed
        // 0, so its progress has not moved; the delta device answers HTML, which the delta side
        // counts as not answering.
        QTest::newRow("standing still, unreadable") << "still" << unmoved << silent;
        // Alternating 40 and 41 is still treated as no progress on both sides.
        QTest::newRow("40 and 41 in turn") << "back and forth" << unmoved << unmoved;
        QTest::newRow("creeping by fractions") << "creeping" << unmoved << unmoved;
        // After removal neither device is asked any more, so both report silence.
        QTest::newRow("taken off the list") << "removed" << silent << silent;
    }

    void stalledUpdatesEnd()
    {
        QFETCH(QString, stall);
        QFETCH(QString, fullReason);
        QFETCH(QString, deltaReason);

        DeviceDiscovery manager;
        // Two devices: row 0 takes the full update and row 1 the delta update.
        const auto fakes = listFakeDevices(manager, 2);
        QVERIFY(fakes.size() == 2);
        FakeDevice &full = *fakes.at(0);
        FakeDevice &delta = *fakes.at(1);
        for (FakeDevice *fake : {&full, &delta}) {
            fake->setValue(QStringLiteral("progress_script"), QJsonArray {40, 41});
            // scripts_cycle is turned on only for the back-and-forth row, so the two figures
            // repeat there. In the other rows the script runs out.
            fake->setValue(QStringLiteral("scripts_cycle"), stall == "back and forth");
        }
        if (stall == "creeping") {
            // Past every poll the bound leaves room for: never the same
            // figure twice, never a whole percent more.
            QJsonArray creeping;
            // 5000 steps of 0.0001 reach at most 40.5. At 40 ms per poll an 18 s bound leaves room
            // for about 450 polls, far fewer than the script holds, so every poll sees a new
            // figure below 41.
            for (int step = 1; step <= 5000; ++step)
                creeping.append(40 + step * 0.0001);
            for (FakeDevice *fake : {&full, &delta})
                fake->setValue(QStringLiteral("progress_script"), creeping);
        }
        // Overrides the shared script: the full device answers 0 every time, and the delta device
        // gets HTML that cannot be read.
        if (stall == "still") {
            full.setValue(QStringLiteral("progress_script"), QJsonArray {0});
            delta.setRoute(FakeDevice::ManagementPort, "GET", ProgressPath, answering("<html>"));
        }
        // The bound is 18 s; the full update's monitor polls every 40 ms, and
        // each poll has 200 ms to answer (one that does not is a quiet poll).
        Timing::setScale(0.02);

        // All four spies start before either update, so each failure and any stray time-out is
        // counted.
        QSignalSpy fullFailed(&manager, &DeviceDiscovery::softwareUpdateFailed);
        QSignalSpy timedOut(&manager, &DeviceDiscovery::softwareUpdateTimedOut);
        QSignalSpy deltaStarted(&manager, &DeviceDiscovery::deltaUpdateStarted);
        QSignalSpy deltaFailed(&manager, &DeviceDiscovery::deltaUpdateFailed);
        manager.startSoftwareUpdate(0);
        manager.applyDeltaUpdate(1, QStringLiteral("2.5.0"));
        QVERIFY(deltaStarted.wait(5000));
        // The settings page's delta poll, which reaches only a listed row.
        QTimer deltaPoll;
        connect(&deltaPoll, &QTimer::timeout, &manager, [&] {
            const int row = DeviceDiscoveryProbe::rowOfAddress(manager, delta.address());
            if (row >= 0)
                manager.checkDeltaProgress(row);
        });
        // 40 ms is not scaled; it matches the full update's scaled 2000 ms monitor interval (2000
        // × 0.02 = 40 ms).
        deltaPoll.start(40);
        // Both devices must have been polled at least once before removal. Row 1 is removed before
        // row 0 so that the first removal does not shift the second's row.
        if (stall == "removed") {
            QTRY_VERIFY(full.requestsTo(ProgressPath).size() > 0
                        && delta.requestsTo(ProgressPath).size() > 0);
            manager.removeDevice(1);
            manager.removeDevice(0);
        }

        // The 40 s timeout leaves room above the 18 s bound for both failures to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(fullFailed.count() == 1 && deltaFailed.count() == 1, 40000);
        deltaPoll.stop();
        // Each failure text is its prefix, the row's reason and a final period.
        QCOMPARE(fullFailed.at(0),
                 QVariantList({full.address(),
                               QStringLiteral("Software update failed: %1.").arg(fullReason)}));
        QCOMPARE(
            deltaFailed.at(0),
            QVariantList({delta.address(), QStringLiteral("Update failed: %1.").arg(deltaReason)}));
        // A stall ends as a failure, never as a time-out.
        QCOMPARE(timedOut.count(), 0);
        // A removed row is gone from the list, so the checks below would poll it by a row that no
        // longer exists.
        if (stall == "removed")
            return;
        // After the failure the monitor is gone, and once in-flight replies finish the poll count
        // stays flat for five scaled intervals.
        QVERIFY(!DeviceDiscoveryProbe::softwareMonitor(manager, full.address()));
        QTRY_VERIFY(allRepliesDone(manager));
        const qsizetype polls = full.requestsTo(ProgressPath).size();
        QTest::qWait(Timing::scaled(2000) * 5);
        QCOMPARE(full.requestsTo(ProgressPath).size(), polls);
        // A later poll of the page reports its progress and ends nothing more.
        manager.checkDeltaProgress(1);
        // The later poll must finish without raising either failure count again.
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(deltaFailed.count(), 1);
        QCOMPARE(fullFailed.count(), 1);
    }

    void secondStartReplacesTheMonitor()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        const QString address = fakes.at(0)->address();
        // Progress never answers, so the first monitor stays active and unfinished when the second
        // start arrives.
        fakes.at(0)->setFault(ProgressPath, {Fault::NeverAnswer, 0});

        QSignalSpy started(&manager, &DeviceDiscovery::softwareUpdateStarted);
        manager.startSoftwareUpdate(0);
        QVERIFY(started.wait(5000));
        // QPointer turns null when the timer it watches is deleted, which lets the test see the
        // first monitor being destroyed.
        QPointer<QTimer> first = DeviceDiscoveryProbe::softwareMonitor(manager, address);
        QVERIFY(first);
        manager.startSoftwareUpdate(0);
        QVERIFY(started.wait(5000));
        QTimer *second = DeviceDiscoveryProbe::softwareMonitor(manager, address);
        // The second start installs a different timer for the same address.
        QVERIFY(second && second != first);
        // QTRY, because the old timer need not be deleted at once.
        QTRY_VERIFY(first.isNull());
        QVERIFY(second->isActive());
    }

    // Rows shift when a device above is removed; the monitor keeps asking the
    // device it was started for, and none other.
    void monitorFollowsTheAddress()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 3);
        QVERIFY(!fakes.empty());
        // The updating device starts on row 1, with another device listed above it and below it.
        FakeDevice &updating = *fakes.at(1);
        FakeDevice &below = *fakes.at(2);
        updating.setValue(QStringLiteral("progress_script"), QJsonArray {20});

        QSignalSpy started(&manager, &DeviceDiscovery::softwareUpdateStarted);
        QSignalSpy progress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        manager.startSoftwareUpdate(1);
        QVERIFY(started.wait(5000));
        manager.removeDevice(0); // the updating device moves to row 0, the one below to row 1
        // At least two readings arrive after the removal, and every one is from the updating
        // device.
        QTRY_VERIFY(progress.count() >= 2);
        for (const QList<QVariant> &args : std::as_const(progress))
            QCOMPARE(args.at(0).toString(), updating.address());
        // The device below now sits on row 1, the row the update was started with, yet it is never
        // polled.
        QCOMPARE(below.requestsTo(ProgressPath).size(), 0);

        // Gone from the list: the monitor asks nobody, and keeps its timer.
        manager.removeDevice(0);
        // Snapshot of the polls sent before the last removal.
        const qsizetype asked = updating.requestsTo(ProgressPath).size();
        QTest::qWait(Timing::scaled(2000) * 4);
        // At most one poll more than the snapshot, and the device below is still never asked.
        QVERIFY(updating.requestsTo(ProgressPath).size() <= asked + 1); // one may be under way
        QCOMPARE(below.requestsTo(ProgressPath).size(), 0);
        // The timer outlives the device's removal from the list.
        QVERIFY(DeviceDiscoveryProbe::softwareMonitor(manager, updating.address()));
    }

    // A device that hangs gets one progress request of each kind, not one per
    // poll; the next poll after the answer asks again.
    void progressPollsDoNotPileUp()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 2);
        QVERIFY(!fakes.empty());
        FakeDevice &slow = *fakes.at(0);
        // The slow device delays its first two progress requests by 500 ms, enough for all fifteen
        // calls below to be made while they are pending.
        slow.setFault(ProgressPath, {Fault::Delay, 500}, 2);

        QSignalSpy fullProgress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        QSignalSpy deltaProgress(&manager, &DeviceDiscovery::deltaUpdateProgressReceived);
        // Five rounds of three calls: a full poll and a delta poll of the slow device, and a full
        // poll of the other device.
        for (int i = 0; i < 5; ++i) {
            manager.checkSoftwareUpdateProgress(0);
            manager.checkDeltaProgress(0);
            manager.checkSoftwareUpdateProgress(1);
        }
        // Fifteen calls produce only two requests to the slow device, one of each kind.
        QTRY_COMPARE(slow.requestsTo(ProgressPath).size(), 2);
        QTRY_COMPARE(fullProgress.count(), 2); // the slow device's, and the other device's
        QTRY_COMPARE(deltaProgress.count(), 1);
        QCOMPARE(slow.requestsTo(ProgressPath).size(), 2);
        // The other device likewise gets one request for its five full polls.
        QCOMPARE(fakes.at(1)->requestsTo(ProgressPath).size(), 1);
        // Once every answer is in, nothing is left pending.
        QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);

        // Fresh calls after the answers send new requests, bringing the slow device to four.
        manager.checkSoftwareUpdateProgress(0);
        manager.checkDeltaProgress(0);
        QTRY_COMPARE(slow.requestsTo(ProgressPath).size(), 4);
        QTRY_COMPARE(deltaProgress.count(), 2);
    }

    // A device that drops a progress answer: the shared request ends at its
    // bound as a quiet poll (the full update's monitor goes on, the delta
    // reads 0), and the next poll asks afresh.
    void lostProgressAnswer()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // A single scripted figure, so every answered full or delta poll reads 40.
        fake.setValue(QStringLiteral("progress_script"), QJsonArray {40});

        QSignalSpy started(&manager, &DeviceDiscovery::softwareUpdateStarted);
        QSignalSpy progress(&manager, &DeviceDiscovery::softwareUpdateProgressReceived);
        QSignalSpy timedOut(&manager, &DeviceDiscovery::softwareUpdateTimedOut);
        QSignalSpy delta(&manager, &DeviceDiscovery::deltaUpdateProgressReceived);
        manager.startSoftwareUpdate(0);
        QVERIFY(started.wait(5000));
        // The first full and the first delta progress request go unanswered.
        fake.setFault(ProgressPath, {Fault::NeverAnswer, 0}, 2);
        QElapsedTimer clock;
        clock.start();
        // The loop ends once a full reading and two delta readings have arrived, or when
        // Waits::BoundMs runs out.
        while ((progress.isEmpty() || delta.count() < 2) && clock.elapsed() < Waits::BoundMs) {
            // The page's polls, one a second.
            manager.checkSoftwareUpdateProgress(0);
            manager.checkDeltaProgress(0);
            QTest::qWait(Timing::scaled(1000));
        }
        // The dropped answer raised no time-out.
        QCOMPARE(timedOut.count(), 0);
        // The first delta signal carries 0 and a null message, which is the quiet reading from the
        // request that got no answer. The last carries the scripted 40.
        QCOMPARE(delta.at(0), QVariantList({fake.address(), 0, QString()}));
        QCOMPARE(delta.last(), QVariantList({fake.address(), 40, QString()}));
        // The full side, once answered, reports 40.0, and its monitor is still alive.
        QCOMPARE(progress.last(), QVariantList({fake.address(), 40.0}));
        QVERIFY(DeviceDiscoveryProbe::softwareMonitor(manager, fake.address()));
        // The two that hung were ended on the wire, and fresh ones followed.
        QTRY_VERIFY(fake.closedConnections() >= 2);
        QVERIFY(fake.requestsTo(ProgressPath).size() >= 4);
    }

    void deltaApply_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body"); // null: the fake device's own answer
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a start for network errors

        // With the fake's own answer the start succeeds with the fixed started text.
        QTest::newRow("started") << NoFault << QByteArray() << true << "Delta update started";
        // A refusal without a message or an error has its own fixed text.
        QTest::newRow("refused without words")
            << NoFault << QByteArray(R"({"result":false})") << false
            << "Failed to start delta update (no error details)";
        // A null message gives way to the error field.
        QTest::newRow("null message, error text")
            << NoFault << QByteArray(R"({"result":false,"message":null,"error":"Disk full"})")
            << false << "Disk full";
        // A message is passed on as sent, with no prefix of its own.
        QTest::newRow("pending reboot passed on unchanged")
            << NoFault
            << QByteArray(
                   R"({"result":false,"message":"pending_reboot: restart the device first"})")
            << false << "pending_reboot: restart the device first";
        // Inside the payload the error is used in place of the message.
        QTest::newRow("payload error replaces payload message")
            << NoFault
            << QByteArray(R"({"result":true,"payload":{"message":"Queued","error":"Mirror slow"}})")
            << true << "Mirror slow";
        QTest::newRow("payload message")
            << NoFault << QByteArray(R"({"result":true,"payload":{"message":"Queued"}})") << true
            << "Queued";
        // A body that is not JSON gets the same text as a refusal without words.
        QTest::newRow("not JSON") << int(Fault::NonJson) << QByteArray() << false
                                  << "Failed to start delta update (no error details)";
        // Only the start of this text is fixed; deltaApply checks the HTTP 500 row with
        // startsWith.
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << QByteArray() << false
                                  << "Network error: ";
    }

    void deltaApply()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        playAnswer(fake, FakeDevice::ManagementPort, "POST", DeltaApplyPath, fault, body);

        QSignalSpy started(&manager, &DeviceDiscovery::deltaUpdateStarted);
        manager.applyDeltaUpdate(0, QStringLiteral("2.5.0"));
        QVERIFY(started.wait(5000));
        const QList<QVariant> args = started.takeFirst();
        QCOMPARE(args.at(0).toString(), fake.address());
        QCOMPARE(args.at(1).toBool(), success);
        if (fault == Fault::HttpStatus)
            QVERIFY2(args.at(2).toString().startsWith(message), qPrintable(args.at(2).toString()));
        else
            QCOMPARE(args.at(2).toString(), message);
        // The POST body parses to exactly one field, the target version.
        QCOMPARE(fake.requestsTo(DeltaApplyPath).at(0).json(),
                 QJsonObject({{QStringLiteral("target_version"), QStringLiteral("2.5.0")}}));
    }

    void deltaProgressValues_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("message");

        // Readings are rounded to whole numbers: 42.5 gives 43 and 2.4 gives 2. The message comes
        // from payload.message when the payload is an object.
        QTest::newRow("rounded, with message")
            << NoFault << QByteArray(R"({"progress":42.5,"payload":{"message":"Downloading"}})")
            << 43 << "Downloading";
        QTest::newRow("rounded down")
            << NoFault << QByteArray(R"({"progress":2.4})") << 2 << QString();
        QTest::newRow("done") << NoFault << QByteArray(R"({"progress":100})") << 100 << QString();
        // 1e300 is clamped to 100 and -0.5 to 0, while a progress given as text reads 0.
        QTest::newRow("above 100")
            << NoFault << QByteArray(R"({"progress":1e300})") << 100 << QString();
        QTest::newRow("below 0") << NoFault << QByteArray(R"({"progress":-0.5})") << 0 << QString();
        QTest::newRow("text") << NoFault << QByteArray(R"({"progress":"50"})") << 0 << QString();
        // A payload that is not an object yields no message, but the progress still counts.
        QTest::newRow("payload not an object")
            << NoFault << QByteArray(R"({"progress":10,"payload":"Downloading"})") << 10
            << QString();
        // HTTP 500 still produces a progress signal, reading 0 with a null message.
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << QByteArray() << 0 << QString();
    }

    void deltaProgressValues()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(int, progress);
        QFETCH(QString, message);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // The body is passed only when there is no fault, so a fault row keeps the fake's own
        // route under its fault.
        playAnswer(fake, FakeDevice::ManagementPort, "GET", ProgressPath, fault,
                   fault == NoFault ? body : QByteArray());

        QSignalSpy received(&manager, &DeviceDiscovery::deltaUpdateProgressReceived);
        manager.checkDeltaProgress(0);
        QVERIFY(received.wait(5000));
        // Arguments: the address, the rounded int and the message.
        QCOMPARE(received.at(0), QVariantList({fake.address(), progress, message}));
    }

    // The page's side of a delta update: apply, poll until 100, read the state.
    void deltaRunsToItsState()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // Builds one scripted answer, a progress figure with its payload message.
        const auto step = [](int progress, const QString &message) {
            return QJsonObject {
                {QStringLiteral("progress"), progress},
                {QStringLiteral("payload"), QJsonObject {{QStringLiteral("message"), message}}}};
        };
        fake.setValue(QStringLiteral("progress_script"),
                      QJsonArray {step(30, QStringLiteral("Downloading")),
                                  step(80, QStringLiteral("Applying")),
                                  step(100, QStringLiteral("Done"))});
        // These two values feed the fake's status answer read at the end.
        fake.setValue(QStringLiteral("pending_reboot"), true);
        fake.setValue(QStringLiteral("delta_state"), QStringLiteral("completed"));

        QSignalSpy started(&manager, &DeviceDiscovery::deltaUpdateStarted);
        QSignalSpy progress(&manager, &DeviceDiscovery::deltaUpdateProgressReceived);
        QSignalSpy status(&manager, &DeviceDiscovery::deltaStatusReceived);
        manager.applyDeltaUpdate(0, QStringLiteral("2.5.0"));
        QVERIFY(started.wait(5000));
        // The fake records the version it was asked to apply as delta_target.
        QCOMPARE(fake.value(QStringLiteral("delta_target")).toString(), QStringLiteral("2.5.0"));
        QStringList seen;
        // Polls one at a time, waiting for each reading, and stops at 100. The five-poll limit
        // caps the loop if 100 never comes.
        for (int poll = 0; poll < 5; ++poll) {
            manager.checkDeltaProgress(0);
            QVERIFY(progress.wait(5000));
            const QList<QVariant> args = progress.takeFirst();
            seen << QStringLiteral("%1 %2").arg(args.at(1).toInt()).arg(args.at(2).toString());
            if (args.at(1).toInt() >= 100)
                break;
        }
        QCOMPARE(seen, QStringList({"30 Downloading", "80 Applying", "100 Done"}));
        manager.checkDeltaStatus(0);
        QVERIFY(status.wait(5000));
        // Arguments: address, the pending-reboot flag and the state text.
        QCOMPARE(status.at(0), QVariantList({fake.address(), true, QStringLiteral("completed")}));
    }

    void deltaStatus_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body"); // null: the fake device's own answer
        QTest::addColumn<QJsonValue>("pendingReboot"); // for the fake device's own answer
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("expectedPendingReboot");
        QTest::addColumn<QString>("expectedState");

        const QJsonValue no(false);
        const QJsonValue yes(true);
        // Every state comes in two rows, with and without a pending reboot, and is passed back as
        // given.
        for (const char *state : {"idle", "downloading", "applying", "completed", "failed"}) {
            QTest::newRow(state) << NoFault << QByteArray() << no << state << false << state;
            QTest::newRow(qPrintable(QStringLiteral("%1, pending reboot").arg(state)))
                << NoFault << QByteArray() << yes << state << true << state;
        }
        // result false, a missing payload, a non-bool pending_reboot and HTTP 500 all give false
        // and a null state. That holds even when the payload holds values, as in the first of
        // these rows.
        QTest::newRow("result false")
            << NoFault
            << QByteArray(
                   R"({"result":false,"payload":{"pending_reboot":true,"state":"completed"}})")
            << no << QString() << false << QString();
        QTest::newRow("no payload")
            << NoFault << QByteArray(R"({"result":true})") << no << QString() << false << QString();
        QTest::newRow("pending reboot not a bool")
            << NoFault << QByteArray(R"({"result":true,"payload":{"pending_reboot":"yes"}})") << no
            << QString() << false << QString();
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << QByteArray() << no << QString()
                                  << false << QString();
    }

    void deltaStatus()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, pendingReboot);
        QFETCH(QString, state);
        QFETCH(bool, expectedPendingReboot);
        QFETCH(QString, expectedState);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // Written before the answer is set, so body rows override what these values would produce.
        fake.setValue(QStringLiteral("pending_reboot"), pendingReboot);
        fake.setValue(QStringLiteral("delta_state"), state);
        playAnswer(fake, FakeDevice::ManagementPort, "GET", DeltaStatusPath, fault, body);

        QSignalSpy status(&manager, &DeviceDiscovery::deltaStatusReceived);
        manager.checkDeltaStatus(0);
        QVERIFY(status.wait(5000));
        QCOMPARE(status.at(0),
                 QVariantList({fake.address(), expectedPendingReboot, expectedState}));
    }

    void rollbackTexts_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("body"); // null: the fake device's own answer
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("messageEnd");

        // messageStart and messageEnd bound the whole text. In the HTTP 500 row, for example, the
        // network layer's words sit between "Network error: " and " (HTTP 500)".
        QTest::newRow("HTTP 500") << int(Fault::HttpStatus) << QByteArray() << false
                                  << "Network error: "
                                  << " (HTTP 500)";
        QTest::newRow("refused, no status")
            << Refused << QByteArray() << false << "Network error: Connection refused"
            << "refused";
        // The text names 30 s even though the abort interval runs scaled under TestScale; only the
        // wording is fixed.
        QTest::newRow("time-out") << int(Fault::NeverAnswer) << QByteArray() << false
                                  << "Network error: The device did not answer within 30 s"
                                  << "30 s";
        QTest::newRow("not JSON") << int(Fault::NonJson) << QByteArray() << false
                                  << "Invalid response from server"
                                  << "server";
        // An array is answered like a body that is not JSON.
        QTest::newRow("array") << NoFault << QByteArray("[]") << false
                               << "Invalid response from server"
                               << "server";
        QTest::newRow("refused with a message")
            << NoFault << QByteArray(R"({"result":false,"message":"Version 2.3.0 is not kept"})")
            << false << "Version 2.3.0 is not kept"
            << "kept";
        QTest::newRow("refused without a message")
            << NoFault << QByteArray(R"({"result":false})") << false << "Failed to prepare rollback"
            << "rollback";
        // Without a message a success is worded with the version passed to applyRollback, here
        // 2.3.0.
        QTest::newRow("prepared") << NoFault << QByteArray() << true
                                  << "Rollback to 2.3.0 prepared. Please reboot."
                                  << "reboot.";
        QTest::newRow("prepared with a message")
            << NoFault << QByteArray(R"({"result":true,"message":"Rollback staged"})") << true
            << "Rollback staged"
            << "staged";
    }

    void rollbackTexts()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, messageStart);
        QFETCH(QString, messageEnd);

        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        playAnswer(fake, FakeDevice::ManagementPort, "POST", RollbackPath, fault, body);
        // Qt Test fails the test if this warning is never printed, so the time-out row also proves
        // the warning is logged.
        if (fault == Fault::NeverAnswer)
            QTest::ignoreMessage(QtWarningMsg, "Rollback request timed out");

        QSignalSpy completed(&manager, &DeviceDiscovery::rollbackApplyCompleted);
        manager.applyRollback(0, QStringLiteral("2.3.0"));
        QVERIFY(completed.wait(5000));
        const QList<QVariant> args = completed.takeFirst();
        QCOMPARE(args.at(0).toString(), fake.address());
        QCOMPARE(args.at(1).toBool(), success);
        const QString message = args.at(2).toString();
        QVERIFY2(message.startsWith(messageStart) && message.endsWith(messageEnd),
                 qPrintable(message));
        // Only the HTTP 500 row may carry an "(HTTP" mark; no other failure does.
        if (fault != Fault::HttpStatus)
            QVERIFY(!message.contains(QStringLiteral("(HTTP")));
    }

    void rollbackRequest()
    {
        DeviceDiscovery manager;
        const auto fakes = listFakeDevices(manager, 1);
        QVERIFY(!fakes.empty());
        FakeDevice &fake = *fakes.at(0);
        // Only the first rollback request is delayed, so the second one, sent later, is answered
        // first.
        fake.setFault(RollbackPath, {Fault::Delay, 200}, 1);

        QSignalSpy completed(&manager, &DeviceDiscovery::rollbackApplyCompleted);
        // An empty version is refused before any request is sent. The signal has already fired
        // when the call returns, so takeFirst needs no wait.
        manager.applyRollback(0, QString());
        // The status line is still the manager's initial text.
        QCOMPARE(
            completed.takeFirst(),
            QVariantList({fake.address(), false, QStringLiteral("Target version not specified")}));
        // A call refused at once is answered to its caller alone.
        QCOMPARE(manager.statusText(), QStringLiteral("Ready to scan for Vexaro devices"));

        // Two in flight, the first answered last: each reports its own version.
        manager.applyRollback(0, QStringLiteral("2.3.0"));
        manager.applyRollback(0, QStringLiteral("2.2.0"));
        // Completions arrive in answer order: the undelayed 2.2.0 comes first and the delayed
        // 2.3.0 last.
        QTRY_COMPARE(completed.count(), 2);
        QCOMPARE(completed.at(0).at(2).toString(),
                 QStringLiteral("Rollback to 2.2.0 prepared. Please reboot."));
        QCOMPARE(completed.at(1).at(2).toString(),
                 QStringLiteral("Rollback to 2.3.0 prepared. Please reboot."));

        // The first recorded request is the 2.3.0 one, sent before the 2.2.0 one. Its body matches
        // the indented form byte for byte.
        const RecordedRequest request = fake.requestsTo(RollbackPath).at(0);
        QCOMPARE(request.body, indented({{QStringLiteral("target_version"), "2.3.0"}}));
        QVERIFY(request.body.contains('\n'));
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        // Two rollback requests reached the device in all; the refused call sent none.
        QCOMPARE(fake.requestsTo(RollbackPath).size(), 2);
        // The dialog that asked may be gone: the status line keeps the
        // outcome, naming its device.
        QCOMPARE(manager.statusText(),
                 QStringLiteral("Device %1: Rollback to 2.3.0 prepared. Please reboot.")
                     .arg(fake.address()));
    }
};

// tst_DeviceUpdates declares Q_OBJECT inside this .cpp, so the .moc include after this line is
// needed for the class to link.
VEXARO_NETNS_TEST_MAIN(tst_DeviceUpdates)
#include "tst_deviceupdates.moc"
