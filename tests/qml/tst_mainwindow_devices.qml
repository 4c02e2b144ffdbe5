import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled

// The main window against the real device manager and fake devices on
// loopback: what the user does with the list, end to end.
TestCase {
    id: testCase
    name: "MainWindowWithDevices"
    when: windowShown

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    FakeDeviceHost { id: first; address: "127.0.0.21"; number: 21 }
    FakeDeviceHost { id: second; address: "127.0.0.22"; number: 22 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager
    property var window

    SignalSpy { id: channelSpy; target: testCase.manager; signalName: "releaseTypeReceived" }

    function initTestCase() {
        // A device manager of the test's own, made after the scale is set:
        // it polls every 2 s instead of 10 s, its time-outs scaled alike.
        testSupport.setTimingScale(0.2)
        manager = managerComponent.createObject(testCase)
        verify(first.start())
        verify(second.start())
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager })
        verify(window)
        tryVerify(() => window.visible && window.width > 0)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.setTimingScale(1)
    }

    function cleanup() {
        // No answer of one test may land in the next: stop the poll and
        // abort whatever is still on its way, then empty the list.
        manager.stopPeriodicStatusUpdates()
        manager.stopDiscovery()
        for (let row = manager.deviceCount - 1; row >= 0; --row)
            manager.removeDevice(row)
        compare(manager.deviceCount, 0)
        for (const device of [first, second]) {
            verify(device.start())
            device.clearFaults()
            device.setValue("hostname", "vexaro-" + device.number)
            device.setValue("flatpakApps", [app("stable", "3.6.9", true)])
        }
    }

    function app(branch, version, active) {
        return { application_id: "org.kde.kstars", branch: branch, version: version,
                 active: active }
    }

    function item(name) {
        const found = findChild(window.header, name) || findChild(window.contentItem, name)
                      || findChild(window, name)
        verify(found, name)
        return found
    }

    function row(index) {
        const list = item("deviceList")
        let found = null
        // The list applies the model's changes when it is next polished;
        // until then it may still hold the delegate of a removed row here.
        waitForItemPolished(list)
        tryVerify(() => (found = list.itemAtIndex(index)) !== null)
        return found
    }

    function badgeText(rowItem) {
        return findChild(rowItem, "statusBadge").children[0].text
    }

    function addByHand(address) {
        manager.addManualDevice(address)
        const listed = () => {
            const last = manager.deviceCount - 1
            return last >= 0 && manager.data(manager.index(last, 0),
                                                     DeviceDiscovery.IpAddressRole) === address
        }
        tryVerify(listed, waitBound, "listed " + address)
    }

    function test_addRefreshAndRemoveThroughTheWindow() {
        const dialog = findChild(window, "addDeviceDialog")
        Settled.mouseClick(testCase, item("addButton"))
        tryCompare(dialog, "opened", true)
        const input = findChild(dialog.contentItem, "ipInput")
        // Read as decimal: as octal this would be 127.0.0.17.
        input.text = "127.0.0.021"
        Settled.mouseClick(testCase, findChild(dialog.contentItem, "addButton"))
        tryCompare(manager, "deviceCount", 1, waitBound)
        compare(findChild(dialog.contentItem, "statusText").text, "Device added successfully!")
        tryCompare(dialog, "visible", false, waitBound)

        const r = row(0)
        compare(findChild(r, "primaryAddress").text, "127.0.0.21")
        compare(findChild(r, "hostnameText").text, "vexaro-21")
        compare(findChild(r, "versionText").text, "2.4.21")
        compare(badgeText(r), "Online")
        compare(item("deviceCountText").text, "1 devices found")

        // The row added is not current until the user picks it: "Remove
        // Selected" has nothing to remove.
        compare(item("deviceTable").currentIndex, -1)
        compare(item("refreshButton").enabled, false)
        compare(item("removeButton").enabled, false)
        Settled.mouseClick(testCase, item("removeButton"))
        compare(manager.deviceCount, 1)
        Settled.mouseClick(testCase, r, 300, 10)
        compare(item("deviceTable").currentIndex, 0)

        first.setValue("hostname", "dome-camera")
        Settled.mouseClick(testCase, item("refreshButton"))
        tryCompare(item("statusLine"), "text", "Device 127.0.0.21 refreshed successfully",
                   waitBound)
        tryCompare(findChild(r, "hostnameText"), "text", "dome-camera", waitBound)

        Settled.mouseClick(testCase, item("removeButton"))
        compare(manager.deviceCount, 0)
        compare(item("statusLine").text, "Device 127.0.0.21 removed")
        tryCompare(findChild(window.contentItem, "emptyState"), "visible", true)
        compare(item("removeButton").enabled, false)
    }

    function test_devicesGoOfflineAndComeBack() {
        addByHand("127.0.0.21")
        addByHand("127.0.0.22")
        manager.startPeriodicStatusUpdates()
        const r = row(1)
        compare(badgeText(r), "Online")

        second.stop()
        tryCompare(findChild(r, "statusBadge").children[0], "text", "Offline", waitBound)
        verify(Qt.colorEqual(findChild(r, "statusBadge").color, "#ef4444"))
        compare(findChild(r, "settingsButton").enabled, false)
        compare(badgeText(row(0)), "Online")

        second.setValue("hostname", "back-again")
        verify(second.start())
        tryCompare(findChild(r, "statusBadge").children[0], "text", "Online", waitBound)
        verify(findChild(r, "settingsButton").enabled)
        tryCompare(findChild(r, "hostnameText"), "text", "back-again", waitBound)
    }

    // A device that refuses a reboot has just answered: its row does not
    // wait for a poll (none runs here) to be usable again.
    function test_refusedRebootLeavesTheRowUsable() {
        addByHand("127.0.0.22")
        second.setReply(8624, "POST", "/api/system/reboot", 200,
                        { result: false, message: "update in progress" })
        const r = row(0)
        const settings = findChild(r, "settingsButton")
        verify(settings.enabled)
        manager.reboot(0)
        compare(badgeText(r), "Offline")
        verify(!settings.enabled)
        tryCompare(item("statusLine"), "text",
                   "Failed to reboot device 127.0.0.22: update in progress", waitBound)
        compare(badgeText(r), "Online")
        verify(settings.enabled)
        verify(second.reset())
    }

    function test_settingsModeFollowsTheDevice() {
        addByHand("127.0.0.22")
        Settled.mouseClick(testCase, findChild(row(0), "settingsButton"))
        verify(window.showSettings)
        compare(findChild(window.header, "settingsTitleText").text, "Vexaro Tools - vexaro-22")
        compare(findChild(window.header, "addressDetail").text, "IP: 127.0.0.22")

        second.setValue("hostname", "renamed-22")
        manager.refreshDevice(0)
        tryCompare(findChild(window.header, "settingsTitleText"), "text",
                   "Vexaro Tools - renamed-22", waitBound)
        Settled.mouseClick(testCase, item("homeThemeButton"))
        compare(window.showSettings, false)
    }

    // The header names the channel the device reported once the page has
    // read it, for the device shown and no other, and follows a switch.
    function test_headerShowsTheDevicesChannel() {
        const onBeta = [app("stable", "3.6.9", false), app("master", "3.7.0", true)]
        const onStable = [app("stable", "3.6.9", true), app("master", "3.7.0", false)]
        first.setValue("flatpakApps", onBeta)
        second.setValue("flatpakApps", onStable)
        addByHand("127.0.0.21")
        addByHand("127.0.0.22")
        const channel = item("channelDetail")
        // Each first reading comes late, so the header is seen before it.
        first.setFault("/api/flatpak/app", "delay", 400, 1)
        second.setFault("/api/flatpak/app", "delay", 400, 1)

        Settled.mouseClick(testCase, findChild(row(0), "settingsButton"))
        compare(channel.text, "Channel: Stable")
        tryCompare(channel, "text", "Channel: Beta", waitBound)

        // The page keeps the first device's channel until it has read the
        // second's: the header does not pass it on.
        Settled.mouseClick(testCase, item("homeThemeButton"))
        const readings = channelSpy.count
        Settled.mouseClick(testCase, findChild(row(1), "settingsButton"))
        compare(channel.text, "Channel: Stable")
        tryVerify(() => channelSpy.count > readings, waitBound, "the second device's channel")
        compare(channel.text, "Channel: Stable")

        const beta = findChild(window.settingsPage, "betaReleaseRadio")
        verify(beta)
        beta.forceActiveFocus()
        Settled.keyClick(testCase, Qt.Key_Space)
        tryCompare(channel, "text", "Channel: Beta", waitBound)
        compare(window.settingsPage.releaseType, "beta")
    }

    function test_scanStartsStopsAndEnds() {
        addByHand("127.0.0.21")
        const scan = item("scanButton")
        Settled.mouseClick(testCase, scan)
        verify(manager.isScanning)
        compare(scan.text, "Stop Scan")
        verify(item("scanBar").visible)
        Settled.mouseClick(testCase, scan)
        compare(manager.isScanning, false)
        compare(scan.text, "Rescan Network")
        compare(item("scanBar").visible, false)
        compare(item("statusLine").text, "Discovery stopped")

        // Left alone, a rescan with a listed device ends by itself.
        Settled.mouseClick(testCase, scan)
        verify(manager.isScanning)
        tryCompare(manager, "isScanning", false, waitBound)
        compare(scan.text, "Rescan Network")
        compare(item("scanBar").visible, false)
        compare(item("statusLine").text, "Scan completed. Found 1 Vexaro device(s)")
        compare(badgeText(row(0)), "Online")
    }
}
