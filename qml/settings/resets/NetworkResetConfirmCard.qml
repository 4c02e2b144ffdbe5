import QtQuick
import QtQuick.Layouts
import VexaroTools

ConfirmationCard {
    id: card

    required property ResetsFamily resets

    objectName: "networkResetConfirmDialog"
    core: resets.core
    accent: AppPalette.page.red
    separator: true
    edgedButtons: true
    title: "⚠️ Network Reset Confirmation"
    message: "You are about to reset the network configuration of this Vexaro device."
    actionText: "🌐 Reset Network"
    actionColor: AppPalette.theme.dangerColor
    onConfirmed: resets.core.startOperation("networkResetInProgress", "networkReset")

    Text {
        Layout.fillWidth: true
        text: "⚠️ Are you sure you want to proceed?"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppPalette.page.orange
    }

    Connections {
        target: card.resets
        function onNetworkResetAsked() { card.visible = true }
    }
}
