// Verification of candidate addresses and the list changes it leads to:
// manual addition, refresh, and the matching of a verified device to a row.
#include "devicediscovery.h"
#include "devicerequest.h"

#include "core/loggingcategories.h"
#include "core/timing.h"

#include <QDebug>
#include <QNetworkReply>
#include <QTimer>

#include <iterator>

namespace {

// Each of the four identity requests a verification sends is ended after this long.
constexpr int VerificationAbortMs = 10000;
// A single-row refresh gets this long, scaled by Timing::scaled, to hear all three of its values
// before onRefreshTimedOut reports a timeout.
constexpr int RefreshTimeoutMs = 15000;

// One identity question: the path asked and the tag that comes back with the answer to
// handleVerificationReply and names the JSON key read from it.
struct IdentityRequest
{
    QString path;
    QString tag;
};

// Sent in this order; each tag is also the JSON key read from its answer,
// apart from "machine_id", whose path is spelt with a dash. Texts made once:
// a subnet scan sends a thousand of these.
const IdentityRequest IdentityRequests[] = {
    {QStringLiteral("/api/info/hostname"), QStringLiteral("hostname")},
    {QStringLiteral("/api/info/version"), QStringLiteral("version")},
    {QStringLiteral("/api/info/model"), QStringLiteral("model")},
    {QStringLiteral("/api/info/machine-id"), QStringLiteral("machine_id")},
};

} // namespace

// The address is normalized first and a null result refuses it; the four requests then go out as
// scan requests and their answers arrive one by one, each with its own tag, in
// handleVerificationReply.
void DeviceDiscovery::verifyDevice(const QString &ipAddress)
{
    const QString address = normalizedDeviceAddress(ipAddress);
    if (address.isNull()) {
        qCWarning(lcDevices) << "Not verifying an address that is not dotted-decimal IPv4:"
                             << ipAddress;
        return;
    }
    for (const IdentityRequest &identity : IdentityRequests) {
        sendDeviceRequest(
            address,
            DeviceRequest::get(identity.path, identity.tag, VerificationAbortMs).asScanRequest());
    }
}

// Each answer is merged into a device kept per address in m_pendingDevices, with its flags in
// m_verificationFlags, so the four answers build one device between them; once flags.all() holds,
// the device is listed or its row updated.
void DeviceDiscovery::handleVerificationReply(QNetworkReply *reply, const QString &ipAddress,
                                              const QString &tag)
{
    const bool refreshing = m_refreshStates.contains(ipAddress);

    // A default value has an empty address, which marks the first answer for this address: that
    // one seeds the placeholders the later answers overwrite.
    VexaroDevice device = m_pendingDevices.value(ipAddress);
    if (device.ipAddress().isEmpty()) {
        device.setIpAddress(ipAddress);
        device.setIsLocal(false);
        device.setIsOnline(false);
        device.setHostname(QStringLiteral("Unknown"));
        device.setVersion(QStringLiteral("Unknown"));
        device.setModel(QStringLiteral("Unknown"));
    }
    // A copy, written back after the answer is read.
    VerificationFlags flags = m_verificationFlags.value(ipAddress);

    // The three values a refresh waits for, each with its flag, its refresh
    // state and its log texts.
    struct Value
    {
        bool *flag = nullptr;
        int *refreshState = nullptr;
        const char *invalid = nullptr;
        const char *refreshFailed = nullptr;
        const char *refreshReceived = nullptr;
        const char *received = nullptr;
    };
    // Points into m_refreshStates and is used only before checkRefreshCompletion, which may remove
    // the entry.
    RefreshState *refresh = refreshing ? &m_refreshStates[ipAddress] : nullptr;
    // For the "machine_id" tag, or any tag not matched below, the value stays empty: its flag is
    // null, so fail() does nothing and machine_id is read in its own branch.
    Value value;
    if (tag == QLatin1String("hostname"))
        value = {&flags.hostname,
                 refresh ? &refresh->hostnameState : nullptr,
                 "Received invalid/empty hostname for",
                 "Refresh: hostname failed for",
                 "Refresh: hostname received successfully for",
                 "Received hostname for"};
    else if (tag == QLatin1String("version"))
        value = {&flags.version,
                 refresh ? &refresh->versionState : nullptr,
                 "Received invalid/empty version for",
                 "Refresh: version failed for",
                 "Refresh: version received successfully for",
                 "Received version for"};
    else if (tag == QLatin1String("model"))
        value = {&flags.model,
                 refresh ? &refresh->modelState : nullptr,
                 "Received invalid/empty model for",
                 "Refresh: model failed for",
                 "Refresh: model received successfully for",
                 "Received model for"};

    // Refresh states are 0 while waiting, 1 when received and -1 when failed; a failure clears the
    // value's flag and marks its refresh state -1.
    const auto fail = [&value] {
        if (!value.flag)
            return;
        *value.flag = false;
        if (value.refreshState)
            *value.refreshState = -1;
    };

    const DeviceAnswer answer = readDeviceAnswer(reply);
    // Bit i records an answer to request i, so a "model" answer (index 2) sets bit 4; a timeout on
    // any answer sticks for the status line.
    const auto manual = m_manualAdditions.find(ipAddress);
    if (manual != m_manualAdditions.end()) {
        for (int i = 0; i < int(std::size(IdentityRequests)); ++i) {
            if (IdentityRequests[i].tag == tag)
                manual->answered |= 1 << i;
        }
        manual->timedOut = manual->timedOut || answer.timedOut;
    }
    // A network error and an answer that is not a JSON object both count as a failed value.
    if (answer.outcome == DeviceAnswer::NetworkError) {
        qCDebug(lcDevices) << "Network error for" << ipAddress << tag << ":" << answer.errorText;
        fail();
    } else if (!answer.isObject()) {
        qCDebug(lcDevices) << "JSON parse error for" << ipAddress << "type:" << tag
                           << "- Error:" << answer.errorText;
        fail();
    } else {
        // A missing key reads as "Unknown" and is then judged by isValidDeviceValue like any other
        // text.
        const QString text = answer.object().value(tag).toString(QStringLiteral("Unknown"));
        if (value.flag) {
            if (tag == QLatin1String("model"))
                qCDebug(lcDevicesVerbose) << "Raw model API response for" << ipAddress << ":"
                                          << loggedDeviceText(answer.body);
            refuseOverlongDeviceValue(text, qPrintable(tag), ipAddress);
            if (!isValidDeviceValue(text)) {
                qCDebug(lcDevices) << value.invalid << ipAddress;
                fail();
                if (refreshing)
                    qCDebug(lcDevices) << value.refreshFailed << ipAddress;
            } else {
                if (tag == QLatin1String("hostname"))
                    device.setHostname(text);
                else if (tag == QLatin1String("version"))
                    device.setVersion(text);
                else
                    device.setModel(text);
                *value.flag = true;
                if (value.refreshState) {
                    *value.refreshState = 1;
                    qCDebug(lcDevicesVerbose) << value.refreshReceived << ipAddress;
                }
                qCDebug(lcDevicesVerbose) << value.received << ipAddress << ":" << text;
            }
        } else if (tag == QLatin1String("machine_id")
                   && !refuseOverlongDeviceValue(text, "machine_id", ipAddress)
                   && isValidDeviceValue(text)) {
            device.setMachineId(text);
            flags.machineId = true;
            qCDebug(lcDevicesVerbose) << "Received machine_id for" << ipAddress << ":" << text;
        }
    }

    // Runs before the flags are stored, since checkRefreshCompletion reads only the refresh
    // states.
    if (refreshing)
        checkRefreshCompletion(ipAddress);

    // The partial device is kept even after a failed value, so the remaining answers still build
    // on it.
    m_pendingDevices.insert(ipAddress, device);
    m_verificationFlags.insert(ipAddress, flags);

    const bool accepted = flags.all();
    if (accepted) {
        device.setIsOnline(true);
        qCDebug(lcDevicesVerbose) << "Adding device with valid hostname, version, and model:"
                                  << ipAddress;
        if (m_mdnsFoundIps.contains(ipAddress)) {
            // Counts only devices that mDNS found earlier and that have now passed verification.
            ++mdnsDeviceCount;
            qCDebug(lcDevicesVerbose)
                << "Device" << ipAddress
                << "confirmed as Vexaro via mDNS (total mDNS devices:" << mdnsDeviceCount << ")";
            qCDebug(lcDevicesVerbose) << "mDNS phase active:" << m_mdnsPhase;
        }
        // Comparing the row count before and after tells endManualAddition whether a row was added
        // or an existing one updated.
        const int rowsBefore = deviceCount();
        addOrUpdateDevice(device);
        m_pendingDevices.remove(ipAddress);
        m_verificationFlags.remove(ipAddress);
        endManualAddition(ipAddress, true, deviceCount() > rowsBefore);
    } else {
        endManualAddition(ipAddress, false, false);
    }

    // This answer may have been the last one a scan waited for: with no requests pending and the
    // mDNS phase over, the scan ends here.
    if (m_isScanning && pendingRequests == 0 && !m_mdnsPhase)
        onDiscoveryTimeout();
}

void DeviceDiscovery::addOrUpdateDevice(const VexaroDevice &device)
{
    const QString machineId = device.machineId();
    const bool hasMachineId = !machineId.isEmpty() && machineId != QLatin1String("Unknown");

    for (int i = 0; i < m_devices.size(); ++i) {
        VexaroDevice &row = m_devices[i];
        if (!(hasMachineId && row.machineId() == machineId)
            && row.ipAddress() != device.ipAddress())
            continue;

        qCDebug(lcDevices) << "Updating existing device at index" << i
                           << "IP:" << device.ipAddress();
        row.setHostname(device.hostname());
        row.setVersion(device.version());
        row.setModel(device.model());
        row.setIsOnline(device.isOnline());
        // Once a row is local it stays local.
        row.setIsLocal(device.isLocal() || row.isLocal());
        // The row keeps the address it was first listed under, and its own
        // secondary addresses.
        if (hasMachineId)
            row.setMachineId(machineId);
        const QModelIndex changed = index(i, 0);
        // An empty role list reports every role of the row as changed.
        emit dataChanged(changed, changed, {});
        return;
    }

    qCDebug(lcDevicesVerbose) << "Adding NEW device:" << device.ipAddress()
                              << "machine_id:" << machineId;
    // The new row goes at the end, wrapped in beginInsertRows and endInsertRows so attached views
    // see the insertion.
    const int row = static_cast<int>(m_devices.size());
    beginInsertRows(QModelIndex(), row, row);
    m_devices.append(device);
    endInsertRows();
    emit deviceCountChanged();
    emit deviceAdded(device.ipAddress());
}

// An address already listed is refused at once; otherwise a fresh ManualAddition entry, replacing
// any earlier one, starts collecting the answers that endManualAddition reads.
void DeviceDiscovery::addManualDevice(const QString &ipAddress)
{
    const QString address = normalizedDeviceAddress(ipAddress);
    if (address.isNull()) {
        qCWarning(lcDevices) << "Not adding a device whose address is not dotted-decimal IPv4:"
                             << ipAddress;
        return;
    }
    if (rowOfAddress(address) >= 0) {
        setStatusText(QStringLiteral("Device %1 already exists").arg(address));
        return;
    }
    setStatusText(QStringLiteral("Adding device %1...").arg(address));
    m_manualAdditions.insert(address, ManualAddition());
    verifyDevice(address);
}

// A manual addition ends with the first answer that lists the device, or
// with the last of its four answers: the status line then shows the outcome
// instead of the addition still under way.
void DeviceDiscovery::endManualAddition(const QString &ipAddress, bool accepted, bool newRow)
{
    // Addresses without an entry are not manual additions and leave the status line alone.
    const auto it = m_manualAdditions.constFind(ipAddress);
    if (it == m_manualAdditions.constEnd())
        return;
    // With four requests this is 15; a rejecting answer ends the addition only once all four bits
    // are in, so the status line waits for the last answer.
    constexpr int AllAnswered = (1 << std::size(IdentityRequests)) - 1;
    if (!accepted && it->answered != AllAnswered)
        return;
    const bool timedOut = it->timedOut;
    m_manualAdditions.erase(it);
    if (accepted && newRow)
        setStatusText(QStringLiteral("Device %1 added successfully").arg(ipAddress));
    else if (accepted) // listed meanwhile, or under another address of the same machine
        setStatusText(QStringLiteral("Device %1 already exists").arg(ipAddress));
    else if (timedOut)
        setStatusText(QStringLiteral("Adding device %1 timed out").arg(ipAddress));
    else
        setStatusText(QStringLiteral("Failed to add device %1").arg(ipAddress));
}

// A refresh already running for this address is dropped and its timer ended, so only the newest
// refresh reports; the new state starts with all three values at 0, meaning waiting.
void DeviceDiscovery::refreshDevice(int index)
{
    if (index < 0 || index >= m_devices.size())
        return;
    const QString ipAddress = m_devices.at(index).ipAddress();
    const auto running = m_refreshStates.constFind(ipAddress);
    if (running != m_refreshStates.constEnd()) {
        endTimer(running->timer);
        m_refreshStates.remove(ipAddress);
    }

    setStatusText(QStringLiteral("Refreshing device %1...").arg(ipAddress));

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, ipAddress] { onRefreshTimedOut(ipAddress); });
    m_refreshStates.insert(ipAddress, RefreshState {timer, 0, 0, 0});
    timer->start(Timing::scaled(RefreshTimeoutMs));

    verifyDevice(ipAddress);
}

// No refresh state is created here, so the answers update rows through the normal verification
// path but report no per-device refresh status.
void DeviceDiscovery::refreshAllDevices()
{
    setStatusText(QStringLiteral("Refreshing all devices..."));
    // verifyDevice never changes the rows synchronously, but a copy keeps the
    // walk independent of that.
    const QList<VexaroDevice> rows = m_devices;
    for (const VexaroDevice &row : rows)
        verifyDevice(row.ipAddress());
}

// Nothing is reported while any value is still 0; once all three are settled, the successes are
// counted. Hostname 1, version -1 and model 1 make 2, shown as "partially refreshed (2/3 requests
// succeeded)".
void DeviceDiscovery::checkRefreshCompletion(const QString &ipAddress)
{
    const auto it = m_refreshStates.constFind(ipAddress);
    if (it == m_refreshStates.constEnd()) {
        qCDebug(lcDevicesVerbose) << "No active refresh for" << ipAddress;
        return;
    }
    // Copied because the entry is removed below.
    const RefreshState state = *it;
    qCDebug(lcDevicesVerbose) << "Checking refresh completion for" << ipAddress
                              << "- hostname:" << state.hostnameState
                              << "version:" << state.versionState << "model:" << state.modelState;
    if (state.hostnameState == 0 || state.versionState == 0 || state.modelState == 0)
        return;

    const int succeeded
        = (state.hostnameState == 1) + (state.versionState == 1) + (state.modelState == 1);
    if (succeeded == 3)
        setStatusText(QStringLiteral("Device %1 refreshed successfully").arg(ipAddress));
    else if (succeeded > 0)
        setStatusText(QStringLiteral("Device %1 partially refreshed (%2/3 requests succeeded)")
                          .arg(ipAddress)
                          .arg(succeeded));
    else
        setStatusText(QStringLiteral("Failed to refresh device %1").arg(ipAddress));
    qCDebug(lcDevicesVerbose) << "Refresh completed for" << ipAddress
                              << "- success count:" << succeeded;

    // Ending the timer here keeps onRefreshTimedOut from reporting a refresh that has already
    // finished.
    endTimer(state.timer);
    m_refreshStates.remove(ipAddress);
}

// Removing the state makes answers that arrive later skip checkRefreshCompletion, so a late answer
// cannot overwrite the timeout message.
void DeviceDiscovery::onRefreshTimedOut(const QString &ipAddress)
{
    qCWarning(lcDevicesVerbose) << "Refresh operation timed out for" << ipAddress;
    setStatusText(QStringLiteral("Refresh timed out for device %1").arg(ipAddress));
    const auto it = m_refreshStates.constFind(ipAddress);
    if (it != m_refreshStates.constEnd()) {
        endTimer(it->timer);
        m_refreshStates.remove(ipAddress);
    }
}
