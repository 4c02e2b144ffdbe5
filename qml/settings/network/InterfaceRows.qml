pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The device's three interfaces, each with its address and its state dot;
// the Ethernet row carries the Auto/Direct choice.
ColumnLayout {
    id: rows

    required property NetworkFamily network

    // Each row follows the family's last list.
    readonly property var eth0: network.getInterfaceInfo("eth0")
    readonly property var eth0Alias: network.getInterfaceInfo("eth0:1")
    readonly property var wlan0: network.getInterfaceInfo("wlan0")
    readonly property var wlan1: network.getInterfaceInfo("wlan1")

    spacing: 16

    // The field falls back to eth0:1 when eth0 has no address; the dot only
    // when eth0 is not listed at all.
    InterfaceRow {
        objectName: "ethernetRow"
        label: "Ethernet IP:"
        address: rows.eth0.ip !== "" ? rows.eth0.ip : rows.eth0Alias.ip
        info: rows.eth0.available ? rows.eth0 : rows.eth0Alias

        Row {
            spacing: 20

            PageRadio {
                id: ethernetAutoRadio
                objectName: "ethernetAutoRadio"
                text: "Auto"
                checked: rows.network.ethernetChangePending ? !rows.network.ethernetModeDesiredDirect
                                                            : !rows.network.ethernetModeDirect
                enabled: rows.network.ethernetRadiosEnabled
                onClicked: rows.network.chooseEthernetAuto()
            }

            PageRadio {
                objectName: "ethernetDirectRadio"
                text: "Direct"
                checked: !ethernetAutoRadio.checked
                enabled: rows.network.ethernetRadiosEnabled
                onClicked: rows.network.chooseEthernetDirect()
            }
        }
    }

    InterfaceRow {
        objectName: "internalWifiRow"
        label: "Internal WiFi IP:"
        address: rows.wlan0.ip
        info: rows.wlan0
    }

    InterfaceRow {
        objectName: "wifiDongleRow"
        label: "WiFi Dongle IP:"
        address: rows.wlan1.ip
        info: rows.wlan1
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
            font.family: Fonts.monospace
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
