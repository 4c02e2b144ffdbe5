import QtQuick
import VexaroTools

// Software updates of the device: the outcome of the main window's check,
// the full update with its poll, the delta update with its poll, its final
// state and the restart it may wait for, and the outcome of a rollback whose
// dialog is gone.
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
    // Whether the offer names a version to install: the one thing the
    // install request carries.
    readonly property bool deltaInstallable: {
        const target = deltaMetadata.target_version
        return typeof target === "string" && target.trim() !== ""
    }
    property bool deltaUpdateInProgress: false
    property int deltaUpdateProgress: 0
    // The delta run's last non-empty word from the device.
    property string deltaUpdateMessage: ""

    // The device the rollback dialog shows, "" while none is open: that
    // dialog shows its own rollback's outcome.
    property string rollbackDialogAddress: ""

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
        if (!deltaInstallable)
            return
        if (!core.beginOperation("deltaUpdateInProgress"))
            return
        deltaUpdateProgress = 0
        core.deviceDiscovery.applyDeltaUpdate(core.deviceIndex, deltaMetadata.target_version)
    }

    // Devices whose delta update ended while the page did not show them,
    // and whose final state is asked for or waits for the page: address ->
    // "asked", or "restart" once the device waits for its restart.
    property var deltaEnds: ({})

    // A delta update of `address` waits for its device's restart: offered
    // now when the page shows the device, else when it does.
    function offerRestart(address, shown) {
        if (shown)
            restartOffered()
        else
            setDeltaEnd(address, "restart")
    }

    function setDeltaEnd(address, end) {
        const ends = Object.assign({}, deltaEnds)
        if (end === undefined)
            delete ends[address]
        else
            ends[address] = end
        deltaEnds = ends
    }

    Component.onCompleted: {
        core.holdPerDevice(family, ["softwareUpdateCheckInProgress", "softwareUpdateInProgress",
                                    "softwareUpdateProgress", "deltaUpdateInProgress",
                                    "deltaUpdateProgress", "deltaUpdateMessage"])
        // The offer is the check's answer for the device shown.
        core.forgetWithDevice(family, ["deltaMetadata"])
    }

    // The polls run while a run of theirs goes on for any device; each asks
    // every such device.
    property Timer softwareUpdateProgressTimer: Timer {
        objectName: "softwareUpdateProgressTimer"
        interval: Timing.scaled(1000)
        repeat: true
        running: family.core.runningAddresses("softwareUpdateInProgress").length > 0
        onTriggered: family.core.pollRuns("softwareUpdateInProgress", "checkSoftwareUpdateProgress")
    }

    property Timer deltaProgressTimer: Timer {
        objectName: "deltaProgressTimer"
        interval: Timing.scaled(2000)
        repeat: true
        running: family.core.runningAddresses("deltaUpdateInProgress").length > 0
        onTriggered: family.core.pollRuns("deltaUpdateInProgress", "checkDeltaProgress")
    }

    // A delta update that waits for its restart offers it when the page
    // shows its device again.
    property Connections pageWatch: Connections {
        target: family.core
        function onDeviceChanged() {
            const address = family.core.deviceAddress
            if (family.deltaEnds[address] !== "restart")
                return
            family.setDeltaEnd(address, undefined)
            family.restartOffered()
        }
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onSoftwareUpdateCheckCompleted(ipAddress, success, isUpgradable, message,
                                                hasDelta, deltaMetadata) {
            const offered = isUpgradable
                    || (hasDelta && deltaMetadata && deltaMetadata.available === true)
            const upToDate = "All software is already up to date."
            if (!family.core.endReporting("softwareUpdateCheckInProgress", ipAddress, success,
                                          success && !offered ? upToDate : message))
                return
            if (!success) {
                family.core.showResult(false, message)
            } else if (hasDelta && deltaMetadata && deltaMetadata.available === true) {
                family.deltaMetadata = deltaMetadata
                family.deltaUpdateOffered()
            } else if (isUpgradable) {
                family.fullUpdateOffered()
            } else {
                family.core.showResult(true, upToDate)
            }
        }

        function onSoftwareUpdateStarted(ipAddress, success, message) {
            const core = family.core
            if (success)
                return
            if (core.followsRun("softwareUpdateInProgress", ipAddress))
                core.setFor("softwareUpdateProgress", ipAddress, 0)
            core.finishOperation("softwareUpdateInProgress", ipAddress, false,
                                 "Failed to start update: " + message)
        }

        function onSoftwareUpdateProgressReceived(ipAddress, progress) {
            const core = family.core
            if (core.followsRun("softwareUpdateInProgress", ipAddress))
                core.setFor("softwareUpdateProgress", ipAddress, progress)
            if (progress < family.softwareUpdateDone)
                return
            core.finishOperation("softwareUpdateInProgress", ipAddress, true,
                                 "Software update completed successfully!\n\n"
                                 + "✅ Please reboot the device to apply changes.")
        }

        // The device said the update failed, whatever its progress figure.
        function onSoftwareUpdateTimedOut(ipAddress) {
            const core = family.core
            if (core.followsRun("softwareUpdateInProgress", ipAddress))
                core.setFor("softwareUpdateProgress", ipAddress, 0)
            core.finishOperation("softwareUpdateInProgress", ipAddress, false,
                                 "Software update timed out or connection lost.\n\n"
                                 + "Please check:\n• Network connection\n• Device status\n"
                                 + "• Try refreshing the device list")
        }

        // The device said the update failed, or went quiet, or its progress
        // did not move, for too long: the run ends as a failure with the
        // reason.
        function onSoftwareUpdateFailed(ipAddress, message) {
            const core = family.core
            if (core.followsRun("softwareUpdateInProgress", ipAddress))
                core.setFor("softwareUpdateProgress", ipAddress, 0)
            core.finishOperation("softwareUpdateInProgress", ipAddress, false, message)
        }

        function onDeltaUpdateFailed(ipAddress, message) {
            family.core.finishOperation("deltaUpdateInProgress", ipAddress, false, message)
        }

        function onDeltaUpdateStarted(ipAddress, success, message) {
            const core = family.core
            if (success) {
                if (!core.followsRun("deltaUpdateInProgress", ipAddress))
                    return
                core.setFor("deltaUpdateInProgress", ipAddress, true)
                core.setFor("deltaUpdateProgress", ipAddress, 0)
                core.setFor("deltaUpdateMessage", ipAddress, "Initiating download...")
                return
            }
            const ran = core.runsFor("deltaUpdateInProgress", ipAddress)
            const shown = core.endOperation("deltaUpdateInProgress", ipAddress)
            if (!shown && !ran)
                return
            // The device still waits for the reboot of an earlier update.
            if (message.indexOf("pending_reboot") >= 0)
                family.offerRestart(ipAddress, shown)
            else
                core.reportFor(ipAddress, false, "Failed to start update: " + message)
        }

        function onDeltaUpdateProgressReceived(ipAddress, progress, message) {
            const core = family.core
            const running = core.runsFor("deltaUpdateInProgress", ipAddress)
            if (core.followsRun("deltaUpdateInProgress", ipAddress)) {
                core.setFor("deltaUpdateProgress", ipAddress, progress)
                if (message !== "")
                    core.setFor("deltaUpdateMessage", ipAddress, message)
            }
            if (progress < 100)
                return
            const shown = core.endOperation("deltaUpdateInProgress", ipAddress)
            // A run ends its own way, also while the page does not show its
            // device: its final state is asked for all the same.
            const row = core.rowOfAddress(ipAddress)
            if ((!shown && !running) || row < 0)
                return
            if (!shown)
                family.setDeltaEnd(ipAddress, "asked")
            core.deviceDiscovery.checkDeltaStatus(row)
        }

        // A rollback still being prepared when the user left its dialog
        // (the window's "Home" closes it with the page), which the device
        // then prepared or refused: the outcome is kept for its device, as
        // every other operation's. A prepared rollback applies at the
        // device's next restart, whoever restarts it. Only the dialog asks
        // for a rollback, so no flag tells a run apart; a result with no
        // device answers a row that named none.
        function onRollbackApplyCompleted(ipAddress, success, message) {
            if (ipAddress === "" || ipAddress === family.rollbackDialogAddress)
                return
            family.core.reportFor(ipAddress, success,
                                  family.core.outcomeText(success, message, "✓ Rollback "
                                                          + "prepared! Restart required to "
                                                          + "apply changes."))
        }

        function onDeltaStatusReceived(ipAddress, pendingReboot, state) {
            const core = family.core
            const shown = core.isForThisDevice(ipAddress)
            const asked = family.deltaEnds[ipAddress] === "asked"
            if (!shown && !asked)
                return
            family.setDeltaEnd(ipAddress, undefined)
            if (pendingReboot) {
                family.offerRestart(ipAddress, shown)
            } else if (state === "idle" || state === "completed") {
                core.reportFor(ipAddress, true, "Update completed successfully!")
            } else if (state === "") {
                // A failed status request reports no state.
                core.reportFor(ipAddress, false,
                               "The update's final state could not be read from the device.")
            } else {
                core.reportFor(ipAddress, false, "The update ended in state '" + state + "'.")
            }
        }
    }
}
