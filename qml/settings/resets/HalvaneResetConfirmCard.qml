import QtQuick
import VexaroTools

ConfirmationCard {
    id: card

    required property ResetsFamily resets

    objectName: "halvaneResetConfirmDialog"
    core: resets.core
    fixedHeight: 350
    accent: AppPalette.page.orange
    title: "🎥 Halvane Reset Confirmation"
    message: "You are about to reset the Halvane service on this Vexaro device."
    actionText: "🎥 Reset Halvane"
    onConfirmed: resets.core.startOperation("halvaneResetInProgress", "resetHalvane")

    Connections {
        target: card.resets
        function onHalvaneResetAsked() { card.visible = true }
    }
}
