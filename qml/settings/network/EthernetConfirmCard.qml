import QtQuick
import VexaroTools

// Asks before the device's wired port goes to Direct: the switch can cut
// the connection the user reaches the device through.
ConfirmationCard {
    id: card

    required property NetworkFamily network

    objectName: "ethernetActivateConfirmDialog"
    core: network.core
    separator: true
    edgedButtons: true
    actionBorderColor: AppPalette.page.blueDeep
    title: "⚠️ Activate Ethernet"
    message: "This will enable ethernet and your current network connection will be lost, "
             + "Do you want to continue?"
    actionText: "🔌 Connect"
    onConfirmed: network.connectDirectEthernet()
    onVisibleChanged: {
        network.confirmationOpen = visible
        if (!visible)
            network.dropEthernetChoice()
    }

    Connections {
        target: card.network
        function onActivationConfirmationAsked() { card.visible = true }
    }
}
