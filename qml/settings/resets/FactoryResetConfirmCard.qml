import QtQuick
import QtQuick.Layouts
import VexaroTools

ConfirmationCard {
    id: card

    required property ResetsFamily resets

    objectName: "factoryResetConfirmDialog"
    core: resets.core
    fixedHeight: 350
    accent: AppPalette.page.redDeep
    title: "⚠️ Factory Reset Confirmation"
    message: "You are about to perform a FACTORY RESET on this Vexaro device."
    actionText: "🏭 FACTORY RESET"
    actionColor: AppPalette.theme.dangerColor
    onConfirmed: resets.core.startOperation("factoryResetInProgress", "factoryReset")

    Text {
        Layout.fillWidth: true
        text: "🚨 This action CANNOT be undone!"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        font.bold: true
        color: AppPalette.page.redDeep
    }

    Connections {
        target: card.resets
        function onFactoryResetAsked() { card.visible = true }
    }
}
