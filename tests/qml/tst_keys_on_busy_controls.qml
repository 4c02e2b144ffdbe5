import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Drawn.js" as Drawn
import "Reach.js" as Reach
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled
import "TimerClock.js" as TimerClock

// A key acts only on the control the user put the keys on: in the main
// window at 1200 x 800, against the real device manager and a fake device,
// every control that disables itself while its operation runs is pressed by
// Space (Return in a field) twice, the second press once the control has
// disabled itself, and held for ten repeats. The device receives the first
// control's request only, the page stays, the keys are drawn throughout, and
// once the operation ends they are on the control again.
TestCase {
    id: testCase
    name: "KeysOnBusyControls"
    when: windowShown

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    FakeDeviceHost { id: device; address: "127.0.0.141"; number: 141 }
    // Added through the add dialog.
    FakeDeviceHost { id: newcomer; address: "127.0.0.142"; number: 142 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    // Where the keys go for a moment, to see a place without them.
    Component {
        id: sinkComponent
        Item {}
    }

    property var manager: null
    property var sink: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null
    readonly property var stableFirst: [
        { application_id: "org.kde.kstars", branch: "stable", version: "3.6.9", active: true },
        { application_id: "org.kde.kstars", branch: "master", version: "3.7.0", active: false }]

    readonly property var interfaces: [{ interface: "eth0", ip: device.address },
                                       { interface: "wlan1", ip: "192.168.4.1" }]

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        testSupport.useOwnFolders()
        device.setValue("interfaces", interfaces)
        device.setValue("flatpakApps", stableFirst)
        const pictures = []
        for (let n = 1; n <= 6; ++n) {
            pictures.push({ metadata: { uuid: "busy-" + n, filename: "M42_" + n + ".fits",
                                        filter: "Ha", exptime: 30, filesize: 1024 * n } })
        }
        device.setValue("images", pictures)
        verify(device.start())
        verify(newcomer.start())
        manager = managerComponent.createObject(testCase)
        manager.addManualDevice(device.address)
        tryCompare(manager, "deviceCount", 1, waitBound)
        manager.stopDiscovery()
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager,
                                                    width: 1200, height: 800 })
        tryVerify(() => window.visible && window.settingsPage !== null, waitBound)
        sink = sinkComponent.createObject(window.contentItem)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
        testSupport.restoreFolders()
        testSupport.setTimingScale(1)
    }

    function cleanup() {
        for (const fake of [device, newcomer]) {
            fake.clearFaults()
            fake.releaseHeld()
        }
        // The released answers end their operations; each outcome is kept
        // for its device and would greet the next test on its page.
        const core = page.core
        tryVerify(() => core.operationFlags.every(flag => core.runningAddresses(flag).length === 0),
                  waitBound, "every operation ended")
        page.messageDialog.kept = ({})
        page.messageDialog.close()
        device.setValue("interfaces", interfaces)
        if (manager.deviceCount > 1) {
            manager.removeDevice(1)
            tryCompare(manager, "deviceCount", 1)
        }
        for (const name of ["imagesViewerLoader", "videosViewerLoader"]) {
            const loader = findChild(page, name)
            if (loader && loader.active)
                loader.item.closed()
        }
        window.showSettings = false
        window.selectedDeviceIndex = -1
    }

    function child(name, parent) {
        const found = findChild(parent || page, name) || findChild(window.header, name)
        verify(found, name)
        return found
    }

    function focused() {
        return window.activeFocusItem
    }

    function press(key) {
        Settled.keyClick(testCase, key)
    }

    function typeText(text) {
        for (const character of text)
            press(character)
    }

    function showSettings() {
        window.selectedDeviceIndex = 0
        window.showSettings = true
        tryVerify(() => page.visible && page.networkInterfacesLoaded && page.hasWifiDongle
                  && page.betaVersion !== "", waitBound, "the page read the device")
        RoundTrip.through(testCase, device, 100)
    }

    function openViewer(button, loaderName) {
        showSettings()
        child(button).forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const loader = child(loaderName)
        tryVerify(() => loader.item && !loader.item.isLoading, waitBound, "the page loaded")
        return loader.item
    }

    function gallery() {
        return openViewer("imagesButton", "imagesViewerLoader")
    }

    // The browser lists the folder of the name the device has now (the
    // renames above).
    function videos() {
        const folders = {}
        folders["/home/" + manager.data(manager.index(0, 0), DeviceDiscovery.HostnameRole)
                + "/Videos"] = [{ name: "m42.ser", size: 4096 }, { name: "m31.ser", size: 8192 }]
        device.setValue("videoFolders", folders)
        return openViewer("videosButton", "videosViewerLoader")
    }

    // Opens an edit by its "Modify" and types a new value into its field.
    function edit(button, field, value) {
        device.setValue("picturesDirectory", "/home/vexaro/Pictures")
        // The page takes the device's name from the list as it turns to the
        // device: the list first reads the name an earlier test's rename gave.
        tryVerify(() => manager.data(manager.index(0, 0), DeviceDiscovery.HostnameRole)
                  === device.value("hostname"), waitBound, "the list has the device's name")
        showSettings()
        child(button).forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        tryVerify(() => child(field).activeFocus, waitBound, "the field has the keys")
        Settled.keyClick(testCase, Qt.Key_A, Qt.ControlModifier)
        typeText(value)
    }

    // The add dialog, opened by the keyboard, with a device's address typed;
    // its control `name`.
    function addDialog(name) {
        const add = findChild(window.contentItem, "addButton")
        add.forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Space)
        const dialog = findChild(window.contentItem, "addDeviceDialog")
        tryVerify(() => dialog.opened, waitBound, "the dialog opened")
        typeText(newcomer.address)
        return findChild(dialog, name)
    }

    // Whether the user sees where the keys are: a control's own focus
    // frame, the keeper's ring over the place they wait on, or a card that
    // has them itself (one that reports work no key ends).
    function keysShow() {
        const item = focused()
        return item !== null && (ItemTree.drawsKeys(item) || ItemTree.placeOf(item) !== item
                                 || item === cardWithKeys())
    }

    // Whether the window draws where the keys are.
    function verifyDrawn(what) {
        if (focused() !== cardWithKeys())
            Drawn.verify(testCase, window, sink, Qt.TabFocusReason, what)
    }

    // The card that has the keys, or null.
    function cardWithKeys() {
        for (let above = focused(); above; above = above.parent) {
            if (above.objectName.endsWith("Dialog") && above.visible)
                return above
        }
        return null
    }

    // The requests the test looks at: what changes the device, and the
    // reading each row names.
    function sent(fake, counted) {
        return RoundTrip.requests(fake).filter(request => request.method !== "GET"
                                                 || counted.indexOf(request.path) >= 0)
                .map(request => request.method + " " + request.path)
    }

    // Each control: how the page shows it and the keys come to it, the key
    // that presses it, the request it sends (held by the device until the
    // test lets it go), and what the page shows while its operation runs.
    function controls() {
        const settings = (name, prepare) => ({
            open: () => {
                if (prepare)
                    prepare()
                showSettings()
                return child(name)
            },
        })
        const viewer = (open, name) => ({ open: () => findChild(open(), name) })
        return [
            Object.assign(settings("betaReleaseRadio",
                                   () => device.setValue("flatpakApps", stableFirst)), {
                tag: "Beta", hold: "/api/flatpak/default", sends: ["PUT /api/flatpak/default"],
            }),
            Object.assign(settings("stableReleaseRadio", () => device.setValue("flatpakApps", [
                Object.assign({}, stableFirst[0], { active: false }),
                Object.assign({}, stableFirst[1], { active: true })])), {
                tag: "Stable", hold: "/api/flatpak/default", sends: ["PUT /api/flatpak/default"],
            }),
            Object.assign(settings("remoteSupportSwitch", () => {
                device.setValue("rustdeskActive", true)
                device.setValue("rustdeskEnabled", true)
            }), {
                tag: "Remote Support", hold: "/api/service", sends: ["POST /api/service"],
            }),
            Object.assign(settings("externalWifiRadio",
                                   () => device.setValue("hotspotInterface", "wlan0")), {
                tag: "External WiFi", hold: "/api/system/hotspot_interface/wlan1",
                sends: ["POST /api/system/hotspot_interface/wlan1"],
            }),
            {
                tag: "pictures Save",
                open: () => {
                    edit("picturesDirectoryMainButton", "picturesDirectoryEditField",
                         "/home/vexaro/Frames")
                    return child("picturesDirectoryMainButton")
                },
                hold: "/api/info/pictures", sends: ["POST /api/info/pictures"],
            },
            {
                tag: "pictures Return", key: Qt.Key_Return,
                back: () => child("picturesDirectoryMainButton"),
                open: () => {
                    edit("picturesDirectoryMainButton", "picturesDirectoryEditField",
                         "/home/vexaro/Flats")
                    return child("picturesDirectoryEditField")
                },
                hold: "/api/info/pictures", sends: ["POST /api/info/pictures"],
            },
            {
                tag: "pictures Set",
                open: () => {
                    device.setValue("picturesDirectory", "/home/vexaro/Pictures")
                    showSettings()
                    page.updatePicturesDirectoryMode(false)
                    const set = child("picturesDirectorySetButton")
                    tryVerify(() => set.enabled, waitBound, "a storage device to set")
                    return set
                },
                hold: "/api/info/pictures", sends: ["POST /api/info/pictures"],
            },
            {
                tag: "host name Save",
                open: () => {
                    edit("hostnameButton", "hostnameField", "east-dome")
                    return child("hostnameButton")
                },
                hold: "/api/info/hostname/east-dome", sends: ["POST /api/info/hostname/east-dome"],
            },
            {
                tag: "host name Return", key: Qt.Key_Return, back: () => child("hostnameButton"),
                open: () => {
                    edit("hostnameButton", "hostnameField", "west-dome")
                    return child("hostnameField")
                },
                hold: "/api/info/hostname/west-dome", sends: ["POST /api/info/hostname/west-dome"],
            },
            Object.assign(settings("ethernetAutoRadio", () => device.setValue("interfaces", [
                { interface: "eth0", ip: "192.168.100.1" }, interfaces[1]])), {
                tag: "Auto", hold: "/api/system/deactivate_direct_ethernet",
                sends: ["POST /api/system/deactivate_direct_ethernet"],
            }),
            {
                tag: "Reset Network, confirmed", back: () => child("networkResetButton"),
                busy: () => page.networkResetInProgress,
                open: () => {
                    showSettings()
                    child("networkResetButton").forceActiveFocus(Qt.TabFocusReason)
                    press(Qt.Key_Space)
                    const card = child("networkResetConfirmDialog")
                    tryVerify(() => card.visible, waitBound, "the card shows")
                    return child("confirmButton", card)
                },
                hold: "/api/system/network_reset", sends: ["POST /api/system/network_reset"],
            },
            Object.assign(settings("softwareUpdateButton"), {
                tag: "Software Updater", hold: "/api/software/upgradable",
                sends: ["GET /api/software/upgradable"],
            }),
            // The controls that ask first: the card has the keys, at its
            // choice that changes nothing, and the second press is that
            // choice's.
            Object.assign(settings("ethernetDirectRadio"), {
                tag: "Direct", card: "ethernetActivateConfirmDialog", sends: [],
            }),
            Object.assign(settings("networkResetButton"), {
                tag: "Reset Network", card: "networkResetConfirmDialog", sends: [],
            }),
            Object.assign(settings("factoryResetButton"), {
                tag: "Factory Reset", card: "factoryResetConfirmDialog", sends: [],
            }),
            Object.assign(settings("halvaneResetButton"), {
                tag: "Halvane Reset", card: "halvaneResetConfirmDialog", sends: [],
            }),
            Object.assign(settings("rebootButton"), {
                tag: "Reboot", card: "rebootConfirmDialog", sends: [],
            }),
            Object.assign(settings("shutdownButton"), {
                tag: "Shutdown", card: "shutdownConfirmDialog", sends: [],
            }),
            {
                tag: "Add Device", device: newcomer, hold: "/api/info/hostname",
                sends: ["GET /api/info/hostname"], back: () => findChild(window.contentItem, "addButton"),
                open: () => addDialog("addButton"),
            },
            {
                tag: "Add Device by Return", device: newcomer, hold: "/api/info/hostname",
                key: Qt.Key_Return, sends: ["GET /api/info/hostname"],
                back: () => findChild(window.contentItem, "addButton"),
                open: () => addDialog("ipInput"),
            },
            Object.assign(viewer(() => {
                const page = gallery()
                page.selectAll()
                return page
            }, "downloadSelectedButton"), {
                tag: "gallery download", hold: "/images/busy-1/raw",
                sends: ["GET /images/busy-1/raw"],
            }),
            Object.assign(viewer(() => {
                const page = gallery()
                page.selectAll()
                return page
            }, "deleteSelectedButton"), {
                tag: "gallery delete", card: "confirmDeleteDialog", sends: [],
            }),
            Object.assign(viewer(gallery, "refreshButton"), {
                tag: "gallery Refresh", hold: "/images", sends: ["GET /images"],
            }),
            Object.assign(viewer(() => {
                const page = gallery()
                page.selectAll()
                return page
            }, "clearSelectionButton"), {
                tag: "gallery clear", sends: [], enable: page => page.selectAll(),
            }),
            Object.assign(viewer(videos, "refreshButton"), {
                tag: "videos Refresh", hold: "/api/info/directory",
                sends: ["POST /api/info/directoryfolders", "POST /api/info/directory"],
            }),
            Object.assign(viewer(() => {
                const page = videos()
                page.selectAll()
                return page
            }, "deselectAllButton"), {
                tag: "videos deselect", sends: [], enable: page => page.selectAll(),
            }),
            Object.assign(viewer(() => {
                const page = videos()
                page.selectAll()
                return page
            }, "deleteSelectedButton"), {
                tag: "videos delete", card: "confirmDeleteDialog", sends: [],
            }),
        ]
    }

    function test_busyControl_data() {
        const rows = []
        for (const held of [false, true]) {
            for (const control of controls())
                rows.push(Object.assign({}, control, { tag: control.tag + (held ? ", held" : ", twice"),
                                                       held: held }))
        }
        return rows
    }

    function test_busyControl(data) {
        const control = data.open()
        verify(control && control.enabled, data.tag + " is enabled")
        let viewerPage = null
        for (let above = control; above; above = above.parent) {
            if (above.closed !== undefined && above !== page)
                viewerPage = above
        }
        control.forceActiveFocus(Qt.TabFocusReason)
        const key = data.key || Qt.Key_Space
        const text = key === Qt.Key_Space ? " " : "\r"
        const fake = data.device || device
        if (data.hold)
            verify(fake.setFault(data.hold, "hold", 0, 1))
        fake.clearRequests()
        // A control that opens a card first: the card has the keys, at its
        // choice that changes nothing.
        const card = data.card ? child(data.card, viewerPage) : null
        const busy = data.busy || (() => card ? card.visible : !control.enabled)
        // A held key opens the card once: its repeats do not go on to the
        // card's own buttons.
        let opened = 0
        const countOpening = () => { if (card.visible) ++opened }
        if (card)
            card.visibleChanged.connect(countOpening)
        if (data.held) {
            Settled.keyPress(testCase, key)
            for (let i = 0; i < 10; ++i) {
                const mark = TimerClock.mark(testCase, 30)
                tryVerify(() => mark.fired, waitBound)
                mark.destroy()
                testSupport.keyRepeat(key, text)
                verify(keysShow(), "repeat " + (i + 1) + ": the keys show, on "
                       + Reach.describe(focused()))
            }
            Settled.keyRelease(testCase, key)
        } else {
            press(key)
            tryVerify(busy, waitBound, "the operation runs")
            verify(keysShow(), "the keys show, on " + Reach.describe(focused()))
            press(key)
        }
        if (card) {
            card.visibleChanged.disconnect(countOpening)
            compare(opened, 1, "the card opened once")
        }
        tryVerify(() => card ? card.visible === data.held : busy(), waitBound,
                  card ? "the card shows while the key is held, and the second press closes it"
                       : "the operation runs")
        verifyDrawn(data.tag + " after the presses")
        RoundTrip.through(testCase, fake, 100)
        compare(sent(fake, data.sends.map(request => request.split(" ")[1])), data.sends,
                "only the control's request")
        if (Reach.within(control, page) || viewerPage)
            verify(window.showSettings && page.visible, "the settings page stays")
        if (viewerPage)
            verify(viewerPage.visible, "the page stays")

        // The operation ends; one that reports its end on a card gives the
        // keys back as the card closes.
        fake.releaseHeld()
        if (data.enable)
            data.enable(viewerPage)
        const back = data.back ? data.back() : control
        // The device's answer is read on a worker thread: a card that shows
        // while the operation runs may still hold the keys after an Escape,
        // until the answer reaches the page and the next card or the control
        // takes them.
        let escaped = null
        for (let round = 0; round < 3 && focused() !== back; ++round) {
            tryVerify(() => focused() === back
                      || (cardWithKeys() !== null && cardWithKeys() !== escaped), waitBound,
                      "the keys are on " + back.objectName + " again, or on a card")
            escaped = cardWithKeys()
            if (escaped !== null)
                press(Qt.Key_Escape)
        }
        compare(focused(), back, "the keys are on " + back.objectName + " again")
        verifyDrawn(data.tag + " after it ran")
    }
}
