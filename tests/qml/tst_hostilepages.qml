import QtQuick
import QtTest
import VexaroTools
import VexaroTools.DeviceClient
import VexaroTest

// The pages beside a hostile device: a gigabyte answer, a head that never
// ends, redirects to another host, a download that hangs. Each is checked
// where it shows: on the page, in the fake's record, in the process's memory
// and on the wire.
TestCase {
    id: testCase
    name: "HostilePages"
    when: windowShown
    width: 1200
    height: 800
    visible: true

    // The bound of the waits: far above the time a page takes, on a busy
    // machine too.
    readonly property int waitBound: 60000

    GalleryFixture {
        id: fixture
        test: testCase
        anchors.fill: parent
    }

    // The host that redirects name: it must never hear a thing.
    FakeDeviceHost {
        id: other
        address: "127.0.0.3"
        number: 3
    }

    // A device of its own for a gallery opened after the fixture's closes.
    FakeDeviceHost {
        id: third
        address: "127.0.0.4"
        number: 4
    }

    Component {
        id: galleryComponent
        ImagesViewer {}
    }

    Component {
        id: rollbackComponent
        RollbackDialog {}
    }

    Component {
        id: videosComponent
        VideosViewer {}
    }

    function initTestCase() {
        verify(other.start())
    }

    function cleanup() {
        testSupport.setTimingScale(1)
        fixture.close()
        other.clearRequests()
    }

    function shownMessage() {
        const card = fixture.child("messageDialog")
        return card.visible ? card.messageText : ""
    }

    // A device answering the list and its disk use with a gigabyte each: the
    // page shows its error within its time-out, and memory stays where it
    // was; it was 9 GB.
    function test_gigabyteAnswers() {
        verify(fixture.device.start())
        fixture.deviceRow()
        const before = testSupport.residentMemoryKib()
        fixture.device.setFault("/images", "huge", 1024 * 1024 * 1024)
        fixture.device.setFault("/api/info/disk-utilization", "huge", 1024 * 1024 * 1024)
        const gallery = fixture.open(fixture.images(3), {}, false)
        tryCompare(gallery, "isLoading", false, DeviceHttpTransport.timeoutMs)
        compare(shownMessage(), "Error parsing response: SyntaxError: the answer is larger than "
                + DeviceHttpTransport.maxListBytes + " bytes\n\nFirst 100 chars: ")
        tryVerify(function() { return fixture.device.openConnections() === 0 }, waitBound)
        compare(gallery.storageInfo, null)
        const grown = testSupport.residentMemoryKib() - before
        verify(grown < 64 * 1024, "memory grew by " + grown + " KiB")
    }

    // Pictures of a few kilobytes that declare gigapixels, among ordinary
    // thumbnails, and one in the full view: they show their error, the others
    // show, and the process stays small. One declaring 30000 by 30000 took it
    // to 5 GB.
    function test_picturesBoundedByTheSizeTheyDeclare() {
        const list = fixture.images(8)
        const declared = [[16000, 16000], [30000, 30000], [60000, 60000], [16000, 30000]]
        for (let i = 0; i < declared.length; ++i)
            list[2 * i + 1].declares = declared[i]
        verify(testSupport.resetPeakResidentMemory())
        fixture.open(list)
        for (let i = 0; i < list.length; ++i) {
            const image = findChild(fixture.cell(i), "thumbnailImage")
            tryCompare(image, "status", list[i].declares ? Image.Error : Image.Ready,
                       waitBound, "cell " + i)
        }

        const viewer = fixture.child("fullImageViewer")
        viewer.visible = true
        viewer.showImageAtIndex(3)
        tryCompare(findChild(viewer, "imageFailedText"), "visible", true, waitBound)
        viewer.showImageAtIndex(2)
        tryCompare(findChild(viewer, "fullImage"), "status", Image.Ready, waitBound)
        compare(findChild(viewer, "imageFailedText").visible, false)

        const peak = testSupport.peakResidentMemoryKib()
        verify(peak > 0 && peak < 400 * 1024, "resident at most " + peak + " KiB")
    }

    // Waits for each cell of `list` to show its picture, or its error when
    // `failing` names it, and for the log to give that error's reason.
    function cellsShow(list, failing) {
        for (let i = 0; i < list.length; ++i) {
            const image = findChild(fixture.cell(i), "thumbnailImage")
            if (failing[i] === undefined) {
                tryCompare(image, "status", Image.Ready, waitBound, "cell " + i)
                continue
            }
            tryCompare(image, "status", Image.Error, waitBound, "cell " + i)
            tryVerify(function() { return logged(failing[i]) }, waitBound, failing[i])
        }
    }

    function logged(reason) {
        return testSupport.loggedLines().some(line => line.indexOf(reason) >= 0)
    }

    // The full viewer at `index`: its picture, or its error and the reason.
    function viewerShows(index, reason) {
        const viewer = fixture.child("fullImageViewer")
        viewer.visible = true
        testSupport.startLogCapture()
        viewer.showImageAtIndex(index)
        if (reason === undefined) {
            tryCompare(findChild(viewer, "fullImage"), "status", Image.Ready, waitBound)
            compare(findChild(viewer, "imageFailedText").visible, false)
        } else {
            tryCompare(findChild(viewer, "imageFailedText"), "visible", true, waitBound)
            tryVerify(function() { return logged(reason) }, waitBound, reason)
        }
    }

    // Progressive pictures whose scans walk every block of 8192 by 8192
    // again and again, among ordinary thumbnails and in the full view: the
    // decoder stops each once it has read more scans than the bound, however
    // their markers hide them (a reserved marker's length spanning thousands
    // of them), and the others show. One of 20,000 scans held a decoder for
    // two minutes, one of 5,000 hidden ones for 24 s. A CMYK one at the pixel
    // bound would cost 8 bytes a pixel where the stated figure is 6: it is
    // refused by its header.
    function test_picturesBoundedByTheirScans() {
        const list = fixture.images(10)
        const hostile = { 1: [1, 20000, 0], 3: [3, 1, 200], 5: [4, 1, 0], 6: [1, 1, 200] }
        const scans = "The picture holds more than 100 scans"
        const failing = { 1: scans, 3: scans, 5: "more than 201326592 samples", 6: scans,
                          8: scans }
        for (const i in hostile) {
            list[i].declares = [8192, 8192]
            list[i].components = hostile[i][0]
            list[i].scans = [hostile[i][1], hostile[i][2]]
        }
        list[8].made = "hidden-scans"
        testSupport.startLogCapture()
        fixture.open(list)
        cellsShow(list, failing)

        viewerShows(3, scans)
        viewerShows(8, scans)
        viewerShows(2)
        testSupport.stopLogCapture()
    }

    // Arithmetic-coded scans that the decoder works through for many seconds
    // each picture, within the scan bound: the budget (here half a second)
    // ends each, thumbnail and full view, and the others show. Twenty of
    // them held the gallery for minutes.
    function test_picturesBoundedByTheirBudget() {
        testSupport.setTimingScale(0.05)
        const list = fixture.images(6)
        const budget = "The picture took more than 0.5 s of processor time to decode"
        const failing = { 0: budget, 2: budget, 3: budget }
        for (const i in failing)
            list[i].made = "arithmetic"
        testSupport.startLogCapture()
        fixture.open(list)
        cellsShow(list, failing)

        viewerShows(2, budget)
        viewerShows(1)
        testSupport.stopLogCapture()
    }

    // PNG pictures carrying 50 compressed text chunks of 7.9 MB each, in
    // zTXt and iTXt chunks and inside an icon, among ordinary thumbnails and
    // in the full view: the text is never inflated, the PNGs show, the icon
    // (a format the gallery does not read) shows its error, and the memory is
    // back once the gallery closes. One took the program to 2 GB and left
    // 1 GB behind it; a larger one ended the program.
    function test_compressedTextInPictures() {
        const list = fixture.images(6)
        list[1].made = "ztxt-bomb"
        list[3].made = "itxt-bomb"
        list[4].made = "ico-bomb"
        const failing = { 4: "The picture is neither a JPEG nor a PNG picture" }
        const before = testSupport.residentMemoryKib()
        verify(testSupport.resetPeakResidentMemory())
        testSupport.startLogCapture()
        fixture.open(list)
        cellsShow(list, failing)
        viewerShows(3)
        viewerShows(4, failing[4])
        testSupport.stopLogCapture()

        const peak = testSupport.peakResidentMemoryKib()
        verify(peak - before < 128 * 1024, "resident from " + before + " to " + peak + " KiB")
        fixture.gallery.destroy()
        fixture.gallery = null
        tryVerify(function() { return testSupport.residentMemoryKib() - before < 64 * 1024 },
                  waitBound, "resident from " + before + " to " + testSupport.residentMemoryKib()
                  + " KiB")
    }

    // A gallery closed while its pictures decode, each within the bounds
    // and seconds of work: the decodes under way stop, and another device's
    // gallery opened next shows its pictures, not behind them. It waited 73 s.
    function test_closingAGalleryStopsItsDecodes() {
        const list = fixture.images(6)
        for (let i = 0; i < list.length; ++i) {
            list[i].declares = [8192, 8192]
            list[i].scans = [1, 99]
        }
        const stoppedBefore = testSupport.picturesStoppedEarly()
        fixture.open(list)
        tryVerify(function() { return testSupport.picturesDecoding() === 2 }, waitBound)
        fixture.gallery.destroy()
        fixture.gallery = null
        tryVerify(function() { return testSupport.picturesDecoding() === 0 }, waitBound)
        verify(testSupport.picturesStoppedEarly() - stoppedBefore >= 2,
               testSupport.picturesStoppedEarly() - stoppedBefore + " stopped early")

        verify(third.start())
        const pictures = []
        for (let n = 1; n <= 4; ++n)
            pictures.push({ metadata: { uuid: "third-" + fixture.opening + "-" + n } })
        third.setValue("images", pictures)
        deviceDiscovery.addManualDevice(third.address)
        let row = -1
        tryVerify(function() {
            for (let r = 0; r < deviceDiscovery.deviceCount; ++r) {
                if (fixture.addressAt(r) === third.address)
                    row = r
            }
            return row >= 0
        }, waitBound, "device listed")
        const gallery = createTemporaryObject(galleryComponent, testCase, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row, width: testCase.width,
            height: testCase.height })
        tryCompare(gallery, "isLoading", false, waitBound)
        const grid = findChild(gallery, "imagesGrid")
        for (let i = 0; i < pictures.length; ++i) {
            let cell = null
            tryVerify(function() { return (cell = grid.itemAtIndex(i)) !== null }, waitBound)
            tryCompare(findChild(cell, "thumbnailImage"), "status", Image.Ready, waitBound,
                       "cell " + i)
        }
        gallery.destroy()
        deviceDiscovery.removeDevice(row)
        third.stop()
    }

    // Answers of a megabyte that cannot be read reach the log 200
    // characters of them at most.
    function test_unreadableAnswersInTheLog() {
        verify(fixture.device.start())
        fixture.deviceRow()
        const junk = "<" + "x".repeat(1000000)
        fixture.device.setReply(3000, "GET", "/images", 200, junk)
        fixture.device.setReply(8624, "GET", "/api/info/disk-utilization", 200, junk)
        testSupport.startLogCapture()
        const gallery = fixture.open([], {}, false)
        tryCompare(gallery, "isLoading", false, waitBound)
        tryVerify(function() {
            return testSupport.loggedLines().some(line => line.startsWith("Response was:"))
                    && testSupport.loggedLines().some(
                        line => line.startsWith("Error parsing storage response:"))
        }, waitBound)
        testSupport.stopLogCapture()
        const lines = testSupport.loggedLines()
        for (let i = 0; i < lines.length; ++i)
            verify(lines[i].length < 400, lines[i].substring(0, 100))
        verify(lines.indexOf("Response was: " + junk.substring(0, 200)
                             + "... (1000001 bytes)") >= 0)
    }

    // One device streaming its head on the image list holds nothing else:
    // the rollback dialog's and the video browser's requests reach it and
    // end, and closing the gallery closes that connection on the wire.
    function test_endlessHeadHoldsNoOtherPage() {
        verify(fixture.device.start())
        const row = fixture.deviceRow()
        const sockets = testSupport.openSockets()
        fixture.device.setFault("/images", "dripHead", 20)
        const gallery = fixture.open(fixture.images(2), {}, false)
        tryVerify(function() { return fixture.requestsTo("/images").length === 1 }, waitBound)

        const rollback = createTemporaryObject(rollbackComponent, testCase, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })
        rollback.show()
        const videos = createTemporaryObject(videosComponent, testCase, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })
        tryCompare(rollback, "isLoading", false, waitBound)
        tryCompare(videos, "isLoading", false, waitBound)
        compare(fixture.requestsTo("/api/software/delta/subvolumes").length, 1)
        verify(fixture.requestsTo("/api/info/directory").length >= 1)
        verify(gallery.isLoading)
        compare(fixture.device.openConnections(), 1)

        fixture.gallery.destroy()
        fixture.gallery = null
        tryVerify(function() { return fixture.device.openConnections() === 0 }, waitBound)
        // Every connection the pages opened is closed in the process too.
        rollback.destroy()
        videos.destroy()
        tryVerify(function() { return testSupport.openSockets() <= sockets }, waitBound,
                  "sockets back to " + sockets + ", now " + testSupport.openSockets())
    }

    // A page request redirected to another host: that host gets nothing, and
    // the page shows that no answer came.
    function test_crossHostRedirects() {
        verify(fixture.device.start())
        const row = fixture.deviceRow()
        const elsewhere = "http://127.0.0.3:"
        fixture.device.setRedirect(3000, "GET", "/images", 302, elsewhere + "3000/images")
        fixture.device.setRedirect(8624, "GET", "/api/info/disk-utilization", 302,
                                   elsewhere + "8624/api/info/disk-utilization")
        fixture.device.setRedirect(8624, "GET", "/api/software/delta/subvolumes", 307,
                                   elsewhere + "8624/api/software/delta/subvolumes")
        fixture.device.setRedirect(8624, "POST", "/api/info/directoryfolders", 307,
                                   elsewhere + "8624/api/info/directoryfolders")
        fixture.device.setRedirect(8624, "POST", "/api/info/directory", 307,
                                   elsewhere + "8624/api/info/directory")
        const gallery = fixture.open([], {}, false)
        const rollback = createTemporaryObject(rollbackComponent, testCase, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })
        rollback.show()
        const videos = createTemporaryObject(videosComponent, testCase, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })

        tryCompare(gallery, "isLoading", false, waitBound)
        verify(shownMessage().startsWith("Network error: Could not connect to server."))
        tryCompare(rollback, "errorMessage", "Failed to fetch system versions. (HTTP 0)",
                   waitBound)
        tryCompare(videos, "isLoading", false, waitBound)
        compare(videos.videosData.length, 0)
        compare(other.requests().length, 0)
    }

    // A file that hangs ends on its own: the run reports, and the next
    // download starts instead of "A download is already running".
    function test_hungDownloadEndsItsRun() {
        // The 30 s bounds of a file in 0.6 s.
        testSupport.setTimingScale(0.02)
        const gallery = fixture.open(fixture.images(2))
        fixture.downloader.downloadDirectory += "/hung-" + fixture.opening
        fixture.device.setFault("/images/" + fixture.uuid(1) + "/raw", "never")
        const folder = fixture.downloader.downloadDirectory
        gallery.toggleSelection(fixture.uuid(1))
        gallery.downloadSelected()
        tryVerify(function() {
            return gallery.downloadStatus.startsWith("✗ Downloaded 0 image(s), 1 failed.")
        }, waitBound)
        compare(gallery.isDownloading, false)

        fixture.device.clearFaults()
        gallery.downloadSelected()
        tryVerify(function() {
            return gallery.downloadStatus.startsWith("✓ Successfully downloaded 1 image(s)")
        }, waitBound)
        compare(testSupport.filesIn(folder).indexOf("frame_1.fits") >= 0, true)
    }
}
