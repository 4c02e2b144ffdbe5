import QtQuick
import QtQuick.Controls
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled

TestCase {
    id: testCase
    name: "DeviceTable"
    width: 1100
    height: 500
    visible: true
    when: windowShown

    Component {
        id: stubComponent
        DeviceModelStub {}
    }

    Component {
        id: tableComponent
        DeviceTable {
            width: 1100
            height: 500
        }
    }

    // The table between two other Tab stops.
    Component {
        id: framedComponent
        Item {
            property alias table: framedTable
            width: 1100
            height: 500

            Button {
                objectName: "before"
                text: "before"
            }
            DeviceTable {
                id: framedTable
                y: 50
                width: 1100
                height: 400
            }
            Button {
                objectName: "after"
                y: 460
                text: "after"
            }
        }
    }

    SignalSpy { id: settingsSpy; signalName: "deviceSettingsRequested" }

    property var stub
    property var table
    property var list
    // The bound of the waits: far above the few polls a change takes to
    // show, on a busy machine too.
    readonly property int waitBound: 60000

    function init() {
        // The row polls run at a quarter of their shipped pace.
        testSupport.setTimingScale(0.25)
        stub = createTemporaryObject(stubComponent, testCase)
        table = createTemporaryObject(tableComponent, testCase, { model: stub })
        list = findChild(table, "deviceList")
        settingsSpy.target = table
        settingsSpy.clear()
    }

    function cleanup() {
        testSupport.setTimingScale(1)
    }

    function device(fields) {
        const base = { ipAddress: "192.168.1.20", hostname: "observatory", version: "2.4.1",
                       model: "Vexaro S1", isOnline: true, isLocal: false,
                       secondaryIpAddresses: [] }
        for (const key in fields)
            base[key] = fields[key]
        return base
    }

    function row(index) {
        let item = null
        tryVerify(() => (item = list.itemAtIndex(index)) !== null, waitBound)
        return item
    }

    function part(rowItem, name) {
        const item = findChild(rowItem, name)
        verify(item, name)
        return item
    }

    function test_emptyStateGivesWayToTheFirstRow() {
        const empty = findChild(table, "emptyState")
        verify(empty.visible)
        compare(list.currentIndex, -1)
        stub.appendDevice(device({}))
        tryCompare(empty, "visible", false)
        compare(list.count, 1)
    }

    // No row is current until the user picks one. The list makes its first
    // row current by itself when the first rows arrive, whichever way they
    // come; "Remove Selected" would then remove a device nobody chose.
    function test_firstFillMakesNoRowCurrent_data() {
        return [
            { tag: "one row added by hand", listed: 0, added: 1 },
            { tag: "rows one by one, as a scan finds them", listed: 0, added: 4 },
            { tag: "rows listed before the table has the list", listed: 3, added: 0 },
            { tag: "rows listed before, and more coming", listed: 2, added: 2 },
            { tag: "rows listed, the list handed over later", listed: 2, added: 1,
              handedLater: true },
            { tag: "a list emptied and filled again", listed: 0, added: 2, emptied: true },
        ]
    }

    function test_firstFillMakesNoRowCurrent(data) {
        const listed = createTemporaryObject(stubComponent, testCase)
        for (let i = 0; i < data.listed; ++i)
            listed.appendDevice(device({ ipAddress: "192.168.1." + (20 + i) }))
        const own = createTemporaryObject(tableComponent, testCase,
                                          { model: data.handedLater ? null : listed })
        const view = findChild(own, "deviceList")
        if (data.handedLater) {
            waitForRendering(own)
            own.model = listed
        }
        compare(view.count, data.listed)
        if (data.emptied) {
            listed.appendDevice(device({ ipAddress: "192.168.1.40" }))
            listed.removeDevice(0)
            compare(view.count, 0)
        }
        for (let i = 0; i < data.added; ++i) {
            // Each row in a frame of its own, as a scan finds them.
            listed.appendDevice(device({ ipAddress: "192.168.1." + (30 + i) }))
            waitForRendering(own)
            compare(own.currentIndex, -1, "after row " + i)
        }
        compare(view.count, data.listed + data.added)
        compare(own.currentIndex, -1)
        for (let i = 0; i < view.count; ++i) {
            let r = null
            tryVerify(() => (r = view.itemAtIndex(i)) !== null)
            compare(part(r, "selectionStrip").visible, false, "row " + i)
        }
    }

    function test_networkIcons_data() {
        return [
            { tag: "direct Ethernet beside Wi-Fi", primary: "192.168.1.20",
              secondary: ["192.168.100.1"], pills: 2, ethernet: true, hotspot: false, wifi: true },
            { tag: "hotspot hides Wi-Fi", primary: "192.168.1.20", secondary: ["10.250.250.1"],
              pills: 2, ethernet: false, hotspot: true, wifi: false },
            { tag: "hotspot address is no Wi-Fi network", primary: "10.250.250.1", secondary: [],
              pills: 1, ethernet: false, hotspot: true, wifi: false },
            { tag: "172.16 network", primary: "172.16.4.4", secondary: [], pills: 1,
              ethernet: false, hotspot: false, wifi: true },
            { tag: "10 network", primary: "10.1.2.3", secondary: [], pills: 1,
              ethernet: false, hotspot: false, wifi: true },
            { tag: "172.17 network", primary: "172.17.0.5", secondary: [], pills: 1,
              ethernet: false, hotspot: false, wifi: false },
            { tag: "link-local", primary: "169.254.1.1", secondary: [], pills: 1,
              ethernet: false, hotspot: false, wifi: false },
            { tag: "no address", primary: "", secondary: ["192.168.100.1"], pills: 2,
              ethernet: true, hotspot: false, wifi: false },
        ]
    }

    function test_networkIcons(data) {
        stub.appendDevice(device({ ipAddress: data.primary, secondaryIpAddresses: data.secondary }))
        const r = row(0)
        compare(part(r, "ethernetIcon").visible, data.ethernet)
        compare(part(r, "hotspotIcon").visible, data.hotspot)
        compare(part(r, "wifiIcon").visible, data.wifi)
        compare(part(r, "primaryAddress").text, data.primary !== "" ? data.primary : "Unknown")
        const pills = part(r, "primaryAddress").parent.children
        let shown = 0
        for (let i = 0; i < pills.length; ++i)
            shown += pills[i].objectName.endsWith("ddress") && pills[i].visible ? 1 : 0
        compare(shown, data.pills, "address pills")
    }

    // A device listing 60,000 addresses keeps a row of the usual size: the
    // first addresses, and how many more there are, those the model left
    // unread (`leftOut`) included.
    function test_longAddressListIsCut_data() {
        return [{ tag: "three", count: 3, leftOut: 0, pills: 3, more: "" },
                { tag: "four", count: 4, leftOut: 0, pills: 3, more: "+1 more" },
                { tag: "60,000", count: 60000, leftOut: 0, pills: 3, more: "+59997 more" },
                { tag: "101 listed, 32 read", count: 31, leftOut: 69, pills: 3,
                  more: "+97 more" },
                { tag: "two read, five left out", count: 2, leftOut: 5, pills: 2,
                  more: "+5 more" }]
    }

    function test_longAddressListIsCut(data) {
        const addresses = []
        for (let i = 0; i < data.count; ++i)
            addresses.push("10." + (i >> 16) + "." + ((i >> 8) & 255) + "." + (i & 255))
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "192.168.1.21", secondaryIpAddresses: addresses,
                                   secondaryIpsLeftOut: data.leftOut }))
        const r = row(1)
        const pills = part(r, "primaryAddress").parent.children
        let made = 0
        for (let i = 0; i < pills.length; ++i)
            made += pills[i].objectName === "secondaryAddress" ? 1 : 0
        compare(made, data.pills)
        const more = part(r, "moreAddresses")
        compare(more.visible, data.more !== "")
        if (data.more !== "")
            compare(more.text, data.more)
        // Never taller than the primary address, three pills and the line.
        const pill = part(r, "primaryAddress")
        verify(r.height <= 4 * (pill.height + 2) + more.implicitHeight + 20 + 2,
               "row height " + r.height)
    }

    function test_pollIntervals_data() {
        return [{ tag: "shipped", scale: 1, secondary: 500, status: 2000 },
                { tag: "scaled", scale: 0.1, secondary: 50, status: 200 }]
    }

    function test_pollIntervals(data) {
        testSupport.setTimingScale(data.scale)
        const fresh = createTemporaryObject(tableComponent, testCase, { model: stub })
        compare(findChild(fresh, "secondaryIpsPoll").interval, data.secondary)
        compare(findChild(fresh, "statusPoll").interval, data.status)
    }

    // Each cell shows its own role, as the row is made and after changes
    // that reach it only through the polls.
    function test_eachCellShowsItsOwnRole() {
        stub.appendDevice(device({ ipAddress: "10.0.0.4", hostname: "h-1", version: "v-2",
                                   model: "m-3", isLocal: true,
                                   secondaryIpAddresses: ["192.168.100.1"] }))
        const r = row(0)
        const shown = () => ({
            address: part(r, "primaryAddress").text,
            secondary: part(r, "secondaryAddress").text,
            hostname: part(r, "hostnameText").text,
            version: part(r, "versionText").text,
            model: part(r, "modelText").text,
            status: part(r, "statusBadge").children[0].text,
            local: part(r, "localBadge").visible,
            ethernet: part(r, "ethernetIcon").visible
        })
        compare(shown(), { address: "10.0.0.4", secondary: "192.168.100.1", hostname: "h-1",
                           version: "v-2", model: "m-3", status: "Local", local: true,
                           ethernet: true })

        stub.setField(0, "hostname", "h-5", false)
        stub.setField(0, "version", "v-6", false)
        stub.setField(0, "isLocal", false, false)
        stub.setField(0, "secondaryIpAddresses", ["10.250.250.1"], false)
        tryVerify(() => shown().hostname === "h-5" && shown().secondary === "10.250.250.1",
                  waitBound)
        compare(shown().version, "v-6")
        compare(shown().status, "Online")
        compare(shown().ethernet, false)
        verify(part(r, "hotspotIcon").visible)
    }

    SignalSpy { id: statusTickSpy; signalName: "statusPollTick" }
    SignalSpy { id: hostnameSpy; signalName: "deviceHostnameChanged" }
    SignalSpy { id: addressesSpy; signalName: "secondaryIpsDataChanged" }

    // A poll that finds nothing new writes nothing: the row and its pills
    // stay as they are.
    function test_quietPollsChangeNothing() {
        stub.appendDevice(device({ secondaryIpAddresses: ["192.168.100.1"] }))
        const r = row(0)
        statusTickSpy.target = list
        hostnameSpy.target = r
        addressesSpy.target = r
        const pill = part(r, "secondaryAddress")
        tryVerify(() => statusTickSpy.count >= 3, waitBound)
        compare(hostnameSpy.count, 0)
        compare(addressesSpy.count, 0)
        compare(part(r, "secondaryAddress"), pill)
    }

    SignalSpy { id: addressTickSpy; signalName: "secondaryIpsPollTick" }

    // Waits for the next tick of the poll `spy` listens to: the rows have
    // read their devices by then.
    function nextTick(spy) {
        const ticks = spy.count
        tryVerify(() => spy.count > ticks, waitBound, spy.signalName)
    }

    // A change the model does not signal shows at the next status poll.
    function test_rowFollowsASilentChangeAtTheStatusPoll() {
        stub.appendDevice(device({}))
        const r = row(0)
        statusTickSpy.target = list
        compare(part(r, "statusBadge").children[0].text, "Online")
        verify(Qt.colorEqual(part(r, "statusBadge").color, "#4ade80"))
        verify(part(r, "settingsButton").enabled)

        stub.setField(0, "isOnline", false, false)
        stub.setField(0, "hostname", "renamed", false)
        nextTick(statusTickSpy)
        compare(part(r, "statusBadge").children[0].text, "Offline")
        verify(Qt.colorEqual(part(r, "statusBadge").color, "#ef4444"))
        compare(part(r, "settingsButton").enabled, false)
        compare(part(r, "hostnameText").text, "renamed")

        stub.setField(0, "isOnline", true, false)
        nextTick(statusTickSpy)
        compare(part(r, "statusBadge").children[0].text, "Online")
        verify(part(r, "settingsButton").enabled)
    }

    // Addresses have a poll of their own, four times as often.
    function test_silentAddressChangeShowsAtTheAddressPoll() {
        stub.appendDevice(device({}))
        const r = row(0)
        addressTickSpy.target = list
        compare(part(r, "ethernetIcon").visible, false)
        stub.setField(0, "secondaryIpAddresses", ["192.168.100.1"], false)
        nextTick(addressTickSpy)
        compare(part(r, "ethernetIcon").visible, true)
        // Positioners lay out at the next polish, not with the change itself.
        tryCompare(r, "height", 24 + 2 + 24 + 20, waitBound, "a second pill makes the row taller")
    }

    TextMetrics { id: metrics }

    // Addresses line up digit under digit: every pill, the secondary ones
    // too, draws in the table's fixed-pitch family.
    function test_addressPillsAreFixedPitch() {
        stub.appendDevice(device({ secondaryIpAddresses: ["10.250.250.1"] }))
        const r = row(0)
        for (const pill of [part(r, "primaryAddress"), part(r, "secondaryAddress")]) {
            const font = pill.children[0].font
            compare(font.family, table._monospaceFamily)
            metrics.font = font
            metrics.text = "...."
            const dots = metrics.advanceWidth
            metrics.text = "8888"
            compare(metrics.advanceWidth, dots)
        }
    }

    function test_dataChangedUpdatesAtOnce() {
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "192.168.1.21" }))
        const second = row(1)
        stub.setField(1, "hostname", "guide-scope")
        compare(part(second, "hostnameText").text, "guide-scope")
        compare(part(row(0), "hostnameText").text, "observatory")
    }

    function test_fallbacksAndLocalBadge() {
        stub.appendDevice(device({ hostname: "", version: "", model: "", isLocal: true }))
        const r = row(0)
        compare(part(r, "hostnameText").text, "Unknown")
        compare(part(r, "versionText").text, "Unknown")
        compare(part(r, "modelText").text, "Vexaro")
        verify(part(r, "localBadge").visible)
        compare(part(r, "statusBadge").children[0].text, "Local")
    }

    function test_deviceTextIsPlainText() {
        const markup = "<b>bold</b><img src='http://127.0.0.9/x.png'>"
        stub.appendDevice(device({ hostname: markup, version: markup, model: markup }))
        const r = row(0)
        for (const name of ["hostnameText", "versionText", "modelText"]) {
            compare(part(r, name).textFormat, Text.PlainText, name)
            compare(part(r, name).text, markup, name)
        }
        compare(part(r, "statusBadge").children[0].textFormat, Text.PlainText)
        compare(part(r, "primaryAddress").children[0].textFormat, Text.PlainText)
    }

    function test_deviceTextOnOneLine_data() {
        return [
            { tag: "right-to-left override", text: "\u202eevil", shown: "\ufffdevil" },
            { tag: "line break", text: "first\nsecond\r\nthird",
              shown: "first\ufffdsecond\ufffd\ufffdthird" },
            { tag: "line separator and next line", text: "a\u2028b\u0085c",
              shown: "a\ufffdb\ufffdc" },
            { tag: "isolate and embedding", text: "\u2067x\u2069\u202by\u202c",
              shown: "\ufffdx\ufffd\ufffdy\ufffd" },
            { tag: "tab, escape and delete", text: "a\tb\u001bc\u007f",
              shown: "a\ufffdb\ufffdc\ufffd" },
            { tag: "right-to-left letters", text: "\u05e9\u05dc\u05d5\u05dd",
              shown: "\u05e9\u05dc\u05d5\u05dd" }
        ]
    }

    function test_deviceTextOnOneLine(data) {
        stub.appendDevice(device({ hostname: data.text, version: data.text, model: data.text }))
        const r = row(0)
        for (const name of ["hostnameText", "versionText", "modelText"]) {
            compare(part(r, name).text, data.shown, name)
            compare(part(r, name).lineCount, 1, name)
        }
        compare(r.height, 60)
        // What is stored, and so what goes back to the device, stays exact.
        compare(stub.data(stub.index(0, 0), DeviceDiscovery.HostnameRole), data.text)
    }

    function test_clickMakesARowCurrent() {
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "192.168.1.21" }))
        const second = row(1)
        compare(part(second, "selectionStrip").visible, false)
        Settled.mouseClick(testCase, second, 300, 10)
        compare(table.currentIndex, 1)
        verify(part(second, "selectionStrip").visible)
        verify(Qt.colorEqual(second.color, "#e3f2fd"))
        compare(part(row(0), "selectionStrip").visible, false)
    }

    // The keyboard reaches a row's "Settings" and shows where it is; the
    // pointer leaves no ring behind.
    function test_settingsButtonShowsKeyboardFocus() {
        stub.appendDevice(device({}))
        const button = part(row(0), "settingsButton")
        const ring = findChild(button, "focusRing")
        verify(ring)
        Settled.mouseClick(testCase, button)
        compare(ring.visible, false, "no ring after a click")
        compare(settingsSpy.count, 1)

        button.focus = false
        for (let i = 0; i < 20 && !button.activeFocus; ++i)
            Settled.keyClick(testCase, Qt.Key_Tab)
        verify(button.activeFocus, "reached by Tab")
        verify(ring.visible)
        Settled.keyClick(testCase, Qt.Key_Space)
        compare(settingsSpy.count, 2)
    }

    function test_settingsButton() {
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "192.168.1.21", isOnline: false }))
        Settled.mouseClick(testCase, part(row(1), "settingsButton"))
        compare(settingsSpy.count, 0, "an offline row has no settings")

        stub.appendDevice(device({ ipAddress: "192.168.1.22" }))
        Settled.mouseClick(testCase, part(row(2), "settingsButton"))
        compare(settingsSpy.count, 1)
        compare(settingsSpy.signalArguments[0][0], 2)
        compare(table.currentIndex, 2)
    }

    // Tab and Shift+Tab from the stops around the table reach each row
    // whose "Settings" is enabled once, in the list's order and in its view,
    // then leave the table: with the rows near the view all offline, and
    // with rows made out of order by scrolling to the end and back.
    function test_tabAlongTheRows_data() {
        const some = i => i >= 10 && i % 3 !== 0
        return [
            { tag: "Tab", online: some, forward: true },
            { tag: "Shift+Tab", online: some, forward: false },
            { tag: "Tab, all offline", online: i => false, forward: true },
            { tag: "Shift+Tab, all offline", online: i => false, forward: false },
        ]
    }

    function test_tabAlongTheRows(data) {
        table.visible = false
        const framed = createTemporaryObject(framedComponent, testCase)
        framed.table.model = stub
        const rows = findChild(framed.table, "deviceList")
        const expected = []
        for (let i = 0; i < 30; ++i) {
            stub.appendDevice(device({ ipAddress: "192.168.1." + (100 + i),
                                       isOnline: data.online(i) }))
            if (data.online(i))
                expected.push(i)
        }
        if (!data.forward)
            expected.reverse()
        Settled.layouts(testCase, rows)
        verify(rows.contentHeight > 2 * rows.height, "the list scrolls")
        verify(rows.contentItem.children.length < 30, "the list makes only the rows near its view")
        rows.positionViewAtEnd()
        Settled.layouts(testCase, rows)
        rows.positionViewAtBeginning()
        Settled.layouts(testCase, rows)
        findChild(framed, data.forward ? "before" : "after").forceActiveFocus(Qt.TabFocusReason)
        const order = []
        for (let i = 0; i < expected.length + 1; ++i) {
            Settled.keyClick(testCase, Qt.Key_Tab, data.forward ? Qt.NoModifier : Qt.ShiftModifier)
            const stop = testCase.Window.window.activeFocusItem
            let row = stop
            while (row && row.parent !== rows.contentItem)
                row = row.parent
            if (!row) {
                order.push(stop.objectName)
                break
            }
            verify(stop.visualFocus, "row " + row.index + " shows the keys")
            Settled.layouts(testCase, row)
            const box = row.mapToItem(rows, 0, 0, row.width, row.height)
            verify(box.y >= -0.5 && box.y + box.height <= rows.height + 0.5,
                   "row " + row.index + " in view at " + JSON.stringify(box))
            order.push(row.index)
        }
        compare(order, expected.concat([data.forward ? "after" : "before"]))
    }

    function test_rowsBelowARemovedRowReadTheirNewRow() {
        stub.appendDevice(device({ ipAddress: "192.168.1.20" }))
        stub.appendDevice(device({ ipAddress: "192.168.1.21", model: "Vexaro S2" }))
        stub.removeDevice(0)
        const r = row(0)
        compare(part(r, "primaryAddress").text, "192.168.1.21")
        compare(part(r, "modelText").text, "Vexaro S2")
    }
}
