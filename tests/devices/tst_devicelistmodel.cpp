// The device manager as a list model: roles, display text, removal and the
// row-change contract, under QAbstractItemModelTester.
#include "common/netnsguard.h"
#include "devices/devicediscovery.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds one device record for the tests. Version "1.0" and model "M1" are fixed so the role
// checks can compare against those literals. A record is online and not local unless the caller
// says otherwise.
VexaroDevice record(const QString &ip, const QString &hostname, const QString &machineId,
                    bool online = true, bool local = false)
{
    VexaroDevice device;
    device.setIpAddress(ip);
    device.setHostname(hostname);
    device.setVersion(QStringLiteral("1.0"));
    device.setModel(QStringLiteral("M1"));
    device.setMachineId(machineId);
    device.setIsOnline(online);
    device.setIsLocal(local);
    return device;
}

} // namespace

// The tests reach into the manager's internals, addOrUpdateDevice and m_devices, to set up rows
// directly instead of waiting for verification.
class tst_DeviceListModel : public QObject
{
    Q_OBJECT

private:
    // Rows reach the list only through verification; the tests add them through
    // the same private step verification ends in.
    static void add(DeviceDiscovery &manager, const VexaroDevice &device)
    {
        manager.addOrUpdateDevice(device);
    }
    // Marks an existing row as local by editing the stored record in place, outside the add path.
    // The row must be a valid index into m_devices, since nothing here checks it.
    static void setLocal(DeviceDiscovery &manager, int row)
    {
        manager.m_devices[row].setIsLocal(true);
    }

private slots:
    // QAbstractItemModelTester checks the model's structure on construction and again on every
    // later model signal. A test that creates one therefore also fails on any inconsistent insert,
    // remove or change notification.
    void emptyModel()
    {
        DeviceDiscovery manager;
        QAbstractItemModelTester tester(&manager);
        QCOMPARE(manager.rowCount(), 0);
        QCOMPARE(manager.deviceCount(), 0);
        // On an empty model, index(0, 0) is invalid. Both that index and a default QModelIndex
        // must give an invalid QVariant rather than a default value.
        QVERIFY(!manager.data(manager.index(0, 0), DeviceDiscovery::IpAddressRole).isValid());
        QVERIFY(!manager.data(QModelIndex(), Qt::DisplayRole).isValid());
    }

    // The status text is "Local" whenever the local flag is set, whatever the online flag says.
    // Only non-local rows show "Online" or "Offline".
    void roleValues_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("status");
        QTest::newRow("offline") << false << false << QStringLiteral("Offline");
        QTest::newRow("online") << true << false << QStringLiteral("Online");
        QTest::newRow("local offline") << false << true << QStringLiteral("Local");
        QTest::newRow("local online") << true << true << QStringLiteral("Local");
    }

    void roleValues()
    {
        QFETCH(bool, online);
        QFETCH(bool, local);
        QFETCH(QString, status);

        DeviceDiscovery manager;
        QAbstractItemModelTester tester(&manager);
        add(manager,
            record(QStringLiteral("10.0.0.5"), QStringLiteral("observatory"), QStringLiteral("m1"),
                   online, local));
        const QModelIndex row = manager.index(0, 0);
        QCOMPARE(manager.data(row, Qt::DisplayRole).toString(),
                 QStringLiteral("observatory (10.0.0.5)"));
        QCOMPARE(manager.data(row, DeviceDiscovery::IpAddressRole).toString(),
                 QStringLiteral("10.0.0.5"));
        QCOMPARE(manager.data(row, DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("observatory"));
        QCOMPARE(manager.data(row, DeviceDiscovery::VersionRole).toString(), QStringLiteral("1.0"));
        QCOMPARE(manager.data(row, DeviceDiscovery::ModelRole).toString(), QStringLiteral("M1"));
        QCOMPARE(manager.data(row, DeviceDiscovery::IsOnlineRole), QVariant(online));
        QCOMPARE(manager.data(row, DeviceDiscovery::IsLocalRole), QVariant(local));
        QCOMPARE(manager.data(row, DeviceDiscovery::StatusTextRole).toString(), status);
        // For a row that has no secondary addresses, the secondary address role answers with a
        // valid, empty list, unlike a role the model does not know.
        const QVariant secondary = manager.data(row, DeviceDiscovery::SecondaryIpsRole);
        QVERIFY(secondary.isValid());
        QCOMPARE(secondary.toStringList(), QStringList());
        // Qt::UserRole is 256, one below the first custom role, and 266 is one past the last, so
        // both ends of the role range are checked.
        QVERIFY(!manager.data(row, Qt::UserRole).isValid());
        QCOMPARE(manager.data(row, DeviceDiscovery::SecondaryIpsLeftOutRole), QVariant(0));
        QVERIFY(!manager.data(row, DeviceDiscovery::SecondaryIpsLeftOutRole + 1).isValid());
        // Only one row exists, so row 1 gives an invalid index and no data.
        QVERIFY(!manager.data(manager.index(1, 0), DeviceDiscovery::IpAddressRole).isValid());
    }

    // The custom roles run from Qt::UserRole + 1 (257) to 265 in declaration order. Views that
    // look roles up by name depend on these exact names, so reordering or renaming the enum breaks
    // them.
    void roleNamesAreTheNineRoles()
    {
        DeviceDiscovery manager;
        const QHash<int, QByteArray> names = manager.roleNames();
        const QHash<int, QByteArray> expected {
            {257, "ipAddress"},
            {258, "hostname"},
            {259, "version"},
            {260, "model"},
            {261, "isOnline"},
            {262, "isLocal"},
            {263, "statusText"},
            {264, "secondaryIpAddresses"},
            {265, "secondaryIpsLeftOut"},
        };
        QCOMPARE(names, expected);
        QCOMPARE(int(DeviceDiscovery::IpAddressRole), 257);
        QCOMPARE(int(DeviceDiscovery::SecondaryIpsRole), 264);
        QCOMPARE(int(DeviceDiscovery::SecondaryIpsLeftOutRole), 265);
    }

    // Each append must emit rowsInserted, then deviceCountChanged, then deviceAdded with the new
    // address, so a slot on deviceAdded already sees the row and the new count. The second
    // record's machine id "Unknown" matches nothing, so it is appended as well.
    void appendFollowsTheRowContract()
    {
        DeviceDiscovery manager;
        QAbstractItemModelTester tester(&manager);
        QStringList order;
        connect(&manager, &QAbstractItemModel::rowsInserted, this,
                [&] { order << QStringLiteral("inserted"); });
        connect(&manager, &DeviceDiscovery::deviceCountChanged, this,
                [&] { order << QStringLiteral("count"); });
        connect(&manager, &DeviceDiscovery::deviceAdded, this,
                [&](const QString &ip) { order << QStringLiteral("added ") + ip; });
        add(manager, record(QStringLiteral("10.0.0.5"), QStringLiteral("a"), QStringLiteral("m1")));
        add(manager,
            record(QStringLiteral("10.0.0.6"), QStringLiteral("b"), QStringLiteral("Unknown")));
        QCOMPARE(order,
                 (QStringList {QStringLiteral("inserted"), QStringLiteral("count"),
                               QStringLiteral("added 10.0.0.5"), QStringLiteral("inserted"),
                               QStringLiteral("count"), QStringLiteral("added 10.0.0.6")}));
        QCOMPARE(manager.deviceCount(), 2);
    }

    void updateMatchesByMachineIdOrAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<int>("updatedRow"); // -1: appended
        QTest::newRow("same machine id, new address")
            << QStringLiteral("10.0.0.9") << QStringLiteral("m2") << 1;
        QTest::newRow("same address, other machine id")
            << QStringLiteral("10.0.0.5") << QStringLiteral("zz") << 0;
        QTest::newRow("Unknown machine id never matches")
            << QStringLiteral("10.0.0.9") << QStringLiteral("Unknown") << -1;
        QTest::newRow("empty machine id never matches")
            << QStringLiteral("10.0.0.9") << QString() << -1;
        QTest::newRow("machine id in another case")
            << QStringLiteral("10.0.0.9") << QStringLiteral("M2") << -1;
    }

    void updateMatchesByMachineIdOrAddress()
    {
        QFETCH(QString, ip);
        QFETCH(QString, machineId);
        QFETCH(int, updatedRow);

        DeviceDiscovery manager;
        QAbstractItemModelTester tester(&manager);
        add(manager, record(QStringLiteral("10.0.0.5"), QStringLiteral("a"), QStringLiteral("m1")));
        add(manager, record(QStringLiteral("10.0.0.6"), QStringLiteral("b"), QStringLiteral("m2")));
        // Row 1 gets a secondary address and goes offline so the update shows what the incoming
        // record replaces (the online flag) and what it keeps (the secondary list and the listed
        // address).
        manager.m_devices[1].addSecondaryIp(QStringLiteral("10.0.1.6"));
        manager.m_devices[1].setIsOnline(false);

        QSignalSpy added(&manager, &DeviceDiscovery::deviceAdded);
        QSignalSpy changed(&manager, &QAbstractItemModel::dataChanged);
        add(manager, record(ip, QStringLiteral("renamed"), machineId));

        // An appended record emits deviceAdded and no dataChanged. An update emits exactly one
        // dataChanged, no deviceAdded, and the count stays at 2.
        if (updatedRow < 0) {
            QCOMPARE(manager.deviceCount(), 3);
            QCOMPARE(added.count(), 1);
            QCOMPARE(changed.count(), 0);
            return;
        }
        QCOMPARE(manager.deviceCount(), 2);
        QCOMPARE(added.count(), 0);
        QCOMPARE(changed.count(), 1);
        const QModelIndex row = manager.index(updatedRow, 0);
        // The change covers only the updated row, as both top-left and bottom-right. Its role list
        // is empty, which in Qt means any role may have changed.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), row);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), row);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>());
        QCOMPARE(manager.data(row, DeviceDiscovery::HostnameRole).toString(),
                 QStringLiteral("renamed"));
        QCOMPARE(manager.data(row, DeviceDiscovery::IsOnlineRole).toBool(), true);
        // The row keeps the address it was listed under, and its own secondary addresses.
        const QString keptIp
            = updatedRow == 0 ? QStringLiteral("10.0.0.5") : QStringLiteral("10.0.0.6");
        QCOMPARE(manager.data(row, DeviceDiscovery::IpAddressRole).toString(), keptIp);
        if (updatedRow == 1)
            QCOMPARE(manager.data(row, DeviceDiscovery::SecondaryIpsRole).toStringList(),
                     QStringList {QStringLiteral("10.0.1.6")});
    }

    // An index below zero and an index equal to the row count (1 with one row) are both out of
    // range.
    void removeOutOfRangeChangesNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("-1") << -1;
        QTest::newRow("count") << 1;
    }

    void removeOutOfRangeChangesNothing()
    {
        QFETCH(int, row);
        DeviceDiscovery manager;
        add(manager, record(QStringLiteral("10.0.0.5"), QStringLiteral("a"), QStringLiteral("m1")));
        const QString status = manager.statusText();
        QSignalSpy statusSpy(&manager, &DeviceDiscovery::statusTextChanged);
        QSignalSpy countSpy(&manager, &DeviceDiscovery::deviceCountChanged);
        // An out-of-range removal returns without touching the row or the status line, and emits
        // no count or status signal.
        manager.removeDevice(row);
        QCOMPARE(manager.deviceCount(), 1);
        QCOMPARE(manager.statusText(), status);
        QCOMPARE(statusSpy.count(), 0);
        QCOMPARE(countSpy.count(), 0);
    }

    // Removal emits rowsRemoved, then deviceCountChanged, then deviceRemoved with the removed
    // row's address. The status line names that address, and the remaining row moves up to index
    // 0.
    void removeTakesTheRow()
    {
        DeviceDiscovery manager;
        QAbstractItemModelTester tester(&manager);
        add(manager, record(QStringLiteral("10.0.0.5"), QStringLiteral("a"), QStringLiteral("m1")));
        add(manager, record(QStringLiteral("10.0.0.6"), QStringLiteral("b"), QStringLiteral("m2")));
        QStringList order;
        connect(&manager, &QAbstractItemModel::rowsRemoved, this,
                [&] { order << QStringLiteral("removed rows"); });
        connect(&manager, &DeviceDiscovery::deviceCountChanged, this,
                [&] { order << QStringLiteral("count"); });
        connect(&manager, &DeviceDiscovery::deviceRemoved, this,
                [&](const QString &ip) { order << QStringLiteral("removed ") + ip; });
        manager.removeDevice(0);
        QCOMPARE(order,
                 (QStringList {QStringLiteral("removed rows"), QStringLiteral("count"),
                               QStringLiteral("removed 10.0.0.5")}));
        QCOMPARE(manager.statusText(), QStringLiteral("Device 10.0.0.5 removed"));
        QCOMPARE(manager.data(manager.index(0, 0), DeviceDiscovery::IpAddressRole).toString(),
                 QStringLiteral("10.0.0.6"));
    }

    // A row with the local flag set is kept: there is no deviceRemoved, the count stays at 1, and
    // the status line reports the refusal instead.
    void localDeviceIsNotRemoved()
    {
        DeviceDiscovery manager;
        add(manager, record(QStringLiteral("10.0.0.5"), QStringLiteral("a"), QStringLiteral("m1")));
        setLocal(manager, 0);
        QSignalSpy removed(&manager, &DeviceDiscovery::deviceRemoved);
        manager.removeDevice(0);
        QCOMPARE(manager.deviceCount(), 1);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(manager.statusText(), QStringLiteral("Cannot remove local device"));
    }
};

// The test class declares Q_OBJECT inside this .cpp file, so the moc output included below is
// required for it to build.
VEXARO_NETNS_TEST_MAIN(tst_DeviceListModel)
#include "tst_devicelistmodel.moc"
