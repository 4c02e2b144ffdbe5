// The real start-up, with a hook that acts once the application object
// exists. PROBE_URL replaces the main window URL; PROBE_ACTION chooses:
//   log     - write a few messages and quit
//   fatal   - write a fatal message
//   windows - once the event loop runs, print how many windows are shown
//   limits  - print the soft and hard limits of open descriptors and quit
//   decoding - show the pictures of a device on 127.0.0.2 (its images "t1"
//             to "t4" as thumbnails, "f1" as the full view, "stalled" as a
//             thumbnail), send a page request to it, download its image
//             "hung" into PROBE_DOWNLOADS, and once three pictures are being
//             decoded and the file PROBE_CLOSE_WHEN exists print "closing"
//             and close the window
#include "common/netnsguard.h"
#include "core/startup.h"
#include "devices/devicepictureprovider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>

#include <sys/resource.h>

namespace {

QString picture(const QString &uuid, const char *kind)
{
    return QStringLiteral("image://%1/127.0.0.2/")
               .arg(QString::fromLatin1(DevicePictureProvider::Name))
        + QString::fromLatin1(QUrl::toPercentEncoding(
            QStringLiteral("http://127.0.0.2:3000/images/%1/%2").arg(uuid, QLatin1String(kind))));
}

void decodeThenClose()
{
    QQuickWindow *window = nullptr;
    for (QWindow *shown : QGuiApplication::topLevelWindows())
        window = window ? window : qobject_cast<QQuickWindow *>(shown);
    QQmlEngine *engine = window ? qmlEngine(window) : nullptr;
    if (!engine)
        return QCoreApplication::exit(2);
    QQmlComponent component(engine);
    component.setData(R"(
import QtQuick
import VexaroTools
import VexaroTools.DeviceClient
Item {
    property var thumbnails: []
    property var fullViews: []
    property string downloads
    ImageDownloader {
        deviceAddress: "127.0.0.2"
        Component.onCompleted: startDownload(downloads, [{
            metadata: { uuid: "hung", filename: "hung.fits", filesize: 1000 },
            raw: "http://127.0.0.2:3000/images/hung/raw" }])
    }
    Repeater { model: thumbnails; Image { source: modelData; sourceSize: Qt.size(340, 292) } }
    Repeater { model: fullViews; Image { source: modelData } }
    Component.onCompleted: DeviceHttpTransport.send("gallery.storage", "GET", "127.0.0.2", 8624,
        "/api/info/disk-utilization", [], undefined, [], function() {})
}
)",
                      QUrl());
    QStringList thumbnails;
    for (const char *uuid : {"t1", "t2", "t3", "t4", "stalled"})
        thumbnails.append(picture(QString::fromLatin1(uuid), "thumbnail"));
    QObject *pictures = component.createWithInitialProperties(
        {{QStringLiteral("thumbnails"), thumbnails},
         {QStringLiteral("fullViews"), QStringList {picture(QStringLiteral("f1"), "full")}},
         {QStringLiteral("downloads"), qEnvironmentVariable("PROBE_DOWNLOADS")}});
    if (!pictures)
        return QCoreApplication::exit(3);
    qobject_cast<QQuickItem *>(pictures)->setParentItem(window->contentItem());

    auto *provider = dynamic_cast<DevicePictureProvider *>(
        engine->imageProvider(QString::fromLatin1(DevicePictureProvider::Name)));
    auto *poll = new QTimer(qApp);
    const QString closeWhen = qEnvironmentVariable("PROBE_CLOSE_WHEN");
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, provider, window, closeWhen] {
        if (provider->decodesUnderWay() < 3 || !QFile::exists(closeWhen))
            return;
        poll->stop();
        std::printf("closing\n");
        std::fflush(stdout);
        window->close();
    });
    poll->start(10);
}

void probeHook()
{
    const QByteArray action = qgetenv("PROBE_ACTION");
    if (action == "log") {
        qWarning().noquote() << QStringLiteral("%1 stays %2");
        qInfo() << "an info line";
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    } else if (action == "fatal") {
        qFatal("%s", "fatal line with %1 at the end");
    } else if (action == "limits") {
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        std::printf("descriptors: %llu of %llu\n", static_cast<unsigned long long>(limit.rlim_cur),
                    static_cast<unsigned long long>(limit.rlim_max));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    } else if (action == "decoding") {
        QTimer::singleShot(0, qApp, decodeThenClose);
    } else if (action == "windows") {
        QTimer::singleShot(500, qApp, [] {
            int shown = 0;
            for (QWindow *window : QGuiApplication::topLevelWindows())
                shown += window->isVisible() ? 1 : 0;
            std::printf("windows shown: %d\n", shown);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(probeHook)

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    const QByteArray url = qgetenv("PROBE_URL");
    return runApplication(argc, argv,
                          url.isEmpty() ? mainWindowUrl() : QUrl(QString::fromUtf8(url)));
}
