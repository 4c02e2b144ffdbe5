import QtQuick
import VexaroTools

// Software updates of the device: the outcome of the main window's check,
// the full update with its poll, and the delta update with its poll, its
// final state and the restart it may wait for.
QtObject {
    id: family

    required property SettingsCore core

    // Set by the main window before it asks; ended by the check's result.
    property bool softwareUpdateCheckInProgress: false
    property bool softwareUpdateInProgress: false
    // A full update's last progress in percent, fractions kept.
    property real softwareUpdateProgress: 0
    // The delta update last offered: the update check's description.
    property var deltaMetadata: ({})
    property bool deltaUpdateInProgress: false
    property int deltaUpdateProgress: 0
    // The delta run's last non-empty word from the device.
    property string deltaUpdateMessage: ""

    // From here on a full update counts as done.
    readonly property real softwareUpdateDone: 99.9

    signal fullUpdateOffered()
    signal deltaUpdateOffered()
    // A downloaded delta update waits for the device's restart.
    signal restartOffered()

    function startFullUpdate() {
        if (!core.beginOperation("softwareUpdateInProgress"))
            return
        softwareUpdateProgress = 0
        core.deviceDiscovery.startSoftwareUpdate(core.deviceIndex)
    }

    function startDeltaUpdate() {
        const target = deltaMetadata.target_version
        if (typeof target !== "string" || target === "")
            return
        if (!core.beginOperation("deltaUpdateInProgress"))
            return
        deltaUpdateProgress = 0
        core.deviceDiscovery.applyDeltaUpdate(core.deviceIndex, target)
    }

    Component.onCompleted: core.holdFlags(family, ["softwareUpdateCheckInProgress",
                                                   "softwareUpdateInProgress",
                                                   "deltaUpdateInProgress"])

    property Timer softwareUpdateProgressTimer: Timer {
        objectName: "softwareUpdateProgressTimer"
        interval: Timing.scaled(1000)
        repeat: true
        running: family.softwareUpdateInProgress
        onTriggered: family.core.pollRun("softwareUpdateInProgress", "checkSoftwareUpdateProgress")
    }

    property Timer deltaProgressTimer: Timer {
        objectName: "deltaProgressTimer"
        interval: Timing.scaled(2000)
        repeat: true
        running: family.deltaUpdateInProgress
        onTriggered: family.core.pollRun("deltaUpdateInProgress", "checkDeltaProgress")
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onSoftwareUpdateCheckCompleted(ipAddress, success, isUpgradable, message,
                                                hasDelta, deltaMetadata) {
            if (!family.core.endOperation("softwareUpdateCheckInProgress", ipAddress))
                return
            if (!success) {
                family.core.showResult(false, message)
            } else if (hasDelta && deltaMetadata && deltaMetadata.available === true) {
                family.deltaMetadata = deltaMetadata
                family.deltaUpdateOffered()
            } else if (isUpgradable) {
                family.fullUpdateOffered()
            } else {
                family.core.showResult(true, "All software is already up to date.")
            }
        }

        function onSoftwareUpdateStarted(ipAddress, success, message) {
            if (success)
                return
            if (family.core.ownsRunState("softwareUpdateInProgress", ipAddress))
                family.softwareUpdateProgress = 0
            if (family.core.endOperation("softwareUpdateInProgress", ipAddress))
                family.core.showResult(false, "Failed to start update: " + message)
        }

        function onSoftwareUpdateProgressReceived(ipAddress, progress) {
            if (family.core.ownsRunState("softwareUpdateInProgress", ipAddress))
                family.softwareUpdateProgress = progress
            if (progress < family.softwareUpdateDone)
                return
            if (family.core.endOperation("softwareUpdateInProgress", ipAddress))
                family.core.showResult(true, "Software update completed successfully!\n\n"
                                       + "✅ Please reboot the device to apply changes.")
        }

        function onSoftwareUpdateTimedOut(ipAddress) {
            if (family.core.ownsRunState("softwareUpdateInProgress", ipAddress))
                family.softwareUpdateProgress = 0
            if (family.core.endOperation("softwareUpdateInProgress", ipAddress))
                family.core.showResult(false, "Software update timed out or connection lost.\n\n"
                                       + "Please check:\n• Network connection\n• Device status\n"
                                       + "• Try refreshing the device list")
        }

        function onDeltaUpdateStarted(ipAddress, success, message) {
            if (success) {
                if (!family.core.ownsRunState("deltaUpdateInProgress", ipAddress))
                    return
                if (!family.deltaUpdateInProgress)
                    family.core.beginOperation("deltaUpdateInProgress")
                family.deltaUpdateProgress = 0
                family.deltaUpdateMessage = "Initiating download..."
                return
            }
            if (!family.core.endOperation("deltaUpdateInProgress", ipAddress))
                return
            // The device still waits for the reboot of an earlier update.
            if (message.indexOf("pending_reboot") >= 0)
                family.restartOffered()
            else
                family.core.showResult(false, "Failed to start update: " + message)
        }

        function onDeltaUpdateProgressReceived(ipAddress, progress, message) {
            if (family.core.ownsRunState("deltaUpdateInProgress", ipAddress)) {
                family.deltaUpdateProgress = progress
                if (message !== "")
                    family.deltaUpdateMessage = message
            }
            if (progress < 100)
                return
            const row = family.core.rowOfAddress(ipAddress)
            if (family.core.endOperation("deltaUpdateInProgress", ipAddress) && row >= 0)
                family.core.deviceDiscovery.checkDeltaStatus(row)
        }

        function onDeltaStatusReceived(ipAddress, pendingReboot, state) {
            if (!family.core.isForThisDevice(ipAddress))
                return
            if (pendingReboot)
                family.restartOffered()
            else if (state === "idle" || state === "completed")
                family.core.showResult(true, "Update completed successfully!")
            else if (state === "")
                // A failed status request reports no state.
                family.core.showResult(false,
                                       "The update's final state could not be read from the device.")
            else
                family.core.showResult(false, "The update ended in state '" + state + "'.")
        }
    }
}
