#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Bounded readers and big-endian writers for DNS messages as multicast DNS
// uses them. The readers take untrusted bytes: every one of them stays inside
// the datagram (or inside the record data when given its end), and a reader
// that returns false has met a malformed structure, has written one verbose
// line about it, and leaves the datagram to be dropped.
namespace mdns {

constexpr quint16 kPort = 5353;

constexpr quint16 kTypeA = 1;
constexpr quint16 kTypePtr = 12;
constexpr quint16 kTypeTxt = 16;
constexpr quint16 kTypeAaaa = 28;
constexpr quint16 kTypeSrv = 33;
constexpr quint16 kTypeNsec = 47;

constexpr quint16 kClassIn = 1;
constexpr quint16 kClassInFlush = 0x8001;
constexpr quint16 kFlagResponse = 0x8000;

constexpr int kHeaderSize = 12;
// A name on the wire, its length octets and final zero included.
constexpr int kMaxNameLength = 255;
// Octets 64 to 191 are not label lengths: their two top bits mark reserved
// label types, and a writer that emitted one would be read as garbage.
constexpr int kMaxLabelLength = 63;

// Notes a malformed structure. Malformed input comes from the network: at
// most one verbose line each, so that a peer cannot fill the log.
void malformed(const char *what);

QByteArray encodeUInt16(quint16 value);
QByteArray encodeUInt32(quint32 value);
quint16 makeUInt16(char high, char low);

// 0 unless every byte of the value lies inside the datagram.
quint16 readUInt16(const QByteArray &data, int pos);
quint32 readUInt32(const QByteArray &data, int pos);

// Reads the name at pos, following compression pointers, and moves pos behind
// the name's own bytes. Its labels must lie before end (the datagram's size
// when end is -1). Pointers must point strictly backwards, before the labels
// that led to them, so no chain of them can loop.
bool readName(const QByteArray &data, int &pos, QString &name, int end = -1);

struct SrvEntry
{
    QString host;
    quint16 port = 0;
};

// The record data runs from pos to end.
bool readSrvRecord(const QByteArray &data, int pos, int end, SrvEntry &entry);
bool readTxtRecord(const QByteArray &data, int pos, int end, QMap<QString, QString> &entries);

} // namespace mdns
