import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// "Remote Support:": switches the device's remote-support service on and
// off and shows its ID, which a click copies for the support staff.
RowLayout {
    id: row

    required property RemoteSupportFamily remote

    spacing: 12

    Text {
        Layout.alignment: Qt.AlignVCenter
        text: "Remote Support:"
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppPalette.page.text
    }

    Switch {
        id: remoteSupportSwitch
        objectName: "remoteSupportSwitch"
        Layout.alignment: Qt.AlignVCenter
        // Shows the device's state, and the user's choice while it is being
        // carried out on the device this page shows.
        checkable: false
        checked: row.remote.remoteSupportInProgress ? row.remote.remoteSupportSwitchWanted
                                                    : row.remote.remoteSupportActive
        enabled: !row.remote.remoteSupportInProgress
        text: checked ? "ON" : "OFF"
        onClicked: row.remote.setRemoteSupport(!checked)

        indicator: Rectangle {
            implicitWidth: 48
            implicitHeight: 26
            x: remoteSupportSwitch.leftPadding
            y: (remoteSupportSwitch.height - height) / 2
            radius: 13
            color: remoteSupportSwitch.checked ? AppPalette.page.green : AppPalette.page.neutral
            border.width: remoteSupportSwitch.visualFocus ? 2 : 1
            border.color: remoteSupportSwitch.visualFocus ? AppPalette.page.text
                          : remoteSupportSwitch.checked ? AppPalette.page.switchOnBorder
                          : AppPalette.page.neutralBorder

            Rectangle {
                objectName: "remoteSupportKnob"
                width: 22
                height: 22
                radius: 11
                y: 2
                x: remoteSupportSwitch.checked ? parent.width - width - 2 : 2
                color: "white"
                Behavior on x {
                    NumberAnimation { duration: 150 }
                }
            }
        }

        contentItem: Text {
            leftPadding: remoteSupportSwitch.indicator.width + remoteSupportSwitch.spacing
            text: remoteSupportSwitch.text
            font.pixelSize: 12
            color: AppPalette.page.text
            verticalAlignment: Text.AlignVCenter
        }
    }

    PageBusyIndicator {
        objectName: "remoteSupportBusyIndicator"
        Layout.alignment: Qt.AlignVCenter
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        running: row.remote.remoteSupportInProgress
    }

    Rectangle {
        id: remoteIdContainer
        objectName: "remoteIdContainer"
        Layout.alignment: Qt.AlignVCenter
        Layout.fillWidth: true
        // The ID is what the user passes on: whole where there is room,
        // otherwise cut short with the whole of it under the pointer; a click
        // copies it whole either way.
        Layout.minimumWidth: Math.min(idText.implicitWidth + 16, 120)
        Layout.preferredWidth: idText.implicitWidth + 16
        Layout.preferredHeight: 28
        visible: row.remote.remoteSupportActive && row.remote.remoteSupportId !== ""
        radius: 4
        color: copyFeedbackTimer.running ? AppPalette.page.green : AppPalette.page.idBox
        border.width: 1
        border.color: AppPalette.page.idBoxBorder

        Text {
            id: idText
            objectName: "remoteIdText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            elide: Text.ElideRight
            text: row.remote.remoteSupportId
            textFormat: Text.PlainText
            font.family: Fonts.monospace
            font.pixelSize: 14
            font.bold: true
            color: AppPalette.page.idText
        }

        MouseArea {
            id: idArea
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            cursorShape: Qt.PointingHandCursor
            hoverEnabled: true
            onClicked: row.copyRemoteSupportId()
        }

        PlainToolTip {
            objectName: "remoteIdToolTip"
            visible: idArea.containsMouse && idText.truncated
            text: row.remote.remoteSupportId
        }

        Timer {
            id: copyFeedbackTimer
            objectName: "copyFeedbackTimer"
            interval: Timing.scaled(800)
        }
    }

    // Qt Quick writes the clipboard only through a text input: this hidden
    // one copies its whole text, as plain text.
    TextInput {
        id: clipboardWriter
        visible: false
    }

    function copyRemoteSupportId() {
        try {
            clipboardWriter.text = row.remote.remoteSupportId
            clipboardWriter.selectAll()
            clipboardWriter.copy()
            clipboardWriter.text = ""
        } catch (error) {
            console.log("Copy failed:", error)
            return
        }
        // Every copy gets its full green time.
        copyFeedbackTimer.restart()
    }
}
