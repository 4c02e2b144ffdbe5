import QtQuick
import VexaroTools

// The device's network: its interface list as last received, the
// direct-Ethernet mode derived from it with the switches between Auto and
// Direct, and the interface its hotspot runs on.
QtObject {
    id: family

    required property SettingsCore core

    // The last list for the page's device, whole.
    property var networkInterfaces: ({})
    property bool networkInterfacesLoaded: false
    // Set only by a list that the device answered; a failed list keeps it.
    property bool hasWifiDongle: false

    // Direct Ethernet: the device holds this address on its wired port.
    readonly property string directEthernetAddress: "192.168.100.1"
    property bool ethernetModeDirect: false
    property bool ethernetModeDesiredDirect: false
    property bool ethernetChangePending: false
    property bool ethernetActivationInProgress: false
    property bool ethernetDeactivationInProgress: false
    // The confirmation card is open (the card keeps this up to date).
    property bool confirmationOpen: false
    // The radios are disabled while a change is chosen or running, and while
    // the confirmation card is open: a list arriving under the card ends the
    // pending choice, and "Auto" beside a live "🔌 Connect" could send both
    // switches.
    readonly property bool ethernetRadiosEnabled: !ethernetActivationInProgress
                                                  && !ethernetDeactivationInProgress
                                                  && !ethernetChangePending && !confirmationOpen

    // Hotspot: written only by the device's reports, never by the radios.
    property bool useInternalWifi: true
    property bool hotspotUpdateInProgress: false

    // "Direct" was chosen: the confirmation card asks before anything is sent.
    signal activationConfirmationAsked()
    // A switch to Direct succeeded: the card with the PC's settings shows.
    signal activated()

    // { ip, connected, available } of the first record named exactly
    // `interfaceName` in the loaded list.
    function getInterfaceInfo(interfaceName) {
        return SettingsData.interfaceInfo(networkInterfacesLoaded && networkInterfaces
                                          ? networkInterfaces.interfaces : undefined,
                                          interfaceName)
    }

    function checkEthernetMode() {
        ethernetModeDirect = getInterfaceInfo("eth0").ip === directEthernetAddress
                             || getInterfaceInfo("eth0:1").ip === directEthernetAddress
        ethernetChangePending = false
    }

    function chooseEthernetDirect() {
        if (!ethernetRadiosEnabled || ethernetModeDirect)
            return
        ethernetModeDesiredDirect = true
        ethernetChangePending = true
        activationConfirmationAsked()
    }

    function chooseEthernetAuto() {
        if (!ethernetRadiosEnabled || !ethernetModeDirect)
            return
        if (!core.beginOperation("ethernetDeactivationInProgress"))
            return
        ethernetModeDesiredDirect = false
        ethernetChangePending = true
        core.deviceDiscovery.deactivateDirectEthernet(core.deviceIndex)
    }

    // Whatever hid the confirmation card without "🔌 Connect" (its cancel, or
    // the page leaving the device) gives the choice up.
    function dropEthernetChoice() {
        if (ethernetActivationInProgress || ethernetDeactivationInProgress)
            return
        ethernetModeDesiredDirect = false
        ethernetChangePending = false
    }

    function connectDirectEthernet() {
        if (!core.beginOperation("ethernetActivationInProgress"))
            return
        ethernetModeDesiredDirect = true
        ethernetChangePending = true
        core.deviceDiscovery.activateDirectEthernet(core.deviceIndex)
    }

    // Ends a switch's flag as endReporting does, and the choice pending for
    // its device.
    function endEthernetSwitch(flag, address, success, message) {
        core.setFor("ethernetChangePending", address, false)
        return core.endReporting(flag, address, success, message)
    }

    function closeEthernetActivated() {
        ethernetModeDirect = true
        ethernetChangePending = false
        if (core.hasDeviceRow())
            core.deviceDiscovery.queryNetworkInterfaces(core.deviceIndex)
    }

    function updateHotspotInterface(useInternal) {
        if (hotspotUpdateInProgress || !core.beginOperation("hotspotUpdateInProgress"))
            return
        core.deviceDiscovery.updateHotspotInterface(core.deviceIndex, useInternal)
    }

    function queryHotspotSettings() {
        if (!core.hasDeviceRow())
            return
        core.deviceDiscovery.queryHotspotInterface(core.deviceIndex)
        core.deviceDiscovery.queryNetworkInterfaces(core.deviceIndex)
    }

    Component.onCompleted: {
        // A choice of mode belongs to the device it was made for.
        core.holdPerDevice(family, ["ethernetActivationInProgress",
                                    "ethernetDeactivationInProgress", "ethernetChangePending",
                                    "ethernetModeDesiredDirect", "hotspotUpdateInProgress"])
        core.forgetWithDevice(family, ["networkInterfaces", "networkInterfacesLoaded",
                                       "hasWifiDongle", "ethernetModeDirect", "useInternalWifi"])
    }

    // Reads the interfaces again once the device has had time to bring up its
    // direct address; the run's device, wherever its row is now.
    property Timer ethernetRefreshTimer: Timer {
        objectName: "ethernetRefreshTimer"
        property string address: ""
        interval: Timing.scaled(2000)
        repeat: false
        onTriggered: {
            const row = family.core.rowOfAddress(address)
            if (row >= 0)
                family.core.deviceDiscovery.queryNetworkInterfaces(row)
        }
    }

    property Connections results: Connections {
        target: family.core.deviceDiscovery
        ignoreUnknownSignals: true

        function onNetworkInterfacesReceived(address, interfaces) {
            if (!family.core.isForThisDevice(address))
                return
            family.networkInterfaces = interfaces
            family.networkInterfacesLoaded = true
            if (interfaces && interfaces.result === true)
                family.hasWifiDongle = SettingsData.listsWifiDongle(interfaces.interfaces)
            family.checkEthernetMode()
        }

        function onEthernetActivationCompleted(address, success, message) {
            if (!family.endEthernetSwitch("ethernetActivationInProgress", address, success,
                                          message))
                return
            if (success) {
                family.ethernetModeDirect = true
                family.activated()
                const timer = family.ethernetRefreshTimer
                if (!timer.running) {
                    timer.address = address
                    timer.start()
                }
            } else {
                family.ethernetModeDesiredDirect = false
                family.ethernetModeDirect = false
                family.core.showResult(false, message)
            }
        }

        function onEthernetDeactivationCompleted(address, success, message) {
            if (!family.endEthernetSwitch("ethernetDeactivationInProgress", address, success,
                                          message))
                return
            family.ethernetModeDirect = !success
            family.ethernetModeDesiredDirect = !success
            family.core.showResult(success, message)
            if (success)
                family.core.deviceDiscovery.queryNetworkInterfaces(family.core.deviceIndex)
        }

        function onHotspotInterfaceReceived(address, internalWifi) {
            if (family.core.isForThisDevice(address))
                family.useInternalWifi = internalWifi
        }

        function onHotspotInterfaceUpdated(address, success, message) {
            if (!family.core.endReporting("hotspotUpdateInProgress", address, success, message))
                return
            family.core.showResult(success, message)
            if (!success)
                family.queryHotspotSettings()
        }
    }
}
