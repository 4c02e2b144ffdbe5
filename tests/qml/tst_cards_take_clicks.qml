import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Reach.js" as Reach
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// A card takes what lands on it. In the main window at 800 x 560, against the
// real device manager and a fake device: clicks on the blank points of a
// card and the wheel over it act on nothing the card covers, and the keys
// stay on the card; Tab from beside a card never stops on a control it
// covers.
TestCase {
    id: testCase
    name: "CardsTakeClicks"
    when: windowShown

    FakeDeviceHost { id: device; address: "127.0.0.211"; number: 211 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        // Every row of the page, so that something lies under every card.
        device.setValue("interfaces", [{ interface: "eth0", ip: device.address },
                                       { interface: "wlan0", ip: "10.42.0.1" },
                                       { interface: "wlan1", ip: "192.168.4.1" }])
        device.setValue("rustdeskActive", true)
        device.setValue("rustdeskId", "1234567890")
        device.setValue("upgradable", true)
        device.setValue("delta_metadata", { available: true, target_version: "2.5.0",
                                            current_version: "2.4.4" })
        device.setValue("active_version", "2.1.0")
        const versions = []
        for (let n = 0; n <= 9; ++n)
            versions.push("@system-2." + (n === 0 ? "1.0" : "0." + (10 - n)))
        device.setValue("subvolumes", versions)
        const pictures = []
        for (let n = 1; n <= 12; ++n) {
            pictures.push({ metadata: { uuid: "card-" + n, filename: "M42_" + n + ".fits",
                                        filter: "Ha", exptime: 30, filesize: 1024 * n } })
        }
        device.setValue("images", pictures)
        const videos = []
        for (let n = 1; n <= 20; ++n)
            videos.push({ name: "m42_" + n + ".ser", size: 4096 * n })
        const folders = {}
        folders["/home/vexaro-211/Videos"] = videos
        device.setValue("videoFolders", folders)
        verify(device.start())

        manager = managerComponent.createObject(testCase)
        manager.addManualDevice(device.address)
        tryCompare(manager, "deviceCount", 1, 8000)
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

    function child(name, parent) {
        const found = findChild(parent || page, name)
        verify(found, name)
        return found
    }

    function focused() {
        return window.activeFocusItem
    }

    function root() {
        let item = window.contentItem
        while (item.parent)
            item = item.parent
        return item
    }

    function press(key, modifiers) {
        Settled.keyClick(testCase, key, modifiers || Qt.NoModifier)
    }

    function pressOn(name, parent) {
        const control = findChild(parent || page, name) || findChild(window.header, name)
        verify(control, name)
        control.forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
    }

    function showSettings() {
        window.selectedDeviceIndex = 0
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded && page.hasWifiDongle
                  && page.remoteSupportActive, 5000)
        waitForRendering(window.contentItem)
    }

    function gallery() {
        return child("imagesViewerLoader").item
    }

    function videos() {
        return child("videosViewerLoader").item
    }

    function rollback() {
        return child("rollbackDialogLoader").item
    }

    function openGallery() {
        pressOn("imagesButton")
        tryVerify(() => gallery() && !gallery().isLoading, 5000, "gallery loaded")
    }

    function openVideos() {
        pressOn("videosButton")
        tryVerify(() => videos() && !videos().isLoading && videos().videosData.length === 20,
                  5000, "videos loaded")
    }

    // The points of a grid over `card`, its edges and corners included,
    // that no control of the card itself takes: in card coordinates.
    function blankPoints(card) {
        const points = []
        const top = root()
        const columns = 16
        const rows = 10
        for (let i = 0; i <= columns; ++i) {
            for (let j = 0; j <= rows; ++j) {
                const x = 1 + i * (card.width - 2) / columns
                const y = 1 + j * (card.height - 2) / rows
                const at = card.mapToItem(top, x, y)
                const receiver = Reach.receiverAt(top, at.x, at.y)
                if (receiver && Reach.within(receiver, card) && receiver.objectName !== "cardShield")
                    continue
                points.push({ x: x, y: y })
            }
        }
        return points
    }

    // Each card, how it is opened and what it lies over: `view` the view
    // the wheel would scroll, `count` a number a click beneath would change.
    function test_blankPoints_data() {
        const settingsCard = (opener, name) => ({
            tag: name, open: () => pressOn(opener), card: () => child(name),
            view: () => child("pageBody").contentItem
        })
        return [
            settingsCard("rebootButton", "rebootConfirmDialog"),
            settingsCard("shutdownButton", "shutdownConfirmDialog"),
            settingsCard("networkResetButton", "networkResetConfirmDialog"),
            settingsCard("factoryResetButton", "factoryResetConfirmDialog"),
            settingsCard("halvaneResetButton", "halvaneResetConfirmDialog"),
            settingsCard("softwareUpdateButton", "deltaUpdateDialog"),
            {
                tag: "gallery's delete card",
                open: () => {
                    openGallery()
                    const grid = child("imagesGrid", gallery())
                    // Each a click of its own, once the gallery has been
                    // open for longer than the platform's double-click
                    // interval.
                    for (const index of [0, 1]) {
                        Settled.layouts(testCase, grid)
                        testSupport.mouseClickAt(grid.itemAtIndex(index), 5, 5, -1)
                    }
                    compare(gallery().selectedCount, 2)
                    pressOn("deleteSelectedButton", gallery())
                },
                card: () => child("confirmDeleteDialog", gallery()),
                view: () => child("imagesGrid", gallery()),
                count: () => gallery().selectedCount,
            },
            {
                tag: "video browser's delete card",
                open: () => {
                    openVideos()
                    videos().toggleSelection(videos().videosData[0].path)
                    videos().toggleSelection(videos().videosData[1].path)
                    compare(videos().selectedCount, 2)
                    pressOn("deleteSelectedButton", videos())
                },
                card: () => child("confirmDeleteDialog", videos()),
                view: () => child("videosList", videos()),
                count: () => videos().selectedCount,
            },
            {
                tag: "rollback's restart card",
                open: () => {
                    // As long after the page opened as a user's click: the
                    // header rests as the page opens.
                    const pill = findChild(window.header, "versionMouseArea")
                    Settled.layouts(testCase, pill)
                    testSupport.mouseClickAt(pill, pill.width / 2, pill.height / 2, -1)
                    tryVerify(() => rollback() && !rollback().isLoading, 5000, "dialog loaded")
                    Settled.mouseClick(testCase, child("actionMouseArea", rollback()))
                },
                card: () => child("rebootConfirmDialog", rollback()),
                // The versions' pills lie beneath the card: a click through
                // it would choose another.
                count: () => rollback().selectedVersion,
            },
        ]
    }

    function test_blankPoints(data) {
        showSettings()
        child("pageBody").contentItem.contentY = 0
        data.open()
        const card = data.card()
        tryVerify(() => card.visible && Reach.within(focused(), card), 5000, "the card has the keys")
        const keys = focused()
        const count = data.count ? data.count() : 0
        RoundTrip.through(testCase, device)
        device.clearRequests()

        const points = blankPoints(card)
        verify(points.length > 50, points.length + " blank points")
        for (const point of points) {
            const what = "a click at " + JSON.stringify(point)
            Settled.mouseClick(testCase, card, point.x, point.y)
            verify(card.visible, what + ": the card stays")
            compare(focused(), keys, what + ": the keys stay")
            if (data.count)
                compare(data.count(), count, what + ": the count stays")
        }
        compare(page.pageOpen, data.tag.indexOf("'s ") >= 0, "no page opened")

        if (data.view) {
            const view = data.view()
            verify(view.contentHeight > view.height, "the view beneath scrolls")
            const at = view.contentY
            const point = points[Math.floor(points.length / 2)]
            // Towards the side the view has room on; a view the wheel
            // reaches moves at once and glides for a while.
            Settled.mouseWheel(testCase, card, point.x, point.y, 0, view.atYBeginning ? -240 : 240)
            tryVerify(() => !view.moving, 5000, "the view beneath at rest")
            compare(view.contentY, at, "the wheel over the card scrolls nothing beneath")
        }

        RoundTrip.through(testCase, device)
        compare(device.requests().filter(r => r.method !== "GET" && r.path !== RoundTrip.path)
                .map(r => r.method + " " + r.path), [], "nothing changed on the device")
        press(Qt.Key_Escape)
        tryVerify(() => !card.visible, 5000, "the card closed")
        for (const loader of ["imagesViewerLoader", "videosViewerLoader", "rollbackDialogLoader"]) {
            if (child(loader).active) {
                press(Qt.Key_Escape)
                tryVerify(() => !child(loader).active, 5000, loader + " closed")
            }
        }
    }

    // Tab and Shift+Tab from beside a card, through the page and the window's
    // header: no stop lies under the card. Tab starts at the header, before
    // the page; Shift+Tab at the last stop beside the card that precedes its
    // own in Qt's chain, so that both pass the stops the card covers before
    // they reach it.
    function test_tabBesideACard_data() {
        return [
            { tag: "Tab", modifiers: Qt.NoModifier,
              start: () => findChild(window.header, "homeThemeButton") },
            { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, start: card => {
                let stop = child("confirmButton", card)
                while (Reach.within(stop, card) || coveredBy(card, stop))
                    stop = stop.nextItemInFocusChain(false)
                return stop
            } },
        ]
    }

    function coveredBy(card, item) {
        const top = root()
        const cardBox = card.mapToItem(top, 0, 0, card.width, card.height)
        const box = item.mapToItem(top, 0, 0, item.width, item.height)
        return !(box.x + box.width <= cardBox.x || box.x >= cardBox.x + cardBox.width
                 || box.y + box.height <= cardBox.y || box.y >= cardBox.y + cardBox.height)
    }

    function test_tabBesideACard(data) {
        showSettings()
        child("pageBody").contentItem.contentY = 0
        pressOn("rebootButton")
        const card = child("rebootConfirmDialog")
        tryVerify(() => card.visible && Reach.within(focused(), card), 5000, "the card has the keys")
        data.start(card).forceActiveFocus(Qt.TabFocusReason)
        let reached = false
        for (let i = 0; i < 30 && !reached; ++i) {
            press(Qt.Key_Tab, data.modifiers)
            const stop = focused()
            reached = Reach.within(stop, card)
            verify(reached || !coveredBy(card, stop), "stop " + (i + 1) + ", "
                   + Reach.describe(stop) + " lies under the card")
        }
        verify(reached, "the keys reached the card")
        press(Qt.Key_Escape)
        tryVerify(() => !card.visible, 5000, "the card closed")
    }
}
