/*
 * Builds the engine's outgoing multicast DNS messages byte by byte and reads the host name out of
 * an incoming query. Each message is the twelve-byte header, then a first name written in full at
 * offset 12, which later records name by a two-byte pointer. Host names are cut to two labels
 * before they are written, and queryHostName reads a query in that same two-label layout.
 */
#include "mdnsmessage.h"

#include "mdnswire.h"

namespace mdns {

namespace {

void appendLabel(QByteArray &message, const QByteArray &label)
{
    message.append(static_cast<char>(label.size()));
    message.append(label);
}

QByteArray header(quint16 id, quint16 flags, quint16 questions, quint16 answers, quint16 additional)
{
    QByteArray bytes;
    bytes += encodeUInt16(id);
    bytes += encodeUInt16(flags);
    bytes += encodeUInt16(questions);
    bytes += encodeUInt16(answers);
    // The authority count is always zero; only questions, answers and additional records are
    // counted.
    bytes += encodeUInt16(0);
    bytes += encodeUInt16(additional);
    return bytes;
}

// Type, class, TTL and RDLENGTH of a record the responder writes.
QByteArray recordFields(quint16 type, quint32 ttl, quint16 length)
{
    return encodeUInt16(type) + encodeUInt16(kClassInFlush) + encodeUInt32(ttl)
        + encodeUInt16(length);
}

// The top two bits of 0xc00c mark a compression pointer and the rest is offset 12, where the first
// name of every message built here begins.
const QByteArray kPointerToFirstName = encodeUInt16(0xc00c);

} // namespace

QString qualifyName(const QString &name)
{
    if (name.endsWith(QLatin1Char('.')))
        return QString();
    if (!name.endsWith(QLatin1String(".local")) && !name.contains(QLatin1Char('.')))
        return name + QLatin1String(".local");
    return name;
}

QString firstLabel(const QString &name)
{
    return name.section(QLatin1Char('.'), 0, 0);
}

QString lastLabel(const QString &name)
{
    return name.section(QLatin1Char('.'), -1);
}

QByteArray buildHostQuery(const QString &first, const QString &last)
{
    QByteArray message = header(0, 0, 2, 0, 0);
    appendLabel(message, first.toUtf8());
    appendLabel(message, last.toUtf8());
    message.append('\0');
    message += encodeUInt16(kTypeA) + encodeUInt16(kClassIn);
    // For myhost.local, 12 header bytes, 1+6 and 1+5 label bytes, the zero octet and 4 bytes of
    // type and class make 30; the AAAA question adds a 2-byte pointer and 4 more, 36.
    message += kPointerToFirstName + encodeUInt16(kTypeAaaa) + encodeUInt16(kClassIn);
    return message;
}

QByteArray buildServiceQuery(const QString &serviceType)
{
    QByteArray message = header(0, 0, 1, 0, 0);
    const QStringList parts = serviceType.split(QLatin1Char('.'));
    for (const QString &part : parts)
        appendLabel(message, part.toUtf8());
    message.append('\0');
    message += encodeUInt16(kTypePtr) + encodeUInt16(kClassIn);
    return message;
}

QByteArray buildHostResponse(quint16 queryId, const QString &first, const QString &last,
                             quint32 ttl, const QHostAddress &ipv4, const QList<QHostAddress> &ipv6)
{
    QByteArray message
        = header(queryId, kFlagResponse, 0, 1, static_cast<quint16>(ipv6.size() + 1));
    appendLabel(message, first.toUtf8());
    appendLabel(message, last.toUtf8());
    message.append('\0');
    message += recordFields(kTypeA, ttl, 4) + encodeUInt32(ipv4.toIPv4Address());
    for (const QHostAddress &address : ipv6) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        message += kPointerToFirstName + recordFields(kTypeAaaa, ttl, 16);
        message.append(reinterpret_cast<const char *>(bytes.c), 16);
    }
    message += kPointerToFirstName + recordFields(kTypeNsec, ttl, 0);
    return message;
}

QString queryHostName(const QByteArray &data)
{
    // The question's name is read as the responder's own answers write it:
    // one label, then the rest up to its zero octet. Longer names keep their
    // length octets in the rest and so never match a host name.
    if (data.size() <= kHeaderSize)
        return QString();
    const int length = static_cast<quint8>(data.at(kHeaderSize));
    // Skips the first length octet, the label and the second length octet: for myhost.local the
    // octet at 12 is 6, so the rest starts at 20 and runs to the zero at 25.
    const int restStart = kHeaderSize + 2 + length;
    if (restStart > data.size())
        return QString();
    const QByteArray first = data.mid(kHeaderSize + 1, length);
    qsizetype restEnd = data.indexOf('\0', restStart);
    if (restEnd < 0)
        restEnd = data.size();
    const QByteArray rest = data.mid(restStart, restEnd - restStart);
    return qualifyName(QString::fromLatin1(first) + QLatin1Char('.') + QString::fromLatin1(rest));
}

} // namespace mdns
