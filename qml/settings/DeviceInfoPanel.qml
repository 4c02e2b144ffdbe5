import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// "⚙ DEVICE INFORMATION": the device's host name, its network interfaces
// with the direct-Ethernet choice, the hotspot choice, then the pictures
// directory, the release channel and remote support. The state and the flows
// live on the page root; the rows only show them and pass clicks on.
Rectangle {
    id: panel

    // The settings page root.
    required property Item page

    property alias hostnameField: hostnameField

    readonly property string monospaceFamily: Fonts.monospace

    // Each interface row follows the page's last list.
    readonly property var eth0: page.getInterfaceInfo("eth0")
    readonly property var eth0Alias: page.getInterfaceInfo("eth0:1")
    readonly property var wlan0: page.getInterfaceInfo("wlan0")
    readonly property var wlan1: page.getInterfaceInfo("wlan1")

    implicitHeight: content.implicitHeight + 2 * content.anchors.margins
    color: AppPalette.page.panel
    radius: 12
    border.width: 1
    border.color: AppPalette.page.border

    // The field shows the name of the page's device, read when the page
    // turns to a device (not when that device's data changes later), and
    // also after an edit or a failed rename has written into it. An edit left
    // open goes on from the new device's name, so that neither its cancel
    // nor a failed rename ever puts one device's name on another.
    function showDeviceHostname() {
        hostnameField.text = page.getHostnameText()
        if (page.hostnameEditing)
            page.originalHostname = hostnameField.text
    }

    Component.onCompleted: showDeviceHostname()

    Connections {
        target: panel.page
        function onDeviceDiscoveryChanged() { panel.showDeviceHostname() }
        function onDeviceIndexChanged() { panel.showDeviceHostname() }
        function onDeviceAddressChanged() { panel.showDeviceHostname() }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            text: "⚙ DEVICE INFORMATION"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: AppPalette.page.text
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            RowLabel { text: "Host Name:" }

            TextField {
                id: hostnameField
                objectName: "hostnameField"
                readonly property bool editing: panel.page.hostnameEditing
                Layout.fillWidth: true
                enabled: editing && !panel.page.hostnameUpdateInProgress
                selectByMouse: true
                font.family: panel.monospaceFamily
                font.pixelSize: 14
                color: editing ? themeManager.textColor : AppPalette.page.fieldText
                background: Rectangle {
                    radius: 6
                    border.width: 2
                    border.color: hostnameField.editing ? AppPalette.page.blue
                                                        : themeManager.borderColor
                    color: hostnameField.editing ? AppPalette.page.fieldEditing
                                                 : AppPalette.page.field
                }
                Keys.onReturnPressed: panel.page.handleHostnameSave()
                Keys.onEnterPressed: panel.page.handleHostnameSave()
                Keys.onEscapePressed: panel.page.cancelHostnameEdit()
            }

            PageButton {
                objectName: "hostnameButton"
                font.pixelSize: 12
                text: panel.page.hostnameUpdateInProgress ? "⏳"
                                                          : panel.page.hostnameEditing ? "Save"
                                                                                       : "Modify"
                enabled: !panel.page.hostnameUpdateInProgress
                greyWhenDisabled: true
                backgroundColor: panel.page.hostnameEditing ? AppPalette.page.green
                                                            : AppPalette.page.blue
                onClicked: {
                    if (panel.page.hostnameEditing)
                        panel.page.handleHostnameSave()
                    else
                        panel.page.startHostnameEdit()
                }
            }

            PageButton {
                objectName: "hostnameCancelButton"
                font.pixelSize: 12
                text: "❌"
                visible: panel.page.hostnameEditing && !panel.page.hostnameUpdateInProgress
                backgroundColor: AppPalette.page.red
                onClicked: panel.page.cancelHostnameEdit()
            }
        }

        Text {
            Layout.topMargin: 10
            text: "◉ NETWORK INTERFACES"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppPalette.page.text
        }

        // The field falls back to eth0:1 when eth0 has no address; the dot
        // only when eth0 is not listed at all.
        InterfaceRow {
            objectName: "ethernetRow"
            label: "Ethernet IP:"
            address: panel.eth0.ip !== "" ? panel.eth0.ip : panel.eth0Alias.ip
            info: panel.eth0.available ? panel.eth0 : panel.eth0Alias

            Row {
                spacing: 20

                PageRadio {
                    id: ethernetAutoRadio
                    objectName: "ethernetAutoRadio"
                    text: "Auto"
                    checked: panel.page.ethernetChangePending ? !panel.page.ethernetModeDesiredDirect
                                                              : !panel.page.ethernetModeDirect
                    enabled: panel.page.ethernetRadiosEnabled
                    onClicked: panel.page.chooseEthernetAuto()
                }

                PageRadio {
                    id: ethernetDirectRadio
                    objectName: "ethernetDirectRadio"
                    text: "Direct"
                    checked: !ethernetAutoRadio.checked
                    enabled: panel.page.ethernetRadiosEnabled
                    onClicked: panel.page.chooseEthernetDirect()
                }
            }
        }

        InterfaceRow {
            objectName: "internalWifiRow"
            label: "Internal WiFi IP:"
            address: panel.wlan0.ip
            info: panel.wlan0
        }

        InterfaceRow {
            objectName: "wifiDongleRow"
            label: "WiFi Dongle IP:"
            address: panel.wlan1.ip
            info: panel.wlan1
        }

        RowLayout {
            objectName: "hotspotRow"
            Layout.fillWidth: true
            visible: panel.page.hasWifiDongle
            spacing: 12

            RowLabel { text: "HotSpot On:" }

            Row {
                Layout.fillWidth: true
                spacing: 20

                readonly property bool changing: panel.page.hotspotUpdateInProgress

                PageRadio {
                    id: internalWifiRadio
                    objectName: "internalWifiRadio"
                    text: "Internal WiFi"
                    checked: panel.page.useInternalWifi && !parent.changing
                    enabled: !parent.changing
                    onClicked: {
                        if (!parent.changing && !panel.page.useInternalWifi)
                            panel.page.updateHotspotInterface(true)
                    }
                }

                PageRadio {
                    id: externalWifiRadio
                    objectName: "externalWifiRadio"
                    text: "External WiFi"
                    checked: !panel.page.useInternalWifi && !parent.changing
                    enabled: !parent.changing && panel.page.hasWifiDongle
                    onClicked: {
                        if (!parent.changing && panel.page.useInternalWifi)
                            panel.page.updateHotspotInterface(false)
                    }
                }
            }
        }

        PicturesDirectoryBlock {
            objectName: "picturesDirectoryBlock"
            page: panel.page
            Layout.fillWidth: true
        }

        // The release channel, and 40 to its right remote support: the
        // channels take what they need, remote support with its ID box the
        // rest.
        RowLayout {
            Layout.fillWidth: true
            spacing: 40

            ReleaseChannelRow {
                objectName: "releaseChannelRow"
                page: panel.page
            }

            RemoteSupportRow {
                objectName: "remoteSupportRow"
                page: panel.page
                Layout.fillWidth: true
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    component RowLabel: Text {
        Layout.minimumWidth: 120
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppPalette.page.text
    }

    // One interface: its label, its address (read-only), whatever the row
    // adds (the default property), and its state dot.
    component InterfaceRow: RowLayout {
        id: row
        property string label
        property string address
        // Interface info of the interface that decides the dot.
        property var info
        default property alias extras: extrasHolder.data

        Layout.fillWidth: true
        spacing: 12

        RowLabel { text: row.label }

        TextField {
            objectName: "addressField"
            Layout.fillWidth: true
            text: row.address
            readOnly: true
            enabled: false
            activeFocusOnTab: false
            font.family: panel.monospaceFamily
            font.pixelSize: 14
            color: AppPalette.page.fieldText
            background: Rectangle {
                radius: 6
                border.width: 2
                border.color: AppPalette.page.border
                color: AppPalette.page.field
            }
        }

        Item {
            id: extrasHolder
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            visible: children.length > 0
        }

        Rectangle {
            objectName: "statusDot"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            radius: 8
            color: !row.info || !row.info.available ? AppPalette.page.neutral
                 : row.info.connected ? AppPalette.page.green : AppPalette.page.red
        }
    }
}
