// Host name and network settings of one device: rename, network interfaces
// (which also keep the row's secondary addresses), external storage, the
// hotspot's Wi-Fi interface, direct-Ethernet mode and the pictures directory.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Abort time in milliseconds that every request sent from this file is given.
constexpr int NetworkAbortMs = 10000;

// A device has a handful of interfaces (Ethernet, its alias for direct
// Ethernet, two Wi-Fi, perhaps USB); an answer may list more, up to the cap
// on its size, and only this many are read. Twice the handful leaves room for
// bridges and tunnels without letting a long list cost the window.
constexpr int MaxInterfaceEntries = 32;

// Emitted in place of a real directory whenever the pictures query fails in any way, so receivers
// always get a path.
const QString DefaultPicturesDirectory = QStringLiteral("/home/vexaro/Pictures");

// The name becomes a path segment of the rename request and the device's
// host name, so only what a host name may hold gets through: letters, digits
// and inner hyphens, at most 63 of them. Returns the refusal, or a null string.
QString hostnameRefusal(const QString &hostname)
{
    // Built once and shared by every call. "a" matches through the empty optional group; "a-b"
    // matches; "-ab" and "ab-" do not. The pattern has no length cap, so a 64-letter name passes
    // it and is refused by the size check that follows.
    static const QRegularExpression format(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$"));
    if (!format.match(hostname).hasMatch())
        return QStringLiteral("Invalid hostname format. Use only letters, numbers, and hyphens. "
                              "Cannot start or end with a hyphen.");
    if (hostname.size() > 63)
        return QStringLiteral("Hostname is too long. Maximum length is 63 characters.");
    return QString();
}

// Missing keys and an element that is not an object give empty strings, so every entry has both
// keys.
QVariantMap interfaceEntry(const QJsonValue &element)
{
    const QJsonObject object = element.toObject();
    return {
        {QStringLiteral("interface"), object.value(QStringLiteral("interface")).toString()},
        {QStringLiteral("ip"), object.value(QStringLiteral("ip")).toString()},
    };
}

// With 40 interfaces listed, count is 32: a warning is logged and elements 32 to 39 are never
// read.
QVariantList interfaceEntries(const QJsonArray &array)
{
    QVariantList entries;
    const qsizetype count = qMin<qsizetype>(array.size(), MaxInterfaceEntries);
    if (count < array.size())
        qCWarning(lcDevices) << "Reading the first" << count << "of" << array.size()
                             << "network interfaces a device listed";
    entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        entries.append(interfaceEntry(array.at(i)));
    return entries;
}

// The map handed to networkInterfacesReceived: a result flag and the list of interface/ip maps.
QVariantMap interfaceList(bool result, const QVariantList &entries)
{
    return {{QStringLiteral("result"), result}, {QStringLiteral("interfaces"), entries}};
}

// The hotspot switch answers either {"result": true} or with a "success" key;
// a "success" that is false or empty is the device saying it did not switch.
bool hotspotSwitchSucceeded(const QJsonObject &answer)
{
    // The order of checks matters: a true "result" wins. Otherwise a boolean "success" is taken as
    // it is, and a string "success" counts only when non-empty, so {"success":"ok"} succeeds and
    // {"success":""} fails. A missing or numeric "success" fails.
    if (answer.value(QStringLiteral("result")).toBool(false))
        return true;
    const QJsonValue success = answer.value(QStringLiteral("success"));
    if (success.isBool())
        return success.toBool();
    return success.isString() && !success.toString().isEmpty();
}

const ActionBranch HostnameBranch {
    "Failed to update hostname",
    "Hostname update response - HTTP status:",
    "Raw response data:",
    DebugLine,
    DebugLine,
    DebugLine,
};

const ActionBranch ActivateBranch {
    "Failed to activate direct ethernet",
    "Activate direct ethernet response - HTTP status:",
    "Raw activate direct ethernet response data:",
    DebugLine,
    DebugLine,
    DebugLine,
};

const ActionBranch DeactivateBranch {
    "Failed to deactivate direct ethernet",
    "Deactivate direct ethernet response - HTTP status:",
    "Raw deactivate direct ethernet response data:",
    DebugLine,
    DebugLine,
    DebugLine,
};

// Unlike the three branches above, this one logs at three different levels.
const ActionBranch PicturesDirectoryBranch {
    "Failed to update pictures directory",
    "Pictures directory update response - HTTP status:",
    "Raw pictures directory update response data:",
    DebugLine,
    VerboseDebugLine,
    CriticalLine,
};

// Reads a direct-Ethernet switch answer and logs it. The device may drop the
// connection while it switches: that arrives here as a network error.
QPair<bool, QString> readEthernetSwitchAnswer(QNetworkReply *reply, const QString &ipAddress,
                                              const ActionBranch &branch, const char *successText)
{
    // A network error or an unusable answer returns the message readActionAnswer built; an answer
    // that says no returns its refusal text.
    const ActionAnswer action = readActionAnswer(reply, ipAddress, branch);
    if (action.failed())
        return {false, action.message};
    if (!action.answer.result())
        return {false, action.refusal()};
    // successText must hold a %1, which takes the device address.
    const QString message = QLatin1String(successText).arg(ipAddress);
    qCDebug(lcDevices) << message;
    return {true, message};
}

} // namespace

void DeviceDiscovery::updateDeviceHostname(int index, const QString &newHostname)
{
    // With no valid row there is no address, so the signal carries a null one.
    if (index < 0 || index >= m_devices.size()) {
        emit hostnameUpdated(QString(), false, QStringLiteral("Invalid device index"));
        return;
    }
    const QString ipAddress = m_devices.at(index).ipAddress();
    // simplified trims the ends and shrinks inner whitespace runs to one space, which the next
    // line removes: " my  host " becomes "myhost".
    QString hostname = newHostname.simplified();
    hostname.remove(QLatin1Char(' '));
    if (hostname.isEmpty()) {
        emit hostnameUpdated(ipAddress, false, QStringLiteral("Hostname cannot be empty"));
        return;
    }
    // The name is checked first; the address is checked only when the name passes. A null string
    // means no refusal, so isNull is tested rather than isEmpty.
    QString refusal = hostnameRefusal(hostname);
    if (refusal.isNull())
        refusal = addressRefusal(ipAddress);
    if (!refusal.isNull()) {
        emit hostnameUpdated(ipAddress, false, refusal);
        return;
    }

    setStatusText(QStringLiteral("Updating hostname for %1 to %2...").arg(ipAddress, hostname));
    // After the format check the name holds only letters, digits and hyphens, which
    // percent-encoding leaves as they are; the encoding keeps the path well formed either way.
    const QString path = QStringLiteral("/api/info/hostname/")
        + QString::fromLatin1(QUrl::toPercentEncoding(hostname));
    qCDebug(lcDevices) << "Making hostname update request to:" << deviceApiUrl(ipAddress, path);
    // The name travels with the request and comes back as a property of the reply, where the
    // handler reads it for its message.
    sendDeviceRequest(ipAddress,
                      DeviceRequest::post(path, QStringLiteral("update_hostname"), NetworkAbortMs)
                          .withExtra("newHostname", hostname));
}

void DeviceDiscovery::handleUpdateHostnameReply(QNetworkReply *reply, const QString &ipAddress)
{
    const QString newHostname = reply->property("newHostname").toString();
    const ActionAnswer action = readActionAnswer(reply, ipAddress, HostnameBranch);
    bool success = false;
    QString message;
    if (action.failed()) {
        message = action.message;
    } else if (action.answer.result()) {
        message = QStringLiteral("Hostname successfully updated to '%1' for device %2")
                      .arg(newHostname, ipAddress);
        qCDebug(lcDevices) << message;
        success = true;
        // Verification brings the new name into the device row.
        verifyDevice(ipAddress);
    } else {
        message = action.refusal();
    }
    reportActionResult(&DeviceDiscovery::hostnameUpdated, ipAddress, success, message);
}

void DeviceDiscovery::queryNetworkInterfaces(int deviceIndex)
{
    // An empty address means the index did not name a usable device, and nothing is sent.
    const QString ipAddress
        = queryAddress(deviceIndex, "Invalid device index for network interfaces query:");
    if (ipAddress.isEmpty())
        return;
    qCDebug(lcDevicesVerbose) << "Querying network interfaces for device:" << ipAddress;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/info/all_interfaces"),
                                         QStringLiteral("get_network_interfaces"), NetworkAbortMs));
}

void DeviceDiscovery::handleGetNetworkInterfacesReply(QNetworkReply *reply,
                                                      const QString &ipAddress)
{
    // The body is read but not parsed here; parsing happens on the worker thread below.
    DeviceAnswer answer = readUnparsedDeviceAnswer(reply);
    // A reply with no answer to parse goes straight to applyNetworkInterfaces with no entries,
    // which reports it as a failure.
    if (answer.outcome != DeviceAnswer::Answer) {
        applyNetworkInterfaces(ipAddress, InterfacesAnswer {answer, {}});
        return;
    }
    // An answer may list far more than a device's interfaces, up to the cap
    // on its size; parsing that held the window for a third of a second, so
    // it is parsed, and its document freed, on a worker thread. Only the
    // latest answer for an address changes its row.
    const quint64 serial = ++m_interfaceAnswerSerials[ipAddress];
    // The watcher is parented to this object and deletes itself once its result has been taken.
    auto *watcher = new QFutureWatcher<InterfacesAnswer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ipAddress, serial] {
        watcher->deleteLater();
        InterfacesAnswer read = watcher->result();
        if (m_interfaceAnswerSerials.value(ipAddress) != serial)
            read.staleRow = true;
        else
            m_interfaceAnswerSerials.remove(ipAddress);
        applyNetworkInterfaces(ipAddress, read);
    });
    // The answer is passed by value, so the worker has its own copy of the body.
    watcher->setFuture(QtConcurrent::run(readInterfacesAnswer, answer));
}

// Runs on a worker thread and reads only its argument, touching no member state.
DeviceDiscovery::InterfacesAnswer DeviceDiscovery::readInterfacesAnswer(DeviceAnswer answer)
{
    InterfacesAnswer read;
    // When parsing fails, or the document is neither an array nor an object, no branch below runs
    // and shape keeps its default.
    parseDeviceAnswer(answer);
    if (answer.outcome == DeviceAnswer::Answer) {
        if (answer.document.isArray()) {
            // The older answer: a bare list of interfaces.
            read.shape = InterfacesAnswer::BareList;
            read.entries = interfaceEntries(answer.document.array());
        } else if (answer.document.isObject()) {
            const QJsonObject object = answer.object();
            // result false or no "interfaces" key is a refusal. An "interfaces" value that is not
            // an array reads as an empty array, giving Listed with no entries.
            if (answer.result() && object.contains(QStringLiteral("interfaces"))) {
                read.shape = InterfacesAnswer::Listed;
                read.entries
                    = interfaceEntries(object.value(QStringLiteral("interfaces")).toArray());
            } else {
                read.shape = InterfacesAnswer::Refused;
            }
        }
    }
    // The parsed document is dropped here so its memory is freed on the worker thread; the raw
    // body stays for logging.
    answer.document = QJsonDocument();
    read.answer = answer;
    return read;
}

void DeviceDiscovery::applyNetworkInterfaces(const QString &ipAddress, const InterfacesAnswer &read)
{
    const DeviceAnswer &answer = read.answer;
    // A network error and an unreadable body both report result false with no entries and leave
    // the row alone.
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCCritical(lcDevices) << "Network error getting network interfaces for" << ipAddress << ":"
                              << answer.errorText;
        emit networkInterfacesReceived(ipAddress, interfaceList(false, {}));
        return;
    }
    qCDebug(lcDevicesVerbose) << "Raw network interfaces response data:"
                              << loggedDeviceText(answer.body);
    if (answer.outcome == DeviceAnswer::Unreadable) {
        qCCritical(lcDevices) << "Failed to parse network interfaces response for" << ipAddress
                              << ":" << answer.errorText;
        emit networkInterfacesReceived(ipAddress, interfaceList(false, {}));
        return;
    }

    // Only the two list shapes count as success; Refused and Neither report false.
    const bool result
        = read.shape == InterfacesAnswer::BareList || read.shape == InterfacesAnswer::Listed;
    switch (read.shape) {
    case InterfacesAnswer::BareList:
        qCDebug(lcDevicesVerbose) << "Parsed old-style network interfaces response for"
                                  << ipAddress;
        break;
    case InterfacesAnswer::Listed:
        qCDebug(lcDevicesVerbose) << "Parsed new-style network interfaces response for"
                                  << ipAddress;
        break;
    case InterfacesAnswer::Refused:
        qCCritical(lcDevices) << "Failed to get network interfaces for" << ipAddress
                              << ": Server returned result=false or missing interfaces array";
        break;
    case InterfacesAnswer::Neither:
        qCCritical(lcDevices) << "Failed to parse network interfaces response for" << ipAddress
                              << ": Neither array nor object";
        break;
    }

    // The row is looked up by address only now, because rows may have shifted while the worker
    // parsed. A stale answer, a failed one or a device no longer listed changes no row.
    const int row = result && !read.staleRow ? rowOfAddress(ipAddress) : -1;
    if (row >= 0) {
        VexaroDevice &device = m_devices[row];
        QStringList secondaryIps;
        QSet<QString> seen;
        for (const QVariant &entry : read.entries) {
            const QVariantMap map = entry.toMap();
            const QString ip = map.value(QStringLiteral("ip")).toString();
            if (ip.isEmpty() || ip == QLatin1String("0.0.0.0") || ip == ipAddress
                || seen.contains(ip))
                continue;
            seen.insert(ip);
            qCDebug(lcDevicesVerbose)
                << "Adding secondary IP" << ip << "from interface"
                << map.value(QStringLiteral("interface")).toString() << "to device" << ipAddress;
            secondaryIps.append(ip);
        }
        // Replaced, not merged: an address the device no longer reports
        // leaves the row.
        device.setSecondaryIps(secondaryIps);
        qCDebug(lcDevicesVerbose) << "Updated secondary IPs for device" << ipAddress << ":"
                                  << device.secondaryIps();
        // Only SecondaryIpsRole is reported as changed, for this one row.
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed, {SecondaryIpsRole});
    }
    // Listeners get the entries even when no row was updated, as for a stale answer or a device
    // that has been removed.
    emit networkInterfacesReceived(ipAddress, interfaceList(result, read.entries));
}

void DeviceDiscovery::queryExternalStorage(int deviceIndex)
{
    const QString ipAddress
        = queryAddress(deviceIndex, "Invalid device index for external storage query:");
    if (ipAddress.isEmpty())
        return;
    qCDebug(lcDevicesVerbose) << "Querying external storage for device:" << ipAddress;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/info/storage"),
                                         QStringLiteral("get_external_storage"), NetworkAbortMs));
}

void DeviceDiscovery::handleGetExternalStorageReply(QNetworkReply *reply, const QString &ipAddress)
{
    const DeviceAnswer answer = readDeviceAnswer(reply);
    QStringList devices;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCDebug(lcDevices) << "Network error getting external storage for" << ipAddress << ":"
                           << answer.errorText;
        emit externalStorageReceived(ipAddress, devices);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Raw external storage response data:"
                              << loggedDeviceText(answer.body);
    // A body that is unreadable or is not a JSON object ends here with an empty list.
    if (!answer.isObject()) {
        qCCritical(lcDevices) << "Failed to parse external storage response for" << ipAddress << ":"
                              << answer.errorText;
        emit externalStorageReceived(ipAddress, devices);
        return;
    }
    const QJsonObject object = answer.object();
    // A refusal and a missing "payload" key are handled alike, with an empty list.
    if (!answer.result() || !object.contains(QStringLiteral("payload"))) {
        qCWarning(lcDevices) << "Failed to get external storage for" << ipAddress
                             << ": Server returned result=false";
        emit externalStorageReceived(ipAddress, devices);
        return;
    }

    // Each row is a list whose second element is the mount path; only
    // removable media mounts are of interest.
    const QJsonArray rows = object.value(QStringLiteral("payload")).toArray();
    // Each row must be an array of at least two elements whose second is the mount path. Other
    // rows read as empty arrays and are skipped. For example, ["/dev/sdb1","/media/vexaro/USB"]
    // yields "/media/vexaro/USB".
    for (const QJsonValue &rowValue : rows) {
        const QJsonArray row = rowValue.toArray();
        if (row.size() < 2)
            continue;
        const QString path = row.at(1).toString();
        if (path.startsWith(QLatin1String("/media/vexaro"))
            || path.startsWith(QLatin1String("/run/media"))) {
            qCInfo(lcDevices) << "Found external storage device:" << path;
            devices.append(path);
        }
    }
    qCDebug(lcDevicesVerbose) << "Emitting externalStorageReceived for" << ipAddress << "with"
                              << devices.size() << "devices";
    emit externalStorageReceived(ipAddress, devices);
}

void DeviceDiscovery::queryHotspotInterface(int deviceIndex)
{
    const QString ipAddress
        = queryAddress(deviceIndex, "Invalid device index for hotspot interface query:");
    if (ipAddress.isEmpty())
        return;
    qCDebug(lcDevicesVerbose) << "Querying hotspot interface for device:" << ipAddress;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/system/hotspot_interface"),
                                         QStringLiteral("get_hotspot_interface"), NetworkAbortMs));
}

void DeviceDiscovery::handleGetHotspotInterfaceReply(QNetworkReply *reply, const QString &ipAddress)
{
    const DeviceAnswer answer = readDeviceAnswer(reply);
    // The internal Wi-Fi is what a device uses unless it says otherwise.
    bool useInternalWifi = true;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCCritical(lcDevices) << "Network error getting hotspot interface:" << answer.errorText;
    } else {
        qCDebug(lcDevicesVerbose) << "Raw hotspot interface response data:"
                                  << loggedDeviceText(answer.body);
        // object() is taken before the isObject check but used only in the branch where the answer
        // is an object.
        const QJsonObject object = answer.object();
        if (!answer.isObject()) {
            qCCritical(lcDevices) << "Failed to parse hotspot interface response:"
                                  << answer.errorText;
        } else if (answer.result() && object.contains(QStringLiteral("payload"))) {
            const QString interfaceName = object.value(QStringLiteral("payload"))
                                              .toObject()
                                              .value(QStringLiteral("interface"))
                                              .toString();
            // Any name other than wlan0, an empty one included, means the external Wi-Fi.
            useInternalWifi = interfaceName == QLatin1String("wlan0");
            qCDebug(lcDevicesVerbose)
                << "Hotspot interface:" << interfaceName << "useInternalWifi:" << useInternalWifi;
        }
    }
    emit hotspotInterfaceReceived(ipAddress, useInternalWifi);
}

void DeviceDiscovery::updateHotspotInterface(int deviceIndex, bool useInternalWifi)
{
    const QString ipAddress
        = operationAddress(deviceIndex, &DeviceDiscovery::hotspotInterfaceUpdated);
    if (ipAddress.isEmpty())
        return;

    // The same mapping the query answer is read with: internal is wlan0, anything else wlan1.
    const QString interfaceName
        = useInternalWifi ? QStringLiteral("wlan0") : QStringLiteral("wlan1");
    const QString path = QStringLiteral("/api/system/hotspot_interface/") + interfaceName;
    setStatusText(QStringLiteral("Updating hotspot interface for %1...").arg(ipAddress));
    qCDebug(lcDevicesVerbose) << "Making hotspot interface update request to:"
                              << deviceApiUrl(ipAddress, path);
    qCDebug(lcDevicesVerbose) << "Interface name:" << interfaceName;
    // A POST with no body, sent without a Content-Type header.
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(path, QStringLiteral("update_hotspot_interface"), NetworkAbortMs)
            .withHeaders(DeviceRequest::Headers::NoContentType));
}

void DeviceDiscovery::handleUpdateHotspotInterfaceReply(QNetworkReply *reply,
                                                        const QString &ipAddress)
{
    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Hotspot interface update response - HTTP status:"
                              << answer.httpStatus;

    bool success = false;
    QString message;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        message = QStringLiteral("Network error: %1").arg(answer.errorText);
        qCCritical(lcDevices) << message;
    } else {
        qCDebug(lcDevicesVerbose) << "Raw hotspot interface update response:"
                                  << loggedDeviceText(answer.body);
        if (!answer.isObject()) {
            message = QStringLiteral("Invalid response from server");
            qCWarning(lcDevices) << message;
        } else if (hotspotSwitchSucceeded(answer.object())) {
            message = QStringLiteral("Hotspot interface updated successfully. Verifying...");
            qCInfo(lcDevices) << message;
            success = true;
            // The device is read again through its current row. If it has been removed since, the
            // switch still counts as a success, but no re-read is sent.
            const int row = rowOfAddress(ipAddress);
            if (row >= 0) {
                queryHotspotInterface(row);
                queryNetworkInterfaces(row);
            }
        } else {
            message = QStringLiteral("Failed to update hotspot interface");
            qCCritical(lcDevices) << message;
        }
    }
    emit hotspotInterfaceUpdated(ipAddress, success, message);
    // A switch that went through is shown once the device has been read
    // again; one that failed ends here, and the status line must not go on
    // saying that it is under way.
    if (!success)
        setOutcomeStatus(ipAddress, message);
}

void DeviceDiscovery::activateDirectEthernet(int deviceIndex)
{
    const QString ipAddress
        = operationAddress(deviceIndex, &DeviceDiscovery::ethernetActivationCompleted);
    if (ipAddress.isEmpty())
        return;
    const QString path = QStringLiteral("/api/system/activate_direct_ethernet");
    setStatusText(QStringLiteral("Activating direct ethernet for device %1...").arg(ipAddress));
    qCDebug(lcDevices) << "Making activate direct ethernet request to:"
                       << deviceApiUrl(ipAddress, path);
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(path, QStringLiteral("activate_direct_ethernet"), NetworkAbortMs));
}

void DeviceDiscovery::handleActivateDirectEthernetReply(QNetworkReply *reply,
                                                        const QString &ipAddress)
{
    // The pair carries the outcome and the message for the signal; success is true only when the
    // answer itself said result true.
    const auto [success, message] = readEthernetSwitchAnswer(
        reply, ipAddress, ActivateBranch, "Direct ethernet activated successfully for device %1.");
    reportActionResult(&DeviceDiscovery::ethernetActivationCompleted, ipAddress, success, message);
}

void DeviceDiscovery::deactivateDirectEthernet(int deviceIndex)
{
    const QString ipAddress
        = operationAddress(deviceIndex, &DeviceDiscovery::ethernetDeactivationCompleted);
    if (ipAddress.isEmpty())
        return;
    const QString path = QStringLiteral("/api/system/deactivate_direct_ethernet");
    setStatusText(QStringLiteral("Deactivating direct ethernet for device %1...").arg(ipAddress));
    qCDebug(lcDevices) << "Making deactivate direct ethernet request to:"
                       << deviceApiUrl(ipAddress, path);
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(path, QStringLiteral("deactivate_direct_ethernet"), NetworkAbortMs));
}

void DeviceDiscovery::handleDeactivateDirectEthernetReply(QNetworkReply *reply,
                                                          const QString &ipAddress)
{
    const auto [success, message]
        = readEthernetSwitchAnswer(reply, ipAddress, DeactivateBranch,
                                   "Direct ethernet deactivated successfully for device %1.");
    reportActionResult(&DeviceDiscovery::ethernetDeactivationCompleted, ipAddress, success,
                       message);
}

void DeviceDiscovery::queryPicturesDirectory(int deviceIndex)
{
    const QString ipAddress
        = queryAddress(deviceIndex, "Invalid device index for pictures directory query:");
    if (ipAddress.isEmpty())
        return;
    sendDeviceRequest(ipAddress,
                      DeviceRequest::get(QStringLiteral("/api/info/pictures"),
                                         QStringLiteral("get_pictures_directory"), NetworkAbortMs));
    qCInfo(lcDevices) << "Querying pictures directory for device:" << ipAddress;
}

void DeviceDiscovery::handleGetPicturesDirectoryReply(QNetworkReply *reply,
                                                      const QString &ipAddress)
{
    const DeviceAnswer answer = readDeviceAnswer(reply);
    qCDebug(lcDevicesVerbose) << "Pictures directory query response - HTTP status:"
                              << answer.httpStatus;
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCCritical(lcDevices) << "Network error getting pictures directory for" << ipAddress << ":"
                              << answer.errorText;
        emit picturesDirectoryReceived(ipAddress, DefaultPicturesDirectory);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Raw pictures directory response data:"
                              << loggedDeviceText(answer.body);
    if (!answer.isObject()) {
        qCCritical(lcDevices) << "Failed to parse pictures directory response for" << ipAddress
                              << ":" << answer.errorText;
        emit picturesDirectoryReceived(ipAddress, DefaultPicturesDirectory);
        return;
    }

    const QJsonObject object = answer.object();
    QString directory;
    // The payload may be the directory itself, as "/data/pics", or an object such as
    // {"directory":"/data/pics"}. Any other form leaves the directory empty, and the default is
    // sent below.
    if (answer.result() && object.contains(QStringLiteral("payload"))) {
        // Either the directory itself or an object that holds it.
        const QJsonValue payload = object.value(QStringLiteral("payload"));
        if (payload.isString())
            directory = payload.toString();
        else if (payload.isObject())
            directory = payload.toObject().value(QStringLiteral("directory")).toString();
    }
    if (directory.isEmpty()) {
        qCCritical(lcDevices) << "Failed to get pictures directory for" << ipAddress
                              << ": Server returned result=" << answer.result()
                              << "Directory empty:" << directory.isEmpty();
        emit picturesDirectoryReceived(ipAddress, DefaultPicturesDirectory);
        return;
    }
    qCDebug(lcDevicesVerbose) << "Received pictures directory for" << ipAddress << ":" << directory;
    emit picturesDirectoryReceived(ipAddress, directory);
}

void DeviceDiscovery::updatePicturesDirectory(int deviceIndex, const QString &newDirectory)
{
    const QString ipAddress
        = operationAddress(deviceIndex, &DeviceDiscovery::picturesDirectoryUpdated);
    if (ipAddress.isEmpty())
        return;
    // simplified trims the ends and shrinks each inner run of whitespace to one space, so "a  b"
    // is sent as "a b". A path of only whitespace becomes empty and is refused.
    const QString directory = newDirectory.simplified();
    if (directory.isEmpty()) {
        emit picturesDirectoryUpdated(ipAddress, false,
                                      QStringLiteral("Directory path cannot be empty"));
        return;
    }

    const QString path = QStringLiteral("/api/info/pictures");
    // The new directory is sent as {"directory": path} in the body of the POST.
    const QJsonObject body {{QStringLiteral("directory"), directory}};
    setStatusText(
        QStringLiteral("Updating pictures directory for %1 to %2...").arg(ipAddress, directory));
    qCDebug(lcDevicesVerbose) << "Making pictures directory update request to:"
                              << deviceApiUrl(ipAddress, path);
    qCDebug(lcDevicesVerbose) << "JSON payload:"
                              << QJsonDocument(body).toJson(QJsonDocument::Indented);
    sendDeviceRequest(
        ipAddress,
        DeviceRequest::post(path, QStringLiteral("update_pictures_directory"), body, NetworkAbortMs)
            .withExtra("newDirectory", directory));
}

void DeviceDiscovery::handleUpdatePicturesDirectoryReply(QNetworkReply *reply,
                                                         const QString &ipAddress)
{
    const QString newDirectory = reply->property("newDirectory").toString();
    const ActionAnswer action = readActionAnswer(reply, ipAddress, PicturesDirectoryBranch);
    bool success = false;
    QString message;
    if (action.failed()) {
        message = action.message;
    } else if (action.answer.result()) {
        // Success is only the device's acceptance; the message asks for a reboot before the new
        // directory is watched.
        message = QStringLiteral("Pictures directory successfully updated to '%1' for device %2 . "
                                 "Make sure to reboot the system to monitor the directory.")
                      .arg(newDirectory, ipAddress);
        qCInfo(lcDevices) << message;
        success = true;
    } else {
        message = action.refusal();
    }
    reportActionResult(&DeviceDiscovery::picturesDirectoryUpdated, ipAddress, success, message);
}
