#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QMap>
#include <QNetworkInterface>
#include <QObject>
#include <QSet>
#include <QString>

class QUdpSocket;

// The process-wide multicast DNS client and responder: one IPv4 and one IPv6
// socket on port 5353, in their multicast groups. It is created by the first
// getInstance(), from any thread, lives on the application's thread and goes
// with the application object, while that still exists.
class qMDNS : public QObject
{
    Q_OBJECT

public:
    static qMDNS *getInstance();
    // The lines only the verbose switch writes: the log category
    // "vexaro.mdns.verbose" (core/loggingcategories.h).
    static void setVerbose(bool verbose);
    static bool isVerbose();

    QString hostName() const;

    static const QHostAddress mdnsIpv4Address;
    static const QHostAddress mdnsIpv6Address;

    // What one answering address (a responder) may report in one browse for
    // a service type: services at so many distinct addresses, and so many
    // reports in all. A host answers for itself with a handful; a responder
    // that answers with thousands cannot fill a scan's candidates, and the
    // device of another address is still reported after it.
    static constexpr int MaxAddressesPerResponder = 16;
    static constexpr int MaxReportsPerResponder = 64;

signals:
    void hostFound(const QHostInfo &info);
    void serviceFound(const QString &serviceType, const QString &serviceName, const QString &host,
                      const QHostAddress &address, ushort port,
                      const QMap<QString, QString> &txtRecords);

public slots:
    void setTTL(uint ttl);
    void lookup(const QString &name);
    void lookupService(const QString &serviceType);
    void setHostName(const QString &name);

private slots:
    void onReadyRead();
    void readQuery(const QByteArray &data);
    void sendPacket(const QByteArray &data);
    void readResponse(const QByteArray &data);
    void sendResponse(ushort query_id);

private:
    qMDNS();
    ~qMDNS() override;

    static qMDNS *createInstance();
    static void destroyInstance();
    void bindSockets();
    // Joins the groups on every interface that is up, running, capable of
    // multicast and not loopback, and keeps them as the links every message
    // goes out on. Interfaces come and go (a cable, a hotspot, a dongle), so
    // each question re-checks them.
    void followInterfaces();
    // Whether the responder of the datagram being read may still report a
    // service at `address` in this browse; counts it when it may.
    bool takeReport(const QHostAddress &address);

    uint ttl = 4500;
    QString m_hostName;
    QString lookupHost;
    QString serviceType;
    QUdpSocket *ipv4Socket = nullptr;
    QUdpSocket *ipv6Socket = nullptr;
    QList<QNetworkInterface> m_links;
    // Indexes of the interfaces whose group each socket has joined.
    QSet<int> m_ipv4Joined;
    QSet<int> m_ipv6Joined;

    struct Responder
    {
        QSet<QHostAddress> addresses;
        int reports = 0;
        bool passedOver = false; // its reports past the bounds are being dropped
    };
    // The sender of the datagram being read; null outside onReadyRead.
    QHostAddress m_responder;
    // The responders of the current browse, emptied by each lookupService.
    QHash<QHostAddress, Responder> m_responders;
};
