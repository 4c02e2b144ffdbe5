import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Quiet.js" as Quiet
import "Settled.js" as Settled

// The settings page at every window size, in the main window with the real
// device manager and a fake device: at 800 × 560 and 1024 × 600, in both
// themes, every enabled control of the page and of each card is inside the
// window or a scroll brings it in, and nothing lies over it; long device
// texts neither push controls away nor grow a card past the window.
TestCase {
    id: testCase
    name: "SettingsLayout"
    when: windowShown

    FakeDeviceHost { id: device; address: "127.0.0.71"; number: 71 }
    // Listed last; no test watches it (Quiet.settle).
    FakeDeviceHost { id: marker; address: "127.0.0.78"; number: 78 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager: null
    property var window: null
    readonly property var page: window ? window.settingsPage : null

    readonly property string longHostname: "observatory-" + "x".repeat(48)
    readonly property string longVersion: "3.6.9-" + "9".repeat(160)
    readonly property string longReport: ("Error: " + "averyveryverylongwordwithoutabreak".repeat(20)
                                          + " " + "lorem ipsum ".repeat(400)).slice(0, 4100)

    function initTestCase() {
        testSupport.setTimingScale(0.2)
        manager = managerComponent.createObject(testCase)
        for (const fake of [device, marker]) {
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
        themeManager.isDarkTheme = false
        testSupport.setTimingScale(1)
    }

    function cleanup() {
        window.showSettings = false
        window.selectedDeviceIndex = -1
        page.core.perDevice = ({})
        page.messageDialog.kept = ({})
        page.messageDialog.close()
        page.hostnameEditing = false
        page.picturesDirectoryEditing = false
        page.picturesDirectoryModeInternal = true
        Quiet.settle(testCase, manager, marker, 1)
        device.reset()
    }

    function child(name, parent) {
        const found = findChild(parent || page, name)
        verify(found, name)
        return found
    }

    // The device as a hostile or just unusual one sends it: a 60-character
    // host name, a 166-character version, a Wi-Fi dongle, remote support on,
    // its pictures on a mounted disk.
    function makeDeviceLong() {
        device.setValue("hostname", longHostname)
        device.setValue("interfaces", [{ interface: "eth0", ip: device.address },
                                       { interface: "wlan0", ip: "10.42.0.1" },
                                       { interface: "wlan1", ip: "192.168.4.1" }])
        device.setValue("flatpakApps", [
            { application_id: "org.kde.kstars", branch: "stable", version: longVersion,
              active: true },
            { application_id: "org.kde.kstars", branch: "master", version: longVersion,
              active: false }])
        device.setValue("rustdeskActive", true)
        device.setValue("rustdeskId", "1234567890")
        device.setValue("picturesDirectory", "/media/vexaro/" + "Disk".repeat(20))
        device.setValue("storage", [["/dev/sda1", "/media/vexaro/" + "Disk".repeat(20)]])
        manager.refreshDevice(0)
        tryVerify(() => manager.data(manager.index(0, 0), DeviceDiscovery.HostnameRole)
                  === longHostname, 5000)
    }

    function open(width, height, dark) {
        themeManager.isDarkTheme = dark
        window.width = width
        window.height = height
        window.selectedDeviceIndex = 0
        window.showSettings = true
        tryVerify(() => page.visible && page.width === width, 5000)
        // What the showing asks has come back, and the page has laid it out.
        tryVerify(() => page.networkInterfacesLoaded, 5000)
        Quiet.settle(testCase, manager, marker, 1)
        waitForRendering(window.contentItem)
    }

    // Whether `item` is `control` or lies inside it.
    function within(item, control) {
        for (let above = item; above; above = above.parent) {
            if (above === control)
                return true
        }
        return false
    }

    // The deepest visible item at a point of the window.
    function itemAt(x, y) {
        let current = window.contentItem
        let point = { x: x, y: y }
        for (;;) {
            const next = current.childAt(point.x, point.y)
            if (!next)
                return current
            point = current.mapToItem(next, point.x, point.y)
            current = next
        }
    }

    function isControl(item) {
        return item.hasOwnProperty("autoExclusive") // buttons, radios, switches
               || item.hasOwnProperty("echoMode")    // text fields
               || item.hasOwnProperty("currentIndex") && item.hasOwnProperty("popup")
    }

    // The enabled controls shown under `root`.
    function controls(root) {
        const found = []
        const walk = item => {
            if (!item.visible)
                return
            if (isControl(item)) {
                if (item.enabled)
                    found.push(item)
                return
            }
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(root)
        return found
    }

    // The control is on the window, nothing lies over its centre, and, in
    // the page's body, a scroll brings it into the body's view.
    function verifyReachable(control, name) {
        const body = child("pageBody")
        const flick = body.contentItem
        if (within(control, flick)) {
            const top = control.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(top + control.height / 2 - flick.height / 2,
                                                  flick.contentHeight - flick.height))
            const inView = control.mapToItem(flick, 0, 0)
            verify(inView.y >= -0.5 && inView.y + control.height <= flick.height + 0.5,
                   name + " scrolled into the body's view")
            verify(inView.x >= -0.5 && inView.x + control.width <= flick.width + 0.5,
                   name + " within the body's width")
        }
        const corner = control.mapToItem(window.contentItem, 0, 0)
        verify(corner.x >= -0.5 && corner.x + control.width <= window.width + 0.5
               && corner.y >= -0.5 && corner.y + control.height <= window.contentItem.height + 0.5,
               name + " inside the window: " + JSON.stringify(corner) + " " + control.width
               + " x " + control.height)
        const found = itemAt(corner.x + control.width / 2, corner.y + control.height / 2)
        verify(within(found, control), name + " is what lies at its centre, not " + found)
    }

    function name(control) {
        return (control.objectName || control.text || String(control)) + ""
    }

    function test_pageControls_data() {
        const rows = []
        for (const size of [[800, 560], [1024, 600]]) {
            for (const dark of [false, true]) {
                for (const lengthy of [false, true]) {
                    rows.push({
                        tag: size[0] + " x " + size[1] + (dark ? ", dark" : ", light")
                             + (lengthy ? ", long texts, both edits open" : ""),
                        width: size[0], height: size[1], dark: dark, lengthy: lengthy,
                    })
                }
            }
        }
        return rows
    }

    function test_pageControls(data) {
        if (data.lengthy)
            makeDeviceLong()
        open(data.width, data.height, data.dark)
        if (data.lengthy) {
            tryVerify(() => page.remoteSupportId !== "" && page.stableVersion === longVersion
                      && page.hasWifiDongle && page.externalStorageLoaded, 5000)
            page.picturesDirectoryModeInternal = true
            verifyReachable(child("hostnameButton"), "Modify")
            Settled.mouseClick(testCase, child("hostnameButton"))
            verifyReachable(child("picturesDirectoryMainButton"), "Modify")
            Settled.mouseClick(testCase, child("picturesDirectoryMainButton"))
            verify(page.hostnameEditing && page.picturesDirectoryEditing)
        }
        const all = controls(page)
        verify(all.length >= 15, all.length + " controls")
        for (const control of all)
            verifyReachable(control, name(control))
        if (data.lengthy) {
            // The external chooser's row, the other mode of the same block.
            page.picturesDirectoryModeInternal = false
            for (const item of ["externalStorageComboBox", "picturesDirectorySetButton",
                                "externalStorageRefreshButton"])
                verifyReachable(child(item), item)
        }
    }

    // Every card of the page, and its buttons, inside the window and on top.
    function test_cards_data() {
        const rows = []
        for (const size of [[800, 560], [1024, 600]]) {
            for (const dark of [false, true])
                rows.push({ tag: size[0] + " x " + size[1] + (dark ? ", dark" : ", light"),
                            width: size[0], height: size[1], dark: dark })
        }
        return rows
    }

    function test_cards(data) {
        open(data.width, data.height, data.dark)
        page.deltaMetadata = { available: true, release_title: "Spring", target_version: "2.5.0",
                               current_version: "2.4.4", size_mb: 12.3,
                               changelog: new Array(30).fill("A change of the release") }
        const flags = {
            ethernetActivationProgressDialog: "ethernetActivationInProgress",
            ethernetDeactivationProgressDialog: "ethernetDeactivationInProgress",
            softwareUpdateProgressDialog: "softwareUpdateInProgress",
            deltaProgressDialog: "deltaUpdateInProgress",
            halvaneProgressDialog: "halvaneResetInProgress",
        }
        const cards = ["ethernetActivateConfirmDialog", "ethernetActivationProgressDialog",
                       "ethernetDeactivationProgressDialog", "ethernetActivateSuccessDialog",
                       "networkResetConfirmDialog", "softwareUpdateConfirmDialog",
                       "softwareUpdateProgressDialog", "rebootConfirmDialog",
                       "picturesDirectorySetDialog", "deltaUpdateDialog", "deltaProgressDialog",
                       "deltaRebootDialog", "shutdownConfirmDialog", "halvaneResetConfirmDialog",
                       "factoryResetConfirmDialog", "halvaneProgressDialog", "messageDialog"]
        for (const cardName of cards) {
            const card = child(cardName)
            if (flags[cardName])
                page[flags[cardName]] = true
            else if (cardName === "messageDialog")
                page.showResult(false, longReport)
            else
                card.visible = true
            verify(card.visible, cardName)
            verify(card.height <= page.height, cardName + " within the page's height")
            verify(card.width <= page.width, cardName + " within the page's width")
            verifyReachable(card, cardName)
            for (const control of controls(card))
                verifyReachable(control, cardName + ": " + name(control))
            if (flags[cardName])
                page[flags[cardName]] = false
            else
                card.visible = false
        }
    }

    // A 4,100-character report from a device: the card keeps to the window,
    // its text scrolls, long words wrap, and OK closes it.
    function test_longReport() {
        open(800, 560, false)
        page.showResult(false, longReport)
        const card = page.messageDialog
        const message = child("cardMessage", card)
        const body = child("cardBody", card)
        verify(card.height <= page.height)
        verify(body.contentHeight > body.height, "the report scrolls")
        verify(message.width <= body.width, "no line wider than the card")
        compare(message.wrapMode, Text.Wrap)
        body.contentY = body.contentHeight - body.height
        verifyReachable(child("messageDialogOkButton", card), "OK")
        Settled.mouseClick(testCase, child("messageDialogOkButton", card))
        compare(card.visible, false)
    }

    // The look at 1200 × 800 stays: two columns, 70 to 30, and the release
    // channel beside remote support with its ID. A 166-character version
    // gives way instead: its text is cut short, remote support goes under
    // the channels, and every control stays in reach.
    function test_wideLook() {
        device.setValue("rustdeskActive", true)
        device.setValue("rustdeskId", "1234567890")
        open(1200, 800, false)
        tryVerify(() => page.remoteSupportId !== "" && page.stableVersion !== "", 5000)
        const left = child("leftColumn")
        const right = child("rightColumn")
        verify(right.x > left.x + left.width, "the columns stand side by side")
        verify(left.width > 2 * right.width)
        const release = child("releaseChannelRow")
        const remote = child("remoteSupportRow")
        waitForRendering(window.contentItem)
        verify(Math.abs(remote.y + remote.height / 2 - release.y - release.height / 2) < 2,
               "remote support on the channels' line")
        verify(remote.x >= release.x + release.width + 40, "remote support beside the channels")

        window.showSettings = false
        window.selectedDeviceIndex = -1
        makeDeviceLong()
        open(1200, 800, false)
        tryVerify(() => page.stableVersion === longVersion, 5000)
        for (const item of ["hostnameButton", "remoteSupportSwitch", "stableReleaseRadio",
                            "betaReleaseRadio", "remoteIdContainer"])
            verifyReachable(child(item), item)
        verify(child("stableReleaseRadio").contentItem.truncated, "the version is cut short")
        verify(remote.y > release.y, "remote support under the channels")
    }
}
