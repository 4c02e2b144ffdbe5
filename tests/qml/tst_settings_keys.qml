import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Quiet.js" as Quiet
import "Settled.js" as Settled

// The keyboard over the settings page's cards, against the real device
// manager and a fake device: the topmost card has the keys, starting on the
// choice that does nothing; Escape closes that card and never the page behind
// it; Return closes a message card and never confirms by itself.
Item {
    id: scene
    width: 1200
    height: 800

    SettingsPage {
        id: page
        width: scene.width
        height: scene.height
        visible: false
    }

    TestCase {
        id: testCase
        name: "SettingsKeys"
        when: windowShown

        // The bound of the waits: far above the time what they wait for takes,
        // on a busy machine too.
        readonly property int waitBound: 60000

        FakeDeviceHost { id: device; address: "127.0.0.51"; number: 51 }
        // Listed last; no test watches it (Quiet.settle).
        FakeDeviceHost { id: marker; address: "127.0.0.58"; number: 58 }

        Component {
            id: managerComponent
            DeviceDiscovery {}
        }

        SignalSpy { id: closedSpy; target: page; signalName: "closed" }

        property var manager: null

        function initTestCase() {
            testSupport.setTimingScale(0.2)
            manager = managerComponent.createObject(testCase)
            for (const fake of [device, marker]) {
                verify(fake.start())
                const row = manager.deviceCount
                manager.addManualDevice(fake.address)
                tryVerify(() => manager.deviceCount === row + 1, waitBound,
                          "listed " + fake.address)
            }
            manager.stopDiscovery()
            page.deviceDiscovery = manager
        }

        function cleanupTestCase() {
            page.deviceDiscovery = null
            manager.destroy()
            testSupport.setTimingScale(1)
        }

        function init() {
            page.deviceIndex = 0
            page.visible = true
            Quiet.settle(testCase, manager, marker, 1)
            device.clearRequests()
            closedSpy.clear()
        }

        function cleanup() {
            for (let i = 0; i < page.children.length; ++i) {
                const card = page.children[i]
                if (card.objectName.endsWith("Dialog") && card.closesWithDevice)
                    card.visible = false
            }
            page.visible = false
            page.deviceIndex = -1
            page.core.perDevice = ({})
            page.messageDialog.kept = ({})
            page.messageDialog.close()
            page.hostnameEditing = false
            Quiet.settle(testCase, manager, marker, 1)
        }

        function child(name, parent) {
            const found = findChild(parent || page, name)
            verify(found, name)
            return found
        }

        // Whether the keys are on `item` or inside it.
        function hasKeys(item) {
            for (let focused = scene.Window.activeFocusItem; focused; focused = focused.parent) {
                if (focused === item)
                    return true
            }
            return false
        }

        // Every card of the page: how it is opened, the button the keyboard
        // starts on (none on a progress card, which no key closes).
        function test_keys_data() {
            const shown = name => () => { child(name).visible = true }
            const running = flag => () => { verify(page.beginOperation(flag)) }
            const rows = [
                ["ethernetActivateConfirmDialog", shown, "cancelButton"],
                ["ethernetActivationProgressDialog", running, "", "ethernetActivationInProgress"],
                ["ethernetDeactivationProgressDialog", running, "",
                 "ethernetDeactivationInProgress"],
                ["ethernetActivateSuccessDialog", shown, "ethernetActivatedOkButton"],
                ["networkResetConfirmDialog", shown, "cancelButton"],
                ["softwareUpdateConfirmDialog", shown, "cancelButton"],
                ["softwareUpdateProgressDialog", running, "", "softwareUpdateInProgress"],
                ["rebootConfirmDialog", shown, "cancelButton"],
                ["picturesDirectorySetDialog", shown, "picturesDirectoryLaterButton"],
                ["deltaUpdateDialog", shown, "laterButton"],
                ["deltaProgressDialog", running, "", "deltaUpdateInProgress"],
                ["deltaRebootDialog", shown, "laterButton"],
                ["shutdownConfirmDialog", shown, "cancelButton"],
                ["halvaneResetConfirmDialog", shown, "cancelButton"],
                ["factoryResetConfirmDialog", shown, "cancelButton"],
                ["halvaneProgressDialog", running, "", "halvaneResetInProgress"],
                ["messageDialog", () => () => page.showResult(false, "Failed"),
                 "messageDialogOkButton"],
            ]
            const table = []
            for (const row of rows) {
                for (const key of [Qt.Key_Escape, Qt.Key_Return]) {
                    table.push({
                        tag: row[0] + (key === Qt.Key_Escape ? ", Escape" : ", Return"),
                        card: row[0], open: row[1](row[3] || row[0]), start: row[2], key: key,
                    })
                }
            }
            return table
        }

        function test_keys(data) {
            page.deltaMetadata = { available: true, target_version: "2.5.0" }
            data.open()
            const card = child(data.card)
            verify(card.visible)
            tryVerify(() => hasKeys(card), waitBound, "the card has the keys")
            const keysAtStart = scene.Window.activeFocusItem
            if (data.start !== "") {
                const start = child(data.start, card)
                verify(start.activeFocus, data.start + " has the keys")
                verify(start.visualFocus, "and shows it")
            }
            // Tab and Shift+Tab go round the card's own controls and never
            // leave it; three of each come back to the start.
            for (let i = 0; i < 6; ++i) {
                Settled.keyClick(testCase, Qt.Key_Tab, i < 3 ? Qt.NoModifier : Qt.ShiftModifier)
                verify(hasKeys(card), "Tab " + (i + 1) + " stays on the card, not on "
                       + scene.Window.activeFocusItem)
            }
            compare(scene.Window.activeFocusItem, keysAtStart)
            Settled.keyClick(testCase, data.key)
            // Escape closes every card a button can close; Return only the
            // message card, or the choice the keyboard stands on, which
            // does nothing.
            const closes = data.start !== ""
            compare(card.visible, !closes)
            compare(closedSpy.count, 0)
            verify(page.visible)
            if (!closes)
                return
            Quiet.settle(testCase, manager, marker, 1)
            compare(device.requests().filter(r => r.method !== "GET").map(r => r.path), [])
            for (const flag of page.operationFlags)
                compare(page[flag], false, flag)
        }

        // Cards over cards: each Escape closes the topmost one only, and the
        // keys go back where they were when the last card goes.
        function test_escapeClosesTheTopmostCardOnly() {
            page.showResult(false, "Failed")
            child("rebootConfirmDialog").visible = true
            child("shutdownConfirmDialog").visible = true
            const order = ["shutdownConfirmDialog", "rebootConfirmDialog", "messageDialog"]
            for (let i = 0; i < order.length; ++i) {
                verify(hasKeys(child(order[i])), order[i] + " has the keys")
                Settled.keyClick(testCase, Qt.Key_Escape)
                for (let j = 0; j < order.length; ++j)
                    compare(child(order[j]).visible, j > i, order[j])
            }
            compare(closedSpy.count, 0)
            verify(page.activeFocus)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(closedSpy.count, 1)
        }

        // The error card over an open host-name edit takes Escape; the edit
        // goes on with the keys back in its field.
        function test_errorCardOverAnEdit() {
            Settled.mouseClick(testCase, child("hostnameButton"))
            const field = child("hostnameField")
            verify(field.activeFocus)
            field.text = "bad_name"
            Settled.keyClick(testCase, Qt.Key_Return)
            verify(page.messageDialog.visible)
            verify(hasKeys(page.messageDialog))
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.messageDialog.visible, false)
            verify(page.hostnameEditing)
            compare(field.text, "bad_name")
            verify(field.activeFocus)
            compare(closedSpy.count, 0)

            // Return closes the message card as well.
            Settled.keyClick(testCase, Qt.Key_Return)
            verify(page.messageDialog.visible)
            Settled.keyClick(testCase, Qt.Key_Return)
            compare(page.messageDialog.visible, false)
            verify(page.hostnameEditing)
        }

        // With the keys on the page itself (a click beside the card), Escape
        // and Return still reach the topmost card first.
        function test_keysOnThePageReachTheCard() {
            page.showResult(true, "Done")
            page.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Return)
            compare(page.messageDialog.visible, false)
            page.showResult(true, "Done")
            page.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.messageDialog.visible, false)
            compare(closedSpy.count, 0)

            // A shutdown asked for by the keyboard goes only through its own
            // button: Return on the page leaves the card standing.
            child("shutdownConfirmDialog").visible = true
            page.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Return)
            verify(child("shutdownConfirmDialog").visible)
            compare(page.shutdownInProgress, false)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(child("shutdownConfirmDialog").visible, false)
            compare(closedSpy.count, 0)
        }
    }
}
