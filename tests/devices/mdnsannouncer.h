#pragma once

// A multicast DNS peer for tests and benchmarks: it answers every question
// for "_http._tcp.local" on 224.0.0.251:5353 with one response per service
// (PTR, SRV, TXT and the host's address records, in the order given), the
// way each device on a network answers for itself. It can also announce
// unasked.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QUdpSocket;

class MdnsAnnouncer : public QObject
{
    Q_OBJECT

public:
    struct Service
    {
        QString instance; // "vexaro-1" gives "vexaro-1._http._tcp.local"
        QString host; // "vexaro-1" gives "vexaro-1.local"
        QList<QHostAddress> addresses; // A and AAAA records, in this order
        quint16 port = 8624;
        QList<QByteArray> txt; // "device=vexaro", ...
    };

    explicit MdnsAnnouncer(QObject *parent = nullptr);

    // Binds port 5353 beside the engine and joins the IPv4 group.
    bool start();
    void addService(const Service &service);
    // Sends the responses of every service now.
    void announce();
    int questionsAnswered() const { return m_questionsAnswered; }

    // The response a device sends for one service.
    static QByteArray response(const Service &service);

signals:
    void questionAnswered();

private:
    void onReadyRead();

    QUdpSocket *m_socket = nullptr;
    QList<Service> m_services;
    int m_questionsAnswered = 0;
};

// A service of the device family at one IPv4 address.
MdnsAnnouncer::Service vexaroService(const QString &instance, const QString &address,
                                     const QByteArray &txt = "device=vexaro");
