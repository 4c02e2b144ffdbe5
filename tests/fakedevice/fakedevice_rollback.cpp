// The fake device's kept system versions and their change logs. What they
// answer comes from `state`:
//   "subvolumes": the subvolume names (any JSON); without it the device keeps
//   its running version and two older ones, "@system-2.3.0" and
//   "@system-2.2.0", beside "@home";
//   "active_version": the running version as sent (any JSON); without it the
//   device's "version";
//   "changelogs": the map from version to change-log entry; without it one
//   entry for each default version;
//   "changelogs_shape": "bare" sends the map on its own, anything else wraps
//   it as {"result": true, "payload": map}.
// Tests that need another answer replace the route or inject a fault.
#include "fakedevice.h"

#include <QJsonArray>

namespace {

QJsonObject changelogEntry(const QString &title, const QString &date, const QStringList &changes)
{
    return {
        {QStringLiteral("release_title"), title},
        {QStringLiteral("release_date"), date},
        {QStringLiteral("changelog"), QJsonArray::fromStringList(changes)},
    };
}

} // namespace

void FakeDevice::installRollbackRoutes()
{
    setRoute(ManagementPort, "GET", QStringLiteral("/api/software/delta/subvolumes"),
             [this](const RecordedRequest &) {
                 const QString running = state.value(QStringLiteral("version")).toString();
                 const QJsonValue subvolumes = state.contains(QStringLiteral("subvolumes"))
                     ? state.value(QStringLiteral("subvolumes"))
                     : QJsonArray {QStringLiteral("@home"), QStringLiteral("@system-") + running,
                                   QStringLiteral("@system-2.3.0"),
                                   QStringLiteral("@system-2.2.0")};
                 const QJsonValue active = state.contains(QStringLiteral("active_version"))
                     ? state.value(QStringLiteral("active_version"))
                     : QJsonValue(running);
                 return FakeReply::json(QJsonObject {
                     {QStringLiteral("result"), true},
                     {QStringLiteral("payload"),
                      QJsonObject {{QStringLiteral("subvolumes"), subvolumes},
                                   {QStringLiteral("active_version"), active}}},
                 });
             });

    setRoute(ManagementPort, "GET", QStringLiteral("/api/software/delta/changelogs"),
             [this](const RecordedRequest &) {
                 QJsonObject changelogs = state.value(QStringLiteral("changelogs")).toObject();
                 if (!state.contains(QStringLiteral("changelogs"))) {
                     const QString running = state.value(QStringLiteral("version")).toString();
                     changelogs.insert(running,
                                       changelogEntry(QStringLiteral("Release ") + running,
                                                      QStringLiteral("2025-03-02"),
                                                      {QStringLiteral("Faster plate solving"),
                                                       QStringLiteral("New **focus** assistant")}));
                     changelogs.insert(QStringLiteral("2.3.0"),
                                       changelogEntry(QStringLiteral("Winter release"),
                                                      QStringLiteral("2024-12-10"),
                                                      {QStringLiteral("Guiding calibration fix")}));
                     changelogs.insert(QStringLiteral("2.2.0"),
                                       changelogEntry(QStringLiteral("Autumn release"),
                                                      QStringLiteral("2024-09-15"),
                                                      {QStringLiteral("Hotspot on 5 GHz")}));
                 }
                 if (state.value(QStringLiteral("changelogs_shape")).toString()
                     == QLatin1String("bare"))
                     return FakeReply::json(changelogs);
                 return FakeReply::json(QJsonObject {{QStringLiteral("result"), true},
                                                     {QStringLiteral("payload"), changelogs}});
             });
}
