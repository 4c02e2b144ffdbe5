import QtQuick
import QtQuick.Controls
import VexaroTools

// The device's disk use in the gallery's header: used / total and what is
// free, red below a tenth free; the three figures in full in a tool tip.
Rectangle {
    id: box

    // `total`, `used` and `remaining` in bytes.
    required property var info
    // The page's `formatBytes`.
    required property var formatBytes

    readonly property bool lowOnSpace: info.remaining / info.total < 0.1

    implicitWidth: storageDisplay.implicitWidth + 20
    implicitHeight: 32
    radius: 6
    color: AppPalette.media.storageBox
    border.width: 1
    border.color: AppPalette.theme.borderColor

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: "Total: " + formatBytes(info.total, 2) + "\nUsed: " + formatBytes(info.used, 2)
                  + "\nFree: " + formatBytes(info.remaining, 2)

    Row {
        id: storageDisplay
        objectName: "storageDisplay"
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "💾"
            font.pixelSize: 14
        }

        Text {
            objectName: "storageUsed"
            anchors.verticalCenter: parent.verticalCenter
            text: box.formatBytes(box.info.used, 1) + " / " + box.formatBytes(box.info.total, 1)
            font.pixelSize: 11
            font.bold: true
            color: AppPalette.theme.textColor
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 24
            color: AppPalette.theme.borderColor
            opacity: 0.5
        }

        Text {
            objectName: "storageFree"
            anchors.verticalCenter: parent.verticalCenter
            text: box.formatBytes(box.info.remaining, 1) + " free"
            font.pixelSize: 11
            font.weight: Font.Medium
            color: box.lowOnSpace ? AppPalette.danger : AppPalette.success
        }
    }
}
