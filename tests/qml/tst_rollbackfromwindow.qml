import QtQuick
import QtTest
import VexaroTools
import VexaroTest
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

    function openDialog() {
        const list = findChild(window.contentItem, "deviceList")
        let row = null
        tryVerify(() => (row = list.itemAtIndex(0)) !== null)
        if (!window.showSettings) {
            const button = findChild(row, "settingsButton")
            tryVerify(() => button.enabled, 5000)
            Settled.mouseClick(testCase, button)
        }
        tryVerify(() => window.settingsPage.visible)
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
}
