#include "qmdns.h"

#include "core/loggingcategories.h"
#include "mdnslink.h"
#include "mdnsmessage.h"
#include "mdnsresponse.h"
#include "mdnswire.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <optional>

namespace {

// The one engine, guarded for its creation from any thread. The application
// takes it along when it goes; asked for after that, a new one is made that
// nothing serves, never a freed one.
QBasicMutex g_engineMutex;
qMDNS *g_engine = nullptr;

} // namespace

const QHostAddress qMDNS::mdnsIpv4Address(QStringLiteral("224.0.0.251"));
const QHostAddress qMDNS::mdnsIpv6Address(QStringLiteral("FF02::FB"));

qMDNS::qMDNS()
{
    ipv4Socket = new QUdpSocket(this);
    ipv6Socket = new QUdpSocket(this);
    connect(ipv4Socket, &QUdpSocket::readyRead, this, &qMDNS::onReadyRead);
    connect(ipv6Socket, &QUdpSocket::readyRead, this, &qMDNS::onReadyRead);
}

qMDNS::~qMDNS()
{
    delete ipv4Socket;
    delete ipv6Socket;
}

qMDNS *qMDNS::getInstance()
{
    const QMutexLocker lock(&g_engineMutex);
    if (!g_engine)
        g_engine = createInstance();
    return g_engine;
}

qMDNS *qMDNS::createInstance()
{
    auto *engine = new qMDNS;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // Nothing could serve the sockets; the engine stays unbound.
        return engine;
    }
    if (app->thread() != QThread::currentThread()) {
        // Hand the engine, sockets included, to the application's thread
        // before any socket is bound, so no datagram can reach it here. The
        // bind is queued to that thread and nobody waits for it, so neither
        // side can block the other at start-up or at exit. The application
        // waits for its pool threads before it goes, so app stays valid here.
        engine->moveToThread(app->thread());
        QMetaObject::invokeMethod(engine, &qMDNS::bindSockets, Qt::QueuedConnection);
    } else {
        engine->bindSockets();
    }
    // Sockets must be closed while the application object still exists: the
    // engine goes with the application's post routines. One created once the
    // application is gone is simply never bound nor freed.
    qAddPostRoutine(&qMDNS::destroyInstance);
    return engine;
}

void qMDNS::destroyInstance()
{
    const QMutexLocker lock(&g_engineMutex);
    delete g_engine;
    g_engine = nullptr;
}

void qMDNS::bindSockets()
{
    const auto mode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    // The joins without an interface take the one the routes name; the
    // machine's other links are joined by followInterfaces.
    if (ipv4Socket->bind(QHostAddress::AnyIPv4, mdns::kPort, mode))
        ipv4Socket->joinMulticastGroup(mdnsIpv4Address);
    if (ipv6Socket->bind(QHostAddress::AnyIPv6, mdns::kPort, mode))
        ipv6Socket->joinMulticastGroup(mdnsIpv6Address);
    followInterfaces();
}

void qMDNS::followInterfaces()
{
    QList<QNetworkInterface> links;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && flags.testFlag(QNetworkInterface::CanMulticast)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            links.append(iface);
    }
    m_links = links;

    const auto follow = [&links](QUdpSocket *socket, const QHostAddress &group, QSet<int> &joined) {
        QSet<int> current;
        for (const QNetworkInterface &iface : std::as_const(links))
            current.insert(iface.index());
        // A link that went away takes its membership along; should it come
        // back, it is joined again.
        joined.intersect(current);
        if (socket->state() != QAbstractSocket::BoundState)
            return;
        for (const QNetworkInterface &iface : std::as_const(links)) {
            if (!joined.contains(iface.index()) && socket->joinMulticastGroup(group, iface))
                joined.insert(iface.index());
        }
    };
    follow(ipv4Socket, mdnsIpv4Address, m_ipv4Joined);
    follow(ipv6Socket, mdnsIpv6Address, m_ipv6Joined);
}

void qMDNS::setVerbose(bool verbose)
{
    setVerboseLogging(lcMdnsVerbose(), verbose);
}

bool qMDNS::isVerbose()
{
    return lcMdnsVerbose().isDebugEnabled();
}

QString qMDNS::hostName() const
{
    return m_hostName;
}

void qMDNS::setTTL(uint newTtl)
{
    ttl = newTtl;
}

void qMDNS::lookup(const QString &name)
{
    if (name.isEmpty()) {
        qCWarning(lcMdns) << Q_FUNC_INFO << "Empty host name specified";
        return;
    }
    qCDebug(lcMdnsVerbose) << "Starting mDNS lookup for service" << name;
    lookupHost = name;
    serviceType.clear();

    const QString qualified = mdns::qualifyName(name);
    if (qualified.isEmpty())
        return;
    if (!qualified.endsWith(QLatin1String(".local"), Qt::CaseInsensitive)) {
        QHostInfo::lookupHost(qualified, this, &qMDNS::hostFound);
        return;
    }
    followInterfaces();
    const QString first = mdns::firstLabel(qualified);
    if (first.toUtf8().size() > mdns::kMaxLabelLength) {
        qCWarning(lcMdns) << Q_FUNC_INFO << first << "is too long!";
        return;
    }
    sendPacket(mdns::buildHostQuery(first, mdns::lastLabel(qualified)));
}

void qMDNS::lookupService(const QString &type)
{
    if (type.isEmpty()) {
        qCWarning(lcMdns) << Q_FUNC_INFO << "Empty service type specified";
        return;
    }
    qCDebug(lcMdnsVerbose) << "Starting mDNS service lookup for type:" << type;
    serviceType = type;
    lookupHost.clear();
    m_responders.clear();

    const QStringList labels = type.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.toUtf8().size() > mdns::kMaxLabelLength) {
            qCWarning(lcMdns) << Q_FUNC_INFO << label << "is too long!";
            return;
        }
    }
    followInterfaces();
    sendPacket(mdns::buildServiceQuery(type));
}

void qMDNS::setHostName(const QString &name)
{
    if (name.contains(QLatin1Char('.')) && !name.endsWith(QLatin1String(".local"))) {
        qCWarning(lcMdns) << "Invalid domain name";
        return;
    }
    m_hostName = mdns::qualifyName(name);
}

void qMDNS::onReadyRead()
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket)
        return;

    // Read once per burst, and only when a sender needs it.
    std::optional<QList<QNetworkAddressEntry>> localEntries;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        const QByteArray data = datagram.data();
        if (data.size() <= 13)
            continue;

        const QHostAddress from = datagram.senderAddress();
        if (!from.isLoopback() && !localEntries)
            localEntries = mdns::localAddressEntries();
        if (!mdns::isOnLinkSender(from, localEntries.value_or(QList<QNetworkAddressEntry>())))
            continue;

        const quint16 flags = mdns::makeUInt16(data.at(2), data.at(3));
        if (flags == 0) {
            readQuery(data);
        } else if (flags & mdns::kFlagResponse) {
            m_responder = from;
            readResponse(data);
            m_responder.clear();
        }
    }
}

bool qMDNS::takeReport(const QHostAddress &address)
{
    if (m_responder.isNull())
        return true;
    Responder &responder = m_responders[m_responder];
    const bool known = responder.addresses.contains(address);
    if (responder.reports >= MaxReportsPerResponder
        || (!known && responder.addresses.size() >= MaxAddressesPerResponder)) {
        if (!responder.passedOver)
            qCDebug(lcMdnsVerbose)
                << "Passing over further mDNS services from" << m_responder.toString()
                << ": it reported more than" << MaxAddressesPerResponder << "addresses or"
                << MaxReportsPerResponder << "services";
        responder.passedOver = true;
        return false;
    }
    responder.addresses.insert(address);
    ++responder.reports;
    return true;
}

void qMDNS::readQuery(const QByteArray &data)
{
    if (data.size() <= mdns::kHeaderSize)
        return;
    if (m_hostName.toLower() == mdns::queryHostName(data).toLower())
        sendResponse(mdns::readUInt16(data, 0));
}

void qMDNS::sendPacket(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    // An unbound socket takes no interface; its write fails unnoticed.
    const auto send
        = [&data](QUdpSocket *socket, const QHostAddress &group, const QNetworkInterface &link) {
              if (socket->state() == QAbstractSocket::BoundState)
                  socket->setMulticastInterface(link);
              socket->writeDatagram(data, group, mdns::kPort);
          };
    if (m_links.isEmpty()) {
        // No link of its own: where the routes send multicast.
        send(ipv4Socket, mdnsIpv4Address, QNetworkInterface());
        send(ipv6Socket, mdnsIpv6Address, QNetworkInterface());
        return;
    }
    // Once on every link: a device on a link the default route does not use
    // (a laptop on Wi-Fi, the device on its Ethernet port) hears it too.
    for (const QNetworkInterface &link : std::as_const(m_links)) {
        const auto entries = link.addressEntries();
        // IPv4 multicast leaves through an interface's IPv4 address.
        const bool hasIpv4 = std::any_of(entries.cbegin(), entries.cend(), [](const auto &entry) {
            return entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (hasIpv4)
            send(ipv4Socket, mdnsIpv4Address, link);
        send(ipv6Socket, mdnsIpv6Address, link);
    }
}

void qMDNS::readResponse(const QByteArray &data)
{
    const mdns::ResponseReports reports = mdns::readResponse(data, serviceType, lookupHost);
    for (const mdns::ServiceReport &service : reports.services) {
        if (!takeReport(service.address))
            continue;
        emit serviceFound(service.serviceType, service.serviceName, service.host, service.address,
                          service.port, service.txtRecords);
    }
    if (reports.host)
        emit hostFound(*reports.host);
}

void qMDNS::sendResponse(ushort query_id)
{
    if (m_hostName.isEmpty() || !m_hostName.endsWith(QLatin1String(".local")))
        return;
    const QString first = mdns::firstLabel(m_hostName);
    const QString last = mdns::lastLabel(m_hostName);

    QHostAddress ipv4;
    QList<QHostAddress> ipv6;
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.isLoopback())
            continue;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            if (ipv4.isNull() && address.toIPv4Address() != 0)
                ipv4 = address;
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            ipv6.append(address);
        }
    }

    if (first.toUtf8().size() > mdns::kMaxLabelLength) {
        qCWarning(lcMdns) << Q_FUNC_INFO << first << "is too long!";
        return;
    }
    sendPacket(mdns::buildHostResponse(query_id, first, last, ttl, ipv4, ipv6));
}
