// Remote support against a fake device: the status chain and its answer
// shapes, the start and stop chains failing or refused at each step, the password
// setting, and a log that never holds the password.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 16 characters, between the 15 and 17 that startNeedsAUsablePassword finds refused.
const QString Password = QStringLiteral("Tr0ub4dor&3xyzQ!");
// Status query, POSTed with a service name in its JSON body.
const QString StatusPath = QStringLiteral("/api/service/isactive");
// Service operations such as enable, start, stop and disable are POSTed here, told apart by their
// "operation" field.
const QString ServicePath = QStringLiteral("/api/service");
// The id is read with a GET; routes here answer it as JSON or plain text.
const QString IdPath = QStringLiteral("/api/software/rustdesk/id");
// A POST here carries the password as {"password": ...}.
const QString ResetPath = QStringLiteral("/api/software/rustdesk/reset");

void setPassword(const QVariant &value)
{
    QSettings settings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"));
    // A null QVariant removes the key, which is the "not set" case.
    if (value.isNull())
        settings.remove(QStringLiteral("remoteSupportPassword"));
    else
        settings.setValue(QStringLiteral("remoteSupportPassword"), value);
}

// The step a request is: the service operation of a POST to "/api/service",
// or "<method> <path>".
QString stepOf(const RecordedRequest &request)
{
    if (request.path == ServicePath)
        return request.json().value("operation").toString();
    return QString::fromLatin1(request.method) + ' ' + request.path;
}

// What the chain asked the device, in order.
QStringList steps(const FakeDevice &fake)
{
    QStringList list;
    // Requests in arrival order, each turned into its step.
    for (const RecordedRequest &request : fake.requests())
        list << stepOf(request);
    return list;
}

// Makes the request of one step fail with HTTP 500, or play another fault,
// once, when it arrives.
void failStep(FakeDevice &fake, const QString &step, Fault fault = {Fault::HttpStatus, 500})
{
    QObject::connect(&fake, &FakeDevice::requestReceived, &fake,
                     [&fake, step, fault](const RecordedRequest &request) {
                         // Matching by step rather than by path means a fault on "start" does not
                         // hit "enable", though both are POSTs to the same path.
                         if (stepOf(request) == step)
                             fake.setFault(request.path, fault, 1);
                     });
}

// Makes the device refuse one step with `answer`, changing nothing.
void refuseStep(FakeDevice &fake, const QString &step, const QJsonObject &answer)
{
    fake.setValue(QStringLiteral("refusal"), answer);
    // "POST " is 5 characters, so mid(5) leaves the path, for example ResetPath; any other step is
    // taken as a service operation name.
    if (step.startsWith(QLatin1String("POST ")))
        fake.setValue(QStringLiteral("refusedPaths"), QJsonArray {step.mid(5)});
    else
        fake.setValue(QStringLiteral("refusedServiceOperations"), QJsonArray {step});
}

// The step fails as the row says: refused with `refusal`, or, without one,
// with HTTP 500.
void failStep(FakeDevice &fake, const QString &step, const QJsonObject &refusal)
{
    // An empty refusal object means HTTP 500 instead of an answer.
    if (refusal.isEmpty())
        failStep(fake, step);
    else
        refuseStep(fake, step, refusal);
}

} // namespace

class tst_DeviceRemote : public QObject
{
    Q_OBJECT

private slots:
    // Points the settings at m_settingsDir so the password written by these tests stays in that
    // directory.
    void initTestCase() { QVERIFY(useOwnSettings(m_settingsDir)); }
    void init()
    {
        Timing::setScale(TestScale);
        // Every test starts with the known password set, since some rows change or remove it.
        setPassword(Password);
    }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void statusChain_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QByteArray>("statusBody"); // null: the fake's own route
        QTest::addColumn<QByteArray>("idBody"); // null: the fake's own route
        QTest::addColumn<QString>("failing"); // the step that fails with HTTP 500
        QTest::addColumn<bool>("idAsked");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("id");

        // A null QByteArray keeps the fake's own route for that path.
        const QByteArray own;
        const QJsonObject running {{"rustdeskActive", true}};
        QTest::newRow("active, id as payload")
            << running << own << own << QString() << true << true << "123456789";
        QTest::newRow("active as plain text")
            << QJsonObject {{"rustdeskActive", true}, {"rustdeskStatusAnswer", "text"}} << own
            << own << QString() << true << true << "123456789";
        QTest::newRow("id in a payload object")
            << QJsonObject {{"rustdeskActive", true}, {"rustdeskIdAnswer", "object"}} << own << own
            << QString() << true << true << "123456789";
        QTest::newRow("id as plain text")
            << QJsonObject {{"rustdeskActive", true}, {"rustdeskIdAnswer", "text"}} << own << own
            << QString() << true << true << "123456789";
        QTest::newRow("inactive") << QJsonObject() << own << own << QString() << false << false
                                  << QString();
        // "Active" with a capital is not read as active, and no id is asked.
        QTest::newRow("Active with a capital") << running << QByteArray(R"({"status":"Active"})")
                                               << own << QString() << false << false << QString();
        // When the status step fails, the id is never asked.
        QTest::newRow("status fails")
            << running << own << own << "POST " + StatusPath << false << false << QString();
        // Blanks around the id are trimmed, while the space inside it stays.
        QTest::newRow("id with blanks")
            << running << own << QByteArray(R"({"result":true,"payload":"  987 654 \n"})")
            << QString() << true << true << "987 654";
        QTest::newRow("numeric id in a payload object")
            << running << own << QByteArray(R"({"result":true,"payload":{"id":555}})") << QString()
            << true << true << "555";
        // A bare number as payload gives no id, and active is reported false although the service
        // runs.
        QTest::newRow("payload a number")
            << running << own << QByteArray(R"({"result":true,"payload":555})") << QString() << true
            << false << QString();
        // Result false does not stop an id at the top level from being taken, trimmed to "42".
        QTest::newRow("result false, id at the top")
            << running << own << QByteArray(R"({"result":false,"id":" 42 "})") << QString() << true
            << true << "42";
        QTest::newRow("empty id answer")
            << running << own << QByteArray("") << QString() << true << false << QString();
        // The id request fails: it was asked, yet active comes back false with an empty id.
        QTest::newRow("id fails") << running << own << own << "GET " + IdPath << true << false
                                  << QString();
    }

    void statusChain()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QByteArray, statusBody);
        QFETCH(QByteArray, idBody);
        QFETCH(QString, failing);
        QFETCH(bool, idAsked);
        QFETCH(bool, active);
        QFETCH(QString, id);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        if (!statusBody.isNull())
            fake->setRoute(FakeDevice::ManagementPort, "POST", StatusPath,
                           [statusBody](const RecordedRequest &) {
                               return FakeReply {200, statusBody, "application/json"};
                           });
        if (!idBody.isNull())
            fake->setRoute(FakeDevice::ManagementPort, "GET", IdPath,
                           [idBody](const RecordedRequest &) {
                               return FakeReply {200, idBody, "text/plain"};
                           });
        if (!failing.isEmpty())
            failStep(*fake, failing);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        // A status query leaves the status text unchanged, checked after the answer.
        const QString statusBefore = manager.statusText();
        QSignalSpy received(&manager, &DeviceDiscovery::remoteSupportStatusReceived);

        manager.queryRemoteSupport(0);
        QVERIFY(received.wait(5000));
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(received.count(), 1);
        // Address, active flag and id in one comparison.
        QCOMPARE(received.at(0), (QList<QVariant> {fake->address(), active, id}));
        QCOMPARE(manager.statusText(), statusBefore);

        const RecordedRequest status = fake->requestsTo(StatusPath).at(0);
        QCOMPARE(status.method, QByteArray("POST"));
        // The status request names the service in a JSON body.
        QCOMPARE(status.json(), (QJsonObject {{"service", "rustdesk"}}));
        QCOMPARE(status.header("Content-Type"), QByteArray("application/json"));
        // Compares whether the id was requested at all with the row's idAsked.
        QCOMPARE(!fake->requestsTo(IdPath).isEmpty(), idAsked);
    }

    void startChain_data()
    {
        QTest::addColumn<QString>("failing"); // the step that fails
        QTest::addColumn<QJsonObject>("refusal"); // how; none: HTTP 500
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a pattern
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("steps");

        // The full start chain in its order: enable, start, set password, read id.
        const QStringList all {"enable", "start", "POST " + ResetPath, "GET " + IdPath};
        // An empty refusal makes failStep answer with HTTP 500.
        const QJsonObject http500;
        const QString password = "POST " + ResetPath;
        QTest::newRow("every step")
            << QString() << http500 << true << "^Remote support started successfully$"
            << "123456789" << all;
        QTest::newRow("enable fails")
            << "enable" << http500 << false << "^Failed to enable rustdesk service: .+" << QString()
            << all.mid(0, 1);
        QTest::newRow("start fails")
            << "start" << http500 << false << "^Failed to start rustdesk service: .+" << QString()
            << all.mid(0, 2);
        QTest::newRow("password fails")
            << password << http500 << false << "^Failed to set rustdesk password: .+" << QString()
            << all.mid(0, 3);
        // A failed id read still counts as a start, with a message saying the id is missing.
        QTest::newRow("id fails") << "GET " + IdPath << http500 << true
                                  << "^Remote support started but could not fetch ID$" << QString()
                                  << all;

        // A step the device refuses ends the chain with the device's reason.
        QTest::newRow("enable refused")
            << "enable"
            << QJsonObject {{"result", false}, {"message", "rustdesk service not installed"}}
            << false << "^Failed to enable rustdesk service: rustdesk service not installed$"
            << QString() << all.mid(0, 1);
        QTest::newRow("start refused without a reason")
            << "start" << QJsonObject {{"result", false}} << false
            << "^Failed to start rustdesk service: Server returned result=false$" << QString()
            << all.mid(0, 2);
        // The device's message echoes the password; the reported reason shows eight asterisks in
        // its place.
        QTest::newRow("password refused, echoed")
            << password << QJsonObject {{"result", false}, {"message", "refused " + Password}}
            << false << "^Failed to set rustdesk password: refused \\*{8}$" << QString()
            << all.mid(0, 3);
    }

    void startChain()
    {
        QFETCH(QString, failing);
        QFETCH(QJsonObject, refusal);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, id);
        QFETCH(QStringList, steps);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        if (!failing.isEmpty())
            failStep(*fake, failing, refusal);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy started(&manager, &DeviceDiscovery::remoteSupportStarted);

        manager.startRemoteSupport(0);
        const QString starting = QStringLiteral("Starting remote support for 127.0.0.2...");
        // Set on return from the call, before any answer.
        QCOMPARE(manager.statusText(), starting);
        QVERIFY(started.wait(5000));
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(started.count(), 1);
        const QList<QVariant> result = started.at(0);
        QCOMPARE(result.at(0).toString(), fake->address());
        QCOMPARE(result.at(1).toBool(), success);
        // The message is matched as a regular expression from the row.
        QVERIFY2(QRegularExpression(message).match(result.at(2).toString()).hasMatch(),
                 qPrintable(result.at(2).toString()));
        QCOMPARE(result.at(3).toString(), id);
        // A start that ended, however, no longer reads as under way.
        QCOMPARE(manager.statusText(), namedOutcome(fake->address(), result.at(2).toString()));

        // After a failed step no later step is sent.
        QCOMPARE(::steps(*fake), steps);
        for (const RecordedRequest &request : fake->requestsTo(ServicePath))
            QCOMPARE(request.json().value("service").toString(), QStringLiteral("rustdesk"));
        const QList<RecordedRequest> reset = fake->requestsTo(ResetPath);
        if (!reset.isEmpty()) {
            // The reset step sends the configured password as JSON.
            QCOMPARE(reset.at(0).json(), (QJsonObject {{"password", Password}}));
            QCOMPARE(reset.at(0).header("Content-Type"), QByteArray("application/json"));
        }
    }

    void startNeedsAUsablePassword_data()
    {
        QTest::addColumn<QVariant>("password");
        QTest::newRow("not set") << QVariant();
        // The stored password cut to 15 characters.
        QTest::newRow("15 characters") << QVariant(Password.left(15));
        // The stored password plus one more character, 17 in all.
        QTest::newRow("17 characters") << QVariant(Password + 'x');
        QTest::newRow("empty") << QVariant(QString());
    }

    void startNeedsAUsablePassword()
    {
        QFETCH(QVariant, password);
        setPassword(password);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        const QString statusBefore = manager.statusText();
        QSignalSpy started(&manager, &DeviceDiscovery::remoteSupportStarted);

        manager.startRemoteSupport(0);
        // Refused synchronously: the signal has already been emitted on return, with no wait.
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toString(), fake->address());
        QCOMPARE(started.at(0).at(1).toBool(), false);
        // The reason names the setting's key, remoteSupportPassword.
        QVERIFY(started.at(0).at(2).toString().contains("remoteSupportPassword"));
        QCOMPARE(started.at(0).at(3).toString(), QString());
        QCOMPARE(manager.statusText(), statusBefore);
        QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        // Nothing was sent: the password is checked before the chain starts.
        QVERIFY(fake->requests().isEmpty());
    }

    // The chain reads the password once, when it starts: a setting changed
    // or removed while the service is being started changes nothing, so the
    // service is never left running without the password that was meant.
    void passwordReadOnceAtTheStart_data()
    {
        QTest::addColumn<QVariant>("changedTo");
        QTest::newRow("removed") << QVariant();
        QTest::newRow("another password") << QVariant(QStringLiteral("AnotherPassword1"));
    }

    void passwordReadOnceAtTheStart()
    {
        QFETCH(QVariant, changedTo);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // Changes the setting while the enable request is being received, after the chain has
        // started.
        connect(fake.get(), &FakeDevice::requestReceived, this,
                [&](const RecordedRequest &request) {
                    if (request.json().value("operation").toString() == QLatin1String("enable"))
                        setPassword(changedTo);
                });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy started(&manager, &DeviceDiscovery::remoteSupportStarted);

        manager.startRemoteSupport(0);
        QVERIFY(started.wait(5000));
        QCOMPARE(started.at(0).at(1).toBool(), true);
        QCOMPARE(::steps(*fake),
                 QStringList({"enable", "start", "POST " + ResetPath, "GET " + IdPath}));
        // The password sent is the one stored when the chain started.
        QCOMPARE(fake->requestsTo(ResetPath).at(0).json(), (QJsonObject {{"password", Password}}));
    }

    // The service answers its steps with an empty body as readily as with
    // JSON: a step answered with anything but a refusal is done. An id is
    // taken only from a body that reads as one.
    void answersWithoutAVerdict_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("step"); // empty: every step
        QTest::addColumn<QByteArray>("stepBody"); // null: {"result": true}
        QTest::addColumn<QByteArray>("idBody"); // null: the fake's own
        QTest::addColumn<QString>("message"); // a pattern
        QTest::addColumn<QString>("id");

        const QByteArray own;
        const QByteArray empty("");
        const QByteArray page("<html><body>OK</body></html>");
        const QString started = QStringLiteral("^Remote support started successfully$");
        const QString noId = QStringLiteral("^Remote support started but could not fetch ID$");
        const QString stopped = QStringLiteral("^Remote support stopped successfully$");
        // Slot names, invoked by name below so one test body covers both chains.
        const QByteArray start("startRemoteSupport");
        const QByteArray stop("stopRemoteSupport");
        QTest::newRow("every step empty")
            << start << QString() << empty << own << started << "123456789";
        QTest::newRow("every step a web page")
            << start << QString() << page << own << started << "123456789";
        // A JSON answer cut off mid-word is not a refusal.
        QTest::newRow("password a cut answer")
            << start << "POST " + ResetPath << QByteArray(R"({"result":fa)") << own << started
            << "123456789";
        QTest::newRow("enable an object without a verdict")
            << start << "enable" << QByteArray(R"({"status":"queued"})") << own << started
            << "123456789";
        // Only "result" carries the verdict.
        QTest::newRow("password answered with success false")
            << start << "POST " + ResetPath
            << QByteArray(R"({"success":false,"message":"too short"})") << own << started
            << "123456789";
        QTest::newRow("start an array")
            << start << "start" << QByteArray("[false]") << own << started << "123456789";
        // A web page as the id gives no id, and the message reports that.
        QTest::newRow("every step and the id a web page")
            << start << QString() << page << page << noId << QString();
        QTest::newRow("id a cut answer")
            << start << QString() << own << QByteArray(R"({"result":tr)") << noId << QString();
        // Two lines of text are not read as an id.
        QTest::newRow("id two lines of text")
            << start << QString() << own << QByteArray("123456789\nsecond") << noId << QString();
        // One line of text is taken as the id, trimmed at both ends.
        QTest::newRow("id a short line of text")
            << start << QString() << own << QByteArray(" 123 456 789\n") << started
            << "123 456 789";
        // For stop the empty body affects only the "stop" step.
        QTest::newRow("stop empty") << stop << "stop" << empty << own << stopped << QString();
        QTest::newRow("stop a web page") << stop << "stop" << page << own << stopped << QString();
    }

    void answersWithoutAVerdict()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, step);
        QFETCH(QByteArray, stepBody);
        QFETCH(QByteArray, idBody);
        QFETCH(QString, message);
        QFETCH(QString, id);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue("rustdeskActive", true);
        // One handler serves both the service route and the reset route: a matching step gets the
        // row's body as text/html, and every other step gets {"result": true}.
        const FakeDevice::Handler answer = [step, stepBody](const RecordedRequest &request) {
            if (!stepBody.isNull() && (step.isEmpty() || stepOf(request) == step))
                return FakeReply {200, stepBody, "text/html"};
            return FakeReply::json(QJsonObject {{"result", true}});
        };
        fake->setRoute(FakeDevice::ManagementPort, "POST", ServicePath, answer);
        fake->setRoute(FakeDevice::ManagementPort, "POST", ResetPath, answer);
        if (!idBody.isNull())
            fake->setRoute(FakeDevice::ManagementPort, "GET", IdPath,
                           [idBody](const RecordedRequest &) {
                               return FakeReply {200, idBody, "text/html"};
                           });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        const bool stopping = slot == "stopRemoteSupport";
        // The old-style SIGNAL strings pick the signature of whichever slot runs.
        QSignalSpy ended(&manager,
                         stopping ? SIGNAL(remoteSupportStopped(QString, bool, QString))
                                  : SIGNAL(remoteSupportStarted(QString, bool, QString, QString)));

        // invokeMethod returns false if no invokable method has that name, which would fail here
        // rather than time out.
        QVERIFY(QMetaObject::invokeMethod(&manager, slot.constData(), Q_ARG(int, 0)));
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(1).toBool(), true);
        QVERIFY2(QRegularExpression(message).match(ended.at(0).at(2).toString()).hasMatch(),
                 qPrintable(ended.at(0).at(2).toString()));
        // Stop runs "stop" and then "disable"; start runs the same four steps as startChain.
        QCOMPARE(::steps(*fake),
                 stopping ? QStringList({"stop", "disable"})
                          : QStringList({"enable", "start", "POST " + ResetPath, "GET " + IdPath}));
        if (!stopping)
            QCOMPARE(ended.at(0).at(3).toString(), id);
    }

    void stopChain_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QJsonObject>("refusal"); // none: HTTP 500
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a pattern
        QTest::addColumn<QStringList>("steps");

        const QJsonObject http500;
        // A refusal with the device's reason.
        const QJsonObject refused {{"result", false}, {"message", "service busy"}};
        QTest::newRow("both steps")
            << QString() << http500 << true << "^Remote support stopped successfully$"
            << QStringList {"stop", "disable"};
        // A failed disable step still counts as stopped.
        QTest::newRow("disable fails: stopped all the same")
            << "disable" << http500 << true << "^Remote support stopped successfully$"
            << QStringList {"stop", "disable"};
        QTest::newRow("stop fails") << "stop" << http500 << false
                                    << "^Failed to stop remote support: .+" << QStringList {"stop"};
        QTest::newRow("stop refused")
            << "stop" << refused << false << "^Failed to stop remote support: service busy$"
            << QStringList {"stop"};
        // A refused disable is likewise treated as stopped.
        QTest::newRow("disable refused: stopped all the same")
            << "disable" << refused << true << "^Remote support stopped successfully$"
            << QStringList {"stop", "disable"};
    }

    void stopChain()
    {
        QFETCH(QString, failing);
        QFETCH(QJsonObject, refusal);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QStringList, steps);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue("rustdeskActive", true);
        fake->setValue("rustdeskEnabled", true);
        if (!failing.isEmpty())
            failStep(*fake, failing, refusal);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy stopped(&manager, &DeviceDiscovery::remoteSupportStopped);
        // The outcome does not wait for the disable step.
        bool disableInFlight = false;
        // Looks at the replies the moment the stop is reported; a running reply then is the
        // disable step.
        connect(&manager, &DeviceDiscovery::remoteSupportStopped, this, [&] {
            for (QNetworkReply *reply : DeviceDiscoveryProbe::replies(manager))
                disableInFlight = disableInFlight || reply->isRunning();
        });

        manager.stopRemoteSupport(0);
        QCOMPARE(manager.statusText(), QStringLiteral("Stopping remote support for 127.0.0.2..."));
        QVERIFY(stopped.wait(5000));
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).toString(), fake->address());
        QCOMPARE(stopped.at(0).at(1).toBool(), success);
        QVERIFY2(QRegularExpression(message).match(stopped.at(0).at(2).toString()).hasMatch(),
                 qPrintable(stopped.at(0).at(2).toString()));
        QCOMPARE(manager.statusText(),
                 namedOutcome(fake->address(), stopped.at(0).at(2).toString()));
        // The disable step is still under way when the outcome arrives whenever it was sent, and
        // absent when the chain ended at "stop".
        QCOMPARE(disableInFlight, steps.size() == 2);
        QCOMPARE(::steps(*fake), steps);
        // The fake reports the service inactive exactly when the stop succeeded.
        QCOMPARE(fake->value("rustdeskActive").toBool(), !success);
    }

    void shippedIntervals()
    {
        // The device never answers, so each chain's first request stays running with its abort
        // timer.
        auto fake = startSilentDevice();
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.queryRemoteSupportStatus(0);
        manager.startRemoteSupport(0);
        manager.stopRemoteSupport(0);
        // Three chains, each with one running abort timer of 10 000 ms as runningAbortIntervals
        // reports them.
        QCOMPARE(runningAbortIntervals(manager), QList<int>(3, 10000));
        Timing::setScale(TestScale);
    }

    void invalidRows()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy started(&manager, &DeviceDiscovery::remoteSupportStarted);
        QSignalSpy stopped(&manager, &DeviceDiscovery::remoteSupportStopped);
        // With one row, 1 and -1 are both out of range.
        manager.startRemoteSupport(1);
        manager.stopRemoteSupport(-1);
        // The query only logs this warning; start and stop emit their failure with an empty
        // address.
        QTest::ignoreMessage(QtWarningMsg,
                             "Invalid device index for remote support status query: 1");
        manager.queryRemoteSupport(1);
        QCOMPARE(started.at(0),
                 (QList<QVariant> {QString(), false, "Invalid device index", QString()}));
        QCOMPARE(stopped.at(0), (QList<QVariant> {QString(), false, "Invalid device index"}));
        // None of the three reached the device.
        QVERIFY(fake->requests().isEmpty());
    }

    void passwordNeverLogged()
    {
        QTemporaryDir settings;
        QVERIFY(settings.isValid());
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // On Unix systems QSettings reads from XDG_CONFIG_HOME, so the probe process uses the
        // settings written under this directory.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        probe.setProcessEnvironment(env);
        // The probe runs in its own process with --verbose, the settings directory and the
        // password.
        probe.start(QStringLiteral(REMOTESUPPORT_PROBE_PATH),
                    {QStringLiteral("--verbose"), settings.path(), Password});
        QVERIFY(probe.waitForFinished(30000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        // Prints the probe's standard error when it did not exit normally with code 0.
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 qPrintable(err));

        // The password went to the device, and the run logged what it does
        // with the answers that echoed it, verbose lines included.
        QCOMPARE(out, "device password: " + Password + '\n');
        // These lines show the probe ran the status, password and id paths, so the check below
        // covers logs that actually handled the echoed answers.
        for (const char *line :
             {"Remote support status response:", "RustDesk password set for",
              "[DEBUG] RustDesk ID response for", "[DEBUG] RustDesk ID fetch response for",
              "[DEBUG] Plain text fallback:", "[DEBUG] Emitting remoteSupportStarted with ID:"})
            QVERIFY2(err.contains(QLatin1String(line)), line);
        // The password never appears in the log.
        QVERIFY2(!err.contains(Password), qPrintable(err));
        // Nor any telling piece of it.
        QVERIFY(!err.contains(Password.mid(2, 10)));
    }

private:
    // Lives for the whole test case, so the settings redirected by initTestCase remain valid for
    // every test.
    QTemporaryDir m_settingsDir;
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceRemote)
#include "tst_deviceremote.moc"
