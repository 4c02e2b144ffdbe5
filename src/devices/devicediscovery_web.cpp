// The device's own pages: its web interface, its dashboard and its VNC page,
// handed to the system browser, or for VNC to a local viewer program when no
// browser can be opened.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {

constexpr int VncPort = 6080;

// The row's address if its page may be opened, or a null string after a
// warning. The address goes to the browser and onto a viewer's command line,
// so only a strict dotted-decimal address gets through.
QString pageAddress(const QString &ipAddress)
{
    if (ipAddress.isEmpty())
        return QString();
    const QString address = normalizedDeviceAddress(ipAddress);
    if (address.isNull())
        qCWarning(lcDevices) << "Not opening pages of an address that is not dotted-decimal IPv4:"
                             << ipAddress;
    return address;
}

QUrl pageUrl(const QString &address, int port, const QString &path = QString())
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address);
    url.setPort(port);
    url.setPath(path);
    return url;
}

} // namespace

void DeviceDiscovery::openVexaroWebUI(int deviceIndex)
{
    const QString address = pageAddress(queryAddress(deviceIndex, "Invalid device index:"));
    if (address.isNull())
        return;
    QDesktopServices::openUrl(pageUrl(address, DeviceRequest::ManagementPort));
}

void DeviceDiscovery::openCustomPort(int deviceIndex, int port)
{
    const QString address = pageAddress(queryAddress(deviceIndex, "Invalid device index:"));
    if (address.isNull())
        return;
    QDesktopServices::openUrl(pageUrl(address, port));
}

void DeviceDiscovery::openVNCViewer(int deviceIndex)
{
    const QString address = pageAddress(queryAddress(deviceIndex, "Invalid device index:"));
    if (address.isNull())
        return;
    if (QDesktopServices::openUrl(pageUrl(address, VncPort)))
        return;

    // Each viewer is started as a program with its own argument list, never
    // through a shell.
    const QString display = address + QLatin1Char(':') + QString::number(VncPort);
    const QList<QPair<QString, QStringList>> viewers {
        {QStringLiteral("vncviewer"), {display}},
        {QStringLiteral("tightvncviewer"), {display}},
        {QStringLiteral("krdc"), {QStringLiteral("http://") + display}},
        {QStringLiteral("remmina"), {QStringLiteral("-c"), QStringLiteral("vnc://") + display}},
    };
    for (const auto &[program, arguments] : viewers) {
        if (QProcess::startDetached(program, arguments, QString(), nullptr))
            return;
    }
    qCWarning(lcDevices) << "Failed to start VNC viewer. Please install a VNC client.";
    QDesktopServices::openUrl(pageUrl(address, VncPort, QStringLiteral("/vnc.html")));
}
