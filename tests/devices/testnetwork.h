#pragma once

// Interfaces a test or benchmark makes with iproute2 inside the network
// namespace it runs in (its own, made by the unshare in its command). Their
// names start with "vxt" so the namespace guard accepts them; every link
// made is deleted again when the object goes.
#include <QString>
#include <QStringList>

class TestNetwork
{
public:
    TestNetwork() = default;
    TestNetwork(const TestNetwork &) = delete;
    TestNetwork &operator=(const TestNetwork &) = delete;
    ~TestNetwork();

    // Whether the "ip" program is there at all.
    static bool available();
    // Loopback up and carrying multicast, so the multicast DNS engine and
    // the tests' announcers can talk over it.
    static bool prepareLoopback(QString *error = nullptr);

    // A veth pair, both ends up (so both are running); `name` comes before
    // `peer` in the order in which interfaces are listed.
    bool addVethPair(const QString &name, const QString &peer);
    // "10.77.1.1/24" and the like.
    bool addAddress(const QString &device, const QString &cidr);
    bool setUp(const QString &device, bool up);
    // Waits until the interface reports itself running (its link is up).
    bool waitUntilRunning(const QString &device, int timeoutMs = 3000);

    QString error() const { return m_error; }

    // Runs "ip <arguments>"; false with the reason in *error on failure.
    static bool ip(const QStringList &arguments, QString *error = nullptr);

private:
    bool run(const QStringList &arguments);

    QStringList m_links;
    QString m_error;
};
