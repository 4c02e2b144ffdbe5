#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QMap>
#include <QObject>
#include <QString>

class QUdpSocket;

// The process-wide multicast DNS client and responder.
class qMDNS : public QObject
{
    Q_OBJECT

public:
    static qMDNS *getInstance();
    static void setVerbose(bool verbose);
    static bool isVerbose();

    QString hostName() const;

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

private:
    qMDNS();
    ~qMDNS() override;

    uint ttl = 4500;
    QString m_hostName;
    QString lookupHost;
    QString serviceType;
    QUdpSocket *ipv4Socket = nullptr;
    QUdpSocket *ipv6Socket = nullptr;
};
