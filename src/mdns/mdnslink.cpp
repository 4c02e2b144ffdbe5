/*
 * Decides whether a datagram's sender is on the local link by testing it against address entries
 * that the caller passes in; localAddressEntries gathers them from every interface, whatever its
 * state.
 */
#include "mdnslink.h"

#include <QNetworkInterface>

namespace mdns {

bool isOnLinkSender(const QHostAddress &sender, const QList<QNetworkAddressEntry> &localEntries)
{
    QHostAddress address = sender;
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    if (isIpv4)
        address = QHostAddress(ipv4); // an IPv4-mapped IPv6 sender is judged as IPv4
    else
        address.setScopeId(QString());

    if (address.isLoopback())
        return true;
    if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
        return true;
    for (const QNetworkAddressEntry &entry : localEntries) {
        QHostAddress local = entry.ip();
        local.setScopeId(QString());
        if (entry.prefixLength() < 0 || local.protocol() != address.protocol())
            continue;
        if (address.isInSubnet(local, entry.prefixLength()))
            return true;
    }
    return false;
}

QList<QNetworkAddressEntry> localAddressEntries()
{
    QList<QNetworkAddressEntry> entries;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces)
        entries += iface.addressEntries();
    return entries;
}

} // namespace mdns
