import QtQuick
import QtTest
import VexaroTools
import "Reach.js" as Reach
import "Settled.js" as Settled

// The three media pages and their cards at 800 x 560 and 1024 x 600, in both
// themes, for a device with a 60-character host name and long texts: every
// enabled control lies inside the page or scrolls into it, a click at its
// centre reaches it, and every card fits the page.
TestCase {
    id: testCase
    name: "MediaPagesGeometry"
    when: windowShown
    width: 1024
    height: 600
    visible: true

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    // The page's area: what the window would be.
    GalleryFixture {
        id: fixture
        test: testCase
    }

    Component {
        id: videosComponent
        VideosViewer {}
    }

    Component {
        id: rollbackComponent
        RollbackDialog {}
    }

    readonly property string hostname: "observatory-" + "north-dome-".repeat(3) + "mount-camera-04"
    readonly property string videos: "/home/" + hostname + "/Videos"
    property bool wasDark: false
    property int row: -1

    function initTestCase() {
        compare(hostname.length, 60)
        wasDark = themeManager.isDarkTheme
        fixture.device.setValue("hostname", hostname)
        verify(fixture.device.start())
        row = fixture.deviceRow()
    }

    function cleanupTestCase() {
        themeManager.isDarkTheme = wasDark
    }

    function cleanup() {
        fixture.close()
    }

    function sizes() {
        const rows = []
        for (const size of [[800, 560], [1024, 600]]) {
            for (const dark of [false, true]) {
                rows.push({ tag: size[0] + "x" + size[1] + (dark ? " dark" : " light"),
                            width: size[0], height: size[1], dark: dark })
            }
        }
        return rows
    }

    function stage(data) {
        fixture.width = data.width
        fixture.height = data.height
        themeManager.isDarkTheme = data.dark
        fixture.device.setValue("hostname", hostname)
        verify(fixture.device.start())
    }

    // The layouts settle before a frame is drawn.
    function settle() {
        waitForRendering(fixture)
    }

    // The click blockers beneath everything, a card's own among them, are
    // `ignored`.
    function reachable(layer, ignored, what) {
        settle()
        const blockers = ignored.concat(["cardShield"])
        verify(Reach.count(layer, blockers) > 0, what + ": controls found")
        compare(Reach.problems(testCase, fixture, layer, blockers), [], what)
    }

    // A card inside the page, its message as wide as its box (long words
    // broken) and, when it is longer than the card, scrolling to its end.
    function fits(card, scroll, text, what) {
        settle()
        const box = card.mapToItem(fixture, 0, 0, card.width, card.height)
        verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= fixture.width
               && box.y + box.height <= fixture.height, what + " inside the page: "
               + JSON.stringify(box))
        verify(text.contentWidth <= text.width + 1,
               what + ": text " + text.contentWidth + " wide in " + text.width)
        if (scroll) {
            verify(scroll.contentHeight > scroll.height, what + " scrolls")
            scroll.contentY = scroll.contentHeight - scroll.height
            const end = text.mapToItem(fixture, 0, text.height).y
            const top = scroll.mapToItem(fixture, 0, 0).y
            const bottom = scroll.mapToItem(fixture, 0, scroll.height).y
            verify(end > top && end <= bottom + 1, what + ": its end scrolls into view")
        }
    }

    // 4,100 characters with a word of 300 that has nowhere to break.
    function longReport() {
        const word = "0123456789".repeat(30)
        let text = "Error parsing response: SyntaxError near " + word + "\n\nFirst 100 chars: "
        while (text.length < 4100)
            text += "the device said something long again and "
        return text.substring(0, 4100)
    }

    // A device's text shown whole under the pointer is plain text too: the
    // style's own tool tip would render markup, and fetch an image it names.
    function plainTip(item, name, text) {
        const tip = findChild(item, name)
        verify(tip, name)
        compare(tip.text, text)
        compare(tip.contentItem.textFormat, Text.PlainText)
    }

    function test_gallery_data() {
        return sizes()
    }

    function test_gallery(data) {
        stage(data)
        const list = fixture.images(12)
        list[1] = fixture.image(2, { filename: "M31_" + "Andromeda_Galaxy_".repeat(6) + ".fits" })
        const gallery = fixture.open(list)
        tryVerify(function() { return gallery.storageInfo !== null }, waitBound)
        gallery.toggleSelection(fixture.uuid(1))
        gallery.toggleSelection(fixture.uuid(2))
        reachable(gallery, ["clickBlocker"], "gallery")
        gallery.isDownloading = true
        reachable(gallery, ["clickBlocker"], "gallery while downloading")
        gallery.isDownloading = false

        const confirm = fixture.child("confirmDeleteDialog")
        gallery.deleteSelected()
        reachable(confirm, [], "bulk confirmation")
        fits(confirm, null, findChild(confirm, "confirmMessage"), "bulk confirmation")
        confirm.visible = false

        const card = fixture.child("messageDialog")
        gallery.showListError(longReport())
        reachable(card, [], "error card")
        fits(card, findChild(card, "messageScroll"), findChild(card, "messageText"),
             "error card")
        card.visible = false

        const viewer = fixture.child("fullImageViewer")
        viewer.openAt(1)
        viewer.showInfo = true
        reachable(viewer, ["viewerClickArea"], "full viewer")
        plainTip(viewer, "fileNameToolTip", viewer.imageName)
        viewer.openDeleteCard()
        reachable(viewer.deleteConfirm, [], "delete card")
        fits(viewer.deleteConfirm, null, findChild(viewer.deleteConfirm, "confirmDetail"),
             "delete card")
        plainTip(viewer.deleteConfirm, "confirmDetailToolTip", viewer.imageName)
    }

    function test_videos_data() {
        return sizes()
    }

    function test_videos(data) {
        stage(data)
        // 50 files with long names, of which every second one fails.
        const tree = {}
        const replies = {}
        tree[videos] = []
        for (let i = 0; i < 50; ++i) {
            const name = "capture_" + i + "_" + "jupiter_great_red_spot_".repeat(4) + ".ser"
            tree[videos].push({ name: name, size: 1024 * (i + 1) })
            if (i % 2 === 1)
                replies[videos + "/" + name] = { status: 500, body: "" }
        }
        fixture.device.setValue("videoFolders", tree)
        fixture.device.setValue("deleteReplies", replies)
        const viewer = createTemporaryObject(videosComponent, fixture, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })
        tryCompare(viewer, "isLoading", false, waitBound)
        compare(viewer.videosData.length, 50)
        compare(viewer.videosDirectory, videos)
        viewer.toggleSelection(viewer.videosData[0].path)
        reachable(viewer, ["clickBlocker"], "video browser")
        viewer.startVideosDirectoryEdit()
        reachable(viewer, ["clickBlocker"], "video browser, editing its folder")
        viewer.cancelVideosDirectoryEdit()

        viewer.selectAll()
        viewer.deleteSelected()
        const confirm = findChild(viewer, "confirmDeleteDialog")
        reachable(confirm, [], "video confirmation")
        confirm.visible = false
        viewer.performDelete()
        const card = findChild(viewer, "messageDialog")
        tryCompare(card, "visible", true, waitBound)
        verify(card.messageText.startsWith("Deleted 25 of 50 videos."), card.messageText)
        reachable(card, [], "deletion report")
        fits(card, findChild(card, "messageScroll"), findChild(card, "messageText"),
             "deletion report")
    }

    function test_rollback_data() {
        return sizes()
    }

    function test_rollback(data) {
        stage(data)
        // Among the versions nearest the running one, which are those kept.
        const longVersion = "1.80.0-nightly+" + "build.20250401.".repeat(9) + "nightly"
        compare(longVersion.length, 157)
        const kept = [longVersion]
        for (let i = 0; i < 59; ++i)
            kept.push("1." + i + ".0")
        fixture.device.setValue("active_version", "2.1.0")
        fixture.device.setValue("subvolumes", kept.map(function(v) { return "@system-" + v }))
        const dialog = createTemporaryObject(rollbackComponent, fixture, {
            deviceDiscovery: deviceDiscovery, deviceIndex: row })
        dialog.show()
        tryCompare(dialog, "isLoading", false, waitBound)
        // The 50 kept versions nearest the running one, and the running one;
        // the line says how many more there are.
        compare(findChild(dialog, "versionPillRepeater").count, 51)
        compare(findChild(dialog, "versionsOmitted").text, "…and 10 more versions")
        const box = findChild(dialog, "dialogContainer")
        const ignored = ["clickBlocker", "boxClickBlocker"]
        dialog.selectedVersion = longVersion
        dialog.updateSelectedVersionDetails()
        reachable(box, ignored, "60 kept versions")
        const pills = findChild(dialog, "pillRow")
        let widest = 0
        for (let i = 0; i < pills.children.length; ++i)
            widest = Math.max(widest, pills.children[i].width)
        verify(widest <= pills.width, "a pill " + widest + " wide in a row of " + pills.width)
        plainTip(findChild(dialog, "pill_" + longVersion), "versionPillToolTip", longVersion)

        Settled.mouseClick(testCase, findChild(dialog, "actionMouseArea"))
        const card = findChild(dialog, "rebootConfirmDialog")
        tryCompare(card, "visible", true, waitBound)
        reachable(card, [], "reboot card")
        card.visible = false

        dialog.errorMessage = longReport()
        reachable(box, ignored, "long error")
        fits(box, findChild(dialog, "errorScroll"), findChild(dialog, "errorText"), "long error")
    }
}
