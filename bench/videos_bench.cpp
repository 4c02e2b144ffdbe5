// Opens the video browser on a device (a fake device on 127.0.0.2, started by
// the caller) whose videos folder, /home/bench/Videos, is empty, then turns it
// to another folder, as the user does by editing the folder, and prints one
// "key value" line per figure. The folder is the argument:
//   captures  (the default) /home/bench/Captures, one folder of many capture
//             files; once the rows show, all are selected and the list is
//             scrolled
//   hostile   /home/bench/Flood, with 5,000 sub-folders, it and each of them
//             listing 150,000 names, one in a thousand a capture file: far
//             more than the browser reads
// Both:
//   files              rows the list has at the walk's end
//   load-to-rows-ms    the walk's start to the first frame that shows rows
//   walk-ms            the walk's start to its end
//   walk-stall-ms      the longest the GUI thread was held during the walk
//                      (it runs a 1 ms heartbeat)
//   idle-stall-ms      the same over a second before, the empty folder shown:
//                      what the machine's load and drawing cost alone
//   walk-peak-kib      the peak resident memory during the walk, less the
//                      resident memory with the empty folder shown
// captures:
//   answer-to-rows-ms  the walk's last answer reaching the window's thread to
//                      the first frame after it that shows rows of the list:
//                      what the user waits through once the device has
//                      answered
//   rows-made          rows the list holds once they show
//   rss-before-kib     resident memory with the empty folder shown
//   rss-rows-kib       resident memory a second after the first rows show
//   rows-cost-kib      the difference: what showing the folder costs
//   select-all-stall-ms  the longest the GUI thread was held by "Select All"
//   scroll-fps         frames per second while the list scrolls a screen a
//                      frame, down to its end or for 300 screens
//   rss-scrolled-kib   resident memory after that scroll
// hostile:
//   folders-not-visited, files-not-listed  what the walk says it left out
// Run it only inside an isolated network namespace.
#include "benchsupport.h"
#include "core/qmlsetup.h"
#include "core/thememanager.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardItemModel>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

using Bench::ms;
using Bench::report;

QElapsedTimer g_clock;
std::atomic<qint64> g_loadNs {0};
// The last answer of a page request to reach the window's thread, and the
// one before the walk's end: the walk's last listing.
std::atomic<qint64> g_lastAnswerNs {0};
std::atomic<qint64> g_answerNs {0};
std::atomic<qint64> g_walkEndNs {0};
// The first frame with rows, and the first after the walk's last answer.
std::atomic<qint64> g_firstRowsNs {0};
std::atomic<qint64> g_rowsNs {0};
// Set while the GUI thread is blocked for a frame's sync, read when that
// frame is on screen.
std::atomic<bool> g_frameHasRows {false};

// The device client hands each answer to the window's thread as a queued
// call to its QML singleton: the time of that call is the answer's arrival.
class AnswerClock : public QObject
{
    Q_OBJECT

public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall
            && qstrcmp(receiver->metaObject()->className(), "DeviceHttpTransport") == 0)
            g_lastAnswerNs = g_clock.nsecsElapsed();
        return false;
    }

    QObject *browser = nullptr;

public slots:
    // Connected once the full folder is asked for: its walk's end.
    void loadingChanged()
    {
        qint64 none = 0;
        if (browser->property("isLoading").toBool())
            return;
        g_walkEndNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
        none = 0;
        g_answerNs.compare_exchange_strong(none, g_lastAnswerNs.load());
    }
};

struct List
{
    QQuickItem *view = nullptr;

    int count() const { return view->property("count").toInt(); }
    qreal contentY() const { return view->property("contentY").toReal(); }

    QQuickItem *content() const { return view->property("contentItem").value<QQuickItem *>(); }

    // A row of the list lies in its view, which shows.
    bool rowsShown() const
    {
        if (!view->isVisible() || count() == 0)
            return false;
        const qreal top = contentY();
        const qreal bottom = top + view->height();
        for (QQuickItem *row : content()->childItems()) {
            if (row->isVisible() && row->y() + row->height() > top && row->y() < bottom)
                return true;
        }
        return false;
    }
};

const char *const Document = R"(
import QtQuick
import VexaroTools
Window {
    width: 1200
    height: 800
    visible: true
    VideosViewer {
        objectName: "browser"
        deviceDiscovery: benchDevices
        deviceIndex: 0
    }
}
)";

// Scrolls `list` a screen each frame; reports the rate and the memory after.
void scroll(QQuickWindow *window, List list)
{
    auto *clock = new QElapsedTimer;
    auto *screens = new int(0);
    auto *connection = new QMetaObject::Connection;
    const auto step = [=] {
        const qreal end = list.view->property("contentHeight").toReal() - list.view->height();
        if (*screens == 300 || list.contentY() >= end - 0.5) {
            QObject::disconnect(*connection);
            report("scroll-fps", QString::number(*screens * 1000.0 / clock->elapsed(), 'f', 1));
            report("rss-scrolled-kib", QString::number(Bench::residentKib()));
            delete clock;
            delete screens;
            delete connection;
            QCoreApplication::quit();
            return;
        }
        ++*screens;
        list.view->setProperty("contentY", std::min(end, list.contentY() + list.view->height()));
    };
    // Queued to the window's thread, where the list lives.
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, list.view, step,
                                   Qt::QueuedConnection);
    clock->start();
    step();
}

} // namespace

int main(int argc, char *argv[])
{
    g_clock.start();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QmlSetup::registerTypes();
    const bool hostile = app.arguments().value(1) == QLatin1String("hostile");

    ThemeManager themeManager;
    QStandardItemModel devices;
    auto *row = new QStandardItem;
    row->setData(QStringLiteral("127.0.0.2"), Qt::UserRole + 1); // the address
    row->setData(QStringLiteral("bench"), Qt::UserRole + 2); // the hostname
    devices.appendRow(row);

    QQmlEngine engine;
    QmlSetup::prepareEngine(engine, nullptr, &themeManager);
    engine.rootContext()->setContextProperty(QStringLiteral("benchDevices"), &devices);

    QQmlComponent component(&engine);
    component.setData(Document, QUrl());
    auto *window = qobject_cast<QQuickWindow *>(component.create());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *browser = window->findChild<QObject *>(QStringLiteral("browser"));
    AnswerClock answerClock;
    answerClock.browser = browser;
    app.installEventFilter(&answerClock);
    List list;
    qint64 rssBefore = 0;
    Bench::Heartbeat heartbeat;

    // What the frame being prepared will show, read while the GUI thread
    // waits for the sync; the time is taken when that frame is on screen.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&list] { g_frameHasRows = g_loadNs != 0 && list.view && list.rowsShown(); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            if (!g_frameHasRows)
                return;
            qint64 none = 0;
            g_firstRowsNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
            none = 0;
            if (g_answerNs != 0)
                g_rowsNs.compare_exchange_strong(none, g_clock.nsecsElapsed());
        },
        Qt::DirectConnection);

    // The browser opens on the empty folder; once it shows it, and the
    // window has settled, it turns to the other one.
    list.view = browser->findChild<QQuickItem *>(QStringLiteral("videosList"));
    const auto walk = [&, browser] {
        rssBefore = Bench::residentKib();
        report("rss-before-kib", QString::number(rssBefore));
        Bench::resetPeakResident();
        QQmlProperty(browser, QStringLiteral("isLoading"))
            .connectNotifySignal(&answerClock, SLOT(loadingChanged()));
        heartbeat.start();
        g_loadNs = g_clock.nsecsElapsed();
        browser->setProperty("videosDirectory",
                             hostile ? QStringLiteral("/home/bench/Flood")
                                     : QStringLiteral("/home/bench/Captures"));
        QMetaObject::invokeMethod(browser, "loadVideos");
    };
    Bench::whenReady([browser] { return !browser->property("isLoading").toBool(); },
                     [&] {
                         QTimer::singleShot(1500, &app, [&] {
                             heartbeat.start();
                             QTimer::singleShot(1000, &app, [&] {
                                 report("idle-stall-ms", ms(heartbeat.stop()));
                                 walk();
                             });
                         });
                     },
                     30000, 10);
    // The walk's own figures, as it ends.
    Bench::whenReady(
        [] { return g_answerNs != 0; },
        [&, browser] {
            report("walk-stall-ms", ms(heartbeat.stop()));
            report("walk-ms", ms(g_walkEndNs - g_loadNs));
            report("walk-peak-kib", QString::number(Bench::statusKib("VmHWM:") - rssBefore));
            if (!hostile)
                return;
            report("files", QString::number(list.count()));
            report("load-to-rows-ms",
                   g_firstRowsNs ? ms(g_firstRowsNs - g_loadNs) : QStringLiteral("never"));
            report("folders-not-visited", browser->property("foldersNotVisited").toString());
            report("files-not-listed", browser->property("filesNotListed").toString());
            QCoreApplication::quit();
        },
        600000, 5);
    if (!hostile) {
        Bench::whenReady(
            [] { return g_rowsNs != 0; },
            [&, browser] {
                report("files", QString::number(list.count()));
                report("answer-to-rows-ms", ms(g_rowsNs - g_answerNs));
                report("load-to-rows-ms", ms(g_firstRowsNs - g_loadNs));
                report("rows-made", QString::number(list.content()->childItems().size()));
                QTimer::singleShot(1000, &app, [&, browser] {
                    const qint64 rss = Bench::residentKib();
                    report("rss-rows-kib", QString::number(rss));
                    report("rows-cost-kib", QString::number(rss - rssBefore));
                    heartbeat.start();
                    QMetaObject::invokeMethod(browser, "selectAll", Qt::QueuedConnection);
                    QTimer::singleShot(1000, &app, [&] {
                        report("select-all-stall-ms", ms(heartbeat.stop()));
                        scroll(window, list);
                    });
                });
            },
            240000, 10);
    }

    const int status = app.exec();
    delete window;
    return status;
}

#include "videos_bench.moc"
