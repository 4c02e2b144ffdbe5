import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Settled.js" as Settled

// The main window against a stand-in for the device manager, for what the
// real one cannot be made to show (empty values, local devices, scan state).
TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    Component {
        id: stubComponent
        DeviceModelStub {}
    }

    property var stub
    property var window

    function init() {
        stub = createTemporaryObject(stubComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = createTemporaryObject(component, testCase, { deviceDiscoveryObject: stub })
        verify(window)
        tryVerify(() => window.visible && window.width > 0)
        // Built after the first frame.
        tryVerify(() => window.settingsPage !== null)
    }

    function item(name) {
        const found = findChild(window.header, name) || findChild(window.contentItem, name)
                      || findChild(window, name)
        verify(found, name)
        return found
    }

    function device(fields) {
        const base = { ipAddress: "10.0.0.5", hostname: "observatory", version: "2.4.1",
                       model: "Vexaro S1", isOnline: true, isLocal: false }
        for (const key in fields)
            base[key] = fields[key]
        return base
    }

    function openSettings(row) {
        item("deviceTable").deviceSettingsRequested(row)
    }

    function test_countBadgeAndStatusLine() {
        compare(item("deviceCountText").text, "0 devices found")
        stub.appendDevice(device({}))
        compare(item("deviceCountText").text, "1 devices found")
        stub.statusText = "Device <b>10.0.0.5</b> removed"
        compare(item("statusLine").text, "Device <b>10.0.0.5</b> removed")
        compare(item("statusLine").textFormat, Text.PlainText)
    }

    function test_headerValues_data() {
        return [
            { tag: "no selection", fields: null, row: -1,
              title: "Vexaro Tools - No Device Selected", hostname: "No Device Selected",
              version: "1.9.0", model: "N/A", address: "" },
            { tag: "full values", fields: {}, row: 0, title: "Vexaro Tools - observatory",
              hostname: "observatory", version: "2.4.1", model: "Vexaro S1",
              address: "10.0.0.5" },
            { tag: "empty values", fields: { hostname: "", version: "", model: "" }, row: 0,
              title: "Vexaro Tools - Unknown Hostname", hostname: "Unknown Hostname",
              version: "1.9.0", model: "N/A", address: "10.0.0.5" },
            { tag: "empty address", fields: { ipAddress: "" }, row: 0,
              title: "Vexaro Tools - observatory", hostname: "observatory", version: "2.4.1",
              model: "Vexaro S1", address: "" },
        ]
    }

    function test_headerValues(data) {
        if (data.fields)
            stub.appendDevice(device(data.fields))
        if (data.row >= 0) {
            openSettings(data.row)
        } else {
            window.showSettings = true
        }
        verify(item("settingsTitle").visible)
        compare(item("listTitle").visible, false)
        compare(item("settingsTitleText").text, data.title)
        compare(window.selectedDeviceHostname, data.hostname)
        compare(window.selectedDeviceVersion, data.version)
        compare(window.selectedDeviceModel, data.model)
        compare(window.selectedDeviceIpAddress, data.address)
        if (data.row >= 0) {
            compare(item("versionText").text, "v" + data.version)
            compare(item("modelDetail").text, "Model: " + data.model)
            compare(item("addressDetail").visible, data.address !== "")
            compare(item("addressDetail").text, "IP: " + data.address)
        }
    }

    function test_headerFollowsTheSelectedDevicesData() {
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "10.0.0.6", hostname: "guide" }))
        openSettings(1)
        compare(item("settingsTitleText").text, "Vexaro Tools - guide")
        stub.setField(1, "hostname", "<i>renamed</i>")
        compare(item("settingsTitleText").text, "Vexaro Tools - <i>renamed</i>")
        compare(item("settingsTitleText").textFormat, Text.PlainText)
        stub.setField(1, "version", "2.5.0")
        compare(item("versionText").text, "v2.5.0")
        compare(window.selectedDeviceIndex, 1)
    }

    // Device text in the header reads on one line, as in the table; the
    // window's values stay exactly what the device sent.
    function test_headerShowsDeviceTextOnOneLine_data() {
        return [
            { tag: "line breaks", text: "dome\nnorth\r\n", shown: "dome\ufffdnorth\ufffd\ufffd" },
            { tag: "right-to-left override", text: "\u202eevil", shown: "\ufffdevil" },
            { tag: "isolate, separator and escape", text: "\u2067a\u2069\u2028b\u001b",
              shown: "\ufffda\ufffd\ufffdb\ufffd" },
        ]
    }

    function test_headerShowsDeviceTextOnOneLine(data) {
        stub.appendDevice(device({ hostname: data.text, version: data.text, model: data.text }))
        openSettings(0)
        const shown = { settingsTitleText: "Vexaro Tools - " + data.shown,
                        versionText: "v" + data.shown, modelDetail: "Model: " + data.shown }
        for (const name in shown) {
            compare(item(name).text, shown[name], name)
            compare(item(name).lineCount, 1, name)
        }
        compare(window.selectedDeviceHostname, data.text)
        compare(window.selectedDeviceVersion, data.text)
        compare(window.selectedDeviceModel, data.text)
    }

    function sceneRect(target) {
        const origin = target.mapToItem(null, 0, 0)
        return { left: origin.x, top: origin.y, right: origin.x + target.width,
                 bottom: origin.y + target.height }
    }

    // A host name and a model longer than the window at any font, and a
    // long version: the header's texts elide and both buttons stay whole
    // inside the window.
    function test_longDeviceTextsLeaveTheHeaderButtonsInside_data() {
        return [{ tag: "start width", width: 1200 }, { tag: "narrow window", width: 800 }]
    }

    function test_longDeviceTextsLeaveTheHeaderButtonsInside(data) {
        // The longest name DNS carries, four labels of 62 characters: over
        // 1,200 pixels at 20 pixels even for glyphs a quarter as wide as high.
        const label = "observatory-north-dome-telescope-controller-unit-".padEnd(62, "0")
        const hostname = [label, label, label, label].join(".")
        stub.appendDevice(device({ hostname: hostname, version: "2.4.1-beta.20261214.nightly",
                                   model: "Vexaro S1 Professional Astrophotography Edition "
                                          .repeat(8) }))
        window.width = data.width
        openSettings(0)
        waitForRendering(window.contentItem)

        const home = sceneRect(item("homeThemeButton"))
        const update = sceneRect(item("softwareUpdateButton"))
        verify(home.left >= 0 && home.right <= window.width, JSON.stringify(home))
        verify(update.right <= home.left, "the update button lies left of Home")

        const title = item("settingsTitleText")
        verify(title.truncated)
        verify(sceneRect(title).right <= update.left, "the title ends before the buttons")
        const address = item("addressDetail")
        verify(address.visible && !address.truncated)
        verify(sceneRect(address).right <= update.left, "the address ends before the buttons")
        compare(item("modelDetail").truncated, true)
        verify(sceneRect(item("modelDetail")).right <= address.mapToItem(null, 0, 0).x)
    }

    function test_shortDeviceTextsAreShownWhole() {
        stub.appendDevice(device({}))
        openSettings(0)
        waitForRendering(window.contentItem)
        for (const name of ["settingsTitleText", "versionText", "modelDetail", "addressDetail"])
            compare(item(name).truncated, false, name)
    }

    function test_settingsRequestsOutsideTheListAreIgnored() {
        stub.appendDevice(device({}))
        for (const row of [-1, 1, 7]) {
            openSettings(row)
            compare(window.showSettings, false)
            compare(window.selectedDeviceIndex, -1)
        }
        openSettings(0)
        verify(window.showSettings)
        compare(item("settingsPage").deviceIndex, 0)
        verify(item("settingsPage").visible)
        compare(item("settingsPage").deviceDiscovery, stub)
    }

    // The page is built after the window's first frame, in pieces. A row's
    // settings asked for before it is whole show it at once, and it asks
    // that row's device for its values.
    function test_settingsAskedForBeforeThePageIsBuilt_data() {
        return [{ tag: "before the first frame", whileBuilt: false },
                { tag: "while the page is built", whileBuilt: true }]
    }

    function test_settingsAskedForBeforeThePageIsBuilt(data) {
        const early = createTemporaryObject(stubComponent, testCase)
        early.appendDevice(device({}))
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        const fresh = createTemporaryObject(component, testCase, { deviceDiscoveryObject: early })
        const loader = findChild(fresh.contentItem, "settingsPageLoader")
        verify(loader)
        compare(fresh.settingsPage, null)
        if (data.whileBuilt) {
            // One turn of the event loop at a time: a turn builds a piece.
            while (loader.status !== Loader.Loading)
                wait(0)
        }
        findChild(fresh.contentItem, "deviceTable").deviceSettingsRequested(0)
        if (data.whileBuilt)
            verify(fresh.settingsPage !== null, "finished at once")
        tryVerify(() => fresh.settingsPage !== null && fresh.settingsPage.visible)
        compare(fresh.settingsPage.deviceIndex, 0)
        tryVerify(() => early.calls.includes("queryReleaseType 0"))
        compare(early.calls.slice(0, 2), ["queryHotspotInterface 0", "queryNetworkInterfaces 0"])
    }

    function test_updateButtonFollowsTheSevenFlags_data() {
        return [
            { tag: "none", flag: "", enabled: true },
            { tag: "check", flag: "softwareUpdateCheckInProgress", enabled: false },
            { tag: "update", flag: "softwareUpdateInProgress", enabled: false },
            { tag: "network reset", flag: "networkResetInProgress", enabled: false },
            { tag: "web-service reset", flag: "halvaneResetInProgress", enabled: false },
            { tag: "factory reset", flag: "factoryResetInProgress", enabled: false },
            { tag: "reboot", flag: "rebootInProgress", enabled: false },
            { tag: "shutdown", flag: "shutdownInProgress", enabled: false },
        ]
    }

    function test_updateButtonFollowsTheSevenFlags(data) {
        stub.appendDevice(device({}))
        openSettings(0)
        const button = item("softwareUpdateButton")
        verify(button.visible)
        if (data.flag !== "")
            item("settingsPage")[data.flag] = true
        compare(button.enabled, data.enabled)
        compare(button.text, data.flag === "softwareUpdateCheckInProgress" ? "⏳ Checking..."
                                                                            : "📱 Software Updater")
    }

    function test_updateCheckPress() {
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "10.0.0.6" }))
        openSettings(1)
        Settled.mouseClick(testCase, item("softwareUpdateButton"))
        verify(item("settingsPage").softwareUpdateCheckInProgress)
        // Showing the page asks for its own values; the command adds one check.
        compare(stub.calls.filter(call => call.startsWith("checkForSoftwareUpdates")),
                ["checkForSoftwareUpdates 1"])
        compare(item("softwareUpdateButton").text, "⏳ Checking...")
        compare(item("softwareUpdateButton").enabled, false)
        item("settingsPage").softwareUpdateCheckInProgress = false
        verify(item("softwareUpdateButton").enabled)
    }

    function test_leavingSettings_data() {
        return [
            { tag: "page closed", way: "closed" },
            { tag: "Home", way: "home" },
            { tag: "selected row drops off the end", way: "count" },
        ]
    }

    function test_leavingSettings(data) {
        stub.appendDevice(device({}))
        stub.appendDevice(device({ ipAddress: "10.0.0.6" }))
        openSettings(1)
        const dark = themeManager.isDarkTheme
        if (data.way === "closed")
            item("settingsPage").closed()
        else if (data.way === "home")
            Settled.mouseClick(testCase, item("homeThemeButton"))
        else
            stub.removeDevice(1)
        compare(window.showSettings, false)
        compare(window.selectedDeviceIndex, -1)
        compare(item("settingsPage").visible, false)
        compare(item("settingsPage").deviceIndex, -1)
        compare(themeManager.isDarkTheme, dark)
        verify(item("listTitle").visible)
    }

    function test_removingAnEarlierRowKeepsTheSelectedRowNumber() {
        for (let i = 0; i < 3; ++i)
            stub.appendDevice(device({ ipAddress: "10.0.0." + (5 + i) }))
        openSettings(1)
        stub.removeDevice(0)
        compare(window.selectedDeviceIndex, 1)
        verify(window.showSettings)
    }

    function test_refreshAndRemoveFollowTheCurrentRow() {
        const refresh = item("refreshButton")
        const remove = item("removeButton")
        const scan = item("scanButton")
        compare(refresh.enabled, false)
        compare(remove.enabled, false)

        // Rows a scan finds: none is current until the user picks one, so
        // neither button has a row to act on.
        Settled.mouseClick(testCase, scan)
        stub.isScanning = true
        stub.appendDevice(device({ isLocal: true }))
        waitForRendering(window.contentItem)
        stub.appendDevice(device({ ipAddress: "10.0.0.6" }))
        stub.appendDevice(device({ ipAddress: "10.0.0.7" }))
        stub.isScanning = false
        const table = item("deviceTable")
        waitForRendering(window.contentItem)
        compare(table.currentIndex, -1)
        compare(refresh.enabled, false)
        compare(remove.enabled, false)
        Settled.mouseClick(testCase, remove)
        compare(stub.calls, ["startDiscovery"])

        let first = null
        tryVerify(() => (first = findChild(table, "deviceList").itemAtIndex(0)) !== null)
        Settled.mouseClick(testCase, first, 300, 10)
        compare(table.currentIndex, 0)
        verify(refresh.enabled)
        compare(remove.enabled, false, "the local device cannot be removed")
        stub.clearCalls()

        table.currentIndex = 2
        verify(remove.enabled)
        Settled.mouseClick(testCase, refresh)
        compare(stub.calls, ["refreshDevice 2"])

        // A row that turns local disables removal at once.
        stub.setField(2, "isLocal", true)
        compare(remove.enabled, false)
        stub.setField(2, "isLocal", false)

        // The selected row number follows a removal above it, and is cleared
        // by the removal of its own row.
        window.selectedDeviceIndex = 2
        table.currentIndex = 1
        stub.appendDevice(device({ ipAddress: "10.0.0.8" }))
        Settled.mouseClick(testCase, remove)
        compare(stub.calls, ["refreshDevice 2", "removeDevice 1"])
        compare(window.selectedDeviceIndex, 1)
        table.currentIndex = 1
        Settled.mouseClick(testCase, remove)
        compare(window.selectedDeviceIndex, -1)
        compare(window.showSettings, false)
    }

    function test_scanButtonAndBar() {
        const scan = item("scanButton")
        compare(scan.text, "Rescan Network")
        compare(item("scanBar").visible, false)
        Settled.mouseClick(testCase, scan)
        compare(stub.calls, ["startDiscovery"])

        stub.isScanning = true
        compare(scan.text, "Stop Scan")
        verify(item("scanBar").visible)
        const fill = item("progressFill")
        compare(fill.width, item("scanBar").width * 0.3)
        // In from the left of the track, then out past its right end.
        tryVerify(() => fill.x < -fill.width / 2, waitBound, "enters from the left")
        tryVerify(() => fill.x > item("scanBar").width, waitBound, "leaves past the track")
        Settled.mouseClick(testCase, scan)
        compare(stub.calls, ["startDiscovery", "stopDiscovery"])

        stub.isScanning = false
        compare(scan.text, "Rescan Network")
        compare(item("scanBar").visible, false)
    }

    // Nothing the user may be about to click moves when a scan starts or ends.
    function test_scanLeavesTheLayoutInPlace() {
        const places = () => ({
            table: sceneRect(item("deviceTable")).top,
            add: sceneRect(item("addButton")).left,
            scanWidth: item("scanButton").width
        })
        waitForRendering(window.contentItem)
        const idle = places()
        stub.isScanning = true
        waitForRendering(window.contentItem)
        compare(places(), idle)
        stub.isScanning = false
        waitForRendering(window.contentItem)
        compare(places(), idle)
    }

    function test_addButtonOpensTheDialogWithTheManager() {
        const dialog = findChild(window, "addDeviceDialog")
        verify(dialog)
        compare(dialog.deviceDiscovery, null)
        Settled.mouseClick(testCase, item("addButton"))
        tryCompare(dialog, "opened", true)
        compare(dialog.deviceDiscovery, stub)
        dialog.reject()
    }

    function test_themeButton() {
        const button = item("homeThemeButton")
        compare(themeManager.isAutoTheme, true)
        compare(button.text, "🔄 Auto")
        const dark = themeManager.isDarkTheme
        Settled.mouseClick(testCase, button)
        compare(themeManager.isDarkTheme, !dark)
        compare(themeManager.isAutoTheme, false)
        compare(button.text, dark ? "🌙 Dark" : "☀️ Light")
        Settled.mouseClick(testCase, button)
        compare(themeManager.isDarkTheme, dark)
        compare(button.text, dark ? "☀️ Light" : "🌙 Dark")
    }
}
