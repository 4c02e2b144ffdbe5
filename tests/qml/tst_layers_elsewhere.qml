import QtQuick
import QtTest
import VexaroTools
import "Settled.js" as Settled

// Layers that a key opens or closes, beyond the cards, dialogs and pages.
// The window's header turns into the settings page's own as the page opens,
// and back as it closes: "🌙 Dark" becomes "Home", and "Home" the theme's
// toggle; the page leaves the header at rest for the double-click interval
// as it leaves its own area. The list of the pictures' disks leaves the rows
// it lay over at rest as it closes.
LayersCase {
    id: testCase
    name: "LayersElsewhere"

    function homeButton() {
        return findChild(window.header, "homeThemeButton")
    }

    function header() {
        return window.header
    }

    // The settings page opened or closed by a key, and a press at the
    // header's right-hand button ("🌙 Dark" on the list, "Home" on the page).
    function headerChanges() {
        return [{
            layer: "settings page", way: "Escape", open: showSettings,
            change: () => Settled.keyClick(testCase, Qt.Key_Escape),
            area: header, aim: homeButton, done: () => !window.showSettings,
        }, {
            layer: "settings page opening", way: "Space on its row's Settings",
            open: () => {
                findChild(deviceTable(), "settingsButton").forceActiveFocus(Qt.TabFocusReason)
            },
            change: () => Settled.keyClick(testCase, Qt.Key_Space),
            area: header, aim: homeButton, done: () => window.showSettings && page.visible,
        }]
    }

    function test_header_data() {
        const rows = []
        for (const entry of headerChanges()) {
            for (const delay of [60, 300, 700])
                rows.push({ tag: entry.layer + ", " + entry.way + ", " + delay + " ms after",
                            layer: entry.layer, delay: delay })
        }
        return rows
    }

    // The header's button changes what it does as the page opens or closes:
    // a press aimed at it within the interval acts on nothing (the theme
    // stays, the page stays as the key left it); after it, it acts.
    function test_header(data) {
        const entry = headerChanges().find(change => change.layer === data.layer)
        const press = pressAfter(entry, { width: 1200, height: 800 }, data.delay, false)
        if (data.delay < interval)
            verify(!press.took, "a press at the header's button acted")
        else
            verify(press.took, "a press after the interval acted")
    }

    function storageBox() {
        return child("externalStorageComboBox")
    }

    // The list of the pictures' disks, opened or closed by a key, the
    // pointer over its last entry, what lies beneath it on the page.
    function listChanges() {
        const opened = () => {
            fakeDevice.setValue("storage", [["/dev/sda1", "/media/vexaro/Disk"],
                                            ["/dev/sdb1", "/media/vexaro/Spare"],
                                            ["/dev/sdc1", "/media/vexaro/Third"]])
            fakeDevice.setValue("picturesDirectory", "/media/vexaro/Disk/Pictures")
            showSettings()
            until(() => page.externalStorageLoaded && storageBox().enabled, "the disks read")
            storageBox().forceActiveFocus(Qt.TabFocusReason)
            Settled.keyClick(testCase, Qt.Key_Space)
            until(() => storageBox().popup.opened, "the list open")
        }
        const entry = {
            layer: "disks' list", area: () => storageBox().popup.background,
            aim: () => {
                const list = storageBox().popup.contentItem
                return list.itemAtIndex(list.count - 1)
            },
        }
        return [Object.assign({}, entry, {
            way: "Escape", open: opened,
            change: () => Settled.keyClick(testCase, Qt.Key_Escape),
            done: () => !storageBox().popup.visible && page.visible,
        }), Object.assign({}, entry, {
            way: "Return", open: opened,
            change: () => Settled.keyClick(testCase, Qt.Key_Return),
            done: () => !storageBox().popup.visible && page.visible,
        })]
    }

    function test_list_data() {
        const rows = []
        for (const entry of listChanges()) {
            for (const delay of [60, 300, 700])
                rows.push({ tag: entry.layer + ", " + entry.way + ", " + delay + " ms after",
                            way: entry.way, delay: delay })
        }
        return rows
    }

    // Closed by a key, the list leaves the page beneath it at rest: a press
    // where its entry was reaches nothing within the interval, and what lies
    // there after it.
    function test_list(data) {
        const entry = listChanges().find(change => change.way === data.way)
        const press = pressAfter(entry, { width: 1200, height: 800 }, data.delay, false)
        if (data.delay < interval)
            verify(!press.took, "a press where the list was acted")
        else
            compare(press.took, press.beneath, "a press after the interval")
    }

    // Space opens the list under the pointer, resting a little below the
    // box: a click 60 ms after reaches none of its entries.
    function test_listOpenedByKey() {
        fakeDevice.setValue("storage", [["/dev/sda1", "/media/vexaro/Disk"],
                                        ["/dev/sdb1", "/media/vexaro/Spare"],
                                        ["/dev/sdc1", "/media/vexaro/Third"]])
        fakeDevice.setValue("picturesDirectory", "/media/vexaro/Disk/Pictures")
        showSettings()
        until(() => page.externalStorageLoaded && storageBox().enabled, "the disks read")
        const box = storageBox()
        Settled.layouts(testCase, box)
        const top = root()
        const at = box.mapToItem(top, box.width / 2, box.height * 1.8)
        testSupport.mouseMoveAt(top, at.x, at.y, -1)
        box.forceActiveFocus(Qt.TabFocusReason)
        Settled.keyClick(testCase, Qt.Key_Space)
        until(() => box.popup.opened, "the list open")
        const list = box.popup.background
        verify(list.contains(list.mapFromItem(top, at.x, at.y)), "the list under the pointer")
        const before = world()
        testSupport.mouseClickAt(top, at.x, at.y, 60, true)
        verify(!testSupport.mouseGrabber(top), "an entry took the press")
        testSupport.mouseReleaseAt(top, 1, 1)
        unchanged(world(), before, "the click", [])
    }

    function folderDialog() {
        return findChild(gallery(), "folderDialog")
    }

    // The downloads' folder dialog, closed by its own means (its window's
    // Cancel): the whole window rests; a press at the gallery's "Close"
    // reaches nothing within the interval, and closes the gallery after it.
    function test_folderDialog_data() {
        return [60, 300, 700].map(delay => ({ tag: delay + " ms after", delay: delay }))
    }

    function test_folderDialog(data) {
        const entry = {
            layer: "folder dialog", way: "its Cancel",
            open: () => {
                openGallery()
                folderDialog().open()
                until(() => folderDialog().visible, "the dialog open")
            },
            change: () => folderDialog().reject(),
            area: null, aim: card("closeButton", () => gallery()),
            done: () => !folderDialog().visible,
        }
        const press = pressAfter(entry, { width: 1200, height: 800 }, data.delay, false)
        if (data.delay < interval)
            verify(!press.took, "a press after the folder dialog closed acted")
        else
            verify(press.took, "a press after the interval")
    }
}
