import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Reach.js" as Reach
import "Settled.js" as Settled

// Tab as the user meets it in the main window at 800 x 560, against the real
// device manager and seven fake devices: over the settings page, the gallery,
// the video browser, the rollback dialog and the cards keep the keys to what
// the user sees, closing them gives the keys back, and on the device table
// the list follows the row the keys are on.
TestCase {
    id: testCase
    name: "KeyboardFocus"
    when: windowShown

    Instantiator {
        id: devices
        model: 7
        delegate: FakeDeviceHost {
            required property int index
            address: "127.0.0." + (161 + index)
            number: 161 + index
        }
    }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        manager = managerComponent.createObject(testCase)
        for (let i = 0; i < devices.count; ++i) {
            const device = devices.objectAt(i)
            verify(device.start())
            device.setValue("images", images(device.number))
            const folder = "/home/vexaro-" + device.number + "/Videos"
            const tree = {}
            // More than the browser shows at once.
            tree[folder] = []
            for (let n = 1; n <= 12; ++n)
                tree[folder].push({ name: "m42_" + n + ".ser", size: 4096 * n })
            device.setValue("videoFolders", tree)
            manager.addManualDevice(device.address)
            tryVerify(() => manager.deviceCount === i + 1, 8000, "listed " + device.address)
        }
        manager.stopDiscovery()
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager,
                                                    width: 800, height: 560 })
        tryVerify(() => window.visible && window.settingsPage !== null, 5000)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.setTimingScale(1)
    }

    function cleanup() {
        window.showSettings = false
        window.selectedDeviceIndex = -1
    }

    function images(number) {
        const list = []
        for (let n = 1; n <= 3; ++n) {
            list.push({ metadata: { uuid: "keys-" + number + "-" + n, filename: "M42_" + n + ".fits",
                                    filter: "Ha", exptime: 30, filesize: 1024 * n } })
        }
        return list
    }

    function child(name, parent) {
        const found = findChild(parent || page, name)
        verify(found, name)
        return found
    }

    function focused() {
        return window.activeFocusItem
    }

    function within(item, ancestor) {
        return Reach.within(item, ancestor)
    }

    function root() {
        let item = window.contentItem
        while (item.parent)
            item = item.parent
        return item
    }

    // The item the keys are on can be seen: it and everything it lies in
    // are shown, it lies inside the window, and nothing lies over its centre.
    function verifySeen(item, what) {
        for (let above = item; above; above = above.parent)
            verify(above.visible && above.opacity > 0, what + ": shown, inside " + above)
        const top = root()
        Settled.layouts(testCase, item)
        const box = item.mapToItem(top, 0, 0, item.width, item.height)
        verify(box.x >= -0.5 && box.y >= -0.5 && box.x + box.width <= top.width + 0.5
               && box.y + box.height <= top.height + 0.5,
               what + ": inside the window, at " + JSON.stringify(box))
        const centre = item.mapToItem(top, item.width / 2, item.height / 2)
        const receiver = Reach.receiverAt(top, centre.x, centre.y)
        verify(receiver && within(receiver, item),
               what + ": not covered, but under " + (receiver ? Reach.describe(receiver) : "nothing"))
    }

    function press(key, modifiers) {
        Settled.keyClick(testCase, key, modifiers || Qt.NoModifier)
    }

    function showSettings() {
        window.selectedDeviceIndex = 0
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded, 5000)
        waitForRendering(window.contentItem)
    }

    // Each way something comes over the settings page: from a control of
    // the page the keys are on, which has them again once it closes. A card
    // and the rollback dialog keep the keys to themselves (the header's
    // "Home" would close the dialog, a preparing one too); a page shares them
    // with the window's header.
    function test_tabStaysOnTop_data() {
        const byKey = () => press(Qt.Key_Space)
        return [
            { tag: "gallery", opener: "imagesButton", open: byKey,
              layer: () => child("imagesViewerLoader").item },
            { tag: "video browser", opener: "videosButton", open: byKey,
              layer: () => child("videosViewerLoader").item },
            { tag: "rollback dialog", opener: "rebootButton", alone: true,
              open: () => Settled.click(testCase, findChild(window.header, "versionMouseArea")),
              layer: () => child("rollbackDialogLoader").item },
            // The result card lies beneath the gallery, which a click opens
            // beside it; the card has the keys again once the gallery goes.
            { tag: "gallery over a card", opener: "imagesButton",
              open: () => {
                  page.showResult(false, "Failed")
                  Settled.mouseClick(testCase, child("imagesButton"))
              },
              layer: () => child("imagesViewerLoader").item,
              back: () => child("messageDialogOkButton", page.messageDialog),
              after: () => page.messageDialog.close() },
            { tag: "shutdown card", opener: "shutdownButton", open: byKey, alone: true,
              layer: () => child("shutdownConfirmDialog") },
            { tag: "full viewer", opener: "imagesButton",
              open: () => {
                  byKey()
                  const gallery = child("imagesViewerLoader").item
                  tryCompare(gallery, "isLoading", false, 5000)
                  child("fullImageViewer", gallery).openAt(0)
              },
              layer: () => child("fullImageViewer", child("imagesViewerLoader").item),
              back: () => child("imagesViewerLoader").item },
            { tag: "gallery's card", opener: "imagesButton", alone: true,
              open: () => {
                  byKey()
                  const gallery = child("imagesViewerLoader").item
                  tryCompare(gallery, "isLoading", false, 5000)
                  gallery.selectAll()
                  gallery.deleteSelected()
              },
              layer: () => child("confirmDeleteDialog", child("imagesViewerLoader").item),
              back: () => child("imagesViewerLoader").item },
        ]
    }

    function test_tabStaysOnTop(data) {
        showSettings()
        const opener = child(data.opener)
        opener.forceActiveFocus(Qt.TabFocusReason)
        data.open()
        const layer = data.layer()
        verify(layer && layer.visible, data.tag + " open")
        tryVerify(() => within(focused(), layer), 5000, "the keys are on " + data.tag)

        let onLayer = 0
        for (let i = 0; i < 45; ++i) {
            // Forward 40 times, then back.
            press(Qt.Key_Tab, i < 40 ? Qt.NoModifier : Qt.ShiftModifier)
            const stop = focused()
            const what = "stop " + (i + 1) + ", " + Reach.describe(stop)
            verify(stop && stop !== window.contentItem, what)
            verifySeen(stop, what)
            if (data.alone)
                verify(within(stop, layer), what + " is on " + data.tag)
            if (within(stop, layer))
                ++onLayer
        }
        verify(onLayer > 0, "Tab goes into " + data.tag)

        // Back onto the layer, where Escape closes it.
        for (let i = 0; i < 10 && !within(focused(), layer); ++i)
            press(Qt.Key_Tab)
        verify(within(focused(), layer))
        press(Qt.Key_Escape)
        tryVerify(() => !layer || !layer.visible, 5000, data.tag + " closed")
        compare(focused(), data.back ? data.back() : opener, "the keys are back where they were")
        verify(focused().visualFocus !== false, "the keys are drawn where they are back")
        if (data.after)
            data.after()
    }

    // The pixels of the window where `item` lies, as drawn now.
    function look(item) {
        const top = root()
        Settled.layouts(testCase, item)
        const shot = grabImage(top)
        const box = item.mapToItem(top, 0, 0, item.width, item.height)
        const pixels = []
        for (let y = Math.ceil(box.y); y < box.y + box.height; ++y) {
            for (let x = Math.ceil(box.x); x < box.x + box.width; ++x)
                pixels.push(String(shot.pixel(x, y)))
        }
        verify(pixels.length > 0, "a look of " + item)
        return pixels.join(" ")
    }

    // The user who opened the gallery from "Images" by the keys sees them
    // back on "Images" once Escape closes it: it is drawn as it was when Tab
    // brought the keys to it, not as it is without them.
    function test_imagesShowsTheKeysAfterTheGallery() {
        showSettings()
        const images = child("imagesButton")
        const plain = look(images)
        images.forceActiveFocus(Qt.TabFocusReason)
        const withKeys = look(images)
        verify(withKeys !== plain, "the keys on Images are drawn")

        press(Qt.Key_Space)
        const loader = child("imagesViewerLoader")
        verify(loader.active)
        tryVerify(() => within(focused(), loader.item), 5000, "the keys are on the gallery")
        press(Qt.Key_Escape)
        compare(loader.active, false)
        compare(focused(), images)
        verify(look(images) === withKeys, "Images is drawn with the keys on it")
    }

    // Closing the settings page gives the keys back to the row's
    // "Settings" that opened it, drawn, not to the hidden page.
    function test_settingsShowsTheKeysAfterThePage() {
        const list = findChild(window.contentItem, "deviceList")
        list.positionViewAtBeginning()
        const button = findChild(list.itemAtIndex(0), "settingsButton")
        tryVerify(() => button.enabled, 5000, "Settings enabled")
        button.forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        tryVerify(() => page.visible, 5000, "the page shows")
        tryVerify(() => within(focused(), page), 5000, "the keys are on the page")
        press(Qt.Key_Escape)
        compare(page.visible, false)
        compare(focused(), button)
        verify(button.visualFocus, "Settings shows that it has the keys")
    }

    // The row a stop of the table lies in, or null.
    function rowOf(stop) {
        for (let above = stop; above; above = above.parent) {
            if (above.keyboardFocus !== undefined)
                return above
        }
        return null
    }

    // Round the window's controls past every row, from the top of the list
    // and from its end: each row the keys reach is in the list's view.
    function test_tableFollowsTheKeys_data() {
        return [
            { tag: "Tab", modifiers: Qt.NoModifier, start: "refreshButton", fromEnd: false },
            { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, start: "homeThemeButton",
              fromEnd: true },
        ]
    }

    function test_tableFollowsTheKeys(data) {
        const list = findChild(window.contentItem, "deviceList")
        tryVerify(() => {
            for (let row = 0; row < manager.deviceCount; ++row) {
                if (!manager.data(manager.index(row, 0), DeviceDiscovery.IsOnlineRole))
                    return false
            }
            return true
        }, 5000, "every device online")
        if (data.fromEnd)
            list.positionViewAtEnd()
        else
            list.positionViewAtBeginning()
        // The rows read the state on their own polls: a row's button takes
        // the keys once it is enabled.
        tryVerify(() => {
            const rows = list.contentItem.children
            for (let i = 0; i < rows.length; ++i) {
                const button = findChild(rows[i], "settingsButton")
                if (button && !button.enabled)
                    return false
            }
            return true
        }, 5000, "every row's Settings enabled")
        const start = findChild(window.header, data.start) || findChild(window.contentItem, data.start)
        start.forceActiveFocus(Qt.TabFocusReason)
        const reached = {}
        for (let i = 0; i < 2 * manager.deviceCount + 8; ++i) {
            press(Qt.Key_Tab, data.modifiers)
            const stop = focused()
            const what = "stop " + (i + 1) + ", " + Reach.describe(stop)
            verifySeen(stop, what)
            const row = rowOf(stop)
            if (!row)
                continue
            reached[row.index] = true
            const box = row.mapToItem(list, 0, 0, row.width, row.height)
            verify(box.y >= -0.5 && box.y + box.height <= list.height + 0.5,
                   what + ": row " + row.index + " in the list's view, at " + JSON.stringify(box))
        }
        compare(Object.keys(reached).length, manager.deviceCount, "every row reached")
    }
}
