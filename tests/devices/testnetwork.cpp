/*
 * Builds throwaway network interfaces for tests by running iproute2's "ip" program as a child
 * process. Every command goes through the static ip(), which finds the program, runs it with a
 * ten-second limit and turns a failed run into a message that holds the arguments and the
 * program's stderr. Member calls go through run(), which keeps the last failure in m_error for
 * error() to return. addVethPair records each link it makes, and the destructor deletes the
 * recorded links, newest first.
 */
#include "testnetwork.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

QString ipProgram()
{
    // PATH is searched first; /usr/sbin and /sbin are tried after it because PATH may not include
    // them, and the "ip" binary is usually installed there.
    QString path = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

} // namespace

// Failures are ignored here because no error pointer is passed. Only names that addVethPair
// recorded are deleted.
TestNetwork::~TestNetwork()
{
    // Deleting one end of a veth pair deletes both.
    for (auto it = m_links.crbegin(); it != m_links.crend(); ++it)
        ip({QStringLiteral("link"), QStringLiteral("del"), *it});
}

bool TestNetwork::available()
{
    return !ipProgram().isEmpty();
}

bool TestNetwork::ip(const QStringList &arguments, QString *error)
{
    const QString program = ipProgram();
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("the ip program is missing");
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    // waitForFinished returns false on a timeout or when the program never started. A crash shows
    // as an abnormal exit status. All of these count as failure, as does a nonzero exit code. The
    // message reads, for example, "ip link set lo up: <stderr text>".
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2")
                         .arg(arguments.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool TestNetwork::prepareLoopback(QString *error)
{
    const QString lo = QStringLiteral("lo");
    if (!ip({QStringLiteral("link"), QStringLiteral("set"), lo, QStringLiteral("up")}, error)
        || !ip({QStringLiteral("link"), QStringLiteral("set"), lo, QStringLiteral("multicast"),
                QStringLiteral("on")},
               error))
        return false;
    // An explicit source: multicast over loopback would otherwise leave from
    // 0.0.0.0, which the multicast DNS engine does not take as on-link.
    // "replace" keeps this idempotent when the namespace set it up already.
    return ip({QStringLiteral("route"), QStringLiteral("replace"), QStringLiteral("224.0.0.0/4"),
               QStringLiteral("dev"), lo, QStringLiteral("src"), QStringLiteral("127.0.0.1")},
              error);
}

// Each failure overwrites m_error, and a success leaves it as it was. After a false return,
// error() gives the reason for that call.
bool TestNetwork::run(const QStringList &arguments)
{
    return ip(arguments, &m_error);
}

bool TestNetwork::addVethPair(const QString &name, const QString &peer)
{
    // The kernel registers the peer end first: asked for this way round,
    // `name` comes before `peer` in the interface order.
    if (!run({QStringLiteral("link"), QStringLiteral("add"), peer, QStringLiteral("type"),
              QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), name}))
        return false;
    // The name is recorded once the pair exists and before it is brought up, so the destructor
    // removes the pair even if a later step fails. Only `name` is kept.
    m_links << name;
    // Evaluation stops at the first step that fails, and m_error then holds that step's reason.
    return setUp(name, true) && setUp(peer, true) && waitUntilRunning(name)
        && waitUntilRunning(peer);
}

bool TestNetwork::addAddress(const QString &device, const QString &cidr)
{
    return run(
        {QStringLiteral("addr"), QStringLiteral("add"), cidr, QStringLiteral("dev"), device});
}

bool TestNetwork::setUp(const QString &device, bool up)
{
    return run({QStringLiteral("link"), QStringLiteral("set"), device,
                up ? QStringLiteral("up") : QStringLiteral("down")});
}

bool TestNetwork::waitUntilRunning(const QString &device, int timeoutMs)
{
    // The interface is polled every 10 ms. A name that matches no interface gives an interface
    // with no flags, so the loop runs until the deadline passes.
    const QDeadlineTimer deadline(timeoutMs);
    while (!QNetworkInterface::interfaceFromName(device).flags().testFlag(
        QNetworkInterface::IsRunning)) {
        if (deadline.hasExpired()) {
            // Set directly, because no ip call is involved that could fill it.
            m_error = QStringLiteral("%1 is not running").arg(device);
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}
