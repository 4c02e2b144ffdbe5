import QtQuick
import VexaroTools

// The device's remote-support service: whether it runs, its ID for the
// support staff, and the start or stop the switch asks for.
QtObject {
    id: family

    required property SettingsCore core

    property bool remoteSupportActive: false
    property string remoteSupportId: ""
    property bool remoteSupportInProgress: false
    // Where the user put the switch; shown while its start or stop runs.
    property bool remoteSupportSwitchWanted: false
    // Kept from the last start or stop; nothing on the page shows it.
    property string remoteSupportStatusText: ""

    function setRemoteSupport(on) {
        if (!core.beginOperation("remoteSupportInProgress"))
            return
        remoteSupportSwitchWanted = on
        if (on)
            core.deviceDiscovery.startRemoteSupport(core.deviceIndex)
        else
            core.deviceDiscovery.stopRemoteSupport(core.deviceIndex)
    }

    Component.onCompleted: {
        core.holdPerDevice(family, ["remoteSupportInProgress", "remoteSupportSwitchWanted"])
        core.forgetWithDevice(family, ["remoteSupportActive", "remoteSupportId",
                                       "remoteSupportStatusText"])
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onRemoteSupportStatusReceived(address, active, id) {
            if (!family.core.endOperation("remoteSupportInProgress", address))
                return
            family.remoteSupportActive = active
            family.remoteSupportId = active && id !== "" ? id : ""
        }

        function onRemoteSupportStarted(address, success, message, id) {
            if (!family.core.endReporting("remoteSupportInProgress", address, success, message))
                return
            if (success) {
                family.remoteSupportActive = true
                if (id !== "")
                    family.remoteSupportId = id
                family.remoteSupportStatusText = id !== ""
                        ? "Remote support is active. Share the ID above with support team."
                        : "Remote support started successfully."
                return
            }
            family.remoteSupportActive = false
            family.remoteSupportId = ""
            family.remoteSupportStatusText = "Failed to start remote support: " + message
            family.core.showResult(false, message)
        }

        function onRemoteSupportStopped(address, success, message) {
            if (!family.core.endReporting("remoteSupportInProgress", address, success, message))
                return
            if (success) {
                family.remoteSupportActive = false
                family.remoteSupportId = ""
                family.remoteSupportStatusText = "Remote support stopped."
                return
            }
            family.remoteSupportStatusText = "Failed to stop remote support: " + message
            family.core.showResult(false, message)
        }
    }
}
