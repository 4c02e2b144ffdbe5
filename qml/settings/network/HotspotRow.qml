import QtQuick
import QtQuick.Layouts
import VexaroTools

// "HotSpot On:": the Wi-Fi the device runs its hotspot on, shown while it has
// a dongle. While a change runs neither radio shows checked.
RowLayout {
    id: row

    required property NetworkFamily network

    readonly property bool changing: network.hotspotUpdateInProgress

    visible: network.hasWifiDongle
    spacing: 12

    RowLabel { text: "HotSpot On:" }

    Row {
        Layout.fillWidth: true
        spacing: 20

        PageRadio {
            objectName: "internalWifiRadio"
            text: "Internal WiFi"
            checked: row.network.useInternalWifi && !row.changing
            enabled: !row.changing
            onClicked: {
                if (!row.changing && !row.network.useInternalWifi)
                    row.network.updateHotspotInterface(true)
            }
        }

        PageRadio {
            objectName: "externalWifiRadio"
            text: "External WiFi"
            checked: !row.network.useInternalWifi && !row.changing
            enabled: !row.changing && row.network.hasWifiDongle
            onClicked: {
                if (!row.changing && row.network.useInternalWifi)
                    row.network.updateHotspotInterface(false)
            }
        }
    }
}
