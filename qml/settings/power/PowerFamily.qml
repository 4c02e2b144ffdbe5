import QtQuick
import VexaroTools

// Rebooting and shutting the device down. The reboot's result is reported
// here whoever asked for it: the reboot card, the directory card, the delta
// update's restart card, or the rollback dialog.
QtObject {
    id: family

    required property SettingsCore core

    property bool rebootInProgress: false
    property bool shutdownInProgress: false

    // A power button asks; its confirmation card shows itself.
    signal rebootAsked()
    signal shutdownAsked()

    function requestReboot() {
        core.startOperation("rebootInProgress", "reboot")
    }

    function requestShutdown() {
        core.startOperation("shutdownInProgress", "shutdown")
    }

    Component.onCompleted: core.holdPerDevice(family, ["rebootInProgress", "shutdownInProgress"])

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        // Every reboot is asked for on its device's page, the rollback
        // dialog's too, which raises no flag: its outcome is kept for its
        // device whether a flag was up or not. A row that named no device
        // reports no address, and no page shows that.
        function onRebootCompleted(ipAddress, success, message) {
            const core = family.core
            core.endOperation("rebootInProgress", ipAddress)
            if (ipAddress === "")
                return
            core.reportFor(ipAddress, success,
                           core.outcomeText(success, message, "✅ The device is rebooting and "
                                            + "will be available in a few minutes. You may need "
                                            + "to refresh the device list after reboot."))
        }

        function onShutdownCompleted(ipAddress, success, message) {
            const core = family.core
            core.finishOperation("shutdownInProgress", ipAddress, success,
                                 core.outcomeText(success, message, "⚠️ The device is powering "
                                                  + "off. To use it again, you will need to "
                                                  + "manually power it on."))
        }
    }
}
