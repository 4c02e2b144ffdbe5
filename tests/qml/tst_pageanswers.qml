import QtQuick
import QtTest
import VexaroTools
import VexaroTest

// Every page request of the request table against a device whose answer is
// its entry's sample grown, one place at a time, to a list, an object or a
// text of 4 MiB: the page shows it, and what it draws stays bounded. And
// the gallery with the largest image list its cap lets through.
TestCase {
    id: testCase
    name: "PageAnswers"
    when: windowShown
    width: 1200
    height: 800
    visible: true

    GalleryFixture {
        id: fixture
        test: testCase
        anchors.fill: parent
    }

    Component {
        id: rollbackComponent
        RollbackDialog {}
    }

    Component {
        id: videosComponent
        VideosViewer {}
    }

    // What a page draws of one answer at the most: no text longer than a
    // device's message (2,000 characters and the mark of the cut) in the
    // page's own words, and no more than a few screens of text in all.
    readonly property int maxText: 2100
    readonly property int maxCharacters: 100000
    readonly property int maxTexts: 2000
    // The wait's bound: far above the time a page takes to show an answer,
    // on a busy machine too. An answer left uncut took 748 s; how fast a
    // page shows is for the benchmarks.
    readonly property int waitBound: 60000

    property var page: null

    function cleanup() {
        if (page)
            page.destroy()
        page = null
        fixture.close()
    }

    // The texts a page draws: those of visible items, as many as there are,
    // in all and the longest.
    function drawn(item) {
        const seen = { texts: 0, characters: 0, longest: 0 }
        const visit = function(node) {
            if (!node.visible)
                return
            if (typeof node.text === "string" && node.text !== "") {
                ++seen.texts
                seen.characters += node.text.length
                seen.longest = Math.max(seen.longest, node.text.length)
            }
            for (let i = 0; i < node.children.length; ++i)
                visit(node.children[i])
        }
        visit(item)
        return seen
    }

    function shows(item, tag) {
        const seen = drawn(item)
        verify(seen.longest <= maxText, tag + ": a text of " + seen.longest)
        verify(seen.characters <= maxCharacters, tag + ": " + seen.characters + " characters")
        verify(seen.texts <= maxTexts, tag + ": " + seen.texts + " texts")
    }

    function deviceRow() {
        verify(fixture.device.start())
        return fixture.deviceRow()
    }

    // Opens the page that sends the entry's request, with `body` as the
    // device's answer to it, and waits for the page to show that answer.
    function openWith(entry, body) {
        const device = fixture.device
        if (entry.name.startsWith("rollback.")) {
            // The version the change logs' sample describes is the one
            // offered, and its notes are drawn.
            device.setValue("active_version", "2.2.0")
            device.setValue("subvolumes", ["@system-2.2.0", "@system-2.1.0"])
            device.setReply(entry.port, entry.method, entry.path, 200, body)
            page = rollbackComponent.createObject(testCase, {
                deviceDiscovery: deviceDiscovery, deviceIndex: deviceRow(),
                width: testCase.width, height: testCase.height })
            page.show()
            tryCompare(page, "isLoading", false, waitBound)
            return page
        }
        if (entry.name.startsWith("gallery.")) {
            const action = entry.method !== "GET"
            if (!action)
                device.setReply(entry.port, entry.method, entry.path, 200, body)
            const gallery = fixture.open(fixture.images(3), {}, false)
            tryCompare(gallery, "isLoading", false, waitBound)
            if (action) {
                device.setReply(entry.port, entry.method,
                                entry.path.replace("*", fixture.uuid(1)), 200, body)
                if (entry.method === "DELETE") {
                    fixture.child("fullImageViewer").deleteConfirm.imageUuid = fixture.uuid(1)
                    gallery.performSingleImageDelete()
                } else {
                    gallery.selectAll()
                    gallery.performDelete()
                }
            }
            tryVerify(function() { return gallery.http.running.length === 0 && !gallery.isLoading },
                      waitBound)
            return gallery
        }
        const videosFolder = { result: true, files: [{ file: "a.ser", path: "/v/a.ser" }] }
        if (entry.name !== "videos.files")
            device.setReply(8624, "POST", "/api/info/directory", 200, videosFolder)
        const action = entry.name === "videos.deleteFile"
        if (!action)
            device.setReply(entry.port, entry.method, entry.path, 200, body)
        page = videosComponent.createObject(testCase, {
            deviceDiscovery: deviceDiscovery, deviceIndex: deviceRow(),
            width: testCase.width, height: testCase.height })
        tryCompare(page, "isLoading", false, waitBound)
        if (action) {
            device.setReply(entry.port, entry.method, entry.path, 200, body)
            page.selectAll()
            page.performDelete()
            tryVerify(function() { return !page.isDeleting && !page.isLoading }, waitBound)
        }
        return page
    }

    function test_everyEntry_data() {
        return testSupport.pageEntries().map(function(entry) {
            return { tag: entry.name, entry: entry }
        })
    }

    function test_everyEntry(data) {
        const answers = testSupport.grownAnswers(data.entry.name)
        verify(answers.length > 0)
        for (const answer of answers) {
            const shown = openWith(data.entry, answer.body)
            shows(shown, answer.tag)
            cleanup()
        }
    }

    // The largest image list the cap lets through, of ordinary images: the
    // grid holds every one, and its first cells show their names.
    function test_largestImageList() {
        const count = 80000
        const body = testSupport.imageListAnswer(count)
        verify(body.length < 32 * 1024 * 1024 && body.length > 31 * 1024 * 1024, body.length)
        fixture.device.setReply(3000, "GET", "/images", 200, body)
        const gallery = fixture.open([], {}, false)
        tryCompare(gallery, "isLoading", false, waitBound)
        compare(gallery.imagesData.length, count)
        compare(gallery.imagesOmitted, 0)
        compare(fixture.child("imageCount").text, count + " images")
        const cell = fixture.cell(0)
        compare(findChild(cell, "fileName").text, "M31_Light_0.fits")
        compare(gallery.imageRecord(count - 1).metadata.uuid, "image-" + (count - 1))
        shows(gallery, "largest list")
    }
}
