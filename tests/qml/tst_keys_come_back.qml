import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Drawn.js" as Drawn
import "Reach.js" as Reach
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// The keys come back to what opened a dialog or a card, drawn, on every
// close: in the main window at 800 x 560, against the real device manager
// and fake devices. Where the opener is disabled by then, the nearest
// control of its row has them; a control whose own operation ends keeps its
// drawn focus.
TestCase {
    id: testCase
    name: "KeysComeBack"
    when: windowShown

    FakeDeviceHost { id: device; address: "127.0.0.221"; number: 221 }
    // Added through the add dialog.
    FakeDeviceHost { id: newcomer; address: "127.0.0.222"; number: 222 }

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
        device.setValue("upgradable", true)
        device.setValue("delta_metadata", { available: true, target_version: "2.5.0",
                                            current_version: "2.4.4" })
        verify(device.start())
        verify(newcomer.start())
        manager = managerComponent.createObject(testCase)
        manager.addManualDevice(device.address)
        tryCompare(manager, "deviceCount", 1, 8000)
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
        device.clearFaults()
        device.setValue("refusedServiceOperations", [])
        window.showSettings = false
        window.selectedDeviceIndex = -1
    }

    function child(name, parent) {
        const found = findChild(parent || page, name) || findChild(window.header, name)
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

    // The keys are on `name`, and the window shows it.
    function verifyBackOn(name, parent, what) {
        const control = child(name, parent)
        tryVerify(() => focused() === control, 5000,
                  what + ": the keys are on " + name + ", not on " + Reach.describe(focused()))
        Drawn.verify(testCase, window, sink, Qt.TabFocusReason, what)
    }

    function showSettings() {
        // Remote support runs, so that the switch can stop it.
        device.setValue("rustdeskActive", true)
        device.setValue("rustdeskEnabled", true)
        window.selectedDeviceIndex = 0
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded, 5000)
        // What the page asks on showing is answered.
        RoundTrip.through(testCase, device, 100)
        waitForRendering(window.contentItem)
    }

    function pressOn(name) {
        child(name).forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
    }

    // Escape, the dialog's "Cancel", and the dialog closing itself after
    // the device it added is listed.
    function test_addDialog_data() {
        return [
            { tag: "Escape", close: () => press(Qt.Key_Escape) },
            { tag: "Cancel", close: () => Settled.mouseClick(testCase, child("cancelButton", dialog())) },
            { tag: "added", close: () => {
                typeText(newcomer.address)
                press(Qt.Key_Return)
                tryCompare(manager, "deviceCount", 2, 8000)
            } },
        ]
    }

    function dialog() {
        return findChild(window.contentItem, "addDeviceDialog")
            || findChild(window.Overlay.overlay, "addDeviceDialog")
    }

    function test_addDialog(data) {
        const add = findChild(window.contentItem, "addButton")
        add.forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        tryVerify(() => dialog().opened, 5000, "the dialog opened")
        data.close()
        tryVerify(() => !dialog().visible, 5000, "the dialog closed")
        tryVerify(() => focused() === add, 5000, "the keys are on Add Manually, not on "
                  + Reach.describe(focused()))
        Drawn.verify(testCase, window, sink, Qt.TabFocusReason, "Add Manually")
        if (manager.deviceCount === 2) {
            manager.removeDevice(1)
            tryCompare(manager, "deviceCount", 1)
        }
    }

    // The gallery's folder dialog, opened from "📁" by the keys and closed
    // by Escape, or by the gallery as the dialog's own buttons do.
    function test_folderDialog_data() {
        return [
            { tag: "Escape", close: () => press(Qt.Key_Escape) },
            { tag: "rejected", close: folders => folders.reject() },
        ]
    }

    function test_folderDialog(data) {
        showSettings()
        pressOn("imagesButton")
        const loader = child("imagesViewerLoader")
        tryVerify(() => loader.item && !loader.item.isLoading, 5000, "the gallery loaded")
        const gallery = loader.item
        child("browseButton", gallery).forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const folders = child("folderDialog", gallery)
        tryVerify(() => folders.visible && !Reach.within(focused(), gallery), 5000,
                  "the dialog has the keys")
        data.close(folders)
        tryVerify(() => !folders.visible, 5000, "the dialog closed")
        verifyBackOn("browseButton", gallery, data.tag)
        press(Qt.Key_Escape)
        tryVerify(() => !loader.active, 5000, "the gallery closed")
    }

    // Each card, from the control that opens it, closed by its dismissing
    // button or by Escape: the keys are back on the opener, or on the
    // nearest control of its row where the opener is disabled by then.
    function test_cards_data() {
        const simple = (opener, card, close) => ({
            tag: card + ", " + close, open: () => pressOn(opener), card: card, close: close,
            back: opener
        })
        return [
            simple("rebootButton", "rebootConfirmDialog", "Escape"),
            simple("rebootButton", "rebootConfirmDialog", "Cancel"),
            simple("networkResetButton", "networkResetConfirmDialog", "Cancel"),
            simple("factoryResetButton", "factoryResetConfirmDialog", "Escape"),
            simple("softwareUpdateButton", "deltaUpdateDialog", "Later"),
            {
                tag: "rename by Return, OK",
                open: () => {
                    pressOn("hostnameButton")
                    verify(child("hostnameField").activeFocus)
                    press(Qt.Key_A, Qt.ControlModifier)
                    typeText("north-dome")
                    press(Qt.Key_Return)
                },
                card: "messageDialog", close: "OK", back: "hostnameButton",
            },
            {
                tag: "rename by Save, OK",
                open: () => {
                    pressOn("hostnameButton")
                    press(Qt.Key_A, Qt.ControlModifier)
                    typeText("south-dome")
                    pressOn("hostnameButton")
                },
                card: "messageDialog", close: "OK", back: "hostnameButton",
            },
            {
                tag: "pictures directory, Later",
                open: () => {
                    page.picturesDirectoryModeInternal = true
                    pressOn("picturesDirectoryMainButton")
                    verify(child("picturesDirectoryEditField").activeFocus)
                    press(Qt.Key_A, Qt.ControlModifier)
                    typeText("/home/vexaro/Frames")
                    press(Qt.Key_Return)
                },
                card: "picturesDirectorySetDialog", close: "Later",
                back: "picturesDirectoryMainButton",
            },
            {
                tag: "remote support refused, OK",
                open: () => {
                    device.setValue("refusedServiceOperations", ["enable", "start", "stop",
                                                                 "disable"])
                    pressOn("remoteSupportSwitch")
                },
                card: "messageDialog", close: "OK", back: "remoteSupportSwitch",
            },
        ]
    }

    function test_cards(data) {
        showSettings()
        data.open()
        const card = child(data.card)
        tryVerify(() => card.visible && Reach.within(focused(), card), 8000, "the card has the keys")
        if (data.close === "Escape")
            press(Qt.Key_Escape)
        else
            Settled.keyClick(testCase, Qt.Key_Space)
        tryVerify(() => !card.visible, 5000, "the card closed")
        verifyBackOn(data.back, page, data.tag)
    }

    // The switch is disabled while its operation runs, and has the keys,
    // drawn, once it ends.
    function test_remoteSupportSwitchKeepsTheKeys() {
        showSettings()
        const control = child("remoteSupportSwitch")
        verify(page.remoteSupportActive)
        let heldDisabled = false
        const watch = () => { heldDisabled = heldDisabled || !control.enabled }
        control.enabledChanged.connect(watch)
        pressOn("remoteSupportSwitch")
        tryVerify(() => heldDisabled && !page.remoteSupportInProgress, 8000, "the switch done")
        control.enabledChanged.disconnect(watch)
        compare(page.messageDialog.visible, false, "no report: " + page.messageDialog.messageText)
        compare(page.remoteSupportActive, false)
        verifyBackOn("remoteSupportSwitch", page, "the switch")
    }

    // The video browser's error card: opened by the browser's own load, and
    // by "🔄 Refresh".
    function test_videosErrorCard_data() {
        return [
            { tag: "first load", refresh: false },
            { tag: "refresh", refresh: true },
        ]
    }

    function test_videosErrorCard(data) {
        // The folder of the name the device has now (the renames above).
        const folders = {}
        folders["/home/" + manager.data(manager.index(0, 0), DeviceDiscovery.HostnameRole)
                + "/Videos"] = [{ name: "m42.ser", size: 4096 }]
        device.setValue("videoFolders", folders)
        showSettings()
        if (!data.refresh)
            device.setFault("/api/info/directory", "status", 500)
        pressOn("videosButton")
        const loader = child("videosViewerLoader")
        tryVerify(() => loader.item && !loader.item.isLoading, 5000, "the browser loaded")
        const videos = loader.item
        compare(videos.videosData.length, data.refresh ? 1 : 0)
        if (data.refresh) {
            device.setFault("/api/info/directory", "status", 500)
            findChild(videos, "refreshButton").forceActiveFocus(Qt.TabFocusReason)
            press(Qt.Key_Space)
        }
        const card = findChild(videos, "messageDialog")
        tryVerify(() => card.visible && Reach.within(focused(), card), 5000, "the card has the keys")
        press(Qt.Key_Space)
        tryVerify(() => !card.visible, 5000, "the card closed")
        // After the first load, the keys were on the browser itself: they
        // go to the folder's row.
        verifyBackOn(data.refresh ? "refreshButton" : "editDirectoryButton", videos, data.tag)
        press(Qt.Key_Escape)
        tryVerify(() => !loader.active, 5000, "the browser closed")
    }
}
