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
    property string selectedVersion: ""
    property var changelogCache: ({})
    property string releaseTitle: ""
    property string releaseDate: ""
    property var selectedChangelog: []
    property var currentChangelog: []
    property bool isPreparing: false
    property bool pendingReboot: false
    property bool isLoading: true
    property string errorMessage: ""
    property bool rollbackAvailable: false
    property string loadingMessage: "Checking for rollback options..."

    // The versions offered in the switcher, highest first; the running one
    // always has its pill once it is known.
    readonly property var pillVersions: {
        const versions = availableSystemVersions.slice()
        if (currentVersion !== "" && versions.indexOf(currentVersion) < 0)
            versions.push(currentVersion)
        return versions.sort((a, b) => compareVersions(b, a))
    }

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
    }

    // The manager aborts the preparation after 30 s and reports it; this ends
    // the preparing state should no report for this device come at all, since
    // nothing else can close the dialog meanwhile.
    Timer {
        id: prepareGuard
        objectName: "prepareGuard"
        interval: 40000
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
        availableSystemVersions = []
        changelogCache = Object.create(null)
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
        const address = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0), 257)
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
                    processSubvolumes(reply.json)
                } catch (e) {
                    isLoading = false
                    errorMessage = "Failed to parse subvolumes data"
                }
            }
        })
    }

    function processSubvolumes(data) {
        if (!data.result || !data.payload) {
            isLoading = false
            errorMessage = "Invalid subvolumes response"
            return
        }
        const subvolumes = data.payload.subvolumes || []
        if (!Array.isArray(subvolumes))
            throw new TypeError("subvolumes is not a list")
        currentVersion = data.payload.active_version ? String(data.payload.active_version) : ""

        const versions = []
        for (let i = 0; i < subvolumes.length; ++i) {
            const version = extractSystemVersion(subvolumes[i])
            if (version)
                versions.push(version)
        }
        availableSystemVersions = versions

        const target = findRollbackTarget(versions, currentVersion)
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
        if (!subvolume)
            return null
        if (typeof subvolume !== "string")
            throw new TypeError("subvolume name is not text")
        const prefix = "@system-"
        return subvolume.startsWith(prefix) ? subvolume.substring(prefix.length) : null
    }

    function compareVersions(v1, v2) {
        const parts1 = String(v1).split(".")
        const parts2 = String(v2).split(".")
        const length = Math.max(parts1.length, parts2.length)
        for (let i = 0; i < length; ++i) {
            const a = parseInt(parts1[i], 10) || 0
            const b = parseInt(parts2[i], 10) || 0
            if (a > b)
                return 1
            if (a < b)
                return -1
        }
        return 0
    }

    function findRollbackTarget(systemVersions, activeVersion) {
        const sorted = systemVersions.slice().sort((a, b) => compareVersions(b, a))
        for (let i = 0; i < sorted.length; ++i) {
            if (compareVersions(sorted[i], activeVersion) === -1)
                return sorted[i]
        }
        return null
    }

    function fetchChangelog() {
        internal.http.send({
            address: deviceIpAddress,
            port: 8624,
            path: "/api/software/delta/changelogs",
            done: function(reply) {
                try {
                    if (reply.status === 200 && reply.outcome === DeviceHttp.Answer)
                        processChangelog(reply.json)
                } catch (e) {
                    // The versions are offered all the same, without notes.
                }
                rollbackAvailable = true
                isLoading = false
            }
        })
    }

    function processChangelog(data) {
        if (data === null)
            throw new TypeError("no change logs")
        let entries
        if (typeof data === "object" && "result" in data && "payload" in data) {
            entries = data.payload
            if (entries === null || typeof entries !== "object")
                throw new TypeError("payload is not a map")
        } else if (typeof data === "object") {
            const keys = Object.keys(data)
            const versionKey = /^\d+\.\d+(\.\d+)?$/
            if (!keys.some(key => versionKey.test(key)))
                return
            entries = data
        } else {
            return
        }
        // Without a prototype, a version such as "constructor" or "__proto__"
        // finds only what the device sent.
        const cache = Object.create(null)
        for (const key of Object.keys(entries))
            cache[key] = entries[key]
        changelogCache = cache
        updateSelectedVersionDetails()
    }

    function changelogEntry(version) {
        const entry = version in changelogCache ? changelogCache[version] : undefined
        return entry !== null && typeof entry === "object" ? entry : undefined
    }

    function changeList(entry) {
        return entry && Array.isArray(entry.changelog) ? entry.changelog : []
    }

    function updateSelectedVersionDetails() {
        const selected = changelogEntry(selectedVersion)
        if (selected) {
            releaseTitle = selected.release_title ? String(selected.release_title)
                                                  : "Version " + selectedVersion
            releaseDate = selected.release_date ? String(selected.release_date)
                        : selected.releaseDate ? String(selected.releaseDate) : ""
        } else {
            releaseTitle = "Version " + selectedVersion
            releaseDate = ""
        }
        selectedChangelog = changeList(selected)
        currentChangelog = changeList(changelogEntry(currentVersion))
    }

    function formatMarkdown(text) {
        if (!text)
            return ""
        return String(text).split("**").join("")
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
    // page beneath either.
    Keys.onEscapePressed: event => {
        event.accepted = true
        if (!isPreparing)
            finish()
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
            anchors.fill: parent
        }

        Column {
            anchors.fill: parent

            Rectangle {
                id: header
                width: parent.width
                height: 56
                color: AppPalette.rollback.surface
                radius: 12

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 12
                    color: parent.color
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: AppPalette.rollback.border
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 16

                    Text {
                        text: "Switch Version"
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        font.bold: true
                        color: AppPalette.rollback.accent
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Rectangle {
                        objectName: "closeButton"
                        width: 32
                        height: 32
                        radius: 16
                        visible: !rollbackDialog.isPreparing
                        color: closeMouseArea.containsMouse ? AppPalette.rollback.border
                                                            : "transparent"

                        Text {
                            anchors.centerIn: parent
                            text: "✕"
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            color: AppPalette.rollback.secondaryText
                        }
                        MouseArea {
                            id: closeMouseArea
                            objectName: "closeMouseArea"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: rollbackDialog.finish()
                        }
                    }
                }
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

                Column {
                    objectName: "errorView"
                    anchors.centerIn: parent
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

                ColumnLayout {
                    objectName: "mainView"
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 16
                    visible: !rollbackDialog.isLoading && rollbackDialog.rollbackAvailable
                             && rollbackDialog.errorMessage === ""

                    Column {
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            text: "Select version to switch to"
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.letterSpacing: 0.5
                            color: AppPalette.rollback.secondaryText
                        }

                        Flow {
                            id: pillRow
                            objectName: "pillRow"
                            width: parent.width
                            spacing: 8

                            Repeater {
                                id: versionPillRepeater
                                objectName: "versionPillRepeater"
                                model: rollbackDialog.pillVersions

                                delegate: RollbackVersionPill {
                                    required property string modelData

                                    version: modelData
                                    isCurrent: modelData === rollbackDialog.currentVersion
                                    isSelected: modelData === rollbackDialog.selectedVersion
                                    interactive: !rollbackDialog.isPreparing
                                    onChosen: {
                                        rollbackDialog.selectedVersion = version
                                        rollbackDialog.updateSelectedVersionDetails()
                                    }
                                }
                            }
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
                        prepared: rollbackDialog.pendingReboot && !rollbackDialog.isPreparing
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                }
            }

            Rectangle {
                id: footer
                objectName: "footer"
                width: parent.width
                height: 72
                color: AppPalette.rollback.surface
                radius: 12

                Rectangle {
                    anchors.top: parent.top
                    width: parent.width
                    height: 12
                    color: parent.color
                }
                Rectangle {
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: AppPalette.rollback.border
                }

                Row {
                    id: footerRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    Rectangle {
                        objectName: "cancelButton"
                        width: actionButton.visible ? (footerRow.width - footerRow.spacing) / 2
                                                    : footerRow.width
                        height: 44
                        radius: 8
                        color: cancelMouseArea.containsMouse ? AppPalette.rollback.buttonHover
                                                             : AppPalette.rollback.border
                        opacity: rollbackDialog.isPreparing ? 0.5 : 1

                        Text {
                            objectName: "cancelLabel"
                            anchors.centerIn: parent
                            text: rollbackDialog.isPreparing ? "Preparing..."
                                : rollbackDialog.rollbackAvailable ? "Cancel" : "Close"
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: AppPalette.white
                        }
                        MouseArea {
                            id: cancelMouseArea
                            objectName: "cancelMouseArea"
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: !rollbackDialog.isPreparing
                            cursorShape: rollbackDialog.isPreparing ? Qt.BusyCursor
                                                                    : Qt.PointingHandCursor
                            onClicked: rollbackDialog.finish()
                        }
                    }

                    Rectangle {
                        id: actionButton
                        objectName: "actionButton"

                        property bool isDisabled: rollbackDialog.isPreparing

                        width: (footerRow.width - footerRow.spacing) / 2
                        height: 44
                        radius: 8
                        visible: rollbackDialog.rollbackAvailable
                        color: isDisabled ? AppPalette.rollback.muted
                             : actionMouseArea.containsMouse ? AppPalette.rollback.accentHover
                             : AppPalette.rollback.accent

                        Row {
                            anchors.centerIn: parent
                            spacing: 8

                            BusyIndicator {
                                objectName: "actionBusy"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                visible: rollbackDialog.isPreparing
                                running: rollbackDialog.isPreparing
                                palette.dark: AppPalette.white
                            }
                            Text {
                                objectName: "actionLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: rollbackDialog.isPreparing ? "Preparing..."
                                    : rollbackDialog.pendingReboot ? "Restart Now"
                                    : "Switch Version"
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.bold: true
                                color: actionButton.isDisabled ? AppPalette.rollback.badgeText
                                                               : AppPalette.white
                            }
                        }
                        MouseArea {
                            id: actionMouseArea
                            objectName: "actionMouseArea"
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: !actionButton.isDisabled
                            cursorShape: actionButton.isDisabled ? Qt.ArrowCursor
                                                                 : Qt.PointingHandCursor
                            onClicked: {
                                if (rollbackDialog.pendingReboot)
                                    rollbackDialog.handleReboot()
                                else
                                    rollbackDialog.handlePrepareRollback()
                            }
                        }
                    }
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
