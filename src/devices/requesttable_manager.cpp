// The device manager's requests, each under the name "manager." and its
// DeviceRequest's tag, with the bounds its branch reads the answer within.
// Its answers are read as the manager's parser always read them: a bare
// value at the top is unreadable (AnswerBounds::bareValues false). The bounds
// follow what the window shows or keeps of each:
//   - an identity value, a version, a name, an id or a state is drawn on one
//     line: 255 characters hold every real one. An identity value longer
//     than 255 bytes is refused by its branch, and one cut here is still
//     longer;
//   - a device's message, which a card or the status line shows, is a
//     sentence or a paragraph: 2,000 characters;
//   - a change line of an update offer: 500 characters, 50 lines, as the
//     card showed them before;
//   - a mount path goes back to the device as the pictures folder picked:
//     it is kept whole, as the device wrote it. The pictures folder the
//     device names keeps 4,096 characters: more than any path the device's
//     file system can hold (PATH_MAX, 4,096 bytes with its end), so every
//     real one comes through whole;
//   - a list is cut to what its page or row takes: 32 network interfaces,
//     20 mounts, 64 application records; an object to the keys its branch
//     reads (named first) and a few more.
// Every object a branch reads keeps the keys the entry names first, so that
// keys a device adds beside them cannot push them out. Where a branch reads
// a text (the sample holds one), a list or an object is none. A reading
// keeps in all the default budget (AnswerBudget: 256 lists and objects,
// 4,096 items, 256 Ki characters), which holds the largest real answer of
// any branch (64 application records, 32 interfaces, 20 mounts, 50 change
// lines) several times over; the status poll keeps no more, however many
// devices answer it.
#include "requesttable.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

constexpr int Line = 255;
constexpr int Message = 2000;
constexpr int ChangeLine = 500;
constexpr int Path = 4096;
// Lists and objects no rule names: an answer's top object holds a few keys.
constexpr int Items = 16;

constexpr int MaxChangelogLines = 50;
constexpr int MaxInterfaces = 32;
constexpr int MaxMounts = 20;
constexpr int MaxApplicationRecords = 64;

// The interfaces the settings page shows, each by its name: kept first, so
// that a device listing hundreds of others still shows its own three.
std::unique_ptr<AnswerChoice> namedInterfacesFirst(const QJsonObject &, qsizetype max)
{
    static const QStringList shown {QStringLiteral("eth0"), QStringLiteral("eth0:1"),
                                    QStringLiteral("wlan0"), QStringLiteral("wlan1")};
    return wantedFirst(max, false, [](const QJsonValue &entry) {
        return shown.contains(entry.toObject().value(QStringLiteral("interface")).toString());
    });
}

// The rows [device, mount path] of removable media, the only ones the
// pictures folder may be set to; counts them.
std::unique_ptr<AnswerChoice> removableMountsFirst(const QJsonObject &, qsizetype max)
{
    return wantedFirst(max, true, [](const QJsonValue &row) {
        return isRemovableMount(row.toArray().at(1).toString());
    });
}

// The astronomy application's records first, in the device's order: the
// release channel is read from them alone.
std::unique_ptr<AnswerChoice> applicationRecordsFirst(const QJsonObject &, qsizetype max)
{
    return wantedFirst(max, false, [](const QJsonValue &record) {
        return record.toObject().value(QStringLiteral("application_id")).toString()
            == AstronomyApplicationId;
    });
}

class Entries
{
public:
    // An entry whose answer's top object, and its "payload", keep `keys`
    // first; `rules` come before those two.
    RequestEntry &add(const char *tag, const QByteArray &method, const QString &path,
                      RequestEntry::Answers answers, const QStringList &keys,
                      const QByteArray &sample, const QList<AnswerRule> &rules = {})
    {
        RequestEntry entry;
        entry.name = QStringLiteral("manager.") + QLatin1String(tag);
        entry.side = RequestEntry::Side::Manager;
        entry.method = method;
        entry.path = path;
        entry.answers = answers;
        entry.bounds.items = Items;
        entry.bounds.text = Line;
        entry.bounds.rules = rules;
        entry.bounds.rules << AnswerRule::at(QString()).namedKeysFirst()
                           << AnswerRule::at(QStringLiteral("/payload")).namedKeysFirst();
        entry.namedKeys = keys;
        entry.sample = sample;
        m_entries.append(entry);
        return m_entries.last();
    }

    QList<RequestEntry> take() { return std::move(m_entries); }

private:
    QList<RequestEntry> m_entries;
};

constexpr auto Each = RequestEntry::Answers::Each;
constexpr auto LatestOnly = RequestEntry::Answers::LatestOnly;

AnswerRule at(const char *pointer)
{
    return AnswerRule::at(QLatin1String(pointer));
}

// A request whose answer says yes or no, in "result" or "success", and why
// not in "message".
void addAction(Entries &entries, const char *tag, const QByteArray &method, const QString &path,
               quint16 port = 8624)
{
    entries
        .add(tag, method, path, Each,
             {QStringLiteral("result"), QStringLiteral("success"), QStringLiteral("message")},
             R"({"result": true, "message": "Done"})",
             {at("/message").text(Message), at("/success").text(Message)})
        .port
        = port;
}

void addIdentity(Entries &entries, const char *tag, const QString &path, const char *key,
                 const QByteArray &sample)
{
    entries.add(tag, "GET", path, LatestOnly, {QStringLiteral("result"), QLatin1String(key)},
                sample);
}

QList<RequestEntry> makeManagerEntries()
{
    Entries entries;

    // Verification and the status polls: the identity values.
    addIdentity(entries, "hostname", QStringLiteral("/api/info/hostname"), "hostname",
                R"({"result": true, "hostname": "vexaro-1"})");
    addIdentity(entries, "version", QStringLiteral("/api/info/version"), "version",
                R"({"result": true, "version": "2.4.1"})");
    addIdentity(entries, "model", QStringLiteral("/api/info/model"), "model",
                R"({"result": true, "model": "Vexaro S1"})");
    addIdentity(entries, "machine_id", QStringLiteral("/api/info/machine-id"), "machine_id",
                R"({"result": true, "machine_id": "machine-0001"})");
    addIdentity(entries, "status_check", QStringLiteral("/api/info/hostname"), "hostname",
                R"({"result": true, "hostname": "vexaro-1"})");

    // Software updates. The offer card shows the change log's first lines
    // and counts the others.
    entries.add("software_upgradable_check", "GET",
                QStringLiteral("/api/software/upgradable?force_check=true"), LatestOnly,
                {QStringLiteral("result"), QStringLiteral("payload"), QStringLiteral("upgradable"),
                 QStringLiteral("delta_metadata"), QStringLiteral("available"),
                 QStringLiteral("current_version"), QStringLiteral("target_version"),
                 QStringLiteral("size_mb"), QStringLiteral("release_title"),
                 QStringLiteral("release_date"), QStringLiteral("changelog")},
                R"({"result": true, "payload": {"upgradable": true, "delta_metadata": {
                    "available": true, "current_version": "2.4.1", "target_version": "2.5.0",
                    "size_mb": 120.5, "release_title": "Spring release",
                    "release_date": "2024-04-01",
                    "changelog": ["Faster focusing", "New camera drivers"]}}})",
                {at("/payload/delta_metadata/changelog").items(MaxChangelogLines).text(ChangeLine),
                 at("/payload/delta_metadata").namedKeysFirst()});
    entries.add("software_upgrade", "GET", QStringLiteral("/api/software/upgrade"), Each,
                {QStringLiteral("result"), QStringLiteral("upgrade")},
                R"({"result": true, "upgrade": "started"})");
    const QStringList progressKeys {QStringLiteral("progress"), QStringLiteral("result"),
                                    QStringLiteral("success"), QStringLiteral("payload"),
                                    QStringLiteral("message")};
    const QByteArray progressSample
        = R"({"result": true, "progress": 40, "payload": {"message": "Installing"}})";
    const QList<AnswerRule> progressRules {at("/message").text(Message),
                                           at("/payload/message").text(Message)};
    entries.add("software_progress", "GET", QStringLiteral("/api/software/progress"), LatestOnly,
                progressKeys, progressSample, progressRules);
    entries.add("delta_progress", "GET", QStringLiteral("/api/software/progress"), LatestOnly,
                progressKeys, progressSample, progressRules);
    entries.add("delta_apply", "POST", QStringLiteral("/api/software/delta/apply"), Each,
                {QStringLiteral("result"), QStringLiteral("message"), QStringLiteral("error"),
                 QStringLiteral("payload")},
                R"({"result": true, "message": "Delta update started",
                    "payload": {"message": "Downloading", "error": "None"}})",
                {at("/message").text(Message), at("/error").text(Message),
                 at("/payload/message").text(Message), at("/payload/error").text(Message)});
    entries.add("delta_status", "GET", QStringLiteral("/api/software/delta/status"), LatestOnly,
                {QStringLiteral("result"), QStringLiteral("payload"),
                 QStringLiteral("pending_reboot"), QStringLiteral("state")},
                R"({"result": true, "payload": {"pending_reboot": true, "state": "applied"}})");
    entries.add("rollback_apply", "POST", QStringLiteral("/api/software/delta/rollback"), Each,
                {QStringLiteral("result"), QStringLiteral("message")},
                R"({"result": true, "message": "Rollback staged"})",
                {at("/message").text(Message)});

    // Host name and network settings.
    addAction(entries, "update_hostname", "POST", QStringLiteral("/api/info/hostname/*"));
    RequestEntry &interfaces = entries.add(
        "get_network_interfaces", "GET", QStringLiteral("/api/info/all_interfaces"), LatestOnly,
        {QStringLiteral("result"), QStringLiteral("interfaces"), QStringLiteral("interface"),
         QStringLiteral("ip")},
        R"({"result": true, "interfaces": [{"interface": "eth0", "ip": "192.168.1.20"},
                    {"interface": "wlan0", "ip": "10.42.0.1"}]})",
        {at("").items(MaxInterfaces).chosenBy(namedInterfacesFirst).namedKeysFirst(),
         at("/interfaces").items(MaxInterfaces).chosenBy(namedInterfacesFirst),
         at("/*").namedKeysFirst(), at("/interfaces/*").namedKeysFirst()});
    // A bare list of interfaces holds them one step nearer the top.
    interfaces.bounds.texts = {QStringLiteral("/*/interface"), QStringLiteral("/*/ip")};
    entries.add("get_external_storage", "GET", QStringLiteral("/api/info/storage"), LatestOnly,
                {QStringLiteral("result"), QStringLiteral("payload")},
                R"({"result": true, "payload": [["/dev/sda1", "/media/vexaro/USB"],
                    ["/dev/mmcblk0p2", "/"]]})",
                {at("/payload").items(MaxMounts).chosenBy(removableMountsFirst),
                 at("/payload/*/1").whole()});
    entries.add("get_hotspot_interface", "GET", QStringLiteral("/api/system/hotspot_interface"),
                LatestOnly,
                {QStringLiteral("result"), QStringLiteral("payload"), QStringLiteral("interface")},
                R"({"result": true, "payload": {"interface": "wlan0"}})");
    addAction(entries, "update_hotspot_interface", "POST",
              QStringLiteral("/api/system/hotspot_interface/*"));
    addAction(entries, "activate_direct_ethernet", "POST",
              QStringLiteral("/api/system/activate_direct_ethernet"));
    addAction(entries, "deactivate_direct_ethernet", "POST",
              QStringLiteral("/api/system/deactivate_direct_ethernet"));
    entries.add("get_pictures_directory", "GET", QStringLiteral("/api/info/pictures"), LatestOnly,
                {QStringLiteral("result"), QStringLiteral("payload"), QStringLiteral("directory")},
                R"({"result": true, "payload": {"directory": "/home/vexaro/Pictures"}})",
                {at("/payload").text(Path).namedKeysFirst()});
    addAction(entries, "update_pictures_directory", "POST", QStringLiteral("/api/info/pictures"));

    // The release channel of the astronomy application.
    const QStringList recordKeys {
        QStringLiteral("result"), QStringLiteral("payload"), QStringLiteral("application_id"),
        QStringLiteral("branch"), QStringLiteral("version"), QStringLiteral("current_version"),
        QStringLiteral("active")};
    const QByteArray recordsSample
        = R"({"result": true, "payload": [{"application_id": "org.kde.kstars",
              "branch": "stable", "version": "3.6.9", "active": true}]})";
    const QList<AnswerRule> recordRules {
        at("").items(MaxApplicationRecords).chosenBy(applicationRecordsFirst).namedKeysFirst(),
        at("/payload").items(MaxApplicationRecords).chosenBy(applicationRecordsFirst),
        at("/*").namedKeysFirst(),
        at("/payload/*").namedKeysFirst(),
    };
    // A bare list of records holds them one step nearer the top.
    const QStringList recordTexts {QStringLiteral("/*/application_id"), QStringLiteral("/*/branch"),
                                   QStringLiteral("/*/version"),
                                   QStringLiteral("/*/current_version")};
    for (const auto &[tag, answers] :
         {std::pair {"get_release_type", LatestOnly}, {"check_before_release_update", Each}}) {
        RequestEntry &records = entries.add(tag, "GET", QStringLiteral("/api/flatpak/app"), answers,
                                            recordKeys, recordsSample, recordRules);
        records.bounds.texts = recordTexts;
    }
    addAction(entries, "install_flatpak_app", "POST", QStringLiteral("/api/flatpak/app"));
    entries.add("flatpak_progress", "GET", QStringLiteral("/api/flatpak/app/progress"), LatestOnly,
                {QStringLiteral("result"), QStringLiteral("payload"), QStringLiteral("progress"),
                 QStringLiteral("status"), QStringLiteral("message")},
                R"({"result": true, "payload": {"progress": 60, "status": "installing",
                    "message": "Installing"}})",
                {at("/payload/message").text(Message)});
    addAction(entries, "update_release_type", "PUT", QStringLiteral("/api/flatpak/default"));

    // Remote support. An id or a state may also come as plain text
    // (DeviceAnswer::plainText).
    entries.add("remote_support_status", "POST", QStringLiteral("/api/service/isactive"),
                LatestOnly, {QStringLiteral("status")}, R"({"status": "active"})");
    const QStringList idKeys {QStringLiteral("result"), QStringLiteral("payload"),
                              QStringLiteral("id")};
    const QByteArray idSample = R"({"result": true, "payload": {"id": "123456789"}})";
    entries.add("remote_support_get_id", "GET", QStringLiteral("/api/software/rustdesk/id"),
                LatestOnly, idKeys, idSample);
    entries.add("remote_support_fetch_id", "GET", QStringLiteral("/api/software/rustdesk/id"), Each,
                idKeys, idSample);
    for (const char *step : {"remote_support_enable", "remote_support_start", "remote_support_stop",
                             "remote_support_disable"})
        addAction(entries, step, "POST", QStringLiteral("/api/service"));
    addAction(entries, "remote_support_set_password", "POST",
              QStringLiteral("/api/software/rustdesk/reset"));

    // Power and resets.
    addAction(entries, "reboot", "POST", QStringLiteral("/api/system/reboot"));
    addAction(entries, "shutdown", "POST", QStringLiteral("/api/system/shutdown"));
    addAction(entries, "network_reset", "POST", QStringLiteral("/api/system/network_reset"));
    addAction(entries, "factory_reset", "POST", QStringLiteral("/api/system/factory_reset"));

    // The web-service reset's chain, on the web service's port but for the
    // restart.
    addAction(entries, "halvane_reset_phase0", "GET", QStringLiteral("/reset"), 3000);
    addAction(entries, "halvane_reset_phase1", "POST", QStringLiteral("/api/service"));
    addAction(entries, "halvane_reset_phase2", "GET", QStringLiteral("/generate"), 3000);
    entries
        .add("halvane_regeneration_progress", "GET", QStringLiteral("/generate/progress"),
             LatestOnly,
             {QStringLiteral("progress"), QStringLiteral("message"), QStringLiteral("inProgress"),
              QStringLiteral("result"), QStringLiteral("success")},
             R"({"progress": 50, "inProgress": true, "message": "Regenerating images"})",
             {at("/message").text(Message)})
        .port
        = 3000;

    return entries.take();
}

} // namespace

const QString AstronomyApplicationId = QStringLiteral("org.kde.kstars");

bool isRemovableMount(const QString &path)
{
    return path.startsWith(QLatin1String("/media/vexaro"))
        || path.startsWith(QLatin1String("/run/media"));
}

const QList<RequestEntry> &managerRequestEntries()
{
    static const QList<RequestEntry> entries = withSampleFields(makeManagerEntries());
    return entries;
}
