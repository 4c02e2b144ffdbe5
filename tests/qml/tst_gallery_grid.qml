import QtQuick
import QtQuick.Window
import QtTest
import "Settled.js" as Settled

// The gallery panel: grid geometry, the tool bar's rules, the thumbnail
// cells and the download folder field, driven by mouse and keys.
TestCase {
    id: testCase
    name: "GalleryGrid"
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
        width: testCase.width
        height: testCase.height
    }

    function cleanup() {
        fixture.close()
        fixture.width = testCase.width
    }

    function test_columns_data() {
        return [
            { tag: "1200 wide", width: 1200, columns: 5 },
            { tag: "260 wide", width: 260, columns: 1 },
        ]
    }

    function test_columns(data) {
        fixture.width = data.width
        fixture.open(fixture.images(12))
        const grid = fixture.child("imagesGrid")
        compare(grid.width, data.width - 70)
        let columns = 0
        for (let i = 0; i < 12; ++i) {
            const cell = grid.itemAtIndex(i)
            if (cell && cell.y === 0)
                ++columns
        }
        compare(columns, data.columns)
        compare(fixture.cell(data.columns).y, 280)
    }

    // Beside the title where the line holds it, as at full size; beneath it
    // otherwise, ending at the right edge. Where the line holds both, 24
    // apart, comes from the header's own widths in the font at hand.
    function test_toolBarPlace_data() {
        return [
            { tag: "the line holds both", width: line => line, stacked: false },
            { tag: "a pixel short", width: line => line - 1, stacked: true },
            { tag: "half as wide", width: line => Math.floor(line / 2), stacked: true },
        ]
    }

    function test_toolBarPlace(data) {
        const gallery = fixture.open(fixture.images(3))
        tryVerify(function() { return gallery.storageInfo !== null }, waitBound)
        gallery.selectAll()
        Settled.layouts(testCase, gallery)
        const header = fixture.child("galleryHeader")
        const title = findChild(header, "galleryTitle")
        const remove = fixture.child("deleteSelectedButton")
        const titleRow = title.parent
        const toolBar = fixture.child("downloadFolderRow").parent
        const line = Math.ceil(titleRow.implicitWidth + 24 + toolBar.implicitWidth + 2 * 20)
        const width = data.width(line)
        fixture.width = width
        Settled.layouts(testCase, gallery)
        compare(header.stacked, data.stacked)
        const right = remove.mapToItem(fixture, remove.width, 0).x
        compare(right, width - 20, "the tool bar ends at the panel's margin")
        const titleBox = title.mapToItem(fixture, 0, 0, title.width, title.height)
        const barBox = toolBar.mapToItem(fixture, 0, 0, toolBar.width, toolBar.height)
        if (data.stacked) {
            verify(barBox.y >= titleBox.y + titleBox.height, "the tool bar lies beneath the title")
        } else {
            verify(titleBox.x + titleBox.width <= barBox.x, "the title ends before the tool bar")
            verify(barBox.y < titleBox.y + titleBox.height && titleBox.y < barBox.y + barBox.height,
                   "the tool bar lies beside the title")
        }
    }

    function test_toolBar_data() {
        return [
            { tag: "loading", loading: true, selectAll: false, clear: false, download: false,
              remove: false, refresh: false, folderRow: false },
            { tag: "nothing selected", selectAll: true, clear: false, download: false,
              remove: false, refresh: true, folderRow: true },
            { tag: "two selected", select: 2, selectAll: true, clear: true, download: true,
              remove: true, refresh: true, folderRow: true },
            { tag: "two selected while downloading", select: 2, downloading: true,
              selectAll: true, clear: true, download: false, remove: true, refresh: false,
              folderRow: true },
        ]
    }

    function test_toolBar(data) {
        if (data.loading)
            fixture.device.setFault("/images", "never")
        const gallery = fixture.open(fixture.images(3), {}, !data.loading)
        for (let n = 1; n <= (data.select || 0); ++n)
            gallery.toggleSelection(fixture.uuid(n))
        gallery.isDownloading = data.downloading === true

        compare(fixture.child("selectAllButton").enabled, data.selectAll)
        compare(fixture.child("clearSelectionButton").enabled, data.clear)
        compare(fixture.child("downloadSelectedButton").enabled, data.download)
        compare(fixture.child("deleteSelectedButton").enabled, data.remove)
        compare(fixture.child("refreshButton").enabled, data.refresh)
        compare(fixture.child("downloadFolderRow").visible, data.folderRow)
        compare(fixture.child("loadingBox").visible, data.loading === true)
        compare(fixture.child("gridBox").visible, data.loading !== true)
        compare(fixture.child("selectionCount").visible, data.select > 0)
        compare(fixture.child("progressRow").visible, data.downloading === true)
        tryCompare(fixture.child("statusBar"), "height", data.downloading ? 80 : 60)
        if (data.select) {
            compare(fixture.child("selectionCount").text, data.select + " selected")
            compare(fixture.child("downloadSelectedButton").toolTipText,
                    "Download Selected (" + data.select + ")")
            compare(fixture.child("deleteSelectedButton").toolTipText,
                    "Delete Selected (" + data.select + ")")
        }
    }

    function test_countsHaveNoSingular() {
        const gallery = fixture.open([fixture.image(1)])
        compare(fixture.child("imageCount").text, "1 images")
        gallery.selectAll()
        compare(fixture.child("selectionCount").text, "1 selected")
        fixture.device.setValue("images", [])
        gallery.loadImages()
        tryCompare(fixture.child("imageCount"), "text", "0 images", waitBound)
        compare(fixture.child("messageDialog").visible, false)
    }

    function test_cellClicks() {
        const gallery = fixture.open(fixture.images(3))
        const cell = fixture.cell(2)
        const area = findChild(cell, "thumbnailArea")
        const eye = findChild(cell, "viewButton")
        compare(eye.visible, false)

        Settled.mouseMove(testCase, area, 20, 20)
        tryVerify(function() { return eye.opacity > 0.9 }, waitBound)
        Settled.mouseClick(testCase, eye)
        const viewer = fixture.child("fullImageViewer")
        verify(viewer.visible)
        compare(viewer.currentImageIndex, 2)
        compare(viewer.imageName, "frame_3.fits")
        verify(viewer.activeFocus, "focus on " + testCase.Window.activeFocusItem)
        compare(gallery.selectedCount, 0, "the eye selects nothing")
        viewer.visible = false

        Settled.mouseClick(testCase, area, 20, 20)
        compare(gallery.selection.keys(), [fixture.uuid(3)])
        const card = findChild(cell, "thumbnailCard")
        tryVerify(function() {
            return Qt.colorEqual(card.border.color, "#FF8F00") && card.border.width === 3
        }, waitBound)
        Settled.mouseClick(testCase, findChild(cell, "fileName"))
        compare(gallery.selectedCount, 0)
        Settled.mouseClick(testCase, findChild(cell, "binningLine"))
        compare(gallery.selectedCount, 1)
        Settled.mouseDoubleClickSequence(testCase, findChild(cell, "fileName"))
        compare(gallery.selectedCount, 1, "a double click toggles twice")
        Settled.mouseMove(testCase, testCase, 1, 1)
        tryCompare(eye, "visible", false, waitBound)
    }

    function test_thumbnailLayers() {
        const list = fixture.images(2)
        list[1].broken = true
        const gallery = fixture.open(list)
        const good = fixture.cell(0)
        const bad = fixture.cell(1)
        tryCompare(findChild(good, "thumbnailImage"), "status", Image.Ready, waitBound)
        tryCompare(findChild(bad, "thumbnailImage"), "status", Image.Error, waitBound)
        compare(findChild(bad, "errorLayer").visible, true)
        compare(findChild(bad, "loadingLayer").visible, false)
        compare(findChild(good, "errorLayer").visible, false)
        compare(findChild(good, "loadingLayer").visible, false)

        // A broken thumbnail still toggles and still opens the viewer.
        Settled.mouseClick(testCase, findChild(bad, "thumbnailArea"), 20, 20)
        compare(gallery.selectedCount, 1)
    }

    function test_thumbnailWhileLoading() {
        fixture.device.setFault("/images/" + fixture.uuid(1) + "/thumbnail", "never")
        fixture.open(fixture.images(1))
        const cell = fixture.cell(0)
        tryCompare(findChild(cell, "thumbnailImage"), "status", Image.Loading, waitBound)
        compare(findChild(cell, "loadingLayer").visible, true)
        compare(findChild(cell, "errorLayer").visible, false)
    }

    function test_recordWithoutPictures() {
        fixture.device.start()
        fixture.device.setReply(3000, "GET", "/images", 200, {
            success: true, data: [{ metadata: { uuid: "bare", filename: "bare.fits" } }]
        })
        fixture.open([])
        const image = findChild(fixture.cell(0), "thumbnailImage")
        compare(image.status, Image.Null)
        compare(findChild(fixture.cell(0), "errorLayer").visible, false)
        compare(findChild(fixture.cell(0), "loadingLayer").visible, false)
    }

    // The fall-back to the full image decodes at the cell's size.
    function test_thumbnailsDecodeAtCellSize() {
        const list = fixture.images(2)
        list[1].thumbnail = false
        fixture.open(list)
        const ratio = Screen.devicePixelRatio
        for (let i = 0; i < 2; ++i) {
            const image = findChild(fixture.cell(i), "thumbnailImage")
            tryCompare(image, "status", Image.Ready, waitBound)
            compare(image.sourceSize, Qt.size(170 * ratio, 146 * ratio))
            // Decoded to cover the area, not at the file's 1600 by 1200.
            verify(Math.min(image.implicitWidth / (170 * ratio),
                            image.implicitHeight / (146 * ratio)) <= 1,
                   "decoded " + image.implicitWidth + "x" + image.implicitHeight)
        }
        verify(decodeURIComponent(String(findChild(fixture.cell(1), "thumbnailImage").source))
               .endsWith("/full"))
        compare(fixture.requestsTo("/images/" + fixture.uuid(2) + "/full").length, 1)
    }

    function test_folderField() {
        const gallery = fixture.open(fixture.images(1))
        const field = fixture.child("downloadDirText")
        const before = fixture.downloader.downloadDirectory
        compare(field.text, before)

        Settled.mouseClick(testCase, field)
        verify(field.activeFocus)
        field.selectAll()
        Settled.keyClick(testCase, Qt.Key_Delete)
        Settled.keyClick(testCase, Qt.Key_Return)
        compare(fixture.downloader.downloadDirectory, before, "empty is not stored")

        field.text = "  /srv/astro  "
        // A click on the panel's free space takes the focus back to the
        // page, which ends the editing.
        Settled.mouseClick(testCase, fixture.child("galleryPanel"), 600, 790)
        verify(gallery.activeFocus)
        compare(fixture.downloader.downloadDirectory, "/srv/astro")
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(gallery.selectedCount, 1, "Ctrl+A selects images again")

        fixture.downloader.downloadDirectory = "/srv/other"
        compare(field.text, "/srv/other")
    }

    // The keyboard's way to one image: the arrow keys move between images,
    // Space selects the one it is on, Return opens it in the viewer.
    function test_keyboardPath() {
        const gallery = fixture.open(fixture.images(12))
        const grid = fixture.child("imagesGrid")
        const viewer = fixture.child("fullImageViewer")
        verify(gallery.activeFocus)
        Settled.keyClick(testCase, Qt.Key_Right)
        verify(grid.activeFocus, "the first key leads into the grid")
        compare(grid.currentIndex, 0)
        verify(findChild(fixture.cell(0), "keyboardRing").visible)
        Settled.keyClick(testCase, Qt.Key_Right)
        Settled.keyClick(testCase, Qt.Key_Down)
        Settled.keyClick(testCase, Qt.Key_Left)
        compare(grid.currentIndex, 5, "five images to a row at 1200 wide")
        verify(!findChild(fixture.cell(0), "keyboardRing").visible)
        verify(findChild(fixture.cell(5), "keyboardRing").visible)

        Settled.keyClick(testCase, Qt.Key_Space)
        compare(gallery.selection.keys(), [fixture.uuid(6)])
        Settled.keyClick(testCase, Qt.Key_Space)
        compare(gallery.selectedCount, 0)

        // Further down the grid scrolls the image into view.
        Settled.keyClick(testCase, Qt.Key_Down)
        Settled.keyClick(testCase, Qt.Key_Down)
        compare(grid.currentIndex, 10, "no image below the last row")
        const current = grid.currentItem
        verify(current.y >= grid.contentY && current.y + current.height
               <= grid.contentY + grid.height, "the image shows")

        Settled.keyClick(testCase, Qt.Key_Return)
        verify(viewer.visible)
        compare(viewer.currentImageIndex, grid.currentIndex)
        verify(viewer.activeFocus)
        compare(gallery.selectedCount, 0, "opening selects nothing")
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(viewer.visible, false)
        verify(grid.activeFocus, "the keyboard goes back to the image it came from")

        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(gallery.selectedCount, 12, "Ctrl+A goes on to the page")
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(fixture.closedCount, 1)
    }

    function test_statusLineColours_data() {
        return [
            { tag: "success", call: ["done", true], text: "✓ done", colour: "#4CAF50" },
            { tag: "failure", call: ["failed", false], text: "✗ failed", colour: "#F44336" },
        ]
    }

    function test_statusLineColours(data) {
        const gallery = fixture.open([])
        const line = fixture.child("statusLine")
        compare(line.visible, false)
        gallery.showStatusMessage(data.call[0], data.call[1])
        compare(line.text, data.text)
        verify(line.visible)
        verify(Qt.colorEqual(line.color, data.colour))
        gallery.downloadStatus = "Starting download of 2 files..."
        verify(Qt.colorEqual(line.color, themeManager.textColor))
    }
}
