pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import VexaroTools

// The card that lists the devices: column titles, one row per device and an
// empty-state message.
Rectangle {
    id: table

    property alias model: listView.model
    property alias currentIndex: listView.currentIndex

    signal deviceSettingsRequested(int index)

    // Gives the keys to the "Settings" of row `index`, drawn as Tab draws
    // them, bringing the row into view, which makes it. Where its "Settings"
    // is disabled (the device went offline), they wait on it, drawn, until it
    // is enabled again; where the row is gone, on a row in view (KeysKeeper),
    // never on another control.
    function giveKeysToRow(index) {
        if (index >= 0 && index < listView.count)
            listView.positionViewAtIndex(index, ListView.Contain)
        const row = listView.itemAtIndex(index) as DeviceRow
        ItemTree.giveKeysNear(row ? row.tabStop : listView, null)
    }

    // Whether row `index` shows whole in the table. One that does not is
    // brought into view, so the user sees the row a button would act on.
    function showsRow(index) {
        const row = listView.itemAtIndex(index)
        const slack = 0.5
        if (row && row.y >= listView.contentY - slack
                && row.y + row.height <= listView.contentY + listView.height + slack)
            return true
        if (index >= 0 && index < listView.count)
            listView.positionViewAtIndex(index, ListView.Contain)
        return false
    }

    // The address pills' family.
    readonly property string _monospaceFamily: Fonts.monospace

    color: AppPalette.window.surface
    radius: 12
    border.width: 1
    border.color: AppPalette.window.border

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: table.border.width
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            color: AppPalette.window.background
            // Rounded like the card at the top, square where the rows begin.
            radius: table.radius - table.border.width

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.height / 2
                color: parent.color
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 2
                color: AppPalette.window.border
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 0

                HeaderLabel { text: "STATUS"; Layout.preferredWidth: 100 }
                // As wide as the rows' address cells, so the columns line up.
                HeaderLabel { text: "IP ADDRESS"; Layout.preferredWidth: 180 }
                HeaderLabel { text: "HOSTNAME"; Layout.fillWidth: true }
                HeaderLabel { text: "VERSION"; Layout.preferredWidth: 120 }
                HeaderLabel { text: "MODEL"; Layout.preferredWidth: 120 }
                HeaderLabel { text: "ACTIONS"; Layout.preferredWidth: 100 }
            }
        }

        // Tab and Shift+Tab go along the rows, which the list makes only
        // near its view.
        RowTabChain {
            Layout.fillWidth: true
            Layout.fillHeight: true
            view: listView

            ListView {
                id: listView
                objectName: "deviceList"
                anchors.fill: parent
                clip: true
                // No row is current until the user picks one. Left alone, the
                // list makes its first row current once the first rows arrive
                // (a scan's, or one added by hand), and "Remove Selected"
                // would then remove a device nobody chose; a current index
                // set to -1 is one the list keeps as rows come, as after a
                // removal. A list handed over with rows makes its first row
                // current all the same.
                currentIndex: -1
                onModelChanged: currentIndex = -1

                // The rows' polls: every row re-reads its device's addresses
                // on the first tick and its state on the second.
                signal secondaryIpsPollTick()
                signal statusPollTick()

                // The model's two reading calls, looked up once for all the
                // rows: their polls read the model several times a second,
                // and every lookup of a call makes a new function object.
                readonly property var modelReader: model ? { index: model.index, data: model.data }
                                                         : null

                Timer {
                    objectName: "secondaryIpsPoll"
                    interval: Timing.scaled(500)
                    repeat: true
                    running: listView.count > 0
                    onTriggered: listView.secondaryIpsPollTick()
                }

                Timer {
                    objectName: "statusPoll"
                    interval: Timing.scaled(2000)
                    repeat: true
                    running: listView.count > 0
                    onTriggered: listView.statusPollTick()
                }

                delegate: DeviceRow {
                    width: listView.width
                    isSelected: index === listView.currentIndex
                    addressFontFamily: table._monospaceFamily
                    modelReader: listView.modelReader
                    onClicked: listView.currentIndex = index
                    onSettingsRequested: table.deviceSettingsRequested(index)
                    // A row that takes the keys shows whole.
                    onKeyboardFocusChanged: {
                        if (keyboardFocus)
                            listView.positionViewAtIndex(index, ListView.Contain)
                    }
                }
            }

            Item {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: 300
                height: 200
                visible: listView.count === 0

                Column {
                    anchors.centerIn: parent
                    spacing: 16

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "📡"
                        font.pixelSize: 48
                        color: AppPalette.window.emptyIcon
                        opacity: 0.5
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No devices found"
                        font.pixelSize: 18
                        font.weight: Font.Medium
                        color: AppPalette.window.text
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Click 'Rescan Network' to discover devices"
                        font.pixelSize: 14
                        color: AppPalette.window.secondaryText
                        opacity: 0.8
                    }
                }
            }
        }
    }

    component HeaderLabel: Text {
        Layout.fillHeight: true
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: AppPalette.window.columnTitle
        verticalAlignment: Text.AlignVCenter
        leftPadding: 0
        elide: Text.ElideRight
    }
}
