import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The page on which the user manages one device, laid over the main window's
// content. The root holds the page's whole state, its one connection to the
// device manager, its cards and its loaders; the panels are documents of
// their own under settings/, each handed this root as `page`.
//
// Every flow of the page keeps one device's business away from another's
// through these pieces of the root:
// - Results: a handler acts only when isForThisDevice(address) holds.
// - Starting an operation: `if (!beginOperation("rebootInProgress")) return`
//   before the call. It refuses when the page has no device address, and
//   otherwise sets the flag and records the address with it. A flag set
//   another way (the main window sets softwareUpdateCheckInProgress) records
//   the page's address too, and falls back to false when there is none.
// - Ending it, in the result handler, where its flow clears the flag:
//   `if (!endOperation("rebootInProgress", address)) return`. The flag ends
//   for the address it was started for even while the page is hidden or
//   shows another device; the call returns true only when the page shows
//   that address now, and only then does the handler go on to cards and
//   further calls.
// - Polls and follow-up calls of a run go to operationRow(flag), the row that
//   holds the run's address now; at -1 nothing is sent.
// - A progress card: `visible: someInProgress && operationShown("someInProgress")`.
// - Cards are OverlayCards. Each remembers the address it was opened for, and
//   an action button goes through `card.actOnDevice(() => { ... })`, which
//   hides the card and acts only while the page still shows that address.
//   Cards with closesWithDevice (all but progress cards and the result card)
//   close, and the viewer loaders are deactivated, when the page is hidden or
//   its device changes.
// - Reports: showResult(success, text).
Rectangle {
    id: page

    // ── Interface towards the main window ───────────────────────────────────

    property var deviceDiscovery: null
    property int deviceIndex: -1
    property var imageDownloader: null
    readonly property var activeImageDownloader: imageDownloader ? imageDownloader
                                                                 : localImageDownloader

    signal closed()

    function openRollbackDialog() {
        rollbackDialogLoader.active = true
    }

    // ── In-progress flags ───────────────────────────────────────────────────
    // Each family sets and ends its own through beginOperation and
    // endOperation. The main window reads the first seven below and sets
    // softwareUpdateCheckInProgress.

    property bool softwareUpdateCheckInProgress: false
    property bool softwareUpdateInProgress: false
    property bool networkResetInProgress: false
    property bool halvaneResetInProgress: false
    property bool factoryResetInProgress: false
    property bool rebootInProgress: false
    property bool shutdownInProgress: false
    property bool deltaUpdateInProgress: false
    property bool ethernetActivationInProgress: false
    property bool ethernetDeactivationInProgress: false
    property bool hostnameUpdateInProgress: false
    property bool hotspotUpdateInProgress: false
    property bool picturesDirectoryUpdateInProgress: false
    property bool releaseTypeUpdateInProgress: false
    property bool remoteSupportInProgress: false

    // ── Loading flags: cleared on each showing, set by their handlers ──────

    property bool networkInterfacesLoaded: false
    property bool externalStorageLoaded: false

    // ── Frame ───────────────────────────────────────────────────────────────

    // The result card, for the panels.
    property alias messageDialog: messageDialog

    readonly property var operationFlags: [
        "softwareUpdateCheckInProgress", "softwareUpdateInProgress", "networkResetInProgress",
        "halvaneResetInProgress", "factoryResetInProgress", "rebootInProgress",
        "shutdownInProgress", "deltaUpdateInProgress", "ethernetActivationInProgress",
        "ethernetDeactivationInProgress", "hostnameUpdateInProgress", "hotspotUpdateInProgress",
        "picturesDirectoryUpdateInProgress", "releaseTypeUpdateInProgress",
        "remoteSupportInProgress",
    ]

    // Flag name -> the device address its operation was started for. Replaced
    // whole on every change, so bindings that read it follow.
    property var operationAddresses: ({})

    // The page's device address for bindings ("" for none): the list is read
    // again on every change it reports. Handlers use getDeviceIpAddress().
    readonly property string deviceAddress: {
        listRevision
        const address = getDeviceIpAddress()
        return address === undefined ? "" : address
    }
    property int listRevision: 0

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

    function beginOperation(flag) {
        const address = getDeviceIpAddress()
        if (address === undefined)
            return false
        setOperationAddress(flag, address)
        page[flag] = true
        return true
    }

    function endOperation(flag, address) {
        const started = operationAddresses[flag]
        if (started === address || (started === undefined && isForThisDevice(address)))
            page[flag] = false
        return isForThisDevice(address)
    }

    function operationRow(flag) {
        const address = operationAddresses[flag]
        return address === undefined ? -1 : rowOfAddress(address)
    }

    function operationShown(flag) {
        const address = operationAddresses[flag]
        return address !== undefined && address === deviceAddress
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
        messageDialog.isSuccess = success
        messageDialog.messageText = text
        messageDialog.visible = true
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
        if (!page[flag]) {
            setOperationAddress(flag, undefined)
            return
        }
        if (operationAddresses[flag] !== undefined)
            return
        const address = getDeviceIpAddress()
        if (address === undefined)
            page[flag] = false // nothing could ever end it
        else
            setOperationAddress(flag, address)
    }

    // Nothing open on the page may act on the device it showed before.
    function leaveDevice() {
        ethernetActivatedAwaitsReport = false
        for (let i = 0; i < page.children.length; ++i) {
            if (page.children[i].closesWithDevice === true)
                page.children[i].visible = false
        }
        imagesViewerLoader.active = false
        rollbackDialogLoader.active = false
        videosViewerLoader.active = false
    }

    // Each time the page is shown.
    function showDevice() {
        forceActiveFocus()
        if (!hasDeviceRow())
            return
        networkInterfacesLoaded = false
        externalStorageLoaded = false
        deviceDiscovery.queryHotspotInterface(deviceIndex)
        deviceDiscovery.queryNetworkInterfaces(deviceIndex)
        // The rest once control is back in the event loop, for the row the
        // page has then.
        Qt.callLater(refreshAfterShowing)
    }

    function refreshAfterShowing() {
        if (!hasDeviceRow())
            return
        deviceDiscovery.refreshDevice(deviceIndex)
        deviceDiscovery.queryPicturesDirectory(deviceIndex)
        deviceDiscovery.queryReleaseType(deviceIndex)
        deviceDiscovery.queryRemoteSupport(deviceIndex)
        queryHotspotSettings()
        if (!picturesDirectoryModeInternal)
            queryExternalStorage()
    }

    // ── Region: device information: host name, interfaces, direct Ethernet, hotspot ──

    // Host name. The field's text is the only copy of the name on the page;
    // the panel puts the device's name into it whenever the page's device
    // changes.
    property bool hostnameEditing: false
    property string originalHostname: ""
    readonly property Item hostnameField: deviceInfoPanel.hostnameField

    function getHostnameText() {
        if (!hasDeviceRow())
            return "observatory"
        const name = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0),
                                          DeviceDiscovery.HostnameRole)
        return name === undefined || name === null ? "" : String(name)
    }

    function startHostnameEdit() {
        hostnameEditing = true
        originalHostname = hostnameField.text
        hostnameField.forceActiveFocus()
        hostnameField.selectAll()
    }

    function cancelHostnameEdit() {
        hostnameEditing = false
        hostnameField.text = originalHostname
        originalHostname = ""
    }

    function handleHostnameSave() {
        const name = hostnameField.text.trim()
        if (name === "") {
            showResult(false, "Hostname cannot be empty. Please enter a valid hostname.")
            return
        }
        if (name === originalHostname.trim()) {
            hostnameEditing = false
            originalHostname = ""
            return
        }
        if (!/^[a-zA-Z0-9][a-zA-Z0-9\-]*[a-zA-Z0-9]$|^[a-zA-Z0-9]$/.test(name)) {
            showResult(false, "Invalid hostname format. Use only letters, numbers, and hyphens. "
                              + "Cannot start or end with a hyphen.")
            return
        }
        if (name.length > 63) {
            showResult(false, "Hostname is too long. Maximum length is 63 characters.")
            return
        }
        hostnameEditing = false
        if (beginOperation("hostnameUpdateInProgress"))
            deviceDiscovery.updateDeviceHostname(deviceIndex, name)
    }

    // Network interfaces: the last list for the page's device, whole.
    property var networkInterfaces: ({})
    // Set only by a list that the device answered; kept across devices until
    // the next such list arrives.
    property bool hasWifiDongle: false

    // { ip, connected, available } of the first record named exactly
    // `interfaceName` in the loaded list.
    function getInterfaceInfo(interfaceName) {
        const records = networkInterfacesLoaded && networkInterfaces
                      ? networkInterfaces.interfaces : undefined
        if (records) {
            for (let i = 0; i < records.length; ++i) {
                const record = records[i]
                if (!record || record.interface !== interfaceName)
                    continue
                const ip = record.ip === undefined || record.ip === null ? "" : String(record.ip)
                return { ip: ip, connected: ip !== "" && ip !== "0.0.0.0", available: true }
            }
        }
        return { ip: "", connected: false, available: false }
    }

    // Direct Ethernet: the device holds this address on its wired port.
    readonly property string directEthernetAddress: "192.168.100.1"
    property bool ethernetModeDirect: false
    property bool ethernetModeDesiredDirect: false
    property bool ethernetChangePending: false
    // The radios are disabled while a change is chosen or running, and while
    // the confirmation card is open: a list arriving under the card ends the
    // pending choice, and "Auto" beside a live "🔌 Connect" could send both
    // switches.
    readonly property bool ethernetRadiosEnabled: !ethernetActivationInProgress
                                                  && !ethernetDeactivationInProgress
                                                  && !ethernetChangePending
                                                  && !ethernetActivateConfirmDialog.visible

    function checkEthernetMode() {
        ethernetModeDirect = getInterfaceInfo("eth0").ip === directEthernetAddress
                             || getInterfaceInfo("eth0:1").ip === directEthernetAddress
        ethernetChangePending = false
    }

    function chooseEthernetDirect() {
        if (!ethernetRadiosEnabled || ethernetModeDirect)
            return
        ethernetModeDesiredDirect = true
        ethernetChangePending = true
        ethernetActivateConfirmDialog.visible = true
    }

    function chooseEthernetAuto() {
        if (!ethernetRadiosEnabled || !ethernetModeDirect)
            return
        if (!beginOperation("ethernetDeactivationInProgress"))
            return
        ethernetModeDesiredDirect = false
        ethernetChangePending = true
        deviceDiscovery.deactivateDirectEthernet(deviceIndex)
    }

    // Whatever hid the confirmation card without "🔌 Connect" (its cancel, or
    // the page leaving the device) gives the choice up.
    function dropEthernetChoice() {
        if (ethernetActivationInProgress || ethernetDeactivationInProgress)
            return
        ethernetModeDesiredDirect = false
        ethernetChangePending = false
    }

    function connectDirectEthernet() {
        if (!beginOperation("ethernetActivationInProgress"))
            return
        ethernetModeDesiredDirect = true
        ethernetChangePending = true
        deviceDiscovery.activateDirectEthernet(deviceIndex)
    }

    // Ends a switch's flag as endOperation does. The pending choice ends with
    // the run it belonged to, and with every switch result for the page's
    // device.
    function endEthernetSwitch(flag, address) {
        const running = page[flag]
        const shown = endOperation(flag, address)
        if (shown || (running && !page[flag]))
            ethernetChangePending = false
        return shown
    }

    function closeEthernetActivated() {
        ethernetModeDirect = true
        ethernetChangePending = false
        if (hasDeviceRow())
            deviceDiscovery.queryNetworkInterfaces(deviceIndex)
    }

    // The activation card that stepped aside for the missing-address report.
    property bool ethernetActivatedAwaitsReport: false

    function openDirectEthernetHelpVideo() {
        const url = UserSettings.directEthernetHelpVideoUrl()
        if (url !== "") {
            Qt.openUrlExternally(url)
            return
        }
        // The result card lies beneath the activation card: the latter steps
        // aside while the report is open, and comes back when it is closed.
        ethernetActivatedAwaitsReport = ethernetActivateSuccessDialog.visible
        ethernetActivateSuccessDialog.visible = false
        showResult(false, "No help video address is set (setting directEthernetHelpVideoUrl).")
    }

    Connections {
        target: messageDialog
        function onVisibleChanged() {
            if (messageDialog.visible || !page.ethernetActivatedAwaitsReport)
                return
            page.ethernetActivatedAwaitsReport = false
            ethernetActivateSuccessDialog.visible = true
        }
    }

    // Reads the interfaces again once the device has had time to bring up its
    // direct address; the run's device, wherever its row is now.
    Timer {
        id: ethernetRefreshTimer
        objectName: "ethernetRefreshTimer"
        property string address: ""
        interval: 2000
        repeat: false
        onTriggered: {
            const row = page.rowOfAddress(address)
            if (row >= 0)
                page.deviceDiscovery.queryNetworkInterfaces(row)
        }
    }

    // Hotspot: written only by the device's reports, never by the radios.
    property bool useInternalWifi: true

    function updateHotspotInterface(useInternal) {
        if (hotspotUpdateInProgress || !beginOperation("hotspotUpdateInProgress"))
            return
        deviceDiscovery.updateHotspotInterface(deviceIndex, useInternal)
    }

    function queryHotspotSettings() {
        if (!hasDeviceRow())
            return
        deviceDiscovery.queryHotspotInterface(deviceIndex)
        deviceDiscovery.queryNetworkInterfaces(deviceIndex)
    }

    // ── End of region: device information ──

    // ── Region: pictures directory, release channel, remote support ──

    readonly property string defaultPicturesDirectory: "/home/vexaro/Pictures"
    property string picturesDirectory: defaultPicturesDirectory
    // The editor field's text. It is not bound to picturesDirectory: it
    // changes only by readings, edits, "🔙 Default" and a failed change.
    property string picturesDirectoryFieldText: defaultPicturesDirectory
    property bool picturesDirectoryModeInternal: true
    property bool picturesDirectoryEditing: false
    property string originalPicturesDirectory: ""
    property var externalStorageDevices: []
    property string selectedExternalDevice: ""

    // The editor field takes the focus with its whole text selected.
    signal picturesDirectoryEditStarted()
    // The drop-down selects this entry once it holds the new list.
    signal externalStoragePreselected(int position)

    property string releaseType: "stable"
    property string stableVersion: ""
    property string betaVersion: ""
    // Kept for a package installation; nothing on the page shows them.
    property int flatpakInstallProgress: 0
    property string flatpakInstallStatusText: ""

    property bool remoteSupportActive: false
    property string remoteSupportId: ""
    // Where the user put the switch; shown while its start or stop runs.
    property bool remoteSupportSwitchWanted: false
    // Kept from the last start or stop; nothing on the page shows it.
    property string remoteSupportStatusText: ""

    function queryExternalStorage() {
        if (hasDeviceRow())
            deviceDiscovery.queryExternalStorage(deviceIndex)
    }

    // Only the directory's prefix tells the device's own storage from a
    // mounted one.
    function isInternalPicturesDirectory(directory) {
        return directory.startsWith("/home/vexaro")
    }

    function updatePicturesDirectoryMode(useInternal) {
        picturesDirectoryModeInternal = useInternal
        if (!useInternal)
            queryExternalStorage()
    }

    function startPicturesDirectoryEdit() {
        picturesDirectoryEditing = true
        originalPicturesDirectory = picturesDirectoryFieldText
        picturesDirectoryEditStarted()
    }

    function cancelPicturesDirectoryEdit() {
        picturesDirectoryEditing = false
        picturesDirectoryFieldText = originalPicturesDirectory
        originalPicturesDirectory = ""
    }

    function handlePicturesDirectorySave() {
        const directory = picturesDirectoryFieldText.trim()
        if (directory === "") {
            showResult(false, "Pictures directory path cannot be empty. Please enter a valid "
                       + "directory path.")
            return
        }
        picturesDirectoryEditing = false
        if (directory === originalPicturesDirectory.trim()) {
            originalPicturesDirectory = ""
            return
        }
        // originalPicturesDirectory stays: a failed change puts it back.
        if (beginOperation("picturesDirectoryUpdateInProgress"))
            deviceDiscovery.updatePicturesDirectory(deviceIndex, directory)
    }

    function setExternalPicturesDirectory() {
        if (!externalStorageLoaded || selectedExternalDevice.trim() === ""
                || !beginOperation("picturesDirectoryUpdateInProgress"))
            return
        deviceDiscovery.updatePicturesDirectory(deviceIndex, selectedExternalDevice)
        picturesDirectory = selectedExternalDevice
    }

    function selectReleaseType(type) {
        if (releaseTypeUpdateInProgress || releaseType === type
                || !beginOperation("releaseTypeUpdateInProgress"))
            return
        deviceDiscovery.updateReleaseType(deviceIndex, type)
    }

    function queryReleaseType() {
        if (hasDeviceRow())
            deviceDiscovery.queryReleaseType(deviceIndex)
    }

    function endFlatpakInstall() {
        flatpakInstallProgress = 0
        flatpakInstallStatusText = ""
    }

    function setRemoteSupport(on) {
        if (!beginOperation("remoteSupportInProgress"))
            return
        remoteSupportSwitchWanted = on
        if (on)
            deviceDiscovery.startRemoteSupport(deviceIndex)
        else
            deviceDiscovery.stopRemoteSupport(deviceIndex)
    }

    // ── End of region: pictures directory, release channel, remote support ──

    // ── Region: updates, resets, power ──

    // A full update's last progress in percent, fractions kept.
    property real softwareUpdateProgress: 0
    // The delta update last offered: the update check's description.
    property var deltaMetadata: ({})
    property int deltaUpdateProgress: 0
    // The delta run's last non-empty word from the device.
    property string deltaUpdateMessage: ""
    property int halvaneRegenerationProgress: 0
    property string halvaneRegenerationMessage: ""

    // For the reset panel, which opens them.
    property alias networkResetConfirmDialog: networkResetConfirmDialog
    property alias factoryResetConfirmDialog: factoryResetConfirmDialog
    property alias halvaneResetConfirmDialog: halvaneResetConfirmDialog

    // From here on a full update counts as done.
    readonly property real softwareUpdateDone: 99.9

    // Change-log lines come with bold markers, which the card leaves out.
    function formatMarkdown(text) {
        if (text === undefined || text === null || text === "")
            return ""
        return String(text).replace(/\*\*/g, "")
    }

    // What an update is doing at `progress` percent, while the device has
    // nothing to say; `startText` at exactly 0.
    function updateStage(progress, startText) {
        if (progress === 0)
            return startText
        if (progress < 25)
            return "Downloading updates..."
        if (progress < 50)
            return "Preparing installation..."
        if (progress < 75)
            return "Installing updates..."
        if (progress < 99)
            return "Finalizing..."
        return "Completing..."
    }

    // Whether a report for `address` may change the run state kept beside
    // `flag` (its progress and message): while the run goes on only its own
    // device's reports do, otherwise the page's device's.
    function ownsRunState(flag, address) {
        return page[flag] ? operationAddresses[flag] === address : isForThisDevice(address)
    }

    // Starts `method` of the device manager on the page's row. The flag goes
    // up first: the device manager may report before the call returns.
    function startOperation(flag, method) {
        if (beginOperation(flag))
            deviceDiscovery[method](deviceIndex)
    }

    // Every reboot the page asks for, whichever card asks.
    function requestReboot() {
        startOperation("rebootInProgress", "reboot")
    }

    function startFullUpdate() {
        if (!beginOperation("softwareUpdateInProgress"))
            return
        softwareUpdateProgress = 0
        deviceDiscovery.startSoftwareUpdate(deviceIndex)
    }

    function startDeltaUpdate() {
        const target = deltaMetadata.target_version
        if (typeof target !== "string" || target === "")
            return
        if (!beginOperation("deltaUpdateInProgress"))
            return
        deltaUpdateProgress = 0
        deviceDiscovery.applyDeltaUpdate(deviceIndex, target)
    }

    // A poll of a run goes to the row its device holds now, if any.
    function pollRun(flag, method) {
        const row = operationRow(flag)
        if (row >= 0)
            deviceDiscovery[method](row)
    }

    Timer {
        id: softwareUpdateProgressTimer
        objectName: "softwareUpdateProgressTimer"
        interval: 1000
        repeat: true
        running: page.softwareUpdateInProgress
        onTriggered: page.pollRun("softwareUpdateInProgress", "checkSoftwareUpdateProgress")
    }

    Timer {
        id: deltaProgressTimer
        objectName: "deltaProgressTimer"
        interval: 2000
        repeat: true
        running: page.deltaUpdateInProgress
        onTriggered: page.pollRun("deltaUpdateInProgress", "checkDeltaProgress")
    }

    // ── End of region: updates, resets, power ──

    z: 1000
    color: AppPalette.page.background

    Component.onCompleted: {
        for (const flag of operationFlags)
            page[flag + "Changed"].connect(() => adoptFlagChange(flag))
        // Built while already meant to be shown (the main window builds the
        // page after its first frame).
        if (visible)
            showDevice()
    }

    onDeviceAddressChanged: leaveDevice()

    onVisibleChanged: {
        if (visible)
            showDevice()
        else
            leaveDevice()
    }

    Keys.onEscapePressed: {
        if (picturesDirectoryEditing)
            cancelPicturesDirectoryEdit()
        else if (hostnameEditing)
            cancelHostnameEdit()
        else
            closed()
    }

    ImageDownloader {
        id: localImageDownloader
    }

    Connections {
        target: page.deviceDiscovery
        ignoreUnknownSignals: true

        // ── Frame: the list changed, so the page's address may have ──

        function onDataChanged() { page.listRevision++ }
        function onRowsInserted() { page.listRevision++ }
        function onRowsRemoved() { page.listRevision++ }
        function onRowsMoved() { page.listRevision++ }
        function onModelReset() { page.listRevision++ }
        function onLayoutChanged() { page.listRevision++ }

        // ── Region: device information: host name, interfaces, direct Ethernet, hotspot ──

        function onNetworkInterfacesReceived(address, interfaces) {
            if (!page.isForThisDevice(address))
                return
            page.networkInterfaces = interfaces
            page.networkInterfacesLoaded = true
            if (interfaces && interfaces.result === true) {
                const records = interfaces.interfaces || []
                page.hasWifiDongle = Array.prototype.some.call(
                            records, record => record && record.interface === "wlan1")
            }
            page.checkEthernetMode()
        }

        function onEthernetActivationCompleted(address, success, message) {
            if (!page.endEthernetSwitch("ethernetActivationInProgress", address))
                return
            if (success) {
                page.ethernetModeDirect = true
                ethernetActivateSuccessDialog.visible = true
                if (!ethernetRefreshTimer.running) {
                    ethernetRefreshTimer.address = address
                    ethernetRefreshTimer.start()
                }
            } else {
                page.ethernetModeDesiredDirect = false
                page.ethernetModeDirect = false
                page.showResult(false, message)
            }
        }

        function onEthernetDeactivationCompleted(address, success, message) {
            if (!page.endEthernetSwitch("ethernetDeactivationInProgress", address))
                return
            page.ethernetModeDirect = !success
            page.ethernetModeDesiredDirect = !success
            page.showResult(success, message)
            if (success)
                page.deviceDiscovery.queryNetworkInterfaces(page.deviceIndex)
        }

        function onHostnameUpdated(address, success, message) {
            if (!page.endOperation("hostnameUpdateInProgress", address))
                return
            if (success) {
                page.hostnameEditing = false
                page.originalHostname = ""
            } else {
                page.hostnameField.text = page.originalHostname
            }
            page.showResult(success, message)
        }

        function onHotspotInterfaceReceived(address, internalWifi) {
            if (page.isForThisDevice(address))
                page.useInternalWifi = internalWifi
        }

        function onHotspotInterfaceUpdated(address, success, message) {
            if (!page.endOperation("hotspotUpdateInProgress", address))
                return
            page.showResult(success, message)
            if (!success)
                page.queryHotspotSettings()
        }

        // ── End of region: device information ──

        // ── Region: pictures directory, release channel, remote support ──

        function onPicturesDirectoryReceived(address, directory) {
            if (!page.isForThisDevice(address))
                return
            page.picturesDirectory = directory
            page.picturesDirectoryFieldText = directory
            if (page.isInternalPicturesDirectory(directory)) {
                page.picturesDirectoryModeInternal = true
            } else {
                page.picturesDirectoryModeInternal = false
                page.queryExternalStorage()
            }
        }

        function onExternalStorageReceived(address, devices) {
            if (!page.isForThisDevice(address))
                return
            page.externalStorageDevices = devices
            page.externalStorageLoaded = true
            if (devices.length === 0) {
                page.selectedExternalDevice = ""
                return
            }
            const position = Math.max(devices.indexOf(page.picturesDirectory), 0)
            page.selectedExternalDevice = devices[position]
            // The drop-down rebuilds its entries from the new list first.
            Qt.callLater(page.externalStoragePreselected, position)
        }

        function onPicturesDirectoryUpdated(address, success, message) {
            if (!page.endOperation("picturesDirectoryUpdateInProgress", address))
                return
            if (success) {
                page.picturesDirectoryEditing = false
                page.originalPicturesDirectory = ""
                picturesDirectorySetDialog.visible = true
                return
            }
            page.showResult(false, message)
            if (page.picturesDirectoryModeInternal)
                page.picturesDirectoryFieldText = page.originalPicturesDirectory
            // The field or the chosen mount may hold a path the device refused.
            if (page.hasDeviceRow())
                page.deviceDiscovery.queryPicturesDirectory(page.deviceIndex)
        }

        function onReleaseTypeReceived(address, releaseType, stableVersion, betaVersion) {
            if (!page.endOperation("releaseTypeUpdateInProgress", address))
                return
            page.releaseType = releaseType
            page.stableVersion = stableVersion
            page.betaVersion = betaVersion
        }

        function onReleaseTypeUpdated(address, success, message) {
            if (!page.endOperation("releaseTypeUpdateInProgress", address))
                return
            if (success)
                page.queryReleaseType()
            else
                page.showResult(false, message)
        }

        function onFlatpakProgressReceived(address, progress, status, message) {
            if (!page.isForThisDevice(address))
                return
            page.flatpakInstallProgress = progress
            // The channel being left is still releaseType during an installation.
            page.flatpakInstallStatusText = message !== ""
                    ? message
                    : "Installing " + (page.releaseType === "beta" ? "Nightly" : "Stable")
                      + " release... " + progress + "%"
        }

        function onFlatpakInstallCompleted(address, success, message) {
            // A success leaves the flag to the channel report it asks for.
            if (success ? !page.isForThisDevice(address)
                        : !page.endOperation("releaseTypeUpdateInProgress", address))
                return
            page.endFlatpakInstall()
            if (success)
                page.queryReleaseType()
            else
                page.showResult(false, "Installation failed: " + message)
        }

        function onRemoteSupportStatusReceived(address, active, id) {
            if (!page.endOperation("remoteSupportInProgress", address))
                return
            page.remoteSupportActive = active
            page.remoteSupportId = active && id !== "" ? id : ""
        }

        function onRemoteSupportStarted(address, success, message, id) {
            if (!page.endOperation("remoteSupportInProgress", address))
                return
            if (success) {
                page.remoteSupportActive = true
                if (id !== "")
                    page.remoteSupportId = id
                page.remoteSupportStatusText = id !== ""
                        ? "Remote support is active. Share the ID above with support team."
                        : "Remote support started successfully."
                return
            }
            page.remoteSupportActive = false
            page.remoteSupportId = ""
            page.remoteSupportStatusText = "Failed to start remote support: " + message
            page.showResult(false, message)
        }

        function onRemoteSupportStopped(address, success, message) {
            if (!page.endOperation("remoteSupportInProgress", address))
                return
            if (success) {
                page.remoteSupportActive = false
                page.remoteSupportId = ""
                page.remoteSupportStatusText = "Remote support stopped."
                return
            }
            page.remoteSupportStatusText = "Failed to stop remote support: " + message
            page.showResult(false, message)
        }

        // ── End of region: pictures directory, release channel, remote support ──

        // ── Region: updates, resets, power ──

        function onSoftwareUpdateCheckCompleted(ipAddress, success, isUpgradable, message,
                                                hasDelta, deltaMetadata) {
            if (!page.endOperation("softwareUpdateCheckInProgress", ipAddress))
                return
            if (!success) {
                page.showResult(false, message)
            } else if (hasDelta && deltaMetadata && deltaMetadata.available === true) {
                page.deltaMetadata = deltaMetadata
                deltaUpdateDialog.visible = true
            } else if (isUpgradable) {
                softwareUpdateConfirmDialog.visible = true
            } else {
                page.showResult(true, "All software is already up to date.")
            }
        }

        function onSoftwareUpdateStarted(ipAddress, success, message) {
            if (success)
                return
            if (page.ownsRunState("softwareUpdateInProgress", ipAddress))
                page.softwareUpdateProgress = 0
            if (page.endOperation("softwareUpdateInProgress", ipAddress))
                page.showResult(false, "Failed to start update: " + message)
        }

        function onSoftwareUpdateProgressReceived(ipAddress, progress) {
            if (page.ownsRunState("softwareUpdateInProgress", ipAddress))
                page.softwareUpdateProgress = progress
            if (progress < page.softwareUpdateDone)
                return
            if (page.endOperation("softwareUpdateInProgress", ipAddress))
                page.showResult(true, "Software update completed successfully!\n\n"
                                + "✅ Please reboot the device to apply changes.")
        }

        function onSoftwareUpdateTimedOut(ipAddress) {
            if (page.ownsRunState("softwareUpdateInProgress", ipAddress))
                page.softwareUpdateProgress = 0
            if (page.endOperation("softwareUpdateInProgress", ipAddress))
                page.showResult(false, "Software update timed out or connection lost.\n\n"
                                + "Please check:\n• Network connection\n• Device status\n"
                                + "• Try refreshing the device list")
        }

        function onDeltaUpdateStarted(ipAddress, success, message) {
            if (success) {
                if (!page.ownsRunState("deltaUpdateInProgress", ipAddress))
                    return
                if (!page.deltaUpdateInProgress)
                    page.beginOperation("deltaUpdateInProgress")
                page.deltaUpdateProgress = 0
                page.deltaUpdateMessage = "Initiating download..."
                return
            }
            if (!page.endOperation("deltaUpdateInProgress", ipAddress))
                return
            // The device still waits for the reboot of an earlier update.
            if (message.indexOf("pending_reboot") >= 0)
                deltaRebootDialog.visible = true
            else
                page.showResult(false, "Failed to start update: " + message)
        }

        function onDeltaUpdateProgressReceived(ipAddress, progress, message) {
            if (page.ownsRunState("deltaUpdateInProgress", ipAddress)) {
                page.deltaUpdateProgress = progress
                if (message !== "")
                    page.deltaUpdateMessage = message
            }
            if (progress < 100)
                return
            const row = page.rowOfAddress(ipAddress)
            if (page.endOperation("deltaUpdateInProgress", ipAddress) && row >= 0)
                page.deviceDiscovery.checkDeltaStatus(row)
        }

        function onDeltaStatusReceived(ipAddress, pendingReboot, state) {
            if (!page.isForThisDevice(ipAddress))
                return
            if (pendingReboot)
                deltaRebootDialog.visible = true
            else if (state === "idle" || state === "completed")
                page.showResult(true, "Update completed successfully!")
            else if (state === "")
                // A failed status request reports no state.
                page.showResult(false, "The update's final state could not be read from the device.")
            else
                page.showResult(false, "The update ended in state '" + state + "'.")
        }

        function onRebootCompleted(ipAddress, success, message) {
            if (!page.endOperation("rebootInProgress", ipAddress))
                return
            page.showResult(success, success ? message + "\n\n✅ The device is rebooting and will be "
                                               + "available in a few minutes. You may need to "
                                               + "refresh the device list after reboot."
                                             : message)
        }

        function onShutdownCompleted(ipAddress, success, message) {
            if (!page.endOperation("shutdownInProgress", ipAddress))
                return
            page.showResult(success, success ? message + "\n\n⚠️ The device is powering off. To use "
                                               + "it again, you will need to manually power it on."
                                             : message)
        }

        function onNetworkResetCompleted(ipAddress, success, message) {
            if (!page.endOperation("networkResetInProgress", ipAddress))
                return
            page.showResult(success, success ? message + "\n\n⚠️ Important: The device is "
                                               + "restarting and may have a new IP address. You "
                                               + "may need to discover devices again."
                                             : message)
        }

        function onFactoryResetCompleted(ipAddress, success, message) {
            if (!page.endOperation("factoryResetInProgress", ipAddress))
                return
            page.showResult(success, success ? message + "\n\n✅ Factory reset completed. The "
                                               + "device will now reboot with factory settings. "
                                               + "You may need to discover devices again."
                                             : message)
        }

        function onHalvaneRegenerationProgressReceived(ipAddress, progress, message) {
            if (!page.ownsRunState("halvaneResetInProgress", ipAddress))
                return
            page.halvaneRegenerationProgress = progress
            if (message !== "")
                page.halvaneRegenerationMessage = message
        }

        function onHalvaneResetCompleted(ipAddress, success, message) {
            if (page.ownsRunState("halvaneResetInProgress", ipAddress)) {
                page.halvaneRegenerationProgress = 0
                page.halvaneRegenerationMessage = ""
            }
            if (!page.endOperation("halvaneResetInProgress", ipAddress))
                return
            page.showResult(success, success ? message + "\n\n✅ Halvane has been reset "
                                               + "successfully. The service is now ready for use."
                                             : message)
        }

        // ── End of region: updates, resets, power ──
    }

    // Beneath everything: clicks on the page's empty parts never reach the
    // main window's controls under it.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        color: AppPalette.page.card

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 30
            spacing: 20

            ScrollView {
                id: body
                objectName: "pageBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true

                RowLayout {
                    id: bodyRow
                    width: body.availableWidth
                    spacing: 30

                    DeviceInfoPanel {
                        id: deviceInfoPanel
                        objectName: "leftColumn"
                        page: page
                        // Both columns fill, so they share the row by their
                        // preferred widths, 70 to 30, and both give way when
                        // the row is narrow.
                        Layout.fillWidth: true
                        Layout.preferredWidth: bodyRow.width * 0.7
                        Layout.fillHeight: true
                        // Taller than 550 only when its rows need it.
                        Layout.minimumHeight: Math.max(550, implicitHeight)
                    }

                    ColumnLayout {
                        objectName: "rightColumn"
                        Layout.fillWidth: true
                        Layout.preferredWidth: bodyRow.width * 0.3
                        // As tall as its panels, centred beside the left one.
                        Layout.fillHeight: false
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 8

                        ResetPanel {
                            objectName: "resetPanel"
                            page: page
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.minimumWidth: implicitWidth
                            Layout.minimumHeight: 225
                        }

                        WebInterfacesPanel {
                            objectName: "webInterfacesPanel"
                            page: page
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            // Never narrower than its title and buttons.
                            Layout.minimumWidth: implicitWidth
                            Layout.minimumHeight: 225
                        }
                    }
                }
            }

            Rectangle {
                objectName: "footer"
                Layout.fillWidth: true
                Layout.preferredHeight: 70
                color: AppPalette.page.footer
                border.width: 1
                border.color: AppPalette.page.border

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 10

                    PageButton {
                        objectName: "closeButton"
                        text: "✖️ Close"
                        backgroundColor: AppPalette.page.neutral
                        onClicked: page.closed()
                    }

                    PageButton {
                        objectName: "imagesButton"
                        text: "Images"
                        backgroundColor: themeManager.secondaryColor
                        onClicked: {
                            if (page.hasDeviceRow())
                                imagesViewerLoader.active = true
                        }
                    }

                    PageButton {
                        objectName: "videosButton"
                        text: "Videos"
                        backgroundColor: AppPalette.page.orange
                        onClicked: {
                            if (page.hasDeviceRow())
                                videosViewerLoader.active = true
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    // The power buttons (updates, resets, power): each opens
                    // its confirmation card.
                    PageButton {
                        id: shutdownButton
                        objectName: "shutdownButton"
                        text: page.shutdownInProgress ? "Shutting Down..." : "Shutdown"
                        enabled: !page.shutdownInProgress && !page.rebootInProgress
                                 && !page.networkResetInProgress && !page.halvaneResetInProgress
                        backgroundColor: AppPalette.page.redDeep
                        greyWhenDisabled: true
                        onClicked: shutdownConfirmDialog.visible = true
                    }

                    PageButton {
                        id: rebootButton
                        objectName: "rebootButton"
                        text: page.rebootInProgress ? "Rebooting..." : "Reboot"
                        enabled: !page.rebootInProgress && !page.shutdownInProgress
                                 && !page.networkResetInProgress && !page.halvaneResetInProgress
                        backgroundColor: themeManager.dangerColor
                        greyWhenDisabled: true
                        onClicked: rebootConfirmDialog.visible = true
                    }
                }
            }
        }
    }

    // ── Cards ───────────────────────────────────────────────────────────────
    // In the page's stacking order: at equal z a later card lies above an
    // earlier one. z 2000 the result card; 3000 confirmation and notice
    // cards; 4000 progress cards and deltaRebootDialog; the loaders below
    // put the media pages at 2000 and the rollback dialog at 5000. Each
    // family puts its cards at their places in this list.

    ConfirmationCard {
        id: ethernetActivateConfirmDialog
        objectName: "ethernetActivateConfirmDialog"
        separator: true
        edgedButtons: true
        actionBorderColor: AppPalette.page.blueDeep
        title: "⚠️ Activate Ethernet"
        message: "This will enable ethernet and your current network connection will be lost, "
                 + "Do you want to continue?"
        actionText: "🔌 Connect"
        onConfirmed: page.connectDirectEthernet()
        onVisibleChanged: if (!visible) page.dropEthernetChoice()
    }

    EthernetProgressCard {
        id: ethernetActivationProgressDialog
        objectName: "ethernetActivationProgressDialog"
        flag: "ethernetActivationInProgress"
        accent: AppPalette.page.blue
        title: "🔌 Activating Direct Ethernet..."
        message: "Please wait while the ethernet connection is being configured...\n\n"
                 + "⚠️ Your current network connection may be interrupted."
    }

    EthernetProgressCard {
        id: ethernetDeactivationProgressDialog
        objectName: "ethernetDeactivationProgressDialog"
        flag: "ethernetDeactivationInProgress"
        accent: AppPalette.page.orange
        title: "🔌 Deactivating Direct Ethernet..."
        message: "Please wait while the ethernet connection is being reset to Auto mode..."
    }

    OverlayCard {
        id: ethernetActivateSuccessDialog
        objectName: "ethernetActivateSuccessDialog"
        z: 3000
        fixedHeight: 300
        accent: AppPalette.page.green
        title: "✅ Ethernet Activated"
        separator: true
        message: "Connect Ethernet cable directly between Vexaro and your PC. Set your PC IP "
                 + "address to 192.168.100.2 and gateway to 192.168.100.1"

        buttons: [
            CardButton {
                objectName: "ethernetActivatedOkButton"
                text: "OK"
                backgroundColor: AppPalette.page.neutral
                borderColor: AppPalette.page.neutralBorder
                onClicked: ethernetActivateSuccessDialog.actOnDevice(page.closeEthernetActivated)
            },
            CardButton {
                objectName: "ethernetVideoButton"
                text: "▶️ Video tutorial"
                backgroundColor: AppPalette.page.orange
                borderColor: AppPalette.page.orangeDark
                onClicked: page.openDirectEthernetHelpVideo()
            }
        ]
    }

    ConfirmationCard {
        id: networkResetConfirmDialog
        objectName: "networkResetConfirmDialog"
        accent: AppPalette.page.red
        separator: true
        edgedButtons: true
        title: "⚠️ Network Reset Confirmation"
        message: "You are about to reset the network configuration of this Vexaro device."
        actionText: "🌐 Reset Network"
        actionColor: themeManager.dangerColor
        onConfirmed: page.startOperation("networkResetInProgress", "networkReset")

        Text {
            Layout.fillWidth: true
            text: "⚠️ Are you sure you want to proceed?"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            font.weight: Font.Medium
            color: AppPalette.page.orange
        }
    }

    ConfirmationCard {
        id: softwareUpdateConfirmDialog
        objectName: "softwareUpdateConfirmDialog"
        separator: true
        title: "📡 Software Update Available"
        message: "A software update is available for this Vexaro device.\n\n⚠️ The update process "
                 + "may take several minutes. Please do not disconnect power or network during "
                 + "the update."
        messageSize: 14
        actionText: "📡 Start Update"
        onConfirmed: page.startFullUpdate()
    }

    SoftwareUpdateProgressCard {
        id: softwareUpdateProgressDialog
        objectName: "softwareUpdateProgressDialog"
    }

    ConfirmationCard {
        id: rebootConfirmDialog
        objectName: "rebootConfirmDialog"
        fixedHeight: 280
        accent: AppPalette.page.orange
        title: "🔄 Reboot Confirmation"
        message: "You are about to reboot this Vexaro device."
        actionText: "🔄 Reboot Device"
        onConfirmed: page.requestReboot()
    }

    // Follows a successful change of the pictures directory: the device
    // monitors the new one only after a restart.
    OverlayCard {
        id: picturesDirectorySetDialog
        objectName: "picturesDirectorySetDialog"
        z: 3000
        fixedHeight: 280
        accent: AppPalette.page.green
        separator: true
        title: "✅ Directory Set"
        message: "Picture directory has been set successfully. Please reboot to apply the changes."

        buttons: [
            CardButton {
                objectName: "picturesDirectoryLaterButton"
                text: "Later"
                backgroundColor: AppPalette.page.neutral
                onClicked: picturesDirectorySetDialog.visible = false
            },
            CardButton {
                objectName: "picturesDirectoryRebootButton"
                text: "🔄 Reboot Now"
                backgroundColor: AppPalette.page.orange
                onClicked: picturesDirectorySetDialog.actOnDevice(() => {
                    if (page.beginOperation("rebootInProgress"))
                        page.deviceDiscovery.reboot(page.deviceIndex)
                })
            }
        ]
    }

    DeltaUpdateCard {
        id: deltaUpdateDialog
        objectName: "deltaUpdateDialog"
        onInstallRequested: page.startDeltaUpdate()
    }

    DeltaProgressCard {
        id: deltaProgressDialog
        objectName: "deltaProgressDialog"
    }

    DeltaRebootCard {
        id: deltaRebootDialog
        objectName: "deltaRebootDialog"
        onRestartRequested: page.requestReboot()
    }

    ConfirmationCard {
        id: shutdownConfirmDialog
        objectName: "shutdownConfirmDialog"
        accent: AppPalette.page.redDeep
        title: "⚠️ Shutdown Confirmation"
        message: "You are about to shutdown this Vexaro device."
        actionText: "🔌 Shutdown Device"
        onConfirmed: page.startOperation("shutdownInProgress", "shutdown")
    }

    ConfirmationCard {
        id: halvaneResetConfirmDialog
        objectName: "halvaneResetConfirmDialog"
        fixedHeight: 350
        accent: AppPalette.page.orange
        title: "🎥 Halvane Reset Confirmation"
        message: "You are about to reset the Halvane service on this Vexaro device."
        actionText: "🎥 Reset Halvane"
        onConfirmed: page.startOperation("halvaneResetInProgress", "resetHalvane")
    }

    ConfirmationCard {
        id: factoryResetConfirmDialog
        objectName: "factoryResetConfirmDialog"
        fixedHeight: 350
        accent: AppPalette.page.redDeep
        title: "⚠️ Factory Reset Confirmation"
        message: "You are about to perform a FACTORY RESET on this Vexaro device."
        actionText: "🏭 FACTORY RESET"
        actionColor: themeManager.dangerColor
        onConfirmed: page.startOperation("factoryResetInProgress", "factoryReset")

        Text {
            Layout.fillWidth: true
            text: "🚨 This action CANNOT be undone!"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            font.bold: true
            color: AppPalette.page.redDeep
        }
    }

    HalvaneProgressCard {
        id: halvaneProgressDialog
        objectName: "halvaneProgressDialog"
    }

    // The result card: every flow reports through showResult().
    OverlayCard {
        id: messageDialog
        objectName: "messageDialog"

        property bool isSuccess: false
        property string messageText: ""

        z: 2000
        fixedWidth: 400
        widthFraction: 0.8
        fixedHeight: 200
        borderWidth: 1
        borderColor: AppPalette.page.border
        contentSpacing: 16
        // Only its own button hides it.
        closesWithDevice: false
        title: isSuccess ? "✅ Success" : "❌ Error"
        titleColor: isSuccess ? AppPalette.page.green : AppPalette.page.red
        titleSize: 18
        titleWeight: Font.DemiBold
        message: messageText
        messageSize: 14
        messageWeight: Font.Normal

        buttons: PageButton {
            objectName: "messageDialogOkButton"
            text: "OK"
            backgroundColor: AppPalette.page.neutral
            onClicked: messageDialog.visible = false
        }
    }

    // ── Loaders: the pages opened over this one, last in the page ──────────

    ViewerLoader {
        id: imagesViewerLoader
        objectName: "imagesViewerLoader"
        z: 2000
        sourceComponent: ImagesViewer {
            deviceDiscovery: page.deviceDiscovery
            deviceIndex: page.deviceIndex
            imageDownloader: page.activeImageDownloader
        }
    }

    ViewerLoader {
        id: rollbackDialogLoader
        objectName: "rollbackDialogLoader"
        z: 5000
        sourceComponent: RollbackDialog {
            deviceDiscovery: page.deviceDiscovery
            deviceIndex: page.deviceIndex
        }
        onLoaded: item.show()
    }

    ViewerLoader {
        id: videosViewerLoader
        objectName: "videosViewerLoader"
        z: 2000
        sourceComponent: VideosViewer {
            deviceDiscovery: page.deviceDiscovery
            deviceIndex: page.deviceIndex
        }
    }

    // Shown exactly while its flag runs for the device the page shows.
    component EthernetProgressCard: OverlayCard {
        id: progressCard
        property string flag
        readonly property bool running: page[flag] === true

        z: 4000
        fixedWidth: 450
        widthFraction: 0.8
        fixedHeight: 200
        titleSize: 18
        titleWeight: Font.DemiBold
        messageSize: 14
        messageWeight: Font.Normal
        closesWithDevice: false
        visible: running && page.operationShown(flag)

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            running: progressCard.running
        }
    }

    // Holds one page while active; the page's closed() deactivates it, which
    // destroys the page with all its state.
    component ViewerLoader: Loader {
        id: loader
        anchors.fill: parent
        active: false
        visible: active
        onLoaded: {
            item.closed.connect(() => loader.active = false)
            item.forceActiveFocus()
        }
        onActiveChanged: {
            if (!active && page.visible)
                page.forceActiveFocus()
        }
    }
}
