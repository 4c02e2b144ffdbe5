#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <initializer_list>

// Hand-made DNS messages for the tests: plain bytes, so that a test can break
// any of them on purpose.
namespace dns {

inline QByteArray u16(quint16 value)
{
    QByteArray bytes;
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xff));
    return bytes;
}

inline QByteArray u32(quint32 value)
{
    return u16(static_cast<quint16>(value >> 16)) + u16(static_cast<quint16>(value & 0xffff));
}

// Labels without the final zero octet, so a pointer can follow them.
inline QByteArray labels(std::initializer_list<QByteArray> parts)
{
    QByteArray bytes;
    for (const QByteArray &part : parts) {
        bytes.append(static_cast<char>(part.size()));
        bytes.append(part);
    }
    return bytes;
}

inline QByteArray name(std::initializer_list<QByteArray> parts)
{
    return labels(parts) + QByteArray(1, '\0');
}

inline QByteArray pointer(int offset)
{
    return u16(static_cast<quint16>(0xc000 | offset));
}

inline QByteArray header(quint16 flags, quint16 questions, quint16 answers, quint16 additional,
                         quint16 id = 0)
{
    return u16(id) + u16(flags) + u16(questions) + u16(answers) + u16(0) + u16(additional);
}

inline QByteArray question(const QByteArray &owner, quint16 type, quint16 cls = 1)
{
    return owner + u16(type) + u16(cls);
}

inline QByteArray record(const QByteArray &owner, quint16 type, const QByteArray &data,
                         quint16 cls = 0x8001, quint32 ttl = 120)
{
    return owner + u16(type) + u16(cls) + u32(ttl) + u16(static_cast<quint16>(data.size())) + data;
}

inline QByteArray srvData(quint16 port, const QByteArray &target)
{
    return u16(0) + u16(0) + u16(port) + target;
}

inline QByteArray txtData(std::initializer_list<QByteArray> strings)
{
    return labels(strings);
}

inline QByteArray ipv4(const char *text)
{
    return u32(QHostAddress(QString::fromLatin1(text)).toIPv4Address());
}

inline QByteArray ipv6(const char *text)
{
    const Q_IPV6ADDR address = QHostAddress(QString::fromLatin1(text)).toIPv6Address();
    return QByteArray(reinterpret_cast<const char *>(address.c), 16);
}

constexpr quint16 A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33, NSEC = 47;
constexpr quint16 Response = 0x8400;

// A complete answer about one instance of _http._tcp.local, compressed as
// responders write it: the PTR names the type in full at offset 12, and
// everything after points back into it.
inline QByteArray serviceAnswer(const QByteArray &instanceLabel, const QByteArray &hostLabel,
                                quint16 port, const char *address,
                                std::initializer_list<QByteArray> txt = {"device=vexaro"})
{
    QByteArray message = header(Response, 0, 1, 3);
    const int typeOffset = static_cast<int>(message.size());
    const QByteArray type = name({"_http", "_tcp", "local"});
    const int localOffset = typeOffset + 11; // behind "_http" and "_tcp"
    QByteArray ptr = record(type, PTR, QByteArray(), 1, 4500);
    const int instanceOffset = static_cast<int>(message.size() + ptr.size());
    ptr = record(type, PTR, labels({instanceLabel}) + pointer(typeOffset), 1, 4500);
    message += ptr;
    const int hostOffset = static_cast<int>(message.size()) + 2 + 10 + 6;
    message += record(pointer(instanceOffset), SRV,
                      srvData(port, labels({hostLabel}) + pointer(localOffset)));
    message += record(pointer(instanceOffset), TXT, txtData(txt), 0x8001, 4500);
    message += record(pointer(hostOffset), A, ipv4(address));
    return message;
}

} // namespace dns
