import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import VexaroTools

ApplicationWindow {
    id: mainWindow

    property bool showSettings: false
    property int selectedDeviceIndex: -1
    property var deviceDiscoveryObject: deviceDiscovery
    // Null until the page has been built, in the moments after the first
    // frame.
    readonly property Item settingsPage: settingsPageLoader.item as Item

    readonly property string selectedDeviceHostname:
        _selectedRow ? _selectedRow.hostname || "Unknown Hostname" : "No Device Selected"
    readonly property string selectedDeviceVersion:
        _selectedRow && _selectedRow.version || "1.9.0"
    readonly property string selectedDeviceModel: _selectedRow && _selectedRow.model || "N/A"
    readonly property string selectedDeviceIpAddress:
        _selectedRow && _selectedRow.ipAddress || ""

    // What the window shows of the model: the selected row's values (null
    // without a valid selection) and whether the table's current row is the
    // local device. Model reads are calls, which bindings cannot watch, so
    // these are read again wherever the model or the rows change.
    property var _selectedRow: null
    property bool _currentRowIsLocal: false

    // The page's `releaseType` is the selected device's channel once that
    // device has answered, and "stable" until then: the page forgets what it
    // read from a device when it turns to another.
    readonly property bool _selectedDeviceOnBeta: _internal.page !== null
        && _internal.page.releaseType === "beta"

    function _modelValue(row, role) {
        const manager = deviceDiscoveryObject
        const value = manager ? manager.data(manager.index(row, 0), role) : undefined
        return value ? String(value) : ""
    }

    function _readRows() {
        const manager = deviceDiscoveryObject
        const count = manager ? manager.deviceCount : 0
        const row = selectedDeviceIndex
        _selectedRow = row !== -1 && row < count ? {
            hostname: _modelValue(row, DeviceDiscovery.HostnameRole),
            version: _modelValue(row, DeviceDiscovery.VersionRole),
            model: _modelValue(row, DeviceDiscovery.ModelRole),
            ipAddress: _modelValue(row, DeviceDiscovery.IpAddressRole)
        } : null
        const current = deviceTable.currentIndex
        _currentRowIsLocal = current >= 0 && current < count
                             && Boolean(manager.data(manager.index(current, 0),
                                                     DeviceDiscovery.IsLocalRole))
    }

    Component.onCompleted: _readRows()
    onSelectedDeviceIndexChanged: _readRows()
    onDeviceDiscoveryObjectChanged: _readRows()

    function _leaveSettings() {
        showSettings = false
        selectedDeviceIndex = -1
    }

    width: 1200
    height: 800
    visible: true
    title: "Vexaro Tools"

    background: Rectangle {
        color: AppPalette.window.background
    }

    // The settings page is loaded once the window's first frame is out.
    onFrameSwapped: {
        if (settingsPageLoader.status === Loader.Null)
            settingsPageLoader.setSource(Qt.resolvedUrl("SettingsPage.qml"), {
                objectName: "settingsPage",
                visible: false,
                deviceDiscovery: mainWindow.deviceDiscoveryObject,
                deviceIndex: mainWindow.selectedDeviceIndex
            })
    }

    Material.theme: AppPalette.dark ? Material.Dark : Material.Light
    Material.primary: AppPalette.window.accent
    Material.accent: AppPalette.window.accent

    QtObject {
        id: _internal
        readonly property bool isScanning: mainWindow.deviceDiscoveryObject
                                           ? mainWindow.deviceDiscoveryObject.isScanning : false
        // The page as what it is: its type is not named in this document,
        // which would load the page's documents before the first frame.
        readonly property var page: mainWindow.settingsPage
        readonly property bool anyOperationInProgress: page !== null
            && (page.softwareUpdateCheckInProgress || page.softwareUpdateInProgress
                || page.networkResetInProgress || page.halvaneResetInProgress
                || page.factoryResetInProgress || page.rebootInProgress || page.shutdownInProgress)
    }

    Connections {
        target: mainWindow.deviceDiscoveryObject
        ignoreUnknownSignals: true

        function onDataChanged() {
            mainWindow._readRows()
        }

        function onDeviceCountChanged() {
            mainWindow._readRows()
            if (mainWindow.selectedDeviceIndex >= mainWindow.deviceDiscoveryObject.deviceCount) {
                mainWindow.selectedDeviceIndex = -1
                mainWindow.showSettings = false
            }
        }
    }

    header: Rectangle {
        implicitHeight: 80
        color: AppPalette.window.header
        // The header turns into the page's as the page opens or closes: its
        // buttons change what they do under the pointer.
        ClickGate.shown: mainWindow.showSettings

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: AppPalette.window.border
        }

        RowLayout {
            id: headerRow
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 15

            Rectangle {
                id: headerIcon
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 8
                color: AppPalette.window.accent

                Text {
                    anchors.centerIn: parent
                    text: mainWindow.showSettings ? "🔧" : "🔭"
                    font.pixelSize: 24
                }
            }

            Row {
                objectName: "listTitle"
                visible: !mainWindow.showSettings
                spacing: 8

                Text {
                    id: appTitle
                    text: "Vexaro Tools"
                    font.pixelSize: 24
                    font.weight: Font.DemiBold
                    color: AppPalette.window.text
                }
                Text {
                    anchors.bottom: appTitle.bottom
                    text: "v" + appVersion
                    font.pixelSize: 14
                    color: AppPalette.window.text
                    opacity: 0.7
                }
            }

            // Takes the width the buttons leave, and no more than it needs: a
            // long host name or model elides instead of pushing "Home" out of
            // the window.
            ColumnLayout {
                objectName: "settingsTitle"
                visible: mainWindow.showSettings
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                spacing: 4

                Text {
                    objectName: "settingsTitleText"
                    Layout.fillWidth: true
                    text: mainWindow.selectedDeviceIndex !== -1
                          ? "Vexaro Tools - "
                            + DeviceText.oneLine(mainWindow.selectedDeviceHostname)
                          : "Vexaro Tools - No Device Selected"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: AppPalette.window.title
                }

                RowLayout {
                    id: detailsRow
                    visible: mainWindow.selectedDeviceIndex !== -1
                    Layout.fillWidth: true
                    spacing: 8

                    // The channel and the address keep whole where the
                    // header leaves the title room for them beside the
                    // label and the shortest version pill; where it does
                    // not, as in a narrow window with a wide font, they give
                    // way with the model, so that the buttons stay in the
                    // window.
                    readonly property bool roomForWholeDetails:
                        headerRow.width - headerIcon.width - updateButton.implicitWidth
                        - homeButton.implicitWidth - 4 * headerRow.spacing
                        >= osLabel.implicitWidth + 24 + channelDetail.implicitWidth
                           + addressDetail.implicitWidth + 4 * spacing

                    Text {
                        id: osLabel
                        text: "Vexaro OS:"
                        font.pixelSize: 14
                        color: AppPalette.window.text
                        opacity: 0.9
                    }

                    // The version and the model come from the device: they
                    // are the parts of the row that give way.
                    Rectangle {
                        objectName: "versionPill"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 24
                        Layout.preferredWidth: Math.ceil(versionText.implicitWidth) + 16
                        Layout.maximumWidth: Layout.preferredWidth
                        Layout.preferredHeight: 24
                        radius: 12
                        color: versionMouseArea.containsMouse ? AppPalette.window.accentWashHover
                                                               : AppPalette.window.accentWash

                        Text {
                            id: versionText
                            objectName: "versionText"
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 16)
                            text: "v" + DeviceText.oneLine(mainWindow.selectedDeviceVersion)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: AppPalette.window.accent
                        }

                        MouseArea {
                            id: versionMouseArea
                            objectName: "versionMouseArea"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                if (_internal.page)
                                    _internal.page.openRollbackDialog()
                            }

                            ToolTip.visible: containsMouse
                            ToolTip.delay: 500
                            ToolTip.text: "Click to rollback to previous version"
                        }
                    }

                    DetailText {
                        id: channelDetail
                        objectName: "channelDetail"
                        keptWhole: detailsRow.roomForWholeDetails
                        text: mainWindow._selectedDeviceOnBeta ? "Channel: Beta" : "Channel: Stable"
                    }
                    DetailText {
                        objectName: "modelDetail"
                        text: "Model: " + DeviceText.oneLine(mainWindow.selectedDeviceModel)
                    }
                    DetailText {
                        id: addressDetail
                        objectName: "addressDetail"
                        keptWhole: detailsRow.roomForWholeDetails
                        visible: mainWindow.selectedDeviceIpAddress !== ""
                        text: "IP: " + mainWindow.selectedDeviceIpAddress
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            CustomButton {
                id: updateButton
                objectName: "softwareUpdateButton"
                visible: mainWindow.showSettings
                text: _internal.page && _internal.page.softwareUpdateCheckInProgress
                      ? "⏳ Checking..." : "📱 Software Updater"
                backgroundColor: "transparent"
                textColor: AppPalette.window.text
                borderColor: AppPalette.window.border
                enabled: !_internal.anyOperationInProgress
                onClicked: {
                    if (!mainWindow.deviceDiscoveryObject || mainWindow.selectedDeviceIndex < 0
                            || !mainWindow.settingsPage)
                        return
                    mainWindow.settingsPage.softwareUpdateCheckInProgress = true
                    mainWindow.deviceDiscoveryObject.checkForSoftwareUpdates(
                        mainWindow.selectedDeviceIndex)
                }
            }

            CustomButton {
                id: homeButton
                objectName: "homeThemeButton"
                text: mainWindow.showSettings ? "Home"
                    : AppPalette.theme.isAutoTheme ? "🔄 Auto"
                    : AppPalette.theme.isDarkTheme ? "☀️ Light"
                    : "🌙 Dark"
                backgroundColor: AppPalette.window.surface
                textColor: AppPalette.window.text
                borderColor: AppPalette.window.border
                onClicked: {
                    if (mainWindow.showSettings)
                        mainWindow._leaveSettings()
                    else
                        AppPalette.theme.toggleTheme()
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.window.background

        ColumnLayout {
            id: listContent
            objectName: "listContent"
            anchors.fill: parent
            anchors.margins: 30
            spacing: 20
            // Under the settings page the list's controls must be out of
            // reach: Tab would otherwise move to them, and Space on a hidden
            // "Remove Selected" would remove the device whose page is open.
            visible: !mainWindow.showSettings
            // As the page closes (the page's device is still the selected
            // one), the keys go back to the "Settings" of its row, drawn as
            // Tab draws them, rather than stay on the hidden page; only now,
            // when the row shows again and can take them. Not to what had the
            // keys as the page opened: pressing "Settings" makes its row the
            // current one, and the list then gives the keys to the bare row.
            onVisibleChanged: {
                if (visible)
                    deviceTable.giveKeysToRow(mainWindow.selectedDeviceIndex)
            }

            StatusBar {
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                manager: mainWindow.deviceDiscoveryObject
            }

            // The bar keeps its place while hidden, so nothing below it moves
            // when a scan starts or ends.
            ScanBar {
                Layout.fillWidth: true
                Layout.preferredHeight: 4
                scanning: _internal.isScanning
                windowWidth: mainWindow.width
                windowLeft: listContent.x
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                CustomButton {
                    id: scanButton
                    objectName: "scanButton"
                    text: _internal.isScanning ? "Stop Scan" : "Rescan Network"
                    // One width for both labels, so the buttons beside it stay
                    // under the pointer when a scan starts or ends.
                    Layout.preferredWidth: Math.ceil(Math.max(rescanLabel.advanceWidth,
                                                              stopLabel.advanceWidth))
                                           + leftPadding + rightPadding
                    onClicked: {
                        const manager = mainWindow.deviceDiscoveryObject
                        if (!manager)
                            return
                        if (_internal.isScanning)
                            manager.stopDiscovery()
                        else
                            manager.startDiscovery()
                    }

                    TextMetrics {
                        id: rescanLabel
                        font: scanButton.font
                        text: "Rescan Network"
                    }
                    TextMetrics {
                        id: stopLabel
                        font: scanButton.font
                        text: "Stop Scan"
                    }
                }

                CustomButton {
                    id: addManuallyButton
                    objectName: "addButton"
                    text: "➕ Add Manually"
                    onClicked: {
                        addDeviceDialog.deviceDiscovery = mainWindow.deviceDiscoveryObject
                        addDeviceDialog.open()
                    }
                }

                Item {
                    Layout.fillWidth: true
                }

                CustomButton {
                    objectName: "refreshButton"
                    text: "Refresh Info"
                    backgroundColor: "transparent"
                    textColor: AppPalette.window.accent
                    borderColor: AppPalette.window.accent
                    enabled: deviceTable.currentIndex >= 0
                    // Only on a row the user sees: an unseen current row is
                    // brought into view first.
                    onClicked: {
                        const row = deviceTable.currentIndex
                        if (row >= 0 && deviceTable.showsRow(row))
                            mainWindow.deviceDiscoveryObject.refreshDevice(row)
                    }
                }

                CustomButton {
                    objectName: "removeButton"
                    text: "Remove Selected"
                    backgroundColor: AppPalette.danger
                    enabled: deviceTable.currentIndex >= 0 && !mainWindow._currentRowIsLocal
                    // Only a row the user sees: an unseen current row is
                    // brought into view first. After a removal no row is
                    // current, or the list would make the next one current
                    // by itself, and the next press would remove a row the
                    // user never chose.
                    onClicked: {
                        const row = deviceTable.currentIndex
                        if (row < 0 || !deviceTable.showsRow(row))
                            return
                        mainWindow.deviceDiscoveryObject.removeDevice(row)
                        deviceTable.currentIndex = -1
                        if (mainWindow.selectedDeviceIndex === row) {
                            mainWindow.selectedDeviceIndex = -1
                            mainWindow.showSettings = false
                        } else if (mainWindow.selectedDeviceIndex > row) {
                            mainWindow.selectedDeviceIndex--
                        }
                    }
                }
            }

            DeviceTable {
                id: deviceTable
                objectName: "deviceTable"
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: mainWindow.deviceDiscoveryObject
                onCurrentIndexChanged: mainWindow._readRows()
                onDeviceSettingsRequested: index => {
                    if (index < 0 || index >= mainWindow.deviceDiscoveryObject.deviceCount)
                        return
                    mainWindow.selectedDeviceIndex = index
                    mainWindow.showSettings = true
                }
            }
        }

        // The page starts hidden, and with the pages it opens it is most of
        // the module: loaded before the first frame it would hold that frame
        // back, and built at once after it, it would freeze the window for as
        // long. So it is loaded (by URL, so that its documents are read only
        // then) and built in pieces between frames. Asked for before it is
        // whole, it is finished at once.
        Loader {
            id: settingsPageLoader
            objectName: "settingsPageLoader"
            anchors.fill: parent
            asynchronous: !mainWindow.showSettings
        }

        Binding {
            target: settingsPageLoader.item
            property: "deviceDiscovery"
            value: mainWindow.deviceDiscoveryObject
        }
        Binding {
            target: settingsPageLoader.item
            property: "deviceIndex"
            value: mainWindow.selectedDeviceIndex
        }
        // A new page takes its bindings as it arrives, and the loader reports
        // it ready after that: shown only then, it asks for the selected
        // row's device.
        Binding {
            target: settingsPageLoader.item
            property: "visible"
            value: mainWindow.showSettings && settingsPageLoader.status === Loader.Ready
        }
        Connections {
            target: settingsPageLoader.item
            ignoreUnknownSignals: true

            function onClosed() {
                mainWindow._leaveSettings()
            }
        }
    }

    // The keys rest only on a control that shows, in the whole window.
    KeysKeeper {
        scope: mainWindow.contentItem
    }

    // The second click of a double click acts only where the first one did,
    // in the whole window.
    ClickGate {
        window: mainWindow
    }

    AddDeviceDialog {
        id: addDeviceDialog
        objectName: "addDeviceDialog"
        parent: Overlay.overlay
        // The dialog hands the keys back to the window undrawn.
        onClosed: ItemTree.giveKeysBack(addManuallyButton, null)
    }

    // A detail of the device: it gives way to the buttons, down to nothing,
    // unless kept whole.
    component DetailText: Text {
        property bool keptWhole: false

        Layout.fillWidth: true
        // Layouts place on whole pixels: a width rounded down would elide a
        // text that fits.
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.minimumWidth: keptWhole ? Layout.maximumWidth : 0
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 14
        color: AppPalette.window.detail
        opacity: 0.9
    }
}
