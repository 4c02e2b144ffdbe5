// Runs the three remote-support chains against a fake device that echoes the
// password in every answer, with the program's own message handler writing to
// standard error, so a test can read what the log holds.
//   remotesupport_probe [--verbose] <settings directory> <password>
// Prints "device password: <what the device was given>" on standard output.
#include "common/netnsguard.h"
#include "core/logging.h"
#include "core/startup.h"
#include "devices/devicediscovery.h"
#include "devicetestbed.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Exit codes show where the run stopped: 1 the guard, 2 the arguments, 3 the fake device, 4 to
    // 6 a chain that gave no signal within five seconds, 7 replies still open.
    if (!NetnsGuard::check())
        return 1;
    if (hasVerboseSwitch(argc, argv))
        DeviceDiscovery::setVerbose(true);
    // The handler is installed before the application object exists, so messages from its
    // construction go through it too.
    qInstallMessageHandler(messageHandler);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // --verbose is removed wherever it stands, which must leave exactly the settings directory and
    // the password.
    args.removeAll(QStringLiteral("--verbose"));
    if (args.size() != 2)
        return 2;
    const QString password = args.at(1);
    // The password is stored as remoteSupportPassword in the given directory before the manager is
    // built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, args.at(0));
    QSettings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"))
        .setValue(QStringLiteral("remoteSupportPassword"), password);

    auto fake = startFakeDevice(1);
    if (!fake)
        return 3;
    // The echo carries the password at top level and inside the payload, beside a fixed id.
    const QJsonObject echo {{QStringLiteral("result"), true},
                            {QStringLiteral("password"), password},
                            {QStringLiteral("payload"),
                             QJsonObject {{QStringLiteral("id"), QStringLiteral("724 113 980")},
                                          {QStringLiteral("password"), password}}}};
    // The answers that the chains read carry the password back.
    const auto echoing = [echo](const RecordedRequest &) {
        return FakeReply::json(echo);
    };
    fake->setRoute(FakeDevice::ManagementPort, "GET", QStringLiteral("/api/software/rustdesk/id"),
                   echoing);
    // The fake is captured by reference. The reset stores whatever password it received as
    // rustdeskPassword, which is printed at the end, and answers with the echo.
    const FakeDevice::Handler setPassword = [&fake, echo](const RecordedRequest &request) {
        fake->setValue(QStringLiteral("rustdeskPassword"),
                       request.json().value(QStringLiteral("password")));
        return FakeReply::json(echo);
    };
    fake->setRoute(FakeDevice::ManagementPort, "POST",
                   QStringLiteral("/api/software/rustdesk/reset"), setPassword);
    // The active check first answers in plain text that holds the password.
    fake->setRoute(FakeDevice::ManagementPort, "POST", QStringLiteral("/api/service/isactive"),
                   [password](const RecordedRequest &) {
                       return FakeReply::text("active " + password.toUtf8());
                   });

    DeviceDiscovery manager;
    // The fake becomes row 0, the row every chain below addresses.
    DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
    QSignalSpy status(&manager, &DeviceDiscovery::remoteSupportStatusReceived);
    QSignalSpy started(&manager, &DeviceDiscovery::remoteSupportStarted);
    QSignalSpy stopped(&manager, &DeviceDiscovery::remoteSupportStopped);

    fake->setValue(QStringLiteral("rustdeskActive"), true);
    // The first chain is the query, run with rustdeskActive set; it must end in a status signal.
    manager.queryRemoteSupport(0);
    if (!status.wait(5000))
        return 4;
    // The active check now answers in JSON before the status chain runs.
    fake->setRoute(FakeDevice::ManagementPort, "POST", QStringLiteral("/api/service/isactive"),
                   [](const RecordedRequest &) {
                       return FakeReply::json(
                           QJsonObject {{QStringLiteral("status"), QStringLiteral("active")}});
                   });
    manager.queryRemoteSupportStatus(0);
    if (!status.wait(5000))
        return 4;
    // The start chain runs twice: first against the JSON id answer, then against the padded
    // plain-text one.
    manager.startRemoteSupport(0);
    if (!started.wait(5000))
        return 5;
    // The id now comes as plain text that holds the password.
    fake->setRoute(FakeDevice::ManagementPort, "GET", QStringLiteral("/api/software/rustdesk/id"),
                   [password](const RecordedRequest &) {
                       return FakeReply::text(" " + password.toUtf8() + " \n");
                   });
    manager.startRemoteSupport(0);
    if (!started.wait(5000))
        return 5;
    manager.stopRemoteSupport(0);
    if (!stopped.wait(5000))
        return 6;
    // Waits until every reply has been deleted, so no request is still running when the result is
    // printed.
    if (!QTest::qWaitFor([&] { return allRepliesDone(manager); }, 5000))
        return 7;

    // Prints the password the reset request handed to the fake.
    QTextStream(stdout) << "device password: "
                        << fake->value(QStringLiteral("rustdeskPassword")).toString() << '\n';
    return 0;
}
