import QtQuick
import QtQuick.Layouts
import VexaroTools

// A downloaded update waits for the device's restart: restart now, or later.
OverlayCard {
    id: card

    required property UpdatesFamily updates
    required property PowerFamily power

    objectName: "deltaRebootDialog"
    core: updates.core

    z: 4000
    fixedWidth: 450
    fixedHeight: 280
    radius: 12
    accent: AppPalette.page.green
    contentMargins: 24
    contentSpacing: 20
    contentFillsHeight: true
    buttonSpacing: 16
    separator: true
    title: "✅ Update Downloaded"
    titleSize: 22

    Text {
        Layout.fillWidth: true
        text: "The update has been downloaded successfully.\n\n"
              + "Would you like to restart now to apply the update?"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.4
        font.pixelSize: 15
        color: AppPalette.page.text
    }

    // Keeps the text at the top, the buttons at the bottom.
    Item {
        Layout.fillHeight: true
    }

    dismissButton: laterButton

    buttons: [
        CardButton {
            id: laterButton
            objectName: "laterButton"
            width: Math.max(100, implicitWidth)
            height: Math.max(44, implicitHeight)
            radius: 8
            text: "Later"
            backgroundColor: AppPalette.page.neutral
            onClicked: card.visible = false
        },
        CardButton {
            objectName: "restartButton"
            width: Math.max(140, implicitWidth)
            height: Math.max(44, implicitHeight)
            radius: 8
            text: "🔄 Restart Now"
            font.weight: Font.DemiBold
            backgroundColor: AppPalette.page.orangeDeep
            onClicked: card.actOnDevice(card.power.requestReboot)
        }
    ]

    Connections {
        target: card.updates
        function onRestartOffered() { card.visible = true }
    }
}
