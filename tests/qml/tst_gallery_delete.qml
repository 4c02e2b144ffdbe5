import QtQuick
import QtTest
import "Settled.js" as Settled

// Deleting images from the gallery, in bulk and one at a time: what goes to
// the device, what the page reports, and when it reads the list again.
TestCase {
    id: testCase
    name: "GalleryDelete"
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

    function cleanup() {
        fixture.close()
    }

    function listRequests() {
        return fixture.requestsTo("/images", "GET").length
    }

    function uuids(gallery) {
        return gallery.imagesData.uuids()
    }

    function card() {
        const found = fixture.child("messageDialog")
        return { visible: found.visible, isSuccess: found.isSuccess, text: found.messageText }
    }

    function test_bulkSendsListOrder() {
        const gallery = fixture.open(fixture.images(3))
        tryVerify(function() { return gallery.storageInfo !== null }, waitBound)
        const storage = gallery.storageInfo
        gallery.toggleSelection(fixture.uuid(3))
        gallery.toggleSelection(fixture.uuid(1))
        Settled.mouseClick(testCase, fixture.child("deleteSelectedButton"))
        const confirm = fixture.child("confirmDeleteDialog")
        verify(confirm.visible)
        compare(findChild(confirm, "confirmMessage").text,
                "Are you sure you want to delete 2 selected image(s)?\n\n"
                + "This action cannot be undone!")
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(findChild(confirm, "confirmMessage").text,
                "Are you sure you want to delete 3 selected image(s)?\n\n"
                + "This action cannot be undone!", "the count follows the selection")
        gallery.deselectAll()
        gallery.toggleSelection(fixture.uuid(3))
        gallery.toggleSelection(fixture.uuid(1))

        Settled.mouseClick(testCase, findChild(confirm, "confirmButton"))
        compare(confirm.visible, false)
        tryCompare(fixture.child("messageDialog"), "visible", true, waitBound)
        const sent = fixture.requestsTo("/images/bulk-delete", "POST")
        compare(sent.length, 1)
        compare(sent[0].body, JSON.stringify({ uuids: [fixture.uuid(1), fixture.uuid(3)] }))
        compare(sent[0].headers["content-type"].split(";")[0], "application/json")
        compare(card(), { visible: true, isSuccess: true, text: "Successfully deleted 2 image(s)" })
        compare(findChild(gallery, "messageTitle").text, "✅ Success")

        tryVerify(function() { return gallery.imagesData.length === 1 }, waitBound)
        compare(uuids(gallery), [fixture.uuid(2)])
        compare(gallery.selectedCount, 0)
        compare(gallery.storageInfo, storage, "the disk figures are not read again")
        compare(fixture.requestsTo("/api/info/disk-utilization").length, 1)
    }

    function test_bulkWithNothingSelected() {
        const gallery = fixture.open(fixture.images(2))
        gallery.selectAll()
        gallery.deleteSelected()
        const confirm = fixture.child("confirmDeleteDialog")
        Settled.mouseClick(testCase, findChild(confirm, "cancelButton"))
        compare(confirm.visible, false)
        compare(card().visible, false)

        gallery.deleteSelected()
        gallery.deselectAll()
        Settled.mouseClick(testCase, findChild(confirm, "confirmButton"))
        compare(card(), { visible: true, isSuccess: false, text: "No images selected" })
        fixture.roundTrip()
        compare(fixture.requestsTo("/images/bulk-delete").length, 0)
    }

    function test_bulkOutcomes_data() {
        return [
            // The device says it did; the list read again says it did not.
            { tag: "done, but still listed", status: 200, body: { success: true },
              text: "Deleted 0 of 1 image(s).\n\nStill on the device:\nframe_2.fits",
              reload: true },
            { tag: "refused with a reason", status: 200, body: { success: false, message: "busy" },
              text: "Delete failed: busy" },
            { tag: "refused without a reason", status: 200, body: { success: false },
              text: "Delete failed: Unknown error" },
            { tag: "not an object", status: 200, body: "5", text: "Delete failed: Unknown error" },
            { tag: "empty", status: 200, body: "",
              text: /^Error parsing server response: SyntaxError: ./ },
            { tag: "null", status: 200, body: "null",
              text: /^Error parsing server response: TypeError: ./ },
            { tag: "204", status: 204, body: "", text: "HTTP error: 204\nNo Content" },
            { tag: "500", status: 500, body: { success: false },
              text: "HTTP error: 500\nInternal Server Error" },
            { tag: "unreachable", stop: true, text: "Network error: Could not connect to server" },
        ]
    }

    function test_bulkOutcomes(data) {
        const gallery = fixture.open(fixture.images(2))
        if (data.stop)
            fixture.device.stop()
        else
            fixture.device.setReply(3000, "POST", "/images/bulk-delete", data.status, data.body)
        gallery.toggleSelection(fixture.uuid(2))
        gallery.performDelete()
        tryCompare(fixture.child("messageDialog"), "visible", true, waitBound)
        const shown = card()
        compare(shown.isSuccess, data.success === true)
        if (typeof data.text === "string")
            compare(shown.text, data.text)
        else
            verify(data.text.test(shown.text), shown.text)
        if (data.reload)
            tryVerify(function() { return listRequests() === 2 }, waitBound)
        else
            fixture.roundTrip()
        compare(listRequests(), data.reload ? 2 : 1, "the list is read again only after success")
        // The list read again clears the selection once its answer is in.
        if (data.reload)
            tryCompare(gallery, "selectedCount", 0, waitBound)
        else
            compare(gallery.selectedCount, 1)
    }

    // The report waits for the list read again: it is the list's word, and
    // the footer says the same.
    function test_bulkReportFollowsTheReload() {
        const gallery = fixture.open(fixture.images(3))
        fixture.device.setReply(3000, "POST", "/images/bulk-delete", 200, { success: true })
        gallery.selectAll()
        fixture.device.setFault("/images", "hold", 0, 1)
        gallery.performDelete()
        tryVerify(function() { return listRequests() === 2 }, waitBound)
        compare(card().visible, false, "no report before the list is read again")
        fixture.device.releaseHeld()
        tryCompare(fixture.child("messageDialog"), "visible", true, waitBound)
        compare(card(), { visible: true, isSuccess: false,
                          text: "Deleted 0 of 3 image(s).\n\nStill on the device:\n"
                                + "frame_1.fits\nframe_2.fits\nframe_3.fits" })
        compare(gallery.imagesData.length, 3)
    }

    function test_singleOutcomes_data() {
        return [
            // The device says it did, and keeps the image: the list read
            // again tells.
            { tag: "204, still listed", status: 204, body: "", said: true,
              text: "Delete failed: the device still lists the image" },
            { tag: "200 empty, still listed", status: 200, body: "", said: true,
              text: "Delete failed: the device still lists the image" },
            { tag: "200 done, still listed", status: 200, body: { success: true }, said: true,
              text: "Delete failed: the device still lists the image" },
            { tag: "refused with a reason", status: 200, body: { success: false, message: "busy" },
              text: "Delete failed: busy" },
            { tag: "refused without a reason", status: 200, body: { success: false },
              text: "Delete failed: Unknown error" },
            { tag: "not JSON", status: 200, body: "<html>", text: "Error parsing server response" },
            { tag: "null", status: 200, body: "null", text: "Error parsing server response" },
            { tag: "500", status: 500, body: { success: false }, text: "HTTP error: 500" },
            { tag: "unreachable", stop: true, text: "Network error: Could not connect to server" },
        ]
    }

    function test_singleOutcomes(data) {
        const gallery = fixture.open(fixture.images(2))
        const viewer = fixture.child("fullImageViewer")
        const notice = fixture.child("floatingNotification")
        if (data.stop)
            fixture.device.stop()
        else
            fixture.device.setReply(3000, "DELETE", "/images/" + fixture.uuid(2), data.status,
                                    data.body)
        viewer.showImageAtIndex(1)
        viewer.visible = true
        viewer.openDeleteCard()
        Settled.mouseClick(testCase, findChild(viewer, "confirmButton"))
        tryCompare(notice, "message", data.text, waitBound)
        compare(notice.isSuccess, data.success === true)
        const said = data.success === true || data.said === true
        compare(viewer.visible, !said, "the viewer closes once the device says it deleted")
        if (said)
            tryVerify(function() { return listRequests() === 2 }, waitBound)
        else
            fixture.roundTrip()
        compare(listRequests(), said ? 2 : 1)
    }

    function test_uuidStaysOnePathSegment_data() {
        return [
            { tag: "hash", uuid: "a#b", raw: "/images/a%23b" },
            { tag: "slash", uuid: "../x/y", raw: "/images/..%2Fx%2Fy" },
            { tag: "query", uuid: "a?b=1", raw: "/images/a%3Fb%3D1" },
            { tag: "plain", uuid: "6f1c0001-7d2e", raw: "/images/6f1c0001-7d2e" },
            { tag: "dot", uuid: ".", raw: "/images/%2E" },
            { tag: "dots", uuid: "..", raw: "/images/%2E%2E" },
        ]
    }

    function test_uuidStaysOnePathSegment(data) {
        const odd = fixture.image(1, { uuid: data.uuid })
        const gallery = fixture.open([odd, fixture.image(2)])
        const viewer = fixture.child("fullImageViewer")
        viewer.showImageAtIndex(0)
        viewer.visible = true
        viewer.openDeleteCard()
        gallery.performSingleImageDelete()
        tryCompare(fixture.child("floatingNotification"), "message",
                   "Successfully deleted image", waitBound)
        const sent = fixture.device.requests().filter(function(request) {
            return request.method === "DELETE"
        })
        compare(sent.length, 1)
        compare(sent[0].rawPath, data.raw)
        tryVerify(function() { return gallery.imagesData.length === 1 }, waitBound)
        compare(uuids(gallery), [fixture.uuid(2)], "the device removed that image")
    }

    // An image's id is one key whatever its kind: the cells select by it,
    // the requests name it, and the report finds it in the list read again.
    // The device lists the ids as given; `keys` are the texts the page
    // knows them by, `sent` the bulk deletion's ids (as listed, a number as
    // a number) and `raw` the single deletion's path for the second.
    function test_idsOfEveryKind_data() {
        return [
            { tag: "whole numbers", ids: [1700000001, 1700000002, 1700000003],
              keys: ["1700000001", "1700000002", "1700000003"], sent: [1700000001, 1700000003],
              raw: "/images/1700000002" },
            { tag: "fractions", ids: [0.1, 1.5, -2.25], keys: ["0.1", "1.5", "-2.25"],
              sent: [0.1, -2.25], raw: "/images/1.5" },
            { tag: "dots", ids: ["..", ".", "a"], keys: ["..", ".", "a"], sent: ["..", "a"],
              raw: "/images/%2E" },
        ]
    }

    function test_idsOfEveryKind(data) {
        const list = data.ids.map(function(id, i) { return fixture.image(i + 1, { uuid: id }) })
        const gallery = fixture.open(list)
        compare(uuids(gallery), data.keys)
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(gallery.selectedCount, 3)
        // Unticked by a click on its card, as the user does.
        Settled.mouseClick(testCase, findChild(fixture.cell(1), "cardClickArea"))
        compare(gallery.selectedCount, 2)
        compare([0, 1, 2].map(function(i) { return fixture.cell(i).selected }), [true, false, true])

        Settled.mouseClick(testCase, fixture.child("deleteSelectedButton"))
        Settled.mouseClick(testCase, findChild(fixture.child("confirmDeleteDialog"), "confirmButton"))
        tryCompare(fixture.child("messageDialog"), "visible", true, 5000)
        const sent = fixture.requestsTo("/images/bulk-delete", "POST")
        compare(sent.length, 1)
        compare(JSON.parse(sent[0].body), { uuids: data.sent })
        compare(card(), { visible: true, isSuccess: true, text: "Successfully deleted 2 image(s)" })
        tryVerify(function() { return gallery.imagesData.length === 1 }, 5000)
        compare(uuids(gallery), [data.keys[1]], "the unticked image stays")

        // The viewer names the image by the same key; a deletion the device
        // says it did and did not is reported as not done.
        fixture.device.setReply(3000, "DELETE", "/images/" + data.keys[1], 200, { success: true })
        const viewer = fixture.child("fullImageViewer")
        viewer.openAt(0)
        compare(viewer.imageUuid, data.keys[1])
        Settled.mouseClick(testCase, findChild(viewer, "viewerDeleteButton"))
        Settled.mouseClick(testCase, findChild(viewer.deleteConfirm, "confirmButton"))
        tryCompare(fixture.child("floatingNotification"), "message",
                   "Delete failed: the device still lists the image", 5000)
        const deletes = fixture.device.requests().filter(function(request) {
            return request.method === "DELETE"
        })
        compare(deletes.map(function(request) { return request.rawPath }), [data.raw])
    }

    // An id past the bound is none: its image cannot be selected, nor deleted
    // by it; an id at the bound is whole, in the request too.
    function test_idPastTheBound() {
        const longest = "u".repeat(4096)
        const gallery = fixture.open([fixture.image(1, { uuid: longest + "u" }),
                                      fixture.image(2, { uuid: longest }), fixture.image(3)])
        compare(uuids(gallery), ["", longest, fixture.uuid(3)])
        Settled.mouseClick(testCase, findChild(fixture.cell(0), "cardClickArea"))
        compare(gallery.selectedCount, 0)
        compare(fixture.cell(0).selected, false)
        gallery.selectAll()
        compare(gallery.selectedCount, 2)
        compare(gallery.selection.keys().sort(), [fixture.uuid(3), longest])

        const viewer = fixture.child("fullImageViewer")
        viewer.openAt(0)
        compare(viewer.imageUuid, "")
        Settled.mouseClick(testCase, findChild(viewer, "viewerDeleteButton"))
        compare(viewer.deleteConfirm.visible, false)
        viewer.visible = false

        gallery.performDelete()
        tryCompare(fixture.child("messageDialog"), "visible", true, 5000)
        compare(JSON.parse(fixture.requestsTo("/images/bulk-delete", "POST")[0].body),
                { uuids: [longest, fixture.uuid(3)] })
        tryVerify(function() { return gallery.imagesData.length === 1 }, 5000)
        compare(fixture.device.value("images").length, 1, "the image past the bound stays")
        compare(card(), { visible: true, isSuccess: true, text: "Successfully deleted 2 image(s)" })
    }

    // An id that would not go back to the device as the device wrote it is
    // none: its image is not ticked, and a look-alike's tick is its own.
    // `listed` is what the list gives in place of the odd image's id (each
    // character a byte); the device knows that image by `own`.
    function test_idsThatDoNotGoBack_data() {
        return [
            { tag: "lone surrogate", listed: '"\\ud800x"', own: "\ud800x", alike: "?x" },
            { tag: "byte not UTF-8", listed: '"\u00ffx"', own: "\u00ffx", alike: "\ufffdx" },
            { tag: "surrogate in UTF-8", listed: '"\u00ed\u00a0\u0080"', own: "\ud800",
              alike: "\ufffd\ufffd\ufffd" },
            { tag: "digits past a double", listed: "9007199254740993.0", own: "9007199254740993",
              alike: 9007199254740992 },
        ]
    }

    function test_idsThatDoNotGoBack(data) {
        const odd = fixture.image(1, { uuid: data.own, filename: "a.fits" })
        odd.listed = data.listed
        const gallery = fixture.open([odd, fixture.image(2, { uuid: data.alike,
                                                               filename: "b.fits" })])
        compare(uuids(gallery), ["", String(data.alike)])
        Settled.mouseClick(testCase, findChild(fixture.cell(0), "cardClickArea"))
        compare(gallery.selectedCount, 0)
        compare([fixture.cell(0).selected, fixture.cell(1).selected], [false, false])
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(gallery.selectedCount, 1)
        compare([fixture.cell(0).selected, fixture.cell(1).selected], [false, true])

        Settled.mouseClick(testCase, fixture.child("deleteSelectedButton"))
        Settled.mouseClick(testCase, findChild(fixture.child("confirmDeleteDialog"), "confirmButton"))
        tryCompare(fixture.child("messageDialog"), "visible", true, waitBound)
        compare(card(), { visible: true, isSuccess: true, text: "Successfully deleted 1 image(s)" })
        const sent = fixture.requestsTo("/images/bulk-delete", "POST")
        compare(sent.length, 1)
        compare(JSON.parse(sent[0].body), { uuids: [data.alike] })
        compare(fixture.device.value("images").map(function(image) {
            return image.metadata.filename
        }), ["a.fits"], "the device deleted the look-alike alone")
        tryVerify(function() { return gallery.imagesData.length === 1 }, waitBound)
    }

    // A whole number goes back as the digits the device listed, even past
    // what the script's numbers hold.
    function test_numbersGoBackAsListed() {
        const big = fixture.image(1, { uuid: "9007199254740993" })
        big.listed = "9007199254740993"
        const gallery = fixture.open([big, fixture.image(2, { uuid: 9007199254740992 })])
        compare(uuids(gallery), ["9007199254740993", "9007199254740992"])
        gallery.toggleSelection("9007199254740993")
        compare([fixture.cell(0).selected, fixture.cell(1).selected], [true, false])
        gallery.performDelete()
        tryCompare(fixture.child("messageDialog"), "visible", true, waitBound)
        compare(fixture.requestsTo("/images/bulk-delete", "POST")[0].body,
                '{"uuids":[9007199254740993]}')
        compare(fixture.device.value("images").length, 1)
        compare(card(), { visible: true, isSuccess: true, text: "Successfully deleted 1 image(s)" })
    }

    function test_rowGoneAtDeletion() {
        const gallery = fixture.open(fixture.images(1))
        gallery.selectAll()
        const viewer = fixture.child("fullImageViewer")
        viewer.showImageAtIndex(0)
        viewer.visible = true
        viewer.openDeleteCard()
        gallery.deviceIndex = 99
        gallery.performDelete()
        compare(card(), { visible: true, isSuccess: false, text: "Unable to get device IP address" })
        gallery.performSingleImageDelete()
        compare(fixture.child("floatingNotification").message, "Unable to get device IP address")
        viewer.deleteConfirm.imageUuid = ""
        gallery.performSingleImageDelete()
        compare(fixture.child("floatingNotification").message, "Unable to identify image")
        fixture.roundTrip()
        compare(fixture.device.requests().filter(function(request) {
            return request.method !== "GET"
        }).length, 0)
    }
}
