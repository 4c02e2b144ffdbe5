/*
 * Turns one received multicast DNS response into service reports and, when a host lookup is
 * pending, a host report. readResponse walks the datagram with the bounded readers, skips
 * questions and gathers A, AAAA, PTR, TXT and SRV records into maps keyed by owner name; a
 * malformed record drops the datagram. The maps are then joined: a PTR instance of the pending
 * type, its SRV record, the address of the SRV target and any TXT entries make one report. The
 * host report is read apart, at fixed positions.
 */
#include "mdnsresponse.h"

#include "core/loggingcategories.h"
#include "mdnsmessage.h"
#include "mdnswire.h"
#include "qmdns.h"

#include <QDebug>

namespace mdns {

namespace {

// Verbose lines of one datagram: its first records and services in detail,
// then one line that counts the rest, so that a crafted datagram of
// thousands of records writes a few dozen lines, not thousands.
constexpr int kDetailedRecords = 8;
constexpr int kDetailedServices = 8;
// The bytes of a datagram its verbose line shows, as hexadecimal.
constexpr int kShownBytes = 100;

// TXT entries as a verbose line shows them: at most 200 characters of
// what the peer sent, with the length of the whole when it was cut.
QString shownTxt(const QMap<QString, QString> &entries)
{
    constexpr int Shown = 200;
    QString text;
    QDebug(&text) << entries;
    text = text.trimmed();
    if (text.size() <= Shown)
        return text;
    return text.left(Shown) + QStringLiteral("... (%1 characters)").arg(text.size());
}

QHostAddress ipv6At(const QByteArray &data, int pos)
{
    Q_IPV6ADDR bytes;
    for (int i = 0; i < 16; ++i)
        bytes.c[i] = static_cast<quint8>(data.at(pos + i));
    return QHostAddress(bytes);
}

// The host report reads fixed positions, so it only trusts a datagram laid
// out as an answer to the question the engine asked: no question section,
// and the looked-up name, reduced to the two labels that were sent, first.
bool answersLookup(const QByteArray &data, const QString &answerName, const QString &lookupHost)
{
    // Bytes 4 and 5 hold the question count; an answer written by the responder carries none.
    if (readUInt16(data, 4) != 0 || answerName.isEmpty())
        return false;
    const QString qualified = qualifyName(lookupHost);
    if (!qualified.endsWith(QLatin1String(".local"), Qt::CaseInsensitive))
        return false;
    // A lookup of myhost is asked as myhost.local, and a.b.local as a.local, the two labels
    // buildHostQuery sends.
    const QString asked = firstLabel(qualified) + QLatin1Char('.') + lastLabel(qualified);
    return answerName.compare(asked, Qt::CaseInsensitive) == 0;
}

} // namespace

ResponseReports readResponse(const QByteArray &data, const QString &serviceType,
                             const QString &lookupHost)
{
    const bool verbose = qMDNS::isVerbose();
    // Anything shorter than the 12-byte header plus one byte gives no reports.
    if (data.size() < 13)
        return {};
    if (verbose) {
        QByteArray shown = data.left(kShownBytes).toHex();
        if (data.size() > kShownBytes)
            shown += "... (" + QByteArray::number(data.size()) + " bytes)";
        qCDebug(lcMdnsVerbose) << "mDNS response data:" << shown;
    }

    const int size = static_cast<int>(data.size());
    const int questions = readUInt16(data, 4);
    // The answer, authority and additional counts at bytes 6, 8 and 10 are summed and read alike.
    // Each record takes at least 11 bytes, so a count larger than the data ends at a size check,
    // not in a long loop.
    const int records = readUInt16(data, 6) + readUInt16(data, 8) + readUInt16(data, 10);

    int pos = kHeaderSize;
    for (int i = 0; i < questions; ++i) {
        QString name;
        if (!readName(data, pos, name))
            return {};
        if (size - pos < 4) {
            malformed("Malformed mDNS packet: Record exceeds packet size");
            return {};
        }
        pos += 4;
    }

    QMap<QString, QString> instances;
    QMap<QString, SrvEntry> services;
    QMap<QString, QMap<QString, QString>> txtEntries;
    QMap<QString, QHostAddress> addresses;

    for (int i = 0; i < records; ++i) {
        const bool detailed = verbose && i < kDetailedRecords;
        QString name;
        if (pos >= size) {
            malformed("Malformed mDNS packet: Record exceeds packet size");
            return {};
        }
        if (!readName(data, pos, name))
            return {};
        if (size - pos < 10) {
            malformed("Malformed mDNS packet: Record exceeds packet size");
            return {};
        }
        const quint16 type = readUInt16(data, pos);
        const quint16 recordClass = readUInt16(data, pos + 2);
        const quint16 length = readUInt16(data, pos + 8);
        const int dataPos = pos + 10;
        // Written as length > size - dataPos so the sum cannot overflow; pos then jumps past the
        // record data whether or not its type is understood.
        if (length > size - dataPos) {
            malformed("Malformed mDNS packet: RDLENGTH exceeds packet size");
            return {};
        }
        const int dataEnd = dataPos + length;
        pos = dataEnd;

        if (detailed)
            qCDebug(lcMdnsVerbose) << "  Record Name:" << name << "Type:" << Qt::hex << type
                                   << "Class:" << recordClass << "RDLENGTH:" << Qt::dec << length;

        switch (type) {
        case kTypeA:
        case kTypeAaaa:
            if (detailed)
                qCDebug(lcMdnsVerbose) << "    A/AAAA Record for name:" << name;
            // An address record of another length is skipped without dropping the datagram. A
            // later record with the same owner replaces the earlier address, so a host with both A
            // and AAAA keeps the last one listed.
            if (type == kTypeA && length == 4) {
                addresses.insert(name, QHostAddress(readUInt32(data, dataPos)));
                if (detailed)
                    qCDebug(lcMdnsVerbose) << "    A: IP:" << addresses.value(name).toString();
            } else if (type == kTypeAaaa && length == 16) {
                addresses.insert(name, ipv6At(data, dataPos));
                if (detailed)
                    qCDebug(lcMdnsVerbose) << "    AAAA: IP:" << addresses.value(name).toString();
            }
            break;
        case kTypePtr: {
            int namePos = dataPos;
            QString instance;
            // The instance name must lie within the record data, though its pointers may lead back
            // to earlier names in the datagram.
            if (!readName(data, namePos, instance, dataEnd))
                return {};
            if (detailed)
                qCDebug(lcMdnsVerbose) << "    PTR Record: " << instance;
            // A case-insensitive suffix match, so Office._printer._tcp.local matches
            // _printer._tcp.local; an empty serviceType matches every instance, and the empty-type
            // check below drops those.
            if (instance.endsWith(serviceType, Qt::CaseInsensitive))
                instances.insert(instance, serviceType);
            break;
        }
        case kTypeTxt: {
            if (detailed)
                qCDebug(lcMdnsVerbose) << "    TXT Record for name:" << name;
            QMap<QString, QString> entries;
            // A malformed TXT or SRV record drops the whole datagram, not only that record.
            if (!readTxtRecord(data, dataPos, dataEnd, entries))
                return {};
            txtEntries.insert(name, entries);
            if (detailed)
                qCDebug(lcMdnsVerbose).noquote() << "    TXT Records:" << shownTxt(entries);
            break;
        }
        case kTypeSrv: {
            if (detailed)
                qCDebug(lcMdnsVerbose) << "    SRV Record for name:" << name;
            SrvEntry entry;
            if (!readSrvRecord(data, dataPos, dataEnd, entry))
                return {};
            services.insert(name, entry);
            if (detailed)
                qCDebug(lcMdnsVerbose) << "    SRV: Host:" << entry.host << "Port:" << entry.port;
            break;
        }
        default:
            break;
        }
    }

    if (verbose && records > kDetailedRecords)
        qCDebug(lcMdnsVerbose) << "  ... and" << records - kDetailedRecords << "more records";

    ResponseReports reports;
    // Keys compare exactly, so the SRV owner must spell the instance as the PTR record does, and
    // the address owner as the SRV target does; a difference in case leaves the service
    // unreported.
    for (auto it = instances.cbegin(); it != instances.cend(); ++it) {
        const QString &instance = it.key();
        const auto service = services.constFind(instance);
        if (service == services.cend())
            continue;
        const auto address = addresses.constFind(service->host);
        if (address == addresses.cend())
            continue;
        const QMap<QString, QString> txt = txtEntries.value(instance);
        // A report needs a service type, names, a non-null address and a nonzero port; TXT entries
        // may be missing and then come as an empty map.
        if (it.value().isEmpty() || instance.isEmpty() || service->host.isEmpty()
            || address->isNull() || service->port == 0)
            continue;
        if (verbose && reports.services.size() < kDetailedServices) {
            QDebug line = QMessageLogger().debug(lcMdnsVerbose());
            line << "Found mDNS service:" << instance << "on host:" << service->host
                 << "IP:" << address->toString() << "Port:" << service->port << "TXT records:";
            line.noquote() << shownTxt(txt);
        }
        reports.services.append(
            ServiceReport {it.value(), instance, service->host, *address, service->port, txt});
    }

    if (verbose && reports.services.size() > kDetailedServices)
        qCDebug(lcMdnsVerbose) << "... and" << reports.services.size() - kDetailedServices
                               << "more mDNS services found";

    // The host report does not use the service maps: the name is read again from offset 12, and
    // answersLookup rejects any datagram not laid out as the engine's own answer.
    if (!lookupHost.isEmpty()) {
        int nameEnd = 0;
        const QString name = readAnswerHostName(data, nameEnd);
        if (answersLookup(data, name, lookupHost)) {
            const QList<QHostAddress> found
                = readHostAddresses(readIPv4Answer(data, nameEnd), readIPv6Answers(data, nameEnd));
            if (!found.isEmpty()) {
                QHostInfo info(-1);
                info.setHostName(name);
                info.setAddresses(found);
                reports.host = info;
            }
        }
    }
    return reports;
}

QString readAnswerHostName(const QByteArray &data, int &nameEnd)
{
    QStringList labels;
    int pos = kHeaderSize;
    while (pos < data.size()) {
        const int length = static_cast<quint8>(data.at(pos));
        if (length == 0) {
            nameEnd = pos + 1;
            return labels.join(QLatin1Char('.'));
        }
        // Written in full: a pointer or anything that is not a label here
        // means the datagram is not laid out as such an answer.
        if (length > kMaxLabelLength || pos + 1 + length > data.size())
            return QString();
        labels.append(QString::fromUtf8(data.constData() + pos + 1, length));
        pos += 1 + length;
    }
    return QString();
}

QHostAddress readIPv4Answer(const QByteArray &data, int nameEnd)
{
    // Fourteen bytes follow the name: type, class, TTL, RDLENGTH and the 4-byte address at
    // nameEnd+10. The class must carry the cache-flush bit that buildHostResponse writes.
    if (data.size() - nameEnd < 14 || readUInt16(data, nameEnd) != kTypeA
        || readUInt16(data, nameEnd + 2) != kClassInFlush || readUInt16(data, nameEnd + 8) != 4)
        return QHostAddress();
    return QHostAddress(readUInt32(data, nameEnd + 10));
}

QList<QHostAddress> readIPv6Answers(const QByteArray &data, int nameEnd)
{
    // Each record: a 2-byte name pointer, type, class, TTL, RDLENGTH and 16
    // bytes of address.
    QList<QHostAddress> found;
    // The AAAA records are looked for behind the 14-byte A record even when that record failed its
    // checks; for myhost.local nameEnd is 26, the first AAAA record starts at 40 and its address
    // at 52.
    for (int pos = nameEnd + 14; data.size() - pos >= 28; pos += 28) {
        // The first record that is not an AAAA record of class flush and length 16 ends the scan,
        // so the closing NSEC record stops it; a repeated address is kept once.
        if (readUInt16(data, pos + 2) != kTypeAaaa || readUInt16(data, pos + 4) != kClassInFlush
            || readUInt16(data, pos + 10) != 16)
            break;
        const QHostAddress address = ipv6At(data, pos + 12);
        if (!found.contains(address))
            found.append(address);
    }
    return found;
}

QList<QHostAddress> readHostAddresses(const QHostAddress &ipv4, const QList<QHostAddress> &ipv6)
{
    QList<QHostAddress> addresses;
    // Null addresses, from a failed A read, are left out; an empty result gives no host report.
    if (!ipv4.isNull())
        addresses.append(ipv4);
    for (const QHostAddress &address : ipv6) {
        if (!address.isNull())
            addresses.append(address);
    }
    return addresses;
}

} // namespace mdns
