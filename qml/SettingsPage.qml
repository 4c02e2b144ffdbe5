import QtQuick
import QtQuick.Layouts
import VexaroTools

// The page on which the user manages one device, laid over the main window's
// content. The root keeps the page's interface and the names its parts are
// known by, and forwards them. Each family of the page is one typed object
// under settings/ with its state, its flows and its share of the device
// manager's results: host name; network, direct Ethernet and hotspot;
// pictures directory; release channel; remote support; updates; resets;
// power. Panels and cards take the family they show. SettingsCore, which all
// share, knows the page's device and keeps the flags of running operations,
// and the values their runs report, per device: the page shows one device's
// state at a time.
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
        rollbackDialogLoader.open(Qt.resolvedUrl("RollbackDialog.qml"), viewerProperties(false))
    }

    // The main window reads the first seven and sets the first; each reads
    // for the device the page shows.
    property alias softwareUpdateCheckInProgress: updates.softwareUpdateCheckInProgress
    property alias softwareUpdateInProgress: updates.softwareUpdateInProgress
    property alias networkResetInProgress: resets.networkResetInProgress
    property alias halvaneResetInProgress: resets.halvaneResetInProgress
    property alias factoryResetInProgress: resets.factoryResetInProgress
    property alias rebootInProgress: power.rebootInProgress
    property alias shutdownInProgress: power.shutdownInProgress

    // ── The families' names ─────────────────────────────────────────────────

    readonly property SettingsCore core: pageCore
    readonly property var operationFlags: pageCore.operationFlags
    property alias messageDialog: messageDialog

    property alias hostnameEditing: hostname.hostnameEditing
    property alias originalHostname: hostname.originalHostname
    property alias hostnameUpdateInProgress: hostname.hostnameUpdateInProgress
    readonly property Item hostnameField: body.hostnameField

    property alias networkInterfaces: network.networkInterfaces
    property alias networkInterfacesLoaded: network.networkInterfacesLoaded
    property alias hasWifiDongle: network.hasWifiDongle
    property alias ethernetModeDirect: network.ethernetModeDirect
    property alias ethernetModeDesiredDirect: network.ethernetModeDesiredDirect
    property alias ethernetChangePending: network.ethernetChangePending
    property alias ethernetActivationInProgress: network.ethernetActivationInProgress
    property alias ethernetDeactivationInProgress: network.ethernetDeactivationInProgress
    property alias useInternalWifi: network.useInternalWifi
    property alias hotspotUpdateInProgress: network.hotspotUpdateInProgress

    property alias picturesDirectory: pictures.picturesDirectory
    property alias picturesDirectoryModeInternal: pictures.picturesDirectoryModeInternal
    property alias picturesDirectoryEditing: pictures.picturesDirectoryEditing
    property alias originalPicturesDirectory: pictures.originalPicturesDirectory
    property alias picturesDirectoryUpdateInProgress: pictures.picturesDirectoryUpdateInProgress
    property alias externalStorageDevices: pictures.externalStorageDevices
    property alias externalStorageLoaded: pictures.externalStorageLoaded
    property alias selectedExternalDevice: pictures.selectedExternalDevice

    property alias releaseType: release.releaseType
    property alias stableVersion: release.stableVersion
    property alias betaVersion: release.betaVersion
    property alias releaseTypeUpdateInProgress: release.releaseTypeUpdateInProgress
    property alias flatpakInstallProgress: release.flatpakInstallProgress
    property alias flatpakInstallStatusText: release.flatpakInstallStatusText

    property alias remoteSupportActive: remote.remoteSupportActive
    property alias remoteSupportId: remote.remoteSupportId
    property alias remoteSupportInProgress: remote.remoteSupportInProgress
    property alias remoteSupportStatusText: remote.remoteSupportStatusText

    property alias softwareUpdateProgress: updates.softwareUpdateProgress
    property alias deltaMetadata: updates.deltaMetadata
    property alias deltaUpdateInProgress: updates.deltaUpdateInProgress
    property alias deltaUpdateProgress: updates.deltaUpdateProgress
    property alias deltaUpdateMessage: updates.deltaUpdateMessage
    property alias halvaneRegenerationProgress: resets.halvaneRegenerationProgress
    property alias halvaneRegenerationMessage: resets.halvaneRegenerationMessage

    function getDeviceIpAddress() { return pageCore.getDeviceIpAddress() }
    function isForThisDevice(address) { return pageCore.isForThisDevice(address) }
    function rowOfAddress(address) { return pageCore.rowOfAddress(address) }
    function showResult(success, text) { pageCore.showResult(success, text) }
    function beginOperation(flag) { return pageCore.beginOperation(flag) }
    function endOperation(flag, address) { return pageCore.endOperation(flag, address) }

    function getHostnameText() { return hostname.getHostnameText() }
    function startHostnameEdit() { hostname.startHostnameEdit() }
    function cancelHostnameEdit() { hostname.cancelHostnameEdit() }
    function handleHostnameSave() { hostname.handleHostnameSave() }
    function getInterfaceInfo(name) { return network.getInterfaceInfo(name) }
    function checkEthernetMode() { network.checkEthernetMode() }
    function updateHotspotInterface(useInternal) { network.updateHotspotInterface(useInternal) }
    function queryHotspotSettings() { network.queryHotspotSettings() }
    function queryExternalStorage() { pictures.queryExternalStorage() }
    function updatePicturesDirectoryMode(internal) { pictures.updatePicturesDirectoryMode(internal) }
    function startPicturesDirectoryEdit() { pictures.startPicturesDirectoryEdit() }
    function cancelPicturesDirectoryEdit() { pictures.cancelPicturesDirectoryEdit() }
    function handlePicturesDirectorySave() { pictures.handlePicturesDirectorySave() }
    function setExternalPicturesDirectory() { pictures.setExternalPicturesDirectory() }
    function formatMarkdown(text) { return SettingsData.formatMarkdown(text) }

    // ── The families ────────────────────────────────────────────────────────

    SettingsCore {
        id: pageCore
        deviceDiscovery: page.deviceDiscovery
        deviceIndex: page.deviceIndex
        onDeviceChanged: page.leaveDevice()
    }

    HostnameFamily {
        id: hostname
        core: pageCore
        field: body.hostnameField
    }
    NetworkFamily { id: network; core: pageCore }
    PicturesFamily { id: pictures; core: pageCore }
    ReleaseFamily { id: release; core: pageCore }
    RemoteSupportFamily { id: remote; core: pageCore }
    UpdatesFamily {
        id: updates
        core: pageCore
        rollbackDialogAddress: rollbackDialogLoader.item
                               ? (rollbackDialogLoader.item as RollbackDialog).deviceIpAddress : ""
    }
    ResetsFamily { id: resets; core: pageCore }
    PowerFamily { id: power; core: pageCore }

    CardStack {
        id: cardStack
        page: page
        core: pageCore
    }

    // A page opened over this one makes what it covers inert, as a stack of
    // pages does with the pages beneath the top one, so that Qt's own Tab
    // chain passes it by and runs through the opened page and the window's
    // header alone. The gallery and the video browser fill the page: what
    // they cover is hidden. The rollback dialog's backdrop lets the page
    // show through: what it covers is disabled. The cards beneath such a
    // page disable themselves (OverlayCard).
    readonly property bool mediaPageOpen: imagesViewerLoader.active || videosViewerLoader.active
    readonly property bool pageOpen: mediaPageOpen || rollbackDialogLoader.active

    // ── Showing and leaving a device ────────────────────────────────────────

    // Nothing open on the page may act on the device it showed before.
    function leaveDevice() {
        for (let i = 0; i < page.children.length; ++i) {
            const card = page.children[i] as OverlayCard
            if (card && card.closesWithDevice)
                card.visible = false
        }
        imagesViewerLoader.close()
        rollbackDialogLoader.close()
        videosViewerLoader.close()
    }

    // Each time the page is shown.
    function showDevice() {
        forceActiveFocus()
        cardStack.passKeys()
        if (!pageCore.hasDeviceRow())
            return
        networkInterfacesLoaded = false
        externalStorageLoaded = false
        deviceDiscovery.queryHotspotInterface(deviceIndex)
        deviceDiscovery.queryNetworkInterfaces(deviceIndex)
        // The rest once control is back in the event loop, for the row the
        // page has then.
        refreshAfterShowing.restart()
    }

    Timer {
        id: refreshAfterShowing
        interval: 0
        onTriggered: {
            if (!pageCore.hasDeviceRow())
                return
            page.deviceDiscovery.refreshDevice(page.deviceIndex)
            page.deviceDiscovery.queryPicturesDirectory(page.deviceIndex)
            page.deviceDiscovery.queryReleaseType(page.deviceIndex)
            page.deviceDiscovery.queryRemoteSupport(page.deviceIndex)
            network.queryHotspotSettings()
            if (!pictures.picturesDirectoryModeInternal)
                pictures.queryExternalStorage()
        }
    }

    z: 1000
    color: AppPalette.page.background
    // The window's area under the page rests as the page opens or closes.
    ClickGate.shown: visible

    Component.onCompleted: {
        // Built while already meant to be shown (the main window builds the
        // page after its first frame).
        if (visible)
            showDevice()
    }

    onVisibleChanged: {
        if (visible)
            showDevice()
        else
            leaveDevice()
    }

    // A card over the page takes Escape first; Return closes a message card.
    Keys.onReturnPressed: cardStack.returnPressed()
    Keys.onEnterPressed: cardStack.returnPressed()
    Keys.onEscapePressed: {
        // A page opened over this one takes its own Escape.
        if (cardStack.escapePressed() || pageOpen)
            return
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

    // ── Frame ───────────────────────────────────────────────────────────────

    // Beneath everything: clicks on the page's empty parts never reach the
    // main window's controls under it.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        visible: !page.mediaPageOpen
        enabled: !rollbackDialogLoader.active
        color: AppPalette.page.card

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 30
            spacing: 20

            PageBody {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                hostname: hostname
                network: network
                pictures: pictures
                release: release
                remote: remote
                resets: resets
                power: power
            }

            PageFooter {
                Layout.fillWidth: true
                power: power
                resets: resets
                onCloseClicked: page.closed()
                onImagesClicked: {
                    if (pageCore.hasDeviceRow())
                        imagesViewerLoader.open(Qt.resolvedUrl("ImagesViewer.qml"),
                                                page.viewerProperties(true))
                }
                onVideosClicked: {
                    if (pageCore.hasDeviceRow())
                        videosViewerLoader.open(Qt.resolvedUrl("VideosViewer.qml"),
                                                page.viewerProperties(false))
                }
            }
        }
    }

    // ── Cards ───────────────────────────────────────────────────────────────
    // In the page's stacking order: at equal z a later card lies above an
    // earlier one. z 2000 the result card; 3000 confirmation and notice
    // cards; 4000 progress cards and deltaRebootDialog; the loaders below put
    // the media pages at 2000 and the rollback dialog at 5000.

    EthernetConfirmCard { id: ethernetActivateConfirmDialog; network: network }
    EthernetProgressCard {
        id: ethernetActivationProgressDialog
        network: network
        activation: true
    }
    EthernetProgressCard {
        id: ethernetDeactivationProgressDialog
        network: network
        activation: false
    }
    EthernetActivatedCard { id: ethernetActivateSuccessDialog; network: network }
    NetworkResetConfirmCard { id: networkResetConfirmDialog; resets: resets }
    SoftwareUpdateConfirmCard { id: softwareUpdateConfirmDialog; updates: updates }
    SoftwareUpdateProgressCard { id: softwareUpdateProgressDialog; updates: updates }
    RebootConfirmCard { id: rebootConfirmDialog; power: power }
    DirectorySetCard {
        id: picturesDirectorySetDialog
        pictures: pictures
        power: power
    }
    DeltaUpdateCard { id: deltaUpdateDialog; updates: updates }
    DeltaProgressCard { id: deltaProgressDialog; updates: updates }
    DeltaRebootCard {
        id: deltaRebootDialog
        updates: updates
        power: power
    }
    ShutdownConfirmCard { id: shutdownConfirmDialog; power: power }
    HalvaneResetConfirmCard { id: halvaneResetConfirmDialog; resets: resets }
    FactoryResetConfirmCard { id: factoryResetConfirmDialog; resets: resets }
    HalvaneProgressCard { id: halvaneProgressDialog; resets: resets }
    ResultCard { id: messageDialog; core: pageCore }

    // ── Loaders: the pages opened over this one, last in the page ──────────

    ViewerLoader {
        id: imagesViewerLoader
        objectName: "imagesViewerLoader"
        home: page
        z: 2000
        enabled: !rollbackDialogLoader.active
        onKeysReturned: cardStack.passKeys()
    }
    ViewerLoader {
        id: rollbackDialogLoader
        objectName: "rollbackDialogLoader"
        home: page
        z: 5000
        onLoaded: (item as RollbackDialog).show()
        onKeysReturned: cardStack.passKeys()
    }
    ViewerLoader {
        id: videosViewerLoader
        objectName: "videosViewerLoader"
        home: page
        z: 2000
        enabled: !rollbackDialogLoader.active
        onKeysReturned: cardStack.passKeys()
    }

    // What each opened page is handed, bound to the page's own values.
    function viewerProperties(withDownloader) {
        const properties = {
            deviceDiscovery: Qt.binding(() => page.deviceDiscovery),
            deviceIndex: Qt.binding(() => page.deviceIndex),
        }
        if (withDownloader)
            properties.imageDownloader = Qt.binding(() => page.activeImageDownloader)
        return properties
    }
}
