import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Reach.js" as Reach
import "Settled.js" as Settled

// No control lies under another, at any window size from 700 x 480 up: in
// the main window with the real device manager and fake devices, Tab is
// taken round each page the window shows (the device table, the settings
// page with every family, the gallery, the video browser, the rollback
// dialog, the add-device dialog), letting each page's scrolling body follow
// the keys as it does; every stop is whole inside every item that clips it
// and inside the window, and is what the window draws, and what a click
// reaches, at its centre.
TestCase {
    id: testCase
    name: "ControlsOnTop"
    when: windowShown

    // How long a stop that is not whole yet is looked at again: far above
    // the time a fade takes, on a busy machine too, and short enough that a
    // chain of stops that never become whole still ends in a report.
    readonly property int fadeBound: 10000

    // Remote support on with its ID, a Wi-Fi dongle, short texts: the
    // channels and remote support side by side take the most room.
    FakeDeviceHost { id: plain; address: "127.0.0.131"; number: 131 }
    // Long texts everywhere, the pictures under the home folder.
    FakeDeviceHost { id: lengthy; address: "127.0.0.132"; number: 132 }
    // Long texts, the pictures on a mounted disk.
    FakeDeviceHost { id: external; address: "127.0.0.133"; number: 133 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null

    readonly property string longHostname: "observatory-" + "north-dome-".repeat(3)
                                           + "mount-camera-04"
    readonly property string longVersion: "3.6.9-nightly+" + "build.20250401.".repeat(9)
    readonly property string longFolder: "Pictures/" + "Andromeda_Deep_Sky_Survey/".repeat(5)
    readonly property string mount: "/media/vexaro/" + "Expedition_Disk_".repeat(5)

    function fill(device, longTexts) {
        const version = longTexts ? longVersion : "3.6.9"
        device.setValue("interfaces", [
            { interface: "eth0", ip: device.address },
            { interface: "wlan0", ip: longTexts ? "2001:0db8:85a3:0000:0000:8a2e:0370:7334"
                                                : "10.42.0.1" },
            { interface: "wlan1", ip: longTexts ? "fd12:3456:789a:0001:0000:0000:0000:0001"
                                                : "192.168.4.1" }])
        device.setValue("flatpakApps", [
            { application_id: "org.kde.kstars", branch: "stable", version: version,
              active: true },
            { application_id: "org.kde.kstars", branch: "master", version: version,
              active: false }])
        device.setValue("rustdeskActive", true)
        device.setValue("rustdeskId", longTexts ? "1 234 567 890 123" : "1234567890")
        if (!longTexts)
            return
        const hostname = longHostname + "-" + device.number
        device.setValue("hostname", hostname)
        device.setValue("model", "Vexaro S1 " + "Observatory Edition ".repeat(4))
        device.setValue("version", longVersion)
        device.setValue("picturesDirectory", "/home/vexaro/" + longFolder)
        const pictures = []
        for (let n = 1; n <= 12; ++n) {
            pictures.push({ metadata: {
                uuid: "top-" + n, filter: "Ha", exptime: 30, filesize: 1024 * n,
                filename: "M31_" + n + "_" + "Andromeda_Galaxy_".repeat(6) + ".fits" } })
        }
        device.setValue("images", pictures)
        const videos = {}
        videos["/home/" + hostname + "/Videos"] = Array.from({ length: 30 }, (_, i) => ({
            name: "capture_" + i + "_" + "jupiter_great_red_spot_".repeat(4) + ".ser",
            size: 1024 * (i + 1) }))
        device.setValue("videoFolders", videos)
        device.setValue("active_version", "2.1.0")
        device.setValue("subvolumes", ["@system-" + longVersion, "@system-2.0.0",
                                       "@system-1.9.0"])
    }

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        fill(plain, false)
        fill(lengthy, true)
        fill(external, true)
        external.setValue("picturesDirectory", mount + "/" + longFolder)
        external.setValue("storage", [["/dev/sda1", mount]])
        manager = managerComponent.createObject(testCase)
        for (const fake of [plain, lengthy, external]) {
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

    function cleanup() {
        // As its "Cancel" does, which empties its field.
        const dialog = findChild(window, "addDeviceDialog")
        if (dialog.visible)
            dialog.reject()
        tryCompare(dialog, "visible", false)
        window.showSettings = false
        window.selectedDeviceIndex = -1
        page.hostnameEditing = false
        page.picturesDirectoryEditing = false
    }

    function child(name, parent) {
        const found = findChild(parent || page, name)
        verify(found, name)
        return found
    }

    function root() {
        let item = window.contentItem
        while (item.parent)
            item = item.parent
        return item
    }

    function focused() {
        return window.activeFocusItem
    }

    function resize(width, height) {
        window.width = width
        window.height = height
        tryVerify(() => root().width === width && root().height === height, 5000,
                  "the window at " + width + " x " + height)
    }

    function rowOf(device) {
        for (let row = 0; row < manager.deviceCount; ++row) {
            if (manager.data(manager.index(row, 0), DeviceDiscovery.IpAddressRole)
                    === device.address)
                return row
        }
        return -1
    }

    // The page of `device`, once everything its showing asks has come back,
    // at `width` x `height`: opened at that size when `direct`, else opened
    // on a wide screen and then made that size, as a user drags the
    // window's edge, where the page has laid itself out at the wider size
    // first, its release channel beside remote support in either font.
    function showSettings(device, width, height, direct) {
        resize(direct ? width : 1600, direct ? height : 1000)
        window.selectedDeviceIndex = rowOf(device)
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded && page.hasWifiDongle
                  && page.remoteSupportId !== "" && page.betaVersion !== ""
                  && page.picturesDirectory !== ""
                  && (page.picturesDirectoryModeInternal || page.externalStorageLoaded),
                  5000, "the page read " + device.address)
        Settled.layouts(testCase, page)
        if (!direct && device === plain) {
            const release = child("releaseChannelRow")
            const remote = child("remoteSupportRow")
            verify(remote.x > release.x + release.width && remote.y < release.y + release.height,
                   "remote support beside the channels on the wide screen")
        }
        resize(width, height)
        Settled.layouts(testCase, page)
    }

    // Whether `stop` is whole in every item that clips it and in the window,
    // and is what the window draws, and what a click reaches, at its centre;
    // "" when it is, else what is wrong.
    function fault(stop) {
        Settled.layouts(testCase, stop)
        const slack = 0.5
        const outside = (box, width, height) => box.x < -slack || box.y < -slack
                                                || box.x + box.width > width + slack
                                                || box.y + box.height > height + slack
        const top = root()
        for (let above = stop.parent; above && above !== top; above = above.parent) {
            const box = stop.mapToItem(above, 0, 0, stop.width, stop.height)
            if (above.clip && outside(box, above.width, above.height))
                return "cut by " + Reach.describe(above) + " at " + JSON.stringify(box)
                       + " of " + above.width + " x " + above.height
        }
        const box = stop.mapToItem(top, 0, 0, stop.width, stop.height)
        if (outside(box, top.width, top.height))
            return "outside the window at " + JSON.stringify(box)
        const drawn = Layouts.drawnAt(stop, stop.width / 2, stop.height / 2)
        if (!drawn || !Reach.within(drawn, stop))
            return "under " + (drawn ? Reach.describe(drawn) + " of " + Reach.describe(drawn.parent)
                                     : "nothing drawn") + " at " + JSON.stringify(box)
        const centre = stop.mapToItem(top, stop.width / 2, stop.height / 2)
        const receiver = Reach.receiverAt(top, centre.x, centre.y)
        // The I-beam area of a text box focuses its input and lets the
        // press through to it.
        const textBox = receiver && receiver.parent === stop.parent
                        && receiver.cursorShape === Qt.IBeamCursor
        if (Reach.takesClicks(stop) && !textBox && !(receiver && Reach.within(receiver, stop)))
            return "a click at its centre reaches "
                   + (receiver ? Reach.describe(receiver) : "nothing")
        return ""
    }

    // Tab from `start` round the chain back to it, or, without `start`, from
    // the stop Tab goes to first; every stop is checked. The names of the
    // stops, in order.
    function walk(start, what) {
        if (start)
            start.forceActiveFocus(Qt.TabFocusReason)
        else
            Settled.keyClick(testCase, Qt.Key_Tab)
        start = focused()
        // A list's rows come and go as it scrolls: the names are taken as
        // the keys reach them.
        const stops = [start]
        const names = [start.objectName]
        const faults = []
        for (;;) {
            const stop = focused()
            // What fades as the keys arrive (a text box's placeholder) goes.
            let problem = fault(stop)
            for (const since = Date.now(); problem !== "" && Date.now() - since < fadeBound;) {
                wait(20)
                problem = fault(stop)
            }
            if (problem !== "")
                faults.push(Reach.describe(stop) + " " + problem)
            Settled.keyClick(testCase, Qt.Key_Tab)
            if (focused() === start)
                break
            verify(stops.indexOf(focused()) < 0, what + ": Tab went round without "
                   + Reach.describe(start) + ", again at " + Reach.describe(focused()))
            verify(stops.length < 150, what + ": no end to the chain")
            stops.push(focused())
            names.push(focused().objectName)
        }
        compare(faults, [], what)
        return names
    }

    function sizes() {
        return [[700, 480], [800, 560], [960, 600], [1000, 600], [1100, 660], [1150, 700],
                [1190, 740], [1200, 800]]
    }

    function bySize() {
        return sizes().map(size => ({ tag: size[0] + " x " + size[1], width: size[0],
                                      height: size[1] }))
    }

    function test_deviceTable_data() {
        return bySize()
    }

    function test_deviceTable(data) {
        resize(data.width, data.height)
        // Each row shows what its device has answered.
        tryVerify(() => [plain, lengthy, external].every(
                      device => manager.data(manager.index(rowOf(device), 0),
                                             DeviceDiscovery.IsOnlineRole)
                                && manager.data(manager.index(rowOf(device), 0),
                                                DeviceDiscovery.VersionRole) !== ""),
                  5000, "every row read")
        const stops = walk(findChild(window.header, "homeThemeButton"), "device table")
        verify(stops.filter(name => name === "settingsButton").length === 3,
               "every row's Settings: " + stops)
    }

    function test_settingsPage_data() {
        const rows = []
        for (const size of sizes()) {
            for (const state of ["remote support on", "long texts, both edits open",
                                 "pictures on a disk"])
                rows.push({ tag: size[0] + " x " + size[1] + ", " + state, state: state,
                            width: size[0], height: size[1] })
        }
        return rows
    }

    function test_settingsPage(data) {
        const device = data.state === "remote support on" ? plain
                     : data.state === "pictures on a disk" ? external : lengthy
        showSettings(device, data.width, data.height)
        if (device === lengthy) {
            page.startHostnameEdit()
            page.startPicturesDirectoryEdit()
            verify(page.hostnameEditing && page.picturesDirectoryEditing)
        }
        const names = walk(findChild(window.header, "softwareUpdateButton"), data.tag)
        const expected = ["hostnameButton", "ethernetDirectRadio", "externalWifiRadio",
                          "betaReleaseRadio", "remoteSupportSwitch", "vncButton", "closeButton"]
        expected.push(device === external ? "picturesDirectorySetButton"
                                          : "picturesDirectoryMainButton")
        if (device === lengthy)
            expected.push("hostnameCancelButton", "picturesDirectoryDefaultButton")
        for (const name of expected)
            verify(names.indexOf(name) >= 0, name + " reached: " + names)
    }

    // Where the row holds both, the release channel and remote support with
    // its ID take the panel's width: the rows above lie within the panel and
    // nothing beside the panel covers them.
    function test_remoteSupportBeside_data() {
        const rows = []
        for (const width of [800, 1000, 1100, 1150]) {
            rows.push({ tag: "opened " + width + " wide", width: width, shrunk: false },
                      { tag: "made " + width + " wide", width: width, shrunk: true })
        }
        return rows
    }

    function test_remoteSupportBeside(data) {
        showSettings(plain, data.width, 700, !data.shrunk)
        verify(child("remoteIdContainer").visible, "the ID shows")
        const body = child("pageBody").contentItem
        for (const name of ["hostnameButton", "ethernetDirectRadio",
                            "picturesDirectoryMainButton"]) {
            const control = child(name)
            Reach.bringIntoView(control)
            compare(fault(control), "", name)
        }
        const panel = child("leftColumn")
        const remote = child("remoteSupportRow")
        const box = remote.mapToItem(panel, 0, 0, remote.width, remote.height)
        verify(box.x + box.width <= panel.width, "remote support within the panel: "
               + JSON.stringify(box) + " of " + panel.width)
        const edge = panel.mapToItem(body, panel.width, 0).x
        verify(edge <= body.width + 0.5, "the panel within the body: " + edge + " of "
               + body.width)
    }

    function openFromFooter(button, loader) {
        const opener = child(button)
        Reach.bringIntoView(opener)
        Settled.mouseClick(testCase, opener)
        const view = child(loader).item
        tryVerify(() => view && view.visible && !view.isLoading, 5000, loader + " loaded")
        return view
    }

    // Each page the settings page opens over itself, opened on a wide
    // screen and then made the size, with a selection.
    function test_pageOverSettings_data() {
        const pages = [
            { name: "gallery", open: () => {
                const gallery = openFromFooter("imagesButton", "imagesViewerLoader")
                tryCompare(child("imagesGrid", gallery), "count", 12, 5000)
                gallery.toggleSelection("top-2")
            } },
            { name: "video browser", open: () => {
                const browser = openFromFooter("videosButton", "videosViewerLoader")
                compare(browser.videosData.length, 30)
                browser.toggleSelection(browser.videosData[1].path)
            } },
            { name: "rollback dialog", open: () => {
                page.openRollbackDialog()
                const dialog = child("rollbackDialogLoader").item
                tryVerify(() => dialog && dialog.visible && !dialog.isLoading, 5000,
                          "versions read")
                dialog.selectedVersion = longVersion
                dialog.updateSelectedVersionDetails()
            } },
        ]
        const rows = []
        for (const shown of pages) {
            for (const size of bySize())
                rows.push(Object.assign({}, size, { tag: shown.name + ", " + size.tag,
                                                    open: shown.open }))
        }
        return rows
    }

    function test_pageOverSettings(data) {
        showSettings(lengthy, 1600, 1000, true)
        data.open()
        resize(data.width, data.height)
        walk(null, data.tag)
    }

    function test_addDeviceDialog_data() {
        return bySize()
    }

    function test_addDeviceDialog(data) {
        resize(data.width, data.height)
        Settled.mouseClick(testCase, findChild(window.contentItem, "addButton"))
        const dialog = findChild(window, "addDeviceDialog")
        tryCompare(dialog, "opened", true, 5000)
        // An address typed: "Add Device" is a stop too; it is not pressed.
        for (const key of "127.0.0.140")
            Settled.keyClick(testCase, key)
        compare(walk(null, data.tag).sort(), ["addButton", "cancelButton", "ipInput"])
    }
}
