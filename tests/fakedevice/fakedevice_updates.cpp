// The fake device's software-update, power and web-service routes, with the
// progress sequences they play. What they answer comes from `state`:
//   "upgradable" (bool), "delta_metadata" (object, put into the check's
//   payload as it is), "upgrade_status" (text of the start answer's
//   "upgrade"), "pending_reboot" (bool) and "delta_state" (text) of the delta
//   status;
//   "progress_script": the answers of /api/software/progress in turn, a number
//   standing for {"progress": n}, an object sent as it is; the last one
//   repeats. Starting a full or a delta update plays it from the start;
//   "regeneration_script": likewise for /generate/progress, restarted by
//   /generate;
//   "scripts_cycle" (bool): both scripts, and an installation's steps
//   (fakedevice_settings.cpp), start over after their last answer in place
//   of repeating it;
//   "delta_target" and "rollback_target" record the versions asked for.
// Tests that need another answer replace the route or inject a fault.
#include "fakedevice.h"

#include <QJsonArray>

namespace {

const QString ProgressScript = QStringLiteral("progress_script");
const QString ProgressStep = QStringLiteral("progress_step");
const QString RegenerationScript = QStringLiteral("regeneration_script");
const QString RegenerationStep = QStringLiteral("regeneration_step");

QJsonObject ok()
{
    return {{QStringLiteral("result"), true}};
}

// The next answer of a script kept in `state`, advancing its step.
QJsonObject nextStep(QJsonObject &state, const QString &scriptKey, const QString &stepKey,
                     const QJsonArray &defaultScript)
{
    const QJsonArray script
        = state.contains(scriptKey) ? state.value(scriptKey).toArray() : defaultScript;
    if (script.isEmpty())
        return {};
    const int step = state.value(stepKey).toInt(0);
    state.insert(stepKey, step + 1);
    const qsizetype at = state.value(QStringLiteral("scripts_cycle")).toBool()
        ? step % script.size()
        : qMin(step, script.size() - 1);
    const QJsonValue value = script.at(at);
    if (value.isObject())
        return value.toObject();
    return {{QStringLiteral("progress"), value}};
}

} // namespace

void FakeDevice::installUpdateRoutes()
{
    setRoute(ManagementPort, "GET", QStringLiteral("/api/software/upgradable"),
             [this](const RecordedRequest &) {
                 QJsonObject payload {{QStringLiteral("upgradable"),
                                       state.value(QStringLiteral("upgradable")).toBool(false)}};
                 if (state.contains(QStringLiteral("delta_metadata")))
                     payload.insert(QStringLiteral("delta_metadata"),
                                    state.value(QStringLiteral("delta_metadata")));
                 QJsonObject answer = ok();
                 answer.insert(QStringLiteral("payload"), payload);
                 return FakeReply::json(answer);
             });
    setRoute(ManagementPort, "GET", QStringLiteral("/api/software/upgrade"),
             [this](const RecordedRequest &) {
                 state.insert(ProgressStep, 0);
                 QJsonObject answer = ok();
                 if (state.contains(QStringLiteral("upgrade_status")))
                     answer.insert(QStringLiteral("upgrade"),
                                   state.value(QStringLiteral("upgrade_status")));
                 return FakeReply::json(answer);
             });
    setRoute(ManagementPort, "GET", QStringLiteral("/api/software/progress"),
             [this](const RecordedRequest &) {
                 return FakeReply::json(
                     nextStep(state, ProgressScript, ProgressStep, QJsonArray {10, 50, 100}));
             });

    setRoute(ManagementPort, "POST", QStringLiteral("/api/software/delta/apply"),
             [this](const RecordedRequest &request) {
                 state.insert(QStringLiteral("delta_target"),
                              request.json().value(QStringLiteral("target_version")));
                 state.insert(ProgressStep, 0);
                 return FakeReply::json(ok());
             });
    setRoute(
        ManagementPort, "GET", QStringLiteral("/api/software/delta/status"),
        [this](const RecordedRequest &) {
            QJsonObject answer = ok();
            answer.insert(
                QStringLiteral("payload"),
                QJsonObject {
                    {QStringLiteral("pending_reboot"),
                     state.value(QStringLiteral("pending_reboot")).toBool(false)},
                    {QStringLiteral("state"),
                     state.value(QStringLiteral("delta_state")).toString(QStringLiteral("idle"))},
                });
            return FakeReply::json(answer);
        });
    setRoute(ManagementPort, "POST", QStringLiteral("/api/software/delta/rollback"),
             [this](const RecordedRequest &request) {
                 state.insert(QStringLiteral("rollback_target"),
                              request.json().value(QStringLiteral("target_version")));
                 return FakeReply::json(ok());
             });

    for (const char *command : {"reboot", "shutdown", "network_reset", "factory_reset"}) {
        setRoute(
            ManagementPort, "POST", QStringLiteral("/api/system/") + QLatin1String(command),
            [this](const RecordedRequest &request) {
                // Refused as the settings' actions are, so that a refused
                // reboot can be tried by hand too.
                if (state.value(QStringLiteral("refusedPaths")).toArray().contains(request.path))
                    return FakeReply::json(state.value(QStringLiteral("refusal"))
                                               .toObject({{QStringLiteral("result"), false}}));
                return FakeReply::json(ok());
            });
    }

    setRoute(WebPort, "GET", QStringLiteral("/reset"),
             [](const RecordedRequest &) { return FakeReply::json(ok()); });
    // Other services may have a route of their own already (the key is the
    // one setRoute uses); it keeps answering for them.
    const Handler otherServices
        = m_routes.value(QStringLiteral("%1 POST /api/service").arg(ManagementPort));
    setRoute(ManagementPort, "POST", QStringLiteral("/api/service"),
             [otherServices](const RecordedRequest &request) {
                 if (request.json().value(QStringLiteral("service")).toString()
                         == QLatin1String("halvane")
                     || !otherServices)
                     return FakeReply::json(ok());
                 return otherServices(request);
             });
    setRoute(WebPort, "GET", QStringLiteral("/generate"), [this](const RecordedRequest &) {
        state.insert(RegenerationStep, 0);
        return FakeReply::json(ok());
    });
    setRoute(WebPort, "GET", QStringLiteral("/generate/progress"), [this](const RecordedRequest &) {
        const QJsonArray regeneration {
            QJsonObject {{QStringLiteral("progress"), 50},
                         {QStringLiteral("inProgress"), true},
                         {QStringLiteral("message"), QStringLiteral("Regenerating images")}},
            QJsonObject {{QStringLiteral("progress"), 100}, {QStringLiteral("inProgress"), false}},
        };
        return FakeReply::json(nextStep(state, RegenerationScript, RegenerationStep, regeneration));
    });
}
