import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled

// The gallery's image list, disk use, selection and keys against a fake
// device listed by the real device manager.
TestCase {
    id: testCase
    name: "GalleryList"
    when: windowShown
    width: 1200
    height: 800
    visible: true

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    GalleryFixture {
        id: fixture
        test: testCase
        anchors.fill: parent
    }

    // Must never be asked for anything: device text that names it is shown
    // as text, not loaded.
    FakeDeviceHost {
        id: bystander
        address: "127.0.0.9"
    }

    Component {
        id: settingsPageComponent
        SettingsPage {}
    }

    function cleanup() {
        fixture.close()
    }

    // As the user gets there: the settings page's "Images" button, and back.
    function test_opensFromTheSettingsPage() {
        verify(fixture.device.start())
        fixture.device.setValue("images", fixture.images(2))
        const page = createTemporaryObject(settingsPageComponent, fixture, {
            deviceDiscovery: deviceDiscovery, deviceIndex: fixture.deviceRow(),
            width: fixture.width, height: fixture.height, visible: true
        })
        const loader = findChild(page, "imagesViewerLoader")
        Settled.mouseClick(testCase, findChild(page, "imagesButton"))
        const gallery = loader.item
        tryCompare(gallery, "isLoading", false, waitBound)
        compare(gallery.imagesData.length, 2)
        compare(gallery.imageDownloader, page.activeImageDownloader)
        verify(gallery.activeFocus)
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(loader.active, false)

        Settled.mouseClick(testCase, findChild(page, "imagesButton"))
        tryCompare(loader.item, "isLoading", false, waitBound)
        Settled.mouseClick(testCase, findChild(loader.item, "closeButton"))
        compare(loader.active, false)
        verify(page.visible)
    }

    function shownMessage() {
        const card = fixture.child("messageDialog")
        return card.visible ? { isSuccess: card.isSuccess, text: card.messageText } : null
    }

    function test_listAnswers_data() {
        return [
            { tag: "empty list", status: 200, body: { success: true, data: [] }, count: 0,
              message: null },
            { tag: "blanks", status: 200, body: "   ", message: "Server returned empty response" },
            { tag: "not JSON", status: 200, body: "abc",
              message: /^Error parsing response: SyntaxError: .+\n\nFirst 100 chars: abc$/ },
            { tag: "data not a list", status: 200, body: { success: true, data: "abc" },
              message: /^Error parsing response: TypeError: .+\n\nFirst 100 chars: \{/ },
            { tag: "success false", status: 200, body: { success: false, data: [] },
              message: "Server returned success=false" },
            { tag: "no data", status: 200, body: { success: true },
              message: "Server returned success=false" },
            { tag: "null", status: 200, body: "null", message: /^Error parsing response: / },
            { tag: "404", status: 404, body: { success: false },
              message: "HTTP error: 404\n\nNot Found" },
            { tag: "unreachable", stop: true,
              message: "Network error: Could not connect to server.\n\nMake sure the device is "
                       + "accessible at:\nhttp://127.0.0.2:3000" },
        ]
    }

    function test_listAnswers(data) {
        const gallery = fixture.open(fixture.images(2))
        gallery.toggleSelection(fixture.uuid(2))
        if (data.stop)
            fixture.device.stop()
        else
            fixture.device.setReply(3000, "GET", "/images", data.status, data.body)
        gallery.loadImages()
        compare(gallery.isLoading, true)
        tryCompare(gallery, "isLoading", false, waitBound)

        const message = shownMessage()
        if (data.message === null) {
            compare(message, null)
            compare(gallery.imagesData.length, data.count)
            compare(gallery.selectedCount, 0)
            compare(gallery.selection.keys(), [])
            return
        }
        verify(message !== null, "a message shows")
        compare(message.isSuccess, false)
        if (typeof data.message === "string")
            compare(message.text, data.message)
        else
            verify(data.message.test(message.text), message.text)
        // A failed answer changes neither the list nor the selection.
        compare(gallery.imagesData.length, 2)
        compare(gallery.selectedCount, 1)
        compare(findChild(gallery, "messageTitle").text, "❌ Error")
    }

    function test_noAddressSendsNothing_data() {
        return [
            { tag: "no row", properties: { deviceIndex: -1 } },
            { tag: "row gone", properties: { deviceIndex: 99 } },
            { tag: "no device manager", properties: { deviceDiscovery: null } },
        ]
    }

    function test_noAddressSendsNothing(data) {
        const gallery = fixture.open([], data.properties, false)
        compare(gallery.isLoading, false)
        compare(gallery.downloadStatus, "✗ Unable to get device IP address")
        fixture.roundTrip()
        compare(fixture.pageRequests().length, 0)
        compare(gallery.storageInfo, null)
    }

    function test_listIsSentAsTheDeviceExpects() {
        fixture.open(fixture.images(1))
        const list = fixture.requestsTo("/images")
        compare(list.length, 1)
        compare(list[0].method, "GET")
        compare(list[0].body, "")
        compare(list[0].headers["content-type"], "application/json")
        compare(fixture.requestsTo("/api/info/disk-utilization", "GET").length, 1)
    }

    function test_addressesArePointedAtTheDevice_data() {
        return [
            { tag: "the device's own name", base: "http://vexaro.local", n: 1 },
            { tag: "another host with the port", base: "http://10.0.0.9:3000", n: 2 },
        ]
    }

    function test_addressesArePointedAtTheDevice(data) {
        fixture.device.setValue("image_base", data.base)
        const gallery = fixture.open([fixture.image(data.n)])
        const images = "http://127.0.0.2:3000/images/" + fixture.uuid(data.n)
        const record = gallery.imageRecord(0)
        compare(record.src, images + "/full")
        compare(record.raw, images + "/raw")
        compare(record.thumbnail, images + "/thumbnail")
        tryCompare(findChild(fixture.cell(0), "thumbnailImage"), "status", Image.Ready, waitBound)
        compare(fixture.requestsTo("/images/" + fixture.uuid(data.n) + "/thumbnail", "GET").length,
                1)
    }

    function test_deviceTextIsPlainText() {
        verify(bystander.start())
        const trap = '<img src="http://127.0.0.9:3000/p.png">'
        const gallery = fixture.open([fixture.image(1, { filename: trap, filter: trap })])
        const cell = fixture.cell(0)
        compare(findChild(cell, "fileName").text, trap)
        compare(findChild(cell, "filterLine").text, "Filter: " + trap)

        const viewer = fixture.child("fullImageViewer")
        viewer.showImageAtIndex(0)
        viewer.showInfo = true
        viewer.visible = true
        viewer.openDeleteCard()
        compare(findChild(viewer, "viewerFileName").text, trap)
        compare(findChild(viewer, "confirmDetail").text, trap)
        fixture.device.setReply(3000, "DELETE", "/images/" + fixture.uuid(1), 200,
                                { success: false, message: trap })
        gallery.performSingleImageDelete()
        tryCompare(findChild(gallery, "noticeText"), "text", "Delete failed: " + trap, waitBound)
        gallery.selectAll()
        fixture.device.setReply(3000, "POST", "/images/bulk-delete", 200,
                                { success: false, message: trap })
        gallery.performDelete()
        tryCompare(findChild(gallery, "messageText"), "text", "Delete failed: " + trap, waitBound)

        waitForRendering(gallery)
        fixture.roundTrip()
        compare(bystander.requests().length, 0)
        for (const name of ["fileName", "filterLine", "viewerFileName", "confirmDetail",
                            "noticeText", "messageText"]) {
            const item = findChild(gallery, name)
            compare(item.textFormat, Text.PlainText, name)
        }
    }

    function test_storage_data() {
        return [
            { tag: "texts with a fraction", payload: { total: "900", used: "250.7" },
              figures: { total: 900, used: 250, remaining: 650 },
              used: "250 Bytes / 900 Bytes", free: "650 Bytes free", red: false },
            { tag: "just under a tenth free", payload: { total: 1000, used: 901 },
              figures: { total: 1000, used: 901, remaining: 99 },
              used: "901 Bytes / 1000 Bytes", free: "99 Bytes free", red: true },
            { tag: "exactly a tenth free", payload: { total: 1000, used: 900 },
              figures: { total: 1000, used: 900, remaining: 100 },
              used: "900 Bytes / 1000 Bytes", free: "100 Bytes free", red: false },
            { tag: "empty disk", payload: { total: 0, used: 0 },
              figures: { total: 0, used: 0, remaining: 0 },
              used: "0 Bytes / 0 Bytes", free: "0 Bytes free", red: false },
            { tag: "garbage", payload: { total: "lots", used: 1 }, figures: null },
            { tag: "more used than there is", payload: { total: 10, used: 20 }, figures: null },
            { tag: "result false", result: false, payload: { total: 10, used: 2 }, figures: null },
            { tag: "not JSON", raw: "<html>", figures: null },
            { tag: "HTTP error", status: 500, payload: { total: 10, used: 2 }, figures: null },
        ]
    }

    function test_storage(data) {
        const body = data.raw !== undefined ? data.raw
                   : { result: data.result !== false, payload: data.payload }
        fixture.device.setReply(8624, "GET", "/api/info/disk-utilization", data.status || 200,
                                body)
        const gallery = fixture.open([])
        tryVerify(function() {
            return fixture.requestsTo("/api/info/disk-utilization").length === 1
        }, waitBound)
        const box = fixture.child("storageBox")
        if (data.figures === null) {
            // The device answered at once; its answer has reached the page
            // after a round trip.
            fixture.roundTrip()
            compare(gallery.storageInfo, null)
            compare(box.count, 0)
            return
        }
        tryVerify(function() { return gallery.storageInfo !== null }, waitBound)
        compare(gallery.storageInfo, data.figures)
        compare(findChild(box.itemAt(0), "storageUsed").text, data.used)
        const free = findChild(box.itemAt(0), "storageFree")
        compare(free.text, data.free)
        verify(Qt.colorEqual(free.color, data.red ? "#ef4444" : "#22c55e"))
    }

    function test_onlyTheLatestListAnswerApplies() {
        const gallery = fixture.open(fixture.images(3))
        // The first reload's answer still lists the third image and arrives
        // after the second reload's, which no longer does.
        fixture.device.setFault("/images", "late", 800, 1)
        gallery.loadImages()
        tryVerify(function() { return fixture.requestsTo("/images").length === 2 }, waitBound)
        fixture.device.setValue("images", fixture.images(2))
        gallery.loadImages()
        tryVerify(function() { return fixture.requestsTo("/images").length === 3 }, waitBound)
        tryCompare(gallery, "isLoading", false, waitBound)
        compare(gallery.imagesData.length, 2)
        // A round trip the device answers after the late answer.
        fixture.roundTrip(1600)
        compare(gallery.imagesData.length, 2)
        compare(gallery.isLoading, false)
    }

    function test_selection_data() {
        return [
            { tag: "toggle twice", steps: [["toggle", 1], ["toggle", 1]], keys: [], count: 0 },
            { tag: "toggle two", steps: [["toggle", 1], ["toggle", 3]], keys: [1, 3], count: 2 },
            { tag: "select all with a shared uuid", steps: [["all"]], keys: [1, 2, 3], count: 4 },
            // The count is of keys again once the selection is toggled.
            { tag: "then toggle the shared uuid", steps: [["all"], ["toggle", 1]], keys: [2, 3],
              count: 2 },
            { tag: "clear", steps: [["all"], ["none"]], keys: [], count: 0 },
        ]
    }

    function test_selection(data) {
        const list = fixture.images(3)
        list.push(fixture.image(1, { filename: "again.fits" }))
        const gallery = fixture.open(list)
        for (const step of data.steps) {
            const before = gallery.selection.revision
            if (step[0] === "toggle")
                gallery.toggleSelection(fixture.uuid(step[1]))
            else if (step[0] === "all")
                gallery.selectAll()
            else
                gallery.deselectAll()
            verify(gallery.selection.revision !== before, "every change is told")
        }
        const keys = data.keys.map(fixture.uuid)
        compare(gallery.selection.keys().sort(), keys)
        compare(gallery.selectedCount, data.count)
        for (const key of keys)
            verify(gallery.selection.contains(key))
    }

    function test_reloadEmptiesTheSelection() {
        const gallery = fixture.open(fixture.images(2))
        gallery.selectAll()
        gallery.loadImages()
        tryCompare(gallery, "isLoading", false, waitBound)
        compare(gallery.imagesData.length, 2)
        compare(gallery.selectedCount, 0)
        compare(gallery.selection.keys(), [])
    }

    function test_keys() {
        const gallery = fixture.open(fixture.images(3))
        fixture.device.setFault("/images", "delay", 1000, 1)
        gallery.loadImages()
        verify(gallery.activeFocus)
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(gallery.selectedCount, 3, "while a reload runs")
        gallery.deselectAll()
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier | Qt.ShiftModifier)
        compare(gallery.selectedCount, 3)
        gallery.deselectAll()
        Settled.keyClick(testCase, Qt.Key_A)
        compare(gallery.selectedCount, 0)

        // Escape ends the card in front first, and only then the page.
        gallery.showListError("shown")
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(fixture.child("messageDialog").visible, false)
        compare(fixture.closedCount, 0)
        verify(gallery.activeFocus)
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(fixture.closedCount, 1)
    }
}
