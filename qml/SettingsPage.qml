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

    property bool hostnameEditing: false
    property string originalHostname: ""

    function cancelHostnameEdit() {
        hostnameEditing = false
        originalHostname = ""
    }

    function queryHotspotSettings() {
        if (!hasDeviceRow())
            return
        deviceDiscovery.queryHotspotInterface(deviceIndex)
        deviceDiscovery.queryNetworkInterfaces(deviceIndex)
    }

    // ── End of region: device information ──

    // ── Region: pictures directory, release channel, remote support ──

    property bool picturesDirectoryModeInternal: true
    property bool picturesDirectoryEditing: false
    property string originalPicturesDirectory: ""

    function cancelPicturesDirectoryEdit() {
        picturesDirectoryEditing = false
        originalPicturesDirectory = ""
    }

    function queryExternalStorage() {
        if (hasDeviceRow())
            deviceDiscovery.queryExternalStorage(deviceIndex)
    }

    // ── End of region: pictures directory, release channel, remote support ──

    // ── Region: updates, resets, power ──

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

        // ── End of region: device information ──

        // ── Region: pictures directory, release channel, remote support ──

        // ── End of region: pictures directory, release channel, remote support ──

        // ── Region: updates, resets, power ──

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

                    // The device information panel (device information family).
                    Item {
                        objectName: "leftColumn"
                        // Both columns fill, so they share the row by their
                        // preferred widths, 70 to 30, and both give way when
                        // the row is narrow.
                        Layout.fillWidth: true
                        Layout.preferredWidth: bodyRow.width * 0.7
                        Layout.fillHeight: true
                        Layout.minimumHeight: 550
                    }

                    ColumnLayout {
                        objectName: "rightColumn"
                        Layout.fillWidth: true
                        Layout.preferredWidth: bodyRow.width * 0.3
                        // As tall as its panels, centred beside the left one.
                        Layout.fillHeight: false
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 8

                        // The reset panel (updates, resets, power) stands here, above.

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
                    }

                    PageButton {
                        id: rebootButton
                        objectName: "rebootButton"
                        text: page.rebootInProgress ? "Rebooting..." : "Reboot"
                        enabled: !page.rebootInProgress && !page.shutdownInProgress
                                 && !page.networkResetInProgress && !page.halvaneResetInProgress
                        backgroundColor: themeManager.dangerColor
                        greyWhenDisabled: true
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

    // ethernetActivateConfirmDialog (device information)

    // ethernetActivationProgressDialog (device information)

    // ethernetDeactivationProgressDialog (device information)

    // ethernetActivateSuccessDialog (device information)

    // networkResetConfirmDialog (updates, resets, power)

    // softwareUpdateConfirmDialog (updates, resets, power)

    // softwareUpdateProgressDialog (updates, resets, power)

    // rebootConfirmDialog (updates, resets, power)

    // picturesDirectorySetDialog (pictures directory, release channel, remote support)

    // deltaUpdateDialog (updates, resets, power)

    // deltaProgressDialog (updates, resets, power)

    // deltaRebootDialog (updates, resets, power)

    // shutdownConfirmDialog (updates, resets, power)

    // halvaneResetConfirmDialog (updates, resets, power)

    // factoryResetConfirmDialog (updates, resets, power)

    // halvaneProgressDialog (updates, resets, power)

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
