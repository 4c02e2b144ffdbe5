#include "netnsguard.h"

#include <QFileInfo>
#include <QNetworkInterface>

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

} // namespace NetnsGuard
