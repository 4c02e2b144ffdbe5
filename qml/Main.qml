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

    readonly property string selectedDeviceHostname:
        _selectedValue(DeviceDiscovery.HostnameRole, "Unknown Hostname", "No Device Selected",
                       _internal.modelRevision)
    readonly property string selectedDeviceVersion:
        _selectedValue(DeviceDiscovery.VersionRole, "1.9.0", "1.9.0", _internal.modelRevision)
    readonly property string selectedDeviceModel:
        _selectedValue(DeviceDiscovery.ModelRole, "N/A", "N/A", _internal.modelRevision)
    readonly property string selectedDeviceIpAddress:
        _selectedValue(DeviceDiscovery.IpAddressRole, "", "", _internal.modelRevision)

    // Model reads are calls, which bindings cannot watch; the revision is
    // bumped on every change the model reports, so the bindings that pass it
    // are worked out again.
    function _selectedValue(role, emptyFallback, noSelectionFallback, revision) {
        const manager = deviceDiscoveryObject
        if (!manager || selectedDeviceIndex === -1 || selectedDeviceIndex >= manager.deviceCount)
            return noSelectionFallback
        const value = manager.data(manager.index(selectedDeviceIndex, 0), role)
        return value ? String(value) : emptyFallback
    }

    function _rowIsLocal(row, revision) {
        const manager = deviceDiscoveryObject
        if (!manager || row < 0)
            return false
        return manager.data(manager.index(row, 0), DeviceDiscovery.IsLocalRole) ? true : false
    }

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

    Material.theme: AppPalette.dark ? Material.Dark : Material.Light
    Material.primary: AppPalette.window.accent
    Material.accent: AppPalette.window.accent

    QtObject {
        id: _internal
        property int modelRevision: 0
        readonly property bool isScanning: mainWindow.deviceDiscoveryObject
                                           ? mainWindow.deviceDiscoveryObject.isScanning : false
        readonly property bool anyOperationInProgress: settingsPage.softwareUpdateCheckInProgress
            || settingsPage.softwareUpdateInProgress || settingsPage.networkResetInProgress
            || settingsPage.halvaneResetInProgress || settingsPage.factoryResetInProgress
            || settingsPage.rebootInProgress || settingsPage.shutdownInProgress
    }

    Connections {
        target: mainWindow.deviceDiscoveryObject
        ignoreUnknownSignals: true

        function onDataChanged() {
            _internal.modelRevision++
        }

        function onDeviceCountChanged() {
            _internal.modelRevision++
            if (mainWindow.selectedDeviceIndex >= mainWindow.deviceDiscoveryObject.deviceCount) {
                mainWindow.selectedDeviceIndex = -1
                mainWindow.showSettings = false
            }
        }
    }

    header: Rectangle {
        implicitHeight: 80
        color: AppPalette.window.header

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: AppPalette.window.border
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 15

            Rectangle {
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

            Column {
                objectName: "settingsTitle"
                visible: mainWindow.showSettings
                spacing: 4

                Text {
                    objectName: "settingsTitleText"
                    text: mainWindow.selectedDeviceIndex !== -1
                          ? "Vexaro Tools - " + mainWindow.selectedDeviceHostname
                          : "Vexaro Tools - No Device Selected"
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: AppPalette.window.title
                }

                Row {
                    visible: mainWindow.selectedDeviceIndex !== -1
                    spacing: 8

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Vexaro OS:"
                        font.pixelSize: 14
                        color: AppPalette.window.text
                        opacity: 0.9
                    }

                    Rectangle {
                        objectName: "versionPill"
                        width: versionText.implicitWidth + 16
                        height: 24
                        radius: 12
                        color: versionMouseArea.containsMouse ? AppPalette.window.accentWashHover
                                                               : AppPalette.window.accentWash

                        Text {
                            id: versionText
                            objectName: "versionText"
                            anchors.centerIn: parent
                            text: "v" + mainWindow.selectedDeviceVersion
                            textFormat: Text.PlainText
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
                            onClicked: settingsPage.openRollbackDialog()

                            ToolTip.visible: containsMouse
                            ToolTip.delay: 500
                            ToolTip.text: "Click to rollback to previous version"
                        }
                    }

                    DetailText {
                        text: "Channel: Stable"
                    }
                    DetailText {
                        objectName: "modelDetail"
                        text: "Model: " + mainWindow.selectedDeviceModel
                    }
                    DetailText {
                        objectName: "addressDetail"
                        visible: mainWindow.selectedDeviceIpAddress !== ""
                        text: "IP: " + mainWindow.selectedDeviceIpAddress
                    }
                }
            }

            Item {
                Layout.fillWidth: true
            }

            CustomButton {
                objectName: "softwareUpdateButton"
                visible: mainWindow.showSettings
                text: settingsPage.softwareUpdateCheckInProgress ? "⏳ Checking..."
                                                                 : "📱 Software Updater"
                backgroundColor: "transparent"
                textColor: AppPalette.window.text
                borderColor: AppPalette.window.border
                enabled: !_internal.anyOperationInProgress
                onClicked: {
                    if (!mainWindow.deviceDiscoveryObject || mainWindow.selectedDeviceIndex < 0)
                        return
                    settingsPage.softwareUpdateCheckInProgress = true
                    mainWindow.deviceDiscoveryObject.checkForSoftwareUpdates(
                        mainWindow.selectedDeviceIndex)
                }
            }

            CustomButton {
                objectName: "homeThemeButton"
                text: mainWindow.showSettings ? "Home"
                    : themeManager.isAutoTheme ? "🔄 Auto"
                    : themeManager.isDarkTheme ? "☀️ Light"
                    : "🌙 Dark"
                backgroundColor: AppPalette.window.surface
                textColor: AppPalette.window.text
                borderColor: AppPalette.window.border
                onClicked: {
                    if (mainWindow.showSettings)
                        mainWindow._leaveSettings()
                    else
                        themeManager.toggleTheme()
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.window.background

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 30
            spacing: 20

            Rectangle {
                objectName: "statusBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                color: AppPalette.window.surface
                radius: 8
                border.width: 1
                border.color: AppPalette.window.border

                Rectangle {
                    width: 4
                    height: parent.height
                    radius: 2
                    color: AppPalette.window.accent
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 16

                    Text {
                        objectName: "statusLine"
                        Layout.fillWidth: true
                        text: mainWindow.deviceDiscoveryObject
                              ? mainWindow.deviceDiscoveryObject.statusText : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        color: AppPalette.window.text
                    }

                    Rectangle {
                        Layout.preferredWidth: deviceCountText.implicitWidth + 20
                        Layout.preferredHeight: 28
                        radius: 14
                        color: AppPalette.window.accent

                        Text {
                            id: deviceCountText
                            objectName: "deviceCountText"
                            anchors.centerIn: parent
                            text: (mainWindow.deviceDiscoveryObject
                                   ? mainWindow.deviceDiscoveryObject.deviceCount : 0)
                                  + " devices found"
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: AppPalette.white
                        }
                    }
                }
            }

            Rectangle {
                objectName: "scanBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 4
                radius: 2
                color: AppPalette.window.border
                visible: _internal.isScanning

                Rectangle {
                    id: progressFill
                    objectName: "progressFill"
                    width: parent.width * 0.3
                    height: parent.height
                    radius: 2
                    color: AppPalette.window.accent

                    // The motion runs on two eased fractions rather than on
                    // x itself, so the fill follows the bar's and the
                    // window's widths as they are laid out and resized.
                    property real enterFraction: 0
                    property real leaveFraction: 0
                    x: leaveFraction > 0 ? leaveFraction * mainWindow.width
                                         : (enterFraction - 1) * width

                    SequentialAnimation {
                        running: _internal.isScanning
                        loops: Animation.Infinite
                        PropertyAction {
                            target: progressFill
                            property: "leaveFraction"
                            value: 0
                        }
                        NumberAnimation {
                            target: progressFill
                            property: "enterFraction"
                            from: 0
                            to: 1
                            duration: 1000
                            easing.type: Easing.InOutQuad
                        }
                        NumberAnimation {
                            target: progressFill
                            property: "leaveFraction"
                            from: 0
                            to: 1
                            duration: 1000
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                CustomButton {
                    objectName: "scanButton"
                    text: _internal.isScanning ? "Stop Scan" : "Rescan Network"
                    onClicked: {
                        if (mainWindow.deviceDiscoveryObject.isScanning)
                            mainWindow.deviceDiscoveryObject.stopDiscovery()
                        else
                            mainWindow.deviceDiscoveryObject.startDiscovery()
                    }
                }

                CustomButton {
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
                    onClicked: {
                        if (deviceTable.currentIndex >= 0)
                            mainWindow.deviceDiscoveryObject.refreshDevice(deviceTable.currentIndex)
                    }
                }

                CustomButton {
                    objectName: "removeButton"
                    text: "Remove Selected"
                    backgroundColor: AppPalette.danger
                    enabled: deviceTable.currentIndex >= 0
                             && !mainWindow._rowIsLocal(deviceTable.currentIndex,
                                                        _internal.modelRevision)
                    onClicked: {
                        const row = deviceTable.currentIndex
                        if (row < 0)
                            return
                        mainWindow.deviceDiscoveryObject.removeDevice(row)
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
                onDeviceSettingsRequested: index => {
                    if (index < 0 || index >= mainWindow.deviceDiscoveryObject.deviceCount)
                        return
                    mainWindow.selectedDeviceIndex = index
                    mainWindow.showSettings = true
                }
            }
        }

        SettingsPage {
            id: settingsPage
            objectName: "settingsPage"
            anchors.fill: parent
            visible: mainWindow.showSettings
            deviceDiscovery: mainWindow.deviceDiscoveryObject
            deviceIndex: mainWindow.selectedDeviceIndex
            onClosed: mainWindow._leaveSettings()
        }
    }

    AddDeviceDialog {
        id: addDeviceDialog
        objectName: "addDeviceDialog"
        parent: Overlay.overlay
    }

    component DetailText: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: AppPalette.window.detail
        opacity: 0.9
    }
}
