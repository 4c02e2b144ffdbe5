import QtQuick
import VexaroTools

ConfirmationCard {
    id: card

    required property PowerFamily power

    objectName: "rebootConfirmDialog"
    core: power.core
    fixedHeight: 280
    accent: AppPalette.page.orange
    title: "🔄 Reboot Confirmation"
    message: "You are about to reboot this Vexaro device."
    actionText: "🔄 Reboot Device"
    onConfirmed: power.requestReboot()

    Connections {
        target: card.power
        function onRebootAsked() { card.visible = true }
    }
}
