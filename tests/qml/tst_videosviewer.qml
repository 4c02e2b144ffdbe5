import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled
import "RoundTrip.js" as RoundTrip

// The video browser against the real device manager, holding a row for a
// fake device whose folder tree its deletions really change.
TestCase {
    id: testCase
    name: "VideosViewer"
    width: 900
    height: 640
    visible: true
    when: windowShown

    readonly property string home: "/home/observatory/Videos"
    readonly property string foldersPath: "/api/info/directoryfolders"
    readonly property string listingPath: "/api/info/directory"
    readonly property string deletePath: "/api/system/deletefile"

    property var device: null
    property int row: -1

    Component {
        id: deviceComponent
        FakeDeviceHost { address: "127.0.0.2" }
    }

    Component {
        id: viewerComponent
        VideosViewer {}
    }

    // A host that an address in a file name points at: it must never be asked.
    FakeDeviceHost {
        id: bystander
        address: "127.0.0.9"
        number: 9
    }

    Item {
        id: stage
        anchors.fill: parent
    }

    SignalSpy {
        id: addedSpy
        target: deviceDiscovery
        signalName: "deviceAdded"
    }

    // A fresh device each test: scripted replies last as long as the device.
    function freshDevice() {
        if (device) {
            device.stop()
            device.destroy()
        }
        device = deviceComponent.createObject(testCase)
        device.setValue("hostname", "observatory")
        verify(device.start())
    }

    function initTestCase() {
        verify(bystander.start())
        freshDevice()
        deviceDiscovery.addManualDevice("127.0.0.2")
        addedSpy.wait(10000)
        row = deviceDiscovery.deviceCount - 1
        compare(deviceDiscovery.data(deviceDiscovery.index(row, 0), DeviceDiscovery.IpAddressRole),
                "127.0.0.2")
    }

    function init() {
        freshDevice()
        setTree(files(home, ["a.ser", "b.ser", "c.ser"]))
    }

    function files(folder, names) {
        const tree = {}
        tree[folder] = names.map((name, i) => ({ name: name, size: 1024 * (i + 1) }))
        return tree
    }

    function setTree(tree) {
        device.setValue("videoFolders", tree)
    }

    function open(properties) {
        const viewer = createTemporaryObject(viewerComponent, stage, Object.assign({
            deviceDiscovery: deviceDiscovery, deviceIndex: row }, properties || {}))
        verify(viewer)
        return viewer
    }

    function openLoaded(properties) {
        const viewer = open(properties)
        tryCompare(viewer, "isLoading", false, 5000)
        return viewer
    }

    function child(viewer, name) {
        const item = findChild(viewer, name)
        verify(item, name)
        return item
    }

    // Editing the folder shows "❌" where "✏️ Edit" stood.
    function click(item) {
        Settled.click(testCase, item)
    }

    function sent(path) {
        return device.requests().filter(r => r.path === path)
    }

    // What the page sent before has reached the device once this returns.
    function roundTrip(answerAfter) {
        RoundTrip.through(testCase, device, answerAfter)
    }

    // The folders a walk listed, in order.
    function listed() {
        return sent(listingPath).map(r => r.json.directory)
    }

    function rowItem(viewer, index) {
        const list = child(viewer, "videosList")
        let item = null
        tryVerify(() => (item = list.itemAtIndex(index)) !== null
                  && findChild(item, "videoName").width > 0)
        // Clicks must land where the row is drawn, once the layouts settled.
        waitForRendering(list)
        return item
    }

    function deleteAll(viewer) {
        Settled.mouseClick(testCase, child(viewer, "selectAllButton"))
        Settled.mouseClick(testCase, child(viewer, "deleteSelectedButton"))
        verify(child(viewer, "confirmDeleteDialog").visible)
        Settled.mouseClick(testCase, child(viewer, "confirmDeleteButton"))
    }

    function waitForMessage(viewer) {
        const card = child(viewer, "messageDialog")
        tryVerify(() => card.visible, 5000)
        return card
    }

    function test_walkListsTheFolderAndItsFirstLevel() {
        const tree = {}
        tree[home] = [{ name: "jupiter.ser", size: 1536 }, { name: "notes.txt", size: 10 }]
        tree[home + "/night1"] = [{ name: "m42.SER", size: 2.5 * 1024 * 1024 }]
        tree[home + "/night2"] = []
        tree[home + "/night1/deep"] = [{ name: "deep.ser", size: 1 }]
        setTree(tree)
        const viewer = open()
        verify(child(viewer, "loadingText").visible)
        tryCompare(viewer, "isLoading", false, 5000)

        compare(viewer.videosDirectory, home)
        compare(viewer.videosData, [
            { name: "jupiter.ser", path: home + "/jupiter.ser", size: 1536 },
            { name: "m42.SER", path: home + "/night1/m42.SER", size: 2.5 * 1024 * 1024 },
        ])
        const requests = device.requests()
        compare(requests.map(r => r.method + " " + r.path + " " + r.body), [
            "POST " + foldersPath + " " + JSON.stringify({ directory: home }),
            "POST " + listingPath + " " + JSON.stringify({ directory: home, stat: true }),
            "POST " + listingPath + " " + JSON.stringify({ directory: home + "/night1", stat: true }),
            "POST " + listingPath + " " + JSON.stringify({ directory: home + "/night2", stat: true }),
        ])
        for (const request of requests)
            compare(request.headers["content-type"].split(";")[0], "application/json")

        verify(!child(viewer, "loadingText").visible)
        verify(!child(viewer, "emptyText").visible)
        compare(child(viewer, "videoCount").text, "2 videos")
        compare(findChild(rowItem(viewer, 0), "videoSize").text, "💾 1.5 KB")
        compare(findChild(rowItem(viewer, 1), "videoSize").text, "💾 2.5 MB")
        compare(findChild(rowItem(viewer, 1), "videoPath").text, "📁 " + home + "/night1/m42.SER")
    }

    function test_subFolderAnswers_data() {
        return [
            { tag: "empty list", body: { result: true, folders: [] }, folders: [home] },
            { tag: "no list", body: { result: true }, folders: [home] },
            { tag: "name only", body: { folders: [{ name: "night1" }] },
              folders: [home, home + "/night1"] },
            { tag: "fall-back keys, result not read",
              body: { result: false, folders: [{ folder: "a" }, { fullpath: "/data/b" },
                                               { name: "c", path: "/data/c" }, {}] },
              folders: [home, home + "/a", "/data/b", "/data/c"] },
            { tag: "a null entry", body: { folders: [{ name: "night1" }, null] }, folders: [home] },
            { tag: "HTTP 500", status: 500, body: { folders: [{ name: "night1" }] },
              folders: [home] },
            { tag: "not JSON", body: "<html>", folders: [home] },
            { tag: "names that leave the folder",
              body: { folders: [{ name: ".." }, { name: "../etc" }, { name: "a\\b" },
                                { name: "." }, { name: "ok" }] },
              folders: [home, home + "/ok"] },
        ]
    }

    function test_subFolderAnswers(data) {
        device.setReply(8624, "POST", foldersPath, data.status || 200, data.body)
        const viewer = openLoaded()
        compare(listed(), data.folders)
        compare(viewer.videosData.map(v => v.name), ["a.ser", "b.ser", "c.ser"])
    }

    function test_fileEntries_data() {
        return [
            { tag: "upper-case extension",
              entries: [{ file: "Jupiter.SER", path: "/v/Jupiter.SER", stat: { st_size: 2048 } }],
              records: [{ name: "Jupiter.SER", path: "/v/Jupiter.SER", size: 2048 }] },
            { tag: "other names", entries: [{ file: "jupiter.ser.bak" }, { file: "notes.txt" }],
              records: [] },
            { tag: "no name", entries: [{ path: "/v/x.ser", size: 5 }], records: [] },
            { tag: "capture name, other path",
              entries: [{ file: "a.ser", path: "/v/notes.db" }], records: [] },
            { tag: "name and path fall-backs",
              entries: [{ name: "b.ser", path: "/v/b.ser" }, { filename: "c.ser", fullpath: "/v/c.ser" }],
              records: [{ name: "b.ser", path: "/v/b.ser", size: 0 },
                        { name: "c.ser", path: "/v/c.ser", size: 0 }] },
            { tag: "path from the folder", entries: [{ file: "d.ser", size: 7 }],
              records: [{ name: "d.ser", path: home + "/d.ser", size: 7 }] },
            { tag: "names that leave the folder",
              entries: [{ file: "../d.ser" }, { file: "a\\b.ser" }, { file: "x/y.ser" }],
              records: [] },
            { tag: "size fall-backs",
              entries: [{ file: "e.ser", stat: { st_size: 0 }, size: 9 },
                        { file: "f.ser", stat: {}, size: 11 }, { file: "g.ser" },
                        { file: "h.ser", size: "many" }],
              records: [{ name: "e.ser", path: home + "/e.ser", size: 9 },
                        { name: "f.ser", path: home + "/f.ser", size: 11 },
                        { name: "g.ser", path: home + "/g.ser", size: 0 },
                        { name: "h.ser", path: home + "/h.ser", size: 0 }] },
            { tag: "a null entry ends the folder",
              entries: [{ file: "h.ser" }, null, { file: "i.ser" }],
              records: [{ name: "h.ser", path: home + "/h.ser", size: 0 }] },
            { tag: "a name that is no text ends the folder",
              entries: [{ file: "h.ser" }, { file: 42 }, { file: "i.ser" }],
              records: [{ name: "h.ser", path: home + "/h.ser", size: 0 }] },
            // The folder's own listing refused or unreadable: the walk
            // failed, and the page does not call the folder empty.
            { tag: "result false", body: { result: false, files: [{ file: "h.ser" }] },
              records: [], failed: true },
            { tag: "not JSON", body: "<html>", records: [], failed: true },
        ]
    }

    function test_fileEntries(data) {
        device.setReply(8624, "POST", foldersPath, 200, { result: true, folders: [] })
        device.setReply(8624, "POST", listingPath, 200,
                        data.body !== undefined ? data.body : { result: true, files: data.entries })
        const viewer = openLoaded()
        compare(viewer.videosData, data.records)
        compare(child(viewer, "emptyText").visible, data.records.length === 0 && !data.failed)
    }

    function test_everyRequestFailsOncePerFolder_data() {
        return [
            { tag: "listings not JSON", path: "/api/info/directory", kind: "nonJson",
              folders: [home, home + "/night1", home + "/night2"] },
            { tag: "listings HTTP 500", path: "/api/info/directory", kind: "status", value: 500,
              folders: [home, home + "/night1", home + "/night2"] },
            { tag: "everything HTTP 404", path: "*", kind: "status", value: 404, folders: [home] },
        ]
    }

    function test_everyRequestFailsOncePerFolder(data) {
        const tree = files(home, ["a.ser"])
        tree[home + "/night1"] = []
        tree[home + "/night2"] = []
        setTree(tree)
        device.setFault(data.path, data.kind, data.value || 0)
        const viewer = openLoaded()
        roundTrip()
        compare(listed(), data.folders)
        compare(sent(foldersPath).length, 1)
        compare(viewer.videosData, [])
        compare(child(viewer, "videoCount").text, "0 videos")
        // The folder itself could not be read: that shows, not an empty folder.
        verify(!child(viewer, "emptyText").visible)
        verify(child(viewer, "messageDialog").visible)
    }

    function test_unreachableDeviceEndsTheWalk() {
        device.stop()
        const viewer = openLoaded()
        compare(viewer.videosData, [])
        verify(!child(viewer, "emptyText").visible)
        verify(child(viewer, "messageDialog").visible)
    }

    // A walk that cannot read its own folder says so; one whose folder holds
    // nothing says that. A sub-folder read meanwhile is still listed.
    function test_aFolderThatCannotBeRead_data() {
        return [
            { tag: "answered with 500", path: "*", kind: "status", value: 500,
              failure: "HTTP error: 500" },
            { tag: "closed without an answer", path: "*", kind: "close",
              failure: "Network error: no answer from the device" },
            { tag: "its listing unreadable", path: listingPath, kind: "nonJson", times: 1,
              inSubFolder: ["m42.ser"], failure: "Error parsing response: " },
            { tag: "refused by the device", refused: { [home]: "Permission denied" },
              failure: "Permission denied" },
            // A sub-folder's refusal is only logged: the rest is shown.
            { tag: "a sub-folder refused", refused: { [home + "/night1"]: "Permission denied" },
              inRoot: ["a.ser"], inSubFolder: ["m42.ser"], shown: ["a.ser"] },
            { tag: "empty" },
        ]
    }

    function test_aFolderThatCannotBeRead(data) {
        const tree = files(home, data.inRoot || [])
        Object.assign(tree, files(home + "/night1", data.inSubFolder || []))
        setTree(tree)
        if (data.kind)
            device.setFault(data.path, data.kind, data.value || 0, data.times || -1)
        if (data.refused)
            device.setValue("refusedFolders", data.refused)
        const viewer = openLoaded()
        const card = child(viewer, "messageDialog")
        const failed = data.failure !== undefined
        const shown = data.shown || data.inSubFolder || []
        compare(viewer.videosData.map(v => v.name), shown)
        compare(child(viewer, "emptyText").visible, !failed && shown.length === 0)
        compare(card.visible, failed)
        if (failed) {
            verify(!card.isSuccess)
            const message = "Failed to load videos from " + home + "\n\n" + data.failure
            verify(card.messageText.startsWith(message), card.messageText)
        } else {
            compare(child(viewer, "emptyText").text, "No .ser video files found")
        }
    }

    // Devices that list more than the browser keeps: the walk stops at its
    // bounds, asks for nothing beyond them, says what it left out, and
    // memory stays where it was. Unbounded, the first of these grew by
    // 80 MB a folder and the last sent a request for each of its folders.
    function test_boundedWalk_data() {
        const bounds = " The browser reads at most 200 folders and lists at most 5000 videos."
        return [
            { tag: "5000 folders of 150000 captures",
              flood: { folders: 5000, files: 150000, captureEvery: 1 }, listings: 1, shown: 5000,
              line: "Left out: 5000 folders not visited, 145000 files not listed." + bounds },
            { tag: "a folder of 30000 captures",
              flood: { folders: 0, files: 30000, captureEvery: 1 }, listings: 1, shown: 5000,
              line: "Left out: 25000 files not listed." + bounds },
            // The second folder is read only as far as the list has room.
            { tag: "folders of 3000 captures",
              flood: { folders: 5000, files: 3000, captureEvery: 1 }, listings: 2, shown: 5000,
              line: "Left out: 4999 folders not visited, 1000 files not listed." + bounds },
            { tag: "5000 folders of a few captures",
              flood: { folders: 5000, files: 2, captureEvery: 1 }, listings: 200, shown: 400,
              line: "Left out: 4801 folders not visited." + bounds },
            { tag: "40000 empty folders", flood: { folders: 40000, files: 0 }, listings: 200,
              shown: 0, line: "Left out: 39801 folders not visited." + bounds },
        ]
    }

    function test_boundedWalk(data) {
        device.setValue("folderFlood", Object.assign({ root: home }, data.flood))
        const before = testSupport.residentMemoryKib()
        verify(testSupport.resetPeakResidentMemory())
        const viewer = open()
        tryCompare(viewer, "isLoading", false, 60000)
        const grown = testSupport.peakResidentMemoryKib() - before

        compare(viewer.videosData.length, data.shown)
        if (data.shown > 0)
            compare(viewer.videosData[0], { name: "c0000001.ser", path: home + "/c0000001.ser",
                                             size: 0 })
        roundTrip()
        compare(sent(foldersPath).length, 1)
        const folders = listed()
        compare(folders.length, data.listings)
        compare(new Set(folders).size, folders.length, "no folder twice")
        compare(child(viewer, "leftOutText").text, data.line)
        verify(child(viewer, "leftOutText").visible)
        compare(child(viewer, "emptyText").visible, data.shown === 0)
        compare(child(viewer, "videoCount").text, data.shown + " videos")
        verify(grown < 200 * 1024, "memory grew by " + grown + " KiB")
    }

    // A walk shows the files it has read while it goes on; the rows already
    // shown stay as they are, with the keys on them, as more come.
    function test_filesShownAsTheyCome() {
        device.setValue("folderFlood", { root: home, folders: 5000, files: 6, captureEvery: 3 })
        device.setFault(listingPath, "hold")
        const viewer = open()
        tryVerify(() => sent(listingPath).length === 1)
        device.releaseHeld()
        tryVerify(() => sent(listingPath).length === 2)
        verify(viewer.isLoading)
        verify(child(viewer, "loadingText").visible)
        tryCompare(child(viewer, "videoCount"), "text", "2 videos")
        const first = rowItem(viewer, 0)
        const box = findChild(first, "videoCheckBox")
        Settled.mouseClick(testCase, box)
        compare(viewer.selectedCount, 1)
        verify(box.activeFocus)
        verify(!child(viewer, "leftOutText").visible)

        device.clearFaults()
        device.releaseHeld()
        tryCompare(viewer, "isLoading", false, 30000)
        compare(viewer.videosData.length, 400)
        verify(child(viewer, "videosList").itemAtIndex(0) === first, "the first row was kept")
        verify(box.checked)
        verify(box.activeFocus)
        verify(child(viewer, "leftOutText").visible)
    }

    function test_noDeviceAddress_data() {
        return [
            { tag: "row gone", properties: { deviceIndex: 99 } },
            { tag: "negative row", properties: { deviceIndex: -1 } },
            { tag: "no device manager", properties: { deviceDiscovery: null } },
        ]
    }

    function test_noDeviceAddress(data) {
        const viewer = openLoaded(data.properties)
        const card = child(viewer, "messageDialog")
        verify(card.visible)
        verify(!card.isSuccess)
        compare(card.messageText, "Unable to get device IP address")
        compare(viewer.videosData, [])
        compare(viewer.videosDirectory, "")
        compare(device.requests().length, 0)
        Settled.mouseClick(testCase, child(viewer, "messageOkButton"))
        verify(!card.visible)
    }

    function test_editFolder() {
        const tree = files(home, ["a.ser"])
        Object.assign(tree, files("/data/captures", ["new.ser"]))
        setTree(tree)
        const viewer = openLoaded()
        const field = child(viewer, "videosDirectoryField")
        const edit = child(viewer, "editDirectoryButton")
        const cancel = child(viewer, "cancelDirectoryButton")
        const card = child(viewer, "messageDialog")
        const closedSpy = createTemporaryObject(signalSpyComponent, testCase,
                                                { target: viewer, signalName: "closed" })
        compare(field.text, home)
        verify(!field.enabled)
        verify(!cancel.visible)
        compare(edit.text, "✏️ Edit")

        // Cancel by its button and by Escape: the text from before comes back.
        click(edit)
        verify(viewer.videosDirectoryEditing)
        verify(field.enabled)
        verify(field.activeFocus)
        compare(field.selectedText, home)
        compare(edit.text, "💾 Save")
        verify(cancel.visible)
        field.text = "/somewhere"
        click(cancel)
        verify(!viewer.videosDirectoryEditing)
        compare(field.text, home)
        click(edit)
        field.text = "/somewhere"
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(field.text, home)
        verify(!viewer.videosDirectoryEditing)
        compare(closedSpy.count, 0)

        const before = RoundTrip.requests(device).length
        // Blanks only: an error, and the edit stays open.
        click(edit)
        field.text = "   "
        click(edit)
        verify(card.visible)
        verify(!card.isSuccess)
        compare(card.messageText,
                "Videos directory path cannot be empty. Please enter a valid directory path.")
        verify(viewer.videosDirectoryEditing)
        compare(field.text, "   ")
        Settled.mouseClick(testCase, child(viewer, "messageOkButton"))

        // The same folder with blanks around it: the edit ends, nothing is asked.
        field.text = "  " + home + " "
        field.forceActiveFocus()
        Settled.keyClick(testCase, Qt.Key_Return)
        verify(!viewer.videosDirectoryEditing)
        verify(!viewer.isLoading)
        roundTrip()
        compare(RoundTrip.requests(device).length, before)

        // A new folder: trimmed, shown, and walked.
        click(edit)
        field.text = " /data/captures "
        Settled.keyClick(testCase, Qt.Key_Enter)
        verify(!viewer.videosDirectoryEditing)
        compare(viewer.videosDirectory, "/data/captures")
        compare(field.text, "/data/captures")
        verify(child(viewer, "loadingText").visible)
        tryCompare(viewer, "isLoading", false, 5000)
        compare(viewer.videosData.map(v => v.path), ["/data/captures/new.ser"])
        compare(sent(foldersPath).pop().json.directory, "/data/captures")

        // Outside edit mode Escape leaves the page.
        viewer.forceActiveFocus()
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(closedSpy.count, 1)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }

    function test_overlappingWalks_data() {
        return [
            { tag: "older walk held in a listing", held: "/api/info/directory",
              listed: [home, "/data/captures"] },
            { tag: "older walk held at its sub-folders", held: "/api/info/directoryfolders",
              listed: ["/data/captures"] },
        ]
    }

    function test_overlappingWalks(data) {
        const tree = files(home, ["old.ser"])
        Object.assign(tree, files("/data/captures", ["new.ser"]))
        setTree(tree)
        device.setFault(data.held, "delay", 800, 1)
        const viewer = open()
        tryVerify(() => sent(data.held).length === 1)
        // The newer walk's listing is slow too, so the older answer lands
        // while it still runs.
        device.setFault(listingPath, "delay", 2500, 1)
        viewer.startVideosDirectoryEdit()
        child(viewer, "videosDirectoryField").text = "/data/captures"
        viewer.handleVideosDirectorySave()
        // Answered after the older walk's held answer, which has landed by
        // then, while the newer walk still runs.
        roundTrip(1000)
        verify(viewer.isLoading)
        compare(viewer.videosData, [])
        tryCompare(viewer, "isLoading", false, 5000)
        compare(viewer.videosData.map(v => v.name), ["new.ser"])
        compare(listed(), data.listed)
    }

    function test_selection() {
        const viewer = openLoaded()
        const first = rowItem(viewer, 0)
        const box = findChild(first, "videoCheckBox")
        const count = child(viewer, "selectionCount")
        const deleteButton = child(viewer, "deleteSelectedButton")
        verify(!count.visible)

        // A click on the row's text toggles it like its box.
        Settled.mouseClick(testCase, findChild(first, "videoName"))
        compare(viewer.selectedCount, 1)
        verify(viewer.selectedVideos[home + "/a.ser"])
        verify(box.checked)
        compare(first.border.width, 3)
        compare(first.border.color, AppPalette.media.vxOrange)
        verify(count.visible)
        compare(count.text, "1 selected")

        Settled.mouseClick(testCase, box)
        compare(viewer.selectedCount, 0)
        verify(!(home + "/a.ser" in viewer.selectedVideos))
        verify(!box.checked)
        compare(first.border.width, 1)
        verify(!count.visible)
        Settled.mouseClick(testCase, box)
        verify(box.checked)
        compare(viewer.selectedCount, 1)

        Settled.mouseClick(testCase, child(viewer, "selectAllButton"))
        compare(viewer.selectedCount, 3)
        compare(deleteButton.toolTipText, "Delete Selected (3)")
        for (let i = 0; i < 3; ++i)
            verify(findChild(rowItem(viewer, i), "videoCheckBox").checked)

        Settled.mouseClick(testCase, child(viewer, "deselectAllButton"))
        compare(viewer.selectedCount, 0)
        compare(Object.keys(viewer.selectedVideos), [])
        for (let i = 0; i < 3; ++i)
            verify(!findChild(rowItem(viewer, i), "videoCheckBox").checked)
        verify(!deleteButton.enabled)
    }

    function test_selectAllOnAnEmptyList() {
        setTree(files(home, []))
        const viewer = openLoaded()
        verify(child(viewer, "selectAllButton").enabled)
        Settled.mouseClick(testCase, child(viewer, "selectAllButton"))
        compare(viewer.selectedCount, 0)
        compare(Object.keys(viewer.selectedVideos), [])
        verify(!child(viewer, "deleteSelectedButton").enabled)
    }

    function test_deletionOutcomes_data() {
        const failedB = "Deleted 2 of 3 videos.\n\nFailed to delete:\n" + home + "/b.ser"
        const all = "Successfully deleted 3 video(s)"
        return [
            { tag: "result true", reply: { status: 200, body: '{"result":true}', delete: true },
              success: true, message: all },
            { tag: "result false", reply: { status: 200, body: '{"result":false}' },
              success: false, message: failedB },
            { tag: "success false", reply: { status: 200, body: '{"success":false}' },
              success: false, message: failedB },
            { tag: "empty, deleted", reply: { status: 200, body: "", delete: true },
              success: true, message: all },
            { tag: "empty, still listed", reply: { status: 200, body: "" },
              success: false, message: failedB },
            { tag: "null", reply: { status: 200, body: "null", delete: true },
              success: true, message: all },
            { tag: "white space", reply: { status: 200, body: " \n ", delete: true },
              success: true, message: all },
            { tag: "not JSON", reply: { status: 200, body: "<html>done", delete: true },
              success: true, message: all },
            { tag: "404", reply: { status: 404, body: '{"result":true}' },
              success: false, message: failedB },
            { tag: "500, yet deleted", reply: { status: 500, body: "", delete: true },
              success: false, message: failedB },
            // Without a reload, only an answer that says so counts a file gone.
            { tag: "result true, reload fails",
              reply: { status: 200, body: '{"result":true}', delete: true }, reloadFails: true,
              success: true, message: all },
            { tag: "empty, reload fails", reply: { status: 200, body: "", delete: true },
              reloadFails: true, success: false, message: failedB },
            { tag: "not JSON, reload fails", reply: { status: 200, body: "<html>done" },
              reloadFails: true, success: false, message: failedB },
        ]
    }

    function test_deletionOutcomes(data) {
        if (data.reply) {
            const replies = {}
            replies[home + "/b.ser"] = data.reply
            device.setValue("deleteReplies", replies)
        }
        const viewer = openLoaded()
        if (data.reloadFails)
            device.setFault(listingPath, "status", 500)
        deleteAll(viewer)
        const card = waitForMessage(viewer)
        compare(card.isSuccess, data.success)
        compare(card.messageText, data.message)
        compare(sent(deletePath).map(r => r.body),
                ["a.ser", "b.ser", "c.ser"].map(name => JSON.stringify({ directory: home + "/" + name })))
        verify(!child(viewer, "deleteProgressDialog").visible)
        // The report follows the reload, which cleared the selection.
        verify(!viewer.isLoading)
        compare(viewer.selectedCount, 0)
        compare(sent(foldersPath).length, 2)
        roundTrip()
        compare(sent(deletePath).length, 3)
    }

    function test_unreachableDeviceFailsEveryFileOnce() {
        const viewer = openLoaded()
        device.stop()
        deleteAll(viewer)
        const card = waitForMessage(viewer)
        const paths = ["a.ser", "b.ser", "c.ser"].map(name => home + "/" + name)
        compare(card.messageText, "Deleted 0 of 3 videos.\n\nFailed to delete:\n" + paths.join("\n"))
        compare(child(viewer, "deleteProgressDialog").failedFiles, paths)
        verify(!viewer.isLoading)
    }

    function test_deletionFollowsListOrder() {
        const viewer = openLoaded()
        Settled.mouseClick(testCase, findChild(rowItem(viewer, 2), "videoCheckBox"))
        Settled.mouseClick(testCase, findChild(rowItem(viewer, 0), "videoCheckBox"))
        Settled.mouseClick(testCase, child(viewer, "deleteSelectedButton"))
        compare(child(viewer, "confirmText").text,
                "Are you sure you want to delete 2 selected video(s)?\n\nThis action cannot be undone!")
        Settled.mouseClick(testCase, child(viewer, "confirmDeleteButton"))
        const card = waitForMessage(viewer)
        compare(card.messageText, "Successfully deleted 2 video(s)")
        compare(sent(deletePath).map(r => r.json.directory), [home + "/a.ser", home + "/c.ser"])
        compare(viewer.videosData.map(v => v.name), ["b.ser"])
    }

    // A path that would not go back to the device as it wrote it (a lone
    // surrogate, sent back as "?") names no file: it is not listed, and its
    // look-alike is deleted alone.
    function test_pathsThatDoNotGoBack() {
        setTree(files(home, ["a\ud800.ser", "a?.ser"]))
        const viewer = openLoaded()
        compare(viewer.videosData.map(v => v.path), [home + "/a?.ser"])
        deleteAll(viewer)
        const card = waitForMessage(viewer)
        compare(card.messageText, "Successfully deleted 1 video(s)")
        compare(sent(deletePath).map(r => r.json.directory), [home + "/a?.ser"])
        compare(device.value("videoFolders")[home].map(f => f.name), ["a\ud800.ser"])
    }

    function test_cancelledConfirmationSendsNothing() {
        const viewer = openLoaded()
        Settled.mouseClick(testCase, child(viewer, "selectAllButton"))
        Settled.mouseClick(testCase, child(viewer, "deleteSelectedButton"))
        Settled.mouseClick(testCase, child(viewer, "cancelDeleteButton"))
        verify(!child(viewer, "confirmDeleteDialog").visible)
        roundTrip()
        compare(sent(deletePath).length, 0)
        compare(viewer.selectedCount, 3)
    }

    function test_progressAndButtonsWhileDeleting() {
        setTree(files(home, ["1.ser", "2.ser", "3.ser", "4.ser", "5.ser"]))
        device.setFault(deletePath, "delay", 600)
        const viewer = openLoaded()
        deleteAll(viewer)
        tryVerify(() => sent(deletePath).length === 2)
        const progress = child(viewer, "deleteProgressDialog")
        verify(progress.visible)
        compare(child(viewer, "deleteProgressText").text, "2 / 5")
        const bar = child(viewer, "deleteProgressBar")
        tryVerify(() => Math.abs(child(viewer, "deleteProgressFill").width - bar.width * 2 / 5) < 1)

        // Only a second deletion is held back while one runs.
        for (const name of ["selectAllButton", "deselectAllButton", "refreshButton",
                            "editDirectoryButton", "closeButton"])
            verify(child(viewer, name).enabled, name)
        verify(!child(viewer, "deleteSelectedButton").enabled)

        const card = waitForMessage(viewer)
        compare(card.messageText, "Successfully deleted 5 video(s)")
        compare(sent(deletePath).length, 5)
        compare(viewer.videosData, [])
    }

    function test_buttonsDuringAWalk() {
        device.setFault(foldersPath, "delay", 1500, 1)
        const viewer = open()
        verify(viewer.isLoading)
        verify(child(viewer, "loadingText").visible)
        verify(!child(viewer, "emptyText").visible)
        verify(!child(viewer, "videosList").visible)
        compare(child(viewer, "videoCount").text, "0 videos")
        for (const name of ["selectAllButton", "deselectAllButton", "deleteSelectedButton",
                            "refreshButton"])
            verify(!child(viewer, name).enabled, name)
        verify(child(viewer, "closeButton").enabled)
        click(child(viewer, "editDirectoryButton"))
        verify(viewer.videosDirectoryEditing)
        verify(child(viewer, "cancelDirectoryButton").enabled)
        click(child(viewer, "cancelDirectoryButton"))

        tryCompare(viewer, "isLoading", false, 5000)
        verify(child(viewer, "selectAllButton").enabled)
        verify(child(viewer, "refreshButton").enabled)
        verify(!child(viewer, "deselectAllButton").enabled)
        verify(!child(viewer, "deleteSelectedButton").enabled)
    }

    function test_leavingStopsTheDeletion_data() {
        return [
            { tag: "closed" },
            { tag: "destroyed" },
        ]
    }

    function test_leavingStopsTheDeletion(data) {
        failOnWarning(/Error/)
        device.setFault(deletePath, "delay", 800)
        const viewer = openLoaded()
        deleteAll(viewer)
        tryVerify(() => sent(deletePath).length === 2)
        const before = device.requests().length
        if (data.tag === "closed")
            Settled.mouseClick(testCase, child(viewer, "closeButton"))
        else
            viewer.destroy()
        // Answered after the answer to the request under way, which would
        // have sent the next one.
        roundTrip(1200)
        compare(RoundTrip.requests(device).length, before)
    }

    function test_deviceTextIsPlain() {
        const name = '<img src="http://127.0.0.9:3000/p.png">.ser'
        setTree(files(home, [name, "<b>bold</b>.ser"]))
        const viewer = openLoaded()
        const first = rowItem(viewer, 0)
        compare(findChild(first, "videoName").text, name)
        compare(findChild(first, "videoName").textFormat, Text.PlainText)
        compare(findChild(first, "videoPath").textFormat, Text.PlainText)
        // The fake can't delete a file whose path has a slash in its name,
        // so the path comes back in the report.
        deleteAll(viewer)
        const card = waitForMessage(viewer)
        verify(card.messageText.indexOf(home + "/" + name) >= 0, card.messageText)
        compare(child(viewer, "messageText").textFormat, Text.PlainText)
        roundTrip()
        compare(bystander.requestCount("/p.png"), 0)
        compare(bystander.requests().length, 0)
    }

    function test_longFailureListIsCut() {
        const names = []
        for (let i = 1; i <= 12; ++i)
            names.push("f" + (i < 10 ? "0" : "") + i + ".ser")
        setTree(files(home, names))
        device.setFault(deletePath, "status", 500)
        const viewer = openLoaded()
        deleteAll(viewer)
        const card = waitForMessage(viewer)
        const shown = names.slice(0, 10).map(n => home + "/" + n).join("\n")
        compare(card.messageText,
                "Deleted 0 of 12 videos.\n\nFailed to delete:\n" + shown + "\n…and 2 more")
        verify(card.contentHeight <= card.height, card.contentHeight + " > " + card.height)
        verify(card.y >= 0 && card.y + card.height <= viewer.height)
    }

    function test_formatBytes_data() {
        const k = 1024
        return [
            { tag: "zero", bytes: 0, text: "0 Bytes" },
            { tag: "one", bytes: 1, text: "1 Bytes" },
            { tag: "below a KB", bytes: 1023, text: "1023 Bytes" },
            { tag: "a KB", bytes: k, text: "1 KB" },
            { tag: "1500", bytes: 1500, text: "1.46 KB" },
            { tag: "1536", bytes: 1536, text: "1.5 KB" },
            { tag: "2.5 MB", bytes: 2.5 * k * k, text: "2.5 MB" },
            { tag: "3 GB", bytes: 3 * k * k * k, text: "3 GB" },
            { tag: "a byte short of a GB", bytes: k * k * k - 1, text: "1024 MB" },
            { tag: "a TB", bytes: k * k * k * k, text: "1 TB" },
            { tag: "past the table", bytes: 2048 * k * k * k * k, text: "2048 TB" },
        ]
    }

    function test_formatBytes(data) {
        const viewer = open({ deviceDiscovery: null })
        compare(viewer.formatBytes(data.bytes, 2), data.text)
    }
}
