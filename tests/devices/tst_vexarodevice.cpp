/*
 * Tests a device record that carries Qt change signals and a parent yet can be copied and
 * assigned: its defaults, setters that signal only on a real change, the rules for secondary
 * addresses, copying, and which signals assignment fires. SignalLog puts a spy on every signal the
 * record's own class declares, so a test can assert on the complete, alphabetically ordered set of
 * signals that fired, catching extra ones as well as missing ones. makeDevice gives a fully
 * populated source for the copy and assignment tests.
 */
#include "devices/vexarodevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Every change signal of a record, in declaration order, counted.
struct SignalLog
{
    // Starting at methodOffset() skips the methods of the base classes, so QObject's own signals
    // such as destroyed are not watched. The "2" prefix is the marker the SIGNAL() macro puts
    // before a signature, which the string form of the QSignalSpy constructor requires.
    explicit SignalLog(VexaroDevice *device)
    {
        const QMetaObject *mo = device->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.insert(QString::fromLatin1(method.name()),
                             new QSignalSpy(device, QByteArray("2" + method.methodSignature())));
        }
    }
    // The spies are held through raw pointers, so they are freed here with the log.
    ~SignalLog() { qDeleteAll(spies); }

    // The names of the signals that fired, sorted, each with its count.
    QStringList fired() const
    {
        // A QMap iterates in key order, so the names come out alphabetically, which is why the
        // expected lists in the tests are written in that order. A signal that never fired is left
        // out, so an empty result means nothing fired at all; a hostname set twice reads as
        // "hostnameChanged:2".
        QStringList names;
        for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
            if (it.value()->count() > 0)
                names << QStringLiteral("%1:%2").arg(it.key()).arg(it.value()->count());
        }
        return names;
    }

    QMap<QString, QSignalSpy *> spies;
};

// Every field differs from its default except isLocal, and the secondary address differs from the
// primary so addSecondaryIp keeps it.
VexaroDevice makeDevice()
{
    VexaroDevice device;
    device.setIpAddress(QStringLiteral("10.0.0.5"));
    device.setHostname(QStringLiteral("observatory"));
    device.setVersion(QStringLiteral("1.2"));
    device.setModel(QStringLiteral("M1"));
    device.setMachineId(QStringLiteral("abc123"));
    device.setIsOnline(true);
    device.addSecondaryIp(QStringLiteral("10.0.0.6"));
    return device;
}

} // namespace

class tst_VexaroDevice : public QObject
{
    Q_OBJECT

private slots:
    // A fresh record has empty strings, an empty secondary list, both flags false and no parent.
    void initialValues()
    {
        VexaroDevice device;
        QVERIFY(device.ipAddress().isEmpty());
        QVERIFY(device.hostname().isEmpty());
        QVERIFY(device.secondaryIps().isEmpty());
        QVERIFY(device.machineId().isEmpty());
        QVERIFY(!device.isOnline());
        QVERIFY(!device.isLocal());
        QCOMPARE(device.parent(), nullptr);
    }

    // Traced: hostname goes from empty to "a" (signal), "a" again (none), then "b" (signal),
    // giving 2. Online false and an empty address match the defaults, so they stay silent; isLocal
    // true signals once. The machine id does change to "m", yet the expected list holds nothing
    // for it, so setting it fires no signal at all.
    void settersEmitOnlyOnChange()
    {
        VexaroDevice device;
        SignalLog log(&device);
        device.setHostname(QStringLiteral("a"));
        device.setHostname(QStringLiteral("a"));
        device.setHostname(QStringLiteral("b"));
        device.setIsOnline(false);
        device.setIsLocal(true);
        device.setIpAddress(QString());
        device.setMachineId(QStringLiteral("m"));
        QCOMPARE(log.fired(),
                 (QStringList {QStringLiteral("hostnameChanged:2"),
                               QStringLiteral("isLocalChanged:1")}));
    }

    // Each row adds the listed addresses to a record whose primary address is set, then expects
    // the resulting list and the number of secondaryIpsChanged signals.
    void secondaryAddresses_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("emitted");
        // An address equal to the primary is dropped without a signal.
        QTest::newRow("primary is refused")
            << QStringList {QStringLiteral("10.0.0.1")} << QStringList() << 0;
        // The second, identical add is ignored and stays silent, so only one signal fires.
        QTest::newRow("duplicates are refused")
            << QStringList {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.2")}
            << QStringList {QStringLiteral("10.0.0.2")} << 1;
        // Accepted addresses keep the order they were added in, not sorted order.
        QTest::newRow("appended in order")
            << QStringList {QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2")}
            << QStringList {QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2")} << 2;
    }

    void secondaryAddresses()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        QFETCH(int, emitted);
        VexaroDevice device;
        device.setIpAddress(QStringLiteral("10.0.0.1"));
        // The spy is made after setIpAddress so that the primary's own change does not count.
        QSignalSpy spy(&device, &VexaroDevice::secondaryIpsChanged);
        for (const QString &address : added)
            device.addSecondaryIp(address);
        QCOMPARE(device.secondaryIps(), expected);
        QCOMPARE(spy.count(), emitted);
    }

    // Traced: from the four given, the primary is dropped and so is the repeat of the first
    // address, leaving the first two distinct ones in order; the earlier secondary is replaced,
    // not kept. One signal fires per call, even when the list passed is the current one and when
    // it is empty.
    void setSecondaryIpsFiltersAndAlwaysSignalsOnce()
    {
        VexaroDevice device;
        device.setIpAddress(QStringLiteral("10.0.0.1"));
        device.addSecondaryIp(QStringLiteral("10.0.0.9"));
        QSignalSpy spy(&device, &VexaroDevice::secondaryIpsChanged);
        device.setSecondaryIps({QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.1"),
                                QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")});
        QCOMPARE(device.secondaryIps(),
                 (QStringList {QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.2")}));
        QCOMPARE(spy.count(), 1);
        device.setSecondaryIps(device.secondaryIps());
        QCOMPARE(spy.count(), 2);
        device.setSecondaryIps({});
        QVERIFY(device.secondaryIps().isEmpty());
        QCOMPARE(spy.count(), 3);
    }

    // The copy takes the source's parent as well as every field, including the machine id and the
    // secondary list.
    void copyCarriesEveryFieldAndParent()
    {
        QObject owner;
        VexaroDevice source = makeDevice();
        source.setParent(&owner);
        const VexaroDevice copy(source);
        QCOMPARE(copy.parent(), &owner);
        QCOMPARE(copy.ipAddress(), source.ipAddress());
        QCOMPARE(copy.hostname(), source.hostname());
        QCOMPARE(copy.version(), source.version());
        QCOMPARE(copy.model(), source.model());
        QCOMPARE(copy.machineId(), QStringLiteral("abc123"));
        QCOMPARE(copy.secondaryIps(), source.secondaryIps());
        QCOMPARE(copy.isOnline(), true);
        source.setParent(nullptr);
    }

    // Each row lists the signals a second assignment fires. Into a record already equal to the
    // source only secondaryIpsChanged fires, as setSecondaryIps does with an unchanged list; into
    // a default record six fields change, while the machine id, whose setter fired nothing above,
    // and isLocal, false on both sides, add none.
    void assignment_data()
    {
        QTest::addColumn<bool>("equalValues");
        QTest::addColumn<QStringList>("fired");
        QTest::newRow("equal values")
            << true << QStringList {QStringLiteral("secondaryIpsChanged:1")};
        QTest::newRow("all different")
            << false
            << QStringList {
                   QStringLiteral("hostnameChanged:1"),     QStringLiteral("ipAddressChanged:1"),
                   QStringLiteral("isOnlineChanged:1"),     QStringLiteral("modelChanged:1"),
                   QStringLiteral("secondaryIpsChanged:1"), QStringLiteral("versionChanged:1")};
    }

    // For the equal row the first assignment happens before the log exists, so only the second one
    // is measured; either way the machine id and secondary list must arrive.
    void assignment()
    {
        QFETCH(bool, equalValues);
        QFETCH(QStringList, fired);
        const VexaroDevice source = makeDevice();
        VexaroDevice target;
        if (equalValues)
            target = source;
        SignalLog log(&target);
        target = source;
        QCOMPARE(log.fired(), fired);
        QCOMPARE(target.machineId(), QStringLiteral("abc123"));
        QCOMPARE(target.secondaryIps(), source.secondaryIps());
    }

    // Unlike assigning an equal record, assigning a record to itself fires nothing, not even
    // secondaryIpsChanged, and keeps its values.
    void selfAssignmentEmitsNothing()
    {
        VexaroDevice device = makeDevice();
        SignalLog log(&device);
        VexaroDevice &alias = device;
        device = alias;
        QVERIFY(log.fired().isEmpty());
        QCOMPARE(device.machineId(), QStringLiteral("abc123"));
    }
};

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(tst_VexaroDevice)
#include "tst_vexarodevice.moc"
