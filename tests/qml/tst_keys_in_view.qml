import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Drawn.js" as Drawn
import "Reach.js" as Reach
import "Settled.js" as Settled

// A key acts only on what the user sees: in the main window at 800 x 560,
// against the real device manager and twenty fake devices, every stop Tab
// and Shift+Tab reach on the settings page lies wholly inside its scrolling
// body and the window and draws its focus, and on the device table the keys
// reach every row, each in the list's view.
TestCase {
    id: testCase
    name: "KeysInView"
    when: windowShown

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    Instantiator {
        id: devices
        model: 20
        delegate: FakeDeviceHost {
            required property int index
            address: "127.0.0." + (181 + index)
            number: 181 + index
        }
    }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    // Where the keys go for a moment, to see a stop without them: nothing
    // scrolls or draws for it.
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
        // The first device shows every section of the page: a Wi-Fi dongle
        // (the hotspot row), both release channels, remote support on.
        const first = devices.objectAt(0)
        first.setValue("interfaces", [{ interface: "eth0", ip: first.address },
                                      { interface: "wlan0", ip: "10.42.0.1" },
                                      { interface: "wlan1", ip: "192.168.4.1" }])
        first.setValue("flatpakApps", [
            { application_id: "org.kde.kstars", branch: "stable", version: "3.6.9", active: true },
            { application_id: "org.kde.kstars", branch: "master", version: "3.7.0",
              active: false }])
        first.setValue("rustdeskActive", true)
        first.setValue("rustdeskId", "1234567890")
        // More rows than the gallery's grid shows at once.
        const pictures = []
        for (let n = 1; n <= 12; ++n) {
            pictures.push({ metadata: { uuid: "view-" + n, filename: "M42_" + n + ".fits",
                                        filter: "Ha", exptime: 30, filesize: 1024 * n } })
        }
        first.setValue("images", pictures)
        // More capture files than the browser's list makes rows for at once.
        const videos = {}
        videos["/home/vexaro-181/Videos"] = []
        for (let n = 1; n <= 60; ++n)
            videos["/home/vexaro-181/Videos"].push({ name: "m42_" + n + ".ser", size: 4096 })
        first.setValue("videoFolders", videos)
        for (let i = 0; i < devices.count; ++i) {
            const device = devices.objectAt(i)
            verify(device.start())
            manager.addManualDevice(device.address)
            tryVerify(() => manager.deviceCount === i + 1, waitBound, "listed " + device.address)
        }
        manager.stopDiscovery()
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager,
                                                    width: 800, height: 560 })
        tryVerify(() => window.visible && window.settingsPage !== null, waitBound)
        sink = sinkComponent.createObject(window.contentItem)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.setTimingScale(1)
    }

    function cleanup() {
        if (page)
            page.updatePicturesDirectoryMode(true)
        window.showSettings = false
        window.selectedDeviceIndex = -1
        window.height = 560
        tryCompare(root(), "height", 560)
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
        Settled.keyClick(testCase, key, modifiers)
    }

    // The item the keys are on is shown, lies wholly inside every view it
    // lies in and inside the window, and nothing lies over its centre.
    function verifySeen(item, what) {
        for (let above = item; above; above = above.parent)
            verify(above.visible && above.opacity > 0, what + ": shown, inside " + above)
        const top = root()
        Settled.layouts(testCase, item)
        const unseen = Reach.unseenPart(item, top)
        verify(unseen === "", what + ": " + unseen)
        const centre = item.mapToItem(top, item.width / 2, item.height / 2)
        const receiver = Reach.receiverAt(top, centre.x, centre.y)
        verify(receiver && Reach.within(receiver, item),
               what + ": not covered, but under " + (receiver ? Reach.describe(receiver) : "nothing"))
    }

    // The keys are on `item`, and the window shows it (Drawn.js).
    function verifyDrawn(item, reason, what) {
        compare(focused(), item, what + ": the keys are on it")
        Drawn.verify(testCase, window, sink, reason, what)
    }

    function showSettings() {
        window.selectedDeviceIndex = 0
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded && page.hasWifiDongle
                  && page.remoteSupportActive, waitBound)
        waitForRendering(window.contentItem)
    }

    // Round the page forward and back from the top of its body: at 800 x 560
    // about half of its stops lie below what the body shows at first. With
    // the pictures on an external device, the storage drop-down is a stop.
    function test_settingsStopsInView_data() {
        return [
            { tag: "Tab", modifiers: Qt.NoModifier, reason: Qt.TabFocusReason },
            { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, reason: Qt.BacktabFocusReason },
            { tag: "Tab, external pictures", modifiers: Qt.NoModifier,
              reason: Qt.TabFocusReason, external: true },
            { tag: "Shift+Tab, external pictures", modifiers: Qt.ShiftModifier,
              reason: Qt.BacktabFocusReason, external: true },
        ]
    }

    function test_settingsStopsInView(data) {
        showSettings()
        if (data.external) {
            page.updatePicturesDirectoryMode(false)
            tryVerify(() => child("externalStorageComboBox").enabled, waitBound, "the storage read")
        }
        const body = child("pageBody")
        body.contentItem.contentY = 0
        child("hostnameButton").forceActiveFocus(data.reason)
        const reached = {}
        for (let i = 0; i < 40; ++i) {
            press(Qt.Key_Tab, data.modifiers)
            const stop = focused()
            const what = "stop " + (i + 1) + ", " + Reach.describe(stop)
            verify(stop && stop !== window.contentItem, what)
            verifySeen(stop, what)
            verifyDrawn(stop, data.reason, what)
            reached[stop.objectName] = true
        }
        // The switch that opens remote access, and the last stops of the
        // body, lie below its first view at this size.
        const names = ["remoteSupportSwitch", "internalWifiRadio", "stableReleaseRadio",
                       "vncButton"]
        if (data.external)
            names.push("externalStorageComboBox")
        for (const name of names)
            verify(reached[name], name + " reached")
    }

    // A card closing gives the keys back to its opener in the body, which
    // the user scrolled away from while the card was up: the body shows it.
    function test_keysBackInView() {
        showSettings()
        const opener = child("networkResetButton")
        opener.forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const card = child("networkResetConfirmDialog")
        tryVerify(() => card.visible && Reach.within(focused(), card), waitBound,
                  "the card has the keys")
        const body = child("pageBody").contentItem
        body.contentY = 0
        Settled.layouts(testCase, opener)
        verify(Reach.unseenPart(opener, root()) !== "", "the opener is out of view")
        press(Qt.Key_Escape)
        tryVerify(() => !card.visible, waitBound, "card closed")
        compare(focused(), opener, "the keys are back on the opener")
        verifySeen(opener, "the opener")
    }

    // Answers that add rows above the control the keys are on move it down;
    // the body follows it, so that Space presses what the user sees.
    function test_keysFollowALateAnswer() {
        const device = devices.objectAt(1)
        device.setValue("interfaces", [{ interface: "eth0", ip: device.address },
                                       { interface: "wlan0", ip: "10.42.0.1" },
                                       { interface: "wlan1", ip: "192.168.4.1" }])
        device.setValue("flatpakApps", [
            { application_id: "org.kde.kstars", branch: "stable", version: "3.6.9", active: true },
            { application_id: "org.kde.kstars", branch: "master", version: "3.7.0",
              active: false }])
        for (const path of ["/api/info/all_interfaces", "/api/system/hotspot_interface"])
            verify(device.setFault(path, "hold"))
        window.selectedDeviceIndex = 1
        window.showSettings = true
        tryVerify(() => page.visible && page.releaseType === "stable" && page.betaVersion !== "",
                  waitBound, "the release channel read")
        compare(page.hasWifiDongle, false, "the interfaces are held")
        const body = child("pageBody").contentItem
        body.contentY = 0
        const beta = child("betaReleaseRadio")
        beta.forceActiveFocus(Qt.TabFocusReason)
        verifySeen(beta, "Beta")
        const box = beta.mapToItem(body, 0, 0, beta.width, beta.height)
        verify(box.y + box.height > body.height - 20, "Beta at the bottom edge: "
               + JSON.stringify(box) + " of " + body.height)

        device.releaseHeld()
        device.clearFaults()
        tryVerify(() => page.networkInterfacesLoaded && page.hasWifiDongle, waitBound,
                  "the hotspot row arrived")
        Settled.layouts(testCase, beta)
        compare(focused(), beta, "Beta has the keys")
        verifySeen(beta, "Beta after the answers")
        verifyDrawn(beta, Qt.TabFocusReason, "Beta")

        device.clearRequests()
        press(Qt.Key_Space)
        tryVerify(() => device.requests().some(r => r.method === "PUT"
                                               && r.path === "/api/flatpak/default"
                                               && r.json && r.json.branch === "master"),
                  waitBound, "the beta made the default")
    }

    // The window made smaller, the control the keys are on stays in view,
    // in the settings body as in the device table; once the user has
    // wheeled the view away from it, the view stays where the user put it.
    function test_keysStayInViewAsTheWindowShrinks_data() {
        return [
            {
                tag: "settings body",
                open: () => {
                    showSettings()
                    return child("pageBody").contentItem
                },
                // The last stop of the body that shows whole.
                lastShown: body => {
                    const first = child("hostnameButton")
                    let last = first
                    for (let stop = first.nextItemInFocusChain(true);
                         stop && stop !== first && Reach.within(stop, body);
                         stop = stop.nextItemInFocusChain(true)) {
                        if (Reach.unseenPart(stop, root()) === "")
                            last = stop
                    }
                    verify(last !== first, "a stop further down shows")
                    return last
                },
            },
            {
                tag: "device table",
                open: () => findChild(window.contentItem, "deviceList"),
                // The "Settings" of the last row that shows whole.
                lastShown: list => {
                    let last = null
                    for (let row = 0; row < list.count; ++row) {
                        const item = list.itemAtIndex(row)
                        if (item && Reach.unseenPart(item.tabStop, root()) === "")
                            last = item.tabStop
                    }
                    verify(last !== null && last !== list.itemAtIndex(0).tabStop,
                           "a row further down shows")
                    return last
                },
            },
        ]
    }

    function test_keysStayInViewAsTheWindowShrinks(data) {
        const body = data.open()
        body.contentY = body.originY
        Settled.layouts(testCase, body)
        const last = data.lastShown(body)
        last.forceActiveFocus(Qt.TabFocusReason)
        // Smaller by the room below the control and its own height: where
        // the view kept still, the control would lie wholly below it.
        const box = last.mapToItem(body, 0, 0, last.width, last.height)
        const shrink = Math.ceil(body.height - box.y)
        const height = window.height
        window.height = height - shrink
        tryCompare(root(), "height", height - shrink)
        Settled.layouts(testCase, last)
        compare(focused(), last)
        verifySeen(last, Reach.describe(last) + " in the smaller window")

        // Wheeled away: the view stays there, also when the window changes
        // again.
        const at = body.contentY
        Settled.mouseWheel(testCase, body, body.width / 2, body.height / 2, 0, 240)
        tryVerify(() => body.contentY < at && !body.moving, waitBound,
                  "the wheel scrolled the view")
        verify(Reach.unseenPart(last, root()) !== "", "wheeled away from the control")
        const wheeled = body.contentY
        window.height = height
        tryCompare(root(), "height", height)
        Settled.layouts(testCase, last)
        compare(body.contentY, wheeled, "the view stays where the user put it")
    }

    // Over the settings page, every stop Tab reaches draws its focus; the
    // full viewer's arrows, which Left and Right drive, are none.
    function test_pageStopsDrawn_data() {
        const open = name => () => {
            child(name).forceActiveFocus(Qt.TabFocusReason)
            press(Qt.Key_Space)
        }
        const gallery = () => child("imagesViewerLoader").item
        return [
            { tag: "gallery", open: open("imagesButton"), layer: gallery },
            { tag: "video browser", open: open("videosButton"),
              layer: () => child("videosViewerLoader").item },
            // A click as long after the page opened as a user's: the header
            // rests as the page opens.
            { tag: "rollback dialog",
              open: () => {
                  const pill = findChild(window.header, "versionMouseArea")
                  Settled.layouts(testCase, pill)
                  testSupport.mouseClickAt(pill, pill.width / 2, pill.height / 2, -1)
              },
              layer: () => child("rollbackDialogLoader").item },
            { tag: "full viewer",
              open: () => {
                  open("imagesButton")()
                  tryCompare(gallery(), "isLoading", false, waitBound)
                  press(Qt.Key_Right)
                  press(Qt.Key_Return)
              },
              layer: () => child("fullImageViewer", gallery()) },
        ]
    }

    function test_pageStopsDrawn(data) {
        showSettings()
        data.open()
        const layer = data.layer()
        tryVerify(() => layer && layer.visible && Reach.within(focused(), layer), waitBound,
                  data.tag + " has the keys")
        let onLayer = 0
        for (let i = 0; i < 30; ++i) {
            press(Qt.Key_Tab, i < 20 ? Qt.NoModifier : Qt.ShiftModifier)
            const stop = focused()
            const what = "stop " + (i + 1) + ", " + Reach.describe(stop)
            verify(stop && stop !== window.contentItem, what)
            verify(["previousButton", "nextButton"].indexOf(stop.objectName) < 0,
                   what + ": an arrow")
            verifySeen(stop, what)
            verifyDrawn(stop, i < 20 ? Qt.TabFocusReason : Qt.BacktabFocusReason, what)
            if (Reach.within(stop, layer))
                ++onLayer
        }
        verify(onLayer > 0, "Tab goes into " + data.tag)
        for (let i = 0; i < 10 && !Reach.within(focused(), layer); ++i)
            press(Qt.Key_Tab)
        press(Qt.Key_Escape)
        tryVerify(() => !layer.visible, waitBound, data.tag + " closed")
        if (data.tag === "full viewer") {
            press(Qt.Key_Escape)
            tryVerify(() => !child("imagesViewerLoader").active, waitBound, "gallery closed")
        }
    }

    function openViewer(button, loaderName) {
        showSettings()
        child(button).forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const loader = child(loaderName)
        tryVerify(() => loader.item && !loader.item.isLoading, waitBound, "the page loaded")
        return loader.item
    }

    // Tab until the keys are in `view`.
    function tabInto(view) {
        for (let i = 0; i < 40 && !Reach.within(focused(), view); ++i)
            press(Qt.Key_Tab)
        verify(Reach.within(focused(), view), "Tab reached " + view.objectName)
    }

    // Turns the wheel over `view` until `done`, a notch at a time.
    function wheelUntil(view, notches, done, what) {
        for (let i = 0; i < 100 && !done(); ++i) {
            Settled.mouseWheel(testCase, view, view.width / 2, view.height / 2, 0, notches)
            tryVerify(() => !view.moving, waitBound, "the wheel's scroll ended")
        }
        verify(done(), what)
    }

    // Space on a cell, a row or a control that the wheel scrolled out of
    // view brings it into view and selects or sends nothing; the next
    // Space, on what the user now sees, acts.
    function test_spaceOnWhatTheWheelScrolledAway_data() {
        return [
            {
                tag: "gallery cell",
                open: () => {
                    const gallery = openViewer("imagesButton", "imagesViewerLoader")
                    const grid = child("imagesGrid", gallery)
                    tryCompare(grid, "count", 12, waitBound)
                    tabInto(grid)
                    return { view: grid, item: () => grid.currentItem, page: gallery,
                             acted: () => gallery.selectedCount > 0 }
                },
            },
            {
                tag: "video row",
                open: () => {
                    const videos = openViewer("videosButton", "videosViewerLoader")
                    const list = child("videosList", videos)
                    tabInto(list)
                    return { view: list, item: () => focused(), page: videos,
                             acted: () => videos.selectedCount > 0 }
                },
            },
            {
                tag: "settings control",
                open: () => {
                    showSettings()
                    const body = child("pageBody").contentItem
                    const beta = child("betaReleaseRadio")
                    beta.forceActiveFocus(Qt.TabFocusReason)
                    const device = devices.objectAt(0)
                    device.clearRequests()
                    return { view: body, item: () => beta, up: true,
                             acted: () => device.requests().some(r => r.method === "PUT") }
                },
            },
        ]
    }

    function test_spaceOnWhatTheWheelScrolledAway(data) {
        const at = data.open()
        const item = at.item()
        verifySeen(item, "before the wheel")
        // Down, or up for a control low in the settings body.
        wheelUntil(at.view, at.up ? 120 : -120, () => Reach.unseenPart(item, root()) !== "",
                   "the wheel scrolled it away")
        compare(at.item(), item, "the keys stay on it")
        press(Qt.Key_Space)
        verify(!at.acted(), "nothing selected or sent")
        verifySeen(item, "brought into view")
        press(Qt.Key_Space)
        tryVerify(at.acted, waitBound, "Space acts on it in view")
        if (at.page) {
            press(Qt.Key_Escape)
            tryVerify(() => !at.page.visible, waitBound, "closed")
        }
    }

    // The video list scrolled until it lets go of the row with the keys:
    // the keys wait on a row that shows, drawn.
    function test_rowDroppedByTheWheel() {
        const videos = openViewer("videosButton", "videosViewerLoader")
        const list = child("videosList", videos)
        tabInto(list)
        const first = list.itemAtIndex(0)
        verify(Reach.within(focused(), first), "the keys on the first row")
        wheelUntil(list, -120, () => list.itemAtIndex(0) !== first, "the first row let go of")
        tryVerify(() => {
            const place = ItemTree.placeOf(focused())
            return place !== focused() && place.tabStop !== undefined
                   && Reach.unseenPart(place, root()) === ""
        }, waitBound, "the keys wait on a row that shows, not on " + Reach.describe(focused()))
        Drawn.verify(testCase, window, sink, Qt.TabFocusReason, "the row")
        press(Qt.Key_Space)
        compare(videos.selectedCount, 0, "nothing selected")
        press(Qt.Key_Escape)
        tryVerify(() => !videos.visible, waitBound, "closed")
    }

    // The arrows move the keys from stop to stop along a list, drawn and in
    // view, and stay at its start; the device table's current row, which
    // "Remove Selected" acts on, stays.
    function test_arrowsMoveAlongTheList_data() {
        return [
            { tag: "device table", list: () => findChild(window.contentItem, "deviceList") },
            {
                tag: "video list",
                list: () => child("videosList", openViewer("videosButton", "videosViewerLoader")),
            },
        ]
    }

    function test_arrowsMoveAlongTheList(data) {
        const list = data.list()
        list.positionViewAtBeginning()
        list.currentIndex = 5
        Settled.layouts(testCase, list)
        list.itemAtIndex(1).tabStop.forceActiveFocus(Qt.TabFocusReason)
        const steps = [[Qt.Key_Down, 2], [Qt.Key_Down, 3], [Qt.Key_Up, 2], [Qt.Key_Up, 1],
                       [Qt.Key_Up, 0], [Qt.Key_Up, 0]]
        for (const step of steps) {
            press(step[0])
            const stop = focused()
            const what = "to row " + step[1]
            compare(stop, list.itemAtIndex(step[1]).tabStop, what)
            verifySeen(stop, what)
            verifyDrawn(stop, Qt.TabFocusReason, what)
        }
        // Nor does an arrow with a modifier make a row current, or leave the
        // keys on a bare row.
        for (const modifiers of [Qt.ShiftModifier, Qt.ControlModifier, Qt.AltModifier]) {
            for (const key of [Qt.Key_Down, Qt.Key_Up]) {
                press(key, modifiers)
                verify(focused().tabStop === undefined,
                       "the keys are not on a bare row: " + Reach.describe(focused()))
            }
        }
        compare(list.currentIndex, 5, "the current row stays")
        if (data.tag === "video list") {
            press(Qt.Key_Escape)
            tryVerify(() => !child("videosViewerLoader").active, waitBound, "closed")
        }
    }

    // Space acts on the grid's current image: Tab into a grid scrolled away
    // from it brings it into view.
    function test_gridShowsItsCurrentImage() {
        showSettings()
        child("imagesButton").forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const gallery = child("imagesViewerLoader").item
        tryCompare(gallery, "isLoading", false, waitBound)
        const grid = child("imagesGrid", gallery)
        tryCompare(grid, "count", 12, waitBound)
        grid.currentIndex = 0
        Settled.layouts(testCase, grid)
        verify(grid.contentHeight > grid.height, "the grid scrolls")
        grid.positionViewAtEnd()
        for (let i = 0; i < 20 && !Reach.within(focused(), grid); ++i)
            press(Qt.Key_Tab)
        verify(Reach.within(focused(), grid), "the keys are on the grid")
        verifySeen(grid.currentItem, "the current image")
        press(Qt.Key_Escape)
        tryVerify(() => !child("imagesViewerLoader").active, waitBound, "gallery closed")
    }

    // Closing the settings page, by each of its ways out, gives the keys to
    // the "Settings" of the row whose page it was, drawn as Tab draws them,
    // whichever row was selected before: the list made that row current
    // when its "Settings" was pressed, and took the keys to the bare row.
    function test_closingSettingsGivesTheKeysToItsRow_data() {
        const header = name => () => Settled.mouseClick(testCase, findChild(window.header, name))
        return [
            { tag: "Escape", selected: 1, row: 3, close: () => press(Qt.Key_Escape) },
            { tag: "Home", selected: 3, row: 4, close: header("homeThemeButton") },
            { tag: "Close, a row below the view", selected: 1, row: 15,
              close: () => {
                  child("closeButton").forceActiveFocus(Qt.TabFocusReason)
                  press(Qt.Key_Space)
              } },
        ]
    }

    function test_closingSettingsGivesTheKeysToItsRow(data) {
        const list = findChild(window.contentItem, "deviceList")
        tryVerify(() => manager.data(manager.index(data.row, 0), DeviceDiscovery.IsOnlineRole),
                  waitBound, "the device is online")
        list.positionViewAtBeginning()
        list.positionViewAtIndex(data.selected, ListView.Contain)
        Settled.mouseClick(testCase, list.itemAtIndex(data.selected), 300, 10)
        compare(list.currentIndex, data.selected)
        findChild(window.contentItem, "refreshButton").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 40 && rowOf(focused()) === null; ++i)
            press(Qt.Key_Tab)
        for (let i = 0; i < 40 && rowOf(focused()) && rowOf(focused()).index < data.row; ++i)
            press(Qt.Key_Tab)
        const button = focused()
        compare(rowOf(button).index, data.row, "Tab reached the row")
        compare(button.objectName, "settingsButton")
        press(Qt.Key_Space)
        tryVerify(() => page.visible && Reach.within(focused(), page), waitBound,
                  "the page has the keys")
        compare(window.selectedDeviceIndex, data.row)
        data.close()
        tryVerify(() => !page.visible, waitBound, "the page closed")
        compare(focused(), button, "the row's Settings has the keys")
        verifySeen(button, "the row's Settings")
        verifyDrawn(button, Qt.TabFocusReason, "the row's Settings")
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
    // and from its end, with more rows than the list makes beyond its view.
    function test_tableRowsInView_data() {
        return [
            { tag: "Tab", modifiers: Qt.NoModifier, start: "refreshButton", fromEnd: false },
            { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, start: "homeThemeButton",
              fromEnd: true },
            // The view left in the middle: the keys enter at the first row or
            // the last, which the list has not made.
            { tag: "Tab from the middle", modifiers: Qt.NoModifier, start: "refreshButton",
              fromEnd: false, middle: true },
            { tag: "Shift+Tab from the middle", modifiers: Qt.ShiftModifier,
              start: "homeThemeButton", fromEnd: true, middle: true },
        ]
    }

    function test_tableRowsInView(data) {
        const list = findChild(window.contentItem, "deviceList")
        tryVerify(() => {
            for (let row = 0; row < manager.deviceCount; ++row) {
                if (!manager.data(manager.index(row, 0), DeviceDiscovery.IsOnlineRole))
                    return false
            }
            return true
        }, waitBound, "every device online")
        if (data.middle)
            list.positionViewAtIndex(list.count / 2, ListView.Center)
        else if (data.fromEnd)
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
        }, waitBound, "every row's Settings enabled")
        const start = findChild(window.header, data.start) || findChild(window.contentItem, data.start)
        start.forceActiveFocus(Qt.TabFocusReason)
        // Into the list, through it, and out past it.
        const order = []
        for (let i = 0; i < manager.deviceCount + 8; ++i) {
            press(Qt.Key_Tab, data.modifiers)
            const stop = focused()
            const what = "stop " + (i + 1) + ", " + Reach.describe(stop)
            verifySeen(stop, what)
            const row = rowOf(stop)
            if (row)
                order.push(row.index)
            else if (order.length > 0)
                break
        }
        const expected = []
        for (let row = 0; row < manager.deviceCount; ++row)
            expected.push(data.fromEnd ? manager.deviceCount - 1 - row : row)
        compare(order, expected, "every row once, in order")
    }
}
