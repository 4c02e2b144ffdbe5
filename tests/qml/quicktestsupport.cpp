/*
 * Test helpers for the QML tests: a list model that stands in for the device manager and records
 * each action called on it, a holder that builds a fake HTTP device on demand and exposes its
 * replies, faults and recorded requests to scripts, and a support object with process-wide tools.
 * That object captures log lines from all threads, reads memory and socket counts from /proc,
 * controls the shared clock, redirects HOME and the working folder to a temporary directory,
 * catches opened URLs, and sends mouse and key events with timestamps it chooses. Layouts waits
 * for a window to finish incubating and polishing, and finds the item drawn at a point. Global
 * changes are undone by the matching restore calls and again in TestSupport's destructor.
 */
#include "quicktestsupport.h"

#include "common/grownanswers.h"
#include "core/clickgate.h"
#include "core/timing.h"
#include "devices/devicepictureprovider.h"
#include "devices/requesttable.h"
#include "fakedevice.h"

#include <QClipboard>
#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

namespace {

// Role numbers start at Qt::UserRole + 1; data() and setField find roles by these names, and a
// name missing from the table maps back to role 0.
const QHash<int, QByteArray> kRoleNames {
    {Qt::UserRole + 1, "ipAddress"},
    {Qt::UserRole + 2, "hostname"},
    {Qt::UserRole + 3, "version"},
    {Qt::UserRole + 4, "model"},
    {Qt::UserRole + 5, "isOnline"},
    {Qt::UserRole + 6, "isLocal"},
    {Qt::UserRole + 7, "statusText"},
    {Qt::UserRole + 8, "secondaryIpAddresses"},
    {Qt::UserRole + 9, "secondaryIpsLeftOut"},
};

// A script's object or list arrives wrapped as a QJSValue.
QVariant fromScript(const QVariant &value)
{
    // Scripts' objects and arrays arrive as QJSValue; converting them to plain variant maps and
    // lists lets the JSON conversions in setValue and setReply read them.
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant()
                                                               : value;
}

} // namespace

DeviceModelStub::DeviceModelStub(QObject *parent)
    : QAbstractListModel(parent)
{
}

int DeviceModelStub::rowCount(const QModelIndex &) const
{
    return static_cast<int>(m_rows.size());
}

QVariant DeviceModelStub::data(const QModelIndex &index, int role) const
{
    // An invalid index, a row past the end or a role not in the table gives an invalid QVariant.
    if (!index.isValid() || index.row() >= m_rows.size() || !kRoleNames.contains(role))
        return {};
    const QVariantMap &row = m_rows.at(index.row());
    const QString name = QString::fromLatin1(kRoleNames.value(role));
    // statusText is derived, not stored: isLocal wins over isOnline, so a row with both true reads
    // "Local".
    if (name == QLatin1String("statusText")) {
        if (row.value(QStringLiteral("isLocal")).toBool())
            return QStringLiteral("Local");
        return row.value(QStringLiteral("isOnline")).toBool() ? QStringLiteral("Online")
                                                              : QStringLiteral("Offline");
    }
    // Each role is converted to the type the views expect; missing fields become false, an empty
    // list, 0 or an empty string.
    if (name == QLatin1String("isOnline") || name == QLatin1String("isLocal"))
        return row.value(name).toBool();
    if (name == QLatin1String("secondaryIpAddresses"))
        return row.value(name).toStringList();
    if (name == QLatin1String("secondaryIpsLeftOut"))
        return row.value(name).toInt();
    return row.value(name).toString();
}

QHash<int, QByteArray> DeviceModelStub::roleNames() const
{
    return kRoleNames;
}

void DeviceModelStub::setIsScanning(bool isScanning)
{
    // The signal fires only on a real change, so bindings are not re-evaluated for the same value.
    if (m_isScanning == isScanning)
        return;
    m_isScanning = isScanning;
    emit isScanningChanged();
}

void DeviceModelStub::setStatusText(const QString &statusText)
{
    if (m_statusText == statusText)
        return;
    m_statusText = statusText;
    emit statusTextChanged();
}

// Rows are inserted at the end, then the count signal fires, then deviceAdded with the row's
// ipAddress, or an empty string if it has none.
void DeviceModelStub::appendDevice(const QVariantMap &fields)
{
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(fields);
    endInsertRows();
    emit deviceCountChanged();
    emit deviceAdded(fields.value(QStringLiteral("ipAddress")).toString());
}

// Rows out of range are ignored; with notify false the value changes without dataChanged, so views
// keep showing the old value.
void DeviceModelStub::setField(int row, const QString &roleName, const QVariant &value, bool notify)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].insert(roleName, value);
    if (notify)
        emit dataChanged(index(row, 0), index(row, 0), {kRoleNames.key(roleName.toLatin1())});
}

void DeviceModelStub::clearCalls()
{
    m_calls.clear();
    emit callsChanged();
}

// Every call appends one line and signals, so a QML binding on the calls list sees each call in
// order.
void DeviceModelStub::record(const QString &call)
{
    m_calls.append(call);
    emit callsChanged();
}

void DeviceModelStub::startDiscovery()
{
    record(QStringLiteral("startDiscovery"));
}

void DeviceModelStub::stopDiscovery()
{
    record(QStringLiteral("stopDiscovery"));
}

void DeviceModelStub::addManualDevice(const QString &ipAddress)
{
    record(QStringLiteral("addManualDevice ") + ipAddress);
}

// Each action only records its name and argument, e.g. refreshDevice(2) records "refreshDevice 2",
// and changes no rows.
void DeviceModelStub::refreshDevice(int index)
{
    record(QStringLiteral("refreshDevice %1").arg(index));
}

void DeviceModelStub::checkForSoftwareUpdates(int deviceIndex)
{
    record(QStringLiteral("checkForSoftwareUpdates %1").arg(deviceIndex));
}

void DeviceModelStub::queryHotspotInterface(int deviceIndex)
{
    record(QStringLiteral("queryHotspotInterface %1").arg(deviceIndex));
}

void DeviceModelStub::queryNetworkInterfaces(int deviceIndex)
{
    record(QStringLiteral("queryNetworkInterfaces %1").arg(deviceIndex));
}

void DeviceModelStub::queryPicturesDirectory(int deviceIndex)
{
    record(QStringLiteral("queryPicturesDirectory %1").arg(deviceIndex));
}

void DeviceModelStub::queryReleaseType(int deviceIndex)
{
    record(QStringLiteral("queryReleaseType %1").arg(deviceIndex));
}

void DeviceModelStub::queryRemoteSupport(int deviceIndex)
{
    record(QStringLiteral("queryRemoteSupport %1").arg(deviceIndex));
}

void DeviceModelStub::queryExternalStorage(int deviceIndex)
{
    record(QStringLiteral("queryExternalStorage %1").arg(deviceIndex));
}

// Behaves as the manager's removal does, so the window's bookkeeping after a
// removal meets the same order of signals.
void DeviceModelStub::removeDevice(int index)
{
    // The call is recorded before the range and local checks, so refused removals still show in
    // the calls list; a real removal signals row removal, the count, then deviceRemoved with the
    // address.
    record(QStringLiteral("removeDevice %1").arg(index));
    if (index < 0 || index >= m_rows.size())
        return;
    if (m_rows.at(index).value(QStringLiteral("isLocal")).toBool())
        return;
    const QString address = m_rows.at(index).value(QStringLiteral("ipAddress")).toString();
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.removeAt(index);
    endRemoveRows();
    emit deviceCountChanged();
    emit deviceRemoved(address);
}

FakeDeviceHost::FakeDeviceHost(QObject *parent)
    : QObject(parent)
{
}

FakeDeviceHost::~FakeDeviceHost() = default;

void FakeDeviceHost::setAddress(const QString &address)
{
    if (m_address == address)
        return;
    m_address = address;
    emit addressChanged();
}

void FakeDeviceHost::setNumber(int number)
{
    if (m_number == number)
        return;
    m_number = number;
    emit numberChanged();
}

// The device is built on first use with the address and number set at that moment; later
// setAddress or setNumber calls reach a new device only after reset().
FakeDevice *FakeDeviceHost::device()
{
    if (!m_device) {
        m_device = new FakeDevice(m_address, this);
        m_device->state = defaultDeviceState(m_number);
    }
    return m_device;
}

bool FakeDeviceHost::start()
{
    return device()->start();
}

void FakeDeviceHost::stop()
{
    if (m_device)
        m_device->stop();
}

bool FakeDeviceHost::isRunning() const
{
    return m_device && m_device->isRunning();
}

// A stopped holder just drops its device, and the next use builds a fresh one; a running one is
// also restarted, and the result is whether that start succeeded.
bool FakeDeviceHost::reset()
{
    const bool running = isRunning();
    delete m_device;
    m_device = nullptr;
    return !running || start();
}

// Setting a value builds the device if needed, while value, requestCount and the other readers
// answer empty or 0 without building one.
void FakeDeviceHost::setValue(const QString &key, const QVariant &value)
{
    device()->setValue(key, QJsonValue::fromVariant(fromScript(value)));
}

QVariant FakeDeviceHost::value(const QString &key) const
{
    return m_device ? m_device->value(key).toVariant() : QVariant();
}

int FakeDeviceHost::requestCount(const QString &path) const
{
    return m_device ? static_cast<int>(m_device->requestsTo(path).size()) : 0;
}

void FakeDeviceHost::clearRequests()
{
    if (m_device)
        m_device->clearRequests();
}

// headers is keyed by lower-cased name, so a repeated header keeps its last value, while head
// keeps every line as sent, as "Name: value"; json is invalid when the body does not parse as
// JSON.
QVariantList FakeDeviceHost::requests() const
{
    QVariantList list;
    if (!m_device)
        return list;
    for (const RecordedRequest &request : m_device->requests()) {
        QVariantMap headers;
        QStringList head;
        for (const auto &header : request.headers) {
            headers.insert(QString::fromLatin1(header.first).toLower(),
                           QString::fromUtf8(header.second));
            head.append(QString::fromLatin1(header.first + ": " + header.second));
        }
        const QJsonDocument json = QJsonDocument::fromJson(request.body);
        list.append(QVariantMap {
            {QStringLiteral("port"), request.port},
            {QStringLiteral("method"), QString::fromLatin1(request.method)},
            {QStringLiteral("path"), request.path},
            {QStringLiteral("rawPath"), QString::fromLatin1(request.rawPath)},
            {QStringLiteral("query"), request.query},
            {QStringLiteral("headers"), headers},
            {QStringLiteral("head"), head},
            {QStringLiteral("body"), QString::fromUtf8(request.body)},
            {QStringLiteral("json"), json.isNull() ? QVariant() : json.toVariant()},
        });
    }
    return list;
}

void FakeDeviceHost::setReply(int port, const QString &method, const QString &path, int status,
                              const QVariant &body, const QString &contentType)
{
    // A string body is sent as its UTF-8 bytes, anything else as compact JSON, e.g. {a: 1} as
    // {"a":1}; the route hands back this same reply for every matching request.
    FakeReply reply;
    reply.status = status;
    reply.contentType = contentType.toLatin1();
    const QVariant value = fromScript(body);
    if (value.typeId() == QMetaType::QString)
        reply.body = value.toString().toUtf8();
    else
        reply.body = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    device()->setRoute(quint16(port), method.toLatin1(), path,
                       [reply](const RecordedRequest &) { return reply; });
}

// Maps the script's name for a fault to its kind; an unknown name returns false before any device
// is built.
bool FakeDeviceHost::setFault(const QString &path, const QString &kind, int value, int times)
{
    static const QHash<QString, Fault::Kind> kinds = {
        {QStringLiteral("delay"), Fault::Delay},
        {QStringLiteral("never"), Fault::NeverAnswer},
        {QStringLiteral("close"), Fault::CloseWithoutAnswer},
        {QStringLiteral("status"), Fault::HttpStatus},
        {QStringLiteral("refusal"), Fault::Refusal},
        {QStringLiteral("nonJson"), Fault::NonJson},
        {QStringLiteral("huge"), Fault::HugeBody},
        {QStringLiteral("endless"), Fault::EndlessBody},
        {QStringLiteral("late"), Fault::LateAnswer},
        {QStringLiteral("endlessHeaderLine"), Fault::EndlessHeaderLine},
        {QStringLiteral("endlessHeaders"), Fault::EndlessHeaders},
        {QStringLiteral("dripHead"), Fault::DripHead},
        {QStringLiteral("hold"), Fault::Hold},
    };
    const auto found = kinds.constFind(kind);
    if (found == kinds.constEnd())
        return false;
    device()->setFault(path, Fault {*found, value}, times);
    return true;
}

void FakeDeviceHost::clearFaults()
{
    if (m_device)
        m_device->clearFaults();
}

void FakeDeviceHost::releaseHeld()
{
    if (m_device)
        m_device->releaseHeld();
}

void FakeDeviceHost::setRedirect(int port, const QString &method, const QString &path, int status,
                                 const QString &location)
{
    // A redirect has an empty body and content type and carries the target only in its Location
    // header.
    FakeReply reply(status, QByteArray(), QByteArray());
    reply.headers.append({"Location", location.toUtf8()});
    device()->setRoute(quint16(port), method.toLatin1(), path,
                       [reply](const RecordedRequest &) { return reply; });
}

int FakeDeviceHost::openConnections() const
{
    return m_device ? m_device->openConnections() : 0;
}

int FakeDeviceHost::closedConnections() const
{
    return m_device ? m_device->closedConnections() : 0;
}

namespace {

// Lines come from every thread that logs: the transport's and the
// readers' too.
QMutex g_loggedLinesLock;
QStringList g_loggedLines;
QtMessageHandler g_previousHandler = nullptr;
bool g_capturing = false;

// Appends under the lock, then passes the line on, so captured output still reaches the previous
// handler.
void captureLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        const QMutexLocker locked(&g_loggedLinesLock);
        g_loggedLines.append(text);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

// Each call empties the list, but the handler is installed only once: a second install would make
// captureLine its own previous handler and recurse on every line.
void TestSupport::startLogCapture()
{
    {
        const QMutexLocker locked(&g_loggedLinesLock);
        g_loggedLines.clear();
    }
    if (!g_capturing)
        g_previousHandler = qInstallMessageHandler(captureLine);
    g_capturing = true;
}

// Lines stay readable after capture stops until the next start.
void TestSupport::stopLogCapture()
{
    if (g_capturing)
        qInstallMessageHandler(g_previousHandler);
    g_capturing = false;
}

// Returns a copy taken under the lock, since other threads may still be appending.
QStringList TestSupport::loggedLines() const
{
    const QMutexLocker locked(&g_loggedLinesLock);
    return g_loggedLines;
}

namespace {

// A figure in KiB of /proc/self/status ("VmRSS", "VmHWM"), or -1.
qint64 processStatusKib(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   12345 kB" gives 12345; a missing file or field gives -1.
    const QByteArray prefix = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 TestSupport::residentMemoryKib() const
{
    return processStatusKib("VmRSS");
}

qint64 TestSupport::peakResidentMemoryKib() const
{
    return processStatusKib("VmHWM");
}

bool TestSupport::resetPeakResidentMemory()
{
    // Linux sets the peak back to the memory resident now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak; true only when the file opens and the single byte
    // is written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

namespace {

DevicePictureProvider *pictureProvider(QQmlEngine *engine)
{
    // Null without an engine or when the registered provider is not a DevicePictureProvider; the
    // two callers turn null into -1.
    return engine ? dynamic_cast<DevicePictureProvider *>(
               engine->imageProvider(QString::fromLatin1(DevicePictureProvider::Name)))
                  : nullptr;
}

} // namespace

int TestSupport::picturesDecoding() const
{
    const DevicePictureProvider *provider = pictureProvider(m_engine);
    return provider ? provider->decodesUnderWay() : -1;
}

int TestSupport::picturesStoppedEarly() const
{
    const DevicePictureProvider *provider = pictureProvider(m_engine);
    return provider ? provider->decodesStoppedEarly() : -1;
}

int TestSupport::openSockets() const
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int sockets = 0;
    // Each entry is a link to an open descriptor; socket targets read "socket:[...]" and are not
    // regular files, so QDir::System is needed to list them.
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        if (entry.symLinkTarget().contains(QLatin1String("socket:")))
            ++sockets;
    }
    return sockets;
}

void TestSupport::setTimingScale(double scale)
{
    // These three forward to the shared Timing clock, which the whole process sees.
    Timing::setScale(scale);
}

void TestSupport::holdClock(bool held)
{
    Timing::holdClock(held);
}

void TestSupport::advanceClock(int milliseconds)
{
    Timing::advanceClock(milliseconds);
}

QStringList TestSupport::filesIn(const QString &folder) const
{
    // filesIn lists only files, while entriesIn also lists folders and hidden entries without .
    // and ..; both sort by name.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QStringList TestSupport::entriesIn(const QString &folder) const
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString TestSupport::useOwnFolders()
{
    // Restoring first makes a second call save the real HOME and working folder rather than the
    // previous temporary ones.
    restoreFolders();
    m_ownFolders = std::make_unique<QTemporaryDir>();
    if (!m_ownFolders->isValid() || !QDir().mkpath(m_ownFolders->filePath(QStringLiteral("home")))
        || !QDir().mkpath(m_ownFolders->filePath(QStringLiteral("working")))) {
        // If the temporary directory or either subfolder can't be made, the environment is left as
        // it was and an empty string is returned.
        m_ownFolders.reset();
        return QString();
    }
    m_home = qgetenv("HOME");
    m_working = QDir::currentPath();
    const QString home = m_ownFolders->filePath(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(home));
    QDir::setCurrent(m_ownFolders->filePath(QStringLiteral("working")));
    // Reports the home path as Qt now sees it, through the changed HOME.
    return QDir::homePath();
}

void TestSupport::restoreFolders()
{
    // Does nothing unless own folders are in use; the working folder is switched back before the
    // temporary directory is released.
    if (!m_ownFolders)
        return;
    qputenv("HOME", m_home);
    QDir::setCurrent(m_working);
    m_ownFolders.reset();
}

QString TestSupport::workingFolder() const
{
    return QDir::currentPath();
}

TestSupport::~TestSupport()
{
    // Undoes every process-wide change this object may have made: the log handler, the URL
    // handlers, HOME and the working folder.
    stopLogCapture();
    releaseUrls();
    restoreFolders();
}

// Local files too, so that a test sees a page try to open one instead of a
// desktop handler opening it.
static const char *const caughtSchemes[] = {"http", "https", "file"};

void TestSupport::catchUrls()
{
    // Handlers are looked up by slot name, so openUrl must stay invokable by that name; each catch
    // starts with an empty list.
    m_openedUrls.clear();
    for (const char *scheme : caughtSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "openUrl");
}

void TestSupport::releaseUrls()
{
    // Unsets all three schemes whether or not catchUrls ran.
    for (const char *scheme : caughtSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void TestSupport::openUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
}

QString TestSupport::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void TestSupport::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void TestSupport::setSetting(const QString &key, const QVariant &value)
{
    // An invalid value, such as undefined from a script, removes the key instead of storing it.
    QSettings settings(QStringLiteral("Vexaro"), QStringLiteral("Discovery"));
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

void TestSupport::keyRepeat(int key, const QString &text)
{
    QWindow *window = QGuiApplication::focusWindow();
    if (!window)
        return;
    // A release then a press, both marked as auto-repeat, the order in which auto-repeat arrives;
    // events are processed after each so they are delivered in that order. Nothing is sent without
    // a focus window.
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier, text, true);
    QCoreApplication::processEvents();
    qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier, text, true);
    QCoreApplication::processEvents();
}

// Clear of Qt Test's and Qt Quick Test's own clocks, which keep their clicks
// apart by more than any double-click interval.
int TestSupport::stampAfter(int gap)
{
    // A negative gap starts a new sequence 10000 ms past the latest time seen from Qt Test or the
    // event filter; otherwise the press lands gap ms after the previous one, e.g. latest 5000
    // gives 15000, then a gap of 100 gives 15100.
    const quint64 latest = qMax(quint64(QTest::lastMouseTimestamp), m_latestSeen);
    m_lastPress = gap < 0 ? int(latest) + 10000 : m_lastPress + gap;
    return m_lastPress;
}

void TestSupport::mouseClickAt(QQuickItem *item, qreal x, qreal y, int gap, bool held, int button)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    // The button is kept so the matching release, now or later, uses the same one.
    m_button = Qt::MouseButton(button);
    const int at = stampAfter(gap);
    const QPointF local = item->mapToScene(QPointF(x, y));
    const QPointF global = window->mapToGlobal(local);
    qt_handleMouseEvent(window, local, global, m_button, m_button, QEvent::MouseButtonPress,
                        Qt::NoModifier, at);
    QCoreApplication::processEvents();
    if (!held)
        mouseReleaseAt(item, x, y);
    // Pushes Qt Test's clock past this press by more than the double-click interval, so its next
    // click cannot pair with this one.
    QTest::lastMouseTimestamp
        = qMax(QTest::lastMouseTimestamp, at + 1 + QTest::mouseDoubleClickInterval);
}

// Releases the button of the last mouseClickAt, after ms past its press; it completes a press made
// with held set.
void TestSupport::mouseReleaseAt(QQuickItem *item, qreal x, qreal y, int after)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    const QPointF local = item->mapToScene(QPointF(x, y));
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), Qt::NoButton, m_button,
                        QEvent::MouseButtonRelease, Qt::NoModifier, m_lastPress + after);
    QCoreApplication::processEvents();
    QTest::lastMouseTimestamp
        = qMax(QTest::lastMouseTimestamp, m_lastPress + after + QTest::mouseDoubleClickInterval);
}

void TestSupport::mouseMoveAt(QQuickItem *item, qreal x, qreal y, int gap)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window)
        return;
    const int at = stampAfter(gap);
    const QPointF local = item->mapToScene(QPointF(x, y));
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                        QEvent::MouseMove, Qt::NoModifier, at);
    QCoreApplication::processEvents();
}

QQuickItem *TestSupport::mouseGrabber(QQuickItem *item) const
{
    QQuickWindow *window = item ? item->window() : nullptr;
    return window ? window->mouseGrabberItem() : nullptr;
}

bool TestSupport::eventFilter(QObject *watched, QEvent *event)
{
    if (ClickGate::isPointerEvent(event))
        m_latestSeen = qMax(m_latestSeen, static_cast<QPointerEvent *>(event)->timestamp());
    return QObject::eventFilter(watched, event);
}

bool Layouts::settleAround(QQuickItem *item, int timeout) const
{
    // A null item gives false without waiting.
    return item && settle(item->window(), qmlEngine(item), timeout);
}

bool Layouts::settleForKeys(QQuickItem *test, int timeout) const
{
    // Keys go to the focus window, so that one is waited for, falling back to the test's own
    // window; a null test still gives false.
    auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    if (!window && test)
        window = test->window();
    return test && settle(window, qmlEngine(test), timeout);
}

namespace {

bool paints(const QQuickItem *item)
{
    // Rectangles count only with a visible fill or a border of positive width and visible colour,
    // texts only with text, and any other item with contents always.
    if (!item->flags().testFlag(QQuickItem::ItemHasContents))
        return false;
    if (item->inherits("QQuickRectangle")) {
        const auto *border = item->property("border").value<QObject *>();
        const bool edged = border && border->property("width").toReal() > 0
            && border->property("color").value<QColor>().alpha() > 0;
        return edged || item->property("color").value<QColor>().alpha() > 0;
    }
    if (item->inherits("QQuickText"))
        return !item->property("text").toString().isEmpty();
    return true;
}

QQuickItem *topDrawn(QQuickItem *item, const QPointF &scenePoint)
{
    // An invisible or fully transparent item hides its whole subtree, and a clipping item hides
    // everything outside itself, children included.
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    const bool inside = QRectF(0, 0, item->width(), item->height()).contains(local);
    if (item->clip() && !inside)
        return nullptr;
    // Painted last, found first: higher z, then later among equals; children
    // of negative z lie beneath their parent.
    QList<QQuickItem *> children = item->childItems();
    // A stable sort keeps siblings of equal z in child order, so walking backwards finds the
    // later, higher one first.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    // Because of the sort, the first negative z ends this pass; those children are searched only
    // after the item itself.
    for (auto it = children.crbegin(); it != children.crend() && (*it)->z() >= 0; ++it) {
        if (QQuickItem *found = topDrawn(*it, scenePoint))
            return found;
    }
    if (inside && paints(item))
        return item;
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->z() >= 0)
            continue;
        if (QQuickItem *found = topDrawn(*it, scenePoint))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *Layouts::drawnAt(QQuickItem *item, qreal x, qreal y) const
{
    if (!item || !item->window())
        return nullptr;
    // The point is converted to scene coordinates and the search starts from the window's content
    // item, so items of other branches that cover it can be found.
    return topDrawn(item->window()->contentItem(), item->mapToScene(QPointF(x, y)));
}

bool Layouts::settle(QQuickWindow *window, QQmlEngine *engine, int timeout)
{
    if (!window)
        return false;
    QQmlIncubationController *incubation = engine ? engine->incubationController() : nullptr;
    // True once no object is incubating and the window has no polish pending, false on timeout;
    // without an engine only the polish is checked.
    return QTest::qWaitFor(
        [&] {
            return (!incubation || incubation->incubatingObjectCount() == 0)
                && !QQuickTest::qIsPolishScheduled(window);
        },
        timeout);
}

namespace {

QVariantList entryList(const QList<RequestEntry> &side)
{
    QVariantList entries;
    for (const RequestEntry &entry : side) {
        entries.append(QVariantMap {{QStringLiteral("name"), entry.name},
                                    {QStringLiteral("method"), QString::fromLatin1(entry.method)},
                                    {QStringLiteral("port"), entry.port},
                                    {QStringLiteral("path"), entry.path}});
    }
    return entries;
}

} // namespace

QVariantList TestSupport::pageEntries() const
{
    return entryList(pageRequestEntries());
}

QVariantList TestSupport::managerEntries() const
{
    return entryList(managerRequestEntries());
}

QVariantList TestSupport::grownAnswers(const QString &name) const
{
    const RequestEntry *entry = requestEntry(name);
    QVariantList answers;
    if (!entry)
        return answers;
    // 4 MiB less 64 KiB, 4128768 bytes, is the size handed to grownAnswers for the entry.
    constexpr qsizetype Grown = 4 * 1024 * 1024 - 64 * 1024;
    for (const GrownAnswer &answer : ::grownAnswers(*entry, Grown)) {
        answers.append(QVariantMap {{QStringLiteral("tag"), answer.tag},
                                    {QStringLiteral("kind"), answer.kind},
                                    {QStringLiteral("body"), QString::fromUtf8(answer.body)}});
    }
    return answers;
}

QString TestSupport::imageListAnswer(int count) const
{
    return QString::fromUtf8(::imageListAnswer(count));
}
