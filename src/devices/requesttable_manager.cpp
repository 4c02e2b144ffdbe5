// The device manager's requests, each under the name its DeviceRequest
// gives ("manager.interfaces"), with the bounds its branch reads the answer
// within. Its answers are read as the manager's parser always read them: a
// bare value at the top is unreadable (AnswerBounds::bareValues false).
//
// An entry, for example:
//     RequestEntry interfaces;
//     interfaces.name = QStringLiteral("manager.interfaces");
//     interfaces.side = RequestEntry::Side::Manager;
//     interfaces.path = QStringLiteral("/api/info/all_interfaces");
//     interfaces.bounds.items = 20;
//     interfaces.bounds.rules = {AnswerRule::at(QStringLiteral("/interfaces")).items(32)};
//     interfaces.sample = R"({"result": true, "interfaces": [{"interface": "eth0",
//         "ip": "192.168.1.20"}]})";
//     entries.append(interfaces);
#include "requesttable.h"

namespace {

QList<RequestEntry> makeManagerEntries()
{
    QList<RequestEntry> entries;
    return entries;
}

} // namespace

const QList<RequestEntry> &managerRequestEntries()
{
    static const QList<RequestEntry> entries = withSampleFields(makeManagerEntries());
    return entries;
}
