import QtQuick
import VexaroTools

// What every family of the settings page shares: the page's device (its row,
// its address read from the list), the record of which device each running
// operation was started for, and the one way to report in the result card.
//
// Every flow keeps one device's business away from another's through these:
// - Results: a handler acts only when isForThisDevice(address) holds.
// - Starting an operation: `if (!core.beginOperation("rebootInProgress")) return`
//   before the call. It refuses when the page has no device address, and
//   otherwise sets the flag and records the address with it. A flag set
//   another way (the main window sets softwareUpdateCheckInProgress) records
//   the page's address too, and falls back to false when there is none.
// - Ending it, in the result handler, where its flow clears the flag:
//   `if (!core.endOperation("rebootInProgress", address)) return`. The flag
//   ends for the address it was started for even while the page is hidden or
//   shows another device; the call returns true only when the page shows that
//   address now, and only then does the handler go on to cards and further
//   calls.
// - Polls and follow-up calls of a run go to operationRow(flag), the row that
//   holds the run's address now; at -1 nothing is sent.
// - A progress card: `visible: flag && core.operationShown("flagName")`.
// - Cards remember the address they were opened for and act only while the
//   page still shows it (OverlayCard.actOnDevice).
// - Reports: showResult(success, text).
QtObject {
    id: core

    property var deviceDiscovery: null
    property int deviceIndex: -1

    // The page's device address for bindings ("" for none): the list is read
    // again on every change it reports. Handlers use getDeviceIpAddress().
    readonly property string deviceAddress: {
        listRevision
        const address = getDeviceIpAddress()
        return address === undefined ? "" : address
    }
    property int listRevision: 0

    // The flags of running operations; each family holds its own and hands
    // them to holdFlags().
    readonly property var operationFlags: [
        "softwareUpdateCheckInProgress", "softwareUpdateInProgress", "networkResetInProgress",
        "halvaneResetInProgress", "factoryResetInProgress", "rebootInProgress",
        "shutdownInProgress", "deltaUpdateInProgress", "ethernetActivationInProgress",
        "ethernetDeactivationInProgress", "hostnameUpdateInProgress", "hotspotUpdateInProgress",
        "picturesDirectoryUpdateInProgress", "releaseTypeUpdateInProgress",
        "remoteSupportInProgress",
    ]
    // Flag name -> the family object that holds it.
    property var flagHolders: ({})
    // Flag name -> the device address its operation was started for. Replaced
    // whole on every change, so bindings that read it follow.
    property var operationAddresses: ({})

    // Whether the result card is up, for cards that step aside for it.
    property bool resultShown: false

    // A report for the result card.
    signal resultReported(bool success, string text)
    // The page leaves the device it showed (hidden, or another device).
    signal deviceLeft()

    // The page's device address, read from the list each time; undefined
    // when the page has none (no device manager, no row, a row that is not in
    // the list, an empty address).
    function getDeviceIpAddress() {
        if (!deviceDiscovery || deviceIndex < 0)
            return undefined
        const address = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0),
                                             DeviceDiscovery.IpAddressRole)
        return address ? String(address) : undefined
    }

    function isForThisDevice(address) {
        return address === getDeviceIpAddress()
    }

    // The page may call the device manager with its row.
    function hasDeviceRow() {
        return deviceDiscovery !== null && deviceIndex >= 0
    }

    function rowOfAddress(address) {
        if (!deviceDiscovery)
            return -1
        for (let row = 0; row < deviceDiscovery.deviceCount; ++row) {
            if (deviceDiscovery.data(deviceDiscovery.index(row, 0),
                                     DeviceDiscovery.IpAddressRole) === address)
                return row
        }
        return -1
    }

    function showResult(success, text) {
        resultReported(success, text)
    }

    // An operation's outcome: a success adds its follow-up sentence after an
    // empty line, a failure is the device manager's message alone.
    function reportOutcome(success, message, sentence) {
        showResult(success, success ? message + "\n\n" + sentence : message)
    }

    function holdFlags(holder, flags) {
        for (const flag of flags) {
            flagHolders[flag] = holder
            holder[flag + "Changed"].connect(() => adoptFlagChange(flag))
        }
    }

    function flagValue(flag) {
        return flagHolders[flag][flag] === true
    }

    function setFlag(flag, value) {
        flagHolders[flag][flag] = value
    }

    function beginOperation(flag) {
        const address = getDeviceIpAddress()
        if (address === undefined)
            return false
        setOperationAddress(flag, address)
        setFlag(flag, true)
        return true
    }

    function endOperation(flag, address) {
        const started = operationAddresses[flag]
        if (started === address || (started === undefined && isForThisDevice(address)))
            setFlag(flag, false)
        return isForThisDevice(address)
    }

    // Starts `method` of the device manager on the page's row. The flag goes
    // up first: the device manager may report before the call returns.
    function startOperation(flag, method) {
        if (beginOperation(flag))
            deviceDiscovery[method](deviceIndex)
    }

    function operationRow(flag) {
        const address = operationAddresses[flag]
        return address === undefined ? -1 : rowOfAddress(address)
    }

    function operationShown(flag) {
        const address = operationAddresses[flag]
        return address !== undefined && address === deviceAddress
    }

    // Whether a report for `address` may change the run state kept beside
    // `flag` (its progress and message): while the run goes on only its own
    // device's reports do, otherwise the page's device's.
    function ownsRunState(flag, address) {
        return flagValue(flag) ? operationAddresses[flag] === address : isForThisDevice(address)
    }

    // A poll of a run goes to the row its device holds now, if any.
    function pollRun(flag, method) {
        const row = operationRow(flag)
        if (row >= 0)
            deviceDiscovery[method](row)
    }

    function setOperationAddress(flag, address) {
        const addresses = Object.assign({}, operationAddresses)
        if (address === undefined)
            delete addresses[flag]
        else
            addresses[flag] = address
        operationAddresses = addresses
    }

    // A flag that did not come through beginOperation.
    function adoptFlagChange(flag) {
        if (!flagValue(flag)) {
            setOperationAddress(flag, undefined)
            return
        }
        if (operationAddresses[flag] !== undefined)
            return
        const address = getDeviceIpAddress()
        if (address === undefined)
            setFlag(flag, false) // nothing could ever end it
        else
            setOperationAddress(flag, address)
    }

    // The list changed, so the page's address may have.
    property Connections listWatch: Connections {
        target: core.deviceDiscovery
        ignoreUnknownSignals: true

        function onDataChanged() { core.listRevision++ }
        function onRowsInserted() { core.listRevision++ }
        function onRowsRemoved() { core.listRevision++ }
        function onRowsMoved() { core.listRevision++ }
        function onModelReset() { core.listRevision++ }
        function onLayoutChanged() { core.listRevision++ }
    }
}
