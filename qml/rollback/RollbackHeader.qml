import QtQuick
import QtQuick.Layouts
import VexaroTools

// The rollback dialog's header: its title and the close button, which
// waits, hidden, while the device prepares the switch.
Rectangle {
    id: header

    required property bool isPreparing

    signal closeClicked()

    height: 56
    color: AppPalette.rollback.surface
    radius: 12

    // Squares the lower corners, and the line along the bottom.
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
            visible: !header.isPreparing
            color: closeMouseArea.containsMouse ? AppPalette.rollback.border : "transparent"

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
                onClicked: header.closeClicked()
            }
        }
    }
}
