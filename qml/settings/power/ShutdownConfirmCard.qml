import QtQuick
import VexaroTools

ConfirmationCard {
    id: card

    required property PowerFamily power

    objectName: "shutdownConfirmDialog"
    core: power.core
    accent: AppPalette.page.redDeep
    title: "⚠️ Shutdown Confirmation"
    message: "You are about to shutdown this Vexaro device."
    actionText: "🔌 Shutdown Device"
    onConfirmed: power.requestShutdown()

    Connections {
        target: card.power
        function onShutdownAsked() { card.visible = true }
    }
}
