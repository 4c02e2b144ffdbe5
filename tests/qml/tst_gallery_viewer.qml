import QtQuick
import QtTest
import VexaroTools
import "Settled.js" as Settled

// The full image viewer: stepping, keys, clicks, the picture's states and
// the delete card that belongs to one image.
TestCase {
    id: testCase
    name: "GalleryViewer"
    when: windowShown
    width: 1200
    height: 800
    visible: true

    GalleryFixture {
        id: fixture
        test: testCase
        anchors.fill: parent
    }

    function cleanup() {
        fixture.close()
        themeManager.isDarkTheme = false
    }

    function openViewer(count, index) {
        fixture.open(fixture.images(count))
        const viewer = fixture.child("fullImageViewer")
        viewer.showImageAtIndex(index)
        viewer.visible = true
        viewer.forceActiveFocus()
        return viewer
    }

    function state(viewer) {
        return {
            counter: findChild(viewer, "viewerCounter").text,
            name: findChild(viewer, "viewerFileName").text,
            previous: findChild(viewer, "previousButton").enabled,
            next: findChild(viewer, "nextButton").enabled
        }
    }

    function test_stepping_data() {
        return [
            { tag: "one image", count: 1, index: 0,
              keys: [Qt.Key_Left, Qt.Key_Right],
              states: [{ counter: "1 / 1", name: "frame_1.fits", previous: false, next: false },
                       { counter: "1 / 1", name: "frame_1.fits", previous: false, next: false },
                       { counter: "1 / 1", name: "frame_1.fits", previous: false, next: false }] },
            { tag: "third of ten", count: 10, index: 2, keys: [Qt.Key_Right, Qt.Key_Left],
              states: [{ counter: "3 / 10", name: "frame_3.fits", previous: true, next: true },
                       { counter: "4 / 10", name: "frame_4.fits", previous: true, next: true },
                       { counter: "3 / 10", name: "frame_3.fits", previous: true, next: true }] },
            { tag: "last of ten", count: 10, index: 9, keys: [Qt.Key_Right],
              states: [{ counter: "10 / 10", name: "frame_10.fits", previous: true, next: false },
                       { counter: "10 / 10", name: "frame_10.fits", previous: true, next: false }] },
            { tag: "first of ten", count: 10, index: 0, keys: [Qt.Key_Left],
              states: [{ counter: "1 / 10", name: "frame_1.fits", previous: false, next: true },
                       { counter: "1 / 10", name: "frame_1.fits", previous: false, next: true }] },
        ]
    }

    function test_stepping(data) {
        const viewer = openViewer(data.count, data.index)
        compare(state(viewer), data.states[0])
        for (let i = 0; i < data.keys.length; ++i) {
            Settled.keyClick(testCase, data.keys[i])
            compare(state(viewer), data.states[i + 1], "after key " + i)
        }
        verify(viewer.visible)
        for (const name of ["previousButton", "nextButton"]) {
            const arrow = findChild(viewer, name)
            compare(arrow.opacity, arrow.enabled ? 1 : 0.3, name)
        }
    }

    function test_arrowsByMouse() {
        const viewer = openViewer(3, 1)
        Settled.mouseClick(testCase, findChild(viewer, "nextButton"))
        compare(viewer.currentImageIndex, 2)
        verify(viewer.visible)
        Settled.mouseClick(testCase, findChild(viewer, "previousButton"))
        compare(viewer.currentImageIndex, 1)
        viewer.showNextImage()
        // A faint arrow takes no click: it reaches the viewer and closes it.
        Settled.mouseClick(testCase, findChild(viewer, "nextButton"))
        compare(viewer.visible, false)
        compare(viewer.currentImageIndex, 2)
    }

    function test_positionOutsideTheListIsIgnored() {
        const viewer = openViewer(3, 1)
        const before = state(viewer)
        viewer.showImageAtIndex(-1)
        viewer.showImageAtIndex(3)
        compare(state(viewer), before)
        compare(viewer.imageUrl, fixture.gallery.imageRecord(1).src)
    }

    function test_keysAndClicks() {
        const viewer = openViewer(3, 0)
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        compare(fixture.gallery.selectedCount, 3, "Ctrl+A goes on to the page")
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(viewer.visible, false)
        compare(fixture.closedCount, 0, "Escape hides the viewer only")

        viewer.visible = true
        viewer.forceActiveFocus()
        Settled.mouseClick(testCase, findChild(viewer, "infoButton"))
        verify(viewer.showInfo)
        verify(viewer.visible)
        compare(findChild(viewer, "infoButton").toolTipText, "Hide info")
        verify(findChild(viewer, "infoPanel").visible)
        compare(findChild(viewer, "infoValue").text, "frame_1.fits")
        Settled.mouseClick(testCase, findChild(viewer, "imagePane"))
        compare(viewer.visible, false, "a click on the picture closes")
        compare(viewer.showInfo, true, "and keeps the panel for next time")
    }

    function test_pictureStates() {
        const list = fixture.images(3)
        list[1].broken = true
        fixture.device.setFault("/images/" + fixture.uuid(3) + "/full", "never")
        fixture.open(list)
        const viewer = fixture.child("fullImageViewer")
        const image = findChild(viewer, "fullImage")
        const failed = findChild(viewer, "imageFailedText")
        viewer.visible = true

        viewer.showImageAtIndex(0)
        tryCompare(image, "status", Image.Ready, 5000)
        compare(failed.visible, false)
        compare(image.sourceSize, Qt.size(1600, 1200), "shown at its full size")
        viewer.showImageAtIndex(1)
        tryCompare(failed, "visible", true, 5000)
        viewer.showImageAtIndex(2)
        tryCompare(image, "status", Image.Loading, 5000)
        compare(failed.visible, false)
    }

    function test_reloadKeepsTheShownImage() {
        const viewer = openViewer(4, 3)
        fixture.device.setValue("images", fixture.images(2))
        fixture.gallery.loadImages()
        tryVerify(function() { return fixture.gallery.imagesData.length === 2 }, 5000)
        compare(viewer.imageName, "frame_4.fits")
        compare(findChild(viewer, "viewerCounter").text, "4 / 2")
        Settled.keyClick(testCase, Qt.Key_Right)
        compare(viewer.currentImageIndex, 3)
    }

    function test_themes_data() {
        return [
            { tag: "light", dark: false, backdrop: "#1a1a1a", panel: "#FFFFFF" },
            { tag: "dark", dark: true, backdrop: "#000000", panel: "#2D2D2D" },
        ]
    }

    function test_themes(data) {
        themeManager.isDarkTheme = data.dark
        const viewer = openViewer(1, 0)
        verify(Qt.colorEqual(viewer.color, data.backdrop))
        verify(Qt.colorEqual(findChild(viewer, "infoPanel").color, data.panel))
        verify(Qt.colorEqual(findChild(viewer, "viewerFileName").color, "white"))
    }

    // The delete card belongs to the image it was opened for: it names it,
    // and it closes when the viewer steps on or hides.
    function test_deleteCardBelongsToItsImage() {
        const viewer = openViewer(3, 1)
        const card = findChild(viewer, "fullImageDeleteConfirmDialog")
        Settled.mouseClick(testCase, findChild(viewer, "viewerDeleteButton"))
        verify(card.visible)
        compare(findChild(card, "confirmDetail").text, "frame_2.fits")

        Settled.keyClick(testCase, Qt.Key_Right)
        compare(viewer.currentImageIndex, 2)
        compare(card.visible, false, "stepping closes the card")

        Settled.mouseClick(testCase, findChild(viewer, "viewerDeleteButton"))
        compare(findChild(card, "confirmDetail").text, "frame_3.fits")
        Settled.keyClick(testCase, Qt.Key_Escape)
        viewer.showImageAtIndex(0)
        viewer.visible = true
        compare(card.visible, false, "hiding closed the card")

        Settled.mouseClick(testCase, findChild(viewer, "viewerDeleteButton"))
        Settled.mouseClick(testCase, findChild(card, "cancelButton"))
        compare(card.visible, false)
        compare(fixture.requestsTo("/images/" + fixture.uuid(1), "DELETE").length, 0)

        Settled.mouseClick(testCase, findChild(viewer, "viewerDeleteButton"))
        Settled.mouseClick(testCase, findChild(card, "confirmButton"))
        tryCompare(viewer, "visible", false, 5000)
        compare(fixture.requestsTo("/images/" + fixture.uuid(1), "DELETE").length, 1)
        tryVerify(function() { return fixture.gallery.imagesData.length === 2 }, 5000)
        compare(fixture.gallery.imagesData.uuids(),
                [fixture.uuid(2), fixture.uuid(3)])
    }
}
