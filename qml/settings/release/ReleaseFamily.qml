import QtQuick
import VexaroTools

// The release channel of the device's astronomy application, Stable or Beta,
// and the switch between them, which may install the channel first.
QtObject {
    id: family

    required property SettingsCore core

    property string releaseType: "stable"
    property string stableVersion: ""
    property string betaVersion: ""
    property bool releaseTypeUpdateInProgress: false
    // Kept for a package installation; nothing on the page shows them.
    property int flatpakInstallProgress: 0
    property string flatpakInstallStatusText: ""

    function selectReleaseType(type) {
        if (releaseTypeUpdateInProgress || releaseType === type
                || !core.beginOperation("releaseTypeUpdateInProgress"))
            return
        core.deviceDiscovery.updateReleaseType(core.deviceIndex, type)
    }

    function queryReleaseType() {
        if (core.hasDeviceRow())
            core.deviceDiscovery.queryReleaseType(core.deviceIndex)
    }

    function endFlatpakInstall(address) {
        core.setFor("flatpakInstallProgress", address, 0)
        core.setFor("flatpakInstallStatusText", address, "")
    }

    Component.onCompleted: {
        core.holdPerDevice(family, ["releaseTypeUpdateInProgress", "flatpakInstallProgress",
                                    "flatpakInstallStatusText"])
        core.forgetWithDevice(family, ["releaseType", "stableVersion", "betaVersion"])
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onReleaseTypeReceived(address, releaseType, stableVersion, betaVersion) {
            if (!family.core.endOperation("releaseTypeUpdateInProgress", address))
                return
            family.releaseType = releaseType
            family.stableVersion = stableVersion
            family.betaVersion = betaVersion
        }

        // A failure is kept for its device when the page shows another; a
        // success shows nothing, and the next showing reads the channel.
        function onReleaseTypeUpdated(address, success, message) {
            const core = family.core
            if (!success)
                core.finishOperation("releaseTypeUpdateInProgress", address, false, message)
            else if (core.endOperation("releaseTypeUpdateInProgress", address))
                family.queryReleaseType()
        }

        function onFlatpakProgressReceived(address, progress, status, message) {
            const core = family.core
            if (!core.followsRun("releaseTypeUpdateInProgress", address))
                return
            core.setFor("flatpakInstallProgress", address, progress)
            // The channel being left is still releaseType during an installation.
            core.setFor("flatpakInstallStatusText", address,
                        SettingsData.flatpakStatusText(message, family.releaseType, progress))
        }

        function onFlatpakInstallCompleted(address, success, message) {
            // A success leaves the flag to the channel report it asks for. For
            // a device the page does not show, the switch's own report, which
            // follows every failed installation, ends the flag and is kept.
            family.endFlatpakInstall(address)
            if (!family.core.isForThisDevice(address))
                return
            if (success) {
                family.queryReleaseType()
            } else {
                family.core.endOperation("releaseTypeUpdateInProgress", address)
                family.core.showResult(false, "Installation failed: " + message)
            }
        }
    }
}
