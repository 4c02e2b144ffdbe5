// Opens the image gallery on a device that lists many images (a fake device
// on 127.0.0.2, started by the caller), or the plainest grid that shows the
// same list (a bare Window, one request, a GridView of Images), scrolls
// through the whole grid, and prints one "key value" line per figure:
//   request-to-thumbs-ms the list request leaving to the first frame in which
//                       every cell in view shows its thumbnail: all the user
//                       waits through once the page has asked
//   list-ms             the list request leaving to its answer arriving (the
//                       gallery: to the page having read it)
//   answer-to-grid-ms   the answer arriving to the first frame with grid cells
//   answer-to-thumbs-ms the answer arriving to the first frame in which every
//                       cell in view shows its thumbnail
//   cells               cells the grid holds
//   rss-first-kib       resident memory once the first screen is drawn
//   rss-<p>-kib         resident memory after scrolling p % of the grid
//                       (p = 25, 50, 75, 100), every screen drawn on the way
//   screen-ms-median    median time for a scrolled-to screen to be drawn whole
//   screen-ms-max       the slowest of them
// VEXARO_BENCH_MODE is "gallery" or "bare", or "noisy-png": the gallery at
// 3840 by 2160 on the device VEXARO_BENCH_DEVICE names (default 127.0.0.2,
// whose every picture is a PNG of about 16 MiB with bench_gallery_server's
// "noisy-png"), measured from its opening until every cell in view shows its
// thumbnail, without scrolling:
//   answer-to-thumbs-ms and cells as above
//   cells-in-view       cells in view at the end
//   cells-drawn         those of them that show their thumbnail
//   rss-open-kib        resident memory as the gallery opens
//   hwm-kib             the most resident memory from then on (VmHWM)
//   growth-kib          hwm-kib less rss-open-kib
//   held-peak-kib       the most the pictures held against the provider's
//                       bound of bytes fetched or waiting for a decode
//   held-bound-kib      that bound
// With "selection", the gallery on the device's list (run-gallery-bench.sh
// selection: 80,000 images), once its grid shows, is driven through the
// actions on a whole selection, as their buttons call them, each measured by
// the longest hold of the GUI thread's event loop (a 1 ms heartbeat) from
// the action until the page has settled:
//   select-all-ms       Select All, until the next frame is drawn
//   download-ms         "⬇️" on every image, until the first file is asked
//                       for and 1 s beyond (the run is then cancelled)
//   delete-ms           "🗑️ Delete" on every image (selected again), until
//                       its report shows after the list read again
//   delete-report-ms    that action to its report (device and reading too)
//   delete-report       the report's first line
//   <action>-call-cpu-ms the GUI thread's processor time in the action's own
//                       call (select-all, download, delete), which a busy
//                       machine does not stretch as it does the holds
// Run it only inside an isolated network namespace.
#include "benchsupport.h"
#include "core/qmlsetup.h"
#include "core/thememanager.h"
#include "devices/devicepictureprovider.h"
#include "download/imagedownloader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

using Bench::ms;
using Bench::report;

QElapsedTimer g_clock;
std::atomic<qint64> g_listSentNs {0};
std::atomic<qint64> g_answerNs {0};
std::atomic<qint64> g_gridNs {0};
std::atomic<qint64> g_thumbsNs {0};
// Set while the GUI thread is blocked for a frame's sync, read when that
// frame is on screen.
std::atomic<bool> g_frameHasGrid {false};
std::atomic<bool> g_frameHasThumbs {false};

// Notes when the image list leaves and when its answer is in.
class ListClock : public QNetworkAccessManager
{
protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
        if (request.url().path() == QLatin1String("/images")) {
            g_listSentNs = g_clock.nsecsElapsed();
            connect(reply, &QNetworkReply::finished, reply,
                    [] { g_answerNs = g_clock.nsecsElapsed(); });
        }
        return reply;
    }
};

// The gallery's requests go through the device client, on a thread of its
// own, not through the engine's network manager: the list request leaves
// when the page logs it, and its answer is in when the page stops loading.
void noteGalleryLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    qint64 none = 0;
    if (text.startsWith(QLatin1String("Sending POST body:")))
        g_listSentNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
}

// Notes when the gallery has read its list.
class AnswerClock : public QObject
{
    Q_OBJECT

public slots:
    void loaded()
    {
        qint64 none = 0;
        g_answerNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
    }
};

class ListClockFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *manager = new ListClock;
        manager->setParent(parent);
        return manager;
    }
};

struct Grid
{
    QQuickItem *view = nullptr;

    int count() const { return view->property("count").toInt(); }
    qreal contentY() const { return view->property("contentY").toReal(); }
    qreal contentHeight() const { return view->property("contentHeight").toReal(); }

    struct Cells
    {
        int inView = 0;
        int drawn = 0; // showing their thumbnail
    };

    Cells cells() const
    {
        Cells cells;
        if (!view->isVisible() || count() == 0)
            return cells;
        const qreal top = contentY();
        const qreal bottom = top + view->height();
        const auto content = view->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *cell : content->childItems()) {
            if (!cell->isVisible() || cell->y() + cell->height() <= top || cell->y() >= bottom)
                continue;
            const auto *image = cell->findChild<QObject *>(QStringLiteral("thumbnailImage"));
            if (!image)
                continue;
            ++cells.inView;
            if (image->property("status").toInt() == 1) // Image.Ready
                ++cells.drawn;
        }
        return cells;
    }

    // Every cell in view shows its thumbnail.
    bool screenDrawn() const
    {
        const Cells now = cells();
        return now.inView > 0 && now.drawn == now.inView;
    }
};

// The actions on a whole selection, one after another (see the top).
void driveSelection(QObject *page, ImageDownloader *downloader)
{
    // The action's own call, by the GUI thread's processor time.
    const auto call = [page](const char *action, const char *key) {
        const double before = Bench::threadCpuMs();
        QMetaObject::invokeMethod(page, action);
        report(key, QString::number(Bench::threadCpuMs() - before, 'f', 1));
    };
    auto *beat = new Bench::Heartbeat;
    beat->start();
    call("selectAll", "select-all-call-cpu-ms");
    // The cells in view show their tick in the next frame.
    QTimer::singleShot(300, qApp, [=] {
        report("select-all-ms", ms(beat->stop()));
        report("selected", page->property("selectedCount").toString());
        beat->start();
        call("downloadSelected", "download-call-cpu-ms");
        Bench::whenReady(
            [downloader] { return downloader->downloadedImages() > 0; },
            [=] {
                QTimer::singleShot(1000, qApp, [=] {
                    report("download-ms", ms(beat->stop()));
                    report("download-total", QString::number(downloader->totalImages()));
                    downloader->cancelDownload();
                    QMetaObject::invokeMethod(page, "selectAll");
                    QObject *card = page->findChild<QObject *>(QStringLiteral("messageDialog"));
                    const qint64 asked = g_clock.nsecsElapsed();
                    beat->start();
                    call("performDelete", "delete-call-cpu-ms");
                    Bench::whenReady([card] { return card->property("visible").toBool(); },
                                     [=] {
                                         report("delete-ms", ms(beat->stop()));
                                         report("delete-report-ms",
                                                ms(g_clock.nsecsElapsed() - asked));
                                         report("delete-report",
                                                card->property("messageText")
                                                    .toString()
                                                    .section(QLatin1Char('\n'), 0, 0));
                                         delete beat;
                                         QCoreApplication::quit();
                                     },
                                     120000, 10);
                });
            },
            60000, 10);
    });
}

void scrollThrough(Grid grid, QList<qint64> screens, int nextMark)
{
    const qreal end = grid.contentHeight() - grid.view->height();
    const qreal y = std::min(end, grid.contentY() + grid.view->height());
    static const int marks[] = {25, 50, 75, 100};
    if (nextMark < 4 && grid.contentY() >= end * marks[nextMark] / 100.0 - 0.5) {
        const QByteArray key = "rss-" + QByteArray::number(marks[nextMark]) + "-kib";
        report(key.constData(), QString::number(Bench::residentKib()));
        ++nextMark;
    }
    if (nextMark == 4) {
        std::sort(screens.begin(), screens.end());
        report("screens", QString::number(screens.size()));
        report("screen-ms-median", ms(screens.value(screens.size() / 2)));
        report("screen-ms-max", ms(screens.value(screens.size() - 1)));
        QCoreApplication::quit();
        return;
    }
    grid.view->setProperty("contentY", y);
    const qint64 start = g_clock.nsecsElapsed();
    Bench::whenReady([grid] { return grid.screenDrawn(); },
                     [=]() mutable {
                         screens.append(g_clock.nsecsElapsed() - start);
                         scrollThrough(grid, screens, nextMark);
                     },
                     20000, 10);
}

// The noisy pictures' figures, once every cell in view shows its thumbnail
// or the wait has ended.
void reportPeak(Grid grid, qint64 openKib)
{
    const qint64 hwm = Bench::statusKib("VmHWM:");
    const Grid::Cells cells = grid.cells();
    report("answer-to-thumbs-ms", g_thumbsNs ? ms(g_thumbsNs - g_answerNs) : QStringLiteral("-"));
    report("cells", QString::number(grid.count()));
    report("cells-in-view", QString::number(cells.inView));
    report("cells-drawn", QString::number(cells.drawn));
    report("rss-open-kib", QString::number(openKib));
    report("hwm-kib", QString::number(hwm));
    report("growth-kib", QString::number(hwm - openKib));
    report("held-peak-kib", QString::number(DevicePictureProvider::heldBytesPeak() / 1024));
    report("held-bound-kib", QString::number(DevicePictureProvider::MaxHeldBytes / 1024));
    QCoreApplication::quit();
}

const char *const GalleryDocument = R"(
import QtQuick
import VexaroTools
Window {
    width: %1
    height: %2
    visible: true
    ImagesViewer {
        objectName: "gallery"
        deviceDiscovery: benchDevices
        deviceIndex: 0
        imageDownloader: benchDownloader
    }
}
)";

// The plainest grid of the same list, with the same cells' size and the same
// thumbnail decoding.
const char *const BareDocument = R"(
import QtQuick
Window {
    id: window
    width: 1200
    height: 800
    visible: true
    property var records: []
    GridView {
        objectName: "imagesGrid"
        x: 35
        y: 95
        width: 1130
        height: 600
        cellWidth: 200
        cellHeight: 280
        model: window.records
        delegate: Item {
            required property var modelData
            width: 200
            height: 280
            Image {
                objectName: "thumbnailImage"
                width: 170
                height: 146
                source: modelData.thumbnail
                sourceSize: Qt.size(170, 146)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }
    }
    Component.onCompleted: {
        const xhr = new XMLHttpRequest()
        xhr.open("GET", "http://127.0.0.2:3000/images")
        xhr.onreadystatechange = function() {
            if (xhr.readyState === XMLHttpRequest.DONE)
                window.records = JSON.parse(xhr.responseText).data
        }
        xhr.send()
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    g_clock.start();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QmlSetup::registerTypes();
    const QString mode = qEnvironmentVariable("VEXARO_BENCH_MODE");
    const bool bare = mode == QLatin1String("bare");
    const bool noisy = mode == QLatin1String("noisy-png");
    const bool selection = mode == QLatin1String("selection");

    ThemeManager themeManager;
    ImageDownloader downloader;
    QStandardItemModel devices;
    auto *row = new QStandardItem;
    row->setData(qEnvironmentVariable("VEXARO_BENCH_DEVICE", QStringLiteral("127.0.0.2")), 257);
    devices.appendRow(row);

    QQmlEngine engine;
    QmlSetup::prepareEngine(engine, nullptr, &themeManager);
    ListClockFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
    engine.rootContext()->setContextProperty(QStringLiteral("benchDevices"), &devices);
    engine.rootContext()->setContextProperty(QStringLiteral("benchDownloader"), &downloader);

    if (!bare)
        qInstallMessageHandler(noteGalleryLog);

    QQmlComponent component(&engine);
    const QSize size = noisy ? QSize(3840, 2160) : QSize(1200, 800);
    component.setData(
        bare ? QByteArray(BareDocument)
             : QString::fromLatin1(GalleryDocument).arg(size.width()).arg(size.height()).toLatin1(),
        QUrl());
    // The peak from here on is the gallery's.
    if (noisy && !Bench::resetPeakResident())
        std::fprintf(stderr,
                     "the peak resident memory cannot be reset; hwm-kib is the process's\n");
    const qint64 openKib = Bench::residentKib();
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    Grid grid {window->findChild<QQuickItem *>(QStringLiteral("imagesGrid"))};
    AnswerClock answerClock;
    if (!bare) {
        QObject *page = window->findChild<QObject *>(QStringLiteral("gallery"));
        QQmlProperty(page, QStringLiteral("isLoading"))
            .connectNotifySignal(&answerClock, SLOT(loaded()));
    }

    // What the frame being prepared will show, read while the GUI thread
    // waits for the sync; the time is taken when that frame is on screen.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [grid] {
            if (g_answerNs == 0)
                return;
            g_frameHasGrid = grid.view->isVisible() && grid.count() > 0;
            g_frameHasThumbs = g_frameHasGrid && grid.screenDrawn();
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            qint64 none = 0;
            if (g_frameHasGrid)
                g_gridNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
            none = 0;
            if (g_frameHasThumbs)
                g_thumbsNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
        },
        Qt::DirectConnection);

    if (selection) {
        QObject *page = window->findChild<QObject *>(QStringLiteral("gallery"));
        Bench::whenReady(
            [] { return g_gridNs != 0; },
            [page, &downloader] {
                report(
                    "images",
                    page->property("imagesData").value<QObject *>()->property("length").toString());
                QTimer::singleShot(1000, qApp,
                                   [page, &downloader] { driveSelection(page, &downloader); });
            },
            120000, 10);
    } else {
        Bench::whenReady([] { return g_thumbsNs != 0; },
                         [grid, noisy, openKib] {
                             if (noisy) {
                                 reportPeak(grid, openKib);
                                 return;
                             }
                             report("request-to-thumbs-ms", ms(g_thumbsNs - g_listSentNs));
                             report("list-ms", ms(g_answerNs - g_listSentNs));
                             report("answer-to-grid-ms", ms(g_gridNs - g_answerNs));
                             report("answer-to-thumbs-ms", ms(g_thumbsNs - g_answerNs));
                             report("cells", QString::number(grid.count()));
                             QTimer::singleShot(1000, qApp, [grid] {
                                 report("rss-first-kib", QString::number(Bench::residentKib()));
                                 scrollThrough(grid, {}, 0);
                             });
                         },
                         noisy ? 600000 : 60000, 10);
    }

    const int status = app.exec();
    delete window;
    return status;
}

#include "gallery_bench.moc"
