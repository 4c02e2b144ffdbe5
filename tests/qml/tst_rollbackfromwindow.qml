import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Reach.js" as Reach
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// The rollback dialog as the user reaches it: the main window's version pill
// on a device's settings page, against a fake device that keeps three
// versions, through to the restart.
TestCase {
    id: testCase
    name: "RollbackFromWindow"
    when: windowShown

    // Runs 2.4.31 and keeps 2.3.0 and 2.2.0 beside it.
    FakeDeviceHost { id: device; address: "127.0.0.31"; number: 31 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    property var manager
    property var window

    readonly property string rollbackPath: "/api/software/delta/rollback"
    readonly property string rebootPath: "/api/system/reboot"

    function initTestCase() {
        manager = managerComponent.createObject(testCase)
        verify(device.start())
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(testCase, { deviceDiscoveryObject: manager })
        tryVerify(() => window.visible && window.settingsPage !== null)
        manager.addManualDevice("127.0.0.31")
        tryCompare(manager, "deviceCount", 1, 8000)
    }

    function cleanupTestCase() {
        window.destroy()
        manager.destroy()
    }

    // Each test starts on the device list, with no report left on the page
    // and a device that answers afresh.
    function init() {
        window.showSettings = false
        window.selectedDeviceIndex = -1
        const card = window.settingsPage.messageDialog
        card.close()
        card.kept = ({})
        verify(device.reset())
        device.clearRequests()
    }

    function item(name) {
        const found = findChild(window.header, name) || findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    // The device's page, by its row's "Settings".
    function openPage() {
        const list = findChild(window.contentItem, "deviceList")
        let row = null
        tryVerify(() => (row = list.itemAtIndex(0)) !== null)
        if (!window.showSettings) {
            const button = findChild(row, "settingsButton")
            tryVerify(() => button.enabled, 5000)
            Settled.mouseClick(testCase, button)
        }
        tryVerify(() => window.settingsPage.visible)
    }

    function openDialog() {
        openPage()
        // The header lays out its settings texts in the next frame.
        waitForRendering(window.header)
        Settled.mouseClick(testCase, findChild(window.header, "versionMouseArea"))
        const loader = findChild(window.settingsPage, "rollbackDialogLoader")
        verify(loader.item)
        const dialog = loader.item
        verify(dialog.visible)
        tryCompare(dialog, "isLoading", false, 5000)
        return { loader: loader, dialog: dialog }
    }

    function test_versionPillToRestart() {
        let opened = openDialog()
        const repeater = findChild(opened.dialog, "versionPillRepeater")
        const versions = []
        for (let i = 0; i < repeater.count; ++i)
            versions.push(repeater.itemAt(i).version)
        compare(versions, ["2.4.31", "2.3.0", "2.2.0"])
        compare(opened.dialog.selectedVersion, "2.3.0")
        compare(findChild(opened.dialog, "releaseTitle").text, "Winter release")

        // Escape leaves the dialog at once, and only the dialog.
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(opened.loader.active, false)
        verify(window.settingsPage.visible)

        // A new opening reads afresh; this time the switch goes through.
        device.clearRequests()
        opened = openDialog()
        compare(device.requestCount("/api/software/delta/subvolumes"), 1)
        Settled.mouseClick(testCase, findChild(opened.dialog, "pill_2.2.0"))
        Settled.mouseClick(testCase, findChild(opened.dialog, "actionMouseArea"))
        tryCompare(findChild(opened.dialog, "rebootConfirmDialog"), "visible", true, 5000)
        compare(device.value("rollback_target"), "2.2.0")
        Settled.mouseClick(testCase, findChild(opened.dialog, "restartMouseArea"))
        compare(opened.loader.active, false)
        tryVerify(() => device.requestCount("/api/system/reboot") === 1, 5000)
    }

    // While the rollback is being prepared, Escape and the dimmed area are
    // held back, and Tab and Shift+Tab go round the dialog's own buttons:
    // the header's "Home", which would close the dialog with the page, is
    // out of their reach.
    function test_tabStaysInAPreparingRollback() {
        device.setFault(rollbackPath, "hold", 0, 1)
        const opened = openDialog()
        Settled.mouseClick(testCase, findChild(opened.dialog, "actionMouseArea"))
        compare(opened.dialog.isPreparing, true)
        tryVerify(() => device.requestCount(rollbackPath) === 1, 5000)
        const home = item("homeThemeButton")
        for (let i = 0; i < 16; ++i) {
            // Forward, then back.
            Settled.keyClick(testCase, Qt.Key_Tab, i < 8 ? Qt.NoModifier : Qt.ShiftModifier)
            const stop = window.activeFocusItem
            verify(Reach.within(stop, opened.dialog),
                   "stop " + (i + 1) + " is in the dialog, not on " + Reach.describe(stop))
        }
        compare(home.activeFocus, false)
        verify(window.showSettings)
        verify(opened.loader.active)

        // The device answers: the dialog that kept the user asks for the
        // restart.
        device.releaseHeld()
        tryCompare(findChild(opened.dialog, "rebootConfirmDialog"), "visible", true, 5000)
        Settled.mouseClick(testCase, findChild(opened.dialog, "laterMouseArea"))
        compare(opened.loader.active, false)
        compare(device.requestCount(rebootPath), 0)
    }

    // The mouse still reaches "Home": the user who leaves a rollback being
    // prepared learns its outcome all the same, on the status line, naming
    // the device, and on the device's page when they open it again.
    function test_homeLeavesAPreparingRollback_data() {
        return [
            { tag: "prepared", success: true,
              text: "Rollback to 2.3.0 prepared. Please reboot.",
              report: "Rollback to 2.3.0 prepared. Please reboot.\n\n"
                      + "✓ Rollback prepared! Restart required to apply changes." },
            { tag: "refused", reply: { result: false, message: "Disk full" }, success: false,
              text: "Disk full", report: "Disk full" },
        ]
    }

    function test_homeLeavesAPreparingRollback(data) {
        if (data.reply)
            device.setReply(8624, "POST", rollbackPath, 200, data.reply)
        device.setFault(rollbackPath, "hold", 0, 1)
        const opened = openDialog()
        const status = item("statusLine")
        // The page's own reading of the device, as it opened, has ended.
        tryCompare(status, "text", "Device 127.0.0.31 refreshed successfully", 5000)
        Settled.mouseClick(testCase, findChild(opened.dialog, "actionMouseArea"))
        compare(opened.dialog.isPreparing, true)
        compare(status.text, "Preparing rollback to 2.3.0 for device 127.0.0.31...")
        tryVerify(() => device.requestCount(rollbackPath) === 1, 5000)

        Settled.mouseClick(testCase, item("homeThemeButton"))
        compare(window.showSettings, false)
        compare(opened.loader.active, false)
        device.releaseHeld()
        tryCompare(status, "text", "Device 127.0.0.31: " + data.text, 5000)

        const card = window.settingsPage.messageDialog
        compare(card.visible, false)
        openPage()
        tryCompare(card, "visible", true, 5000)
        compare(card.isSuccess, data.success)
        compare(card.messageText, data.report)
        RoundTrip.through(testCase, device)
        compare(device.requestCount(rollbackPath), 1)
        compare(device.requestCount(rebootPath), 0)
    }
}
