#include "netnsguard.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QtEndian>

namespace NetnsGuard {

bool isIsolated(QString *why)
{
    // The namespace must differ from the one of process 1, when we may look.
    const QString own = QFileInfo(QStringLiteral("/proc/self/ns/net")).symLinkTarget();
    const QString init = QFileInfo(QStringLiteral("/proc/1/ns/net")).symLinkTarget();
    if (!init.isEmpty() && own == init) {
        if (why)
            *why = QStringLiteral("this is the machine's own network namespace");
        return false;
    }
    // And hold nothing but loopback and the test's own interfaces.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (iface.name().startsWith(QLatin1String("vxt")))
            continue;
        if (why)
            *why = QStringLiteral("interface %1 is not one of the test's own").arg(iface.name());
        return false;
    }
    return true;
}

bool check()
{
    QString why;
    if (isIsolated(&why))
        return true;
    std::fprintf(stderr,
                 "Refusing to run: this test sends network traffic and must run in an isolated "
                 "network namespace (use scripts/test.sh): %s\n",
                 qPrintable(why));
    return false;
}

bool checkMulticastRoute()
{
    // The kernel's IPv4 routes: destination and mask in host-order hex as
    // the kernel stores them; any route whose net holds the group carries it.
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly)) {
        const quint32 group = qToBigEndian<quint32>(0xE00000FBu); // 224.0.0.251
        const QList<QByteArray> lines = routes.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 8)
                continue;
            bool destinationOk = false;
            bool maskOk = false;
            const quint32 destination = fields.at(1).toUInt(&destinationOk, 16);
            const quint32 mask = fields.at(7).toUInt(&maskOk, 16);
            if (destinationOk && maskOk && (group & mask) == destination)
                return true;
        }
    }
    std::fprintf(stderr,
                 "Refusing to run: this namespace has no route for multicast (224.0.0.0/4), so "
                 "multicast DNS could not leave. Run the test through ctest inside "
                 "scripts/in-test-netns.sh (scripts/test.sh does), which routes it over "
                 "loopback.\n");
    return false;
}

} // namespace NetnsGuard
