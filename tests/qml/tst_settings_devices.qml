import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Quiet.js" as Quiet
import "Settled.js" as Settled

// The settings page shows one device's state at a time, in the main window
// with the real device manager and fake devices: one device's running
// operations neither lock nor relabel another's page, each device's report
// stays with it, and a run that ends while its page is hidden ends its own
// way.
TestCase {
    id: testCase
    name: "SettingsDevices"
    when: windowShown

    FakeDeviceHost { id: first; address: "127.0.0.81"; number: 81 }
    FakeDeviceHost { id: second; address: "127.0.0.82"; number: 82 }
    // Listed last; no test watches it (Quiet.settle).
    FakeDeviceHost { id: marker; address: "127.0.0.88"; number: 88 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null
    // How long the first device takes over the answers a test must see
    // coming.
    readonly property int slowMs: 1500

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        manager = managerComponent.createObject(testCase)
        for (const fake of [first, second, marker]) {
            verify(fake.start())
            const row = manager.deviceCount
            manager.addManualDevice(fake.address)
            tryVerify(() => manager.deviceCount === row + 1, 8000, "listed " + fake.address)
        }
        manager.stopDiscovery()
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager })
        tryVerify(() => window.visible && window.settingsPage !== null, 5000)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.setTimingScale(1)
    }

    function init() {
        for (const fake of [first, second])
            fake.clearRequests()
    }

    // A test changed the first device's answers for good.
    property bool routesChanged: false

    function cleanup() {
        leave()
        if (routesChanged) {
            verify(first.reset())
            routesChanged = false
        }
        testSupport.setTimingScale(0.2)
        for (const fake of [first, second]) {
            fake.clearFaults()
            fake.releaseHeld()
        }
        Quiet.settle(testCase, manager, marker, 2)
        page.core.perDevice = ({})
        page.messageDialog.kept = ({})
        page.messageDialog.close()
        page.hostnameEditing = false
    }

    function child(name, parent) {
        const found = findChild(parent || page, name)
        verify(found, name)
        return found
    }

    function rowOf(device) {
        return page.core.rowOfAddress(device.address)
    }

    // As the main window does: "Home" hides the page and forgets the row;
    // a row's "Settings" sets the row and shows the page.
    function leave() {
        window.showSettings = false
        window.selectedDeviceIndex = -1
    }

    function show(device) {
        leave()
        window.selectedDeviceIndex = rowOf(device)
        window.showSettings = true
        verify(page.visible)
    }

    function press(name, parent) {
        const button = child(name, parent)
        verify(button.visible && button.enabled, name + " usable")
        Settled.mouseClick(testCase, button)
    }

    function confirm(cardName) {
        press("confirmButton", child(cardName))
    }

    function rename(device, name) {
        press("hostnameButton")
        child("hostnameField").text = name
        press("hostnameButton")
    }

    // What the page's power, reset and host-name controls and the window's
    // update command say and allow.
    function controlsView() {
        const view = {}
        for (const name of ["rebootButton", "shutdownButton", "networkResetButton",
                            "factoryResetButton", "halvaneResetButton", "hostnameButton"]) {
            const button = child(name)
            view[name] = [button.text, button.enabled]
        }
        const update = findChild(window.header, "softwareUpdateButton")
        view.softwareUpdateButton = [update.text, update.enabled]
        return view
    }

    readonly property var idleView: ({
        rebootButton: ["Reboot", true], shutdownButton: ["Shutdown", true],
        networkResetButton: ["Network Reset", true], factoryResetButton: ["Factory Reset", true],
        halvaneResetButton: ["🎥 Halvane Reset", true], hostnameButton: ["Modify", true],
        softwareUpdateButton: ["📱 Software Updater", true],
    })

    // The first device's slow reboot, rename and network reset leave the
    // second device's page live and labelled as its own; the second's rename
    // runs meanwhile; the first's results end its own flags and show nothing
    // on the second's page.
    function test_oneDevicesRunsLeaveAnothersPage() {
        for (const path of ["/api/system/reboot", "/api/info/hostname/renamed-first",
                            "/api/system/network_reset"])
            first.setFault(path, "delay", slowMs, 1)
        show(first)
        press("rebootButton")
        confirm("rebootConfirmDialog")
        rename(first, "renamed-first")
        press("networkResetButton")
        confirm("networkResetConfirmDialog")
        compare(controlsView(), {
            rebootButton: ["Rebooting...", false], shutdownButton: ["Shutdown", false],
            networkResetButton: ["Resetting Network...", false],
            factoryResetButton: ["Factory Reset", false],
            halvaneResetButton: ["🎥 Halvane Reset", false], hostnameButton: ["⏳", false],
            softwareUpdateButton: ["📱 Software Updater", false],
        })

        show(second)
        compare(controlsView(), idleView)
        compare(child("hostnameField").enabled, false)
        for (const name of ["messageDialog", "rebootConfirmDialog", "networkResetConfirmDialog"])
            compare(child(name).visible, false, name)

        // The second device's own rename goes through meanwhile.
        rename(second, "renamed-second")
        tryVerify(() => page.messageDialog.visible, 5000, "the second device's report")
        compare(page.messageDialog.messageText,
                "Hostname successfully updated to 'renamed-second' for device 127.0.0.82")
        press("messageDialogOkButton")
        verify(page.core.runsFor("rebootInProgress", first.address))

        // The first device's results end its flags where the page is not.
        tryVerify(() => !page.core.runsFor("rebootInProgress", first.address)
                  && !page.core.runsFor("hostnameUpdateInProgress", first.address)
                  && !page.core.runsFor("networkResetInProgress", first.address), 8000)
        Quiet.settle(testCase, manager, marker, 2)
        compare(page.messageDialog.visible, false)
        compare(controlsView(), idleView)

        show(first)
        compare(controlsView(), idleView)
    }

    // A report belongs to its device: it leaves with it and comes back, until
    // it is closed there.
    function test_reportStaysWithItsDevice() {
        show(first)
        page.showResult(false, "The first device's report")
        const card = page.messageDialog
        verify(card.visible)

        show(second)
        compare(card.visible, false)
        page.showResult(true, "The second device's report")
        compare(card.messageText, "The second device's report")
        press("messageDialogOkButton")

        show(first)
        verify(card.visible)
        compare(card.messageText, "The first device's report")
        compare(card.isSuccess, false)
        press("messageDialogOkButton")
        show(second)
        show(first)
        compare(card.visible, false)
    }

    // A delta update that reaches 100 % while its page is hidden still asks
    // its device for the final state, and the page shows the end when it
    // shows that device again, not on another device's page.
    function test_deltaEndsWhileHidden_data() {
        return [
            { tag: "waits for its restart, page hidden", pending: true, away: "hidden",
              card: "deltaRebootDialog" },
            { tag: "completed, page hidden", pending: false, away: "hidden",
              card: "messageDialog", report: "Update completed successfully!" },
            { tag: "waits for its restart, page on another device", pending: true,
              away: "other", card: "deltaRebootDialog" },
            { tag: "completed, page on another device", pending: false, away: "other",
              card: "messageDialog", report: "Update completed successfully!" },
        ]
    }

    function test_deltaEndsWhileHidden(data) {
        first.setValue("progress_script", [40])
        first.setValue("pending_reboot", data.pending)
        first.setValue("delta_state", "completed")
        show(first)
        page.deltaMetadata = { available: true, target_version: "2.5.0" }
        child("deltaUpdateDialog").visible = true
        press("installButton", child("deltaUpdateDialog"))
        tryCompare(page, "deltaUpdateProgress", 40, 5000)

        if (data.away === "hidden")
            leave()
        else
            show(second)
        first.setValue("progress_script", [100])
        tryVerify(() => first.requestCount("/api/software/delta/status") === 1, 5000,
                  "the final state asked for while hidden")
        tryVerify(() => !page.core.runsFor("deltaUpdateInProgress", first.address), 5000)
        Quiet.settle(testCase, manager, marker, 2)
        for (const name of ["deltaRebootDialog", "messageDialog", "deltaProgressDialog"])
            compare(child(name).visible, false, name)

        show(second)
        for (const name of ["deltaRebootDialog", "messageDialog"])
            compare(child(name).visible, false, name)

        show(first)
        const card = child(data.card)
        verify(card.visible)
        if (data.report)
            compare(page.messageDialog.messageText, data.report)
        compare(first.requestCount("/api/software/delta/status"), 1)
        if (data.pending) {
            // The restart goes to the device that waits for it.
            press("restartButton", card)
            tryVerify(() => first.requestCount("/api/system/reboot") === 1, 5000)
            compare(second.requestCount("/api/system/reboot"), 0)
            tryVerify(() => !page.rebootInProgress, 5000)
        }
    }

    // Every operation of the page whose outcome arrives while the page shows
    // Home or another device: the outcome waits for its device's page, and
    // only there. Each is started as its control starts it (the flag, then
    // the call), and its answer is held until the page has left.
    function test_outcomeWaitsForItsDevice_data() {
        const rows = [
            { op: "reboot", flag: "rebootInProgress", path: "/api/system/reboot" },
            { op: "shutdown", flag: "shutdownInProgress", path: "/api/system/shutdown" },
            { op: "networkReset", flag: "networkResetInProgress",
              path: "/api/system/network_reset" },
            { op: "factoryReset", flag: "factoryResetInProgress",
              path: "/api/system/factory_reset" },
            { op: "updateDeviceHostname", args: ["dome"], flag: "hostnameUpdateInProgress",
              path: "/api/info/hostname/dome" },
            { op: "updateHotspotInterface", args: [false], flag: "hotspotUpdateInProgress",
              path: "/api/system/hotspot_interface/wlan1" },
            { op: "activateDirectEthernet", flag: "ethernetActivationInProgress",
              path: "/api/system/activate_direct_ethernet" },
            { op: "deactivateDirectEthernet", flag: "ethernetDeactivationInProgress",
              path: "/api/system/deactivate_direct_ethernet" },
            { op: "updatePicturesDirectory", args: ["/media/vexaro/USB"],
              flag: "picturesDirectoryUpdateInProgress", path: "/api/info/pictures" },
            { op: "stopRemoteSupport", flag: "remoteSupportInProgress", path: "/api/service" },
            { op: "checkForSoftwareUpdates", flag: "softwareUpdateCheckInProgress",
              path: "/api/software/upgradable", method: "GET" },
        ]
        // The rollback dialog asks for its restart without the page's flag.
        const table = [{ tag: "reboot asked by the rollback dialog, done, page at Home",
                         op: "reboot", path: "/api/system/reboot", success: true,
                         away: "home" }]
        for (const row of rows) {
            table.push(Object.assign({ tag: row.op + ", done, page at Home", success: true,
                                       away: "home" }, row))
            table.push(Object.assign({ tag: row.op + ", refused, page on another device",
                                       success: false, away: "other" }, row))
        }
        return table
    }

    function test_outcomeWaitsForItsDevice(data) {
        show(first)
        // The page's own readings of the device are answered before the
        // operation's request is held.
        Quiet.settle(testCase, manager, marker, 2)
        first.clearRequests()
        first.setValue("rustdeskActive", true)
        if (!data.success) {
            // Answers stay refused until cleanup() starts the device afresh.
            routesChanged = true
            first.setReply(8624, data.method || "POST", data.path, 200,
                           { result: false, message: "The device said no" })
        }
        first.setFault(data.path, "hold", 0, 1)
        if (data.flag)
            verify(page.core.beginOperation(data.flag))
        manager[data.op].apply(manager, [rowOf(first)].concat(data.args || []))
        tryVerify(() => first.requestCount(data.path) === 1, 5000, "asked")

        if (data.away === "home")
            leave()
        else
            show(second)
        first.releaseHeld()
        tryVerify(() => page.messageDialog.kept[first.address] !== undefined, 8000,
                  "kept for its device")
        if (data.flag)
            verify(!page.core.runsFor(data.flag, first.address), "ended")
        compare(page.messageDialog.visible, false, "not on this page")

        show(second)
        compare(page.messageDialog.visible, false, "not on another device's page")
        show(first)
        verify(page.messageDialog.visible, "the outcome on its device's page")
        compare(page.messageDialog.isSuccess, data.success)
        verify(page.messageDialog.messageText !== "")
    }

    // A reboot of a row that names no device reports no address: no page
    // shows its word, not even the one turned to next.
    function test_rebootOfNoDeviceShowsNothing() {
        leave()
        manager.reboot(-1)
        show(first)
        compare(page.messageDialog.visible, false)
    }

    // ── One device's values on its own page ──

    // What the page shows of the values it reads from its device.
    function shownValues() {
        const text = name => child(name).text
        const checked = name => child(name).checked
        return {
            remote: [checked("remoteSupportSwitch"),
                     child("remoteIdContainer").visible ? text("remoteIdText") : ""],
            channel: [text("stableReleaseRadio"), checked("stableReleaseRadio"),
                      text("betaReleaseRadio"), checked("betaReleaseRadio"),
                      findChild(window.header, "channelDetail").text],
            folder: [text("picturesDirectoryEditField"), checked("externalPicturesRadio")],
            hotspot: [child("hotspotRow").visible, checked("externalWifiRadio")],
            ethernet: [child("addressField", child("ethernetRow")).text,
                       checked("ethernetDirectRadio")],
        }
    }

    // What the page shows of a device that has not answered yet.
    readonly property var unreadValues: ({
        remote: [false, ""],
        channel: ["Stable", true, "Beta", false, "Channel: Stable"],
        folder: ["/home/vexaro/Pictures", false],
        hotspot: [false, false],
        ethernet: ["", false],
    })

    function sameValues(expected) {
        return JSON.stringify(shownValues()) === JSON.stringify(expected)
    }

    function compareValues(expected, message) {
        compare(JSON.stringify(shownValues()), JSON.stringify(expected), message)
    }

    // The device manager's readings that the page shows, from now on:
    // has(address) once every one has come for that device.
    function watchReadings() {
        const names = ["networkInterfacesReceived", "hotspotInterfaceReceived",
                       "picturesDirectoryReceived", "releaseTypeReceived",
                       "remoteSupportStatusReceived"]
        const seen = {}
        const handlers = names.map(name => [name, address => { seen[address + " " + name] = true }])
        for (const [name, handler] of handlers)
            manager[name].connect(handler)
        return {
            has: address => names.every(name => seen[address + " " + name] === true),
            stop: () => handlers.forEach(([name, handler]) => manager[name].disconnect(handler)),
        }
    }

    function flatpakApp(branch, version, active) {
        return { application_id: "org.kde.kstars", branch: branch, version: version,
                 active: active }
    }

    // A's values, then B's page while B's answers are held: B's page shows
    // none of A's, neither as it shows nor when A's late answers come, and
    // B's own once B answers.
    function test_pageShowsOnlyItsDevice() {
        // Held answers must not reach the device manager's abort.
        testSupport.setTimingScale(1)
        let readings = null
        try {
            first.setValue("rustdeskActive", true)
            first.setValue("rustdeskId", "111 222 333")
            first.setValue("picturesDirectory", "/home/vexaro/A-pictures")
            first.setValue("flatpakApps", [flatpakApp("stable", "3.6.9", false),
                                           flatpakApp("master", "3.7.0", true)])
            first.setValue("interfaces", [{ interface: "eth0", ip: first.address },
                                          { interface: "wlan1", ip: "10.0.0.9" }])
            first.setValue("directEthernet", true)
            first.setValue("hotspotInterface", "wlan1")
            second.setValue("rustdeskActive", true)
            second.setValue("rustdeskId", "444 555 666")
            second.setValue("picturesDirectory", "/home/vexaro/B-pictures")
            second.setValue("flatpakApps", [flatpakApp("stable", "3.6.1", true)])
            second.setValue("interfaces", [{ interface: "eth0", ip: second.address },
                                           { interface: "wlan1", ip: "10.0.0.8" }])
            const firstValues = {
                remote: [true, "111 222 333"],
                channel: ["Stable v3.6.9", false, "Beta v3.7.0", true, "Channel: Beta"],
                folder: ["/home/vexaro/A-pictures", false],
                hotspot: [true, true],
                ethernet: [first.address, true],
            }
            const secondValues = {
                remote: [true, "444 555 666"],
                channel: ["Stable v3.6.1", true, "Beta", false, "Channel: Stable"],
                folder: ["/home/vexaro/B-pictures", false],
                hotspot: [true, false],
                ethernet: [second.address, false],
            }

            show(first)
            tryVerify(() => sameValues(firstValues), 8000, "the first device's values")
            compareValues(firstValues)

            // A is asked again and answers late; B's answers wait.
            for (const fake of [first, second])
                fake.setFault("*", "hold")
            first.clearRequests()
            show(first)
            tryVerify(() => ["/api/info/pictures", "/api/flatpak/app", "/api/service/isactive",
                             "/api/info/all_interfaces", "/api/system/hotspot_interface"]
                      .every(path => first.requestCount(path) > 0), 8000, "A asked again")
            show(second)
            compareValues(unreadValues, "as B's page shows")

            readings = watchReadings()
            first.clearFaults()
            first.releaseHeld()
            tryVerify(() => readings.has(first.address), 8000, "A's late answers")
            compareValues(unreadValues, "A's late answers on B's page")

            second.clearFaults()
            second.releaseHeld()
            tryVerify(() => readings.has(second.address), 8000, "B's answers")
            tryVerify(() => sameValues(secondValues), 5000, "the second device's values")
            compareValues(secondValues)
        } finally {
            if (readings)
                readings.stop()
            for (const fake of [first, second])
                fake.reset()
        }
    }

    // An edit of the pictures folder left open goes on on the next device's
    // page: its cancel does not put the first device's folder there.
    function test_openFolderEditOnAnotherDevice() {
        const field = child("picturesDirectoryEditField")
        first.setValue("picturesDirectory", "/home/vexaro/A-pictures")
        try {
            show(first)
            tryCompare(field, "text", "/home/vexaro/A-pictures", 5000)
            press("picturesDirectoryMainButton")
            verify(page.picturesDirectoryEditing)

            show(second)
            compare(field.text, "/home/vexaro/Pictures")
            verify(page.picturesDirectoryEditing)
            press("picturesDirectoryCancelButton")
            compare(page.picturesDirectoryEditing, false)
            compare(field.text, "/home/vexaro/Pictures")
        } finally {
            first.reset()
        }
    }

    // ── A download on its own device's gallery ──

    function openGallery() {
        press("imagesButton")
        const gallery = child("imagesViewerLoader").item
        verify(gallery)
        tryCompare(gallery, "isLoading", false, 5000)
        return gallery
    }

    // What a gallery shows of a download.
    function downloadShown(gallery) {
        return [child("statusLine", gallery).visible ? gallery.downloadStatus : "",
                child("progressRow", gallery).visible]
    }

    // The first device's download runs, held by the device, while the
    // second device's gallery is open: that gallery shows nothing of it and
    // still refuses a download of its own; the first device's gallery,
    // opened again, shows the run's end.
    function test_downloadShowsOnItsDevicesGallery() {
        // The held files must not reach the downloader's stall bound.
        testSupport.setTimingScale(1)
        const names = [1, 2, 3].map(n => "M42_Light_00" + n + ".fits")
        const uuid = (device, n) => device.number + "-uuid-" + n
        const record = (device, n) => ({ metadata: { uuid: uuid(device, n), filename: names[n - 1],
                                                     filesize: 1024 } })
        const raw = n => "/images/" + uuid(first, n) + "/raw"
        const downloader = page.activeImageDownloader
        const folder = downloader.downloadDirectory
        const reports = []
        const report = current => reports.push(current)
        downloader.downloadProgress.connect(report)
        try {
            downloader.downloadDirectory = folder + "/two-devices"
            first.setValue("images", [1, 2, 3].map(n => record(first, n)))
            second.setValue("images", [record(second, 1)])
            for (const n of [2, 3])
                first.setFault(raw(n), "hold")
            show(first)
            let gallery = openGallery()
            gallery.selectAll()
            press("downloadSelectedButton", gallery)
            tryVerify(() => first.requestCount(raw(2)) === 1, 5000, "the second file asked for")
            compare(downloadShown(gallery), ["Downloading " + names[1] + " (2/3)", true])

            show(second)
            gallery = openGallery()
            verify(downloader.isDownloading)
            compare(downloadShown(gallery), ["", false])
            // The run reports while this gallery is open.
            first.releaseHeld()
            tryVerify(() => reports.indexOf(3) >= 0, 8000, "the third file's report")
            compare(downloadShown(gallery), ["", false])
            compare(gallery.downloadProgress, 0)
            gallery.selectAll()
            press("downloadSelectedButton", gallery)
            compare(downloadShown(gallery), ["✗ A download is already running", false])

            show(first)
            gallery = openGallery()
            tryVerify(() => first.requestCount(raw(3)) === 1, 5000, "the third file asked for")
            first.releaseHeld()
            tryCompare(downloader, "isDownloading", false, 8000)
            compare(downloadShown(gallery), ["✓ Successfully downloaded 3 image(s) to:\n"
                                             + downloader.downloadDirectory, false])
        } finally {
            downloader.downloadProgress.disconnect(report)
            downloader.cancelDownload()
            tryCompare(downloader, "isDownloading", false, 5000)
            downloader.downloadDirectory = folder
            for (const fake of [first, second])
                fake.reset()
        }
    }
}
