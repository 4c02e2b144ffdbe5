// Feeds arbitrary bytes to the multicast DNS datagram readers, as a datagram
// from the network would reach them.
#include "mdns/mdnsmessage.h"
#include "mdns/mdnsresponse.h"
#include "mdns/qmdns.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The verbose lines format every record read, so they are part of what
    // is fuzzed; their text is thrown away.
    qInstallMessageHandler(discardMessage);
    qMDNS::setVerbose(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Both pending requests at once, so the service and the host readers run.
    mdns::readResponse(datagram, QStringLiteral("_http._tcp.local"), QStringLiteral("myhost"));
    mdns::queryHostName(datagram);
    return 0;
}
