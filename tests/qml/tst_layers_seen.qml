import QtQuick
import QtTest
import VexaroTools
import "Settled.js" as Settled

// Where a layer that closed without a double click left the next click
// unguarded, each as it was seen: a key closes a card and a click follows at
// its button; a dialog accepts itself; a held click, and a right press
// between two left clicks. Then "Switch Version" double-clicked while the
// device prepares between the clicks, the gate's clock carried on between
// events, and cases drawn at random beyond the named ones.
LayersCase {
    id: testCase
    name: "LayersSeen"

    // The Ethernet card's Cancel over the remote support switch, the card
    // reached at `width` x `height`; returns the point.
    function ethernetCancelOverSwitch(width, height) {
        resize(width, height)
        showSettings()
        clickOn("ethernetDirectRadio")
        settle()
        return over(child("cancelButton", child("ethernetActivateConfirmDialog")),
                    child("remoteSupportSwitch"))
    }

    function test_keyThenClick_data() {
        const rows = []
        for (const key of [Qt.Key_Escape, Qt.Key_Return, Qt.Key_Space]) {
            for (const delay of [100, 300])
                rows.push({ tag: "key " + key + ", a click " + delay + " ms after", key: key,
                            delay: delay })
        }
        return rows
    }

    // Escape, Return or Space closes "Activate Ethernet"; a click at its
    // Cancel follows: remote support stays off, and the device is asked
    // nothing.
    function test_keyThenClick(data) {
        const at = ethernetCancelOverSwitch(1000, 600)
        const top = root()
        testSupport.mouseMoveAt(top, at.x, at.y, -1)
        Settled.keyClick(testCase, data.key)
        until(() => !child("ethernetActivateConfirmDialog").visible, "the card closed")
        settle()
        const before = world()
        testSupport.mouseClickAt(top, at.x, at.y, data.delay)
        settle()
        unchanged(world(), before, "the click", [])
        verify(!page.remoteSupportActive, "remote support off")
    }

    // Return on the reboot card's confirming button at 1000 x 600, the body
    // scrolled 115 px, and a click on it, the device not yet answering: the
    // reboot alone is sent.
    function test_rebootByReturn() {
        resize(1000, 600)
        showSettings()
        const body = child("pageBody").contentItem
        body.contentY = Math.min(115, body.contentHeight - body.height)
        clickOn("rebootButton")
        settle()
        const confirm = child("confirmButton", child("rebootConfirmDialog"))
        const at = over(confirm, child("remoteSupportSwitch"))
        confirm.forceActiveFocus(Qt.TabFocusReason)
        const top = root()
        testSupport.mouseMoveAt(top, at.x, at.y, -1)
        answerLate(0)
        Settled.keyClick(testCase, Qt.Key_Return)
        until(() => !child("rebootConfirmDialog").visible, "the card closed")
        settle()
        const before = world()
        testSupport.mouseClickAt(top, at.x, at.y, 150)
        settle()
        unchanged(world(), before, "the click", [])
        verify(!page.remoteSupportActive, "remote support off")
    }

    // Escape on the videos' delete card and a click at its Cancel: the row
    // beneath keeps its tick.
    function test_videosEscapeThenClick() {
        resize(800, 560)
        openVideos()
        videos().toggleSelection(videos().videosData[0].path)
        videos().toggleSelection(videos().videosData[1].path)
        clickOn("deleteSelectedButton", videos())
        settle()
        const cancel = child("cancelDeleteButton", videos())
        const at = centre(cancel)
        const top = root()
        testSupport.mouseMoveAt(top, at.x, at.y, -1)
        Settled.keyClick(testCase, Qt.Key_Escape)
        until(() => !child("confirmDeleteDialog", videos()).visible, "the card closed")
        settle()
        testSupport.mouseClickAt(top, at.x, at.y, 120)
        settle()
        compare(videos().selectedCount, 2)
    }

    // The add-device dialog accepts itself 1.5 s after the device was added;
    // a click on it just after, where the device's row lies beneath, makes
    // no row current.
    function test_dialogClosesByItself() {
        resize(1200, 800)
        removedAndAdded()
        Settled.layouts(testCase, deviceTable())
        // The row: what holds its "Settings" in the list's content.
        const list = findChild(deviceTable(), "deviceList")
        let row = findChild(deviceTable(), "settingsButton")
        while (row && row.parent !== list.contentItem)
            row = row.parent
        verify(row, "the device's row")
        const at = shared(addDialog().background, row)
        verify(at, "the dialog over the row")
        const top = root()
        testSupport.mouseMoveAt(top, at.x, at.y, -1)
        until(() => !addDialog().visible, "the dialog accepted itself", 10000)
        settle()
        testSupport.mouseClickAt(top, at.x, at.y, 100)
        settle()
        compare(deviceTable().currentIndex, -1, "no row current")
    }

    // The card closes at the first click's release; the interval counts
    // from there: a click held 250 ms, and a second 150 ms after the
    // release. And a right or middle press between two left clicks.
    function test_seriesBroken_data() {
        return [
            { tag: "held 250 ms, then 150 ms after the release", held: 250, second: 400 },
            { tag: "a right press between", between: Qt.RightButton },
            { tag: "a middle press between", between: Qt.MiddleButton },
        ]
    }

    function test_seriesBroken(data) {
        const at = ethernetCancelOverSwitch(1000, 600)
        const top = root()
        Settled.mouseMove(testCase, top, at.x, at.y)
        if (data.held) {
            testSupport.mouseClickAt(top, at.x, at.y, -1, true)
            testSupport.mouseReleaseAt(top, at.x, at.y, data.held)
        } else {
            testSupport.mouseClickAt(top, at.x, at.y, -1)
        }
        until(() => !child("ethernetActivateConfirmDialog").visible, "the card closed")
        settle()
        const before = world()
        if (data.between)
            testSupport.mouseClickAt(top, at.x, at.y, 60, false, data.between)
        testSupport.mouseClickAt(top, at.x, at.y, data.second || 60)
        settle()
        unchanged(world(), before, "the last click", [])
        verify(!page.remoteSupportActive, "remote support off")
    }

    // "Switch Version" double-clicked at 1200 x 800, the device preparing
    // between the clicks: its answer opens the restart card and turns the
    // button into "Restart Now"; the second click restarts nothing.
    function test_switchVersionPreparedBetween() {
        resize(1200, 800)
        openRollback()
        const area = child("actionMouseArea", rollback())
        const at = centre(area)
        const top = root()
        Settled.mouseMove(testCase, top, at.x, at.y)
        answerLate(0)
        testSupport.mouseClickAt(top, at.x, at.y, -1)
        until(() => rollback().isPreparing, "the device preparing")
        until(() => {
            fakeDevice.releaseHeld()
            return child("rebootConfirmDialog", rollback()).visible
        }, "the device prepared", 10000)
        testSupport.mouseClickAt(top, at.x, at.y, 150)
        fakeDevice.releaseHeld()
        settle()
        verify(rollback() !== null, "the dialog open")
        verify(child("rebootConfirmDialog", rollback()).visible, "the card asks")
        compare(world().requests.filter(request => /reboot/i.test(request)), [],
                "no restart sent")
    }

    // The change comes 250 ms after the last pointer event, with no event
    // of its own: the gate dates it by its clock.
    function test_changeDatedByTheClock_data() {
        return [{ tag: "60 ms after", delay: 60, taken: true },
                { tag: "450 ms after", delay: 450, taken: false }]
    }

    function test_changeDatedByTheClock(data) {
        const at = ethernetCancelOverSwitch(1000, 600)
        const top = root()
        testSupport.mouseMoveAt(top, at.x, at.y, -1)
        testSupport.advanceClock(250)
        Settled.keyClick(testCase, Qt.Key_Escape)
        until(() => !child("ethernetActivateConfirmDialog").visible, "the card closed")
        settle()
        testSupport.mouseClickAt(top, at.x, at.y, 250 + data.delay, true)
        const taker = testSupport.mouseGrabber(top)
        testSupport.mouseReleaseAt(top, 1, 1)
        compare(taker === null, data.taken)
    }

    // Layers, ways, sizes and delays drawn at random (seeded, so a failure
    // comes again), beyond the table's.
    function test_drawn_data() {
        let seed = 20261216
        const next = bound => {
            seed = (seed * 1103515245 + 12345) % 2147483648
            return seed % bound
        }
        const sizes = [{ width: 700, height: 480 }, { width: 800, height: 560 },
                       { width: 1000, height: 600, scrolled: true }, { width: 1200, height: 800 },
                       { width: 900, height: 650 }]
        const entries = changes()
        const rows = []
        for (let n = 0; n < 12; ++n) {
            const entry = entries[next(entries.length)]
            const size = sizes[next(sizes.length)]
            const delay = 10 * next(90)
            rows.push({ tag: n + ": " + size.width + " x " + size.height + ", " + entry.layer
                             + ", " + entry.way + ", " + delay + " ms",
                        layer: entry.layer, way: entry.way, size: size, delay: delay })
        }
        return rows
    }

    function test_drawn(data) {
        const press = pressAfter(entryOf(data), data.size, data.delay, false)
        if (data.delay < interval)
            verify(!press.took, "acted within the interval")
        else
            compare(press.took, press.beneath, "taken where something lies")
    }
}
