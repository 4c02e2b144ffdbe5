// Host name and network settings against a fake device: what each query
// reports for each answer shape, renaming, the secondary addresses of a row,
// the hotspot switch, direct Ethernet and the pictures directory.
#include "common/netnsguard.h"
#include "core/timing.h"
#include "devicetestbed.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using RowCall = std::function<void(DeviceDiscovery &, int)>;
// Q_DECLARE_METATYPE lets QTest data columns and QFETCH carry the RowCall and QMetaMethod values
// that invalidRows_data stores for each row.
Q_DECLARE_METATYPE(RowCall)
Q_DECLARE_METATYPE(QMetaMethod)

namespace {

// Marks a data row that injects no fault. Other rows store int(Fault::Kind) in the same int column
// and convert it back with Fault::Kind(fault).
constexpr int NoFault = -1;

// This is the pictures directory the manager reports when the device's answer cannot be used, as
// every failure row in queryAnswers_data expects.
const QString DefaultPictures = QStringLiteral("/home/vexaro/Pictures");

// Returns a handler that answers any request with status 200, the given body and a JSON content
// type. The body is captured by value, so the handler can run after the caller's array is gone. A
// malformed body still arrives labelled as JSON.
FakeDevice::Handler rawAnswer(const QByteArray &body)
{
    return [body](const RecordedRequest &) {
        return FakeReply {200, body, "application/json"};
    };
}

// Builds the map a networkInterfacesReceived signal is expected to carry: a result flag and an
// "interfaces" list of interface/ip maps. With no entries the list is present but empty; for
// example, interfaces(false) gives {result: false, interfaces: []}, the shape every failure row
// expects.
QVariantMap interfaces(bool result, const QList<QPair<QString, QString>> &entries = {})
{
    QVariantList list;
    for (const auto &[name, ip] : entries)
        list.append(QVariantMap {{QStringLiteral("interface"), name}, {QStringLiteral("ip"), ip}});
    return {{QStringLiteral("result"), result}, {QStringLiteral("interfaces"), list}};
}

// Turns literal text into an anchored regular expression, so message columns can hold either exact
// texts or patterns. For example, "a.b" becomes "^a\.b$".
QString exactly(const QString &text)
{
    return QLatin1Char('^') + QRegularExpression::escape(text) + QLatin1Char('$');
}

// Bundles what queryAnswers needs for one query: the route the fake answers, the call that starts
// the query on row 0, and the signal its result arrives on. One test body can then serve all four
// queries.
struct Query
{
    QString path;
    std::function<void(DeviceDiscovery &)> send;
    QMetaMethod signal;
};

// Any name other than "interfaces", "storage" or "hotspot" gets the pictures query, so data rows
// must spell those three exactly.
Query queryNamed(const QString &name)
{
    if (name == QLatin1String("interfaces"))
        return {QStringLiteral("/api/info/all_interfaces"),
                [](DeviceDiscovery &m) { m.queryNetworkInterfaces(0); },
                QMetaMethod::fromSignal(&DeviceDiscovery::networkInterfacesReceived)};
    if (name == QLatin1String("storage"))
        return {QStringLiteral("/api/info/storage"),
                [](DeviceDiscovery &m) { m.queryExternalStorage(0); },
                QMetaMethod::fromSignal(&DeviceDiscovery::externalStorageReceived)};
    if (name == QLatin1String("hotspot"))
        return {QStringLiteral("/api/system/hotspot_interface"),
                [](DeviceDiscovery &m) { m.queryHotspotInterface(0); },
                QMetaMethod::fromSignal(&DeviceDiscovery::hotspotInterfaceReceived)};
    return {QStringLiteral("/api/info/pictures"),
            [](DeviceDiscovery &m) { m.queryPicturesDirectory(0); },
            QMetaMethod::fromSignal(&DeviceDiscovery::picturesDirectoryReceived)};
}

} // namespace

class tst_DeviceNetwork : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test function and every data row, so each one starts with the scaled
    // timing even if an earlier test changed it. cleanupTestCase restores the scale of 1.0 for
    // whatever runs afterwards.
    void init() { Timing::setScale(TestScale); }
    void cleanupTestCase() { Timing::setScale(1.0); }

    void queryAnswers_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonObject>("state"); // merged into the fake's state
        QTest::addColumn<QByteArray>("body"); // null: the fake's own route
        QTest::addColumn<int>("fault");
        QTest::addColumn<QVariant>("expected");

        // A default-constructed QByteArray is null, which queryAnswers reads as "keep the fake's
        // own route". A row that wants an empty body needs a non-null empty array instead.
        const QByteArray own;
        // This is the fake device's address in these tests; the fake also reports it as eth0's
        // address in its own interfaces answer.
        const QString lo = QStringLiteral("127.0.0.2");

        // Network interfaces: the failure map on every failure.
        QTest::newRow("interfaces: fake, object shape")
            << "interfaces" << QJsonObject() << own << NoFault
            << QVariant(interfaces(true, {{"eth0", lo}, {"wlan0", "10.42.0.1"}}));
        // The fake can answer either with an object carrying the list or with a bare array, and
        // both shapes must give the same map.
        QTest::newRow("interfaces: fake, bare array")
            << "interfaces" << QJsonObject {{"interfacesAnswer", "array"}} << own << NoFault
            << QVariant(interfaces(true, {{"eth0", lo}, {"wlan0", "10.42.0.1"}}));
        QTest::newRow("interfaces: empty array")
            << "interfaces" << QJsonObject() << QByteArray("[]") << NoFault
            << QVariant(interfaces(true));
        // Entries are kept even when unusable. A non-string ip becomes "", a missing interface
        // name becomes "", and a non-object entry (7) becomes an entry with both fields empty, so
        // three entries in give three entries out.
        QTest::newRow("interfaces: odd entries")
            << "interfaces" << QJsonObject()
            << QByteArray(R"([{"interface":"eth0","ip":5},{"ip":null},7])") << NoFault
            << QVariant(interfaces(true, {{"eth0", ""}, {"", ""}, {"", ""}}));
        // A result flag without a list and a list under result false both count as failure and
        // give the empty failure map.
        QTest::newRow("interfaces: result true, no list")
            << "interfaces" << QJsonObject() << QByteArray(R"({"result":true})") << NoFault
            << QVariant(interfaces(false));
        QTest::newRow("interfaces: result false with a list")
            << "interfaces" << QJsonObject()
            << QByteArray(R"({"result":false,"interfaces":[{"interface":"eth0","ip":"1.2.3.4"}]})")
            << NoFault << QVariant(interfaces(false));
        // A body that is not JSON and an HTTP 500 also give the failure map, with the same address
        // in the signal.
        QTest::newRow("interfaces: not JSON") << "interfaces" << QJsonObject() << own
                                              << int(Fault::NonJson) << QVariant(interfaces(false));
        QTest::newRow("interfaces: HTTP 500")
            << "interfaces" << QJsonObject() << own << int(Fault::HttpStatus)
            << QVariant(interfaces(false));

        // External storage: only removable media mounts; empty on failure.
        QTest::newRow("storage: fake") << "storage" << QJsonObject() << own << NoFault
                                       << QVariant(QStringList {"/media/vexaro/USB"});
        // Storage keeps only the second element of each payload row that starts with a
        // removable-media prefix. From this payload, "/mnt/Z" is dropped for its prefix, ["d"] for
        // having no second element, and "f" for not being an array. "/media/vexaroLonger" is kept
        // because the prefix is matched without a following slash.
        QTest::newRow("storage: filtered rows")
            << "storage" << QJsonObject()
            << QByteArray(
                   R"({"result":true,"payload":[["a","/media/vexaro/X"],["b","/run/media/u/Y"],)"
                   R"(["c","/mnt/Z"],["d"],["e","/media/vexaroLonger"],"f"]})")
            << NoFault
            << QVariant(QStringList {"/media/vexaro/X", "/run/media/u/Y", "/media/vexaroLonger"});
        // Result false, a missing payload, a bare array and a connection closed without an answer
        // all give an empty list.
        QTest::newRow("storage: result false")
            << "storage" << QJsonObject()
            << QByteArray(R"({"result":false,"payload":[["a","/media/vexaro/X"]]})") << NoFault
            << QVariant(QStringList());
        QTest::newRow("storage: no payload")
            << "storage" << QJsonObject() << QByteArray(R"({"result":true})") << NoFault
            << QVariant(QStringList());
        QTest::newRow("storage: array")
            << "storage" << QJsonObject() << QByteArray("[]") << NoFault << QVariant(QStringList());
        QTest::newRow("storage: closed")
            << "storage" << QJsonObject() << own << int(Fault::CloseWithoutAnswer)
            << QVariant(QStringList());

        // Hotspot interface: the internal Wi-Fi unless the device names another.
        QTest::newRow("hotspot: wlan0")
            << "hotspot" << QJsonObject() << own << NoFault << QVariant(true);
        // True means the hotspot runs on wlan0, and a named wlan1 gives false. Answers that parse
        // but hold no interface inside a payload object also give false. Result false, a non-JSON
        // body and HTTP 500 fall back to true.
        QTest::newRow("hotspot: wlan1") << "hotspot" << QJsonObject {{"hotspotInterface", "wlan1"}}
                                        << own << NoFault << QVariant(false);
        QTest::newRow("hotspot: payload without interface")
            << "hotspot" << QJsonObject() << QByteArray(R"({"result":true,"payload":{}})")
            << NoFault << QVariant(false);
        QTest::newRow("hotspot: payload a string")
            << "hotspot" << QJsonObject() << QByteArray(R"({"result":true,"payload":"wlan0"})")
            << NoFault << QVariant(false);
        QTest::newRow("hotspot: result false")
            << "hotspot" << QJsonObject()
            << QByteArray(R"({"result":false,"payload":{"interface":"wlan1"}})") << NoFault
            << QVariant(true);
        QTest::newRow("hotspot: not JSON")
            << "hotspot" << QJsonObject() << own << int(Fault::NonJson) << QVariant(true);
        QTest::newRow("hotspot: HTTP 500")
            << "hotspot" << QJsonObject() << own << int(Fault::HttpStatus) << QVariant(true);

        // Pictures directory: the default on every failure.
        QTest::newRow("pictures: fake, object shape")
            << "pictures" << QJsonObject {{"picturesDirectory", "/data/pics"}} << own << NoFault
            << QVariant(QStringLiteral("/data/pics"));
        // The fake can answer with the directory inside an object or as a bare string. An empty
        // string, a number, result false or an array instead of an object each give
        // DefaultPictures.
        QTest::newRow("pictures: fake, string shape")
            << "pictures"
            << QJsonObject {{"picturesDirectory", "/data/pics"}, {"picturesAnswer", "string"}}
            << own << NoFault << QVariant(QStringLiteral("/data/pics"));
        QTest::newRow("pictures: empty string")
            << "pictures" << QJsonObject() << QByteArray(R"({"result":true,"payload":""})")
            << NoFault << QVariant(DefaultPictures);
        QTest::newRow("pictures: payload a number")
            << "pictures" << QJsonObject() << QByteArray(R"({"result":true,"payload":3})")
            << NoFault << QVariant(DefaultPictures);
        QTest::newRow("pictures: result false")
            << "pictures" << QJsonObject() << QByteArray(R"({"result":false,"payload":"/x"})")
            << NoFault << QVariant(DefaultPictures);
        QTest::newRow("pictures: array") << "pictures" << QJsonObject() << QByteArray(R"(["/x"])")
                                         << NoFault << QVariant(DefaultPictures);
        QTest::newRow("pictures: HTTP 500") << "pictures" << QJsonObject() << own
                                            << int(Fault::HttpStatus) << QVariant(DefaultPictures);
    }

    // Each row starts a fresh fake, merges the row's state into it, optionally replaces the
    // route's answer and injects a fault. It then checks that exactly one result signal arrives,
    // carrying the fake's address and the expected value. Queries report only through their
    // signal, so the status line must stay as it was.
    void queryAnswers()
    {
        QFETCH(QString, query);
        QFETCH(QJsonObject, state);
        QFETCH(QByteArray, body);
        QFETCH(int, fault);
        QFETCH(QVariant, expected);

        const Query q = queryNamed(query);
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        if (!body.isNull())
            fake->setRoute(FakeDevice::ManagementPort, "GET", q.path, rawAnswer(body));
        // The fault is tied to this query's path, so only this request fails.
        if (fault != NoFault)
            fake->setFault(q.path, {Fault::Kind(fault), 500});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        const QString statusBefore = manager.statusText();

        QSignalSpy received(&manager, q.signal);
        q.send(manager);
        QVERIFY(received.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toString(), fake->address());
        QCOMPARE(received.at(0).at(1), expected);
        QCOMPARE(manager.statusText(), statusBefore);

        // Qt sends a GET again once when the connection closes unanswered.
        const QList<RecordedRequest> sent = fake->requestsTo(q.path);
        // Only the first recorded request is checked, because a second GET may follow it.
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.at(0).method, QByteArray("GET"));
        // A GET carries no body, so it must have no Content-Type header.
        QVERIFY(!sent.at(0).hasHeader("Content-Type"));
        // Polls until the manager holds no unfinished reply, so the manager and the fake are not
        // destroyed with a request still in flight.
        QTRY_VERIFY(allRepliesDone(manager));
    }

    void secondaryAddresses()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setValue(QStringLiteral("interfaces"),
                       QJsonArray {
                           QJsonObject {{"interface", "eth0"}, {"ip", fake->address()}},
                           QJsonObject {{"interface", "wlan0"}, {"ip", "10.42.0.1"}},
                           QJsonObject {{"interface", "wlan1"}, {"ip", "0.0.0.0"}},
                           QJsonObject {{"interface", "usb0"}, {"ip", "10.42.0.1"}},
                           QJsonObject {{"interface", "eth1"}, {"ip", QJsonValue()}},
                       });
        fake->setValue(QStringLiteral("directEthernet"), true);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy changed(&manager, &DeviceDiscovery::dataChanged);
        QSignalSpy received(&manager, &DeviceDiscovery::networkInterfacesReceived);
        const auto secondary = [&] {
            return manager.data(manager.index(0, 0), DeviceDiscovery::SecondaryIpsRole)
                .toStringList();
        };

        manager.queryNetworkInterfaces(0);
        QVERIFY(received.wait(5000));
        // The map keeps every entry; the row takes each usable address once.
        QCOMPARE(received.at(0).at(1).toMap().value("interfaces").toList().size(), 6);
        QCOMPARE(secondary(), QStringList({"10.42.0.1", "192.168.100.1"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
                 QList<int> {DeviceDiscovery::SecondaryIpsRole});

        // A failed answer leaves the row alone.
        fake->setRoute(FakeDevice::ManagementPort, "GET",
                       QStringLiteral("/api/info/all_interfaces"),
                       rawAnswer(R"({"result":false})"));
        manager.queryNetworkInterfaces(0);
        QVERIFY(received.wait(5000));
        QCOMPARE(secondary(), QStringList({"10.42.0.1", "192.168.100.1"}));
        QCOMPARE(changed.count(), 1);

        // An answer without usable addresses empties the list, and says so.
        fake->setRoute(FakeDevice::ManagementPort, "GET",
                       QStringLiteral("/api/info/all_interfaces"),
                       rawAnswer(R"([{"interface":"wlan0","ip":"0.0.0.0"}])"));
        manager.queryNetworkInterfaces(0);
        QVERIFY(received.wait(5000));
        QVERIFY(secondary().isEmpty());
        // The list went from two addresses to none, so a second dataChanged follows. The failed
        // answer before it caused none.
        QCOMPARE(changed.count(), 2);
    }

    // A list as long as the cap on an answer allows costs the row only its
    // first entries, each address taken once.
    void longInterfaceList()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        QJsonArray entries {QJsonObject {{"ip", fake->address()}}};
        // Entry 0 is the fake's own address, and entry i gets 10.1.0.(i % 7). So i = 1 to 6 give
        // .1 to .6, i = 7 gives .0, and only repeats follow. The answer map is cut to 32 entries,
        // and the row ends with the seven distinct addresses in first-seen order, without its own
        // address.
        for (int i = 1; i < 100000; ++i)
            entries.append(QJsonObject {{"ip", QStringLiteral("10.1.0.%1").arg(i % 7)}});
        fake->setValue(QStringLiteral("interfaces"), entries);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy received(&manager, &DeviceDiscovery::networkInterfacesReceived);

        manager.queryNetworkInterfaces(0);
        // The much larger answer gets a 10 s wait instead of the 5 s used elsewhere.
        QVERIFY(received.wait(10000));
        const QVariantMap answer = received.at(0).at(1).toMap();
        QCOMPARE(answer.value("result").toBool(), true);
        QCOMPARE(answer.value("interfaces").toList().size(), 32);
        QCOMPARE(
            manager.data(manager.index(0, 0), DeviceDiscovery::SecondaryIpsRole).toStringList(),
            QStringList({"10.1.0.1", "10.1.0.2", "10.1.0.3", "10.1.0.4", "10.1.0.5", "10.1.0.6",
                         "10.1.0.0"}));
    }

    // Names are checked before anything is sent. Blanks anywhere are removed, and what remains
    // must be 1 to 63 ASCII letters, digits and hyphens, neither starting nor ending with a
    // hyphen. Messages are patterns, either from exactly() or written as regular expressions.
    void rename_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("sentPath"); // null: nothing may be sent
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a pattern

        const QString lo = QStringLiteral("127.0.0.2");
        const QString format = exactly(
            "Invalid hostname format. Use only letters, numbers, and hyphens. Cannot start or "
            "end with a hyphen.");
        // "a", 61 hyphens and "z" make 63 characters, the longest accepted name, and show that
        // hyphens are allowed inside. name64 is one character over.
        const QString name63 = QStringLiteral("a") + QString(61, QLatin1Char('-')) + 'z';
        const QString name64 = QString(64, QLatin1Char('b'));

        QTest::newRow("valid") << "vexaro-west2" << QJsonObject() << NoFault
                               << QByteArray("/api/info/hostname/vexaro-west2") << true
                               << exactly("Hostname successfully updated to 'vexaro-west2' for "
                                          "device 127.0.0.2");
        QTest::newRow("one character")
            << "x" << QJsonObject() << NoFault << QByteArray("/api/info/hostname/x") << true
            << exactly("Hostname successfully updated to 'x' for "
                       "device 127.0.0.2");
        // A hostname loses every blank, inner ones included, so "  new \t name " becomes
        // "newname", unlike a pictures path, where inner runs of blanks collapse to one space.
        QTest::newRow("blanks around and inside are dropped")
            << "  new \t name " << QJsonObject() << NoFault
            << QByteArray("/api/info/hostname/newname") << true
            << exactly("Hostname successfully updated to 'newname' for device 127.0.0.2");
        QTest::newRow("63 characters")
            << name63 << QJsonObject() << NoFault << ("/api/info/hostname/" + name63.toLatin1())
            << true << "^Hostname successfully updated";
        QTest::newRow("64 characters")
            << name64 << QJsonObject() << NoFault << QByteArray() << false
            << exactly("Hostname is too long. Maximum length is 63 characters.");
        QTest::newRow("blank only") << " \t " << QJsonObject() << NoFault << QByteArray() << false
                                    << exactly("Hostname cannot be empty");
        // Each of these breaks the format rule differently: a leading or trailing hyphen, a
        // character outside letters, digits and hyphens, percent-encoded text, or a non-ASCII
        // letter.
        for (const char *bad : {"-lead", "trail-", "under_score", "dot.ted", "sl/ash", "q?x",
                                "%2e%2e", "ümlaut", "a#b"})
            QTest::newRow(qPrintable(QStringLiteral("refused: ") + bad))
                << QString::fromUtf8(bad) << QJsonObject() << NoFault << QByteArray() << false
                << format;
        // The fake answers result false on paths listed in refusedPaths, and the manager reports
        // that as a refusal with this fixed wording.
        QTest::newRow("device refuses")
            << "other" << QJsonObject {{"refusedPaths", QJsonArray {"/api/info/hostname/other"}}}
            << NoFault << QByteArray("/api/info/hostname/other") << false
            << exactly("Failed to update hostname for 127.0.0.2: Server returned result=false");
        QTest::newRow("HTTP 500")
            << "other" << QJsonObject() << int(Fault::HttpStatus)
            << QByteArray("/api/info/hostname/other") << false
            << "^Failed to update hostname for 127\\.0\\.0\\.2: Network error "
               "- .+ \\(HTTP 500\\)$";
        QTest::newRow("not JSON") << "other" << QJsonObject() << int(Fault::NonJson)
                                  << QByteArray("/api/info/hostname/other") << false
                                  << "^Failed to update hostname for 127\\.0\\.0\\.2: Invalid "
                                     "JSON response - ";
    }

    // A refused name emits hostnameUpdated before updateDeviceHostname returns, so its count is
    // checked without waiting. An accepted name first sets an "Updating hostname" status line,
    // reports later, and leaves its final message on the status line.
    void rename()
    {
        QFETCH(QString, input);
        QFETCH(QJsonObject, state);
        QFETCH(int, fault);
        QFETCH(QByteArray, sentPath);
        QFETCH(bool, success);
        QFETCH(QString, message);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        if (fault != NoFault)
            fake->setFault(QString::fromLatin1(sentPath), {Fault::Kind(fault), 500});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        const QString statusBefore = manager.statusText();
        QSignalSpy updated(&manager, &DeviceDiscovery::hostnameUpdated);

        manager.updateDeviceHostname(0, input);
        if (sentPath.isNull()) {
            // Refused before anything is sent.
            QCOMPARE(updated.count(), 1);
            QCOMPARE(DeviceDiscoveryProbe::pendingRequests(manager), 0);
            QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
            QCOMPARE(manager.statusText(), statusBefore);
        } else {
            QVERIFY(manager.statusText().startsWith(
                QStringLiteral("Updating hostname for 127.0.0.2 to ")));
            QVERIFY(updated.wait(5000));
        }
        const QList<QVariant> result = updated.at(0);
        QCOMPARE(result.at(0).toString(), fake->address());
        QCOMPARE(result.at(1).toBool(), success);
        const QString text = result.at(2).toString();
        QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
        if (sentPath.isNull()) {
            QVERIFY(fake->requests().isEmpty());
            return;
        }
        QCOMPARE(manager.statusText(), text);

        const QList<RecordedRequest> sent = fake->requests();
        // The new name travels in the path of a POST that has a JSON content type and an empty
        // body.
        QCOMPARE(sent.at(0).method, QByteArray("POST"));
        QCOMPARE(sent.at(0).rawPath, sentPath);
        QCOMPARE(sent.at(0).header("Content-Type"), QByteArray("application/json"));
        QVERIFY(sent.at(0).body.isEmpty());
        if (success) {
            // Verification brings the device's new name into its row.
            const QString newName = QString::fromLatin1(sentPath.mid(19));
            // QTRY_COMPARE polls because the row only takes the new name after a later
            // verification of the device.
            QTRY_COMPARE(
                manager.data(manager.index(0, 0), DeviceDiscovery::HostnameRole).toString(),
                newName);
        }
        QTRY_VERIFY(allRepliesDone(manager));
    }

    // Rows built with op are operations that report through a signal carrying address, success and
    // message. Rows built with q are queries, which on a bad index only log the warning text
    // followed by a space and the index.
    void invalidRows_data()
    {
        QTest::addColumn<RowCall>("call");
        QTest::addColumn<QMetaMethod>("signal"); // invalid: a query, which only warns
        QTest::addColumn<QString>("warning");

        const auto op = [](const char *name, RowCall call, QMetaMethod signal) {
            QTest::newRow(name) << call << signal << QString();
        };
        const auto q = [](const char *name, RowCall call, const char *warning) {
            QTest::newRow(name) << call << QMetaMethod() << QString::fromLatin1(warning);
        };
        op(
            "rename", [](DeviceDiscovery &m, int i) { m.updateDeviceHostname(i, "name"); },
            QMetaMethod::fromSignal(&DeviceDiscovery::hostnameUpdated));
        op(
            "hotspot switch", [](DeviceDiscovery &m, int i) { m.updateHotspotInterface(i, false); },
            QMetaMethod::fromSignal(&DeviceDiscovery::hotspotInterfaceUpdated));
        op(
            "direct Ethernet on", [](DeviceDiscovery &m, int i) { m.activateDirectEthernet(i); },
            QMetaMethod::fromSignal(&DeviceDiscovery::ethernetActivationCompleted));
        op(
            "direct Ethernet off", [](DeviceDiscovery &m, int i) { m.deactivateDirectEthernet(i); },
            QMetaMethod::fromSignal(&DeviceDiscovery::ethernetDeactivationCompleted));
        op(
            "pictures change",
            [](DeviceDiscovery &m, int i) { m.updatePicturesDirectory(i, "/x"); },
            QMetaMethod::fromSignal(&DeviceDiscovery::picturesDirectoryUpdated));
        q(
            "interfaces", [](DeviceDiscovery &m, int i) { m.queryNetworkInterfaces(i); },
            "Invalid device index for network interfaces query:");
        q(
            "storage", [](DeviceDiscovery &m, int i) { m.queryExternalStorage(i); },
            "Invalid device index for external storage query:");
        q(
            "hotspot", [](DeviceDiscovery &m, int i) { m.queryHotspotInterface(i); },
            "Invalid device index for hotspot interface query:");
        q(
            "pictures", [](DeviceDiscovery &m, int i) { m.queryPicturesDirectory(i); },
            "Invalid device index for pictures directory query:");
    }

    // With one row listed, -1 and 1 are both out of range. QTest::ignoreMessage makes the expected
    // warning required as well as silenced, so a query that logs nothing fails the test.
    void invalidRows()
    {
        QFETCH(RowCall, call);
        QFETCH(QMetaMethod, signal);
        QFETCH(QString, warning);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        for (const int index : {-1, 1}) {
            if (!signal.isValid()) {
                QTest::ignoreMessage(
                    QtWarningMsg, qPrintable(warning + QLatin1Char(' ') + QString::number(index)));
                call(manager, index);
                continue;
            }
            // Operations report the bad index at once, with an empty address, false and the fixed
            // message "Invalid device index".
            QSignalSpy result(&manager, signal);
            call(manager, index);
            QCOMPARE(result.count(), 1);
            QCOMPARE(result.at(0).at(0).toString(), QString());
            QCOMPARE(result.at(0).at(1).toBool(), false);
            QCOMPARE(result.at(0).at(2).toString(), QStringLiteral("Invalid device index"));
        }
        // No reply may be created and no request may reach the fake for any bad index.
        QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        QVERIFY(fake->requests().isEmpty());
    }

    // useInternalWifi chooses the path: true posts to .../wlan0 and false to .../wlan1. An answer
    // succeeds when result is true or success is truthy. A non-empty string or true succeeds;
    // false, "" or result false alone fails.
    void hotspotSwitch_data()
    {
        QTest::addColumn<bool>("useInternalWifi");
        QTest::addColumn<QByteArray>("body"); // null: the fake's own route
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a pattern

        const QString done = exactly("Hotspot interface updated successfully. Verifying...");
        const QString failed = exactly("Failed to update hotspot interface");
        QTest::newRow("result true") << false << QByteArray() << NoFault << true << done;
        QTest::newRow("success text")
            << true << QByteArray(R"({"success":"switched"})") << NoFault << true << done;
        QTest::newRow("success true")
            << true << QByteArray(R"({"result":false,"success":true})") << NoFault << true << done;
        QTest::newRow("success false") << true << QByteArray(R"({"result":false,"success":false})")
                                       << NoFault << false << failed;
        QTest::newRow("success empty")
            << true << QByteArray(R"({"success":""})") << NoFault << false << failed;
        QTest::newRow("result false")
            << true << QByteArray(R"({"result":false})") << NoFault << false << failed;
        // A body that is not a JSON object, whether not JSON at all or an array, gives "Invalid
        // response from server". An HTTP error gives "Network error:" followed by the error text.
        QTest::newRow("not JSON") << true << QByteArray() << int(Fault::NonJson) << false
                                  << exactly("Invalid response from server");
        QTest::newRow("array") << true << QByteArray("[true]") << NoFault << false
                               << exactly("Invalid response from server");
        QTest::newRow("HTTP 500") << true << QByteArray() << int(Fault::HttpStatus) << false
                                  << "^Network error: .+";
    }

    // The status line is set synchronously before any reply, so it can be compared right after the
    // call returns.
    void hotspotSwitch()
    {
        QFETCH(bool, useInternalWifi);
        QFETCH(QByteArray, body);
        QFETCH(int, fault);
        QFETCH(bool, success);
        QFETCH(QString, message);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        const QString path = QStringLiteral("/api/system/hotspot_interface/")
            + (useInternalWifi ? "wlan0" : "wlan1");
        if (!body.isNull())
            fake->setRoute(FakeDevice::ManagementPort, "POST", path, rawAnswer(body));
        if (fault != NoFault)
            fake->setFault(path, {Fault::Kind(fault), 500});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy updated(&manager, &DeviceDiscovery::hotspotInterfaceUpdated);
        QSignalSpy hotspot(&manager, &DeviceDiscovery::hotspotInterfaceReceived);
        QSignalSpy interfacesReceived(&manager, &DeviceDiscovery::networkInterfacesReceived);

        manager.updateHotspotInterface(0, useInternalWifi);
        const QString sending = QStringLiteral("Updating hotspot interface for 127.0.0.2...");
        QCOMPARE(manager.statusText(), sending);
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.at(0).at(0).toString(), fake->address());
        QCOMPARE(updated.at(0).at(1).toBool(), success);
        const QString text = updated.at(0).at(2).toString();
        QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
        // A switch that went through is shown once the device has been read
        // again; a failed one ends with its failure on the status line.
        QCOMPARE(manager.statusText(), success ? sending : namedOutcome(fake->address(), text));

        // The switch is a POST with no Content-Type header and with the manager's User-Agent
        // header.
        const RecordedRequest sent = fake->requestsTo(path).at(0);
        QCOMPARE(sent.method, QByteArray("POST"));
        QVERIFY(!sent.hasHeader("Content-Type"));
        QCOMPARE(sent.header("User-Agent"), QByteArray("Vexaro-Discovery/1.0"));

        // On success the manager verifies by reading the hotspot interface and the network
        // interfaces once each. When the fake's own route handled the switch, the re-read hotspot
        // value matches the requested one. On failure neither GET is sent, which the request
        // counts below confirm.
        if (success) {
            // Verified by asking again for both.
            QTRY_COMPARE(hotspot.count(), 1);
            QTRY_COMPARE(interfacesReceived.count(), 1);
            if (body.isNull())
                QCOMPARE(hotspot.at(0).at(1).toBool(), useInternalWifi);
        }
        QTRY_VERIFY(allRepliesDone(manager));
        QCOMPARE(fake->requestsTo(QStringLiteral("/api/system/hotspot_interface")).size(),
                 success ? 1 : 0);
        QCOMPARE(fake->requestsTo(QStringLiteral("/api/info/all_interfaces")).size(),
                 success ? 1 : 0);
    }

    // The "off" rows that are not about dropping start with direct Ethernet on, so there is
    // something to switch off. With dropConnectionOnEthernetSwitch the switch request gets no
    // answer, which the manager reports as a network error.
    void directEthernet_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message"); // a pattern

        const QJsonObject none;
        const QJsonObject dropping {{"dropConnectionOnEthernetSwitch", true}};
        const QJsonArray refusedPaths {"/api/system/activate_direct_ethernet",
                                       "/api/system/deactivate_direct_ethernet"};
        QTest::newRow("on") << true << none << NoFault << true
                            << exactly("Direct ethernet activated successfully for device "
                                       "127.0.0.2.");
        QTest::newRow("off") << false << QJsonObject {{"directEthernet", true}} << NoFault << true
                             << exactly("Direct ethernet deactivated successfully for device "
                                        "127.0.0.2.");
        QTest::newRow("on, connection dropped")
            << true << dropping << NoFault << false
            << "^Failed to activate direct ethernet for 127\\.0\\.0\\.2: Network error - .+$";
        QTest::newRow("off, connection dropped")
            << false << dropping << NoFault << false
            << "^Failed to deactivate direct ethernet for 127\\.0\\.0\\.2: Network error - .+$";
        QTest::newRow("on, refused")
            << true << QJsonObject {{"refusedPaths", refusedPaths}} << NoFault << false
            << exactly("Failed to activate direct ethernet for 127.0.0.2: Server returned "
                       "result=false");
        QTest::newRow("off, HTTP 500")
            << false << none << int(Fault::HttpStatus) << false
            << "^Failed to deactivate direct ethernet for 127\\.0\\.0\\.2: Network error - .+ "
               "\\(HTTP 500\\)$";
        QTest::newRow("on, not JSON") << true << none << int(Fault::NonJson) << false
                                      << "^Failed to activate direct ethernet for 127\\.0\\.0\\.2: "
                                         "Invalid JSON response - ";
    }

    // Activation and deactivation each set a status line before sending and end with their
    // completion message on it. Both are POSTs with a JSON content type.
    void directEthernet()
    {
        QFETCH(bool, on);
        QFETCH(QJsonObject, state);
        QFETCH(int, fault);
        QFETCH(bool, success);
        QFETCH(QString, message);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        const QString path = on ? QStringLiteral("/api/system/activate_direct_ethernet")
                                : QStringLiteral("/api/system/deactivate_direct_ethernet");
        if (fault != NoFault)
            fake->setFault(path, {Fault::Kind(fault), 500});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy completed(&manager,
                             on ? &DeviceDiscovery::ethernetActivationCompleted
                                : &DeviceDiscovery::ethernetDeactivationCompleted);

        if (on)
            manager.activateDirectEthernet(0);
        else
            manager.deactivateDirectEthernet(0);
        QCOMPARE(manager.statusText(),
                 QStringLiteral("%1 direct ethernet for device 127.0.0.2...")
                     .arg(on ? "Activating" : "Deactivating"));
        QVERIFY(completed.wait(5000));
        QCOMPARE(completed.at(0).at(0).toString(), fake->address());
        QCOMPARE(completed.at(0).at(1).toBool(), success);
        const QString text = completed.at(0).at(2).toString();
        QVERIFY2(QRegularExpression(message).match(text).hasMatch(), qPrintable(text));
        QCOMPARE(manager.statusText(), text);
        const RecordedRequest sent = fake->requestsTo(path).at(0);
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));

        // Although the call reported failure, the fake did switch. Its interfaces include eth0:1
        // exactly when direct Ethernet is now on, and a fresh query shows this.
        if (state.contains("dropConnectionOnEthernetSwitch")) {
            // The switch happened although the answer never came: the
            // interfaces tell.
            QSignalSpy received(&manager, &DeviceDiscovery::networkInterfacesReceived);
            manager.queryNetworkInterfaces(0);
            QVERIFY(received.wait(5000));
            const QVariantList entries
                = received.at(0).at(1).toMap().value(QStringLiteral("interfaces")).toList();
            bool direct = false;
            for (const QVariant &entry : entries)
                direct = direct || entry.toMap().value("interface") == QLatin1String("eth0:1");
            QCOMPARE(direct, on);
        }
        QTRY_VERIFY(allRepliesDone(manager));
    }

    // Pictures paths are simplified: leading and trailing blanks are removed and inner runs
    // collapse to one space. A %1 in the path must reach both the request and the message
    // unchanged rather than be filled in as a placeholder.
    void picturesDirectoryChange_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("sent"); // null: nothing may be sent
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");

        QTest::newRow("blanks are simplified")
            << "  /mnt/my   pictures  " << QJsonObject() << "/mnt/my pictures" << true
            << "Pictures directory successfully updated to '/mnt/my pictures' for device "
               "127.0.0.2 . Make sure to reboot the system to monitor the directory.";
        QTest::newRow("%1 in the path stays")
            << "/data/%1/%2" << QJsonObject() << "/data/%1/%2" << true
            << "Pictures directory successfully updated to "
               "'/data/%1/%2' for device 127.0.0.2 . Make sure "
               "to reboot the system to monitor the directory.";
        // Blank-only input is refused before sending, with the signal emitted synchronously.
        QTest::newRow("blank only")
            << " \n " << QJsonObject() << QString() << false << "Directory path cannot be empty";
        QTest::newRow("refused")
            << "/x" << QJsonObject {{"refusedPaths", QJsonArray {"/api/info/pictures"}}} << "/x"
            << false
            << "Failed to update pictures directory for 127.0.0.2: Server returned result=false";
    }

    // The new directory goes in an indented JSON body {"directory": path}, as
    // QJsonDocument::toJson(Indented) produces it, and must match that byte for byte.
    void picturesDirectoryChange()
    {
        QFETCH(QString, input);
        QFETCH(QJsonObject, state);
        QFETCH(QString, sent);
        QFETCH(bool, success);
        QFETCH(QString, message);

        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        for (auto it = state.constBegin(); it != state.constEnd(); ++it)
            fake->setValue(it.key(), it.value());
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy updated(&manager, &DeviceDiscovery::picturesDirectoryUpdated);

        manager.updatePicturesDirectory(0, input);
        // Refused input emits picturesDirectoryUpdated before the call returns and creates no
        // reply.
        if (sent.isNull()) {
            QCOMPARE(updated.count(), 1);
            QVERIFY(DeviceDiscoveryProbe::replies(manager).isEmpty());
        } else {
            QCOMPARE(
                manager.statusText(),
                QStringLiteral("Updating pictures directory for 127.0.0.2 to %1...").arg(sent));
            QVERIFY(updated.wait(5000));
            QCOMPARE(manager.statusText(), message);
            const RecordedRequest request = fake->requestsTo("/api/info/pictures").at(0);
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(
                request.body,
                QJsonDocument(QJsonObject {{"directory", sent}}).toJson(QJsonDocument::Indented));
        }
        QCOMPARE(updated.at(0).at(0).toString(), fake->address());
        QCOMPARE(updated.at(0).at(1).toBool(), success);
        QCOMPARE(updated.at(0).at(2).toString(), message);
        QTRY_VERIFY(allRepliesDone(manager));
    }

    // All nine calls are still in flight when checked, each with one abort timer running.
    // QList<int>(9, 10000) requires every timer's interval to be the shipped 10000 ms. The last
    // line puts the test scale back for the rest of the run.
    void shippedIntervals()
    {
        auto fake = startSilentDevice();
        QVERIFY(fake);
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        manager.updateDeviceHostname(0, QStringLiteral("renamed"));
        manager.queryNetworkInterfaces(0);
        manager.queryExternalStorage(0);
        manager.queryHotspotInterface(0);
        manager.updateHotspotInterface(0, false);
        manager.activateDirectEthernet(0);
        manager.deactivateDirectEthernet(0);
        manager.queryPicturesDirectory(0);
        manager.updatePicturesDirectory(0, QStringLiteral("/x"));
        QCOMPARE(runningAbortIntervals(manager), QList<int>(9, 10000));
        Timing::setScale(TestScale);
    }

    // NeverAnswer leaves the request open until the manager's abort timer fires. The timeout is
    // reported in the same "Network error - ..." form as other network failures, and the message
    // names 10 s even though the scaled abort fires within the 5000 ms wait.
    void timeoutIsANetworkError()
    {
        auto fake = startFakeDevice(1);
        QVERIFY(fake);
        fake->setFault(QStringLiteral("/api/info/pictures"), {Fault::NeverAnswer, 0});
        DeviceDiscovery manager;
        DeviceDiscoveryProbe::addRow(manager, listedDevice(*fake));
        QSignalSpy updated(&manager, &DeviceDiscovery::picturesDirectoryUpdated);
        manager.updatePicturesDirectory(0, QStringLiteral("/x"));
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.at(0).at(2).toString(),
                 QStringLiteral("Failed to update pictures directory for 127.0.0.2: Network error "
                                "- The device did not answer within 10 s"));
    }
};

// As in the list model test, the Q_OBJECT class is defined in this .cpp file, so the moc include
// below is needed.
VEXARO_NETNS_TEST_MAIN(tst_DeviceNetwork)
#include "tst_devicenetwork.moc"
