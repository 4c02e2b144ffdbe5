import QtQuick
import VexaroTools

// A coloured dot that pulses while online, followed by a label.
Row {
    id: indicator

    property bool isOnline: false
    property string statusText: "Offline"

    spacing: 8

    Item {
        width: 8
        height: 8
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            id: dot
            objectName: "dot"
            anchors.fill: parent
            radius: 4
            color: indicator.isOnline ? AppPalette.online : AppPalette.danger
        }

        Rectangle {
            id: ring
            objectName: "ring"
            anchors.centerIn: dot
            width: dot.width + 6
            height: dot.height + 6
            radius: 7
            color: "transparent"
            border.width: 1
            border.color: dot.color
            visible: indicator.isOnline
            opacity: indicator.isOnline ? 0.3 : 0

            SequentialAnimation on opacity {
                running: indicator.isOnline
                loops: Animation.Infinite
                NumberAnimation { from: 0.3; to: 0.1; duration: 1000 }
                NumberAnimation { from: 0.1; to: 0.3; duration: 1000 }
            }
        }
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.statusText
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: AppPalette.window.text
    }
}
