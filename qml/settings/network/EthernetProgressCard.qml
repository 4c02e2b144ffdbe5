import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// A switch of the wired port under way, to Direct (`activation`) or back to
// Auto: shown exactly while it runs for the device the page shows.
OverlayCard {
    id: card

    required property NetworkFamily network
    required property bool activation

    readonly property bool running: activation ? network.ethernetActivationInProgress
                                               : network.ethernetDeactivationInProgress

    objectName: activation ? "ethernetActivationProgressDialog"
                           : "ethernetDeactivationProgressDialog"
    core: network.core
    z: 4000
    fixedWidth: 450
    widthFraction: 0.8
    fixedHeight: 200
    accent: activation ? AppPalette.page.blue : AppPalette.page.orange
    titleSize: 18
    titleWeight: Font.DemiBold
    messageSize: 14
    messageWeight: Font.Normal
    closesWithDevice: false
    visible: running
    title: activation ? "🔌 Activating Direct Ethernet..." : "🔌 Deactivating Direct Ethernet..."
    message: activation ? "Please wait while the ethernet connection is being configured...\n\n"
                          + "⚠️ Your current network connection may be interrupted."
                        : "Please wait while the ethernet connection is being reset to Auto mode..."

    BusyIndicator {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        running: card.running
    }
}
