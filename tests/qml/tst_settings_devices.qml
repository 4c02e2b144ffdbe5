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

    function cleanup() {
        leave()
        for (const fake of [first, second])
            fake.clearFaults()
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
}
