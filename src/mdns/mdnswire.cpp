/*
 * Encodes and decodes DNS wire fields: big-endian integers, compressed names and the record data
 * of SRV and TXT records. Each reader checks its positions against the datagram or a given end
 * before it reads, and each failure goes through malformed. readName is the reader the others lean
 * on: readSrvRecord uses it for the target, readResponse for every owner name.
 */
#include "mdnswire.h"

#include "core/loggingcategories.h"

#include <QByteArrayList>
#include <QDebug>

namespace mdns {

void malformed(const char *what)
{
    qCDebug(lcMdnsVerbose) << what;
}

namespace {

quint8 byteAt(const QByteArray &data, int pos)
{
    return static_cast<quint8>(data.at(pos));
}

} // namespace

QByteArray encodeUInt16(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value >> 8);
    bytes[1] = static_cast<char>(value & 0xff);
    return bytes;
}

QByteArray encodeUInt32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    return bytes;
}

quint16 makeUInt16(char high, char low)
{
    return static_cast<quint16>((static_cast<quint8>(high) << 8) | static_cast<quint8>(low));
}

quint16 readUInt16(const QByteArray &data, int pos)
{
    // pos > size - 2 tests the bounds without forming pos + 2; a 13-byte datagram gives 0 for pos
    // 12.
    if (pos < 0 || pos > data.size() - 2)
        return 0;
    return makeUInt16(data.at(pos), data.at(pos + 1));
}

quint32 readUInt32(const QByteArray &data, int pos)
{
    if (pos < 0 || pos > data.size() - 4)
        return 0;
    return (quint32(readUInt16(data, pos)) << 16) | readUInt16(data, pos + 2);
}

bool readName(const QByteArray &data, int &pos, QString &name, int end)
{
    if (end < 0 || end > data.size())
        end = static_cast<int>(data.size());
    if (pos < 0 || pos >= end) {
        malformed("Malformed mDNS packet: Label length exceeds packet size");
        return false;
    }

    QByteArrayList labels;
    int cursor = pos;
    // A pointer must land before runStart, and runStart then moves to its target, so each hop goes
    // strictly backwards.
    int runStart = pos; // where the labels being read now began
    int after = -1; // behind the name's own bytes, once known
    int wireLength = 1; // the final zero octet
    int hops = 0;

    for (;;) {
        if (cursor >= end) {
            malformed("Malformed mDNS packet: Label length exceeds packet size");
            return false;
        }
        const quint8 length = byteAt(data, cursor);
        if (length == 0) {
            // after is set by the first pointer, or by the zero octet when no pointer came before,
            // so pos ends behind the name's own bytes and never behind bytes a pointer led to.
            if (after < 0)
                after = cursor + 1;
            break;
        }
        if ((length & 0xc0) == 0xc0) {
            if (cursor + 1 >= end) {
                malformed("Malformed mDNS packet: Compression pointer out of bounds");
                return false;
            }
            // The low six bits of the first byte and all of the second give a 14-bit offset: c0 0c
            // points to 12.
            const int target = ((length & 0x3f) << 8) | byteAt(data, cursor + 1);
            if (after < 0)
                after = cursor + 2;
            // Backward pointers end, but a chain of them could still make
            // every record of a datagram walk most of it; a name of 255
            // bytes never needs more hops than it has labels.
            if (target >= runStart || ++hops > kMaxNameLength / 2) {
                malformed("Malformed mDNS packet: Compression loop detected");
                return false;
            }
            runStart = target;
            cursor = target;
            continue;
        }
        if (length > kMaxLabelLength) {
            malformed("Malformed mDNS packet: Invalid label type");
            return false;
        }
        if (cursor + 1 + length > end) {
            malformed("Malformed mDNS packet: Label length exceeds packet size");
            return false;
        }
        // wireLength also counts labels reached through pointers, so a name put together from
        // several places is still held to 255 bytes.
        wireLength += 1 + length;
        if (wireLength > kMaxNameLength) {
            malformed("Malformed mDNS packet: Name exceeds 255 bytes");
            return false;
        }
        labels.append(data.mid(cursor + 1, length));
        cursor += 1 + length;
    }

    QStringList text;
    text.reserve(labels.size());
    for (const QByteArray &label : std::as_const(labels))
        text.append(QString::fromUtf8(label));
    name = text.join(QLatin1Char('.'));
    pos = after;
    return true;
}

bool readSrvRecord(const QByteArray &data, int pos, int end, SrvEntry &entry)
{
    // Priority and weight are not used; the port and the target are.
    if (end - pos < 7) {
        malformed("Malformed SRV record: Not enough data for priority, weight, port");
        return false;
    }
    int namePos = pos + 6;
    QString host;
    if (!readName(data, namePos, host, end))
        return false;
    entry.port = readUInt16(data, pos + 4);
    entry.host = host;
    return true;
}

bool readTxtRecord(const QByteArray &data, int pos, int end, QMap<QString, QString> &entries)
{
    // Entries are gathered apart and copied out only on success, so a malformed record leaves the
    // caller's map as it was.
    QMap<QString, QString> read;
    while (pos < end) {
        const int length = byteAt(data, pos);
        if (pos + 1 + length > end) {
            malformed("Malformed TXT record: Length exceeds packet size");
            return false;
        }
        const QString text = QString::fromUtf8(data.constData() + pos + 1, length);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // A string without '=' becomes a key with an empty value; a repeated key keeps its last
        // value, since QMap::insert replaces.
        if (equals < 0)
            read.insert(text, QString());
        else
            read.insert(text.left(equals), text.mid(equals + 1));
        pos += 1 + length;
    }
    entries = read;
    return true;
}

} // namespace mdns
