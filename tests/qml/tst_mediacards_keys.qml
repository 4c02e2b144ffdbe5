import QtQuick
import QtTest
import VexaroTools
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// Escape and Return on every card of the media pages: a shown card takes the
// keyboard at the choice that changes nothing, Escape ends that card and
// nothing behind it, Return ends a message card and never confirms a
// deletion or a restart by itself, and the keyboard goes back to the page.
TestCase {
    id: testCase
    name: "MediaCardKeys"
    when: windowShown
    width: 1024
    height: 700
    visible: true

    GalleryFixture {
        id: fixture
        test: testCase
        anchors.fill: parent
    }

    Component {
        id: videosComponent
        VideosViewer {}
    }

    Component {
        id: rollbackComponent
        RollbackDialog {}
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "closed"
        }
    }

    readonly property string deletePath: "/api/system/deletefile"

    function cleanup() {
        fixture.close()
    }

    function keyboardItem() {
        return testCase.Window.activeFocusItem
    }

    // Where the keyboard is: the named item, or an item inside it.
    function keyboardIn(item) {
        for (let i = keyboardItem(); i; i = i.parent) {
            if (i === item)
                return true
        }
        return false
    }

    // The keyboard is on something the user sees, inside `page`.
    function keyboardBackOn(page) {
        const item = keyboardItem()
        verify(item && item.visible, "the keyboard is on " + item)
        verify(keyboardIn(page), "the keyboard is on the page: " + item)
    }

    // Tab and Shift+Tab go round the card's own controls and never leave
    // it; three of each come back to where the keys were.
    function tabStaysOn(card) {
        const start = keyboardItem()
        for (let i = 0; i < 6; ++i) {
            Settled.keyClick(testCase, Qt.Key_Tab, i < 3 ? Qt.NoModifier : Qt.ShiftModifier)
            verify(keyboardIn(card), "Tab " + (i + 1) + " stays on the card, not on "
                   + keyboardItem())
        }
        compare(keyboardItem(), start)
    }

    function keyRows(cards) {
        const rows = []
        for (const card of cards) {
            for (const key of ["Escape", "Return"])
                rows.push(Object.assign({ tag: card.card + ", " + key, key: key }, card))
        }
        return rows
    }

    function press(key) {
        Settled.keyClick(testCase, key === "Escape" ? Qt.Key_Escape : Qt.Key_Return)
    }

    function test_galleryCards_data() {
        return keyRows([
            { card: "bulk confirmation", starts: "cancelButton" },
            { card: "message", starts: "messageOkButton" },
            { card: "message, keyboard on the page", starts: "messageOkButton", fromPage: true },
            { card: "viewer's delete card", starts: "cancelButton" },
        ])
    }

    function test_galleryCards(data) {
        const gallery = fixture.open(fixture.images(3))
        gallery.selectAll()
        const viewer = fixture.child("fullImageViewer")
        let card
        if (data.card === "bulk confirmation") {
            gallery.deleteSelected()
            card = fixture.child("confirmDeleteDialog")
        } else if (data.card.startsWith("message")) {
            gallery.showListError("The list could not be read")
            card = fixture.child("messageDialog")
        } else {
            viewer.openAt(1)
            viewer.openDeleteCard()
            card = viewer.deleteConfirm
        }
        verify(card.visible)
        compare(keyboardItem().objectName, data.starts)
        verify(keyboardIn(card))
        tabStaysOn(card)
        if (data.fromPage)
            gallery.forceActiveFocus()

        press(data.key)
        compare(card.visible, false)
        compare(fixture.closedCount, 0, "the page stays")
        compare(viewer.visible, data.card === "viewer's delete card", "the viewer stays")
        keyboardBackOn(gallery)
        fixture.roundTrip()
        compare(fixture.pageRequests().filter(function(request) {
            return request.method !== "GET"
        }).length, 0, "nothing deleted")

        // The next Escape goes to the layer beneath: the viewer, then the page.
        if (viewer.visible) {
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(viewer.visible, false)
            keyboardBackOn(gallery)
        }
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(fixture.closedCount, 1)
    }

    function openVideos() {
        fixture.device.start()
        const row = fixture.deviceRow()
        const tree = {}
        tree["/home/" + deviceDiscovery.data(deviceDiscovery.index(row, 0),
                                             DeviceDiscovery.HostnameRole) + "/Videos"]
                = [{ name: "a.ser", size: 1 }, { name: "b.ser", size: 2 }]
        fixture.device.setValue("videoFolders", tree)
        const viewer = createTemporaryObject(videosComponent, fixture, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })
        tryCompare(viewer, "isLoading", false, 5000)
        return viewer
    }

    function test_videoCards_data() {
        return keyRows([
            { card: "confirmation", starts: "cancelDeleteButton" },
            { card: "message", starts: "messageOkButton" },
            { card: "message, keyboard on the page", starts: "messageOkButton", fromPage: true },
            { card: "message over the folder edit", starts: "messageOkButton" },
            { card: "deletion under way", starts: "deleteProgressDialog", stays: true },
        ])
    }

    function test_videoCards(data) {
        const viewer = openVideos()
        const closedSpy = createTemporaryObject(spyComponent, testCase, { target: viewer })
        const field = findChild(viewer, "videosDirectoryField")
        viewer.selectAll()
        let card
        if (data.card === "confirmation") {
            viewer.deleteSelected()
            card = findChild(viewer, "confirmDeleteDialog")
        } else if (data.card === "deletion under way") {
            fixture.device.setFault(deletePath, "delay", 500)
            viewer.performDelete()
            card = findChild(viewer, "deleteProgressDialog")
        } else if (data.card === "message over the folder edit") {
            viewer.startVideosDirectoryEdit()
            field.text = "  "
            viewer.handleVideosDirectorySave()
            card = findChild(viewer, "messageDialog")
        } else {
            viewer.performDelete()
            card = findChild(viewer, "messageDialog")
            tryCompare(card, "visible", true, 5000)
        }
        verify(card.visible)
        compare(keyboardItem().objectName, data.starts)
        // The deletion under way may end at any time: its card is not
        // walked.
        if (!data.stays)
            tabStaysOn(card)
        if (data.fromPage)
            viewer.forceActiveFocus()

        press(data.key)
        compare(card.visible, data.stays === true)
        compare(closedSpy.count, 0, "the page stays")
        keyboardBackOn(viewer)
        if (data.card === "message over the folder edit") {
            verify(viewer.videosDirectoryEditing, "the edit stays")
            verify(field.activeFocus, "the keyboard is back in the field")
            return
        }
        if (data.stays) {
            // The deletion runs to its end and reports.
            tryCompare(findChild(viewer, "messageDialog"), "visible", true, 10000)
            compare(fixture.device.requestCount(deletePath), 2)
            return
        }
        RoundTrip.through(testCase, fixture.device)
        compare(fixture.device.requestCount(deletePath), data.card === "confirmation" ? 0 : 2)
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(closedSpy.count, 1)
    }

    function test_rebootCard_data() {
        return [
            { tag: "Escape", key: "Escape", dialogStays: true },
            { tag: "Return", key: "Return", dialogStays: false },
        ]
    }

    function test_rebootCard(data) {
        fixture.device.start()
        fixture.device.setValue("active_version", "2.1.0")
        fixture.device.setValue("subvolumes", ["@system-2.1.0", "@system-2.0.0"])
        const dialog = createTemporaryObject(rollbackComponent, fixture, {
            deviceDiscovery: deviceDiscovery, deviceIndex: fixture.deviceRow() })
        const closedSpy = createTemporaryObject(spyComponent, testCase, { target: dialog })
        dialog.show()
        tryCompare(dialog, "isLoading", false, 5000)
        Settled.mouseClick(testCase, findChild(dialog, "actionMouseArea"))
        const card = findChild(dialog, "rebootConfirmDialog")
        tryCompare(card, "visible", true, 5000)
        compare(keyboardItem().objectName, "laterButton")
        tabStaysOn(card)

        press(data.key)
        compare(card.visible, false)
        compare(dialog.visible, data.dialogStays)
        compare(closedSpy.count, data.dialogStays ? 0 : 1)
        RoundTrip.through(testCase, fixture.device)
        compare(fixture.device.requestCount("/api/system/reboot"), 0, "no restart")
        if (!data.dialogStays)
            return
        keyboardBackOn(dialog)
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(closedSpy.count, 1)
    }
}
