pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// Switches one device to another system version that it keeps. The dialog
// reads the kept versions and their change logs from the device itself, has
// the device manager prepare the switch and then restart the device. It keeps
// its dark look whatever the theme.
Rectangle {
    id: rollbackDialog

    property var deviceDiscovery: null
    property int deviceIndex: -1

    property string currentVersion: ""
    property string deviceIpAddress: ""
    property var availableSystemVersions: []
    // The system versions the device listed past those offered.
    property int versionsOmitted: 0
    property string selectedVersion: ""
    property var changelogCache: ({})
    property string releaseTitle: ""
    property string releaseDate: ""
    property var selectedChangelog: []
    property var currentChangelog: []
    // The changes of each list left out of it.
    property int selectedChangesOmitted: 0
    property int currentChangesOmitted: 0
    property bool isPreparing: false
    property bool pendingReboot: false
    property bool isLoading: true
    property string errorMessage: ""
    property bool rollbackAvailable: false
    property string loadingMessage: "Checking for rollback options..."

    // The versions offered in the switcher, highest first; the running one
    // always has its pill once it is known.
    readonly property var pillVersions: RollbackData.pillVersions(availableSystemVersions,
                                                                  currentVersion)

    readonly property string retryText: "Failed to prepare rollback. Please try again."
    readonly property string deviceListChangedText:
        "The device list changed. Close and reopen this dialog."

    signal closed()

    QtObject {
        id: internal

        // The two reads of the version data; closed with the dialog so that a
        // late answer reaches nothing.
        property var http: DeviceHttp.session()
        // The manager whose results reach onRollbackApplyCompleted.
        property var connectedManager: null
        // True while applyRollback runs: a refusal then comes before the call
        // returns, with an empty address when the row is gone.
        property bool applyCallRunning: false
        // The changes the device listed in each change log the reading cut.
        property var changesCut: ({})
    }

    // The manager aborts the preparation after 30 s and reports it; this ends
    // the preparing state should no report for this device come at all, since
    // nothing else can close the dialog meanwhile.
    Timer {
        id: prepareGuard
        objectName: "prepareGuard"
        interval: Timing.scaled(40000)
        onTriggered: {
            if (!rollbackDialog.isPreparing)
                return
            rollbackDialog.isPreparing = false
            rollbackDialog.errorMessage = rollbackDialog.retryText
        }
    }

    function show() {
        visible = true
        isLoading = true
        loadingMessage = "Checking available system versions..."
        errorMessage = ""
        pendingReboot = false
        isPreparing = false
        rollbackAvailable = false
        selectedChangelog = []
        currentChangelog = []
        selectedChangesOmitted = 0
        currentChangesOmitted = 0
        availableSystemVersions = []
        versionsOmitted = 0
        changelogCache = Object.create(null)
        internal.changesCut = ({})
        selectedVersion = ""
        // Escape reaches the dialog at once, not the page beneath it.
        forceActiveFocus()
        fetchDeviceInfo()
    }

    function finish() {
        visible = false
        prepareGuard.stop()
        internal.http.close()
        closed()
    }

    function deviceAddressOfRow() {
        const address = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0),
                                             DeviceDiscovery.IpAddressRole)
        return address ? String(address) : ""
    }

    // The calls name a row while the dialog shows the device read at show():
    // if the row now holds another device, nothing may be sent to it.
    function rowStillShowsDevice() {
        if (deviceAddressOfRow() === deviceIpAddress)
            return true
        errorMessage = deviceListChangedText
        return false
    }

    function fetchDeviceInfo() {
        if (!deviceDiscovery || deviceIndex < 0) {
            isLoading = false
            errorMessage = "Device not connected"
            return
        }
        deviceIpAddress = deviceAddressOfRow()
        if (deviceIpAddress === "") {
            isLoading = false
            errorMessage = "Device IP address not available"
            return
        }
        fetchSubvolumes()
    }

    function fetchSubvolumes() {
        internal.http.send({
            entry: "rollback.subvolumes",
            address: deviceIpAddress,
            port: 8624,
            path: "/api/software/delta/subvolumes",
            headers: { "Accept": "application/json" },
            done: function(reply) {
                if (reply.status !== 200) {
                    isLoading = false
                    errorMessage = "Failed to fetch system versions. (HTTP " + reply.status + ")"
                    return
                }
                try {
                    if (reply.outcome !== DeviceHttp.Answer)
                        throw new Error("not JSON")
                    processSubvolumes(reply.json, reply.cuts["/payload/subvolumes"])
                } catch (e) {
                    isLoading = false
                    errorMessage = "Failed to parse subvolumes data"
                }
            }
        })
    }

    function processSubvolumes(data, cut) {
        const read = RollbackData.readSubvolumes(data, cut)
        if (read.error) {
            isLoading = false
            errorMessage = read.error
            return
        }
        currentVersion = read.currentVersion
        availableSystemVersions = read.versions
        versionsOmitted = read.omitted

        const target = findRollbackTarget(read.versions, currentVersion)
        if (target === null) {
            isLoading = false
            rollbackAvailable = false
            return
        }
        selectedVersion = target
        loadingMessage = "Fetching release notes..."
        fetchChangelog()
    }

    function extractSystemVersion(subvolume) {
        return RollbackData.extractSystemVersion(subvolume)
    }

    function compareVersions(v1, v2) {
        return RollbackData.compareVersions(v1, v2)
    }

    function findRollbackTarget(systemVersions, activeVersion) {
        return RollbackData.findRollbackTarget(systemVersions, activeVersion)
    }

    function fetchChangelog() {
        internal.http.send({
            entry: "rollback.changelogs",
            address: deviceIpAddress,
            port: 8624,
            path: "/api/software/delta/changelogs",
            // The notes of the versions offered, wherever the device lists
            // them among thousands of others.
            keys: RollbackData.changelogKeys(pillVersions),
            done: function(reply) {
                try {
                    if (reply.status === 200 && reply.outcome === DeviceHttp.Answer)
                        processChangelog(reply.json, reply.cuts)
                } catch (e) {
                    // The versions are offered all the same, without notes.
                }
                rollbackAvailable = true
                isLoading = false
            }
        })
    }

    function processChangelog(data, cuts) {
        const cache = RollbackData.changelogEntries(data)
        if (cache === null)
            return
        changelogCache = cache
        internal.changesCut = RollbackData.changesCut(cuts)
        updateSelectedVersionDetails()
    }

    function updateSelectedVersionDetails() {
        const details = RollbackData.versionDetails(changelogCache, selectedVersion,
                                                    currentVersion, internal.changesCut)
        releaseTitle = details.title
        releaseDate = details.date
        selectedChangelog = details.selected
        currentChangelog = details.current
        selectedChangesOmitted = details.selectedOmitted
        currentChangesOmitted = details.currentOmitted
    }

    function formatMarkdown(text) {
        return RollbackData.formatMarkdown(text)
    }

    function handlePrepareRollback() {
        if (!deviceDiscovery || deviceIndex < 0 || selectedVersion === ""
                || selectedVersion === currentVersion)
            return
        if (!rowStillShowsDevice())
            return
        isPreparing = true
        errorMessage = ""
        prepareGuard.restart()
        internal.applyCallRunning = true
        deviceDiscovery.applyRollback(deviceIndex, selectedVersion)
        internal.applyCallRunning = false
    }

    function onRollbackApplyCompleted(ipAddress, success, message) {
        const ours = ipAddress !== "" && ipAddress === deviceIpAddress
        const refusedAtOnce = internal.applyCallRunning && !ipAddress
        if (!ours && !refusedAtOnce)
            return
        prepareGuard.stop()
        isPreparing = false
        if (success) {
            pendingReboot = true
            rebootConfirmDialog.visible = true
        } else {
            errorMessage = message ? message : retryText
        }
    }

    function handleReboot() {
        if (!deviceDiscovery || deviceIndex < 0)
            return
        if (!rowStillShowsDevice())
            return
        deviceDiscovery.reboot(deviceIndex)
        finish()
    }

    function connectManager() {
        if (internal.connectedManager === deviceDiscovery)
            return
        if (internal.connectedManager)
            internal.connectedManager.rollbackApplyCompleted.disconnect(onRollbackApplyCompleted)
        internal.connectedManager = deviceDiscovery
        if (deviceDiscovery)
            deviceDiscovery.rollbackApplyCompleted.connect(onRollbackApplyCompleted)
    }

    onDeviceDiscoveryChanged: connectManager()
    Component.onCompleted: connectManager()
    Component.onDestruction: {
        internal.http.close()
        if (internal.connectedManager)
            internal.connectedManager.rollbackApplyCompleted.disconnect(onRollbackApplyCompleted)
        internal.connectedManager = null
    }

    // Taken whatever the state: while preparing, Escape must not reach the
    // page beneath either. The reboot card in front goes first, alone.
    Keys.onEscapePressed: event => {
        event.accepted = true
        if (rebootConfirmDialog.visible)
            rebootConfirmDialog.visible = false
        else if (!isPreparing)
            finish()
    }

    // While the dialog is open the keys stay in it: Tab and Shift+Tab go
    // round its own buttons and never reach the window's header, whose
    // "Home" closes the dialog with the page, a preparing one too. The
    // restart card keeps them among its two buttons while it has them.
    TabFence {
        id: dialogFence
        scope: rollbackDialog
        enabled: !ItemTree.within(dialogFence.keysAt, rebootConfirmDialog)
    }

    anchors.fill: parent
    z: 5000
    visible: false
    color: AppPalette.rollback.overlay

    MouseArea {
        objectName: "clickBlocker"
        anchors.fill: parent
        onClicked: {
            if (!rollbackDialog.isPreparing)
                rollbackDialog.finish()
        }
    }

    Rectangle {
        id: dialogContainer
        objectName: "dialogContainer"
        anchors.centerIn: parent
        width: Math.min(550, rollbackDialog.width * 0.9)
        height: Math.min(620, rollbackDialog.height * 0.92)
        color: AppPalette.rollback.box
        radius: 12
        border.width: 1
        border.color: AppPalette.rollback.border

        // Clicks on the box stay in the box.
        MouseArea {
            objectName: "boxClickBlocker"
            anchors.fill: parent
        }

        Column {
            anchors.fill: parent

            RollbackHeader {
                id: header
                width: parent.width
                isPreparing: rollbackDialog.isPreparing
                onCloseClicked: rollbackDialog.finish()
            }

            Item {
                id: contentArea
                width: parent.width
                height: parent.height - header.height - footer.height
                clip: true

                Column {
                    objectName: "loadingView"
                    anchors.centerIn: parent
                    spacing: 16
                    visible: rollbackDialog.isLoading

                    BusyIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        running: rollbackDialog.isLoading
                        palette.dark: AppPalette.rollback.accent
                    }
                    Text {
                        objectName: "loadingText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: rollbackDialog.loadingMessage
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: AppPalette.rollback.secondaryText
                    }
                }

                Column {
                    objectName: "noRollbackView"
                    anchors.centerIn: parent
                    spacing: 16
                    visible: !rollbackDialog.isLoading && !rollbackDialog.rollbackAvailable
                             && rollbackDialog.errorMessage === ""

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "📦"
                        textFormat: Text.PlainText
                        font.pixelSize: 48
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No available versions to switch."
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: AppPalette.white
                    }
                }

                // Centred while it fits; a message longer than the box
                // scrolls.
                Flickable {
                    id: errorScroll
                    objectName: "errorScroll"
                    anchors.fill: parent
                    visible: !rollbackDialog.isLoading && rollbackDialog.errorMessage !== ""
                    contentWidth: width
                    contentHeight: Math.max(height, errorView.height + 40)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    FocusInView {
                        flickable: errorScroll
                    }

                    ScrollBar.vertical: ScrollBar {
                        policy: errorScroll.contentHeight > errorScroll.height
                                ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    }

                    Column {
                        id: errorView
                        objectName: "errorView"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: Math.max(20, (errorScroll.height - height) / 2)
                        spacing: 16
                        visible: !rollbackDialog.isLoading && rollbackDialog.errorMessage !== ""

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "⚠️"
                            textFormat: Text.PlainText
                            font.pixelSize: 48
                            // Where no colour emoji font draws the sign, the
                            // default black would vanish on the dark box.
                            color: AppPalette.rollback.error
                        }
                        Text {
                            objectName: "errorText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, dialogContainer.width - 60)
                            text: rollbackDialog.errorMessage
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: AppPalette.rollback.error
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                }

                ColumnLayout {
                    id: mainView
                    objectName: "mainView"
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 16
                    visible: !rollbackDialog.isLoading && rollbackDialog.rollbackAvailable
                             && rollbackDialog.errorMessage === ""

                    RollbackSwitcher {
                        Layout.fillWidth: true
                        versions: rollbackDialog.pillVersions
                        omitted: rollbackDialog.versionsOmitted
                        currentVersion: rollbackDialog.currentVersion
                        selectedVersion: rollbackDialog.selectedVersion
                        interactive: !rollbackDialog.isPreparing
                        // At most half of what the view has: the change log
                        // keeps the other half.
                        maxPillsHeight: Math.max(36, (mainView.height - 2 * mainView.spacing - 1)
                                                 / 2 - 23)
                        onChosen: version => {
                            rollbackDialog.selectedVersion = version
                            rollbackDialog.updateSelectedVersionDetails()
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        color: AppPalette.rollback.surface
                    }

                    RollbackChangelogView {
                        releaseTitle: rollbackDialog.releaseTitle
                        releaseDate: rollbackDialog.releaseDate
                        currentVersion: rollbackDialog.currentVersion
                        selectedVersion: rollbackDialog.selectedVersion
                        currentChanges: rollbackDialog.currentChangelog.map(
                                            rollbackDialog.formatMarkdown)
                        selectedChanges: rollbackDialog.selectedChangelog.map(
                                             rollbackDialog.formatMarkdown)
                        currentOmitted: rollbackDialog.currentChangesOmitted
                        selectedOmitted: rollbackDialog.selectedChangesOmitted
                        prepared: rollbackDialog.pendingReboot && !rollbackDialog.isPreparing
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                }
            }

            RollbackFooter {
                id: footer
                objectName: "footer"
                width: parent.width
                isPreparing: rollbackDialog.isPreparing
                rollbackAvailable: rollbackDialog.rollbackAvailable
                pendingReboot: rollbackDialog.pendingReboot
                restartCardShown: rebootConfirmDialog.visible
                onCloseClicked: rollbackDialog.finish()
                onActionClicked: {
                    if (rollbackDialog.pendingReboot)
                        rollbackDialog.handleReboot()
                    else
                        rollbackDialog.handlePrepareRollback()
                }
            }
        }
    }

    RollbackRebootCard {
        id: rebootConfirmDialog
        objectName: "rebootConfirmDialog"
        anchors.centerIn: parent
        width: Math.min(420, rollbackDialog.width * 0.85)
        z: 6000
        visible: false
        onLater: {
            visible = false
            rollbackDialog.finish()
        }
        onRestart: {
            visible = false
            rollbackDialog.handleReboot()
        }
    }
}
