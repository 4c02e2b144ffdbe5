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
    // What the edit's cancel puts back: the field's text when the edit
    // opened, or the folder the device reported while it was open.
    property string originalPicturesDirectory: ""
    // The device reported its folder while the edit was open: the edit kept
    // the user's text, and its end shows that folder, in its mode.
    property bool folderArrivedWhileEditing: false
    property bool picturesDirectoryUpdateInProgress: false
    property var externalStorageDevices: []
    property bool externalStorageLoaded: false
    property string selectedExternalDevice: ""
    // The user chose selectedExternalDevice; a new list keeps the choice.
    property bool externalDevicePicked: false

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

    // The field and the mode as the device's folder asks.
    function showDeviceFolder(directory) {
        picturesDirectoryFieldText = directory
        if (SettingsData.isInternalPicturesDirectory(directory)) {
            picturesDirectoryModeInternal = true
        } else {
            picturesDirectoryModeInternal = false
            queryExternalStorage()
        }
    }

    function startPicturesDirectoryEdit() {
        picturesDirectoryEditing = true
        folderArrivedWhileEditing = false
        originalPicturesDirectory = picturesDirectoryFieldText
        picturesDirectoryEditStarted()
    }

    function cancelPicturesDirectoryEdit() {
        picturesDirectoryEditing = false
        if (folderArrivedWhileEditing)
            showDeviceFolder(originalPicturesDirectory)
        else
            picturesDirectoryFieldText = originalPicturesDirectory
        folderArrivedWhileEditing = false
        originalPicturesDirectory = ""
    }

    function pickExternalDevice(path) {
        selectedExternalDevice = path
        externalDevicePicked = true
    }

    function handlePicturesDirectorySave() {
        const directory = picturesDirectoryFieldText.trim()
        if (directory === "") {
            core.showResult(false, "Pictures directory path cannot be empty. Please enter a valid "
                            + "directory path.")
            return
        }
        picturesDirectoryEditing = false
        const arrived = folderArrivedWhileEditing
        folderArrivedWhileEditing = false
        if (directory === originalPicturesDirectory.trim()) {
            if (arrived)
                showDeviceFolder(originalPicturesDirectory)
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
        // Sent: from now on the device's answers say what is selected.
        externalDevicePicked = false
    }

    Component.onCompleted: {
        core.holdPerDevice(family, ["picturesDirectoryUpdateInProgress"])
        core.forgetWithDevice(family, ["picturesDirectory", "picturesDirectoryFieldText",
                                       "picturesDirectoryModeInternal", "externalStorageDevices",
                                       "externalStorageLoaded", "selectedExternalDevice",
                                       "externalDevicePicked"])
    }

    // An edit left open goes on from what the page shows of the new device,
    // so that its cancel never puts one device's folder on another's page;
    // a selection still waiting for the drop-down was the device before's.
    property Connections pageWatch: Connections {
        target: family.core
        function onDeviceChanged() {
            family.preselection.stop()
            family.folderArrivedWhileEditing = false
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
            // What the user is typing stays; giving the edit up shows this.
            if (family.picturesDirectoryEditing) {
                family.originalPicturesDirectory = directory
                family.folderArrivedWhileEditing = true
                return
            }
            family.showDeviceFolder(directory)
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
            const picked = family.externalDevicePicked
                    ? devices.indexOf(family.selectedExternalDevice) : -1
            family.externalDevicePicked = picked >= 0
            const position = picked >= 0 ? picked
                                         : Math.max(devices.indexOf(family.picturesDirectory), 0)
            family.selectedExternalDevice = devices[position]
            family.preselection.position = position
            family.preselection.restart()
        }

        function onPicturesDirectoryUpdated(address, success, message) {
            if (!family.core.endReporting("picturesDirectoryUpdateInProgress", address, success,
                                          message))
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
