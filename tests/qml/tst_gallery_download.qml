import QtQuick
import QtTest
import VexaroTools
import "TimerClock.js" as TimerClock
import "Settled.js" as Settled

// Downloads from the gallery through a real image downloader into a folder
// of the test's own, and the page's two kinds of notice.
TestCase {
    id: testCase
    name: "GalleryDownload"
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

    property var statuses: []
    property var progress: []

    Connections {
        target: fixture.gallery
        function onDownloadStatusChanged() {
            testCase.statuses.push(fixture.gallery.downloadStatus)
        }
    }

    // Whether `timer` ran at each change of the page's status line from now
    // on: a function that returns the list so far.
    function runningAtChanges(gallery, timer) {
        const running = []
        gallery.downloadStatusChanged.connect(function() { running.push(timer.running) })
        return function() { return running }
    }

    function recordProgress() {
        const gallery = fixture.gallery
        progress.push({ percent: gallery.downloadProgress, status: gallery.downloadStatus,
                        running: gallery.isDownloading,
                        download: fixture.child("downloadSelectedButton").enabled,
                        refresh: fixture.child("refreshButton").enabled,
                        remove: fixture.child("deleteSelectedButton").enabled,
                        progressRow: fixture.child("progressRow").visible })
    }

    // Opens the gallery with a download folder of its own.
    function allRecords(gallery) {
        const records = []
        for (let i = 0; i < gallery.imagesData.length; ++i)
            records.push(gallery.imageRecord(i))
        return records
    }

    function openWith(list, properties) {
        const gallery = fixture.open(list, properties)
        if (fixture.downloader) {
            fixture.downloader.downloadDirectory += "/run-" + fixture.opening
            fixture.downloader.downloadProgress.connect(recordProgress)
        }
        statuses = []
        progress = []
        return gallery
    }

    function cleanup() {
        testSupport.setTimingScale(1)
        if (fixture.downloader) {
            tryCompare(fixture.downloader, "isDownloading", false, waitBound)
            fixture.downloader.downloadProgress.disconnect(recordProgress)
        }
        fixture.close()
    }

    function test_threeSelectedImages() {
        const gallery = openWith(fixture.images(3))
        const folder = fixture.downloader.downloadDirectory
        gallery.toggleSelection(fixture.uuid(3))
        gallery.toggleSelection(fixture.uuid(1))
        gallery.toggleSelection(fixture.uuid(2))
        Settled.mouseClick(testCase, fixture.child("downloadSelectedButton"))
        compare(statuses[0], "Starting download of 3 files...")
        compare(gallery.totalDownloadFiles, 3)
        tryCompare(gallery, "isDownloading", false, waitBound)

        compare(progress.length, 3)
        const steps = [[33, 1], [67, 2], [100, 3]]
        for (let i = 0; i < 3; ++i) {
            compare(progress[i].percent, steps[i][0])
            compare(progress[i].status, "Downloading frame_" + steps[i][1] + ".fits ("
                    + steps[i][1] + "/3)")
            compare(progress[i].running, true)
            compare(progress[i].download, false)
            compare(progress[i].refresh, false)
            compare(progress[i].remove, true)
            compare(progress[i].progressRow, true)
        }
        const done = "✓ Successfully downloaded 3 image(s) to:\n" + folder
        compare(gallery.downloadStatus, done)
        compare(testSupport.filesIn(folder), ["frame_1.fits", "frame_2.fits", "frame_3.fits"])
        const raw = fixture.device.requests().filter(function(request) {
            return request.path.endsWith("/raw")
        })
        compare(raw.map(function(request) { return request.path }),
                [1, 2, 3].map(function(n) { return "/images/" + fixture.uuid(n) + "/raw" }))
        compare(raw[0].headers["user-agent"], "Vexaro-ImageDownloader/1.0")
        verify(fixture.child("downloadSelectedButton").enabled)
        compare(fixture.child("progressRow").visible, false)

        // The status line clears itself 5 s after the last message: by that
        // timer, which had ended when the line changed (a timer of the
        // window's clock may end early by the wall clock on a busy machine,
        // so the time itself is not what is checked).
        const timer = fixture.child("statusMessageTimer")
        compare(timer.interval, 5000)
        verify(timer.running)
        const endedBy = runningAtChanges(gallery, timer)
        tryCompare(gallery, "downloadStatus", "", waitBound)
        compare(endedBy(), [false])
        compare(statuses.slice(statuses.lastIndexOf(done) + 1), [""])
    }

    function test_busyDownloaderIsSaid() {
        // The refusal holds the running download's reports back for a while.
        testSupport.setTimingScale(0.1)
        fixture.device.setFault("/images/" + fixture.uuid(1) + "/raw", "delay", 1500, 1)
        const gallery = openWith(fixture.images(3))
        // The page's timers are made; the downloader's own bounds stay as
        // shipped, so the held answer can't outlast them on a busy machine.
        testSupport.setTimingScale(1)
        const viewer = fixture.child("fullImageViewer")
        viewer.showImageAtIndex(0)
        viewer.visible = true
        Settled.mouseClick(testCase, fixture.child("viewerDownloadButton"))
        verify(fixture.downloader.isDownloading)
        compare(findChild(gallery, "floatingNotification").message, "Starting download...")
        compare(gallery.isDownloading, false, "the viewer's download is not the page's")

        // Another download from the viewer, and Download Selected, while busy.
        viewer.showNextImage()
        Settled.mouseClick(testCase, fixture.child("viewerDownloadButton"))
        const notice = findChild(gallery, "floatingNotification")
        compare(notice.message, "A download is already running")
        compare(notice.isSuccess, false)
        viewer.visible = false
        gallery.toggleSelection(fixture.uuid(2))
        gallery.toggleSelection(fixture.uuid(3))
        Settled.mouseClick(testCase, fixture.child("downloadSelectedButton"))
        compare(gallery.downloadStatus, "✗ A download is already running")
        compare(gallery.isDownloading, false)

        tryCompare(fixture.downloader, "isDownloading", false, waitBound)
        const done = "✓ Successfully downloaded 1 image(s) to:\n"
                     + fixture.downloader.downloadDirectory
        tryVerify(function() { return statuses.indexOf(done) >= 0 }, waitBound)
        compare(testSupport.filesIn(fixture.downloader.downloadDirectory), ["frame_1.fits"])
        fixture.roundTrip()
        compare(fixture.device.requests().filter(function(request) {
            return request.path.endsWith("/raw")
        }).length, 1)
    }

    // A refusal beside a run started elsewhere (another page, or the
    // viewer): the run's reports wait until the refusal has stood 3 s on its
    // channel, and then the last of them shows.
    function test_refusalStaysReadable_data() {
        return [
            { tag: "status line", hold: "statusRefusalHold",
              refusal: "✗ A download is already running" },
            { tag: "notice", hold: "noticeRefusalHold", inNotice: true,
              refusal: "A download is already running" },
        ]
    }

    function test_refusalStaysReadable(data) {
        for (let n = 1; n <= 4; ++n)
            fixture.device.setFault("/images/" + fixture.uuid(n) + "/raw", "delay", 150, 1)
        const gallery = openWith(fixture.images(4))
        const downloader = fixture.downloader
        const notice = fixture.child("floatingNotification")
        const viewer = fixture.child("fullImageViewer")
        const hold = fixture.child(data.hold)
        compare(hold.interval, 3000)
        // A run from elsewhere names the same device, as every page does.
        downloader.deviceAddress = fixture.address
        downloader.startDownload(downloader.downloadDirectory, allRecords(gallery))
        verify(downloader.isDownloading)
        const reportsBefore = progress.length
        const shown = function() {
            return data.inNotice ? notice.message : gallery.downloadStatus
        }

        if (data.inNotice) {
            viewer.openAt(3)
            Settled.mouseClick(testCase, fixture.child("viewerDownloadButton"))
        } else {
            gallery.toggleSelection(fixture.uuid(1))
            Settled.mouseClick(testCase, fixture.child("downloadSelectedButton"))
        }
        compare(shown(), data.refusal)
        verify(hold.running)
        // The run reports twice meanwhile; the refusal stands.
        tryVerify(function() { return progress.length >= reportsBefore + 2 }, waitBound)
        verify(hold.running, "the reports came within the 3 s")
        compare(shown(), data.refusal)
        // The time is up: the last report shows. No file failed, so the
        // n-th report names the n-th file.
        hold.stop()
        hold.triggered()
        const last = progress.length
        compare(shown(), "Downloading frame_" + last + ".fits (" + last + "/4)")
    }

    // The hold ends by itself, no sooner than its interval.
    function test_refusalHoldEnds() {
        testSupport.setTimingScale(0.1)
        for (let n = 1; n <= 6; ++n)
            fixture.device.setFault("/images/" + fixture.uuid(n) + "/raw", "delay", 100, 1)
        const gallery = openWith(fixture.images(6))
        const downloader = fixture.downloader
        const refusal = "✗ A download is already running"
        // A run from elsewhere names the same device, as every page does.
        downloader.deviceAddress = fixture.address
        downloader.startDownload(downloader.downloadDirectory, allRecords(gallery))
        gallery.toggleSelection(fixture.uuid(1))
        Settled.mouseClick(testCase, fixture.child("downloadSelectedButton"))
        compare(gallery.downloadStatus, refusal)
        const hold = fixture.child("statusRefusalHold")
        compare(hold.interval, 300)
        verify(hold.running)
        const endedBy = runningAtChanges(gallery, hold)
        tryVerify(function() { return gallery.downloadStatus !== refusal }, waitBound)
        // The refusal gave way only once the hold had ended.
        compare(endedBy()[0], false)
    }

    function test_viewerDownload() {
        const gallery = openWith(fixture.images(3))
        const viewer = fixture.child("fullImageViewer")
        const notice = findChild(gallery, "floatingNotification")
        viewer.showImageAtIndex(1)
        viewer.visible = true
        let notices = []
        const recordNotice = function() { notices.push(notice.message) }
        notice.messageChanged.connect(recordNotice)
        Settled.mouseClick(testCase, fixture.child("viewerDownloadButton"))
        compare(notices, ["Downloading frame_2.fits (1/1)", "Starting download..."])
        compare(gallery.downloadStatus, "Downloading frame_2.fits (1/1)")
        compare(gallery.isDownloading, false)
        compare(fixture.child("progressRow").visible, false)
        verify(fixture.child("refreshButton").enabled)

        tryCompare(notice, "message", "Successfully downloaded 1 image(s) to:\n"
                   + fixture.downloader.downloadDirectory, waitBound)
        compare(notice.isSuccess, true)
        compare(gallery.downloadStatus, "✓ " + notice.message)
        notice.messageChanged.disconnect(recordNotice)
        compare(testSupport.filesIn(fixture.downloader.downloadDirectory), ["frame_2.fits"])
    }

    function test_downloadThatCannotStart_data() {
        return [
            { tag: "no downloader", properties: { imageDownloader: null },
              status: "✗ Image downloader not initialized" },
            { tag: "folder cannot be made", folder: "/proc/no-such-folder/images",
              status: "✗ Failed to create download directory: /proc/no-such-folder/images" },
            { tag: "nothing to fetch", bare: true, status: "✗ No valid images to download" },
        ]
    }

    function test_downloadThatCannotStart(data) {
        if (data.bare) {
            fixture.device.start()
            fixture.device.setReply(3000, "GET", "/images", 200,
                                    { success: true, data: [{ metadata: { uuid: "x",
                                                                           filename: "x.fits" } }] })
        }
        const gallery = openWith(data.bare ? [] : fixture.images(1), data.properties)
        if (data.folder)
            fixture.downloader.downloadDirectory = data.folder
        gallery.selectAll()
        gallery.downloadSelected()
        compare(gallery.downloadStatus, data.status)
        compare(gallery.isDownloading, false)
        compare(fixture.child("progressRow").visible, false)
    }

    function test_viewerDownloadWithoutDownloader() {
        const gallery = openWith(fixture.images(1), { imageDownloader: null })
        const viewer = fixture.child("fullImageViewer")
        viewer.showImageAtIndex(0)
        viewer.visible = true
        Settled.mouseClick(testCase, fixture.child("viewerDownloadButton"))
        const notice = findChild(gallery, "floatingNotification")
        compare(notice.message, "Unable to download image")
        compare(notice.isSuccess, false)
        verify(Qt.colorEqual(notice.border.color, "#F44336"))
    }

    function test_floatingNotification() {
        const gallery = openWith([])
        const notice = findChild(gallery, "floatingNotification")
        compare(notice.opacity, 0)
        compare(findChild(notice, "hideTimer").interval, 3000)
        compare(findChild(notice, "showAnimation").duration, 300)
        compare(findChild(notice, "hideAnimation").duration, 300)

        const hideTimer = findChild(notice, "hideTimer")
        let fadedOut = false
        const recordFadeOut = function() { fadedOut = true }
        findChild(notice, "hideAnimation").started.connect(recordFadeOut)

        gallery.showFloatingNotification("first", true)
        // Ends with the first notice's 3 s, on the page's timers' clock.
        const first = TimerClock.mark(testCase, hideTimer.interval)
        let fadedAtFirst = true
        first.triggered.connect(function() { fadedAtFirst = fadedOut })
        tryVerify(function() { return notice.opacity > 0 }, waitBound, "fading in")
        gallery.showFloatingNotification("second", false)
        compare(findChild(notice, "noticeText").text, "second")
        verify(notice.opacity > 0, "the fade-in went on")
        tryCompare(notice, "opacity", 1, waitBound)
        // Held 3 s after the second notice: still shown when the first
        // notice's 3 s are up.
        tryVerify(function() { return first.fired }, waitBound)
        verify(!fadedAtFirst, "still shown 3 s after the first notice")
        tryCompare(notice, "opacity", 0, waitBound)
        verify(fadedOut)
        findChild(notice, "hideAnimation").started.disconnect(recordFadeOut)
    }

    // A typed folder is one the user can see: "~" is the home folder, a
    // relative path is refused, and nothing ever lands in the folder the
    // program was started in.
    function test_typedFolder_data() {
        return [
            { tag: "home's sub-folder", typed: "~/Astro", folder: "/Astro" },
            { tag: "home itself", typed: "~", folder: "" },
            { tag: "cleaned, blanks around", typed: " ~/Astro/../Sky/ ", folder: "/Sky" },
            { tag: "relative", typed: "MyPics", refused: true },
            { tag: "relative from here", typed: "./MyPics", refused: true },
            { tag: "someone else's home", typed: "~other/Astro", refused: true },
        ]
    }

    function test_typedFolder(data) {
        const home = testSupport.useOwnFolders()
        verify(home !== "")
        try {
            const gallery = openWith(fixture.images(1))
            const before = fixture.downloader.downloadDirectory
            const field = fixture.child("downloadDirText")
            field.forceActiveFocus()
            field.text = data.typed
            Settled.keyClick(testCase, Qt.Key_Return)

            const folder = data.refused ? before : home + data.folder
            compare(fixture.downloader.downloadDirectory, folder)
            compare(field.text, folder, "the field shows the folder in force")
            if (data.refused)
                compare(gallery.downloadStatus, "✗ Not a full folder path: " + data.typed.trim())

            gallery.selectAll()
            gallery.downloadSelected()
            tryCompare(gallery, "isDownloading", false, waitBound)
            compare(gallery.downloadStatus, "✓ Successfully downloaded 1 image(s) to:\n" + folder)
            compare(testSupport.filesIn(folder), ["frame_1.fits"])
            compare(testSupport.entriesIn(testSupport.workingFolder()), [])
        } finally {
            testSupport.restoreFolders()
        }
    }

    function test_folderDialog() {
        const gallery = openWith(fixture.images(1))
        const dialog = fixture.child("folderDialog")
        const before = fixture.downloader.downloadDirectory
        gallery.selectDownloadDirectory()
        tryCompare(dialog, "visible", true)
        // The download folder is not made yet: the dialog opens above it.
        compare(dialog.currentFolder, LocalPaths.startFolder(before))
        verify(String(dialog.currentFolder).length > "file:///".length)
        verify(before.startsWith(LocalPaths.fromUrl(dialog.currentFolder)))
        dialog.reject()
        compare(fixture.downloader.downloadDirectory, before)

        gallery.acceptFolder("file:///srv/my%20astro/%C3%A9toiles%23")
        compare(fixture.downloader.downloadDirectory, "/srv/my astro/\u00e9toiles#")
        compare(fixture.child("downloadDirText").text, "/srv/my astro/\u00e9toiles#")
    }
    // The selection's files are fetched from the device whatever host the
    // list names, as the page points every address; an address it blanks
    // is no file to fetch.
    function test_selectedAddressesPointAtTheDevice_data() {
        return [
            { tag: "the device's own name", base: "http://vexaro.local", saved: true },
            { tag: "its name with a port, upper case", base: "http://VEXARO.LOCAL:3000",
              saved: true },
            { tag: "another host with a port", base: "http://192.0.2.1:3000", saved: true },
            { tag: "not HTTP", base: "ftp://127.0.0.2:3000", saved: false },
        ]
    }

    function test_selectedAddressesPointAtTheDevice(data) {
        fixture.device.start()
        fixture.device.setValue("image_base", data.base)
        const gallery = openWith(fixture.images(2))
        gallery.selectAll()
        gallery.downloadSelected()
        tryCompare(gallery, "isDownloading", false, waitBound)
        const folder = fixture.downloader.downloadDirectory
        if (data.saved) {
            compare(gallery.downloadStatus, "✓ Successfully downloaded 2 image(s) to:\n" + folder)
            compare(testSupport.filesIn(folder), ["frame_1.fits", "frame_2.fits"])
        } else {
            compare(gallery.downloadStatus, "✗ No valid images to download")
        }
    }

    // The largest list: every action on a whole selection does what it does
    // on a few images.
    function test_largestList() {
        const count = 80000
        const gallery = openWith(fixture.images(count))
        compare(gallery.imagesData.length, count)
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(gallery.selectedCount, count)
        verify(fixture.cell(0).selected)
        verify(gallery.selection.contains(fixture.uuid(count)))
        gallery.toggleSelection(fixture.uuid(2))
        compare(gallery.selectedCount, count - 1)
        compare(fixture.cell(1).selected, false)

        gallery.downloadSelected()
        compare(gallery.totalDownloadFiles, count - 1)
        compare(fixture.downloader.totalImages, count - 1)
        tryVerify(function() { return fixture.downloader.downloadedImages >= 2 }, waitBound)
        fixture.downloader.cancelDownload()
        compare(testSupport.filesIn(fixture.downloader.downloadDirectory).slice(0, 2),
                ["frame_1.fits", "frame_3.fits"])

        gallery.performDelete()
        tryCompare(fixture.child("messageDialog"), "visible", true, waitBound)
        compare(fixture.child("messageDialog").messageText,
                "Successfully deleted " + (count - 1) + " image(s)")
        const sent = JSON.parse(fixture.requestsTo("/images/bulk-delete", "POST")[0].body).uuids
        compare(sent.length, count - 1)
        compare([sent[0], sent[1], sent[count - 2]],
                [fixture.uuid(1), fixture.uuid(3), fixture.uuid(count)])
        compare(gallery.imagesData.length, 1)
        compare(gallery.imagesData.uuids(), [fixture.uuid(2)])
    }
}
