pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// One device of the device table. It keeps a cache of the row's values and
// refreshes it on the model's dataChanged and, as a safety net for changes
// that arrive without one, from two polls.
Rectangle {
    id: row

    required property int index

    property bool isSelected: false
    property bool deviceIsOnline: false
    property string deviceStatus: "Unknown"
    property string deviceVersion: "Unknown"
    property string deviceHostname: ""
    property var secondaryIpsData: []
    property bool isEthernetActive: false
    property bool isHotspotActive: false
    property bool isWifiStationActive: false
    // The table picks the family once for all its rows.
    property string addressFontFamily: "monospace"

    signal clicked()
    signal settingsRequested()

    // Device text on one line; the model keeps the device's exact value.
    function oneLine(text) {
        return DeviceText.oneLine(text)
    }

    function _model() {
        const view = row.ListView.view
        return view && view.model ? view.model : null
    }

    function _modelValue(role) {
        const model = _model()
        return model ? model.data(model.index(row.index, 0), role) : undefined
    }

    function getDeviceData(role) {
        const value = _modelValue(role)
        return value ? value : ""
    }

    function getDeviceBoolData(role) {
        return _modelValue(role) ? true : false
    }

    // Lists reach QML as arrays or as array-like sequences; anything else
    // holds no address.
    function _toArray(value) {
        if (Array.isArray(value))
            return value
        const copy = []
        if (value && typeof value === "object" && typeof value.length === "number") {
            for (let i = 0; i < value.length; ++i)
                copy.push(value[i])
        }
        return copy
    }

    // Equal as the lists' JSON texts would be (the addresses are texts),
    // without building the texts or copying the list: the poll runs twice a
    // second in every row.
    function _sameList(value, list) {
        const isList = value && typeof value === "object" && typeof value.length === "number"
        const length = isList ? value.length : 0
        if (length !== list.length)
            return false
        for (let i = 0; i < length; ++i) {
            if (value[i] !== list[i])
                return false
        }
        return true
    }

    function updateAllProperties() {
        const model = _model()
        if (!model) {
            deviceIsOnline = false
            deviceStatus = ""
            deviceVersion = ""
            deviceHostname = ""
            return
        }
        const index = model.index(row.index, 0)
        deviceIsOnline = model.data(index, 261) ? true : false
        deviceStatus = model.data(index, 263) || ""
        deviceVersion = model.data(index, 259) || ""
        deviceHostname = model.data(index, 258) || ""
    }

    function updateSecondaryIps() {
        if (!row.ListView.view || !row.ListView.view.model)
            return
        const value = getDeviceData(264)
        secondaryIpsData = value ? _toArray(value) : []
    }

    function updateNetworkStatus() {
        let ethernet = false
        let hotspot = false
        let wifiStation = false
        const classify = address => {
            if (address === "192.168.100.1")
                ethernet = true
            else if (address === "10.250.250.1")
                hotspot = true
            else if (address.startsWith("192.168.") || address.startsWith("172.16.")
                     || address.startsWith("10."))
                wifiStation = true
        }
        const primary = String(getDeviceData(257))
        if (primary !== "" && primary !== "Unknown")
            classify(primary)
        for (const address of secondaryIpsData)
            classify(String(address))
        isEthernetActive = ethernet
        isHotspotActive = hotspot
        isWifiStationActive = wifiStation
    }

    function _refresh() {
        updateAllProperties()
        updateSecondaryIps()
        updateNetworkStatus()
    }

    Component.onCompleted: _refresh()

    Connections {
        target: row.ListView.view ? row.ListView.view.model : null
        ignoreUnknownSignals: true
        function onDataChanged(topLeft, bottomRight, roles) {
            if (row.index >= topLeft.row && row.index <= bottomRight.row)
                row._refresh()
        }
    }

    // The two polls. The list view of the table ticks them for all its rows
    // at once (pollSecondaryIps every 500 ms, pollStatus every 2 s): one
    // timer per row would wake the event loop dozens of times a second.
    function pollSecondaryIps() {
        const value = getDeviceData(264)
        if (!_sameList(value, secondaryIpsData)) {
            secondaryIpsData = _toArray(value)
            updateNetworkStatus()
        }
    }

    function pollStatus() {
        const model = _model()
        if (!model)
            return
        const index = model.index(row.index, 0)
        const online = model.data(index, 261) ? true : false
        const status = model.data(index, 263) || ""
        const version = model.data(index, 259) || ""
        if (online !== deviceIsOnline || status !== deviceStatus) {
            console.debug("Polling detected status change for index", row.index, "from",
                          deviceIsOnline, "to", online)
            updateAllProperties()
        }
        if (version !== "" && version !== "Unknown")
            updateAllProperties()
    }

    Connections {
        target: row.ListView.view
        ignoreUnknownSignals: true
        function onSecondaryIpsPollTick() {
            row.pollSecondaryIps()
        }
        function onStatusPollTick() {
            row.pollStatus()
        }
    }

    implicitHeight: Math.max(60, addressCell.implicitHeight + 20)
    height: implicitHeight
    color: isSelected ? AppPalette.window.rowSelected
         : rowArea.containsMouse ? AppPalette.window.rowHover
         : "transparent"

    MouseArea {
        id: rowArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }

    Rectangle {
        objectName: "selectionStrip"
        width: 4
        height: parent.height
        color: AppPalette.window.accent
        visible: row.isSelected
    }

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
        spacing: 0

        Item {
            Layout.preferredWidth: 100
            Layout.fillHeight: true

            Rectangle {
                objectName: "statusBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: statusLabel.implicitWidth + 12
                height: 24
                radius: 12
                color: row.deviceIsOnline ? AppPalette.online : AppPalette.danger

                Text {
                    id: statusLabel
                    anchors.centerIn: parent
                    text: row.deviceStatus
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.bold: true
                    color: AppPalette.white
                }
            }
        }

        Item {
            id: addressCell
            Layout.preferredWidth: 180
            Layout.fillHeight: true
            implicitHeight: addressRow.implicitHeight

            Row {
                id: addressRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5

                Column {
                    spacing: 2

                    AddressPill {
                        objectName: "primaryAddress"
                        text: {
                            const address = row.getDeviceData(257)
                            return address ? address : "Unknown"
                        }
                    }

                    Repeater {
                        model: row.secondaryIpsData
                        delegate: AddressPill {
                            required property var modelData
                            objectName: "secondaryAddress"
                            text: String(modelData)
                        }
                    }
                }

                Column {
                    spacing: 2

                    NetworkIcon {
                        objectName: "ethernetIcon"
                        glyph: "🔌"
                        visible: row.isEthernetActive
                    }
                    NetworkIcon {
                        objectName: "hotspotIcon"
                        glyph: "🛜"
                        glyphColor: AppPalette.window.accent
                        visible: row.isHotspotActive
                    }
                    NetworkIcon {
                        objectName: "wifiIcon"
                        glyph: "📶"
                        visible: row.isWifiStationActive && !row.isHotspotActive
                    }
                }
            }
        }

        Text {
            objectName: "hostnameText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: row.deviceHostname !== "" ? row.oneLine(row.deviceHostname) : "Unknown"
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 14
            color: AppPalette.window.text
        }

        Text {
            objectName: "versionText"
            Layout.preferredWidth: 120
            Layout.alignment: Qt.AlignVCenter
            text: row.deviceVersion !== "" ? row.oneLine(row.deviceVersion) : "Unknown"
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font.pixelSize: 14
            color: AppPalette.window.text
        }

        Item {
            Layout.preferredWidth: 120
            Layout.fillHeight: true

            Row {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 8

                Text {
                    objectName: "modelText"
                    width: Math.min(implicitWidth, parent.width - (localBadge.visible ? localBadge.width + parent.spacing : 0))
                    anchors.verticalCenter: parent.verticalCenter
                    text: {
                        const model = row.getDeviceData(260)
                        return model ? row.oneLine(model) : "Vexaro"
                    }
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: AppPalette.window.accent
                }

                Rectangle {
                    id: localBadge
                    objectName: "localBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.getDeviceBoolData(262)
                    width: localLabel.implicitWidth + 12
                    height: 20
                    radius: 10
                    color: AppPalette.online

                    Text {
                        id: localLabel
                        anchors.centerIn: parent
                        text: "LOCAL"
                        font.pixelSize: 10
                        font.bold: true
                        color: AppPalette.white
                    }
                }
            }
        }

        Item {
            Layout.preferredWidth: 100
            Layout.fillHeight: true

            Button {
                id: settingsButton
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Settings"
                enabled: row.deviceIsOnline
                hoverEnabled: true
                font.pixelSize: 12
                onClicked: {
                    row.clicked()
                    row.settingsRequested()
                }

                background: Rectangle {
                    implicitWidth: 72
                    implicitHeight: 30
                    radius: 6
                    color: !settingsButton.enabled ? "transparent"
                         : settingsButton.down || settingsButton.hovered
                           ? AppPalette.window.buttonHover
                           : AppPalette.window.surface
                    border.width: 1
                    border.color: AppPalette.window.controlBorder
                }

                contentItem: Text {
                    text: settingsButton.text
                    font: settingsButton.font
                    color: !settingsButton.enabled ? AppPalette.window.disabledText
                                                   : AppPalette.window.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    component AddressPill: Rectangle {
        property alias text: pillText.text

        width: pillText.implicitWidth + 16
        height: 24
        radius: 4
        color: AppPalette.window.surface

        Text {
            id: pillText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.family: row.addressFontFamily
            color: AppPalette.window.addressText
        }
    }

    component NetworkIcon: Item {
        property string glyph
        property color glyphColor: AppPalette.window.text

        width: 24
        height: 24

        Text {
            anchors.centerIn: parent
            text: parent.glyph
            font.pixelSize: 18
            color: parent.glyphColor
        }
    }
}
