// The fake device's settings: host name, network interfaces, storage,
// hotspot, direct Ethernet, pictures directory, the application package and
// its installation, and the remote-support service.
//
// State keys (every one optional; a missing key reads as the default given):
//   "interfaces"        list of {"interface", "ip"}; default eth0 on the
//                       device's address and wlan0 on 10.42.0.1. With
//                       "directEthernet" true, eth0:1 on 192.168.100.1 follows.
//   "interfacesAnswer"  "object" ({"result": true, "interfaces": [...]}) or
//                       "array" (the bare list)
//   "storage"           list of rows [device, mount path]
//   "hotspotInterface"  "wlan0" (default) or "wlan1"
//   "hotspotSwitchAnswer"  "result" ({"result": true}) or "success"
//                       ({"success": "<text>"})
//   "directEthernet"    bool
//   "dropConnectionOnEthernetSwitch"  the switch happens, then the device
//                       drops the connection without answering
//   "picturesDirectory" text; "picturesAnswer" "object" or "string"
//   "flatpakApps"       list of application records; "flatpakAnswer"
//                       "object" or "array"
//   "installSteps"      the progress payloads an installation goes through,
//                       one per progress request; the last one repeats, or
//                       with "scripts_cycle" true they start over
//   "rustdeskActive", "rustdeskEnabled" (bool), "rustdeskId" (text),
//   "rustdeskPassword"  (what the last set-password request set),
//   "rustdeskStatusAnswer" "object" or "text", "rustdeskIdAnswer" "payload",
//                       "object" or "text"
//   "refusedPaths"      paths whose actions the device refuses, changing nothing
//   "refusedServiceOperations"  remote-support operations ("enable", "start",
//                       "stop", "disable") the device refuses likewise
//   "refusal"           what every refusal answers; default {"result": false}
#include "fakedevice.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The rename handler stores everything after this prefix as the new name, so
// "/api/info/hostname/scope2" stores "scope2", and the bare prefix stores an empty name.
const QString HostnamePrefix = QStringLiteral("/api/info/hostname/");
// Default-branch switches match records on this id, and a finished installation appends a record
// with it.
const QString ApplicationId = QStringLiteral("org.kde.kstars");

// Actions answer in this shape both when they succeed and when they turn down an argument.
FakeReply result(bool value)
{
    return FakeReply::json(QJsonObject {{QStringLiteral("result"), value}});
}

// The result is always true here, so handlers that fail answer with result(false) and not with a
// payload.
FakeReply payload(const QJsonValue &value)
{
    return FakeReply::json(
        QJsonObject {{QStringLiteral("result"), true}, {QStringLiteral("payload"), value}});
}

// Used when "installSteps" is absent: the first two steps are under way, and only the third counts
// as finished by isFinishedStep.
QJsonArray defaultInstallSteps()
{
    const auto step = [](int progress, const char *status, const char *message) {
        return QJsonObject {{QStringLiteral("progress"), progress},
                            {QStringLiteral("status"), QLatin1String(status)},
                            {QStringLiteral("message"), QLatin1String(message)}};
    };
    return {step(10, "installing", "Downloading"), step(60, "installing", "Installing"),
            step(100, "Success", "org.kde.kstars installed successfully")};
}

// Any one of three tests ends an installation: "Success" at progress 100, a message containing
// "installed successfully", or status "Error" at any progress; {"progress": 60, "status":
// "installing"} is not finished.
bool isFinishedStep(const QJsonObject &step)
{
    const QString status = step.value(QStringLiteral("status")).toString();
    return (status == QLatin1String("Success")
            && step.value(QStringLiteral("progress")).toInt() == 100)
        || step.value(QStringLiteral("message"))
               .toString()
               .contains(QLatin1String("installed successfully"))
        || status == QLatin1String("Error");
}

} // namespace

// Each "/api/service" route wraps whatever handler is registered when it is installed, so the
// order in which this and other installers run decides which handler sees a service request first.
void FakeDevice::installSettingsRoutes()
{
    // The operation test applies only to "/api/service"; both lists are compared as JSON values,
    // so entries must be strings that match exactly.
    const auto refused = [this](const RecordedRequest &request) {
        return state.value(QStringLiteral("refusedPaths")).toArray().contains(request.path)
            || (request.path == QLatin1String("/api/service")
                && state.value(QStringLiteral("refusedServiceOperations"))
                       .toArray()
                       .contains(request.json().value(QStringLiteral("operation"))));
    };
    // A "refusal" that is missing or is not an object falls back to {"result": false}.
    const auto refusal = [this] {
        return FakeReply::json(
            state.value(QStringLiteral("refusal")).toObject({{QStringLiteral("result"), false}}));
    };
    // A key that is missing or holds a non-string reads as the fallback.
    const auto text = [this](const char *key, const char *fallback) {
        return state.value(QLatin1String(key)).toString(QLatin1String(fallback));
    };

    // The rename carries the new name as the last path segment: its route is
    // added as the request arrives, before it is answered.
    const Handler rename = [this, refused, refusal](const RecordedRequest &request) {
        if (refused(request))
            return refusal();
        // The refusal check runs first, so a refused rename keeps the old "hostname".
        state.insert(QStringLiteral("hostname"), request.path.mid(HostnamePrefix.size()));
        return result(true);
    };
    // No fixed path can match a name chosen by the client, so this hook registers a route for the
    // exact path the first time it arrives. Each distinct name keeps its own route afterwards. The
    // key checked mirrors the one setRoute stores under, so repeats are not registered again.
    connect(this, &FakeDevice::requestReceived, this,
            [this, rename](const RecordedRequest &request) {
                if (request.port == ManagementPort && request.method == "POST"
                    && request.path.startsWith(HostnamePrefix)
                    && !m_routes.contains(
                        QStringLiteral("%1 POST %2").arg(ManagementPort).arg(request.path)))
                    setRoute(ManagementPort, "POST", request.path, rename);
            });

    setRoute(ManagementPort, "GET", QStringLiteral("/api/info/all_interfaces"),
             [this, text](const RecordedRequest &) {
                 // A present "interfaces" replaces both defaults, even when it is an empty list.
                 QJsonArray interfaces = state.contains(QStringLiteral("interfaces"))
                     ? state.value(QStringLiteral("interfaces")).toArray()
                     : QJsonArray {
                         QJsonObject {{QStringLiteral("interface"), QStringLiteral("eth0")},
                                      {QStringLiteral("ip"), address()}},
                         QJsonObject {{QStringLiteral("interface"), QStringLiteral("wlan0")},
                                      {QStringLiteral("ip"), QStringLiteral("10.42.0.1")}}};
                 // eth0:1 is appended after any list, including one taken from state, so a test
                 // list that already has it gets it twice.
                 if (state.value(QStringLiteral("directEthernet")).toBool())
                     interfaces.append(
                         QJsonObject {{QStringLiteral("interface"), QStringLiteral("eth0:1")},
                                      {QStringLiteral("ip"), QStringLiteral("192.168.100.1")}});
                 // Any value other than "array", including a missing one, gives the object shape.
                 if (text("interfacesAnswer", "object") == QLatin1String("array"))
                     return FakeReply::json(QJsonValue(interfaces));
                 return FakeReply::json(QJsonObject {{QStringLiteral("result"), true},
                                                     {QStringLiteral("interfaces"), interfaces}});
             });

    setRoute(ManagementPort, "GET", QStringLiteral("/api/info/storage"),
             [this](const RecordedRequest &) {
                 // A present "storage" goes out as it is, whatever its JSON type.
                 return payload(
                     state.contains(QStringLiteral("storage"))
                         ? state.value(QStringLiteral("storage"))
                         : QJsonArray {
                             QJsonArray {QStringLiteral("/dev/mmcblk0p2"), QStringLiteral("/")},
                             QJsonArray {QStringLiteral("/dev/sda1"),
                                         QStringLiteral("/media/vexaro/USB")}});
             });

    setRoute(ManagementPort, "GET", QStringLiteral("/api/system/hotspot_interface"),
             [text](const RecordedRequest &) {
                 return payload(QJsonObject {
                     {QStringLiteral("interface"), text("hotspotInterface", "wlan0")}});
             });
    // Routes exist for these two names only; a switch to any other interface finds no route.
    for (const QString &interfaceName : {QStringLiteral("wlan0"), QStringLiteral("wlan1")}) {
        setRoute(ManagementPort, "POST",
                 QStringLiteral("/api/system/hotspot_interface/") + interfaceName,
                 [this, refused, refusal, text, interfaceName](const RecordedRequest &request) {
                     if (refused(request))
                         return refusal();
                     // The new interface is stored before the answer shape is chosen, so both
                     // shapes leave the same state.
                     state.insert(QStringLiteral("hotspotInterface"), interfaceName);
                     if (text("hotspotSwitchAnswer", "result") == QLatin1String("success"))
                         return FakeReply::json(QJsonObject {
                             {QStringLiteral("success"),
                              QStringLiteral("Hotspot interface set to ") + interfaceName}});
                     return result(true);
                 });
    }

    // Switching direct Ethernet reconfigures the wired interface the request
    // came in on; a device may drop the connection before it answers.
    const QList<QPair<QString, bool>> ethernetSwitches {
        {QStringLiteral("/api/system/activate_direct_ethernet"), true},
        {QStringLiteral("/api/system/deactivate_direct_ethernet"), false},
    };
    // The init-capture copies the bool into each handler, so the activate route stores true and
    // the deactivate route stores false.
    for (const auto &[path, on] : ethernetSwitches) {
        setRoute(ManagementPort, "POST", path,
                 [this, refused, refusal, on = on](const RecordedRequest &request) {
                     if (refused(request))
                         return refusal();
                     // This value also decides whether eth0:1 appears in the interface list.
                     state.insert(QStringLiteral("directEthernet"), on);
                     return result(true);
                 });
    }
    // This hook runs on every request and does nothing unless "dropConnectionOnEthernetSwitch" is
    // set.
    connect(this, &FakeDevice::requestReceived, this,
            [this, ethernetSwitches](const RecordedRequest &request) {
                if (!state.value(QStringLiteral("dropConnectionOnEthernetSwitch")).toBool())
                    return;
                for (const auto &[path, on] : ethernetSwitches) {
                    if (request.path == path) {
                        state.insert(QStringLiteral("directEthernet"), on);
                        // The switch is stored here as well, so the new setting holds whatever the
                        // armed close does to the route's handler. The fault is armed as the
                        // request arrives, in the same way as the rename routes above.
                        setFault(path, {Fault::CloseWithoutAnswer, 0}, 1);
                    }
                }
            });

    setRoute(ManagementPort, "GET", QStringLiteral("/api/info/pictures"),
             [text](const RecordedRequest &) {
                 // With "picturesAnswer" "string" the payload is the bare path; any other value
                 // wraps it as {"directory": ...}.
                 const QString directory = text("picturesDirectory", "/home/vexaro/Pictures");
                 if (text("picturesAnswer", "object") == QLatin1String("string"))
                     return payload(directory);
                 return payload(QJsonObject {{QStringLiteral("directory"), directory}});
             });
    setRoute(ManagementPort, "POST", QStringLiteral("/api/info/pictures"),
             [this, refused, refusal](const RecordedRequest &request) {
                 // A missing or non-string "directory" reads as empty.
                 const QString directory
                     = request.json().value(QStringLiteral("directory")).toString();
                 // Refusal is checked before the emptiness test, so a refused request answers the
                 // refusal even when its directory is empty.
                 if (refused(request))
                     return refusal();
                 // An empty directory answers false and keeps the stored one.
                 if (directory.isEmpty())
                     return result(false);
                 state.insert(QStringLiteral("picturesDirectory"), directory);
                 return result(true);
             });

    // The application package: installed branches, installation, default.
    const auto apps = [this] {
        // A present "flatpakApps" is used as it is; otherwise a single active stable record is
        // returned.
        if (state.contains(QStringLiteral("flatpakApps")))
            return state.value(QStringLiteral("flatpakApps")).toArray();
        return QJsonArray {QJsonObject {{QStringLiteral("application_id"), ApplicationId},
                                        {QStringLiteral("branch"), QStringLiteral("stable")},
                                        {QStringLiteral("version"), QStringLiteral("3.6.9")},
                                        {QStringLiteral("active"), true}}};
    };
    setRoute(ManagementPort, "GET", QStringLiteral("/api/flatpak/app"),
             [apps, text](const RecordedRequest &) {
                 if (text("flatpakAnswer", "object") == QLatin1String("array"))
                     return FakeReply::json(QJsonValue(apps()));
                 return payload(apps());
             });
    setRoute(ManagementPort, "POST", QStringLiteral("/api/flatpak/app"),
             [this, refused, refusal](const RecordedRequest &request) {
                 if (refused(request))
                     return refusal();
                 // A body without "branch" yields an undefined value, and QJsonObject::insert with
                 // an undefined value removes the key. Progress then stays idle. A second install
                 // restarts at the first step with the new branch.
                 state.insert(QStringLiteral("installing"),
                              request.json().value(QStringLiteral("branch")));
                 state.insert(QStringLiteral("installStep"), 0);
                 return result(true);
             });
    setRoute(ManagementPort, "GET", QStringLiteral("/api/flatpak/app/progress"),
             [this, apps](const RecordedRequest &) {
                 // With no installation under way the answer is idle at progress 0.
                 if (!state.contains(QStringLiteral("installing")))
                     return payload(QJsonObject {{QStringLiteral("progress"), 0},
                                                 {QStringLiteral("status"), QStringLiteral("idle")},
                                                 {QStringLiteral("message"), QString()}});
                 const QJsonArray steps = state.contains(QStringLiteral("installSteps"))
                     ? state.value(QStringLiteral("installSteps")).toArray()
                     : defaultInstallSteps();
                 const int index = state.value(QStringLiteral("installStep")).toInt();
                 const int count = int(steps.size());
                 // With the default three steps, indexes 0, 1 and 2 give progress 10, 60 and 100.
                 // Without cycling, index 5 clamps to 2. With "scripts_cycle" set, index 4 gives 4
                 // % 3 = 1.
                 const int at = state.value(QStringLiteral("scripts_cycle")).toBool()
                     ? index % count
                     : qMin(index, count - 1);
                 const QJsonObject step = steps.at(at).toObject();
                 // The index advances on every request, so each poll moves one step.
                 state.insert(QStringLiteral("installStep"), index + 1);
                 if (isFinishedStep(step)) {
                     // Taking "installing" ends the installation, so the next poll answers idle
                     // until another install starts.
                     const QString branch = state.take(QStringLiteral("installing")).toString();
                     // An "Error" step records nothing.
                     if (step.value(QStringLiteral("status")).toString()
                         != QLatin1String("Error")) {
                         // The new branch is appended inactive beside the existing records, even
                         // when a record for that branch already exists. Storing the list also
                         // makes the default record explicit in state.
                         QJsonArray installed = apps();
                         installed.append(
                             QJsonObject {{QStringLiteral("application_id"), ApplicationId},
                                          {QStringLiteral("branch"), branch},
                                          {QStringLiteral("version"), QStringLiteral("3.7.0")},
                                          {QStringLiteral("active"), false}});
                         state.insert(QStringLiteral("flatpakApps"), installed);
                     }
                 }
                 return payload(step);
             });
    setRoute(ManagementPort, "PUT", QStringLiteral("/api/flatpak/default"),
             [this, refused, refusal, apps](const RecordedRequest &request) {
                 const QString branch = request.json().value(QStringLiteral("branch")).toString();
                 QJsonArray records = apps();
                 bool found = false;
                 // Exactly the records with this application id and the requested branch become
                 // active. Every other record, including records of other ids, is set inactive.
                 for (qsizetype i = 0; i < records.size(); ++i) {
                     QJsonObject record = records.at(i).toObject();
                     const bool chosen
                         = record.value(QStringLiteral("application_id")) == ApplicationId
                         && record.value(QStringLiteral("branch")).toString() == branch;
                     found = found || chosen;
                     record.insert(QStringLiteral("active"), chosen);
                     records.replace(i, record);
                 }
                 // Refusal is checked only after the list is built, but before anything is stored,
                 // so a refused request changes nothing.
                 if (refused(request))
                     return refusal();
                 // When no record matches, the answer is false and the stored list is unchanged.
                 if (!found)
                     return result(false);
                 state.insert(QStringLiteral("flatpakApps"), records);
                 return result(true);
             });

    // Remote support. "/api/service" also serves other services: those go to
    // whatever route was installed for it before this one.
    const Handler otherServices
        = m_routes.value(QStringLiteral("%1 POST /api/service").arg(ManagementPort));
    setRoute(ManagementPort, "POST", QStringLiteral("/api/service"),
             [this, refused, refusal, otherServices](const RecordedRequest &request) {
                 const QJsonObject body = request.json();
                 // Other services bypass the refusal lists and go to the earlier handler, or
                 // answer false when there is none.
                 if (body.value(QStringLiteral("service")).toString()
                     != QLatin1String("rustdesk")) {
                     if (otherServices)
                         return otherServices(request);
                     return result(false);
                 }
                 if (refused(request))
                     return refusal();
                 const QString operation = body.value(QStringLiteral("operation")).toString();
                 // An unknown or missing operation answers false and changes nothing.
                 if (operation == QLatin1String("enable"))
                     state.insert(QStringLiteral("rustdeskEnabled"), true);
                 else if (operation == QLatin1String("disable"))
                     state.insert(QStringLiteral("rustdeskEnabled"), false);
                 else if (operation == QLatin1String("start"))
                     state.insert(QStringLiteral("rustdeskActive"), true);
                 else if (operation == QLatin1String("stop"))
                     state.insert(QStringLiteral("rustdeskActive"), false);
                 else
                     return result(false);
                 return result(true);
             });
    setRoute(ManagementPort, "POST", QStringLiteral("/api/service/isactive"),
             [this, text](const RecordedRequest &request) {
                 // Any service other than "rustdesk" always reports inactive.
                 const bool active = request.json().value(QStringLiteral("service")).toString()
                         == QLatin1String("rustdesk")
                     && state.value(QStringLiteral("rustdeskActive")).toBool();
                 const QString status
                     = active ? QStringLiteral("active") : QStringLiteral("inactive");
                 // The text shape ends in a newline; any other setting gives {"status": ...}.
                 if (text("rustdeskStatusAnswer", "object") == QLatin1String("text"))
                     return FakeReply::text(status.toUtf8() + '\n');
                 return FakeReply::json(QJsonObject {{QStringLiteral("status"), status}});
             });
    setRoute(ManagementPort, "POST", QStringLiteral("/api/software/rustdesk/reset"),
             [this, refused, refusal](const RecordedRequest &request) {
                 if (refused(request))
                     return refusal();
                 // A body without "password" removes "rustdeskPassword", because inserting an
                 // undefined value deletes the key.
                 state.insert(QStringLiteral("rustdeskPassword"),
                              request.json().value(QStringLiteral("password")));
                 return result(true);
             });
    setRoute(ManagementPort, "GET", QStringLiteral("/api/software/rustdesk/id"),
             [this, text](const RecordedRequest &) {
                 // While the service is stopped, the answer is {"result": false} in every shape.
                 if (!state.value(QStringLiteral("rustdeskActive")).toBool())
                     return result(false);
                 const QString id = text("rustdeskId", "123456789");
                 const QString shape = text("rustdeskIdAnswer", "payload");
                 // Any shape other than "text" or "object" falls through to a bare payload.
                 if (shape == QLatin1String("text"))
                     return FakeReply::text(id.toUtf8());
                 if (shape == QLatin1String("object"))
                     return payload(QJsonObject {{QStringLiteral("id"), id}});
                 return payload(id);
             });
}
