import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Quiet.js" as Quiet
import "Settled.js" as Settled

// The settings page's frame against the real device manager and fake devices
// on loopback: what it asks when shown, how it keeps one device's results,
// flags and cards away from another's, its result card, its loaders and its
// web buttons.
Item {
    id: scene
    width: 1200
    height: 800

    // Whatever lies beneath the page in the main window: counts the clicks
    // that get through.
    MouseArea {
        id: beneath
        property int clicks: 0
        anchors.fill: parent
        onClicked: clicks++
    }

    SettingsPage {
        id: page
        width: scene.width
        height: scene.height
        visible: false
    }

    TestCase {
        id: testCase
        name: "SettingsPage"
        when: windowShown

        // The bound of the waits: far above the time what they wait for takes,
        // on a busy machine too.
        readonly property int waitBound: 60000

        FakeDeviceHost { id: first; address: "127.0.0.31"; number: 31 }
        FakeDeviceHost { id: second; address: "127.0.0.32"; number: 32 }
        FakeDeviceHost { id: listener; address: "127.0.0.39"; number: 39 }
        // Listed last; no test watches it (Quiet.settle).
        FakeDeviceHost { id: marker; address: "127.0.0.38"; number: 38 }

        Component {
            id: managerComponent
            DeviceDiscovery {}
        }

        // A confirmation card of the kind the page's families add: remembers its
        // device and closes with it.
        Component {
            id: confirmationCard
            OverlayCard {
                core: page.core
                z: 3000
                fixedHeight: 280
                title: "⚠️ Confirm"
                message: "Go on?"
                buttons: [
                    CardButton { text: "❌ Cancel" },
                    CardButton { text: "Go" }
                ]
            }
        }

        SignalSpy { id: closedSpy; target: page; signalName: "closed" }

        property var manager: null

        function initTestCase() {
            testSupport.setTimingScale(0.2)
            manager = managerComponent.createObject(testCase)
            for (const device of [first, second, marker]) {
                verify(device.start())
                const row = manager.deviceCount
                manager.addManualDevice(device.address)
                tryVerify(() => manager.deviceCount === row + 1
                          && addressOf(row) === device.address, waitBound,
                          "listed " + device.address)
            }
            manager.stopDiscovery()
            page.deviceDiscovery = manager
        }

        function cleanupTestCase() {
            page.deviceDiscovery = null
            manager.destroy()
            testSupport.setTimingScale(1)
            testSupport.releaseUrls()
        }

        function init() {
            first.clearRequests()
            second.clearRequests()
            // An external directory would have the page ask for storage.
            first.setValue("picturesDirectory", "/home/vexaro/Pictures")
            second.setValue("picturesDirectory", "/home/vexaro/Pictures")
            closedSpy.clear()
        }

        function cleanup() {
            page.visible = false
            page.deviceIndex = -1
            // Every device's flags and run values go back to their start.
            page.core.perDevice = ({})
            page.messageDialog.kept = ({})
            page.width = scene.width
            page.height = scene.height
            for (const flag of page.operationFlags)
                page[flag] = false
            page.messageDialog.close()
            page.messageDialog.isSuccess = false
            page.messageDialog.messageText = ""
            page.picturesDirectoryModeInternal = true
            page.picturesDirectoryEditing = false
            page.hostnameEditing = false
            beneath.clicks = 0
            // Let the answers to this test's requests land before the next one.
            settle()
        }

        function settle() {
            Quiet.settle(testCase, manager, marker, 2)
        }

        function addressOf(row) {
            return manager.data(manager.index(row, 0), DeviceDiscovery.IpAddressRole)
        }

        // As the main window opens the page: the row first, then visible.
        function showFor(row) {
            page.deviceIndex = row
            page.visible = true
        }

        function child(name) {
            const found = findChild(page, name)
            verify(found, name)
            return found
        }

        // Waits for the counts of requests by path, then checks that no more came.
        function expectRequests(device, counts) {
            for (const path in counts)
                tryVerify(() => device.requestCount(path) >= counts[path], waitBound, path)
            settle()
            for (const path in counts)
                compare(device.requestCount(path), counts[path], path)
        }

        function topmostAtCentre() {
            return page.childAt(page.width / 2, page.height / 2)
        }

        function test_showingAsksTheDevice_data() {
            return [
                { tag: "internal pictures directory", internal: true, storageQueries: 0 },
                { tag: "external pictures directory", internal: false, storageQueries: 1 },
            ]
        }

        function test_showingAsksTheDevice(data) {
            // The mode is the device's: set for it, before the page shows it.
            page.deviceIndex = 0
            page.picturesDirectoryModeInternal = data.internal
            page.networkInterfacesLoaded = true
            page.externalStorageLoaded = true
            showFor(0)
            verify(page.activeFocus)
            compare(page.networkInterfacesLoaded, false)
            compare(page.externalStorageLoaded, false)

            const asked = {
                "/api/system/hotspot_interface": 2, "/api/info/all_interfaces": 2,
                "/api/info/pictures": 1, "/api/flatpak/app": 1, "/api/service/isactive": 1,
                "/api/info/hostname": 1, "/api/info/version": 1, "/api/info/model": 1,
                "/api/info/machine-id": 1, "/api/info/storage": data.storageQueries,
            }
            expectRequests(first, asked)
            compare(second.requestCount("/api/info/all_interfaces"), 0)
        }

        // Two queries go out at once; the rest waits for the event loop and then
        // goes to the row the page has at that moment.
        function test_showingDefersTheRestToTheRowOfThatMoment() {
            showFor(0)
            page.deviceIndex = 1
            const onFirst = { "/api/system/hotspot_interface": 1, "/api/info/all_interfaces": 1 }
            const onSecond = {
                "/api/system/hotspot_interface": 1, "/api/info/all_interfaces": 1,
                "/api/info/pictures": 1, "/api/flatpak/app": 1, "/api/service/isactive": 1,
                "/api/info/hostname": 1,
            }
            expectRequests(second, onSecond)
            expectRequests(first, onFirst)
            for (const path of ["/api/info/pictures", "/api/flatpak/app", "/api/info/hostname"])
                compare(first.requestCount(path), 0, path)
        }

        function test_showingWithoutADeviceSendsNothing_data() {
            return [
                { tag: "row -1", manager: true, row: -1 },
                { tag: "no device manager", manager: false, row: 0 },
            ]
        }

        function test_showingWithoutADeviceSendsNothing(data) {
            if (!data.manager)
                page.deviceDiscovery = null
            showFor(data.row)
            verify(page.activeFocus)
            // The deferred half of the showing has run by then.
            settle()
            page.deviceDiscovery = manager
            settle()
            for (const path of ["/api/system/hotspot_interface", "/api/info/all_interfaces",
                                "/api/info/pictures", "/api/flatpak/app", "/api/info/hostname"])
                compare(first.requestCount(path), 0, path)
        }

        function test_resultFilter_data() {
            return [
                { tag: "own device", row: 0, address: "127.0.0.31", own: true },
                { tag: "another device of the list", row: 0, address: "127.0.0.32", own: false },
                { tag: "empty address", row: 0, address: "", own: false },
                { tag: "row -1, address of a listed device", row: -1, address: "127.0.0.31",
                  own: false },
                { tag: "row -1, empty address", row: -1, address: "", own: false },
                { tag: "row not in the list", row: 7, address: "", own: false },
            ]
        }

        function test_resultFilter(data) {
            page.deviceIndex = 0
            verify(page.beginOperation("hostnameUpdateInProgress"))
            page.deviceIndex = data.row
            compare(page.isForThisDevice(data.address), data.own)
            compare(page.endOperation("hostnameUpdateInProgress", data.address), data.own)
            // Only a result for the flag's own device ends it.
            compare(page.core.runsFor("hostnameUpdateInProgress", "127.0.0.31"),
                    data.address !== "127.0.0.31")
        }

        // The flag's own device ends it wherever the page is; a result for
        // another device neither ends it nor reaches the page's cards.
        Connections {
            id: picturesFlow
            target: testCase.manager
            enabled: false
            function onPicturesDirectoryUpdated(address, success, message) {
                if (!page.endOperation("picturesDirectoryUpdateInProgress", address))
                    return
                page.showResult(success, message)
            }
        }

        function test_flagsEndForTheirDevice_data() {
            return [
                { tag: "page hidden", then: () => { page.visible = false; page.deviceIndex = -1 } },
                { tag: "page shows another device", then: () => { page.deviceIndex = 1 } },
            ]
        }

        function test_flagsEndForTheirDevice(data) {
            picturesFlow.enabled = true
            showFor(0)
            verify(page.beginOperation("picturesDirectoryUpdateInProgress"))
            manager.updatePicturesDirectory(0, "/media/vexaro/disk")
            data.then()
            tryVerify(() => !page.core.runsFor("picturesDirectoryUpdateInProgress", "127.0.0.31"),
                      waitBound)
            compare(page.picturesDirectoryUpdateInProgress, false)
            compare(page.messageDialog.visible, false)
            picturesFlow.enabled = false
        }

        function test_anotherDevicesResultLeavesTheFlag() {
            picturesFlow.enabled = true
            showFor(0)
            verify(page.beginOperation("picturesDirectoryUpdateInProgress"))
            page.deviceIndex = 1
            manager.updatePicturesDirectory(1, "/media/vexaro/other")
            tryVerify(() => page.messageDialog.visible, waitBound)
            compare(page.messageDialog.messageText,
                    "Pictures directory successfully updated to '/media/vexaro/other' for device "
                    + "127.0.0.32 . Make sure to reboot the system to monitor the directory.")
            // The page shows the second device, which runs no change.
            compare(page.picturesDirectoryUpdateInProgress, false)
            verify(page.core.runsFor("picturesDirectoryUpdateInProgress", "127.0.0.31"))
            picturesFlow.enabled = false
        }

        function test_flagsStandOnlyForADevice() {
            page.deviceIndex = -1
            compare(page.beginOperation("rebootInProgress"), false)
            compare(page.rebootInProgress, false)
            // As the main window sets it: kept only with an address to keep.
            page.softwareUpdateCheckInProgress = true
            compare(page.softwareUpdateCheckInProgress, false)
            showFor(1)
            page.softwareUpdateCheckInProgress = true
            verify(page.softwareUpdateCheckInProgress)
            verify(page.core.runsFor("softwareUpdateCheckInProgress", "127.0.0.32"))
            page.softwareUpdateCheckInProgress = false
            compare(page.core.runsFor("softwareUpdateCheckInProgress", "127.0.0.32"), false)
        }

        // Each device has its own run: the flag reads for the device shown,
        // and one device's result leaves the other's run going.
        function test_eachDeviceHasItsOwnRun() {
            showFor(0)
            verify(page.beginOperation("deltaUpdateInProgress"))
            page.deviceIndex = 1
            compare(page.deltaUpdateInProgress, false)
            verify(page.beginOperation("deltaUpdateInProgress"))
            compare(page.endOperation("deltaUpdateInProgress", "127.0.0.31"), false)
            verify(page.deltaUpdateInProgress)
            compare(page.core.runsFor("deltaUpdateInProgress", "127.0.0.31"), false)
            verify(page.endOperation("deltaUpdateInProgress", "127.0.0.32"))
            compare(page.deltaUpdateInProgress, false)
        }

        function test_progressShowsOnlyWithItsDevice() {
            showFor(1)
            const card = child("softwareUpdateProgressDialog")
            verify(page.beginOperation("softwareUpdateInProgress"))
            verify(card.visible)
            page.deviceIndex = 0
            compare(card.visible, false)
            verify(page.core.runsFor("softwareUpdateInProgress", "127.0.0.32"))
            page.deviceIndex = 1
            verify(card.visible)
            page.softwareUpdateInProgress = false
            compare(card.visible, false)
        }

        function test_cardsCloseWhenThePageLeavesTheirDevice_data() {
            return [
                { tag: "page hidden", leave: () => { page.visible = false; page.deviceIndex = -1 } },
                { tag: "another device", leave: () => { page.deviceIndex = 1 } },
            ]
        }

        function test_cardsCloseWhenThePageLeavesTheirDevice(data) {
            showFor(0)
            const card = createTemporaryObject(confirmationCard, page)
            card.visible = true
            compare(card.openedFor, "127.0.0.31")
            page.showResult(false, "Failed")
            data.leave()
            compare(card.visible, false)
            showFor(0)
            compare(card.visible, false)
            // The result card closes only by its own button.
            verify(page.messageDialog.visible)
            Settled.mouseClick(testCase, child("messageDialogOkButton"))
            compare(page.messageDialog.visible, false)
        }

        function test_cardActsOnlyOnItsDevice() {
            showFor(0)
            const card = createTemporaryObject(confirmationCard, page)
            let acted = 0
            card.visible = true
            card.actOnDevice(() => acted++)
            compare(acted, 1)
            compare(card.visible, false)

            // A press that lands after the page moved on to another device.
            card.visible = true
            page.deviceIndex = 1
            card.actOnDevice(() => acted++)
            compare(acted, 1)
            compare(card.visible, false)
        }

        function test_tripleEscape() {
            showFor(0)
            page.picturesDirectoryEditing = true
            page.hostnameEditing = true
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.picturesDirectoryEditing, false)
            verify(page.hostnameEditing)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.hostnameEditing, false)
            compare(closedSpy.count, 0)
            // An open card takes the first Escape, the page the next.
            page.showResult(true, "Done")
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.messageDialog.visible, false)
            compare(closedSpy.count, 0)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(closedSpy.count, 1)
        }

        function test_clicksOnEmptyPartsStayOnThePage() {
            showFor(0)
            Settled.mouseClick(testCase, page, 40, 200)
            Settled.mouseClick(testCase, page, page.width - 10, page.height - 10)
            compare(beneath.clicks, 0)
            page.visible = false
            Settled.mouseClick(testCase, scene, 40, 200)
            compare(beneath.clicks, 1)
        }

        function test_resultCard() {
            showFor(0)
            const card = page.messageDialog
            const title = findChild(card, "cardTitle")
            page.showResult(false, "First report")
            page.showResult(true, "Second report")
            verify(card.visible)
            compare(title.text, "✅ Success")
            verify(Qt.colorEqual(title.color, "#22c55e"))
            compare(findChild(card, "cardMessage").text, "Second report")
            page.showResult(false, "Third")
            compare(title.text, "❌ Error")
            verify(Qt.colorEqual(title.color, "#ef4444"))
            compare(card.z, 2000)
            compare(card.width, 400)
            compare(card.height, 200)
            page.width = 300
            compare(card.width, 240)
            compare(card.height, 200)
        }

        // The update time-out report runs to six lines: the card grows to show
        // all of it.
        function test_resultCardGrowsToItsReport() {
            showFor(0)
            page.showResult(false, "Software update timed out or connection lost.\n\nPlease check:\n"
                            + "• Network connection\n• Device status\n• Try refreshing the device list")
            const card = page.messageDialog
            const message = findChild(card, "cardMessage")
            const ok = child("messageDialogOkButton")
            // Layouts settle before the next frame.
            tryVerify(() => card.height > 200, waitBound, "height " + card.height)
            waitForRendering(page)
            verify(message.contentHeight <= message.height, "message cut")
            const okBottom = ok.mapToItem(card, 0, ok.height).y
            verify(okBottom <= card.height - card.contentMargins, "button outside the card")
            const messageBottom = message.mapToItem(card, 0, message.height).y
            verify(messageBottom <= ok.mapToItem(card, 0, 0).y, "message under the button")
        }

        function test_deviceTextIsPlainText() {
            verify(listener.start())
            showFor(0)
            const markup = '<img src="http://127.0.0.39:3000/p.png"> <b>bold</b>'
            page.showResult(false, markup)
            const message = findChild(page.messageDialog, "cardMessage")
            compare(message.textFormat, Text.PlainText)
            compare(message.text, markup)
            waitForRendering(page)
            Quiet.settleEngine(testCase, "http://127.0.0.39:3000/marker")
            compare(listener.requestCount("/p.png"), 0)
            listener.stop()
        }

        function test_stacking() {
            showFor(0)
            page.showResult(false, "Report")
            compare(topmostAtCentre(), page.messageDialog)

            Settled.mouseClick(testCase, child("imagesButton"))
            const images = child("imagesViewerLoader")
            compare(topmostAtCentre(), images)

            // A confirmation card lies above the gallery.
            const card = createTemporaryObject(confirmationCard, page)
            card.visible = true
            compare(topmostAtCentre(), card)
            card.visible = false

            page.openRollbackDialog()
            compare(topmostAtCentre(), child("rollbackDialogLoader"))
            child("rollbackDialogLoader").item.closed()
            compare(topmostAtCentre(), images)
            images.item.closed()
            compare(topmostAtCentre(), page.messageDialog)
        }

        function test_galleryLoader() {
            showFor(1)
            const loader = child("imagesViewerLoader")
            Settled.mouseClick(testCase, child("imagesButton"))
            const gallery = loader.item
            verify(gallery)
            gallery.objectName = "firstGallery"
            compare(gallery.deviceDiscovery, manager)
            compare(gallery.deviceIndex, 1)
            verify(gallery.imageDownloader)
            compare(gallery.imageDownloader, page.activeImageDownloader)
            Settled.mouseClick(testCase, child("imagesButton"))
            compare(loader.item, gallery)

            gallery.closed()
            compare(loader.active, false)
            compare(loader.item, null)
            Settled.mouseClick(testCase, child("imagesButton"))
            verify(loader.item)
            verify(loader.item.objectName !== "firstGallery")
        }

        // Escape goes to the loaded page first, then back to the settings page.
        function test_escapeClosesTheBrowserThenThePage() {
            showFor(0)
            Settled.mouseClick(testCase, child("videosButton"))
            const loader = child("videosViewerLoader")
            compare(loader.item.deviceIndex, 0)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(loader.active, false)
            compare(closedSpy.count, 0)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(closedSpy.count, 1)
        }

        function test_mediaButtonsNeedADevice() {
            page.deviceIndex = -1
            page.visible = true
            Settled.mouseClick(testCase, child("imagesButton"))
            Settled.mouseClick(testCase, child("videosButton"))
            compare(child("imagesViewerLoader").active, false)
            compare(child("videosViewerLoader").active, false)
        }

        function test_rollbackDialogOpensOnce() {
            showFor(0)
            page.openRollbackDialog()
            const dialog = child("rollbackDialogLoader").item
            verify(dialog.visible)
            compare(dialog.deviceIndex, 0)
            compare(dialog.deviceDiscovery, manager)
            // Opening it again neither makes another nor shows it again.
            dialog.visible = false
            page.openRollbackDialog()
            compare(child("rollbackDialogLoader").item, dialog)
            compare(dialog.visible, false)
        }

        function test_loadersCloseWhenThePageLeavesTheirDevice_data() {
            return [
                { tag: "page hidden", leave: () => { page.visible = false; page.deviceIndex = -1 } },
                { tag: "another device", leave: () => { page.deviceIndex = 1 } },
            ]
        }

        // The gallery hides the page's footer: the video browser is opened
        // the way the footer does, beside it.
        function test_loadersCloseWhenThePageLeavesTheirDevice(data) {
            showFor(0)
            Settled.mouseClick(testCase, child("imagesButton"))
            child("videosViewerLoader").open("qrc:/qt/qml/VexaroTools/qml/VideosViewer.qml",
                                             page.viewerProperties(false))
            page.openRollbackDialog()
            for (const name of ["imagesViewerLoader", "videosViewerLoader", "rollbackDialogLoader"])
                verify(child(name).active, name + " open")
            data.leave()
            for (const name of ["imagesViewerLoader", "videosViewerLoader", "rollbackDialogLoader"])
                compare(child(name).active, false, name)
        }

        function test_webButtons() {
            testSupport.catchUrls()
            showFor(0)
            // Running operations leave them usable.
            verify(page.beginOperation("rebootInProgress"))
            for (const name of ["webManagerButton", "dashboardButton", "vncButton", "vncButton"])
                Settled.mouseClick(testCase, child(name))
            compare(testSupport.openedUrls(), ["http://127.0.0.31:8624", "http://127.0.0.31:3000",
                                              "http://127.0.0.31:6080", "http://127.0.0.31:6080"])
            page.deviceIndex = -1
            for (const name of ["webManagerButton", "dashboardButton", "vncButton"])
                Settled.mouseClick(testCase, child(name))
            compare(testSupport.openedUrls().length, 4)
            testSupport.releaseUrls()
        }

        function test_footer() {
            showFor(0)
            const labels = ["closeButton", "imagesButton", "videosButton", "shutdownButton",
                            "rebootButton"].map(name => child(name).text)
            compare(labels, ["✖️ Close", "Images", "Videos", "Shutdown", "Reboot"])
            Settled.mouseClick(testCase, child("closeButton"))
            compare(closedSpy.count, 1)
        }

        // Lower than its content, the body scrolls; the footer stays whole below.
        function test_bodyScrollsAboveTheFooter() {
            showFor(0)
            page.height = 500
            const body = child("pageBody")
            const footer = child("footer")
            tryVerify(() => body.contentHeight > body.height)
            verify(child("leftColumn").height >= 550)
            verify(child("webInterfacesPanel").height >= 225)
            compare(footer.height, 70)
            compare(footer.mapToItem(page, 0, footer.height).y, page.height - 30)
            verify(child("leftColumn").width > 2 * child("rightColumn").width)
        }

        // The page as the main window holds it: built after the first frame,
        // opened from a row's "Settings", closed by "Home".
        function test_openedFromTheMainWindow() {
            const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            const window = createTemporaryObject(component, testCase,
                                                 { deviceDiscoveryObject: manager })
            tryVerify(() => window.visible && window.settingsPage !== null)
            const windowPage = window.settingsPage
            compare(windowPage.visible, false)
            const list = findChild(window.contentItem, "deviceList")
            let row = null
            tryVerify(() => (row = list.itemAtIndex(1)) !== null)
            Settled.mouseClick(testCase, findChild(row, "settingsButton"))
            verify(windowPage.visible)
            compare(windowPage.deviceIndex, 1)
            compare(windowPage.z, 1000)
            expectRequests(second, { "/api/info/all_interfaces": 2, "/api/info/pictures": 1 })

            // The keyboard stays on the page and the window's header: nothing
            // of the list beneath can take the focus.
            const listContent = findChild(window.contentItem, "listContent")
            for (let i = 0; i < 40; ++i) {
                Settled.keyClick(testCase, Qt.Key_Tab)
                const focused = window.activeFocusItem
                verify(focused !== null)
                let inList = false
                for (let item = focused; item; item = item.parent)
                    inList = inList || item === listContent
                verify(!inList, "Tab reached " + focused + " beneath the page")
            }
            compare(manager.deviceCount, 3)

            Settled.mouseClick(testCase, findChild(window.header, "softwareUpdateButton"))
            verify(windowPage.softwareUpdateCheckInProgress)
            verify(windowPage.core.runsFor("softwareUpdateCheckInProgress", "127.0.0.32"))

            Settled.mouseClick(testCase, findChild(window.header, "versionMouseArea"))
            const rollback = findChild(windowPage, "rollbackDialogLoader")
            verify(rollback.item.visible)
            Settled.mouseClick(testCase, findChild(window.header, "homeThemeButton"))
            compare(windowPage.visible, false)
            compare(rollback.active, false)
        }
    }
}
