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
    // Addresses the device listed beyond those the model read.
    property int secondaryIpsLeftOut: 0
    readonly property int shownSecondaryIps: 3
    property bool isEthernetActive: false
    property bool isHotspotActive: false
    property bool isWifiStationActive: false
    // The table picks the family, and looks up the model's reading calls,
    // once for all its rows.
    property string addressFontFamily: "monospace"
    property var modelReader: null

    // True while its button has the focus from the keyboard: the table
    // then brings the row into view.
    readonly property bool keyboardFocus: settingsButton.visualFocus
    // The row's one Tab stop, which the table's Tab chain moves the keys to.
    readonly property Item tabStop: settingsButton

    signal clicked()
    signal settingsRequested()

    // Device text on one line; the model keeps the device's exact value.
    function oneLine(text) {
        return DeviceText.oneLine(text)
    }

    // What the row reads the model through: the model, or the model's
    // `index` and `data` calls as the table looked them up once for all its
    // rows.
    function _model() {
        const view = row.ListView.view
        return view && view.model ? row.modelReader || view.model : null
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
        deviceIsOnline = model.data(index, DeviceDiscovery.IsOnlineRole) ? true : false
        deviceStatus = model.data(index, DeviceDiscovery.StatusTextRole) || ""
        deviceVersion = model.data(index, DeviceDiscovery.VersionRole) || ""
        deviceHostname = model.data(index, DeviceDiscovery.HostnameRole) || ""
    }

    function updateSecondaryIps() {
        if (!_model())
            return
        const value = getDeviceData(DeviceDiscovery.SecondaryIpsRole)
        secondaryIpsData = value ? _toArray(value) : []
        secondaryIpsLeftOut = _modelValue(DeviceDiscovery.SecondaryIpsLeftOutRole) || 0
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
        const primary = String(getDeviceData(DeviceDiscovery.IpAddressRole))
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

    // The two polls, a safety net for changes that reach the row without a
    // dataChanged. The table ticks them for all its rows at once
    // (pollSecondaryIps every 500 ms, pollStatus every 2 s): one timer per
    // row would wake the event loop dozens of times a second. Each tick
    // reads the model once for every value it looks at, and writes only
    // values that differ from the cache, so a tick that finds nothing new
    // changes nothing on screen.
    function pollSecondaryIps() {
        const value = getDeviceData(DeviceDiscovery.SecondaryIpsRole)
        if (!_sameList(value, secondaryIpsData)) {
            secondaryIpsData = _toArray(value)
            updateNetworkStatus()
        }
        const leftOut = _modelValue(DeviceDiscovery.SecondaryIpsLeftOutRole) || 0
        if (leftOut !== secondaryIpsLeftOut)
            secondaryIpsLeftOut = leftOut
    }

    // The status, and the whole cache again when the device reports a
    // version: what reading the three values and then all four again would
    // show, from one look at each.
    function pollStatus() {
        const model = _model()
        if (!model)
            return
        const index = model.index(row.index, 0)
        const online = model.data(index, DeviceDiscovery.IsOnlineRole) ? true : false
        const status = model.data(index, DeviceDiscovery.StatusTextRole) || ""
        const version = model.data(index, DeviceDiscovery.VersionRole) || ""
        const changed = online !== deviceIsOnline || status !== deviceStatus
        if (changed)
            console.debug("Polling detected status change for index", row.index, "from",
                          deviceIsOnline, "to", online)
        if (changed || (version !== "" && version !== "Unknown")) {
            deviceIsOnline = online
            deviceStatus = status
            deviceVersion = version
            deviceHostname = model.data(index, DeviceDiscovery.HostnameRole) || ""
        }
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
                            const address = row.getDeviceData(DeviceDiscovery.IpAddressRole)
                            return address ? address : "Unknown"
                        }
                    }

                    // A device has a handful of addresses; the row shows the
                    // first few and counts the rest, those the model did not
                    // read included, so that a device listing thousands keeps
                    // its row as tall as the others.
                    Repeater {
                        model: row.secondaryIpsData.slice(0, row.shownSecondaryIps)
                        delegate: AddressPill {
                            required property var modelData
                            objectName: "secondaryAddress"
                            text: String(modelData)
                        }
                    }

                    Text {
                        objectName: "moreAddresses"
                        readonly property int count: Math.max(row.secondaryIpsData.length
                                                              - row.shownSecondaryIps, 0)
                                                     + row.secondaryIpsLeftOut
                        visible: count > 0
                        text: "+" + count + " more"
                        textFormat: Text.PlainText
                        leftPadding: 8
                        font.pixelSize: 12
                        color: AppPalette.window.addressText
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
                        const model = row.getDeviceData(DeviceDiscovery.ModelRole)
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
                    visible: row.getDeviceBoolData(DeviceDiscovery.IsLocalRole)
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

                    // Shown while the button has the focus from the keyboard,
                    // as on the window's other buttons.
                    Rectangle {
                        objectName: "focusRing"
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: parent.radius + 4
                        color: "transparent"
                        border.width: 2
                        border.color: AppPalette.window.accent
                        visible: settingsButton.visualFocus
                    }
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

    // The glyph is laid out only while the icon shows: most rows show one
    // icon or none, and rows are made in bursts as devices arrive.
    component NetworkIcon: Item {
        property string glyph
        property color glyphColor: AppPalette.window.text

        width: 24
        height: 24

        Text {
            anchors.centerIn: parent
            text: parent.visible ? parent.glyph : ""
            font.pixelSize: 18
            color: parent.glyphColor
        }
    }
}
