import QtQuick
import QtQuick.Controls
import VexaroTools

// The host name of the page's device: the field that shows it, the edit that
// checks a new name and the rename that sends it. The field's text is the
// only copy of the name on the page.
QtObject {
    id: family

    required property SettingsCore core
    // The row's field; the family writes the device's name into it.
    property TextField field: null

    property bool hostnameEditing: false
    property string originalHostname: ""
    property bool hostnameUpdateInProgress: false

    function getHostnameText() {
        if (!core.hasDeviceRow())
            return "observatory"
        const name = core.deviceDiscovery.data(core.deviceDiscovery.index(core.deviceIndex, 0),
                                               DeviceDiscovery.HostnameRole)
        return name === undefined || name === null ? "" : String(name)
    }

    // The field shows the name of the page's device, read when the page
    // turns to a device (not when that device's data changes later), and
    // also after an edit or a failed rename has written into it. An edit left
    // open goes on from the new device's name, so that neither its cancel
    // nor a failed rename ever puts one device's name on another.
    function showDeviceHostname() {
        if (!field)
            return
        field.text = getHostnameText()
        // A name longer than the field shows from its start.
        field.cursorPosition = 0
        if (hostnameEditing)
            originalHostname = field.text
    }

    function startHostnameEdit() {
        hostnameEditing = true
        originalHostname = field.text
        field.forceActiveFocus()
        field.selectAll()
    }

    function cancelHostnameEdit() {
        hostnameEditing = false
        field.text = originalHostname
        originalHostname = ""
    }

    function handleHostnameSave() {
        const problem = SettingsData.hostnameProblem(field.text, originalHostname)
        if (problem === null) {
            hostnameEditing = false
            originalHostname = ""
            return
        }
        if (problem !== "") {
            core.showResult(false, problem)
            return
        }
        hostnameEditing = false
        if (core.beginOperation("hostnameUpdateInProgress"))
            core.deviceDiscovery.updateDeviceHostname(core.deviceIndex, field.text.trim())
    }

    onFieldChanged: showDeviceHostname()
    Component.onCompleted: core.holdPerDevice(family, ["hostnameUpdateInProgress"])

    property Connections pageWatch: Connections {
        target: family.core
        function onDeviceDiscoveryChanged() { family.showDeviceHostname() }
        function onDeviceIndexChanged() { family.showDeviceHostname() }
        function onDeviceAddressChanged() { family.showDeviceHostname() }
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onHostnameUpdated(address, success, message) {
            if (!family.core.endReporting("hostnameUpdateInProgress", address, success, message))
                return
            if (success) {
                family.hostnameEditing = false
                family.originalHostname = ""
            } else {
                family.field.text = family.originalHostname
            }
            family.core.showResult(success, message)
        }
    }
}
