import QtQuick
import VexaroTools

// The device's three resets: its network settings, its factory state, and
// its Halvane web service with the regeneration of its images that follows.
QtObject {
    id: family

    required property SettingsCore core

    property bool networkResetInProgress: false
    property bool factoryResetInProgress: false
    property bool halvaneResetInProgress: false
    property int halvaneRegenerationProgress: 0
    property string halvaneRegenerationMessage: ""

    // A reset button asks; its confirmation card shows itself.
    signal networkResetAsked()
    signal factoryResetAsked()
    signal halvaneResetAsked()

    Component.onCompleted: core.holdPerDevice(family, ["networkResetInProgress",
                                                       "factoryResetInProgress",
                                                       "halvaneResetInProgress",
                                                       "halvaneRegenerationProgress",
                                                       "halvaneRegenerationMessage"])

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onNetworkResetCompleted(ipAddress, success, message) {
            const core = family.core
            core.finishOperation("networkResetInProgress", ipAddress, success,
                                 core.outcomeText(success, message, "⚠️ Important: The device "
                                                  + "is restarting and may have a new IP "
                                                  + "address. You may need to discover devices "
                                                  + "again."))
        }

        function onFactoryResetCompleted(ipAddress, success, message) {
            const core = family.core
            core.finishOperation("factoryResetInProgress", ipAddress, success,
                                 core.outcomeText(success, message, "✅ Factory reset completed. "
                                                  + "The device will now reboot with factory "
                                                  + "settings. You may need to discover devices "
                                                  + "again."))
        }

        function onHalvaneRegenerationProgressReceived(ipAddress, progress, message) {
            const core = family.core
            if (!core.followsRun("halvaneResetInProgress", ipAddress))
                return
            core.setFor("halvaneRegenerationProgress", ipAddress, progress)
            if (message !== "")
                core.setFor("halvaneRegenerationMessage", ipAddress, message)
        }

        function onHalvaneResetCompleted(ipAddress, success, message) {
            const core = family.core
            if (core.followsRun("halvaneResetInProgress", ipAddress)) {
                core.setFor("halvaneRegenerationProgress", ipAddress, 0)
                core.setFor("halvaneRegenerationMessage", ipAddress, "")
            }
            core.finishOperation("halvaneResetInProgress", ipAddress, success,
                                 core.outcomeText(success, message, "✅ Halvane has been reset "
                                                  + "successfully. The service is now ready for "
                                                  + "use."))
        }
    }
}
