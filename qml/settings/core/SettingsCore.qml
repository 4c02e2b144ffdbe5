import QtQuick
import VexaroTools

// What every family of the settings page shares: the page's device (its row,
// its address read from the list), the state the page keeps per device, and
// the one way to report in the result card.
//
// A page shows one device's state at a time. The flags of running
// operations, and the values a run reports (its progress, its last word), are
// kept per device address: a family hands them to holdPerDevice(), and each
// such property then reads the value for the device the page shows. Writing
// one (as the main window writes softwareUpdateCheckInProgress) writes it for
// that device; a flag set while the page has no device falls back to false,
// since nothing could ever end it. When the page turns to another device the
// properties take that device's values.
//
// Every flow keeps one device's business away from another's through these:
// - Results: a handler acts only when isForThisDevice(address) holds.
// - Starting an operation: `if (!core.beginOperation("rebootInProgress")) return`
//   before the call. It refuses when the page has no device address, and
//   otherwise sets the flag for the page's device.
// - Ending it, in the result handler: `if (!core.endReporting("hostnameUpdateInProgress",
//   address, success, message)) return`, or finishOperation() below. The flag
//   ends for the address the result names, even while the page is hidden or
//   shows another device, and the outcome is kept for that device; the call
//   returns true only when the page shows that address now, and only then
//   does the handler go on to report, to cards and to further calls.
//   endOperation() ends a flag alone, for a query whose answer is no outcome.
// - A run's values: setFor(name, address, value) and valueFor(name, address).
// - Polls of a run go to the rows its devices hold now (pollRuns()).
// - Cards remember the address they were opened for and act only while the
//   page still shows it (OverlayCard.actOnDevice).
// - Reports: showResult(success, text), or reportFor(address, ...) for a
//   device the page may not show now; the result card keeps each device's
//   report until the user closes it there.
// - An operation's end: `finishOperation(flag, address, success, text)` ends
//   the flag as endOperation() does and reports the outcome to the run's
//   device, at once when the page shows it, else when the page turns to it:
//   a run may end after the user has left its device, and its outcome must
//   still reach them. A flow that reports its own way on the page (a card of
//   its own, fields to put back) ends with `endReporting(flag, address,
//   success, text)` instead: it keeps the outcome for a device the page does
//   not show, and returns true only when the page shows it, for the handler
//   to report there.
// - Values read from a device (its channel, its folder, its remote-support
//   ID, ...): a family hands them to forgetWithDevice(), and when the page
//   turns to another device they go back to what they were before any
//   answer, until that device answers. A user who reads them off the page
//   must never read one device's value on another's.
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

    // The flags of running operations, all held per device.
    readonly property var operationFlags: [
        "softwareUpdateCheckInProgress", "softwareUpdateInProgress", "networkResetInProgress",
        "halvaneResetInProgress", "factoryResetInProgress", "rebootInProgress",
        "shutdownInProgress", "deltaUpdateInProgress", "ethernetActivationInProgress",
        "ethernetDeactivationInProgress", "hostnameUpdateInProgress", "hotspotUpdateInProgress",
        "picturesDirectoryUpdateInProgress", "releaseTypeUpdateInProgress",
        "remoteSupportInProgress",
    ]

    // Property name -> { holder, fallback } of every value kept per device.
    property var holders: ({})
    // Property name -> { address -> value }, for the addresses that differ
    // from the fallback. Replaced whole on every change, so bindings that
    // read it follow.
    property var perDevice: ({})
    // While the properties take the values of the device shown.
    property bool showingValues: false
    // Property name -> { holder, unread } of every value read from the
    // device shown, with the value it has before any answer.
    property var readValues: ({})

    // Whether the result card is up, for cards that step aside for it.
    property bool resultShown: false

    // A report for the result card, for `address`.
    signal resultReported(string address, bool success, string text)
    // The page turned to another device (or to none); the per-device
    // properties already show its values, and the values read from the
    // device before are forgotten.
    signal deviceChanged()
    // A card of the page was shown or hidden.
    signal cardToggled(Item card)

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
        reportFor(deviceAddress, success, text)
    }

    // A report that belongs to `address`: shown at once when the page shows
    // that device, else kept until it does.
    function reportFor(address, success, text) {
        resultReported(address, success, text)
    }

    // An operation's outcome: a success adds its follow-up sentence after an
    // empty line, a failure is the device manager's message alone.
    function outcomeText(success, message, sentence) {
        return success ? message + "\n\n" + sentence : message
    }

    // Ends `flag` for `address` with a report of the outcome, kept for the
    // device when the page does not show it. A report for a device that had no
    // such run, and that the page does not show, answers nothing the user
    // asked for here and is dropped. Returns endOperation()'s answer.
    function finishOperation(flag, address, success, text) {
        const shown = endReporting(flag, address, success, text)
        if (shown)
            reportFor(address, success, text)
        return shown
    }

    // Ends `flag` for `address`. When the page shows that device, returns
    // true and leaves the report to the caller; else the report is kept for
    // the device (if it had such a run) and false returned.
    function endReporting(flag, address, success, text) {
        const ran = runsFor(flag, address)
        const shown = endOperation(flag, address)
        if (!shown && ran)
            reportFor(address, success, text)
        return shown
    }

    // `names` of `holder` are kept per device from now on; their present
    // values are what a device has until something sets its own.
    function holdPerDevice(holder, names) {
        for (const name of names) {
            holders[name] = { holder: holder, fallback: holder[name] }
            holder[name + "Changed"].connect(() => adoptChange(name))
        }
    }

    // `names` of `holder` are read from the device shown; their present
    // values are what the page shows of a device that has not answered yet.
    function forgetWithDevice(holder, names) {
        for (const name of names)
            readValues[name] = { holder: holder, unread: holder[name] }
    }

    function valueFor(name, address) {
        const values = perDevice[name]
        return values !== undefined && address in values ? values[address]
                                                         : holders[name].fallback
    }

    function setFor(name, address, value) {
        store(name, address, value)
        if (address === deviceAddress)
            show(name, value)
    }

    // Whether `flag` is up for `address`.
    function runsFor(flag, address) {
        return valueFor(flag, address) === true
    }

    // The addresses `flag` is up for.
    function runningAddresses(flag) {
        const values = perDevice[flag] || {}
        return Object.keys(values).filter(address => values[address] === true)
    }

    function beginOperation(flag) {
        const address = getDeviceIpAddress()
        if (address === undefined)
            return false
        setFor(flag, address, true)
        return true
    }

    function endOperation(flag, address) {
        setFor(flag, address, false)
        return isForThisDevice(address)
    }

    // Starts `method` of the device manager on the page's row. The flag goes
    // up first: the device manager may report before the call returns.
    function startOperation(flag, method) {
        if (beginOperation(flag))
            deviceDiscovery[method](deviceIndex)
    }

    // Whether a report for `address` may change the values kept beside
    // `flag`: those of a device whose run goes on, and the shown device's.
    function followsRun(flag, address) {
        return runsFor(flag, address) || isForThisDevice(address)
    }

    // Each poll of a run goes to the row its device holds now, if any.
    function pollRuns(flag, method) {
        for (const address of runningAddresses(flag)) {
            const row = rowOfAddress(address)
            if (row >= 0)
                deviceDiscovery[method](row)
        }
    }

    function store(name, address, value) {
        const values = Object.assign({}, perDevice[name])
        if (value === holders[name].fallback)
            delete values[address]
        else
            values[address] = value
        const all = Object.assign({}, perDevice)
        all[name] = values
        perDevice = all
    }

    function show(name, value) {
        const holder = holders[name].holder
        if (holder[name] === value)
            return
        showingValues = true
        holder[name] = value
        showingValues = false
    }

    // A value written from outside: it is the shown device's.
    function adoptChange(name) {
        if (showingValues)
            return
        const value = holders[name].holder[name]
        if (deviceAddress === "" && operationFlags.indexOf(name) >= 0 && value === true) {
            show(name, false) // nothing could ever end it
            return
        }
        store(name, deviceAddress, value)
    }

    onDeviceAddressChanged: {
        for (const name in readValues)
            readValues[name].holder[name] = readValues[name].unread
        for (const name in holders)
            show(name, valueFor(name, deviceAddress))
        deviceChanged()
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
