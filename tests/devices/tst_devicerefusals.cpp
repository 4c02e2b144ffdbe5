// Every operation family against a device that says no: each answer whose
// "result" or "success" is false ends its operation as a failure, in the
// family's own words, and sends no later step of its chain; and the status
// line shows how an operation it announced has ended.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QMap>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// How each family's operation starts, on row 0.
using Start = std::function<void(DeviceDiscovery &)>;
// Keyed by family name. refusal() looks up the text before the first comma of its operation
// column, so the four "web-service reset, ..." rows all start the one entry below.
// failureTakesTheStatusLine() looks up its operation text whole, so its rows must use these keys
// exactly.
const QMap<QString, Start> Operations {
    {"hostname",
     [](DeviceDiscovery &m) {
         // The refusal rows expect this name in the refused path, as /api/info/hostname/dome, so
         // the two must change together.
         m.updateDeviceHostname(0, QStringLiteral("dome"));
     }},
    {"hotspot",
     [](DeviceDiscovery &m) {
         // The data rows expect this call's request at /api/system/hotspot_interface/wlan1, with
         // the interface list reads only after it; keep those paths in step with the argument.
         m.updateHotspotInterface(0, false);
     }},
    {"ethernet on",
     [](DeviceDiscovery &m) {
         m.activateDirectEthernet(0);
     }},
    {"ethernet off",
     [](DeviceDiscovery &m) {
         m.deactivateDirectEthernet(0);
     }},
    {"pictures",
     [](DeviceDiscovery &m) {
         m.updatePicturesDirectory(0, QStringLiteral("/media/vexaro/USB"));
     }},
    {"channel to an installed branch",
     [](DeviceDiscovery &m) {
         // The refusal rows expect "stable" to go straight to PUT /api/flatpak/default, as a
         // branch already installed, with no install request first.
         m.updateReleaseType(0, QStringLiteral("stable"));
     }},
    {"channel to a new branch",
     [](DeviceDiscovery &m) {
         // The rows expect "beta" to take the install path: POST /api/flatpak/app, then progress
         // polling, then PUT /api/flatpak/default.
         m.updateReleaseType(0, QStringLiteral("beta"));
     }},
    {"remote start",
     [](DeviceDiscovery &m) {
         m.startRemoteSupport(0);
     }},
    {"remote stop",
     [](DeviceDiscovery &m) {
         // refusal() sets the fake's rustdeskActive to true only for this family, and the
         // stop-failure row sets it through its values, so this call has a running service to
         // stop.
         m.stopRemoteSupport(0);
     }},
    {"update check",
     [](DeviceDiscovery &m) {
         m.checkForSoftwareUpdates(0);
     }},
    {"update start",
     [](DeviceDiscovery &m) {
         m.startSoftwareUpdate(0);
     }},
    {"delta",
     [](DeviceDiscovery &m) {
         // Only the refused step, POST /api/software/delta/apply, is checked; the version string
         // is not matched by any row.
         m.applyDeltaUpdate(0, QStringLiteral("2.5.0"));
     }},
    {"rollback",
     [](DeviceDiscovery &m) {
         m.applyRollback(0, QStringLiteral("2.3.0"));
     }},
    {"reboot",
     [](DeviceDiscovery &m) {
         m.reboot(0);
     }},
    {"shutdown",
     [](DeviceDiscovery &m) {
         m.shutdown(0);
     }},
    {"network reset",
     [](DeviceDiscovery &m) {
         m.networkReset(0);
     }},
    {"factory reset",
     [](DeviceDiscovery &m) {
         m.factoryReset(0);
     }},
    {"web-service reset",
     [](DeviceDiscovery &m) {
         // Its chain crosses both ports: GET /reset on the web port, POST /api/service on the
         // management port, then GET /generate and /generate/progress on the web port; each
         // refusal row lists the steps after its own as not sent.
         m.resetHalvane(0);
     }},
};

// The operations that do not announce themselves on the status line, and
// so leave it as it was whatever their end.
const QStringList Unannounced {"update check", "update start", "delta"};

} // namespace

// Two data-driven tests against one fake device per row. refusal() overrides a single step with a
// refusal answer, and failureTakesTheStatusLine() overrides a step with an HTTP error or bad body,
// or with device state that ends in failure. Both check that exactly one result signal arrives
// with success false and an expected message, and what the status line shows.
class tst_DeviceRefusals : public QObject
{
    Q_OBJECT

private slots:
    // The settings live in m_settingsDir, a member, so they stay in place for every test function
    // and are removed with the test object.
    void initTestCase() { QVERIFY(useOwnSettingsWithSupportPassword(m_settingsDir)); }
    // Set before every row so that timers and polling intervals in the manager run scaled down;
    // the 5000 ms waits below rely on that.
    void init() { Timing::setScale(TestScale); }
    // Puts the scale back to 1.0 once all rows have run.
    void cleanupTestCase() { Timing::setScale(1.0); }

    void refusal_data()
    {
        // For the Halvane steps this holds "family, step"; only the part before the comma chooses
        // the start function.
        QTest::addColumn<QString>("operation");
        // Kept as int for the data table and cast back to quint16 when the route is set.
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // the step that is refused
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QByteArray>("signal"); // SIGNAL() form
        // Zero-based positions in the signal's arguments; argument 0 is always checked against the
        // device address.
        QTest::addColumn<int>("successArgument");
        QTest::addColumn<int>("messageArgument");
        QTest::addColumn<QString>("message"); // %1 the address
        QTest::addColumn<QStringList>("notSent"); // the chain's later steps

        // Two rows a family: a refusal with the device's reason, and a bare
        // {"success": false}.
        const auto family = [](const char *operation, quint16 port, const QByteArray &method,
                               const QString &path, const char *signal, int successArgument,
                               int messageArgument, const QString &withReason,
                               const QString &withoutReason, const QStringList &notSent = {},
                               const QJsonObject &extra = {}) {
            // Each answer starts from the same extra keys. The reasoned one adds result false and
            // the device's message "Not now"; the bare one adds only success false. The two differ
            // only in what each row says the family makes of them.
            QJsonObject reasoned = extra;
            reasoned.insert(QStringLiteral("result"), false);
            reasoned.insert(QStringLiteral("message"), QStringLiteral("Not now"));
            QJsonObject bare = extra;
            bare.insert(QStringLiteral("success"), false);
            // The reasoned answer comes first, so each family's two rows appear in that order.
            const QList<QPair<QJsonObject, QString>> answers {{reasoned, withReason},
                                                              {bare, withoutReason}};
            for (const auto &[answer, message] : answers) {
                // A QJsonObject keeps its keys sorted, so a reasoned hostname row is named
                // hostname: {"message":"Not now","result":false}.
                QTest::addRow("%s: %s", operation,
                              QJsonDocument(answer).toJson(QJsonDocument::Compact).constData())
                    << QString::fromLatin1(operation) << int(port) << method << path << answer
                    << QByteArray(signal) << successArgument << messageArgument << message
                    << notSent;
            }
        };
        const quint16 management = FakeDevice::ManagementPort;
        const quint16 web = FakeDevice::WebPort;
        // Many families report this fixed text even when the device gave a reason; for hostname
        // both rows expect "Failed to update hostname for <address>: Server returned
        // result=false".
        const QString refused = QStringLiteral("Server returned result=false");

        family("hostname", management, "POST", "/api/info/hostname/dome",
               SIGNAL(hostnameUpdated(QString, bool, QString)), 1, 2,
               "Failed to update hostname for %1: " + refused,
               "Failed to update hostname for %1: " + refused);
        // A refused hotspot change must not go on to read the interface back or to refresh the
        // interface list.
        family("hotspot", management, "POST", "/api/system/hotspot_interface/wlan1",
               SIGNAL(hotspotInterfaceUpdated(QString, bool, QString)), 1, 2,
               "Failed to update hotspot interface", "Failed to update hotspot interface",
               {"/api/system/hotspot_interface", "/api/info/all_interfaces"});
        family("ethernet on", management, "POST", "/api/system/activate_direct_ethernet",
               SIGNAL(ethernetActivationCompleted(QString, bool, QString)), 1, 2,
               "Failed to activate direct ethernet for %1: " + refused,
               "Failed to activate direct ethernet for %1: " + refused);
        family("ethernet off", management, "POST", "/api/system/deactivate_direct_ethernet",
               SIGNAL(ethernetDeactivationCompleted(QString, bool, QString)), 1, 2,
               "Failed to deactivate direct ethernet for %1: " + refused,
               "Failed to deactivate direct ethernet for %1: " + refused);
        family("pictures", management, "POST", "/api/info/pictures",
               SIGNAL(picturesDirectoryUpdated(QString, bool, QString)), 1, 2,
               "Failed to update pictures directory for %1: " + refused,
               "Failed to update pictures directory for %1: " + refused);
        family("channel to an installed branch", management, "PUT", "/api/flatpak/default",
               SIGNAL(releaseTypeUpdated(QString, bool, QString)), 1, 2,
               "Failed to update release type for %1: " + refused,
               "Failed to update release type for %1: " + refused);
        // The install POST is refused here, so neither the progress polling nor the switch of the
        // default branch may follow.
        family("channel to a new branch", management, "POST", "/api/flatpak/app",
               SIGNAL(releaseTypeUpdated(QString, bool, QString)), 1, 2,
               "Failed to start flatpak installation", "Failed to start flatpak installation",
               {"/api/flatpak/app/progress", "/api/flatpak/default"});
        // Remote support reads only "result": its bare refusal carries both.
        const QJsonObject resultFalse {{"result", false}};
        // With resultFalse as the extra, the bare answer becomes {"result":false,"success":false}.
        // Since only "result" is read, both rows fail, and the bare one fails with the fixed
        // refused text.
        family("remote start", management, "POST", "/api/service",
               SIGNAL(remoteSupportStarted(QString, bool, QString, QString)), 1, 2,
               "Failed to enable rustdesk service: Not now",
               "Failed to enable rustdesk service: " + refused,
               {"/api/software/rustdesk/reset", "/api/software/rustdesk/id"}, resultFalse);
        family("remote stop", management, "POST", "/api/service",
               SIGNAL(remoteSupportStopped(QString, bool, QString)), 1, 2,
               "Failed to stop remote support: Not now",
               "Failed to stop remote support: " + refused, {}, resultFalse);
        // The signal carries two bools before the message, so the message is argument 3; both
        // answers lead to the same format error.
        family(
            "update check", management, "GET", "/api/software/upgradable",
            SIGNAL(softwareUpdateCheckCompleted(QString, bool, bool, QString, bool, QVariantMap)),
            1, 3, "Invalid API response format", "Invalid API response format");
        // GET, not POST: the method is matched when routing and when counting requests.
        family("update start", management, "GET", "/api/software/upgrade",
               SIGNAL(softwareUpdateStarted(QString, bool, QString)), 1, 2,
               "Failed to start software upgrade",
               "Invalid response format from server - missing 'result' field");
        family("delta", management, "POST", "/api/software/delta/apply",
               SIGNAL(deltaUpdateStarted(QString, bool, QString)), 1, 2, "Not now",
               "Failed to start delta update (no error details)");
        family("rollback", management, "POST", "/api/software/delta/rollback",
               SIGNAL(rollbackApplyCompleted(QString, bool, QString)), 1, 2, "Not now",
               "Failed to prepare rollback");
        family("reboot", management, "POST", "/api/system/reboot",
               SIGNAL(rebootCompleted(QString, bool, QString)), 1, 2,
               "Failed to reboot device %1: Not now", "Failed to reboot device %1: " + refused);
        family("shutdown", management, "POST", "/api/system/shutdown",
               SIGNAL(shutdownCompleted(QString, bool, QString)), 1, 2,
               "Failed to shut down device %1: Not now",
               "Failed to shut down device %1: " + refused);
        // Here the bare answer is reported differently from the reasoned one, as an empty success
        // message.
        family("network reset", management, "POST", "/api/system/network_reset",
               SIGNAL(networkResetCompleted(QString, bool, QString)), 1, 2,
               "Failed to reset network for %1: " + refused,
               "Failed to reset network for %1: Empty success message");
        family("factory reset", management, "POST", "/api/system/factory_reset",
               SIGNAL(factoryResetCompleted(QString, bool, QString)), 1, 2,
               "Factory reset failed for %1: " + refused,
               "Factory reset failed for %1: " + refused);

        // Shared by the four Halvane steps, since a refusal at any of them ends the reset through
        // the same signal.
        const char *halvane = SIGNAL(halvaneResetCompleted(QString, bool, QString));
        const QString regeneration
            = QStringLiteral("Halvane reset failed for device %1: Image regeneration encountered "
                             "issues: ");
        // A refusal at the first step must keep both the service restart and the regeneration from
        // being sent.
        family("web-service reset, reset", web, "GET", "/reset", halvane, 1, 2,
               "Initial Halvane reset failed for %1: " + refused,
               "Initial Halvane reset failed for %1: " + refused, {"/api/service", "/generate"});
        family("web-service reset, restart", management, "POST", "/api/service", halvane, 1, 2,
               "Failed to reset Halvane for %1: " + refused,
               "Failed to reset Halvane for %1: " + refused, {"/generate"});
        // This step relays the device's reason, so the reasoned row ends in "Not now" and the bare
        // row in the refused text.
        family("web-service reset, regeneration", web, "GET", "/generate", halvane, 1, 2,
               regeneration + "Not now", regeneration + refused, {"/generate/progress"});
        // The last progress says the regeneration ended, and that it failed.
        family("web-service reset, regeneration end", web, "GET", "/generate/progress", halvane, 1,
               2, regeneration + "Not now", regeneration + refused, {},
               {{"progress", 100}, {"inProgress", false}});
    }

    void refusal()
    {
        QFETCH(QString, operation);
        QFETCH(int, port);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, answer);
        QFETCH(QByteArray, signal);
        QFETCH(int, successArgument);
        QFETCH(int, messageArgument);
        QFETCH(QString, message);
        QFETCH(QStringList, notSent);

        // One fake device serves both ports. refusal() replaces only the refused step's route;
        // earlier steps of the chain get the fake's own answers.
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // False for every other family, so remote start finds the service not yet running.
        fake->setValue(QStringLiteral("rustdeskActive"), operation == QLatin1String("remote stop"));
        fake->setRoute(quint16(port), method, path,
                       [answer](const RecordedRequest &) { return FakeReply::json(answer); });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        // The signal is in SIGNAL() form; a signature that does not match the manager's makes the
        // spy invalid and fails the row at the next check.
        QSignalSpy result(&manager, signal.constData());
        QVERIFY(result.isValid());

        // For example "web-service reset, regeneration" gives "web-service reset", and a name with
        // no comma is returned whole.
        const QString family = operation.section(QLatin1Char(','), 0, 0);
        const Start start = Operations.value(family);
        QVERIFY2(start, qPrintable(operation));
        // Captured before the start so that the change, or lack of one, can be tied to the call
        // itself: announced operations must change the status line at once, synchronously.
        const QString statusBefore = manager.statusText();
        start(manager);
        const bool announced = !Unannounced.contains(family);
        QCOMPARE(manager.statusText() != statusBefore, announced);
        QVERIFY(result.wait(5000));
        // Waiting until every reply is finished before counting catches a second signal that a
        // later step might emit.
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(result.count(), 1);
        const QList<QVariant> args = result.at(0);
        QCOMPARE(args.at(0).toString(), fake->address());
        QCOMPARE(args.at(successArgument).toBool(), false);
        // The expected text may hold %1; it is replaced by the fake's address, as the manager is
        // expected to name the device in its message.
        QCOMPARE(args.at(messageArgument).toString(),
                 QString(message).replace(QLatin1String("%1"), fake->address()));
        // What the status line said was under way has ended: it shows how.
        QCOMPARE(manager.statusText(),
                 announced ? namedOutcome(fake->address(), args.at(messageArgument).toString())
                           : statusBefore);

        // Only requests with the row's method count, because /api/service is shared by several
        // families; exactly one shows the refused step was not retried.
        int asked = 0;
        for (const RecordedRequest &request : fake->requestsTo(path))
            asked += request.method == method ? 1 : 0;
        QCOMPARE(asked, 1);
        // Any request to a later step of the chain means the refusal did not stop it.
        for (const QString &later : std::as_const(notSent))
            QVERIFY2(fake->requestsTo(later).isEmpty(), qPrintable(later));
    }

    // An operation that announced itself on the status line and then fails
    // without a refusal (no usable answer, or an installation that fails on
    // the device) leaves its failure there too.
    void failureTakesTheStatusLine_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path"); // the step that fails
        QTest::addColumn<int>("status"); // 0: the device's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonObject>("values"); // the device's state besides
        QTest::addColumn<QByteArray>("signal"); // SIGNAL() form
        QTest::addColumn<QString>("message"); // how the result begins

        // Sent with HTTP 500, so the failure comes from the transport status and not from the
        // content.
        const QByteArray error("{}");
        // Sent with HTTP 200, so the failure must come from parsing the body.
        const QByteArray notJson("<html>");
        const QJsonObject none;
        const char *hotspot = SIGNAL(hotspotInterfaceUpdated(QString, bool, QString));
        const char *channel = SIGNAL(releaseTypeUpdated(QString, bool, QString));
        const char *started = SIGNAL(remoteSupportStarted(QString, bool, QString, QString));
        const QString install = QStringLiteral("/api/flatpak/app");
        const QString service = QStringLiteral("/api/service");

        // Only the start of the message is fixed; what follows depends on the network layer's
        // error text.
        QTest::newRow("hotspot, HTTP 500")
            << "hotspot" << QByteArray("POST") << "/api/system/hotspot_interface/wlan1" << 500
            << error << none << QByteArray(hotspot) << "Network error: ";
        QTest::newRow("hotspot, not JSON")
            << "hotspot" << QByteArray("POST") << "/api/system/hotspot_interface/wlan1" << 200
            << notJson << none << QByteArray(hotspot) << "Invalid response from server";
        QTest::newRow("channel, check fails")
            << "channel to a new branch" << QByteArray("GET") << install << 500 << error << none
            << QByteArray(channel) << "Failed to check installed flatpak apps: ";
        QTest::newRow("channel, installation fails")
            << "channel to a new branch" << QByteArray("POST") << install << 500 << error << none
            << QByteArray(channel) << "Network error installing flatpak app: ";
        QTest::newRow("channel, installation answer not JSON")
            << "channel to a new branch" << QByteArray("POST") << install << 200 << notJson << none
            << QByteArray(channel) << "Invalid response from flatpak install";
        // Status 0 leaves every route as the fake's own. The failure comes from device state
        // instead: an install step reported as "Error" with message "disk full", which must
        // surface as "Installation failed: disk full".
        QTest::newRow("channel, installation ends in an error")
            << "channel to a new branch" << QByteArray() << QString() << 0 << QByteArray()
            << QJsonObject {{"installSteps",
                             QJsonArray {QJsonObject {
                                 {"progress", 40}, {"status", "Error"}, {"message", "disk full"}}}}}
            << QByteArray(channel) << "Installation failed: disk full";
        QTest::newRow("remote start, enable fails")
            << "remote start" << QByteArray("POST") << service << 500 << error << none
            << QByteArray(started) << "Failed to enable rustdesk service: ";
        QTest::newRow("remote start, password fails")
            << "remote start" << QByteArray("POST") << "/api/software/rustdesk/reset" << 500
            << error << none << QByteArray(started) << "Failed to set rustdesk password: ";
        // The service must look active for stop to reach the POST that fails.
        QTest::newRow("remote stop fails")
            << "remote stop" << QByteArray("POST") << service << 500 << error
            << QJsonObject {{"rustdeskActive", true}}
            << QByteArray(SIGNAL(remoteSupportStopped(QString, bool, QString)))
            << "Failed to stop remote support: ";
    }

    void failureTakesTheStatusLine()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonObject, values);
        QFETCH(QByteArray, signal);
        QFETCH(QString, message);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        // Seeds the fake's state before the manager first talks to it.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        // Status 0 marks a row whose failure comes from device state, so no route is replaced;
        // other rows always override a route on the management port.
        if (status != 0)
            fake->setRoute(FakeDevice::ManagementPort, method, path,
                           [status, body](const RecordedRequest &) {
                               return FakeReply {status, body, "application/json"};
                           });
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy result(&manager, signal.constData());
        QVERIFY(result.isValid());

        Operations.value(operation)(manager);
        // Read right after the call, so this is the announcement the operation put on the status
        // line.
        const QString starting = manager.statusText();
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, 5000);
        QCOMPARE(result.at(0).at(0).toString(), fake->address());
        QCOMPARE(result.at(0).at(1).toBool(), false);
        const QString text = result.at(0).at(2).toString();
        // startsWith because HTTP error rows end in text that varies.
        QVERIFY2(text.startsWith(message), qPrintable(text));
        // An operation may end while the window shows another device: its
        // end names its device.
        QCOMPARE(manager.statusText(), namedOutcome(fake->address(), text));
        // Confirms the ending replaced the announcement rather than leaving it.
        QVERIFY(manager.statusText() != starting);
        // Lets outstanding replies finish before the manager and fake are destroyed at the end of
        // the row.
        QTRY_VERIFY(allRepliesDone(manager));
    }

private:
    // Holds the settings set up in initTestCase for all rows.
    QTemporaryDir m_settingsDir;
};

VEXARO_NETNS_TEST_MAIN(tst_DeviceRefusals)
#include "tst_devicerefusals.moc"
