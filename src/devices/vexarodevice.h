#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// One device as the management service reported it. Held by value in the
// device list, so besides being a QObject it copies and assigns like a value.
class VexaroDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(QString hostname READ hostname WRITE setHostname NOTIFY hostnameChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool isLocal READ isLocal WRITE setIsLocal NOTIFY isLocalChanged)

public:
    explicit VexaroDevice(QObject *parent = nullptr);
    VexaroDevice(const VexaroDevice &other);
    VexaroDevice &operator=(const VexaroDevice &other);

    QString ipAddress() const { return m_ipAddress; }
    QStringList secondaryIps() const { return m_secondaryIps; }
    // How many more addresses the device listed than were read: a long
    // list is read only in part.
    int secondaryIpsLeftOut() const { return m_secondaryIpsLeftOut; }
    QString hostname() const { return m_hostname; }
    QString version() const { return m_version; }
    QString model() const { return m_model; }
    QString machineId() const { return m_machineId; }
    bool isOnline() const { return m_isOnline; }
    bool isLocal() const { return m_isLocal; }

    void setIpAddress(const QString &ipAddress);
    void setHostname(const QString &hostname);
    void setVersion(const QString &version);
    void setModel(const QString &model);
    void setIsOnline(bool isOnline);
    void setIsLocal(bool isLocal);
    void setMachineId(const QString &machineId);

    void addSecondaryIp(const QString &ipAddress);
    void setSecondaryIps(const QStringList &ipAddresses, int leftOut = 0);

signals:
    void ipAddressChanged();
    void hostnameChanged();
    void versionChanged();
    void modelChanged();
    void isOnlineChanged();
    void isLocalChanged();
    void secondaryIpsChanged();

private:
    QString m_ipAddress;
    QStringList m_secondaryIps;
    int m_secondaryIpsLeftOut = 0;
    QString m_hostname;
    QString m_version;
    QString m_model;
    QString m_machineId;
    bool m_isOnline = false;
    bool m_isLocal = false;
};
