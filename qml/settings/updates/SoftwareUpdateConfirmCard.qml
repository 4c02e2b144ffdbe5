import QtQuick
import VexaroTools

// The offer of a full update, after a check that found one.
ConfirmationCard {
    id: card

    required property UpdatesFamily updates

    objectName: "softwareUpdateConfirmDialog"
    core: updates.core
    separator: true
    title: "📡 Software Update Available"
    message: "A software update is available for this Vexaro device.\n\n⚠️ The update process "
             + "may take several minutes. Please do not disconnect power or network during the "
             + "update."
    messageSize: 14
    actionText: "📡 Start Update"
    onConfirmed: updates.startFullUpdate()

    Connections {
        target: card.updates
        function onFullUpdateOffered() { card.visible = true }
    }
}
