import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled

TestCase {
    id: testCase
    name: "AddDeviceDialog"
    width: 800
    height: 600
    visible: true
    when: windowShown

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    Component {
        id: stubComponent
        DeviceModelStub {}
    }

    Component {
        id: dialogComponent
        AddDeviceDialog {}
    }

    SignalSpy { id: addedSpy; signalName: "deviceAdded" }
    SignalSpy { id: failedSpy; signalName: "deviceAddFailed" }
    SignalSpy { id: acceptedSpy; signalName: "accepted" }

    property var stub
    property var dialog

    function part(name) {
        const item = findChild(dialog.contentItem, name)
        verify(item, name)
        return item
    }

    function statusLine() { return part("statusText") }

    function colourIs(item, expected) {
        return Qt.colorEqual(item.color, expected)
    }

    function init() {
        stub = createTemporaryObject(stubComponent, testCase)
        dialog = createTemporaryObject(dialogComponent, testCase)
        dialog.deviceDiscovery = stub
        for (const spy of [addedSpy, failedSpy, acceptedSpy]) {
            spy.target = dialog
            spy.clear()
        }
        dialog.open()
        tryCompare(dialog, "opened", true)
    }

    function type(text) {
        part("ipInput").text = text
    }

    function press(name) {
        const button = part(name)
        verify(button.enabled, name + " is enabled")
        Settled.mouseClick(testCase, button)
    }

    function test_isValidIP_data() {
        return [
            { tag: "plain", text: "192.168.1.100", valid: true },
            { tag: "leading zeros", text: "192.168.001.010", valid: true },
            { tag: "all forms below 200", text: "7.07.007.199", valid: true },
            { tag: "200 to 255", text: "200.249.250.255", valid: true },
            { tag: "256", text: "256.1.1.1", valid: false },
            { tag: "three parts", text: "1.2.3", valid: false },
            { tag: "five parts", text: "1.2.3.4.5", valid: false },
            { tag: "four digits", text: "0200.1.1.1", valid: false },
            { tag: "trailing letter", text: "1.2.3.4a", valid: false },
            { tag: "leading blank", text: " 1.2.3.4", valid: false },
            { tag: "trailing newline", text: "1.2.3.4\n", valid: false },
            { tag: "non-ASCII digit", text: "1.2.3.\u0664", valid: false },
            { tag: "empty dot part", text: "1..3.4", valid: false },
            { tag: "empty", text: "", valid: false },
        ]
    }

    function test_isValidIP(data) {
        compare(dialog.isValidIP(data.text), data.valid)
    }

    function test_typing_data() {
        return [
            { tag: "valid", text: "10.0.0.1", enabled: true, hint: false, red: false },
            { tag: "blanks around a valid address", text: " 10.0.0.1 ", enabled: true,
              hint: true, red: true },
            { tag: "invalid", text: "10.0.0", enabled: false, hint: true, red: true },
            { tag: "empty", text: "", enabled: false, hint: false, red: false },
        ]
    }

    function test_typing(data) {
        compare(part("addButton").enabled, false, "disabled at opening")
        type(data.text)
        compare(part("addButton").enabled, data.enabled)
        compare(part("hint").visible, data.hint)
        part("ipInput").focus = false
        compare(colourIs(part("inputBox").border, "#ef4444"), data.red)
    }

    function test_addSendsTheTrimmedAddressReadAsDecimal() {
        type(" 192.168.001.010 ")
        press("addButton")
        compare(stub.calls, ["addManualDevice 192.168.1.10"])
        verify(dialog.isValidating)
        compare(statusLine().text, "Validating device at 192.168.1.10...")
        compare(part("addButton").text, "Validating...")
        compare(part("addButton").enabled, false)
        compare(part("cancelButton").enabled, false)
        compare(part("ipInput").enabled, false)
    }

    function typeKeys(text) {
        for (const character of text)
            Settled.keyClick(testCase, character)
    }

    // The field has the focus from the first opening on, and Return or the
    // keypad's Enter submits a valid address only.
    function test_keyboardAlone_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, modifiers: Qt.NoModifier },
            { tag: "keypad Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
        ]
    }

    function test_keyboardAlone(data) {
        verify(part("ipInput").activeFocus)
        typeKeys("10.0.0")
        Settled.keyClick(testCase, data.key, data.modifiers)
        compare(stub.calls, [])
        typeKeys(".1")
        compare(part("ipInput").text, "10.0.0.1")
        Settled.keyClick(testCase, data.key, data.modifiers)
        compare(stub.calls, ["addManualDevice 10.0.0.1"])
    }

    // A spinner over the dimmed add button, 16 pixels wide and drawn so.
    function test_busyIndicatorIsDrawn() {
        type("10.0.0.1")
        press("addButton")
        const busy = part("busyIndicator")
        verify(busy.visible && busy.running)
        compare(busy.contentItem.width, 16)
        compare(busy.contentItem.height, 16)
        tryCompare(busy.contentItem, "opacity", 1)

        // The light scheme: the dimmed button is a pale orange and its text
        // pale too, so the dark pixels are the spinner's.
        compare(themeManager.isDarkTheme, false)
        // grabImage crops by the item's own x and y; the test case sits at
        // the window's origin, so its grab is the scene.
        const image = grabImage(testCase)
        const origin = busy.mapToItem(null, 0, 0)
        let dark = 0
        for (let x = 0; x < 16; ++x) {
            for (let y = 0; y < 16; ++y) {
                if (image.pixel(origin.x + x, origin.y + y).hslLightness < 0.4)
                    ++dark
            }
        }
        verify(dark > 16, dark + " dark pixels")
    }

    function test_duplicate_data() {
        return [
            { tag: "same text", text: "192.168.1.10" },
            { tag: "same address with leading zeros", text: "192.168.001.010" },
        ]
    }

    function test_duplicate(data) {
        stub.appendDevice({ ipAddress: "10.0.0.9" })
        stub.appendDevice({ ipAddress: "192.168.1.10" })
        type(data.text)
        press("addButton")
        compare(statusLine().text, "Device with IP 192.168.1.10 already exists.")
        verify(colourIs(statusLine(), "#f59e0b"))
        compare(stub.calls, [])
        compare(dialog.isValidating, false)
    }

    function test_successWhenTheManagerAnnouncesTheAddress() {
        type("192.168.001.010")
        press("addButton")
        stub.appendDevice({ ipAddress: "192.168.1.100" })
        compare(addedSpy.count, 0, "another address is not ours")
        stub.appendDevice({ ipAddress: "192.168.1.10" })
        compare(statusLine().text, "Device added successfully!")
        verify(colourIs(statusLine(), "#10b981"))
        compare(addedSpy.count, 1)
        compare(addedSpy.signalArguments[0][0], "192.168.1.10")
        compare(dialog.isValidating, false)
        compare(part("addButton").enabled, false)
        verify(dialog.opened)
        tryCompare(dialog, "visible", false, waitBound)
        compare(acceptedSpy.count, 1)
        compare(part("ipInput").text, "")
        compare(statusLine().text, "")
    }

    function test_successWithoutSubmitting() {
        type("10.0.0.7")
        stub.appendDevice({ ipAddress: "10.0.0.7" })
        compare(statusLine().text, "Device added successfully!")
        tryCompare(dialog, "visible", false, waitBound)
        compare(acceptedSpy.count, 1)
    }

    function test_timeoutThenLateSuccess() {
        dialog.validationTimeoutInterval = 100
        type("10.0.0.1")
        press("addButton")
        tryCompare(dialog, "isValidating", false)
        compare(statusLine().text,
                "Device validation timed out. Please check the IP address and try again.")
        verify(colourIs(statusLine(), "#ef4444"))
        compare(failedSpy.count, 1)
        compare(failedSpy.signalArguments[0][0], "10.0.0.1")
        compare(failedSpy.signalArguments[0][1], "Validation timeout")
        compare(part("addButton").enabled, true)
        compare(part("ipInput").enabled, true)
        tryVerify(() => part("ipInput").activeFocus, waitBound, "the field has the focus again")

        stub.appendDevice({ ipAddress: "10.0.0.1" })
        compare(statusLine().text, "Device added successfully!")
        tryCompare(dialog, "visible", false, waitBound)
    }

    function test_shippedTimeout() {
        const fresh = createTemporaryObject(dialogComponent, testCase)
        compare(fresh.validationTimeoutInterval, 15000)
    }

    function test_statusLinesAboutTheTypedAddressAreMirrored() {
        type("10.0.0.1")
        stub.statusText = "Adding device 10.0.0.1..."
        compare(statusLine().text, "", "nothing is mirrored before a validation")
        press("addButton")
        stub.statusText = "Refreshing device 10.0.0.12..."
        compare(statusLine().text, "Refreshing device 10.0.0.12...")
        stub.statusText = "Device 192.168.5.5 removed"
        compare(statusLine().text, "Refreshing device 10.0.0.12...")
        stub.statusText = "<b>10.0.0.1</b>"
        compare(statusLine().textFormat, Text.PlainText)
    }

    function test_escapeDuringValidationClearsTheDialog() {
        type("10.0.0.1")
        press("addButton")
        part("ipInput").forceActiveFocus()
        Settled.keyClick(testCase, Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(dialog.isValidating, false)
        compare(part("ipInput").text, "")
        compare(statusLine().text, "")

        stub.appendDevice({ ipAddress: "10.0.0.1" })
        compare(addedSpy.count, 0)
        compare(statusLine().text, "")
    }

    function test_reopeningStartsClean() {
        dialog.validationTimeoutInterval = 100
        type("10.0.0.1")
        press("addButton")
        tryCompare(dialog, "isValidating", false)
        press("cancelButton")
        tryCompare(dialog, "visible", false)
        dialog.open()
        tryCompare(dialog, "opened", true)
        verify(part("ipInput").activeFocus)
        compare(part("ipInput").text, "")
        compare(statusLine().visible, false)
        compare(part("addButton").enabled, false)
        compare(part("addButton").text, "Add Device")
    }

    function test_withoutManagerNothingHappens() {
        dialog.deviceDiscovery = null
        type("10.0.0.1")
        press("addButton")
        compare(dialog.isValidating, false)
        compare(statusLine().text, "")
    }
}
