import QtQuick
import QtTest
import VexaroTools
import "Reach.js" as Reach
import "Settled.js" as Settled

// What the tests of resting layers share, on the double-click tests' window
// (DoubleClickCase): each card, dialog, viewer and page, each way it opens
// or closes (a click, Escape, Return, Space, its own timer, a device's
// answer), and a press that follows the change by a given time, over the
// area the layer covered or now covers, or outside it.
//
// The runner holds the clock of the timing seam still: a change is dated
// from the last pointer event (a move the test sends just before it, or the
// click that made it), and the press comes a chosen time after, by its own
// time stamp. The press is held while the test looks at what took it: within
// the platform's double-click interval nothing may, and once it is let go
// the device's record and the window are as the change left them. Beyond
// the interval, or outside the area, what lies there takes it.
DoubleClickCase {
    id: testCase

    readonly property var delays: [60, 150, 300, 700]

    function card(name, parent) {
        return () => child(name, parent ? parent() : page)
    }

    function keyClosing(key) {
        return { way: key === Qt.Key_Escape ? "Escape" : key === Qt.Key_Return ? "Return"
                                                                                : "Space",
                 change: () => Settled.keyClick(testCase, key) }
    }

    // A click at the centre of what `control()` gives, as the user makes it.
    function clicking(control) {
        return { way: "a click", click: control }
    }

    function settingsCardClosing(opener, name, aim, keysAlone) {
        const ways = [keyClosing(Qt.Key_Escape), clicking(card(aim || "cancelButton",
                                                              card(name)))]
        if (!aim && !keysAlone) {
            ways.push(keyClosing(Qt.Key_Return))
            ways.push(keyClosing(Qt.Key_Space))
        }
        return ways.map(way => Object.assign({
            layer: name, open: () => { showSettings(); clickOn(opener) },
            area: card(name), aim: card(aim || "cancelButton", card(name)),
            done: () => !child(name).visible,
        }, way))
    }

    function removedAndAdded() {
        manager.removeDevice(0)
        until(() => manager.deviceCount === 0, "the device removed")
        clickItem(findChild(window.contentItem, "addButton"))
        until(() => addDialog().opened, "the dialog open")
        for (const key of fakeDevice.address)
            Settled.keyClick(testCase, key)
        Settled.keyClick(testCase, Qt.Key_Return)
        until(() => manager.deviceCount === 1, "the device added", 10000)
    }

    // Every layer with each way it changes: `open` reaches the state before
    // the change, `area` is the layer, `aim` what the press aims at (its
    // centre; the layer's own where there is none), `done` that the change
    // came.
    function changes() {
        const gallery = () => testCase.gallery()
        const videos = () => testCase.videos()
        const rollback = () => testCase.rollback()
        const entries = []
        for (const entry of settingsCardClosing("ethernetDirectRadio",
                                                "ethernetActivateConfirmDialog"))
            entries.push(entry)
        for (const [opener, name] of [["shutdownButton", "shutdownConfirmDialog"],
                                      ["networkResetButton", "networkResetConfirmDialog"],
                                      ["factoryResetButton", "factoryResetConfirmDialog"],
                                      ["halvaneResetButton", "halvaneResetConfirmDialog"]]) {
            for (const entry of settingsCardClosing(opener, name, "", true))
                entries.push(entry)
        }
        // Its confirming button sends the reboot: the card closes as the key
        // or the click asks it.
        for (const entry of settingsCardClosing("rebootButton", "rebootConfirmDialog",
                                                "confirmButton"))
            entries.push(entry)
        entries.push({
            layer: "rebootConfirmDialog", way: "Return",
            open: () => {
                showSettings()
                clickOn("rebootButton")
                child("confirmButton", child("rebootConfirmDialog"))
                    .forceActiveFocus(Qt.TabFocusReason)
            },
            change: () => Settled.keyClick(testCase, Qt.Key_Return),
            area: card("rebootConfirmDialog"),
            aim: card("confirmButton", card("rebootConfirmDialog")),
            done: () => !child("rebootConfirmDialog").visible,
        })
        const galleryCard = {
            layer: "gallery's delete card",
            open: () => {
                openGallery()
                gallery().toggleSelection("dbl-1")
                gallery().toggleSelection("dbl-2")
                clickOn("deleteSelectedButton", gallery())
            },
            area: card("confirmDeleteDialog", gallery),
            aim: card("cancelButton", card("confirmDeleteDialog", gallery)),
            done: () => !child("confirmDeleteDialog", gallery()).visible,
        }
        entries.push(Object.assign({}, galleryCard, keyClosing(Qt.Key_Escape)))
        entries.push(Object.assign({}, galleryCard, clicking(galleryCard.aim)))
        entries.push(Object.assign({}, galleryCard, keyClosing(Qt.Key_Return)))
        const videosCard = {
            layer: "video browser's delete card",
            open: () => {
                openVideos()
                videos().toggleSelection(videos().videosData[0].path)
                videos().toggleSelection(videos().videosData[1].path)
                clickOn("deleteSelectedButton", videos())
            },
            area: card("confirmDeleteDialog", videos),
            aim: card("cancelDeleteButton", videos),
            done: () => !child("confirmDeleteDialog", videos()).visible,
        }
        entries.push(Object.assign({}, videosCard, keyClosing(Qt.Key_Escape)))
        entries.push(Object.assign({}, videosCard, clicking(videosCard.aim)))
        entries.push(Object.assign({}, videosCard, keyClosing(Qt.Key_Space)))
        const viewer = {
            layer: "image viewer", open: openViewer,
            area: card("fullImageViewer", gallery),
            aim: card("viewerCloseButton", gallery),
            done: () => !child("fullImageViewer", gallery()).visible,
        }
        entries.push(Object.assign({}, viewer, keyClosing(Qt.Key_Escape)))
        entries.push(Object.assign({}, viewer, clicking(viewer.aim)))
        entries.push(Object.assign({
            layer: "gallery opening", open: showSettings,
            area: () => child("imagesViewerLoader"), aim: card("imagesButton"),
            done: () => gallery() !== null && gallery().visible,
        }, clicking(card("imagesButton"))))
        entries.push(Object.assign({
            layer: "gallery", open: openGallery,
            area: () => child("imagesViewerLoader"), aim: card("closeButton", gallery),
            done: () => gallery() === null,
        }, keyClosing(Qt.Key_Escape)))
        const rollbackDialog = {
            layer: "rollback dialog", open: openRollback,
            area: () => child("rollbackDialogLoader"),
            aim: card("cancelMouseArea", rollback),
            done: () => rollback() === null,
        }
        entries.push(Object.assign({}, rollbackDialog, keyClosing(Qt.Key_Escape)))
        entries.push(Object.assign({}, rollbackDialog, clicking(rollbackDialog.aim)))
        // The device prepares the switch, and its answer opens the card.
        entries.push({
            layer: "rollback's restart card", way: "a device's answer",
            open: () => {
                openRollback()
                answerLate(0)
                clickItem(child("actionMouseArea", rollback()))
                until(() => rollback().isPreparing, "the device preparing")
            },
            change: () => fakeDevice.releaseHeld(),
            area: card("rebootConfirmDialog", rollback),
            aim: card("rebootConfirmDialog", rollback),
            done: () => child("rebootConfirmDialog", rollback()).visible,
        })
        const dialog = {
            layer: "add-device dialog",
            open: () => {
                clickItem(findChild(window.contentItem, "addButton"))
                until(() => addDialog().opened, "the dialog open")
            },
            area: null, aim: () => findChild(addDialog().contentItem, "cancelButton"),
            done: () => !addDialog().visible,
        }
        entries.push(Object.assign({}, dialog, keyClosing(Qt.Key_Escape)))
        entries.push(Object.assign({}, dialog, clicking(dialog.aim)))
        // It accepts itself 1.5 s after the device was added.
        entries.push(Object.assign({}, dialog, {
            way: "its own timer", open: removedAndAdded, change: () => {},
        }))
        // The header turns into the page's as the page opens or closes.
        const settings = {
            layer: "settings page", area: () => [page, window.header],
            aim: () => findChild(deviceTable(), "settingsButton"),
        }
        entries.push(Object.assign({}, settings, {
            open: showSettings, done: () => !window.showSettings,
        }, keyClosing(Qt.Key_Escape)))
        entries.push(Object.assign({}, settings, {
            layer: "settings page opening", open: () => {},
            aim: () => findChild(deviceTable(), "settingsButton"),
            done: () => window.showSettings && page.visible,
        }, clicking(() => findChild(deviceTable(), "settingsButton"))))
        return entries
    }

    function rows(sizes) {
        const found = []
        for (const size of sizes) {
            for (const entry of changes()) {
                found.push({ tag: size.width + " x " + size.height
                                  + (size.scrolled ? " scrolled" : "") + ", " + entry.layer
                                  + ", " + entry.way,
                             size: size, layer: entry.layer, way: entry.way })
            }
        }
        return found
    }

    function entryOf(data) {
        return changes().find(entry => entry.layer === data.layer && entry.way === data.way)
    }

    function centre(item) {
        return item.mapToItem(root(), item.width / 2, item.height / 2)
    }

    function sceneBox(item) {
        return item.mapToItem(root(), 0, 0, item.width, item.height)
    }

    // A point of the window outside `area` (an item, or a list of them)
    // with a margin, where an item would take a press, or null.
    function outside(area) {
        const top = root()
        const boxes = [].concat(area).map(item => sceneBox(item))
        for (let y = 6; y < top.height; y += 23) {
            for (let x = 6; x < top.width; x += 37) {
                if (boxes.some(box => x > box.x - 8 && x < box.x + box.width + 8
                               && y > box.y - 8 && y < box.y + box.height + 8))
                    continue
                if (Reach.receiverAt(top, x, y))
                    return { x: x, y: y }
            }
        }
        return null
    }

    // The layer of `entry` changes, and a press comes `delay` ms later, at
    // the centre of what it aims at, or outside the layer's area. Returns
    // whether an item took the press (`took`) and whether one lay there to
    // take it (`beneath`), or null where no point outside the area takes a
    // press.
    function pressAfter(entry, size, delay, away) {
        reach({ name: entry.layer, open: entry.open, layer: () => root() }, size)
        const top = root()
        const aimed = entry.aim()
        verify(aimed, entry.layer + ": what the press aims at")
        Reach.bringIntoView(aimed)
        Settled.layouts(testCase, aimed)
        let at = centre(aimed)
        // The change dates from the last pointer event: the click that
        // makes it, or the pointer's coming to where the user aims.
        let gap = delay
        if (entry.click) {
            const control = entry.click()
            const on = centre(control)
            testSupport.mouseClickAt(top, on.x, on.y, -1)
            gap = delay + 1
        } else {
            testSupport.mouseMoveAt(top, at.x, at.y, -1)
            entry.change()
        }
        until(entry.done, entry.layer + " changed by " + entry.way, 10000)
        settle()
        if (away) {
            at = outside(entry.area ? entry.area() : top)
            if (!at)
                return null
        }
        const before = world()
        const beneath = Reach.receiverAt(top, at.x, at.y) !== null
        testSupport.mouseClickAt(top, at.x, at.y, gap, true)
        const taker = testSupport.mouseGrabber(top)
        // Let go away from it: the press alone is judged.
        testSupport.mouseReleaseAt(top, away ? at.x : 1, away ? at.y : 1)
        settle()
        if (!taker)
            unchanged(world(), before, entry.layer + ", " + entry.way + ", " + delay
                                       + " ms after", [])
        return { took: taker !== null, beneath: beneath }
    }

    // The table's row: the change, then a press 60, 150 and 300 ms after
    // it, over the area, which acts on nothing; 700 ms after, which acts
    // where anything lies to take it; and one outside the area within the
    // interval, which acts. Each time the state is reached anew.
    function restAfterChange(data) {
        const entry = entryOf(data)
        for (const delay of delays) {
            const press = pressAfter(entry, data.size, delay, false)
            const what = entry.layer + ", " + entry.way + ", a press " + delay + " ms after"
            if (delay < interval)
                verify(!press.took, what + " acted")
            else
                compare(press.took, press.beneath, what + ": taken where something lies")
            restore()
        }
        if (entry.area) {
            const press = pressAfter(entry, data.size, 60, true)
            if (press !== null)
                verify(press.took, entry.layer + ", " + entry.way + ": a press outside its area")
            restore()
        }
    }
}
