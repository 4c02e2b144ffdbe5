import QtQuick
import VexaroTools

// The directory the device keeps its pictures in: a path in its own storage
// typed into the editor, or one of its mounted storage devices, and the
// change that sends either.
QtObject {
    id: family

    required property SettingsCore core

    readonly property string defaultPicturesDirectory: "/home/vexaro/Pictures"
    property string picturesDirectory: defaultPicturesDirectory
    // The editor field's text. It is not bound to picturesDirectory: it
    // changes only by readings, edits, "🔙 Default" and a failed change.
    property string picturesDirectoryFieldText: defaultPicturesDirectory
    property bool picturesDirectoryModeInternal: true
    property bool picturesDirectoryEditing: false
    property string originalPicturesDirectory: ""
    property bool picturesDirectoryUpdateInProgress: false
    property var externalStorageDevices: []
    property bool externalStorageLoaded: false
    property string selectedExternalDevice: ""

    // The editor field takes the focus with its whole text selected.
    signal picturesDirectoryEditStarted()
    // The drop-down selects this entry once it holds the new list.
    signal externalStoragePreselected(int position)
    // A change went through: the device wants a reboot to monitor it.
    signal directorySet()

    function queryExternalStorage() {
        if (core.hasDeviceRow())
            core.deviceDiscovery.queryExternalStorage(core.deviceIndex)
    }

    function updatePicturesDirectoryMode(useInternal) {
        picturesDirectoryModeInternal = useInternal
        if (!useInternal)
            queryExternalStorage()
    }

    function startPicturesDirectoryEdit() {
        picturesDirectoryEditing = true
        originalPicturesDirectory = picturesDirectoryFieldText
        picturesDirectoryEditStarted()
    }

    function cancelPicturesDirectoryEdit() {
        picturesDirectoryEditing = false
        picturesDirectoryFieldText = originalPicturesDirectory
        originalPicturesDirectory = ""
    }

    function handlePicturesDirectorySave() {
        const directory = picturesDirectoryFieldText.trim()
        if (directory === "") {
            core.showResult(false, "Pictures directory path cannot be empty. Please enter a valid "
                            + "directory path.")
            return
        }
        picturesDirectoryEditing = false
        if (directory === originalPicturesDirectory.trim()) {
            originalPicturesDirectory = ""
            return
        }
        // originalPicturesDirectory stays: a failed change puts it back.
        if (core.beginOperation("picturesDirectoryUpdateInProgress"))
            core.deviceDiscovery.updatePicturesDirectory(core.deviceIndex, directory)
    }

    function setExternalPicturesDirectory() {
        if (!externalStorageLoaded || selectedExternalDevice.trim() === ""
                || !core.beginOperation("picturesDirectoryUpdateInProgress"))
            return
        core.deviceDiscovery.updatePicturesDirectory(core.deviceIndex, selectedExternalDevice)
        picturesDirectory = selectedExternalDevice
    }

    Component.onCompleted: {
        core.holdPerDevice(family, ["picturesDirectoryUpdateInProgress"])
        core.forgetWithDevice(family, ["picturesDirectory", "picturesDirectoryFieldText",
                                       "picturesDirectoryModeInternal", "externalStorageDevices",
                                       "externalStorageLoaded", "selectedExternalDevice"])
    }

    // An edit left open goes on from what the page shows of the new device,
    // so that its cancel never puts one device's folder on another's page;
    // a selection still waiting for the drop-down was the device before's.
    property Connections pageWatch: Connections {
        target: family.core
        function onDeviceChanged() {
            family.preselection.stop()
            if (family.picturesDirectoryEditing)
                family.originalPicturesDirectory = family.picturesDirectoryFieldText
        }
    }

    // The drop-down rebuilds its entries from a new list first; the entry to
    // select waits for that.
    property Timer preselection: Timer {
        property int position: 0
        interval: 0
        onTriggered: family.externalStoragePreselected(position)
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onPicturesDirectoryReceived(address, directory) {
            if (!family.core.isForThisDevice(address))
                return
            family.picturesDirectory = directory
            family.picturesDirectoryFieldText = directory
            if (SettingsData.isInternalPicturesDirectory(directory)) {
                family.picturesDirectoryModeInternal = true
            } else {
                family.picturesDirectoryModeInternal = false
                family.queryExternalStorage()
            }
        }

        function onExternalStorageReceived(address, devices) {
            if (!family.core.isForThisDevice(address))
                return
            family.externalStorageDevices = devices
            family.externalStorageLoaded = true
            if (devices.length === 0) {
                family.selectedExternalDevice = ""
                return
            }
            const position = Math.max(devices.indexOf(family.picturesDirectory), 0)
            family.selectedExternalDevice = devices[position]
            family.preselection.position = position
            family.preselection.restart()
        }

        function onPicturesDirectoryUpdated(address, success, message) {
            if (!family.core.endOperation("picturesDirectoryUpdateInProgress", address))
                return
            if (success) {
                family.picturesDirectoryEditing = false
                family.originalPicturesDirectory = ""
                family.directorySet()
                return
            }
            family.core.showResult(false, message)
            if (family.picturesDirectoryModeInternal)
                family.picturesDirectoryFieldText = family.originalPicturesDirectory
            // The field or the chosen mount may hold a path the device refused.
            if (family.core.hasDeviceRow())
                family.core.deviceDiscovery.queryPicturesDirectory(family.core.deviceIndex)
        }
    }
}
