#include "mdnsannouncer.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

namespace {

const QHostAddress Group(QStringLiteral("224.0.0.251"));
constexpr quint16 Port = 5353;
constexpr quint16 TypeA = 1;
constexpr quint16 TypePtr = 12;
constexpr quint16 TypeTxt = 16;
constexpr quint16 TypeAaaa = 28;
constexpr quint16 TypeSrv = 33;
constexpr quint16 ClassIn = 1;
// Setting the top bit of the class marks a record as cache-flush, so a receiver replaces what it
// held for that name and type.
constexpr quint16 ClassInFlush = 0x8001;
constexpr quint32 Ttl = 120;

// High byte first, in network order: 0x1234 becomes the bytes 0x12, 0x34.
void append16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8)).append(char(value & 0xff));
}

void append32(QByteArray &bytes, quint32 value)
{
    append16(bytes, quint16(value >> 16));
    append16(bytes, quint16(value & 0xffff));
}

// Each label gets a length byte followed by its UTF-8 bytes, and a zero byte ends the name:
// "a.local" becomes 1 a 5 local 0. Empty labels are skipped, so a trailing dot adds nothing.
QByteArray encodeName(const QString &name)
{
    QByteArray bytes;
    const QStringList labels = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString &label : labels) {
        const QByteArray utf8 = label.toUtf8();
        bytes.append(char(utf8.size())).append(utf8);
    }
    bytes.append('\0');
    return bytes;
}

// Writes one record as name, type, class, a TTL of 120 seconds, a 16-bit data length and then the
// data.
void appendRecord(QByteArray &message, const QString &name, quint16 type, quint16 recordClass,
                  const QByteArray &data)
{
    message += encodeName(name);
    append16(message, type);
    append16(message, recordClass);
    append32(message, Ttl);
    append16(message, quint16(data.size()));
    message += data;
}

// The question name the engine asks for, as it is written on the wire.
const QByteArray ServiceQuestion = encodeName(QStringLiteral("_http._tcp.local"));

} // namespace

MdnsAnnouncer::MdnsAnnouncer(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &MdnsAnnouncer::onReadyRead);
}

bool MdnsAnnouncer::start()
{
    // ShareAddress and ReuseAddressHint let this socket bind 5353 beside another socket on the
    // same machine; if the bind fails, no group is joined.
    if (!m_socket->bind(QHostAddress::AnyIPv4, Port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    return m_socket->joinMulticastGroup(Group);
}

void MdnsAnnouncer::addService(const Service &service)
{
    m_services.append(service);
}

void MdnsAnnouncer::announce()
{
    // std::as_const keeps the range-for from detaching the shared list.
    for (const Service &service : std::as_const(m_services))
        m_socket->writeDatagram(response(service), Group, Port);
}

QByteArray MdnsAnnouncer::response(const Service &service)
{
    const QString type = QStringLiteral("_http._tcp.local");
    const QString instance = service.instance + QLatin1Char('.') + type;
    const QString host = service.host + QStringLiteral(".local");

    QByteArray message;
    append16(message, 0); // id
    append16(message, 0x8400); // response, authoritative
    append16(message, 0); // questions
    // The answer count is three (PTR, SRV, TXT) plus one per address; the authority and additional
    // counts stay zero.
    append16(message, quint16(3 + service.addresses.size()));
    append16(message, 0);
    append16(message, 0);

    // The PTR record maps the type name to the instance name, and the SRV and TXT records hang off
    // that instance.
    appendRecord(message, type, TypePtr, ClassIn, encodeName(instance));
    QByteArray srv;
    append16(srv, 0); // priority
    append16(srv, 0); // weight
    // SRV data holds priority, weight, port and the target host name, in that order.
    append16(srv, service.port);
    srv += encodeName(host);
    appendRecord(message, instance, TypeSrv, ClassInFlush, srv);
    QByteArray txt;
    for (const QByteArray &entry : service.txt)
        txt.append(char(entry.size())).append(entry);
    // A TXT record must hold at least one string, so an empty list is sent as one zero-length
    // string.
    if (txt.isEmpty())
        txt.append('\0');
    appendRecord(message, instance, TypeTxt, ClassInFlush, txt);
    for (const QHostAddress &address : service.addresses) {
        QByteArray data;
        // An IPv4 address goes out as four big-endian bytes in an A record; any other address goes
        // out as its 16 raw bytes in an AAAA record.
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            append32(data, address.toIPv4Address());
            appendRecord(message, host, TypeA, ClassInFlush, data);
        } else {
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            data.append(reinterpret_cast<const char *>(bytes.c), 16);
            appendRecord(message, host, TypeAaaa, ClassInFlush, data);
        }
    }
    return message;
}

void MdnsAnnouncer::onReadyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        const QByteArray data = m_socket->receiveDatagram().data();
        // A question: flags 0 and at least one question naming the type.
        if (data.size() < 12 || data.at(2) != 0 || data.at(3) != 0
            || qFromBigEndian<quint16>(data.constData() + 4) == 0
            || !data.mid(12).contains(ServiceQuestion))
            continue;
        ++m_questionsAnswered;
        // Each matching question sends the responses of every service and counts once.
        announce();
        emit questionAnswered();
    }
}

// The instance name serves as the host name too, with a single address and a single TXT entry; the
// port stays at the Service default.
MdnsAnnouncer::Service vexaroService(const QString &instance, const QString &address,
                                     const QByteArray &txt)
{
    MdnsAnnouncer::Service service;
    service.instance = instance;
    service.host = instance;
    service.addresses = {QHostAddress(address)};
    service.txt = {txt};
    return service;
}
