import QtQuick
import QtQuick.Layouts
import VexaroTools

// The main window's status bar: the device manager's status line and how
// many devices it has found.
Rectangle {
    id: bar

    // The device manager, or null.
    property var manager: null

    objectName: "statusBar"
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
            text: bar.manager ? bar.manager.statusText : ""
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
                text: (bar.manager ? bar.manager.deviceCount : 0) + " devices found"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: AppPalette.white
            }
        }
    }
}
