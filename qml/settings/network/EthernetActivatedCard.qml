import QtQuick
import VexaroTools

// After a switch to Direct: how to set up the PC, and the help video.
OverlayCard {
    id: card

    required property NetworkFamily network

    // The card stepped aside for the report that no help video is set.
    property bool awaitsReport: false

    function openHelpVideo() {
        const url = UserSettings.directEthernetHelpVideoUrl()
        if (url !== "") {
            Qt.openUrlExternally(url)
            return
        }
        // The result card lies beneath this card: the latter steps aside while
        // the report is open, and comes back when it is closed.
        awaitsReport = visible
        visible = false
        network.core.showResult(false,
                                "No help video address is set (setting directEthernetHelpVideoUrl).")
    }

    objectName: "ethernetActivateSuccessDialog"
    core: network.core
    z: 3000
    fixedHeight: 300
    accent: AppPalette.page.green
    title: "✅ Ethernet Activated"
    separator: true
    message: "Connect Ethernet cable directly between Vexaro and your PC. Set your PC IP "
             + "address to 192.168.100.2 and gateway to 192.168.100.1"

    dismissButton: okButton

    buttons: [
        CardButton {
            id: okButton
            objectName: "ethernetActivatedOkButton"
            text: "OK"
            backgroundColor: AppPalette.page.neutral
            borderColor: AppPalette.page.neutralBorder
            onClicked: card.actOnDevice(card.network.closeEthernetActivated)
        },
        CardButton {
            objectName: "ethernetVideoButton"
            text: "▶️ Video tutorial"
            backgroundColor: AppPalette.page.orange
            borderColor: AppPalette.page.orangeDark
            onClicked: card.openHelpVideo()
        }
    ]

    Connections {
        target: card.network
        function onActivated() { card.visible = true }
    }

    Connections {
        target: card.network.core
        function onResultShownChanged() {
            if (card.network.core.resultShown || !card.awaitsReport)
                return
            card.awaitsReport = false
            card.visible = true
        }
        function onDeviceChanged() { card.awaitsReport = false }
    }
}
