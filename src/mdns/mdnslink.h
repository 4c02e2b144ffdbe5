#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

namespace mdns {

// Multicast DNS trusts only senders on the local link (RFC 6762, section 11):
// loopback, an IPv4 address inside the subnet of one of the machine's
// interfaces, an IPv6 link-local address or one inside a local prefix.
bool isOnLinkSender(const QHostAddress &sender, const QList<QNetworkAddressEntry> &localEntries);

// The address entries of the machine's interfaces.
QList<QNetworkAddressEntry> localAddressEntries();

} // namespace mdns
