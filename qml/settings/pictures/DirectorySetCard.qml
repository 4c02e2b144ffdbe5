import QtQuick
import VexaroTools

// Follows a successful change of the pictures directory: the device monitors
// the new one only after a restart, which "🔄 Reboot Now" asks for at once.
OverlayCard {
    id: card

    required property PicturesFamily pictures
    required property PowerFamily power

    objectName: "picturesDirectorySetDialog"
    core: pictures.core
    z: 3000
    fixedHeight: 280
    accent: AppPalette.page.green
    separator: true
    title: "✅ Directory Set"
    message: "Picture directory has been set successfully. Please reboot to apply the changes."

    dismissButton: laterButton

    buttons: [
        CardButton {
            id: laterButton
            objectName: "picturesDirectoryLaterButton"
            text: "Later"
            backgroundColor: AppPalette.page.neutral
            onClicked: card.visible = false
        },
        CardButton {
            objectName: "picturesDirectoryRebootButton"
            text: "🔄 Reboot Now"
            backgroundColor: AppPalette.page.orange
            onClicked: card.actOnDevice(card.power.requestReboot)
        }
    ]

    Connections {
        target: card.pictures
        function onDirectorySet() { card.visible = true }
    }
}
