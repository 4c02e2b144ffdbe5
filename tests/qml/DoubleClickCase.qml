import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Reach.js" as Reach
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// What the double-click tests share: the main window against the real device
// manager and a fake device, the window's states and how each is reached,
// the controls of each (taken from the live item tree), what a click may
// change, and how everything is put back after each click.
//
// Presses are sent as the window system sends them, with time stamps of
// their own (TestSupport.mouseClickAt): two of them closer than the
// platform's double-click interval are a double click, without waiting. The
// device that answers late holds its answers until the click is judged.
TestCase {
    id: testCase
    when: windowShown

    FakeDeviceHost { id: device; address: "127.0.0.221"; number: 221 }
    // The device, for the documents built on this one.
    readonly property var fakeDevice: device

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null
    readonly property int interval: Qt.styleHints.mouseDoubleClickInterval
    readonly property var gaps: [60, 120, 250, 400]

    // How many second presses found another control under the pointer than
    // the first reached: the table shows the rule where it matters.
    property int uncovered: 0

    function fill() {
        // Every row of the page, remote support off: a click that reaches
        // its switch turns it on.
        device.setValue("interfaces", [{ interface: "eth0", ip: device.address },
                                       { interface: "wlan0", ip: "10.42.0.1" },
                                       { interface: "wlan1", ip: "192.168.4.1" }])
        device.setValue("flatpakApps", [
            { application_id: "org.kde.kstars", branch: "stable", version: "3.6.9",
              active: true },
            { application_id: "org.kde.kstars", branch: "master", version: "3.7.0",
              active: false }])
        device.setValue("rustdeskActive", false)
        device.setValue("upgradable", true)
        device.setValue("delta_metadata", { available: true, target_version: "2.5.0",
                                            current_version: "2.4.4" })
        device.setValue("active_version", "2.1.0")
        device.setValue("subvolumes", ["@system-2.1.0", "@system-2.0.9", "@system-2.0.8"])
        const pictures = []
        for (let n = 1; n <= 6; ++n) {
            pictures.push({ metadata: { uuid: "dbl-" + n, filename: "M42_" + n + ".fits",
                                        filter: "Ha", exptime: 30, filesize: 1024 * n } })
        }
        device.setValue("images", pictures)
        const videos = []
        for (let n = 1; n <= 6; ++n)
            videos.push({ name: "m42_" + n + ".ser", size: 4096 * n })
        const folders = {}
        folders["/home/vexaro-221/Videos"] = videos
        device.setValue("videoFolders", folders)
    }

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        fill()
        verify(device.start())
        manager = managerComponent.createObject(testCase)
        listDevice()
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager })
        tryVerify(() => window.visible && window.settingsPage !== null, 5000)
        // Out of the automatic theme, which a toggle leaves for good.
        if (themeManager.isAutoTheme)
            themeManager.toggleTheme()
        theme = themeNow()
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.setTimingScale(1)
    }

    function listDevice() {
        manager.addManualDevice(device.address)
        tryCompare(manager, "deviceCount", 1, 8000)
        manager.stopDiscovery()
        tryVerify(() => manager.data(manager.index(0, 0), DeviceDiscovery.IsOnlineRole), 8000,
                  "the device answered")
    }

    property var theme: null

    function themeNow() {
        return { dark: themeManager.isDarkTheme, auto: themeManager.isAutoTheme }
    }

    function child(name, parent) {
        const found = findChild(parent || page, name)
        verify(found, name)
        return found
    }

    function root() {
        let item = window.contentItem
        while (item.parent)
            item = item.parent
        return item
    }

    function deviceTable() {
        return findChild(window.contentItem, "deviceTable")
    }

    function addDialog() {
        return findChild(window, "addDeviceDialog")
    }

    function gallery() {
        return page ? child("imagesViewerLoader").item : null
    }

    function videos() {
        return page ? child("videosViewerLoader").item : null
    }

    function rollback() {
        return page ? child("rollbackDialogLoader").item : null
    }

    function anyOperation() {
        const flags = ["softwareUpdateCheckInProgress", "softwareUpdateInProgress",
                       "networkResetInProgress", "halvaneResetInProgress",
                       "factoryResetInProgress", "rebootInProgress", "shutdownInProgress",
                       "remoteSupportInProgress", "releaseTypeUpdateInProgress",
                       "hotspotUpdateInProgress", "ethernetActivationInProgress",
                       "ethernetDeactivationInProgress", "deltaUpdateInProgress",
                       "picturesDirectoryUpdateInProgress", "hostnameUpdateInProgress"]
        return flags.filter(flag => page[flag])
    }

    // Everything as it was before the row: no answer held, no layer open,
    // the device as the test made it, listed, and its page closed.
    function restore() {
        device.clearFaults()
        device.releaseHeld()
        roundTrip()
        until(() => anyOperation().length === 0, "every operation ended", 20000)
        if (addDialog().visible)
            addDialog().reject()
        until(() => !addDialog().visible, "the dialog closed")
        const folders = gallery() ? findChild(gallery(), "folderDialog") : null
        if (folders && folders.visible)
            folders.reject()
        if (folders)
            until(() => !folders.visible, "the folder dialog closed")
        for (const loader of ["rollbackDialogLoader", "imagesViewerLoader",
                              "videosViewerLoader"])
            child(loader).close()
        for (let i = 0; i < page.children.length; ++i) {
            const card = page.children[i]
            if (card.closesWithDevice !== undefined && card.visible && card.dismissButton)
                card.dismiss()
        }
        page.hostnameEditing = false
        page.picturesDirectoryEditing = false
        child("pageBody").contentItem.contentY = 0
        window.showSettings = false
        window.selectedDeviceIndex = -1
        if (manager.isScanning)
            manager.stopDiscovery()
        if (themeManager.isDarkTheme !== theme.dark)
            themeManager.toggleTheme()
        compare(JSON.stringify(themeNow()), JSON.stringify(theme), "the theme back")
        verify(device.reset())
        fill()
        if (manager.deviceCount === 0)
            listDevice()
        deviceTable().currentIndex = -1
        device.clearRequests()
    }

    function cleanup() {
        restore()
    }

    // From now until restore(), the device holds its answers (`delay` 0)
    // until the test lets them go, or sends each `delay` ms late; the test's
    // own round trips it answers at once.
    function answerLate(delay) {
        device.setFault(RoundTrip.path, "delay", 0)
        if (delay)
            device.setFault("*", "delay", delay)
        else
            device.setFault("*", "hold")
    }

    // Until every request the window's last step asked has been answered,
    // and the requests those answers lead to: a page that opens reads from
    // the device in steps.
    function settle() {
        const top = root()
        // The pages send from a thread of their own: a request asked before
        // a round trip may still arrive after it on a busy machine, so the
        // count holds over two.
        const asked = () => RoundTrip.requests(device).length
        let count = -1
        let still = 0
        for (let round = 0; round < 8 && still < 2; ++round) {
            still = count === asked() ? still + 1 : 0
            count = asked()
            Settled.layouts(testCase, top)
            roundTrip()
        }
        Settled.layouts(testCase, top)
        // What fades in or out under the pointer (a picture's view button)
        // has done so.
        let last = ""
        until(() => {
            const now = JSON.stringify(Reach.controls(top, []).map(control => fading(control)))
            const same = now === last
            last = now
            return same
        }, "the window at rest")
    }

    // Waits until `done` holds, looking often: the table waits thousands of
    // times, each for a few milliseconds, where tryVerify looks every 50.
    function until(done, what, timeout) {
        const since = Date.now()
        while (!done()) {
            verify(Date.now() - since < (timeout || 5000), what)
            wait(5)
        }
    }

    // RoundTrip.through, looking as often as until() does.
    function roundTrip() {
        let answered = false
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = () => {
            if (xhr.readyState === XMLHttpRequest.DONE)
                answered = true
        }
        xhr.open("GET", "http://" + device.address + ":8624" + RoundTrip.path)
        xhr.send()
        until(() => answered, "a round trip to " + device.address)
    }

    // How far `item` shows: its opacity and that of all that holds it.
    function fading(item) {
        let shown = 1
        for (let above = item; above; above = above.parent)
            shown *= above.opacity
        return Math.round(shown * 100)
    }

    function resize(width, height) {
        window.width = width
        window.height = height
        until(() => root().width === width && root().height === height,
              "the window at " + width + " x " + height)
    }

    function showSettings() {
        window.selectedDeviceIndex = 0
        window.showSettings = true
        until(() => page.visible && page.networkInterfacesLoaded && page.hasWifiDongle
              && page.betaVersion !== "", "the page read the device")
        roundTrip()
        Settled.layouts(testCase, page)
    }

    // A click of its own, as long after what came before as a user's: the
    // layer that opened or closed just before is at rest again.
    function clickOn(name, parent) {
        const control = findChild(parent || page, name) || findChild(window.header, name)
        verify(control, name)
        Reach.bringIntoView(control)
        clickItem(control)
    }

    function clickItem(control) {
        Settled.layouts(testCase, control)
        testSupport.mouseClickAt(control, control.width / 2, control.height / 2, -1)
    }

    function settingsCard(opener, name) {
        return { name: name, open: () => { showSettings(); clickOn(opener) },
                 layer: () => child(name) }
    }

    function openGallery() {
        showSettings()
        clickOn("imagesButton")
        until(() => gallery() && !gallery().isLoading
              && child("imagesGrid", gallery()).count === 6, "gallery loaded")
        Settled.layouts(testCase, gallery())
    }

    function openViewer() {
        openGallery()
        child("fullImageViewer", gallery()).openAt(1)
        until(() => child("fullImageViewer", gallery()).visible, "the viewer open")
        Settled.layouts(testCase, gallery())
    }

    function openVideos() {
        showSettings()
        clickOn("videosButton")
        until(() => videos() && !videos().isLoading && videos().videosData.length === 6,
              "videos loaded")
        Settled.layouts(testCase, videos())
    }

    function openRollback() {
        showSettings()
        clickItem(findChild(window.header, "versionMouseArea"))
        until(() => rollback() && rollback().visible && !rollback().isLoading, "versions read")
        Settled.layouts(testCase, rollback())
    }

    // The window's states, each with how it is reached and the layer whose
    // controls are double-clicked.
    function states() {
        return [
            { name: "device table", open: () => { deviceTable().currentIndex = 0 },
              layer: () => root() },
            { name: "settings page", open: showSettings, layer: () => root() },
            { name: "settings page, edits open", open: () => {
                showSettings()
                page.startHostnameEdit()
                page.startPicturesDirectoryEdit()
            }, layer: () => page,
              only: control => /^(hostname|picturesDirectory)/.test(control.objectName) },
            { name: "settings page, pictures on a disk", open: () => {
                device.setValue("storage", [["/dev/sda1", "/media/vexaro/Disk"],
                                            ["/dev/sdb1", "/media/vexaro/Spare"]])
                device.setValue("picturesDirectory", "/media/vexaro/Disk/Pictures")
                showSettings()
                until(() => page.externalStorageLoaded, "the disks read")
            }, layer: () => page,
              only: control => /^(pictures|external)/.test(control.objectName) },
            settingsCard("rebootButton", "rebootConfirmDialog"),
            settingsCard("shutdownButton", "shutdownConfirmDialog"),
            settingsCard("networkResetButton", "networkResetConfirmDialog"),
            settingsCard("factoryResetButton", "factoryResetConfirmDialog"),
            settingsCard("halvaneResetButton", "halvaneResetConfirmDialog"),
            settingsCard("softwareUpdateButton", "deltaUpdateDialog"),
            settingsCard("ethernetDirectRadio", "ethernetActivateConfirmDialog"),
            { name: "result card", open: () => {
                showSettings()
                page.showResult(true, "✅ Done.")
            }, layer: () => child("messageDialog") },
            { name: "gallery", open: openGallery, layer: () => gallery() },
            { name: "gallery's delete card", open: () => {
                openGallery()
                gallery().toggleSelection("dbl-1")
                gallery().toggleSelection("dbl-2")
                clickOn("deleteSelectedButton", gallery())
            }, layer: () => child("confirmDeleteDialog", gallery()) },
            { name: "image viewer", open: openViewer,
              layer: () => child("fullImageViewer", gallery()) },
            { name: "image viewer's delete card", open: () => {
                openViewer()
                clickOn("viewerDeleteButton", gallery())
            }, layer: () => child("fullImageDeleteConfirmDialog", gallery()) },
            { name: "video browser", open: openVideos, layer: () => videos() },
            { name: "video browser's delete card", open: () => {
                openVideos()
                videos().toggleSelection(videos().videosData[0].path)
                videos().toggleSelection(videos().videosData[1].path)
                clickOn("deleteSelectedButton", videos())
            }, layer: () => child("confirmDeleteDialog", videos()) },
            { name: "rollback dialog", open: openRollback, layer: () => rollback() },
            { name: "rollback's restart card", open: () => {
                openRollback()
                clickItem(child("actionMouseArea", rollback()))
            }, layer: () => child("rebootConfirmDialog", rollback()) },
            { name: "add-device dialog", open: () => {
                clickItem(findChild(window.contentItem, "addButton"))
                until(() => addDialog().opened, "the dialog open")
                for (const key of "127.0.0.229")
                    Settled.keyClick(testCase, key)
            }, layer: () => addDialog().contentItem },
        ]
    }

    // The rows of the table at `sizes`: each state of the window at each size.
    function table(sizes) {
        const rows = []
        for (let s = 0; s < sizes.length; ++s) {
            for (const state of states()) {
                rows.push({ tag: sizes[s].width + " x " + sizes[s].height
                                 + (sizes[s].scrolled ? " scrolled" : "") + ", " + state.name,
                            size: sizes[s], sizeIndex: s, state: state.name })
            }
        }
        return rows
    }

    function stateNamed(name) {
        return states().find(state => state.name === name)
    }

    // Reaches the state at the size, with the settings page's body scrolled
    // where the size asks for it.
    function reach(state, size) {
        resize(size.width, size.height)
        // The pointer away from everything: what shows under it (a picture's
        // view button) is no part of the state.
        Settled.mouseMove(testCase, root(), 1, 1)
        state.open()
        until(() => {
            const layer = state.layer()
            return layer && layer.visible
        }, state.name + " shows")
        if (size.scrolled && page.visible && !page.pageOpen) {
            const body = child("pageBody").contentItem
            body.contentY = Math.min(92, Math.max(0, body.contentHeight - body.height))
        }
        settle()
    }

    function viewOf(item) {
        for (let above = item.parent; above; above = above.parent) {
            if (above.itemAtIndex !== undefined)
                return above
        }
        return null
    }

    // The controls of the state's layer that a click at their centre
    // reaches once the views they lie in have scrolled to them; of the rows
    // or cells of a list, those of the first only.
    function pressable(state) {
        const top = root()
        const seen = {}
        const found = []
        for (const control of Reach.controls(state.layer(), ["cardShield", "clickBlocker"])) {
            if (state.only && !state.only(control))
                continue
            const view = viewOf(control)
            const key = view ? String(view) + "/" + nameOf(control) : ""
            if (key !== "" && seen[key])
                continue
            if (!Reach.within(control, state.layer()))
                continue
            if (Reach.bringIntoView(control))
                Settled.layouts(testCase, control)
            const centre = control.mapToItem(top, control.width / 2, control.height / 2)
            const receiver = Reach.receiverAt(top, centre.x, centre.y)
            if (!receiver || !Reach.within(receiver, control) && !Reach.within(control, receiver))
                continue
            if (key !== "")
                seen[key] = true
            found.push(control)
        }
        return found
    }

    // What a click may change: the requests that change the device, the
    // window's controls as shown, the selections, the theme, the current row
    // and the page.
    function world() {
        const top = root()
        // What is drawn see-through is left out: a control the pointer shows
        // as it passes (a picture's view button), whose coming and going is
        // Qt's hover, not a click; or a disabled arrow.
        const shown = Reach.controls(top, []).filter(control => !Reach.isFlickable(control)
                                                     && !Reach.isScrollBar(control)
                                                     && fading(control) === 100)
            .map(control => nameOf(control)
                 + (control.checked !== undefined ? (control.checked ? " ☑" : " ☐") : "")
                 + (control.enabled ? "" : " disabled"))
        return {
            requests: RoundTrip.requests(device).filter(request => request.method !== "GET")
                .map(request => request.method + " " + request.path),
            shown: shown,
            theme: themeNow(),
            settings: window.showSettings,
            selectedDevice: window.selectedDeviceIndex,
            currentRow: deviceTable().currentIndex,
            devices: manager.deviceCount,
            galleryPicked: gallery() ? gallery().selectedCount : -1,
            videosPicked: videos() ? videos().selectedCount : -1,
            version: rollback() ? rollback().selectedVersion : "",
            addDialog: addDialog().visible,
        }
    }

    // Reports what differs between two worlds. The requests in `again` may
    // come once more: a control that still does what it did (a "Refresh")
    // takes the second click as it took the first.
    function unchanged(now, before, what, again) {
        for (const key of Object.keys(before)) {
            if (key === "requests") {
                const more = now.requests.slice(before.requests.length)
                compare(JSON.stringify(now.requests.slice(0, before.requests.length)
                                       .concat(more.filter(entry => again.indexOf(entry) < 0))),
                        JSON.stringify(before.requests), what + ": the device's record")
            } else if (key === "shown") {
                const gone = before.shown.filter(entry => now.shown.indexOf(entry) < 0)
                const come = now.shown.filter(entry => before.shown.indexOf(entry) < 0)
                compare(JSON.stringify({ gone: gone, come: come }),
                        JSON.stringify({ gone: [], come: [] }), what + ": the controls shown")
            } else {
                compare(JSON.stringify(now[key]), JSON.stringify(before[key]), what + ": " + key)
            }
        }
    }

    // `control` by its name, or else by the nearest named item it lies in.
    function nameOf(control) {
        const text = control.text !== undefined ? " \"" + control.text + "\"" : ""
        if (control.objectName)
            return control.objectName + text
        let above = control.parent
        while (above && !above.objectName)
            above = above.parent
        return String(control).replace(/\(.*/, "") + text + " in "
               + (above ? above.objectName : "the window")
    }


    // Every control the state shows (the device table, the settings page and
    // its open edits, each card, the gallery, its viewer and their cards, the
    // video browser and its card, the rollback dialog and its card, the
    // add-device dialog), taken from the live item tree, double-clicked at
    // its centre, each time in the state reached anew; the two clicks 60,
    // 120, 250 or 400 ms apart, with a device that answers at once or one
    // that has not answered yet, in turns. Where the second press comes
    // within the platform's double-click interval it changes nothing the
    // first click left: the device receives nothing more, and the window's
    // controls, the selections, the theme, the current row and the page are
    // as the first click left them. Where the same control, saying the same,
    // still lies under the pointer, the second click is a click on it, which
    // asks the device only what the first asked. Beyond the interval it is a
    // click of its own.
    function doubleClickAll(data) {
        const state = stateNamed(data.state)
        reach(state, data.size)
        // Found again each time the state is reached anew, in the same order.
        const names = pressable(state).map(nameOf)
        verify(names.length > 0, "controls to press")
        restore()
        for (let k = 0; k < names.length; ++k) {
            const gap = gaps[(k + data.sizeIndex) % gaps.length]
            const late = (Math.floor(k / 2) + data.sizeIndex) % 2 === 1
            const what = names[k] + ", " + gap + " ms apart, the device answering "
                         + (late ? "late" : "at once")
            reach(state, data.size)
            const control = pressable(state)[k]
            verify(control && nameOf(control) === names[k], what + ": found again")
            Reach.bringIntoView(control)
            Settled.layouts(testCase, control)
            const top = root()
            const at = control.mapToItem(top, control.width / 2, control.height / 2)
            Settled.mouseMove(testCase, top, at.x, at.y)
            if (late)
                answerLate(0)
            const before = world().requests.length
            const label = control.text
            testSupport.mouseClickAt(top, at.x, at.y, -1)
            // What the first click asked has reached the device (and, from one
            // that answers at once, come back) before the second comes.
            settle()
            const first = world()
            const asked = first.requests.slice(before)
            // The same control, saying the same, under the pointer: the
            // second click is a click on it (a "Refresh" refreshes again, a
            // picture's tick goes again), asking only what the first asked.
            const beneath = Reach.receiverAt(top, at.x, at.y)
            const still = beneath !== null && Reach.within(beneath, control)
                          && control.text === label
            if (!still)
                ++uncovered
            testSupport.mouseClickAt(top, at.x, at.y, gap)
            settle()
            if (gap < interval && still)
                unchanged({ requests: world().requests }, { requests: first.requests },
                          what + ": the second click asked only what the first did", asked)
            else if (gap < interval)
                unchanged(world(), first, what + ": the second click changed nothing", [])
            restore()
        }
    }


    // ── Where the faults were seen (tst_double_clicks_seen) ────────────────

    function box(item) {
        return item.mapToItem(root(), 0, 0, item.width, item.height)
    }

    function centreOf(item) {
        return item.mapToItem(root(), item.width / 2, item.height / 2)
    }

    // The middle of what `a` and `b` share on the screen, or null.
    function shared(a, b) {
        const one = box(a)
        const two = box(b)
        const left = Math.max(one.x, two.x)
        const right = Math.min(one.x + one.width, two.x + two.width)
        const upper = Math.max(one.y, two.y)
        const lower = Math.min(one.y + one.height, two.y + two.height)
        return right - left >= 4 && lower - upper >= 4
               ? { x: (left + right) / 2, y: (upper + lower) / 2 } : null
    }

    // The buttons and mouse areas the settings page's body shows, enabled or
    // not (a dialog over the page disables it), that a click would change
    // something with: a checked radio button takes a click and does nothing.
    function pageControls() {
        const found = []
        const walk = item => {
            if (!item.visible)
                return
            const pressable = Reach.isButton(item)
                              || Reach.isMouseArea(item) && item.acceptedButtons !== Qt.NoButton
            if (pressable && item.checked !== true)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(child("pageBody"))
        return found
    }

    // A point on `control` that has a control of the settings page under
    // it: `preferred` where the page's body can be scrolled to bring it
    // there (the fonts decide), else another.
    function over(control, preferred) {
        const body = child("pageBody").contentItem
        const candidates = [preferred].concat(pageControls().filter(item => item !== preferred))
        for (const beneath of candidates) {
            if (!shared(control, beneath)) {
                const to = body.contentY + centreOf(beneath).y - centreOf(control).y
                body.contentY = Math.max(0, Math.min(to, body.contentHeight - body.height))
                Settled.layouts(testCase, root())
            }
            const point = shared(control, beneath)
            if (point)
                return point
        }
        fail(Reach.describe(control) + " lies over no control of the page")
    }

    // The first of `controls` that lies under `control`.
    function firstUnder(control, controls) {
        const found = controls.find(item => shared(control, item) !== null)
        verify(found, "a control under " + Reach.describe(control))
        return found
    }

    function thumbnails() {
        const grid = child("imagesGrid", gallery())
        const found = []
        for (let i = 0; i < grid.count; ++i) {
            const cell = grid.itemAtIndex(i)
            if (cell)
                found.push(child("cardClickArea", cell))
        }
        return found
    }

    function videoBoxes() {
        return Reach.controls(child("videosList", videos()), [])
            .filter(item => item.objectName === "videoCheckBox")
    }

    // Points of the settings page where a click reaches a control that a
    // click changes something with: at its centre and near its ends.
    function pagePoints() {
        const points = []
        for (const control of pageControls()) {
            const at = box(control)
            for (const x of [at.x + 4, at.x + at.width / 2, at.x + at.width - 4]) {
                const y = at.y + at.height / 2
                const receiver = Reach.receiverAt(root(), x, y)
                if (receiver && Reach.within(receiver, control))
                    points.push({ x: x, y: y })
            }
        }
        return points
    }

    // The first of `points` (pagePoints) that the rollback dialog's dimmed
    // area covers.
    function besideRollback(points) {
        const container = box(child("dialogContainer", rollback()))
        const point = points.find(at => {
            const outside = at.x < container.x - 2 || at.x > container.x + container.width + 2
                            || at.y < container.y - 2 || at.y > container.y + container.height + 2
            const receiver = Reach.receiverAt(root(), at.x, at.y)
            return outside && receiver && receiver.objectName === "clickBlocker"
                   && Reach.within(receiver, rollback())
        })
        verify(point, "a page control beside the rollback dialog")
        return point
    }

    function confirmOver(card, opener, late) {
        return {
            tag: "1000 x 600 scrolled, " + card + "'s confirming button over the page",
            width: 1000, height: 600, late: late,
            open: () => { showSettings(); clickOn(opener) },
            point: () => over(child("confirmButton", child(card)), child("remoteSupportSwitch")),
            after: () => verify(!child(card).visible, "the card closed"),
        }
    }


}
