#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Reading one multicast DNS response into the reports it leads to. Nothing is
// remembered between datagrams, and a malformed datagram leads to none.
namespace mdns {

struct ServiceReport
{
    QString serviceType;
    QString serviceName;
    QString host;
    QHostAddress address;
    quint16 port = 0;
    QMap<QString, QString> txtRecords;
};

struct ResponseReports
{
    QList<ServiceReport> services;
    std::optional<QHostInfo> host;
};

// serviceType and lookupHost are the engine's pending requests (either may be
// empty), as the caller passed them.
ResponseReports readResponse(const QByteArray &data, const QString &serviceType,
                             const QString &lookupHost);

// The fixed-position reading of an answer as the engine's own responder
// writes it: no question, the host named in full at offset 12, an A record
// and then AAAA records that name it by a pointer. nameEnd is the offset
// behind the name.
QString readAnswerHostName(const QByteArray &data, int &nameEnd);
QHostAddress readIPv4Answer(const QByteArray &data, int nameEnd);
QList<QHostAddress> readIPv6Answers(const QByteArray &data, int nameEnd);
QList<QHostAddress> readHostAddresses(const QHostAddress &ipv4, const QList<QHostAddress> &ipv6);

} // namespace mdns
