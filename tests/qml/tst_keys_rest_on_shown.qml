import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Drawn.js" as Drawn
import "Reach.js" as Reach
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// The keys rest only on what shows: in the main window at 800 x 560,
// against the real device manager and twelve fake devices, an answer, a
// poll or a control's own action that disables the control with the keys
// leaves them on it, drawn, and one that hides or removes it hands them to
// an inert place nearby, drawn, never to another control; and "Remove
// Selected" acts only on a row the user sees and chose.
TestCase {
    id: testCase
    name: "KeysRestOnShown"
    when: windowShown

    Instantiator {
        id: devices
        model: 12
        delegate: FakeDeviceHost {
            required property int index
            address: "127.0.0." + (231 + index)
            number: 231 + index
        }
    }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    // Where the keys go for a moment, to see a control without them.
    Component {
        id: sinkComponent
        Item {}
    }

    property var manager: null
    property var sink: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        manager = managerComponent.createObject(testCase)
        for (let i = 0; i < devices.count; ++i) {
            const device = devices.objectAt(i)
            verify(device.start())
            manager.addManualDevice(device.address)
            tryVerify(() => manager.deviceCount === i + 1, 8000, "listed " + device.address)
        }
        manager.stopDiscovery()
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager,
                                                    width: 800, height: 560 })
        tryVerify(() => window.visible && window.settingsPage !== null, 5000)
        sink = sinkComponent.createObject(window.contentItem)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.setTimingScale(1)
    }

    function cleanup() {
        window.showSettings = false
        window.selectedDeviceIndex = -1
        for (let i = 0; i < devices.count; ++i) {
            const device = devices.objectAt(i)
            device.clearFaults()
            device.releaseHeld()
            if (!device.isRunning()) {
                verify(device.start())
                manager.queryDeviceStatus(device.address)
            }
        }
        tryVerify(() => rowsOnline(), 8000, "every device online again")
    }

    function rowsOnline() {
        for (let row = 0; row < manager.deviceCount; ++row) {
            if (!manager.data(manager.index(row, 0), DeviceDiscovery.IsOnlineRole))
                return false
        }
        return true
    }

    function child(name, parent) {
        const found = findChild(parent || page, name) || findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function focused() {
        return window.activeFocusItem
    }

    function press(key, modifiers) {
        Settled.keyClick(testCase, key, modifiers || Qt.NoModifier)
    }

    function typeText(text) {
        for (const character of text)
            press(character)
    }

    function rowOf(index) {
        return child("deviceList").itemAtIndex(index)
    }

    // The table's row of `device`: a device removed and added again by a
    // test is listed last.
    function indexOf(device) {
        for (let row = 0; row < manager.deviceCount; ++row) {
            if (manager.data(manager.index(row, 0), DeviceDiscovery.IpAddressRole) === device.address)
                return row
        }
        return -1
    }

    // The keys wait, drawn, on a place that shows, where a key does
    // nothing: the keeper holds them there, not a control.
    function verifyKeysWait(what) {
        tryVerify(() => {
            const place = ItemTree.placeOf(focused())
            if (!place || place === focused())
                return false
            for (let above = place; above; above = above.parent) {
                if (!above.visible)
                    return false
            }
            return true
        }, 5000, what + ": the keys wait on a place that shows, not on "
                 + (focused() ? Reach.describe(focused()) : "nothing"))
        Drawn.verify(testCase, window, sink, Qt.TabFocusReason, what)
        return ItemTree.placeOf(focused())
    }

    function verifyBackOn(name, what) {
        const control = child(name)
        tryVerify(() => focused() === control, 5000,
                  what + ": the keys are on " + name + ", not on " + Reach.describe(focused()))
        Drawn.verify(testCase, window, sink, Qt.TabFocusReason, what)
    }

    function showSettings(device) {
        window.selectedDeviceIndex = indexOf(device)
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded, 5000)
        RoundTrip.through(testCase, device, 100)
        waitForRendering(window.contentItem)
    }

    // The device stops answering, and its row is told so by the poll of its
    // state, asked at once.
    function goOffline(device) {
        device.stop()
        manager.queryDeviceStatus(device.address)
    }

    function posts(device) {
        return device.requests().filter(request => request.method === "POST")
    }

    // The device's pictures folder answers late, after the keys went to a
    // control of the mode it ends: that control hides, and neither it nor
    // its field may take a key.
    function test_lateAnswerHidesTheControl_data() {
        return [
            { tag: "Modify hidden by an external folder", internal: true,
              control: "picturesDirectoryMainButton", answer: "/media/vexaro/usb0/frames",
              typed: true },
            { tag: "chooser hidden by an internal folder", internal: false,
              control: "externalStorageRefreshButton", answer: "/home/vexaro/Frames" },
        ]
    }

    function test_lateAnswerHidesTheControl(data) {
        const device = devices.objectAt(1)
        device.setValue("picturesDirectory", "/home/vexaro/Pictures")
        device.setFault("/api/info/pictures", "hold", 0, 1)
        window.selectedDeviceIndex = indexOf(device)
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded, 5000)
        page.picturesDirectoryModeInternal = data.internal
        const control = child(data.control)
        control.forceActiveFocus(Qt.TabFocusReason)
        device.setValue("picturesDirectory", data.answer)
        device.clearRequests()
        device.releaseHeld()
        tryVerify(() => !control.visible, 5000, "the answer hid " + data.control)
        const now = verifyKeysWait(data.tag)
        verify(Reach.within(now, child("picturesDirectoryBlock")), "in the pictures block: "
               + Reach.describe(now))
        if (!data.typed)
            return
        // What the hidden edit would have sent.
        press(Qt.Key_Space)
        typeText("/data/hidden")
        press(Qt.Key_Return)
        RoundTrip.through(testCase, device, 100)
        compare(posts(device).map(request => request.path), [], "nothing was sent to the device")
        compare(device.value("picturesDirectory"), data.answer)
    }

    // A row that goes from under the keys: the hotspot row, which a late
    // interfaces answer without the dongle removes, and a device's row whose
    // "Settings" its going offline disables. The keys wait in the section,
    // or on that "Settings", and show.
    function test_rowGoesFromUnderTheKeys_data() {
        return [
            { tag: "hotspot row removed" },
            { tag: "device offline" },
        ]
    }

    function test_rowGoesFromUnderTheKeys(data) {
        const device = devices.objectAt(2)
        if (data.tag === "hotspot row removed") {
            const withDongle = [{ interface: "eth0", ip: device.address },
                                { interface: "wlan1", ip: "192.168.4.1" }]
            device.setValue("interfaces", withDongle)
            showSettings(device)
            tryVerify(() => page.hasWifiDongle, 5000, "the dongle is listed")
            const radio = child("externalWifiRadio")
            radio.forceActiveFocus(Qt.TabFocusReason)
            device.setValue("interfaces", [{ interface: "eth0", ip: device.address }])
            manager.queryNetworkInterfaces(indexOf(device))
            tryVerify(() => !child("hotspotRow").visible, 5000, "the hotspot row went")
            const now = verifyKeysWait(data.tag)
            verify(Reach.within(now, child("hotspotRow").parent),
                   "in the same section: " + Reach.describe(now))
        } else {
            const settings = rowOf(indexOf(device)).tabStop
            settings.forceActiveFocus(Qt.TabFocusReason)
            goOffline(device)
            tryVerify(() => !settings.enabled, 8000, "the row's Settings disabled")
            compare(verifyKeysWait(data.tag), settings, "on the row's Settings")
        }
    }

    // Closing an edit, by its cancel button, by Escape in the field or, in
    // the video browser, by Return there, gives the keys to the edit's
    // "Modify" (the browser's "✏️ Edit").
    function test_editClosed_data() {
        const videos = { edit: "editDirectoryButton", field: "videosDirectoryField",
                         viewer: true }
        return [
            { tag: "host name, cancel button", edit: "hostnameButton",
              field: "hostnameField", cancel: "hostnameCancelButton" },
            { tag: "host name, Escape", edit: "hostnameButton", field: "hostnameField" },
            { tag: "pictures, cancel button", edit: "picturesDirectoryMainButton",
              field: "picturesDirectoryEditField", cancel: "picturesDirectoryCancelButton" },
            { tag: "pictures, Escape", edit: "picturesDirectoryMainButton",
              field: "picturesDirectoryEditField" },
            Object.assign({ tag: "videos, cancel button", cancel: "cancelDirectoryButton" },
                          videos),
            Object.assign({ tag: "videos, Escape" }, videos),
            Object.assign({ tag: "videos, Return", key: Qt.Key_Return }, videos),
        ]
    }

    function test_editClosed(data) {
        const device = devices.objectAt(3)
        showSettings(device)
        page.picturesDirectoryModeInternal = true
        if (data.viewer) {
            const folders = {}
            folders["/home/" + manager.data(manager.index(indexOf(device), 0),
                                            DeviceDiscovery.HostnameRole) + "/Videos"] =
                    [{ name: "m42.ser", size: 4096 }]
            device.setValue("videoFolders", folders)
            child("videosButton").forceActiveFocus(Qt.TabFocusReason)
            press(Qt.Key_Space)
            const loader = child("videosViewerLoader")
            tryVerify(() => loader.item && !loader.item.isLoading, 5000, "the browser loaded")
        }
        child(data.edit).forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        tryVerify(() => child(data.field).activeFocus, 5000, "the field has the keys")
        if (data.cancel) {
            child(data.cancel).forceActiveFocus(Qt.TabFocusReason)
            press(Qt.Key_Space)
        } else {
            press(data.key || Qt.Key_Escape)
        }
        tryVerify(() => !child(data.field).enabled, 5000, "the edit closed")
        verifyBackOn(data.edit, data.tag)
        if (data.viewer) {
            press(Qt.Key_Escape)
            tryVerify(() => !child("videosViewerLoader").active, 5000, "the browser closed")
        }
    }

    // The Ethernet card disables the radios while it is open; closing it
    // gives the keys back to "Direct" once they are enabled again.
    function test_ethernetCardGivesBackDirect_data() {
        return [
            { tag: "Escape" },
            { tag: "Connect, OK" },
        ]
    }

    function test_ethernetCardGivesBackDirect(data) {
        const device = devices.objectAt(4)
        device.setValue("directEthernet", false)
        showSettings(device)
        verify(!page.ethernetModeDirect)
        child("ethernetDirectRadio").forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const confirm = child("ethernetActivateConfirmDialog")
        tryVerify(() => confirm.visible && Reach.within(focused(), confirm), 5000,
                  "the card has the keys")
        if (data.tag === "Escape") {
            press(Qt.Key_Escape)
        } else {
            child("confirmButton", confirm).forceActiveFocus(Qt.TabFocusReason)
            press(Qt.Key_Space)
            const done = child("ethernetActivateSuccessDialog")
            tryVerify(() => done.visible && Reach.within(focused(), done), 8000,
                      "the success card has the keys")
            press(Qt.Key_Space)
            tryVerify(() => !done.visible, 5000, "the success card closed")
        }
        verifyBackOn("ethernetDirectRadio", data.tag)
        device.setValue("directEthernet", false)
    }

    // With every device offline, every row's "Settings" is disabled: the
    // page closing leaves the keys waiting on its own row's, not on another
    // control.
    function test_pageClosedOverOfflineRows() {
        showSettings(devices.objectAt(0))
        for (let i = 0; i < devices.count; ++i)
            goOffline(devices.objectAt(i))
        tryVerify(() => {
            for (let row = 0; row < manager.deviceCount; ++row) {
                if (manager.data(manager.index(row, 0), DeviceDiscovery.IsOnlineRole))
                    return false
            }
            return true
        }, 8000, "every row offline")
        page.forceActiveFocus()
        press(Qt.Key_Escape)
        tryVerify(() => !page.visible, 5000, "the page closed")
        compare(verifyKeysWait("every row offline"), rowOf(0).tabStop, "on the row's Settings")
    }

    function removeButton() {
        return child("removeButton")
    }

    // "Remove Selected" removes only a row the user sees; a press on a row
    // wheeled out of view brings it into view and removes nothing. After a
    // removal no row is current, so a second press removes nothing.
    function test_removeSelectedActsOnARowInView() {
        const list = child("deviceList")
        verify(list.contentHeight > list.height, "the table scrolls at this size")
        list.currentIndex = 1
        const address = manager.data(manager.index(1, 0), DeviceDiscovery.IpAddressRole)
        list.positionViewAtEnd()
        Settled.layouts(testCase, list)
        const row = rowOf(1)
        verify(!row || row.y + row.height <= list.contentY, "row 1 is out of view")
        Settled.mouseClick(testCase, removeButton())
        compare(manager.deviceCount, devices.count, "nothing was removed")
        const shown = rowOf(1)
        verify(shown && shown.y >= list.contentY - 0.5
               && shown.y + shown.height <= list.contentY + list.height + 0.5, "row 1 shows")
        Settled.mouseClick(testCase, removeButton())
        tryCompare(manager, "deviceCount", devices.count - 1)
        compare(manager.data(manager.index(1, 0), DeviceDiscovery.IpAddressRole) === address,
                false, "row 1's device was removed")
        compare(list.currentIndex, -1, "no row is current")
        compare(removeButton().enabled, false, "Remove Selected is disabled")
        compare(child("refreshButton").enabled, false, "Refresh Info is disabled")
        Settled.mouseClick(testCase, removeButton())
        compare(manager.deviceCount, devices.count - 1, "a second press removed nothing")
        manager.addManualDevice(address)
        tryCompare(manager, "deviceCount", devices.count, 8000)
    }

    // "Refresh Info" on a row out of view brings it into view and asks
    // nothing.
    function test_refreshActsOnARowInView() {
        const list = child("deviceList")
        list.currentIndex = 0
        list.positionViewAtEnd()
        Settled.layouts(testCase, list)
        const status = manager.statusText
        Settled.mouseClick(testCase, child("refreshButton"))
        compare(manager.statusText, status, "no refresh started")
        compare(list.contentY, list.originY, "row 0 shows")
        Settled.mouseClick(testCase, child("refreshButton"))
        compare(manager.statusText, "Refreshing device " + devices.objectAt(0).address + "...")
    }
}
