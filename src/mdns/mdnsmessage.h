#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// The messages the engine writes: its two questions and the responder's
// answer, and the reading of the host name a query asks for.
namespace mdns {

// A single label gets ".local"; a name ending in a dot qualifies to nothing.
QString qualifyName(const QString &name);

// The engine asks for and answers with two labels only: the text before the
// first dot and the text after the last one.
QString firstLabel(const QString &name);
QString lastLabel(const QString &name);

// The A and AAAA questions for first.last (36 bytes for myhost.local).
QByteArray buildHostQuery(const QString &first, const QString &last);

// The PTR question for a service type, each dot-separated part a label.
QByteArray buildServiceQuery(const QString &serviceType);

// The answer to a query with the given ID: an A record with ipv4 (0.0.0.0
// when null), one AAAA record per IPv6 address, and a closing NSEC record.
QByteArray buildHostResponse(quint16 queryId, const QString &first, const QString &last,
                             quint32 ttl, const QHostAddress &ipv4,
                             const QList<QHostAddress> &ipv6);

// The host name that the first question of a query names, qualified; empty
// when the datagram is too short to hold it.
QString queryHostName(const QByteArray &data);

} // namespace mdns
