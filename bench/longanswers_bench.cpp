// What the window makes of a device's longest answers: a device (a fake one
// on 127.0.0.2, served by a second process of this program so that building
// its answers costs the measured process nothing) answers each of three
// requests with a list that fills nearly all of the 4 MiB an answer may hold:
//   addresses  "all_interfaces" with distinct addresses, shown in the device
//              table's row;
//   changelog  an update check offering a delta update whose change log has
//              one line per change, shown in the offer card of the settings
//              page;
//   rollback   the kept system versions, and the change log of the version
//              offered, shown in the rollback dialog.
// The phase to run is the argument ("addresses", "changelog" or "rollback"),
// each in a process of its own so that none reuses memory another freed. The
// pages' own readings have a phase each as well ("page-phases" lists them):
// each list and object of an entry's sample answer grown to nearly 4 MiB,
// the entry's ordinary sample itself ("<entry>/sample"), and the gallery on
// the largest image list its 32 MiB cap lets through ("gallery-largest").
// So do the device manager's requests ("manager-phases" lists them): each
// list, object and text of an entry's sample grown to nearly 4 MiB, asked for
// with the device table and the settings page on the device (an identity
// value of a second device, 127.0.0.3, added by hand), shown when the manager
// reports what the answer led to, or 1.5 s after the request for an answer
// that leads to no report; the manager's pauses and polls run at a tenth of
// their shipped length there, so that a chain's step comes soon. Their phase
// has one step.
// A page's phase has three steps, each the user waits through:
//   open    the page opened on the device's ordinary answers, the first
//           page of the process (it pays for what the process meets first,
//           fonts and types);
//   reopen  the page closed and opened again on the same answers;
//   read    the device's answer grown, read again by the page as its user
//           asks it to (the dialog shown again, the gallery's or the
//           browser's list read again), until the page has read all it
//           asked for.
// With "bare" after the phase, the plainest window reads the same grown
// answer instead: a bare Qt Quick Window whose one XMLHttpRequest's answer
// is parsed where it arrives, the baseline beside which the page's read is
// measured (bench/run-longanswers-bench.sh pairs them).
// One "key value" line per figure, <name> the phase and, for a page's
// phase, "-" and the step:
//   <name>-shown-ms       the request leaving to the first frame that shows
//                         the list's view
//   <name>-stall-ms       the longest the GUI thread went without running
//                         its 1 ms heartbeat meanwhile
//   <name>-idle-stall-ms  the same over the second before the request, the
//                         document shown and idle: what the machine's load
//                         and the drawing of frames cost alone
//   <name>-peak-kib       the growth of the peak resident memory
//   <name>-rss-kib        the growth of the resident memory once shown
// Run it only inside an isolated network namespace
// (bench/run-longanswers-bench.sh).
#include "benchsupport.h"
#include "common/grownanswers.h"
#include "common/netnsguard.h"
#include "core/qmlsetup.h"
#include "core/thememanager.h"
#include "core/timing.h"
#include "devices/devicediscovery.h"
#include "devices/requesttable.h"
#include "fakedevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using Bench::ms;
using Bench::report;

const QString Address = QStringLiteral("127.0.0.2");
// The device a manager phase's identity request goes to, added by hand.
const QString AddedAddress = QStringLiteral("127.0.0.3");
// Under the 4 MiB cap on an answer, with room for the rest of it.
constexpr int GrownBytes = 4 * 1024 * 1024 - 64 * 1024;
// Under the image list's 32 MiB, some 417 bytes an image.
constexpr int LargestImageList = 80000;

QJsonArray longAddressList()
{
    QJsonArray entries;
    qsizetype bytes = 0;
    for (int i = 0; bytes < GrownBytes; ++i) {
        const QString ip
            = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
        entries.append(QJsonObject {{QStringLiteral("interface"), QStringLiteral("eth0")},
                                    {QStringLiteral("ip"), ip}});
        bytes += 30 + ip.size();
    }
    return entries;
}

// Texts of the pattern, numbered, as many as the answer's budget holds.
QJsonArray lines(const QString &pattern)
{
    QJsonArray list;
    qsizetype bytes = 0;
    for (int i = 0; bytes < GrownBytes; ++i) {
        const QString line = pattern.arg(i);
        list.append(line);
        bytes += line.size() + 3;
    }
    return list;
}

// The phase's answer, for a page's request: "<entry>/<n>", the n-th of the
// entry's sample grown in one place (tests/common/grownanswers.h),
// "<entry>/sample", the entry's ordinary sample, or "gallery-largest", the
// largest image list the gallery's cap lets through. The device answers with
// the entry's ordinary sample until `grown` is set: the page opens on an
// ordinary answer, and reads the grown one again once it shows.
void servePageAnswer(FakeDevice &device, const QString &phase, std::shared_ptr<bool> grown)
{
    const RequestEntry *entry = requestEntry(u"gallery.images");
    QByteArray body;
    if (phase == QLatin1String("gallery-largest")) {
        body = imageListAnswer(LargestImageList);
    } else {
        const qsizetype slash = phase.lastIndexOf(QLatin1Char('/'));
        entry = requestEntry(phase.left(slash));
        if (!entry)
            return;
        const QString which = phase.mid(slash + 1);
        body = which == QLatin1String("sample")
            ? entry->sample
            : grownAnswers(*entry, GrownBytes).at(which.toInt()).body;
    }
    const QByteArray sample = entry->sample;
    device.setRoute(entry->port, entry->method, QString(entry->path).replace(u'*', u'x'),
                    [sample, body, grown](const RecordedRequest &) {
                        return FakeReply(200, *grown ? body : sample);
                    });
}

// A device manager's phase, "manager.<tag>/<n>": the entry's path, with the
// value the phase sends in place of its "*" and without its query.
QString managerPhasePath(const RequestEntry &entry)
{
    if (entry.name == QLatin1String("manager.update_hostname"))
        return QStringLiteral("/api/info/hostname/renamed");
    if (entry.name == QLatin1String("manager.update_hotspot_interface"))
        return QStringLiteral("/api/system/hotspot_interface/wlan1");
    return entry.path.section(QLatin1Char('?'), 0, 0);
}

// The identity requests, which a phase sends to the device it adds.
bool asksAddedDevice(const QString &phase)
{
    static const QStringList tags {
        QStringLiteral("manager.hostname/"), QStringLiteral("manager.version/"),
        QStringLiteral("manager.model/"), QStringLiteral("manager.machine_id/")};
    for (const QString &tag : tags) {
        if (phase.startsWith(tag))
            return true;
    }
    return false;
}

void serveManagerAnswer(FakeDevice &device, const QString &phase)
{
    const qsizetype slash = phase.lastIndexOf(QLatin1Char('/'));
    const RequestEntry *entry = requestEntry(phase.left(slash));
    if (!entry)
        return;
    FakeReply reply;
    reply.body = grownAnswers(*entry, GrownBytes).at(phase.mid(slash + 1).toInt()).body;
    device.setRoute(entry->port, entry->method, managerPhasePath(*entry),
                    [reply](const RecordedRequest &) { return reply; });
}

int serve(const QString &phase)
{
    FakeDevice added(AddedAddress);
    added.state = defaultDeviceState(2);
    FakeDevice device(Address);
    // "grow" on standard input: from then on the answer is the phase's own.
    auto grown = std::make_shared<bool>(false);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &device, [grown, &commands] {
        char line[16] = {};
        if (::read(0, line, sizeof line - 1) <= 0) {
            commands.setEnabled(false);
            return;
        }
        *grown = true;
        std::printf("grown\n");
        std::fflush(stdout);
    });
    device.state = defaultDeviceState(1);
    device.setValue(QStringLiteral("version"), QStringLiteral("9.0.0"));
    device.setValue(QStringLiteral("interfaces"), longAddressList());
    device.setValue(QStringLiteral("delta_metadata"),
                    QJsonObject {{QStringLiteral("available"), true},
                                 {QStringLiteral("current_version"), QStringLiteral("9.0.0")},
                                 {QStringLiteral("target_version"), QStringLiteral("9.1.0")},
                                 {QStringLiteral("changelog"),
                                  lines(QStringLiteral("Change number %1 of this release"))}});
    QJsonArray subvolumes {QStringLiteral("@home")};
    for (const QJsonValue &name : lines(QStringLiteral("@system-1.%1.0")))
        subvolumes.append(name);
    device.setValue(QStringLiteral("subvolumes"), subvolumes);
    device.setValue(QStringLiteral("active_version"), QStringLiteral("9.0.0"));
    // The version offered is the highest below the running one of those the
    // dialog reads.
    QJsonObject changelogs;
    changelogs.insert(QStringLiteral("1.49.0"),
                      QJsonObject {{QStringLiteral("changelog"),
                                    lines(QStringLiteral("Change number %1 of 1.49.0"))}});
    device.setValue(QStringLiteral("changelogs"), changelogs);
    if (phase.startsWith(QLatin1String("manager."))) {
        serveManagerAnswer(asksAddedDevice(phase) ? added : device, phase);
        // Its id is asked of a running remote-support service.
        device.setValue(QStringLiteral("rustdeskActive"), true);
    } else {
        servePageAnswer(device, phase, grown);
    }
    if (!device.start() || !added.start()) {
        std::fprintf(stderr, "cannot listen on %s\n", qPrintable(Address));
        return 1;
    }
    QObject::connect(&device, &FakeDevice::requestReceived, &device,
                     [](const RecordedRequest &request) {
                         std::fprintf(stderr, "served %s\n", qPrintable(request.path));
                     });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One wait of the user's: a request (or a page opening) and what shows once
// it is answered.
struct Step
{
    // The figures' infix ("open", "read"), empty for a phase of one step.
    QByteArray figure;
    // The device's answers grow before this step.
    bool grow = false;
    // Sends the request, once the document is made and settled.
    std::function<void(QObject *root, DeviceDiscovery &)> ask;
    // What it asked for shows.
    std::function<bool(QObject *root)> shown;
};

struct Phase
{
    QString name;
    QByteArray document;
    QList<Step> steps;
};

QObject *find(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QLatin1String(name));
}

bool visibleItem(QObject *root, const char *name)
{
    auto *item = root ? qobject_cast<QQuickItem *>(find(root, name)) : nullptr;
    return item && item->isVisible();
}

// The table's first row, which the list view made.
QObject *firstRow(QObject *root)
{
    QObject *list = find(root, "deviceList");
    QQuickItem *row = nullptr;
    if (list)
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                  Q_ARG(int, 0));
    return row;
}

const QByteArray TableDocument = R"(
import QtQuick
import VexaroTools
Window {
    width: 1100; height: 700; visible: true
    DeviceTable { anchors.fill: parent; model: deviceDiscovery }
}
)";

const QByteArray PageDocument = R"(
import QtQuick
import VexaroTools
Window {
    id: window
    readonly property var manager: deviceDiscovery
    width: 1200; height: 800; visible: true
    SettingsPage {
        objectName: "page"
        anchors.fill: parent
        deviceDiscovery: window.manager
        deviceIndex: 0
    }
}
)";

// A window that makes the page `type`, named `name`, when openPage() asks.
QByteArray pageDocument(const QByteArray &type, const QByteArray &name)
{
    return R"(
import QtQuick
import VexaroTools
Window {
    id: window
    readonly property var manager: deviceDiscovery
    width: 1200; height: 800; visible: true
    property Component page: Component {
        )"
        + type + R"( { objectName: ")" + name
        + R"("; deviceDiscovery: window.manager; deviceIndex: 0 }
    }
}
)";
}

// Opens the document's page, which sends its requests as it opens; one
// opened before is closed first.
void openPage(QObject *root)
{
    delete root->property("openedPage").value<QObject *>();
    auto *window = qobject_cast<QQuickWindow *>(root);
    auto *component = qvariant_cast<QQmlComponent *>(root->property("page"));
    QObject *page = component->create(qmlContext(root));
    qobject_cast<QQuickItem *>(page)->setParentItem(window->contentItem());
    page->setParent(root);
    root->setProperty("openedPage", QVariant::fromValue(page));
}

// The page has read every answer it asked for.
bool pageSettled(QObject *root, const char *name)
{
    QObject *page = root ? find(root, name) : nullptr;
    if (!page || QQmlProperty::read(page, QStringLiteral("isLoading")).toBool())
        return false;
    const QJSValue http = QQmlProperty::read(page, QStringLiteral("http")).value<QJSValue>();
    return !http.isObject()
        || http.property(QStringLiteral("running")).property(QStringLiteral("length")).toInt() == 0;
}

// The device table above the settings page, both on the device.
const QByteArray ManagerDocument = R"(
import QtQuick
import VexaroTools
Window {
    id: window
    readonly property var manager: deviceDiscovery
    width: 1200; height: 1100; visible: true
    DeviceTable { width: 1200; height: 300; model: window.manager }
    SettingsPage {
        objectName: "page"
        y: 300; width: 1200; height: 800
        deviceDiscovery: window.manager
        deviceIndex: 0
    }
}
)";

// How a manager phase asks for its entry's request, and the reports of the
// manager that show what the answer led to (a chain's report where the
// request is one of its steps): `count` of them after the request.
struct ManagerAsk
{
    const char *tag;
    std::function<void(QObject *root, DeviceDiscovery &)> ask;
    QList<QByteArray> reports;
    int count = 1;
};

QList<ManagerAsk> managerAsks()
{
    using M = DeviceDiscovery;
    const auto call = [](void (M::*slot)(int)) {
        return [slot](QObject *, M &m) {
            (m.*slot)(0);
        };
    };
    const auto addOther = [](QObject *, M &m) {
        m.addManualDevice(AddedAddress);
    };
    // The status line says the addition is under way, then how it ended.
    const QList<QByteArray> added {"statusTextChanged"};
    const auto toStable = [](QObject *, M &m) {
        m.updateReleaseType(0, QStringLiteral("stable"));
    };
    const auto toBeta = [](QObject *, M &m) {
        m.updateReleaseType(0, QStringLiteral("beta"));
    };
    const QList<QByteArray> switched {"releaseTypeUpdated", "flatpakProgressReceived"};
    const QList<QByteArray> halvane {"halvaneResetCompleted",
                                     "halvaneRegenerationProgressReceived"};
    return {
        {"hostname", addOther, added, 2},
        {"version", addOther, added, 2},
        {"model", addOther, added, 2},
        {"machine_id", addOther, added, 2},
        {"status_check", [](QObject *, M &m) { m.queryDeviceStatus(Address); }, {"dataChanged"}},
        {"software_upgradable_check",
         [](QObject *root, M &m) {
             QQmlProperty::write(find(root, "page"),
                                 QStringLiteral("softwareUpdateCheckInProgress"), true);
             m.checkForSoftwareUpdates(0);
         },
         {"softwareUpdateCheckCompleted"}},
        {"software_upgrade", call(&M::startSoftwareUpdate), {"softwareUpdateStarted"}},
        {"software_progress",
         call(&M::checkSoftwareUpdateProgress),
         {"softwareUpdateProgressReceived", "softwareUpdateFailed"}},
        {"delta_progress", call(&M::checkDeltaProgress), {"deltaUpdateProgressReceived"}},
        {"delta_apply",
         [](QObject *, M &m) { m.applyDeltaUpdate(0, QStringLiteral("2.5.0")); },
         {"deltaUpdateStarted"}},
        {"delta_status", call(&M::checkDeltaStatus), {"deltaStatusReceived"}},
        {"rollback_apply",
         [](QObject *, M &m) { m.applyRollback(0, QStringLiteral("2.3.0")); },
         {"rollbackApplyCompleted"}},
        {"update_hostname",
         [](QObject *, M &m) { m.updateDeviceHostname(0, QStringLiteral("renamed")); },
         {"hostnameUpdated"}},
        {"get_network_interfaces", call(&M::queryNetworkInterfaces), {"networkInterfacesReceived"}},
        {"get_external_storage",
         [](QObject *root, M &m) {
             QQmlProperty::write(find(root, "page"),
                                 QStringLiteral("picturesDirectoryModeInternal"), false);
             m.queryExternalStorage(0);
         },
         {"externalStorageReceived"}},
        {"get_hotspot_interface", call(&M::queryHotspotInterface), {"hotspotInterfaceReceived"}},
        {"update_hotspot_interface",
         [](QObject *, M &m) { m.updateHotspotInterface(0, false); },
         {"hotspotInterfaceUpdated"}},
        {"activate_direct_ethernet",
         call(&M::activateDirectEthernet),
         {"ethernetActivationCompleted"}},
        {"deactivate_direct_ethernet",
         call(&M::deactivateDirectEthernet),
         {"ethernetDeactivationCompleted"}},
        {"get_pictures_directory", call(&M::queryPicturesDirectory), {"picturesDirectoryReceived"}},
        {"update_pictures_directory",
         [](QObject *, M &m) { m.updatePicturesDirectory(0, QStringLiteral("/data/pictures")); },
         {"picturesDirectoryUpdated"}},
        {"get_release_type", call(&M::queryReleaseType), {"releaseTypeReceived"}},
        {"check_before_release_update", toStable, switched},
        {"update_release_type", toStable, switched},
        {"install_flatpak_app", toBeta, switched},
        // The installation reports its start, then each poll.
        {"flatpak_progress", toBeta, {"flatpakProgressReceived"}, 2},
        {"remote_support_status",
         call(&M::queryRemoteSupportStatus),
         {"remoteSupportStatusReceived"}},
        {"remote_support_get_id",
         call(&M::queryRemoteSupportStatus),
         {"remoteSupportStatusReceived"}},
        {"remote_support_enable", call(&M::startRemoteSupport), {"remoteSupportStarted"}},
        {"remote_support_start", call(&M::startRemoteSupport), {"remoteSupportStarted"}},
        {"remote_support_set_password", call(&M::startRemoteSupport), {"remoteSupportStarted"}},
        {"remote_support_fetch_id", call(&M::startRemoteSupport), {"remoteSupportStarted"}},
        {"remote_support_stop", call(&M::stopRemoteSupport), {"remoteSupportStopped"}},
        {"remote_support_disable", call(&M::stopRemoteSupport), {"remoteSupportStopped"}},
        {"reboot", call(&M::reboot), {"rebootCompleted"}},
        {"shutdown", call(&M::shutdown), {"shutdownCompleted"}},
        {"network_reset", call(&M::networkReset), {"networkResetCompleted"}},
        {"factory_reset", call(&M::factoryReset), {"factoryResetCompleted"}},
        {"halvane_reset_phase0", call(&M::resetHalvane), halvane},
        {"halvane_reset_phase1", call(&M::resetHalvane), halvane},
        {"halvane_reset_phase2", call(&M::resetHalvane), halvane},
        // The regeneration reports its start, then each poll.
        {"halvane_regeneration_progress", call(&M::resetHalvane), halvane, 2},
    };
}

// Counts the manager's reports of one phase.
class ReportCounter : public QObject
{
    Q_OBJECT

public:
    ReportCounter(DeviceDiscovery &manager, const QList<QByteArray> &names)
    {
        const QMetaObject *meta = manager.metaObject();
        for (const QByteArray &name : names) {
            // A signal with a default argument is listed once for each form:
            // the first is the whole one.
            for (int i = 0; i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                if (method.methodType() == QMetaMethod::Signal && method.name() == name) {
                    connect(&manager, method, this,
                            metaObject()->method(metaObject()->indexOfSlot("count()")));
                    break;
                }
            }
        }
    }

    int reports() const { return m_reports; }

signals:
    void reported();

public slots:
    void count()
    {
        ++m_reports;
        emit reported();
    }

private:
    int m_reports = 0;
};

const QByteArray RollbackDocument = R"(
import QtQuick
import VexaroTools
Window {
    id: window
    readonly property var manager: deviceDiscovery
    width: 1200; height: 800; visible: true
    RollbackDialog {
        objectName: "rollback"
        deviceDiscovery: window.manager
        deviceIndex: 0
    }
}
)";

// The plainest window that reads a device's answer: the request by the
// engine's own XMLHttpRequest, the answer parsed where it arrives.
const QByteArray BareDocument = R"(
import QtQuick
Window {
    id: window
    width: 1200; height: 800; visible: true
    property bool done: false
    property int keys: 0
    function ask(method, url) {
        done = false
        const request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState !== XMLHttpRequest.DONE)
                return
            keys = Object.keys(JSON.parse(request.responseText)).length
            done = true
        }
        request.open(method, url)
        request.send(method === "GET" ? null : "{}")
    }
    Text { text: window.keys + " keys" }
}
)";

class Runner : public QObject
{
public:
    // `grow` has the device's answers grow, and runs its argument once they
    // have.
    using Grow = std::function<void(std::function<void()>)>;

    Runner(QQmlEngine &engine, DeviceDiscovery &manager, QList<Phase> phases, Grow grow)
        : m_engine(engine)
        , m_manager(manager)
        , m_phases(std::move(phases))
        , m_grow(std::move(grow))
    {
    }

    void next()
    {
        if (m_window) {
            m_window->deleteLater();
            m_window = nullptr;
        }
        if (m_phases.isEmpty()) {
            QTimer::singleShot(200, qApp, &QCoreApplication::quit);
            return;
        }
        m_phase = m_phases.takeFirst();
        QQmlComponent component(&m_engine);
        component.setData(m_phase.document, QUrl());
        m_window = qobject_cast<QQuickWindow *>(component.create());
        if (!m_window) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            qApp->exit(1);
            return;
        }
        // What the document asks for itself at its start is answered before
        // the measured request leaves.
        QTimer::singleShot(3000, this, [this] { nextStep(); });
    }

private:
    void nextStep()
    {
        if (m_phase.steps.isEmpty()) {
            next();
            return;
        }
        m_step = m_phase.steps.takeFirst();
        const auto idleThenMeasure = [this] {
            m_heartbeat.start();
            QTimer::singleShot(1000, this, [this] {
                m_idleStall = m_heartbeat.stop();
                measure();
            });
        };
        if (m_step.grow)
            m_grow(idleThenMeasure);
        else
            idleThenMeasure();
    }

    void measure()
    {
        m_rssBefore = Bench::residentKib();
        resetPeak();
        m_peakBefore = Bench::statusKib("VmHWM:");
        m_shownNs = 0;
        m_frameShows = false;
        connect(
            m_window, &QQuickWindow::beforeSynchronizing, this,
            [this] { m_frameShows = m_step.shown(m_window); }, Qt::DirectConnection);
        connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (m_frameShows && m_shownNs == 0)
                    m_shownNs = m_clock.nsecsElapsed();
            },
            Qt::DirectConnection);
        m_heartbeat.start();
        m_clock.start();
        m_step.ask(m_window, m_manager);
        Bench::whenReady(
            [this] {
                // An answer that changes nothing drawn (the same figures
                // again) brings no frame of its own: one is asked for once
                // the step has what it asked for, so that it shows.
                if (m_shownNs == 0 && m_step.shown(m_window))
                    m_window->update();
                return m_shownNs != 0;
            },
            [this] {
                // Memory once the answer's transient copies are gone.
                QTimer::singleShot(1000, this, [this] { finish(); });
            },
            60000, 5);
    }

    void finish()
    {
        const qint64 stall = m_heartbeat.stop();
        const QByteArray name = m_phase.name.toLatin1()
            + (m_step.figure.isEmpty() ? QByteArray() : '-' + m_step.figure);
        const auto key = [&name](const char *figure) {
            return name + figure;
        };
        report(key("-shown-ms").constData(), m_shownNs ? ms(m_shownNs) : QStringLiteral("never"));
        report(key("-stall-ms").constData(), ms(stall));
        report(key("-idle-stall-ms").constData(), ms(m_idleStall));
        report(key("-peak-kib").constData(),
               QString::number(Bench::statusKib("VmHWM:") - qMax(m_peakBefore, m_rssBefore)));
        report(key("-rss-kib").constData(), QString::number(Bench::residentKib() - m_rssBefore));
        disconnect(m_window, nullptr, this, nullptr);
        nextStep();
    }

    QQmlEngine &m_engine;
    DeviceDiscovery &m_manager;
    QList<Phase> m_phases;
    Grow m_grow;
    Phase m_phase;
    Step m_step;
    QQuickWindow *m_window = nullptr;
    Bench::Heartbeat m_heartbeat;
    QElapsedTimer m_clock;
    qint64 m_idleStall = 0;
    qint64 m_rssBefore = 0;
    qint64 m_peakBefore = 0;
    std::atomic<qint64> m_shownNs {0};
    std::atomic<bool> m_frameShows {false};
};

} // namespace

int main(int argc, char *argv[])
{
    if (!NetnsGuard::check())
        return 1;
    if (argc > 1 && qstrcmp(argv[1], "serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    }
    if (argc > 1 && qstrcmp(argv[1], "page-phases") == 0) {
        // The page requests' phases: each list or object of each reading's
        // sample grown, and the largest image list.
        for (const RequestEntry &entry : pageRequestEntries()) {
            if (entry.answers != RequestEntry::Answers::LatestOnly)
                continue;
            // The page opened on its ordinary answer first: what opening
            // it costs, beside which the grown answers are measured.
            std::printf("%s/sample\n", qPrintable(entry.name));
            const QList<GrownAnswer> answers = grownAnswers(entry, GrownBytes);
            for (qsizetype i = 0; i < answers.size(); ++i) {
                const QString &kind = answers.at(i).kind;
                if (kind == QLatin1String("list") || kind == QLatin1String("object"))
                    std::printf("%s/%d\n", qPrintable(entry.name), int(i));
            }
        }
        std::printf("gallery-largest\n");
        return 0;
    }
    if (argc > 1 && qstrcmp(argv[1], "manager-phases") == 0) {
        // The device manager's phases: each list, object and text of each
        // entry's sample grown.
        for (const RequestEntry &entry : managerRequestEntries()) {
            const qsizetype count = grownAnswers(entry, GrownBytes).size();
            for (qsizetype i = 0; i < count; ++i)
                std::printf("%s/%d\n", qPrintable(entry.name), int(i));
        }
        return 0;
    }

    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QmlSetup::registerTypes();

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString chosen = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool bare = argc > 2 && qstrcmp(argv[2], "bare") == 0;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve"), chosen});
    if (!server.waitForReadyRead(60000) || !server.readLine().startsWith("ready")) {
        std::fprintf(stderr, "the fake device did not start\n");
        return 1;
    }
    const Runner::Grow grow = [&server](std::function<void()> then) {
        server.write("grow\n");
        Bench::whenReady([&server] { return server.canReadLine(); },
                         [&server, then] {
                             server.readLine();
                             then();
                         },
                         10000, 5);
    };

    ThemeManager themeManager;
    DeviceDiscovery manager;
    manager.stopPeriodicStatusUpdates();
    manager.addManualDevice(Address);
    QQmlEngine engine;
    QmlSetup::prepareEngine(engine, &manager, &themeManager);

    QList<Phase> phases {
        {QStringLiteral("addresses"),
         TableDocument,
         {{{},
           false,
           [](QObject *, DeviceDiscovery &m) { m.queryNetworkInterfaces(0); },
           [](QObject *root) {
               return visibleItem(firstRow(root), "moreAddresses");
           }}}},
        {QStringLiteral("changelog"),
         PageDocument,
         {{{},
           false,
           [](QObject *root, DeviceDiscovery &m) {
               QQmlProperty::write(find(root, "page"),
                                   QStringLiteral("softwareUpdateCheckInProgress"), true);
               m.checkForSoftwareUpdates(0);
           },
           [](QObject *root) {
               return visibleItem(root, "deltaUpdateDialog");
           }}}},
        {QStringLiteral("rollback"),
         RollbackDocument,
         {{{},
           false,
           [](QObject *root, DeviceDiscovery &) {
               QMetaObject::invokeMethod(find(root, "rollback"), "show");
           },
           [](QObject *root) {
               return !QQmlProperty::read(find(root, "rollback"), QStringLiteral("isLoading"))
                           .toBool()
                   && visibleItem(root, "mainView");
           }}}},
    };
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    const bool managerPhase = chosen.startsWith(QLatin1String("manager."));
    const RequestEntry *entry = chosen == QLatin1String("gallery-largest")
        ? requestEntry(u"gallery.images")
        : managerPhase ? nullptr
                       : requestEntry(QStringView(chosen).left(qMax(slash, 0)));
    if (entry && bare) {
        // The plainest window reading the same answer: one request, the
        // answer parsed where it arrives, a text showing its keys.
        const QString url = QStringLiteral("http://%1:%2%3")
                                .arg(Address)
                                .arg(entry->port)
                                .arg(QString(entry->path).replace(u'*', u'x'));
        const QString method = QString::fromLatin1(entry->method);
        phases.append({chosen,
                       BareDocument,
                       {{"read", true,
                         [url, method](QObject *root, DeviceDiscovery &) {
                             QMetaObject::invokeMethod(root, "ask", Q_ARG(QVariant, method),
                                                       Q_ARG(QVariant, url));
                         },
                         [](QObject *root) {
                             return root->property("done").toBool();
                         }}}});
    } else if (entry) {
        // A page's reading: the rollback dialog, the gallery or the video
        // browser, opened on the device's ordinary answers; then the answer
        // grows and the page reads it again, as its user asks it to.
        const auto settled = [](const char *name) {
            return [name](QObject *root) {
                return pageSettled(root, name);
            };
        };
        const auto call = [](const char *name, const char *method) {
            return [name, method](QObject *root, DeviceDiscovery &) {
                QMetaObject::invokeMethod(find(root, name), method);
            };
        };
        const auto open = [](QObject *root, DeviceDiscovery &) {
            openPage(root);
        };
        if (chosen.startsWith(QLatin1String("rollback."))) {
            phases.append({chosen,
                           RollbackDocument,
                           {{"open", false, call("rollback", "show"), settled("rollback")},
                            {"reopen", false, call("rollback", "show"), settled("rollback")},
                            {"read", true, call("rollback", "show"), settled("rollback")}}});
        } else if (chosen.startsWith(QLatin1String("videos."))) {
            phases.append({chosen,
                           pageDocument("VideosViewer", "videos"),
                           {{"open", false, open, settled("videos")},
                            {"reopen", false, open, settled("videos")},
                            {"read", true, call("videos", "loadVideos"), settled("videos")}}});
        } else {
            const char *reread = entry->name == QLatin1String("gallery.storage") ? "loadStorageInfo"
                                                                                 : "loadImages";
            phases.append({chosen,
                           pageDocument("ImagesViewer", "gallery"),
                           {{"open", false, open, settled("gallery")},
                            {"reopen", false, open, settled("gallery")},
                            {"read", true, call("gallery", reread), settled("gallery")}}});
        }
    }
    if (chosen.startsWith(QLatin1String("manager."))) {
        // A chain's next step soon after the step before.
        Timing::setScale(0.1);
        QSettings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"))
            .setValue(QStringLiteral("remoteSupportPassword"), QStringLiteral("0123456789abcdef"));
        const QString tag = chosen.section(QLatin1Char('.'), 1).section(QLatin1Char('/'), 0, 0);
        for (const ManagerAsk &plan : managerAsks()) {
            if (tag != QLatin1String(plan.tag))
                continue;
            struct Asked
            {
                std::unique_ptr<ReportCounter> counter;
                QElapsedTimer since;
            };
            auto asked = std::make_shared<Asked>();
            phases.append({chosen,
                           ManagerDocument,
                           {{{},
                             false,
                             [plan, asked](QObject *root, DeviceDiscovery &m) {
                                 asked->counter = std::make_unique<ReportCounter>(m, plan.reports);
                                 // A frame after each report, and after the
                                 // wait for one, though nothing it changed shows.
                                 auto *window = qobject_cast<QQuickWindow *>(root);
                                 QObject::connect(asked->counter.get(), &ReportCounter::reported,
                                                  window, &QQuickWindow::update);
                                 QTimer::singleShot(1600, window, &QQuickWindow::update);
                                 asked->since.start();
                                 plan.ask(root, m);
                             },
                             [count = plan.count, asked](QObject *) {
                                 return asked->counter
                                     && (asked->counter->reports() >= count
                                         || asked->since.elapsed() > 1500);
                             }}}});
        }
    }
    phases.removeIf([&](const Phase &phase) { return phase.name != chosen; });
    if (phases.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_longanswers addresses|changelog|rollback|"
                     "<phase of page-phases [bare] or of manager-phases>\n");
        return 2;
    }
    Runner runner(engine, manager, phases, grow);
    Bench::whenReady([&] { return manager.rowCount() > 0; }, [&] { runner.next(); }, 30000);
    const int result = app.exec();
    server.kill();
    server.waitForFinished();
    return result;
}

#include "longanswers_bench.moc"
