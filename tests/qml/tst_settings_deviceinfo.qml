import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled
import "Quiet.js" as Quiet

// The settings page's device information panel against the real device
// manager and fake devices on loopback: the host name, the interface rows,
// the direct-Ethernet switch with its cards, the hotspot choice.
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
        name: "SettingsDeviceInfo"
        when: windowShown

        FakeDeviceHost { id: first; address: "127.0.0.41"; number: 41 }
        FakeDeviceHost { id: second; address: "127.0.0.42"; number: 42 }
        FakeDeviceHost { id: listener; address: "127.0.0.49"; number: 49 }
        // Listed last; no test watches it (Quiet.settle).
        FakeDeviceHost { id: marker; address: "127.0.0.48"; number: 48 }

        Component {
            id: managerComponent
            DeviceDiscovery {}
        }

        property var manager: null
        // How long the fake takes over an answer that a test must see coming.
        readonly property int slowAnswerMs: 200
        property bool answersSlowed: false

        SignalSpy { id: listSpy; target: testCase.manager; signalName: "networkInterfacesReceived" }
        SignalSpy { id: hotspotSpy; target: testCase.manager; signalName: "hotspotInterfaceReceived" }
        SignalSpy { id: closedSpy; target: page; signalName: "closed" }

        readonly property string formatText: "Invalid hostname format. Use only letters, numbers, "
                                             + "and hyphens. Cannot start or end with a hyphen."
        readonly property string lengthText: "Hostname is too long. Maximum length is 63 characters."
        readonly property string emptyText: "Hostname cannot be empty. Please enter a valid hostname."
        readonly property string noVideoText:
            "No help video address is set (setting directEthernetHelpVideoUrl)."

        function initTestCase() {
            testSupport.setTimingScale(0.2)
            manager = managerComponent.createObject(testCase)
            for (const device of [first, second, marker]) {
                verify(device.start())
                const row = manager.deviceCount
                manager.addManualDevice(device.address)
                tryVerify(() => manager.deviceCount === row + 1
                          && addressOf(row) === device.address, 8000, "listed " + device.address)
            }
            manager.stopDiscovery()
            page.deviceDiscovery = manager
        }

        function cleanupTestCase() {
            page.deviceDiscovery = null
            manager.destroy()
            testSupport.setTimingScale(1)
            testSupport.releaseUrls()
            testSupport.setSetting("directEthernetHelpVideoUrl", undefined)
        }

        function init() {
            for (const device of [first, second]) {
                device.clearFaults()
                device.setValue("interfaces", defaultInterfaces(device))
                device.setValue("directEthernet", false)
                device.setValue("refusedPaths", [])
                device.setValue("hotspotInterface", "wlan0")
                device.clearRequests()
            }
            closedSpy.clear()
        }

        function cleanup() {
            page.visible = false
            page.deviceIndex = -1
            // Every device's flags and run values go back to their start.
            page.core.perDevice = ({})
            page.messageDialog.kept = ({})
            for (const flag of page.operationFlags)
                page[flag] = false
            page.messageDialog.close()
            page.hostnameEditing = false
            page.originalHostname = ""
            page.ethernetModeDirect = false
            page.ethernetModeDesiredDirect = false
            page.ethernetChangePending = false
            page.hasWifiDongle = false
            page.useInternalWifi = true
            child("ethernetRefreshTimer").stop()
            // Let the answers to this test's requests land before the next one;
            // behind a slowed answer the marker's comes as late.
            if (answersSlowed)
                marker.setFault("/api/flatpak/app", "delay", slowAnswerMs, 2)
            settle()
            marker.clearFaults()
            answersSlowed = false
        }

        // Every request sent so far has reached its device (Quiet.settle).
        function settle() {
            Quiet.settle(testCase, manager, marker, 2)
        }

        function defaultInterfaces(device) {
            return [{ interface: "eth0", ip: device.address }, { interface: "wlan0", ip: "10.42.0.1" }]
        }

        function addressOf(row) {
            return manager.data(manager.index(row, 0), DeviceDiscovery.IpAddressRole)
        }

        function hostnameOf(row) {
            return manager.data(manager.index(row, 0), DeviceDiscovery.HostnameRole)
        }

        function child(name) {
            const found = findChild(page, name)
            verify(found, name)
            return found
        }

        // The first device's next answer on `path` comes late.
        function slowDown(path) {
            first.setFault(path, "delay", slowAnswerMs, 1)
            answersSlowed = true
        }

        // Entering an edit adds a button beside the one just clicked.
        function click(item) {
            Settled.click(testCase, typeof item === "string" ? child(item) : item)
        }

        // Compares values whose failure report should show them.
        function same(actual, expected, message) {
            compare(JSON.stringify(actual), JSON.stringify(expected), message)
        }

        function countFor(spy, address) {
            let count = 0
            for (let i = 0; i < spy.count; ++i) {
                if (spy.signalArguments[i][0] === address)
                    ++count
            }
            return count
        }

        // As the main window opens the page (hidden first if it is shown);
        // returns once the two interface lists and hotspot readings of the
        // showing have landed.
        function showAndSettle(row) {
            const address = addressOf(row)
            listSpy.clear()
            hotspotSpy.clear()
            page.visible = false
            page.deviceIndex = row
            page.visible = true
            tryVerify(() => countFor(listSpy, address) >= 2 && countFor(hotspotSpy, address) >= 2,
                      5000, "showing settled for " + address)
        }

        // The device's name back to its own, and its row read again.
        function resetHostname(device, row) {
            const name = "vexaro-" + device.number
            device.setValue("hostname", name)
            manager.refreshDevice(row)
            tryVerify(() => hostnameOf(row) === name, 5000, "row " + row + " named " + name)
        }

        function renames(device) {
            return device.requests().filter(r => r.path.startsWith("/api/info/hostname/"))
        }

        // ── Host name ──

        function test_hostnameSave_data() {
            const name63 = "a" + "b".repeat(61) + "c"
            return [
                { tag: "one letter", typed: "a", sent: "a" },
                { tag: "one digit", typed: "1", sent: "1" },
                { tag: "leading hyphen", typed: "-a", refused: formatText },
                { tag: "trailing hyphen", typed: "a-", refused: formatText },
                { tag: "underscore", typed: "a_b", refused: formatText },
                { tag: "dot", typed: "a.b", refused: formatText },
                { tag: "inner space", typed: "a b", refused: formatText },
                { tag: "63 characters", typed: name63, sent: name63 },
                { tag: "64 characters", typed: name63 + "d", refused: lengthText },
                { tag: "64 characters with a dot", typed: "a." + "b".repeat(62),
                  refused: formatText },
                { tag: "empty", typed: "", refused: emptyText },
                { tag: "spaces only", typed: "   ", refused: emptyText },
                { tag: "surrounding spaces", typed: "  new-name ", sent: "new-name" },
                { tag: "unchanged but for surrounding spaces", typed: "  vexaro-41 ",
                  unchanged: true },
                { tag: "letter case only", typed: "VEXARO-41", sent: "VEXARO-41" },
            ]
        }

        function test_hostnameSave(data) {
            resetHostname(first, 0)
            showAndSettle(0)
            const field = child("hostnameField")
            const button = child("hostnameButton")
            compare(field.text, "vexaro-41")
            click(button)
            verify(page.hostnameEditing)
            compare(button.text, "Save")
            field.text = data.typed
            click(button)

            if (data.refused !== undefined) {
                verify(page.messageDialog.visible)
                compare(page.messageDialog.isSuccess, false)
                compare(page.messageDialog.messageText, data.refused)
                verify(page.hostnameEditing)
                compare(field.text, data.typed)
                compare(page.hostnameUpdateInProgress, false)
            } else if (data.unchanged) {
                compare(page.hostnameEditing, false)
                compare(page.originalHostname, "")
                compare(page.messageDialog.visible, false)
                compare(button.text, "Modify")
            } else {
                // Locked until the result.
                verify(page.hostnameUpdateInProgress)
                compare(button.text, "⏳")
                compare(button.enabled, false)
                compare(child("hostnameCancelButton").visible, false)
                compare(field.enabled, false)
                tryCompare(page, "hostnameUpdateInProgress", false, 5000)
                compare(renames(first).map(r => r.rawPath), ["/api/info/hostname/" + data.sent])
                compare(page.messageDialog.isSuccess, true)
                compare(page.messageDialog.messageText, "Hostname successfully updated to '"
                        + data.sent + "' for device 127.0.0.41")
                compare(field.text, data.typed)
                compare(page.originalHostname, "")
                compare(button.text, "Modify")
                return
            }
            settle()
            compare(renames(first).length, 0)
        }

        // A name the device refuses: its message, and the name from before.
        function test_refusedRenamePutsTheOldNameBack() {
            resetHostname(first, 0)
            first.setValue("refusedPaths", ["/api/info/hostname/refused-name"])
            showAndSettle(0)
            const field = child("hostnameField")
            click("hostnameButton")
            field.text = "refused-name"
            Settled.keyClick(testCase, Qt.Key_Return)
            verify(page.hostnameUpdateInProgress)
            tryCompare(page, "hostnameUpdateInProgress", false, 5000)
            compare(page.messageDialog.isSuccess, false)
            compare(page.messageDialog.messageText,
                    "Failed to update hostname for 127.0.0.41: Server returned result=false")
            compare(field.text, "vexaro-41")
            compare(page.hostnameEditing, false)
            compare(hostnameOf(0), "vexaro-41")
        }

        function test_hostnameByKeyboard() {
            resetHostname(first, 0)
            showAndSettle(0)
            const field = child("hostnameField")
            click("hostnameButton")
            verify(field.activeFocus)
            compare(field.selectedText, "vexaro-41")
            Settled.keyClick(testCase, Qt.Key_K)
            compare(field.text, "k")
            // Escape in the field cancels the edit and stays on the page.
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.hostnameEditing, false)
            compare(field.text, "vexaro-41")
            compare(closedSpy.count, 0)

            // Keypad Enter saves.
            click("hostnameButton")
            for (const key of [Qt.Key_K, Qt.Key_B, Qt.Key_Minus, Qt.Key_2])
                Settled.keyClick(testCase, key)
            Settled.keyClick(testCase, Qt.Key_Enter, Qt.KeypadModifier)
            tryCompare(page, "hostnameUpdateInProgress", false, 5000)
            compare(renames(first).map(r => r.path), ["/api/info/hostname/kb-2"])
            compare(field.text, "kb-2")

            // The page's Escape cancels an open edit before it closes the page.
            click("messageDialogOkButton")
            click("hostnameButton")
            Settled.keyClick(testCase, Qt.Key_X)
            page.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.hostnameEditing, false)
            compare(field.text, "kb-2")
            compare(closedSpy.count, 0)
            resetHostname(first, 0)
        }

        // The field shows the name of the device the page turns to; it does
        // not follow that device's later changes while the page stays on it.
        function test_hostnameFieldShowsThePagesDevice() {
            resetHostname(first, 0)
            showAndSettle(0)
            const field = child("hostnameField")
            compare(field.text, "vexaro-41")

            // An edit left open goes on with the next device's name, so a
            // cancel never puts one device's name on another.
            click("hostnameButton")
            field.text = "draft"
            page.deviceIndex = 1
            compare(field.text, "vexaro-42")
            verify(page.hostnameEditing)
            page.cancelHostnameEdit()
            compare(field.text, "vexaro-42")

            page.deviceIndex = -1
            compare(field.text, "observatory")
            page.deviceIndex = 1
            compare(field.text, "vexaro-42")

            second.setValue("hostname", "renamed-42")
            manager.refreshDevice(1)
            tryVerify(() => hostnameOf(1) === "renamed-42", 5000)
            compare(field.text, "vexaro-42")
            page.deviceIndex = 0
            page.deviceIndex = 1
            compare(field.text, "renamed-42")
            resetHostname(second, 1)
        }

        // The rename's flag ends for its own device while the page shows
        // another; no card, and the other device's name stays in the field.
        function test_renameEndsForItsDeviceOnly() {
            resetHostname(first, 0)
            showAndSettle(0)
            slowDown("/api/info/hostname/late-name")
            click("hostnameButton")
            child("hostnameField").text = "late-name"
            Settled.keyClick(testCase, Qt.Key_Return)
            verify(page.hostnameUpdateInProgress)
            page.deviceIndex = 1
            tryCompare(page, "hostnameUpdateInProgress", false, 5000)
            compare(page.messageDialog.visible, false)
            compare(child("hostnameField").text, "vexaro-42")
            tryVerify(() => hostnameOf(0) === "late-name", 5000)
            resetHostname(first, 0)
        }

        // ── Interface rows ──

        function loadInterfaces(device, row, records) {
            device.setValue("interfaces", records)
            listSpy.clear()
            manager.queryNetworkInterfaces(row)
            tryVerify(() => listSpy.count === 1, 5000, "list for row " + row)
        }

        function dotName(rowName) {
            const dot = findChild(child(rowName), "statusDot")
            for (const [name, colour] of [["green", "#22c55e"], ["red", "#ef4444"],
                                          ["grey", "#6c757d"]]) {
                if (Qt.colorEqual(dot.color, colour))
                    return name
            }
            return String(dot.color)
        }

        // [address shown, dot] of the three rows.
        function shownRows() {
            return ["ethernetRow", "internalWifiRow", "wifiDongleRow"].map(
                        name => [findChild(child(name), "addressField").text, dotName(name)])
        }

        function test_interfaceRows_data() {
            const e = (name, ip) => ({ interface: name, ip: ip })
            const none = ["", "grey"]
            return [
                { tag: "eth0 and wlan0", records: [e("eth0", "192.168.1.5"), e("wlan0", "10.42.0.1")],
                  rows: [["192.168.1.5", "green"], ["10.42.0.1", "green"], none] },
                { tag: "eth0 at 0.0.0.0", records: [e("eth0", "0.0.0.0")],
                  rows: [["0.0.0.0", "red"], none, none] },
                { tag: "empty eth0 beside eth0:1",
                  records: [e("eth0", ""), e("eth0:1", "192.168.100.1")],
                  rows: [["192.168.100.1", "red"], none, none], direct: true },
                { tag: "eth0:1 alone", records: [e("eth0:1", "192.168.100.1")],
                  rows: [["192.168.100.1", "green"], none, none], direct: true },
                { tag: "eth0 at the direct address", records: [e("eth0", "192.168.100.1")],
                  rows: [["192.168.100.1", "green"], none, none], direct: true },
                { tag: "a longer address", records: [e("eth0", "192.168.100.10")],
                  rows: [["192.168.100.10", "green"], none, none] },
                { tag: "direct address on wlan0", records: [e("wlan0", "192.168.100.1")],
                  rows: [none, ["192.168.100.1", "green"], none] },
                { tag: "wlan0 without address", records: [e("wlan0", "")],
                  rows: [none, ["", "red"], none] },
                { tag: "wlan0 without ip", records: [{ interface: "wlan0" }],
                  rows: [none, ["", "red"], none] },
                { tag: "two wlan0", records: [e("wlan0", "10.0.0.1"), e("wlan0", "10.0.0.2")],
                  rows: [none, ["10.0.0.1", "green"], none] },
                { tag: "ETH0", records: [e("ETH0", "192.168.1.5")], rows: [none, none, none] },
                { tag: "no records", records: [], rows: [none, none, none] },
                { tag: "a dongle", records: [e("eth0", "192.168.1.5"), e("wlan1", "10.0.0.9")],
                  rows: [["192.168.1.5", "green"], none, ["10.0.0.9", "green"]], dongle: true },
                { tag: "a dongle without address", records: [e("wlan1", "0.0.0.0")],
                  rows: [none, none, ["0.0.0.0", "red"]], dongle: true },
            ]
        }

        function test_interfaceRows(data) {
            showAndSettle(0)
            // The row of the previous device or list must not decide.
            page.hasWifiDongle = !data.dongle
            loadInterfaces(first, 0, data.records)
            same(shownRows(), data.rows)
            compare(page.hasWifiDongle, data.dongle === true)
            compare(child("hotspotRow").visible, data.dongle === true)
            compare(page.ethernetModeDirect, data.direct === true)
            compare(child("ethernetDirectRadio").checked, data.direct === true)
            compare(child("ethernetAutoRadio").checked, data.direct !== true)
        }

        function test_interfaceListStates() {
            const withDongle = [{ interface: "eth0", ip: "127.0.0.41" },
                                { interface: "wlan1", ip: "10.0.0.9" }]
            first.setValue("interfaces", withDongle)
            showAndSettle(0)
            same(shownRows(), [["127.0.0.41", "green"], ["", "grey"], ["10.0.0.9", "green"]])

            // A list of another device changes nothing.
            loadInterfaces(second, 1, [])
            same(shownRows()[0], ["127.0.0.41", "green"])
            verify(page.hasWifiDongle)

            // Shown again: nothing until the first list, though the last is kept.
            page.visible = false
            slowDown("/api/info/all_interfaces")
            listSpy.clear()
            page.visible = true
            compare(page.networkInterfacesLoaded, false)
            compare(page.networkInterfaces.interfaces.length, 2)
            same(shownRows(), [["", "grey"], ["", "grey"], ["", "grey"]])
            verify(child("hotspotRow").visible)
            tryCompare(page, "networkInterfacesLoaded", true, 5000)
            same(shownRows()[2], ["10.0.0.9", "green"])
            // The slowed list of the showing was asked for before the one
            // shown: it never reaches the page.
            marker.setFault("/api/flatpak/app", "delay", slowAnswerMs, 2)
            settle()
            marker.clearFaults()
            answersSlowed = false
            compare(listSpy.count, 1)
            same(shownRows()[2], ["10.0.0.9", "green"])

            // A failed list empties the rows and leaves the dongle known.
            page.ethernetModeDirect = true
            first.setFault("/api/info/all_interfaces", "status", 500, 1)
            listSpy.clear()
            manager.queryNetworkInterfaces(0)
            tryVerify(() => listSpy.count === 1, 5000)
            same(shownRows(), [["", "grey"], ["", "grey"], ["", "grey"]])
            verify(page.hasWifiDongle)
            verify(child("hotspotRow").visible)
            compare(page.ethernetModeDirect, false)

            // Another device whose list fails shows no dongle row of the last.
            second.setFault("/api/info/all_interfaces", "status", 500, -1)
            showAndSettle(1)
            verify(!child("hotspotRow").visible)
            second.clearFaults()

            // An answered list without wlan1 ends it; a failed one then keeps that.
            loadInterfaces(first, 0, [{ interface: "eth0", ip: "127.0.0.41" }])
            showAndSettle(0)
            compare(page.hasWifiDongle, false)
            first.setFault("/api/info/all_interfaces", "nonJson", 0, 1)
            listSpy.clear()
            manager.queryNetworkInterfaces(0)
            tryVerify(() => listSpy.count === 1, 5000)
            compare(page.hasWifiDongle, false)
        }

        // ── Direct Ethernet ──

        readonly property var cardNames: ({
            ethernetActivateConfirmDialog: "confirm",
            ethernetActivationProgressDialog: "activating",
            ethernetDeactivationProgressDialog: "deactivating",
            ethernetActivateSuccessDialog: "activated",
            messageDialog: "result",
        })

        // What the user sees of the switch.
        function ethernetView() {
            const auto = child("ethernetAutoRadio")
            const direct = child("ethernetDirectRadio")
            verify(auto.checked !== direct.checked, "exactly one radio checked")
            compare(auto.enabled, direct.enabled)
            return {
                checked: auto.checked ? "Auto" : "Direct",
                enabled: auto.enabled,
                cards: Object.keys(cardNames).filter(name => child(name).visible)
                             .map(name => cardNames[name]),
            }
        }

        function switchCount(path) {
            return first.requestCount("/api/system/" + path + "_direct_ethernet")
        }

        // Brings the page to a state of the switch through the real flow.
        function reach(state) {
            switch (state) {
            case "Auto":
            case "Direct":
                first.setValue("directEthernet", state === "Direct")
                showAndSettle(0)
                compare(page.ethernetModeDirect, state === "Direct")
                break
            case "Confirming":
                reach("Auto")
                click("ethernetDirectRadio")
                verify(child("ethernetActivateConfirmDialog").visible)
                break
            case "Activating":
                reach("Confirming")
                slowDown("/api/system/activate_direct_ethernet")
                connect()
                verify(page.ethernetActivationInProgress)
                break
            case "Activated":
                reach("Confirming")
                connect()
                tryVerify(() => child("ethernetActivateSuccessDialog").visible, 5000)
                break
            case "Deactivating":
                reach("Direct")
                slowDown("/api/system/deactivate_direct_ethernet")
                click("ethernetAutoRadio")
                verify(page.ethernetDeactivationInProgress)
                break
            }
            // Count from here, once the switch of the state is on the device.
            const activations = state === "Activating" || state === "Activated" ? 1 : 0
            tryVerify(() => switchCount("activate") === activations
                      && switchCount("deactivate") === (state === "Deactivating" ? 1 : 0), 5000)
            first.clearRequests()
        }

        function confirmationButton(name) {
            return findChild(child("ethernetActivateConfirmDialog"), name)
        }

        // "🔌 Connect" on the confirmation card.
        function connect() {
            click(confirmationButton("confirmButton"))
        }

        // The first device's switch has reported, wherever the page stands.
        function waitForResult() {
            tryVerify(() => !page.core.runsFor("ethernetActivationInProgress", first.address)
                      && !page.core.runsFor("ethernetDeactivationInProgress", first.address),
                      5000, "switch result")
        }

        function test_directEthernet_data() {
            const clickOn = name => () => click(name)
            const refuse = path => () => first.setValue("refusedPaths",
                                                        ["/api/system/" + path + "_direct_ethernet"])
            const listAgain = () => {
                listSpy.clear()
                manager.queryNetworkInterfaces(0)
                tryVerify(() => listSpy.count === 1, 5000)
            }
            return [
                { tag: "Auto, Auto again", from: "Auto", act: clickOn("ethernetAutoRadio"),
                  view: { checked: "Auto", enabled: true, cards: [] } },
                { tag: "Direct, Direct again", from: "Direct", act: clickOn("ethernetDirectRadio"),
                  view: { checked: "Direct", enabled: true, cards: [] } },
                { tag: "Auto, Direct asks first", from: "Auto", act: clickOn("ethernetDirectRadio"),
                  view: { checked: "Direct", enabled: false, cards: ["confirm"] } },
                { tag: "Confirming, Cancel", from: "Confirming",
                  act: () => click(confirmationButton("cancelButton")),
                  view: { checked: "Auto", enabled: true, cards: [] } },
                { tag: "Confirming, Connect", from: "Confirming",
                  act: () => {
                      slowDown("/api/system/activate_direct_ethernet")
                      connect()
                  },
                  view: { checked: "Direct", enabled: false, cards: ["activating"] },
                  sent: { activate: 1 } },
                // The radios stay disabled under the card whatever the list says.
                { tag: "Confirming, a list arrives", from: "Confirming",
                  act: () => { listAgain(); click("ethernetAutoRadio") },
                  view: { checked: "Auto", enabled: false, cards: ["confirm"] }, sent: { list: 1 } },
                { tag: "Confirming, the page is hidden", from: "Confirming",
                  act: () => { page.visible = false; page.deviceIndex = -1; showAndSettle(0) },
                  view: { checked: "Auto", enabled: true, cards: [] }, sent: { list: 2 } },
                { tag: "Activating, success", from: "Activating", act: waitForResult,
                  view: { checked: "Direct", enabled: true, cards: ["activated"] } },
                { tag: "Activating, failure", from: "Confirming",
                  act: () => { refuse("activate")(); connect(); waitForResult() },
                  view: { checked: "Auto", enabled: true, cards: ["result"] }, sent: { activate: 1 },
                  result: "Failed to activate direct ethernet for 127.0.0.41: "
                          + "Server returned result=false" },
                // The flag ends for its device; the other device gets no card.
                { tag: "Activating, the page turns to another device", from: "Activating",
                  act: () => {
                      page.deviceIndex = 1
                      compare(child("ethernetActivationProgressDialog").visible, false)
                      waitForResult()
                      compare(child("ethernetRefreshTimer").running, false)
                  },
                  view: { checked: "Auto", enabled: true, cards: [] } },
                { tag: "Activated, OK", from: "Activated", act: clickOn("ethernetActivatedOkButton"),
                  view: { checked: "Direct", enabled: true, cards: [] }, sent: { list: 1 } },
                { tag: "Activated, a list without the direct address", from: "Activated",
                  act: () => { first.setValue("directEthernet", false); listAgain() },
                  view: { checked: "Auto", enabled: true, cards: ["activated"] }, sent: { list: 1 } },
                { tag: "Activated, Auto", from: "Activated",
                  act: () => {
                      slowDown("/api/system/deactivate_direct_ethernet")
                      click("ethernetAutoRadio")
                  },
                  view: { checked: "Auto", enabled: false, cards: ["deactivating", "activated"] },
                  sent: { deactivate: 1 } },
                { tag: "Direct, Auto switches at once", from: "Direct",
                  act: () => {
                      slowDown("/api/system/deactivate_direct_ethernet")
                      click("ethernetAutoRadio")
                  },
                  view: { checked: "Auto", enabled: false, cards: ["deactivating"] },
                  sent: { deactivate: 1 } },
                { tag: "Deactivating, success", from: "Deactivating", act: waitForResult,
                  view: { checked: "Auto", enabled: true, cards: ["result"] }, sent: { list: 1 },
                  success: true,
                  result: "Direct ethernet deactivated successfully for device 127.0.0.41." },
                { tag: "Deactivating, failure", from: "Direct",
                  act: () => { refuse("deactivate")(); click("ethernetAutoRadio");
                               waitForResult() },
                  view: { checked: "Direct", enabled: true, cards: ["result"] },
                  sent: { deactivate: 1 },
                  result: "Failed to deactivate direct ethernet for 127.0.0.41: "
                          + "Server returned result=false" },
            ]
        }

        function test_directEthernet(data) {
            reach(data.from)
            data.act()
            same(ethernetView(), data.view)
            if (data.result !== undefined) {
                compare(page.messageDialog.isSuccess, data.success === true)
                compare(page.messageDialog.messageText, data.result)
            }
            const sent = Object.assign({ activate: 0, deactivate: 0, list: 0 }, data.sent)
            if (sent.list > 0)
                tryVerify(() => first.requestCount("/api/info/all_interfaces") >= sent.list, 5000)
            settle()
            same({ activate: switchCount("activate"), deactivate: switchCount("deactivate"),
                   list: first.requestCount("/api/info/all_interfaces") }, sent)
        }

        // The interfaces are read again 2000 ms after a successful switch to
        // Direct, once, however the cards are handled meanwhile. The page of
        // this file runs on the shipped intervals.
        function test_interfacesReadAgainTwoSecondsAfterActivation() {
            reach("Activated")
            const timer = child("ethernetRefreshTimer")
            compare([timer.interval, timer.repeat, timer.running], [2000, false, true])
            compare(first.requestCount("/api/info/all_interfaces"), 0)
            tryVerify(() => first.requestCount("/api/info/all_interfaces") === 1, 5000)
            settle()
            compare(first.requestCount("/api/info/all_interfaces"), 1)
            compare(timer.running, false)
            verify(page.ethernetModeDirect)
            verify(child("ethernetActivateSuccessDialog").visible)
        }

        function test_helpVideo_data() {
            return [
                { tag: "https", stored: "https://videos.example/direct-ethernet",
                  opened: ["https://videos.example/direct-ethernet"] },
                { tag: "http", stored: "http://videos.example/a", opened: ["http://videos.example/a"] },
                { tag: "file", stored: "file:///etc/passwd", opened: [] },
                { tag: "unset", stored: undefined, opened: [] },
            ]
        }

        function test_helpVideo(data) {
            testSupport.setSetting("directEthernetHelpVideoUrl", data.stored)
            testSupport.catchUrls()
            reach("Activated")
            click("ethernetVideoButton")
            compare(testSupport.openedUrls(), data.opened)
            compare(page.messageDialog.visible, data.opened.length === 0)
            if (data.opened.length === 0) {
                compare(page.messageDialog.isSuccess, false)
                compare(page.messageDialog.messageText, noVideoText)
                // The report lies beneath the activation card, which steps
                // aside until the report is closed.
                compare(child("ethernetActivateSuccessDialog").visible, false)
                verify(page.childAt(page.width / 2, page.height / 2) === page.messageDialog)
                page.messageDialog.visible = false
            }
            verify(child("ethernetActivateSuccessDialog").visible)
            testSupport.releaseUrls()
            testSupport.setSetting("directEthernetHelpVideoUrl", undefined)
        }

        // ── Hotspot ──

        function showWithDongle(hotspotInterface) {
            first.setValue("interfaces", [{ interface: "wlan0", ip: "10.42.0.1" },
                                          { interface: "wlan1", ip: "10.0.0.9" }])
            first.setValue("hotspotInterface", hotspotInterface)
            showAndSettle(0)
            verify(child("hotspotRow").visible)
            first.clearRequests()
        }

        function hotspotView() {
            const internal = child("internalWifiRadio")
            const external = child("externalWifiRadio")
            return [internal.checked ? "internal" : external.checked ? "external" : "none",
                    internal.enabled && external.enabled]
        }

        function test_hotspotCurrentInterfaceSendsNothing() {
            showWithDongle("wlan0")
            same(hotspotView(), ["internal", true])
            click("internalWifiRadio")
            showWithDongle("wlan1")
            same(hotspotView(), ["external", true])
            click("externalWifiRadio")
            settle()
            compare(first.requests().filter(r => r.method === "POST").length, 0)
            compare(page.hotspotUpdateInProgress, false)
        }

        function test_hotspotChange_data() {
            return [
                { tag: "success", refused: false, view: ["external", true], success: true,
                  message: "Hotspot interface updated successfully. Verifying...",
                  // The device manager reads both again after a success.
                  queries: 1 },
                { tag: "failure", refused: true, view: ["internal", true], success: false,
                  message: "Failed to update hotspot interface",
                  // The page reads both again after a failure.
                  queries: 1 },
            ]
        }

        function test_hotspotChange(data) {
            showWithDongle("wlan0")
            if (data.refused)
                first.setValue("refusedPaths", ["/api/system/hotspot_interface/wlan1"])
            slowDown("/api/system/hotspot_interface/wlan1")
            click("externalWifiRadio")
            verify(page.hotspotUpdateInProgress)
            same(hotspotView(), ["none", false])
            // Nothing starts a second change meanwhile.
            click("internalWifiRadio")
            page.updateHotspotInterface(true)

            tryCompare(page, "hotspotUpdateInProgress", false, 5000)
            compare(page.messageDialog.isSuccess, data.success)
            compare(page.messageDialog.messageText, data.message)
            tryVerify(() => first.requestCount("/api/system/hotspot_interface") === data.queries
                      && first.requestCount("/api/info/all_interfaces") === data.queries, 5000)
            tryCompare(page, "useInternalWifi", !data.view[0].startsWith("ext"), 5000)
            same(hotspotView(), data.view)
            compare(first.requests().filter(r => r.method === "POST").map(r => r.path),
                    ["/api/system/hotspot_interface/wlan1"])
        }

        // ── Device text and the whole window ──

        function test_deviceTextIsPlainText() {
            verify(listener.start())
            const markup = '<img src="http://127.0.0.49:3000/p.png"><b>x</b>'
            first.setValue("hostname", markup)
            manager.refreshDevice(0)
            tryVerify(() => hostnameOf(0) === markup, 5000)
            first.setValue("interfaces", [{ interface: "eth0", ip: markup }])
            showAndSettle(0)
            compare(child("hostnameField").text, markup)
            compare(shownRows()[0][0], markup)
            grabImage(page)
            Quiet.settleEngine(testCase, "http://127.0.0.49:3000/marker")
            compare(listener.requestCount("/p.png"), 0)
            listener.stop()
            resetHostname(first, 0)
        }

        // Renamed from its page, the device's row and the window's header
        // follow.
        function test_renameFromTheMainWindow() {
            resetHostname(first, 0)
            const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            const window = createTemporaryObject(component, testCase,
                                                 { deviceDiscoveryObject: manager })
            tryVerify(() => window.visible && window.settingsPage !== null)
            const list = findChild(window.contentItem, "deviceList")
            let row = null
            tryVerify(() => (row = list.itemAtIndex(0)) !== null)
            click(findChild(row, "settingsButton"))
            const windowPage = window.settingsPage
            verify(windowPage.visible)
            const field = findChild(windowPage, "hostnameField")
            compare(field.text, "vexaro-41")
            const header = findChild(window.header, "settingsTitleText")
            verify(header.text.indexOf("vexaro-41") !== -1, header.text)

            click(findChild(windowPage, "hostnameButton"))
            field.text = "dome-north"
            click(findChild(windowPage, "hostnameButton"))
            tryCompare(windowPage, "hostnameUpdateInProgress", false, 5000)
            compare(windowPage.messageDialog.messageText,
                    "Hostname successfully updated to 'dome-north' for device 127.0.0.41")
            tryVerify(() => header.text.indexOf("dome-north") !== -1, 5000, header.text)
            tryVerify(() => {
                const shown = findChild(list.itemAtIndex(0), "hostnameText")
                return shown && shown.text === "dome-north"
            }, 5000, "row shows the new name")
            resetHostname(first, 0)
        }
    }
}
