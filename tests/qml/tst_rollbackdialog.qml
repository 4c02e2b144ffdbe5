import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "RoundTrip.js" as RoundTrip
import "Settled.js" as Settled

// The rollback dialog over a page-sized item, reading a fake device through
// the real device manager; the preparation and the restart go through that
// manager to the fake.
TestCase {
    id: testCase
    name: "RollbackDialog"
    when: windowShown
    width: 1200
    height: 800
    visible: true

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    FakeDeviceHost { id: device; address: "127.0.0.2"; number: 2 }
    FakeDeviceHost { id: other; address: "127.0.0.3"; number: 3 }
    // Only there to see that nothing is fetched from it.
    FakeDeviceHost { id: bystander; address: "127.0.0.9"; number: 9 }

    Component {
        id: managerComponent
        DeviceDiscovery {}
    }

    Component {
        id: dialogComponent
        RollbackDialog {}
    }

    Component {
        id: spyComponent
        SignalSpy { signalName: "closed" }
    }

    // A manager for what the real one never does: answer during the call
    // with an empty address, or not answer at all.
    Component {
        id: stubManagerComponent
        QtObject {
            property string address: "127.0.0.2"
            // [address, success, message] emitted before applyRollback returns.
            property var answerDuringCall: null
            property int applyCalls: 0
            property int rebootCalls: 0

            signal rollbackApplyCompleted(string ipAddress, bool success, string message)

            function index(row, column) { return row }
            function data(row, role) {
                return row === 0 && role === DeviceDiscovery.IpAddressRole ? address : undefined
            }
            function applyRollback(row, version) {
                ++applyCalls
                if (answerDuringCall)
                    rollbackApplyCompleted(answerDuringCall[0], answerDuringCall[1],
                                           answerDuringCall[2])
            }
            function reboot(row) { ++rebootCalls }
        }
    }

    // The page beneath the dialog: counts the Escape presses that reach it.
    Item {
        id: host
        property int escapes: 0
        width: 1200
        height: 800
        Keys.onEscapePressed: ++escapes
    }

    property var manager
    property var dialog
    property var closedSpy

    readonly property string rollbackPath: "/api/software/delta/rollback"
    readonly property string rebootPath: "/api/system/reboot"

    function addressAt(row) {
        return manager.data(manager.index(row, 0), DeviceDiscovery.IpAddressRole)
    }

    function addDevice(address) {
        const before = manager.deviceCount
        manager.addManualDevice(address)
        tryVerify(() => manager.deviceCount === before + 1
                  && addressAt(manager.deviceCount - 1) === address, waitBound, "listed " + address)
    }

    function initTestCase() {
        manager = managerComponent.createObject(testCase)
        verify(device.start())
        verify(other.start())
        verify(bystander.start())
        addDevice("127.0.0.2")
    }

    function cleanupTestCase() {
        manager.destroy()
    }

    function init() {
        // The list holds the one device, and every device starts afresh.
        if (manager.deviceCount !== 1 || addressAt(0) !== "127.0.0.2") {
            while (manager.deviceCount > 0)
                manager.removeDevice(0)
            addDevice("127.0.0.2")
        }
        for (const fake of [device, other, bystander]) {
            verify(fake.reset())
            verify(fake.start())
        }
        host.width = 1200
        host.height = 800
        host.escapes = 0
        host.forceActiveFocus()
        // Running 2.1.0; kept: a newer one, the running one and two older.
        keep(device, "2.1.0", ["2.2.0", "2.1.0", "2.0.0", "1.9.0"])
    }

    function cleanup() {
        testSupport.setTimingScale(1)
    }

    function keep(fake, active, versions) {
        fake.setValue("active_version", active)
        fake.setValue("subvolumes", ["@home"].concat(versions.map(v => "@system-" + v)))
        fake.setValue("changelogs", {
            "2.1.0": { release_title: "Spring release", release_date: "2025-04-01",
                       changelog: ["Faster **plate** solving", "New focus assistant"] },
            "2.0.0": { release_title: "Winter release", release_date: "2024-12-10",
                       changelog: ["Guiding calibration fix"] },
        })
    }

    function create(properties) {
        dialog = createTemporaryObject(dialogComponent, host,
                                       Object.assign({ deviceDiscovery: manager, deviceIndex: 0 },
                                                     properties || {}))
        verify(dialog)
        closedSpy = createTemporaryObject(spyComponent, testCase, { target: dialog })
        return dialog
    }

    // Creates, shows and waits until the reading has ended.
    function open(properties) {
        create(properties)
        dialog.show()
        tryCompare(dialog, "isLoading", false, waitBound)
        return dialog
    }

    function item(name) {
        const found = findChild(dialog, name)
        verify(found, name)
        return found
    }

    function kids(node) {
        const list = []
        for (let i = 0; i < node.children.length; ++i)
            list.push(node.children[i])
        return list
    }

    function colour(value) {
        return String(value).toLowerCase()
    }

    function shownView() {
        const shown = ["loadingView", "noRollbackView", "errorView", "mainView"]
            .filter(name => item(name).visible)
        compare(shown.length, 1, "one view at a time: " + shown)
        return shown[0]
    }

    function footer() {
        return {
            cancel: item("cancelLabel").text,
            action: item("actionButton").visible ? item("actionLabel").text : null,
        }
    }

    function prepare() {
        Settled.mouseClick(testCase, item("actionMouseArea"))
    }

    // What the dialog and the device manager sent before has reached the
    // device once this returns.
    function roundTrip(answerAfter) {
        RoundTrip.through(testCase, device, answerAfter)
    }

    // --- The Parts' functions ------------------------------------------

    // The root's functions answer as the data script does (tst_rollbackdata).
    function test_functionsOfTheRoot() {
        const d = create({ deviceDiscovery: null })
        compare(d.compareVersions("2.10.0", "2.9.5"), 1)
        compare(d.findRollbackTarget(["1.9.0", "2.2.0", "2.0.0"], "2.1.0"), "2.0.0")
        compare(d.extractSystemVersion("@system-2.0.1"), "2.0.1")
        compare(d.formatMarkdown("New **focus** assistant"), "New focus assistant")
        d.availableSystemVersions = ["2.0.0", "2.2.0"]
        d.currentVersion = "2.1.0"
        compare(d.pillVersions, ["2.2.0", "2.1.0", "2.0.0"])
    }

    // --- Reading the versions -------------------------------------------

    function test_availableVersionsAndDefaultTarget() {
        open()
        compare(shownView(), "mainView")
        compare(dialog.deviceIpAddress, "127.0.0.2")
        compare(dialog.currentVersion, "2.1.0")
        compare(dialog.availableSystemVersions, ["2.2.0", "2.1.0", "2.0.0", "1.9.0"])
        compare(dialog.selectedVersion, "2.0.0")
        compare(dialog.rollbackAvailable, true)

        const requests = device.requests().filter(r => r.path.startsWith("/api/software/"))
        compare(requests.map(r => r.method + " " + r.port + " " + r.path),
                ["GET 8624 /api/software/delta/subvolumes",
                 "GET 8624 /api/software/delta/changelogs"])
        compare(requests[0].headers["accept"], "application/json")
    }

    function test_loadingMessages() {
        device.setFault("/api/software/delta/subvolumes", "delay", 300, 1)
        device.setFault("/api/software/delta/changelogs", "delay", 300, 1)
        create()
        dialog.show()
        compare(shownView(), "loadingView")
        compare(item("loadingText").text, "Checking available system versions...")
        compare(footer(), { cancel: "Close", action: null })
        compare(item("cancelButton").width, item("footer").width - 32)
        tryCompare(item("loadingText"), "text", "Fetching release notes...", waitBound)
        compare(shownView(), "loadingView")
        tryCompare(dialog, "isLoading", false, waitBound)
        compare(shownView(), "mainView")
    }

    function test_noRollback_data() {
        return [
            { tag: "only newer", active: "2.1.0", versions: ["2.2.0", "2.1.0"] },
            { tag: "only the running one", active: "2.1.0", versions: ["2.1.0"] },
            { tag: "active version missing", active: undefined, versions: ["2.0.0"] },
            { tag: "nothing kept", active: "2.1.0", versions: [] },
            { tag: "bare prefix only", active: "2.1.0", versions: [""] },
        ]
    }

    function test_noRollback(data) {
        keep(device, data.active, data.versions)
        if (data.active === undefined)
            device.setReply(8624, "GET", "/api/software/delta/subvolumes", 200, {
                result: true, payload: { subvolumes: ["@system-2.0.0"] } })
        open()
        compare(shownView(), "noRollbackView")
        compare(dialog.rollbackAvailable, false)
        compare(dialog.errorMessage, "")
        compare(footer(), { cancel: "Close", action: null })
        compare(device.requestCount("/api/software/delta/changelogs"), 0)
    }

    function test_readingErrors_data() {
        const path = "/api/software/delta/subvolumes"
        return [
            { tag: "404", fault: ["status", 404],
              error: "Failed to fetch system versions. (HTTP 404)" },
            { tag: "unreachable", stopped: true,
              error: "Failed to fetch system versions. (HTTP 0)" },
            { tag: "result false", reply: { result: false, payload: { subvolumes: [] } },
              error: "Invalid subvolumes response" },
            { tag: "payload missing", reply: { result: true },
              error: "Invalid subvolumes response" },
            { tag: "not JSON", fault: ["nonJson", 0], error: "Failed to parse subvolumes data" },
            { tag: "JSON null", reply: "null", error: "Failed to parse subvolumes data" },
            { tag: "subvolume not text",
              reply: { result: true, payload: { subvolumes: [5], active_version: "2.1.0" } },
              error: "Failed to parse subvolumes data" },
            { tag: "subvolumes not a list",
              reply: { result: true, payload: { subvolumes: "@system-2.0.0",
                                                active_version: "2.1.0" } },
              error: "Failed to parse subvolumes data" },
            { tag: "no device manager", properties: { deviceDiscovery: null },
              error: "Device not connected" },
            { tag: "no row", properties: { deviceIndex: -1 }, error: "Device not connected" },
            { tag: "row past the list", properties: { deviceIndex: 5 },
              error: "Device IP address not available" },
        ]
    }

    function test_readingErrors(data) {
        const path = "/api/software/delta/subvolumes"
        if (data.fault)
            device.setFault(path, data.fault[0], data.fault[1])
        if (data.reply !== undefined)
            device.setReply(8624, "GET", path, 200, data.reply)
        if (data.stopped)
            device.stop()
        open(data.properties)
        compare(shownView(), "errorView")
        compare(item("errorText").text, data.error)
        compare(footer(), { cancel: "Close", action: null })
        compare(device.requestCount("/api/software/delta/changelogs"), 0)
    }

    function test_longErrorWrapsInsideTheBox() {
        device.setReply(8624, "GET", "/api/software/delta/subvolumes", 200, "")
        open()
        dialog.errorMessage = "word ".repeat(80)
        const text = item("errorText")
        compare(text.width, item("dialogContainer").width - 60)
        verify(text.lineCount > 1)
    }

    // --- Change logs -------------------------------------------------------

    function test_changelogs_data() {
        const notes = {
            "2.1.0": { release_title: "Spring release", release_date: "2025-04-01",
                       changelog: ["Faster **plate** solving", "New focus assistant"] },
            "2.0.0": { release_title: "Winter release", release_date: "2024-12-10",
                       changelog: ["Guiding calibration fix"] },
        }
        const noNotes = { title: "Version 2.0.0", date: "", current: [], selected: [] }
        const full = { title: "Winter release", date: "2024-12-10",
                       current: ["Faster plate solving", "New focus assistant"],
                       selected: ["Guiding calibration fix"] }
        return [
            Object.assign({ tag: "wrapped", changelogs: notes }, full),
            Object.assign({ tag: "bare", changelogs: notes, shape: "bare" }, full),
            Object.assign({ tag: "wrapped with result false",
                            reply: { result: false, payload: notes } }, full),
            Object.assign({ tag: "key 2.0 is not 2.0.0",
                            changelogs: { "2.0": notes["2.0.0"] } }, noNotes),
            Object.assign({ tag: "bare without version keys", shape: "bare",
                            changelogs: { "v2.0.0": notes["2.0.0"] } }, noNotes),
            Object.assign({ tag: "status 500", fault: ["status", 500] }, noNotes),
            Object.assign({ tag: "not JSON", fault: ["nonJson", 0] }, noNotes),
            Object.assign({ tag: "JSON null", reply: "null" }, noNotes),
            Object.assign({ tag: "wrapped null payload", reply: { result: true, payload: null } },
                          noNotes),
            Object.assign({ tag: "a list", reply: [notes["2.0.0"]] }, noNotes),
            { tag: "only releaseDate", changelogs: { "2.0.0": { releaseDate: "2024-11-30" } },
              title: "Version 2.0.0", date: "2024-11-30", current: [], selected: [] },
            { tag: "release_date before releaseDate",
              changelogs: { "2.0.0": { release_date: "2024-12-10", releaseDate: "x" } },
              title: "Version 2.0.0", date: "2024-12-10", current: [], selected: [] },
            { tag: "only the running version has notes",
              changelogs: { "2.1.0": notes["2.1.0"] }, title: "Version 2.0.0", date: "",
              current: full.current, selected: [] },
        ]
    }

    function test_changelogs(data) {
        const path = "/api/software/delta/changelogs"
        if (data.changelogs)
            device.setValue("changelogs", data.changelogs)
        if (data.shape)
            device.setValue("changelogs_shape", data.shape)
        if (data.fault)
            device.setFault(path, data.fault[0], data.fault[1])
        if (data.reply !== undefined)
            device.setReply(8624, "GET", path, 200, data.reply)
        open()
        compare(shownView(), "mainView")
        compare(dialog.selectedVersion, "2.0.0")
        compare(item("releaseTitle").text, data.title)
        compare(item("releaseDate").visible, data.date !== "")
        compare(item("releaseDate").text, data.date)

        const sections = [
            { name: "currentChanges", list: "currentChangelogCol", changes: data.current,
              heading: "Changes in 2.1.0 (will be removed)", dot: "#ff6b6b" },
            { name: "selectedChanges", list: "selectedChangelogCol", changes: data.selected,
              heading: "Changes in 2.0.0 (Switching to)", dot: "#ff6600" },
        ]
        for (const section of sections) {
            const shown = item(section.name)
            compare(shown.visible, section.changes.length > 0, section.name)
            if (!shown.visible)
                continue
            compare(findChild(shown, "sectionHeading").text, section.heading)
            const rows = kids(item(section.list)).filter(c => c.change !== undefined)
            compare(rows.map(r => r.change), section.changes)
            compare(colour(rows[0].dotColor), section.dot)
        }
        // The running version's section stands above the selected one's.
        // Laid out once the column has polished: waited for, not assumed.
        if (data.current.length > 0 && data.selected.length > 0)
            tryVerify(() => item("currentChanges").y < item("selectedChanges").y, 30000)
        compare(item("noNotes").visible, data.current.length === 0 && data.selected.length === 0)
        compare(item("preparedNotice").visible, false)
    }

    function test_deviceTextIsPlainText() {
        const image = '<img src="http://127.0.0.9:3000/p.png">'
        keep(device, "2.1.0", ["2.1.0", "2.0.0", "<b>1.9</b>"])
        device.setValue("changelogs", {
            "2.0.0": { release_title: "<b>Bold</b> " + image, release_date: "<i>today</i>",
                       changelog: [image] },
            "2.1.0": { changelog: ["<u>" + image + "</u>"] },
        })
        open()
        compare(item("releaseTitle").text, "<b>Bold</b> " + image)
        compare(item("releaseDate").text, "<i>today</i>")
        const texts = []
        const collect = node => {
            if (node.textFormat !== undefined && node.text !== undefined) {
                compare(node.textFormat, Text.PlainText, node.text)
                texts.push(node.text)
            }
            kids(node).forEach(collect)
        }
        collect(dialog)
        verify(texts.indexOf(image) >= 0)
        verify(texts.indexOf("<u>" + image + "</u>") >= 0)
        verify(texts.indexOf("<b>1.9</b>") >= 0)
        roundTrip()
        compare(bystander.requests().length, 0)
    }

    // --- Frame and switcher ---------------------------------------------

    function test_boxSize_data() {
        return [
            { tag: "1200x800", width: 1200, height: 800, boxWidth: 550, boxHeight: 620 },
            { tag: "400x300", width: 400, height: 300, boxWidth: 360, boxHeight: 276 },
        ]
    }

    function test_boxSize(data) {
        host.width = data.width
        host.height = data.height
        open()
        const box = item("dialogContainer")
        compare(box.width, data.boxWidth)
        compare(box.height, data.boxHeight)
        compare(box.x, (data.width - data.boxWidth) / 2)
        compare(box.y, (data.height - data.boxHeight) / 2)
        compare(dialog.width, data.width)
        compare(dialog.z, 5000)
    }

    function test_pillOrderAndLooks() {
        // 2.1.0 runs without a subvolume of its own: it still has its pill.
        keep(device, "2.1.0", ["2.0.0", "1.9.0", "2.2.0"])
        open()
        const repeater = item("versionPillRepeater")
        const versions = []
        for (let i = 0; i < repeater.count; ++i)
            versions.push(repeater.itemAt(i).version)
        compare(versions, ["2.2.0", "2.1.0", "2.0.0", "1.9.0"])

        const look = version => {
            const pill = item("pill_" + version)
            const background = findChild(pill, "pillBackground")
            const label = findChild(pill, "pillLabel")
            return {
                fill: colour(background.color), border: colour(background.border.color),
                opacity: background.opacity, label: colour(label.color), bold: label.font.bold,
                badge: findChild(pill, "currentBadge").visible,
                clickable: findChild(pill, "pillMouseArea").enabled,
            }
        }
        const rest = { fill: "#2a2a2a", border: "#3a3a3a", opacity: 1, label: "#cccccc",
                       bold: false, badge: false, clickable: true }
        compare(look("2.2.0"), rest)
        compare(look("2.1.0"), { fill: "#2a2a2a", border: "#555555", opacity: 0.6,
                                 label: "#888888", bold: false, badge: true, clickable: false })
        compare(findChild(item("pill_2.1.0"), "currentBadgeText").text, "current")
        compare(look("2.0.0"), { fill: "#ff6600", border: "#ff6600", opacity: 1,
                                 label: "#ffffff", bold: true, badge: false, clickable: true })
        compare(look("1.9.0"), rest)

        Settled.mouseMove(testCase, item("pill_1.9.0"))
        tryCompare(findChild(item("pill_1.9.0"), "pillBackground"), "color", "#3a3a3a")
        compare(look("1.9.0").border, "#ff6600")
        Settled.mouseMove(testCase, item("pill_2.1.0"))
        compare(look("2.1.0").fill, "#2a2a2a")

        // A newer version can be chosen; the running one cannot.
        Settled.mouseClick(testCase, item("pill_2.2.0"))
        compare(dialog.selectedVersion, "2.2.0")
        compare(look("2.2.0").fill, "#ff6600")
        compare(look("2.0.0").fill, "#2a2a2a")
        compare(item("releaseTitle").text, "Version 2.2.0")
        Settled.mouseClick(testCase, item("pill_2.1.0"))
        compare(dialog.selectedVersion, "2.2.0")
        Settled.mouseClick(testCase, item("pill_2.0.0"))
        compare(item("releaseTitle").text, "Winter release")
        Settled.mouseClick(testCase, item("pill_2.0.0"))
        compare(dialog.selectedVersion, "2.0.0")
        compare(item("releaseTitle").text, "Winter release")
    }

    function test_manyPillsWrapAndNotesScroll() {
        const versions = []
        for (let i = 0; i < 30; ++i)
            versions.push("1." + i + ".0")
        keep(device, "2.1.0", versions)
        const changes = []
        for (let i = 0; i < 40; ++i)
            changes.push("Change number " + i)
        device.setValue("changelogs", { "1.29.0": { changelog: changes } })
        open()
        const row = item("pillRow")
        const view = item("changelogView")
        const flickable = view.contentItem
        // Laid out in the next polish pass.
        tryVerify(() => row.height > 36 * 2, waitBound, "pills continue on further lines")
        tryVerify(() => flickable.height > 0 && flickable.contentHeight > flickable.height,
                  waitBound)
        compare(flickable.contentWidth, view.availableWidth)
        const rowY = row.mapToItem(dialog, 0, 0).y
        Settled.mouseWheel(testCase, view, view.width / 2, view.height / 2, 0, -240)
        tryVerify(() => flickable.contentY > 0)
        compare(flickable.contentX, 0)
        compare(row.mapToItem(dialog, 0, 0).y, rowY, "the switcher stays in place")
        compare(item("footer").y + item("footer").height, item("dialogContainer").height)
    }

    // As many versions and changes as an answer can hold: the dialog makes
    // pills for the versions nearest the running one and rows for the first
    // changes, and says how many more there are.
    function test_longListsAreCut() {
        const versions = []
        for (let i = 0; i < 50000; ++i)
            versions.push("1." + Math.floor(i / 100) + "." + (i % 100))
        keep(device, "2.1.0", versions)
        const changes = []
        for (let i = 0; i < 50000; ++i)
            changes.push("Change number " + i)
        device.setValue("changelogs", { "1.499.99": { changelog: changes },
                                        "2.1.0": { changelog: changes.slice(0, 3) } })
        open()
        compare(shownView(), "mainView")
        compare(dialog.availableSystemVersions.length, 50)
        compare(dialog.selectedVersion, "1.499.99")
        compare(item("versionPillRepeater").count, 51)
        verify(item("versionsOmitted").visible)
        compare(item("versionsOmitted").text, "…and 49950 more versions")
        const selected = item("selectedChanges")
        compare(kids(item("selectedChangelogCol")).filter(
                    child => findChild(child, "changeText") !== null).length, 50)
        compare(findChild(selected, "changesOmitted").text, "…and 49950 more changes")
        compare(findChild(item("currentChanges"), "changesOmitted").visible, false)
    }

    // 80 versions listed oldest first, the newest but one running: the
    // versions kept are those nearest it, so the newest can be chosen and
    // the one preselected is the one before the running one.
    function test_versionsNearestTheRunningOne() {
        const versions = []
        for (let i = 1; i <= 80; ++i)
            versions.push("3." + i + ".0")
        keep(device, "3.79.0", versions)
        open()
        compare(shownView(), "mainView")
        compare(dialog.selectedVersion, "3.78.0")
        compare(item("versionsOmitted").text, "…and 30 more versions")
        Settled.mouseClick(testCase, item("pill_3.80.0"))
        compare(dialog.selectedVersion, "3.80.0")
    }

    function test_whatCloses() {
        device.setFault(rollbackPath, "delay", 800, 1)
        open()
        // A click on the box away from its controls keeps it open.
        Settled.mouseClick(testCase, item("dialogContainer"), 5, 200)
        compare(closedSpy.count, 0)

        prepare()
        compare(dialog.isPreparing, true)
        compare(item("closeButton").visible, false)
        Settled.mouseClick(testCase, dialog, 10, 10)
        Settled.mouseClick(testCase, item("cancelButton"))
        Settled.mouseClick(testCase, item("actionButton"))
        Settled.mouseClick(testCase, item("pill_1.9.0"))
        Settled.keyClick(testCase, Qt.Key_Escape)
        compare(closedSpy.count, 0)
        compare(dialog.visible, true)
        compare(dialog.selectedVersion, "2.0.0")
        compare(host.escapes, 0, "Escape stays with the dialog while preparing")
        tryVerify(() => device.requestCount(rollbackPath) === 1, waitBound)

        // Once the result is in, the overlay closes the dialog.
        tryCompare(dialog, "isPreparing", false, waitBound)
        Settled.mouseClick(testCase, dialog, 10, 10)
        compare(closedSpy.count, 1)
        compare(dialog.visible, false)
    }

    function test_closeControls_data() {
        return [
            { tag: "close control", name: "closeMouseArea" },
            { tag: "footer Cancel", name: "cancelMouseArea" },
            // As when the reading ends: Cancel shrinks at once, and the row
            // places the action button beside it only when it is polished;
            // until then the button lies over Cancel.
            { tag: "footer Cancel, the action just shown", name: "cancelMouseArea", shown: true },
            { tag: "overlay", name: "" },
            { tag: "Escape", key: true },
        ]
    }

    function test_closeControls(data) {
        open()
        compare(dialog.activeFocus, true)
        if (data.shown) {
            dialog.rollbackAvailable = false
            Settled.layouts(testCase, dialog)
            // Where a button the row has never placed lies.
            item("actionButton").x = 0
            dialog.rollbackAvailable = true
            verify(isPolishScheduled(item("actionButton").parent))
        }
        if (data.key)
            Settled.keyClick(testCase, Qt.Key_Escape)
        else if (data.name)
            Settled.mouseClick(testCase, item(data.name))
        else
            Settled.mouseClick(testCase, dialog, 5, 5)
        compare(closedSpy.count, 1)
        compare(dialog.visible, false)
        compare(host.escapes, 0)
        compare(device.requestCount(rollbackPath), 0)
        compare(device.requestCount(rebootPath), 0)
    }

    // --- Prepare and restart --------------------------------------------

    // The footer's "Restart Now" restarts once the card has been answered:
    // Escape leaves the dialog open in the prepared state.
    function test_prepareAndRestart_data() {
        return [
            { tag: "card's Restart Now", restart: "restartMouseArea" },
            { tag: "footer's Restart Now after Escape on the card", restart: "actionMouseArea",
              cardAnswered: true },
        ]
    }

    function test_prepareAndRestart(data) {
        device.setFault(rollbackPath, "delay", 300, 1)
        open()
        compare(footer(), { cancel: "Cancel", action: "Switch Version" })
        compare(colour(item("actionButton").color), "#ff6600")
        prepare()
        compare(footer(), { cancel: "Preparing...", action: "Preparing..." })
        compare(item("actionBusy").visible, true)
        compare(colour(item("actionButton").color), "#555555")
        compare(item("cancelButton").opacity, 0.5)
        compare(item("cancelMouseArea").enabled, false)
        compare(item("actionMouseArea").enabled, false)

        tryCompare(dialog, "isPreparing", false, waitBound)
        compare(dialog.pendingReboot, true)
        compare(item("rebootConfirmDialog").visible, true)
        compare(item("preparedNotice").visible, true)
        compare(shownView(), "mainView")
        compare(footer(), { cancel: "Cancel", action: "Restart Now" })
        // The card asks for the restart: the footer's waits for its answer.
        compare(colour(item("actionButton").color), "#555555")
        compare(item("actionMouseArea").enabled, false)
        const sent = device.requests().filter(r => r.path === rollbackPath)
        compare(sent.length, 1)
        compare(sent[0].method, "POST")
        compare(sent[0].json, { target_version: "2.0.0" })

        // Choosing another pill changes the notes only.
        Settled.mouseClick(testCase, item("pill_1.9.0"))
        compare(footer().action, "Restart Now")

        if (data.cardAnswered) {
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(item("rebootConfirmDialog").visible, false)
            compare(dialog.visible, true)
            compare(footer(), { cancel: "Cancel", action: "Restart Now" })
            compare(item("actionMouseArea").enabled, true)
        }
        Settled.mouseClick(testCase, item(data.restart))
        compare(closedSpy.count, 1)
        compare(dialog.visible, false)
        tryVerify(() => device.requestCount(rebootPath) === 1, waitBound)
        roundTrip()
        compare(device.requestCount(rebootPath), 1)
        compare(device.requestCount(rollbackPath), 1)
    }

    // The footer's button reads "Restart Now" the moment the device has
    // prepared the rollback, under the pointer that pressed "Switch
    // Version": the second click of a double click, coming after the
    // device's answer, lands on it. The device answers at once.
    function test_doubleClickOnSwitchVersion() {
        open()
        const area = item("actionMouseArea")
        Settled.mousePress(testCase, area)
        Settled.mouseRelease(testCase, area)
        tryCompare(dialog, "pendingReboot", true, 5000)
        compare(footer().action, "Restart Now")
        Settled.mousePress(testCase, area)
        Settled.mouseRelease(testCase, area)
        compare(item("rebootConfirmDialog").visible, true)
        compare(dialog.visible, true)
        compare(closedSpy.count, 0)
        roundTrip()
        compare(device.requestCount(rollbackPath), 1)
        compare(device.requestCount(rebootPath), 0)
    }

    function test_later() {
        open()
        prepare()
        tryCompare(item("rebootConfirmDialog"), "visible", true, waitBound)
        Settled.mouseClick(testCase, item("laterMouseArea"))
        compare(item("rebootConfirmDialog").visible, false)
        compare(closedSpy.count, 1)
        compare(dialog.visible, false)
        roundTrip()
        compare(device.requestCount(rebootPath), 0)
        compare(device.requestCount(rollbackPath), 1)
    }

    // The footer's buttons take the keyboard: Space, Return or Enter press
    // the one that has it, as a click does, and nothing while preparing.
    function test_footerKeys_data() {
        return [
            { tag: "Cancel, Space", button: "cancelButton", key: Qt.Key_Space, closes: true,
              sends: 0 },
            { tag: "Switch Version, Return", button: "actionButton", key: Qt.Key_Return,
              closes: false, sends: 1 },
            { tag: "Switch Version, Enter", button: "actionButton", key: Qt.Key_Enter,
              closes: false, sends: 1 },
            { tag: "Cancel while preparing", button: "cancelButton", key: Qt.Key_Space,
              preparing: true, closes: false, sends: 1 },
            { tag: "Switch Version while preparing", button: "actionButton", key: Qt.Key_Return,
              preparing: true, closes: false, sends: 1 },
        ]
    }

    function test_footerKeys(data) {
        if (data.preparing)
            device.setFault(rollbackPath, "never", 0, 1)
        open()
        if (data.preparing) {
            prepare()
            compare(dialog.isPreparing, true)
        }
        const button = item(data.button)
        button.forceActiveFocus(Qt.TabFocusReason)
        compare(button.border.width, 2, "the keyboard shows on the button")
        Settled.keyClick(testCase, data.key)
        compare(closedSpy.count, data.closes ? 1 : 0)
        compare(dialog.visible, !data.closes)
        tryVerify(() => device.requestCount(rollbackPath) === data.sends, waitBound)
        roundTrip()
        compare(device.requestCount(rollbackPath), data.sends)
        compare(device.requestCount(rebootPath), 0)
        compare(host.escapes, 0)
        // The preparation ends here, with this dialog: its answer, held or
        // late, would otherwise reach the next test's dialog, which is on the
        // same device.
        if (data.preparing)
            verify(device.reset())
        tryCompare(dialog, "isPreparing", false, waitBound)
    }

    function test_failureAndRetry_data() {
        return [
            { tag: "device's own message", reply: { result: false, message: "Disk full" },
              error: "Disk full" },
            { tag: "refused without a message", reply: { result: false },
              error: "Failed to prepare rollback" },
            { tag: "not JSON", fault: "nonJson", error: "Invalid response from server" },
            { tag: "device never answers", fault: "never", scale: 0.01,
              error: /^Network error: / },
        ]
    }

    function test_failureAndRetry(data) {
        if (data.reply)
            device.setReply(8624, "POST", rollbackPath, 200, data.reply)
        if (data.fault)
            device.setFault(rollbackPath, data.fault, 0, 1)
        if (data.scale)
            testSupport.setTimingScale(data.scale)
        open()
        prepare()
        tryCompare(dialog, "isPreparing", false, waitBound)
        compare(shownView(), "errorView")
        if (data.error instanceof RegExp)
            verify(data.error.test(item("errorText").text), item("errorText").text)
        else
            compare(item("errorText").text, data.error)
        compare(dialog.pendingReboot, false)
        compare(item("rebootConfirmDialog").visible, false)
        compare(footer(), { cancel: "Cancel", action: "Switch Version" })

        // A retry clears the error and sends one new request for the same
        // version. It is answered, so it gets the shipped time limit: a
        // shortened one could run out on a busy machine before the answer.
        testSupport.setTimingScale(1)
        device.reset()
        prepare()
        compare(dialog.errorMessage, "")
        compare(shownView(), "mainView")
        tryCompare(dialog, "pendingReboot", true, waitBound)
        roundTrip()
        const sent = device.requests().filter(r => r.path === rollbackPath)
        compare(sent.length, 1)
        compare(sent[0].json, { target_version: "2.0.0" })
    }

    function test_resultsForOthersAreIgnored() {
        device.setFault(rollbackPath, "delay", 500, 1)
        open()
        prepare()
        manager.rollbackApplyCompleted("127.0.0.3", false, "not mine")
        manager.rollbackApplyCompleted("", false, "Invalid device index")
        manager.rollbackApplyCompleted("127.0.0.20", true, "")
        compare(dialog.isPreparing, true)
        compare(dialog.errorMessage, "")
        tryCompare(dialog, "pendingReboot", true, waitBound)
    }

    function test_nothingToSendWhenTheTargetIsTheRunningVersion() {
        open()
        for (const version of ["", "2.1.0"]) {
            dialog.selectedVersion = version
            dialog.handlePrepareRollback()
            compare(dialog.isPreparing, false)
        }
        roundTrip()
        compare(device.requestCount(rollbackPath), 0)
    }

    // --- Guards ----------------------------------------------------------

    function test_emptyAddressDuringTheCallIsAFailure() {
        const stub = createTemporaryObject(stubManagerComponent, testCase, {
            answerDuringCall: ["", false, "Invalid device index"] })
        open({ deviceDiscovery: stub })
        prepare()
        compare(stub.applyCalls, 1)
        compare(dialog.isPreparing, false)
        compare(shownView(), "errorView")
        compare(item("errorText").text, "Invalid device index")

        stub.answerDuringCall = ["127.0.0.2", false, ""]
        prepare()
        compare(item("errorText").text, "Failed to prepare rollback. Please try again.")
    }

    function test_guardEndsAPreparationWithoutResult() {
        const stub = createTemporaryObject(stubManagerComponent, testCase)
        open({ deviceDiscovery: stub })
        compare(item("prepareGuard").interval, 40000)
        // A dialog made under a shorter scale waits 200 ms.
        dialog.destroy()
        testSupport.setTimingScale(0.005)
        open({ deviceDiscovery: stub })
        const guard = item("prepareGuard")
        compare(guard.interval, 200)
        prepare()
        compare(dialog.isPreparing, true)
        tryCompare(dialog, "isPreparing", false, waitBound)
        compare(shownView(), "errorView")
        compare(item("errorText").text, "Failed to prepare rollback. Please try again.")
        compare(footer(), { cancel: "Cancel", action: "Switch Version" })

        // A result before the guard's time stops it.
        prepare()
        stub.rollbackApplyCompleted("127.0.0.2", true, "")
        // Stopped, it never fires.
        compare(guard.running, false)
        compare(dialog.errorMessage, "")
        compare(dialog.pendingReboot, true)
    }

    function test_changedRowIsRefused() {
        addDevice("127.0.0.3")
        open()
        prepare()
        tryCompare(dialog, "pendingReboot", true, waitBound)

        // Row 0 now holds another device: neither the restart nor a new
        // preparation may reach it.
        manager.removeDevice(0)
        compare(addressAt(0), "127.0.0.3")
        Settled.mouseClick(testCase, item("restartMouseArea"))
        compare(closedSpy.count, 0)
        compare(dialog.visible, true)
        compare(shownView(), "errorView")
        compare(item("errorText").text, "The device list changed. Close and reopen this dialog.")
        dialog.pendingReboot = false
        prepare()
        compare(dialog.isPreparing, false)
        compare(item("errorText").text, "The device list changed. Close and reopen this dialog.")

        // The row gone altogether.
        manager.removeDevice(0)
        prepare()
        compare(dialog.isPreparing, false)
        roundTrip()
        RoundTrip.through(testCase, other)
        compare(other.requests().filter(r => r.method === "POST").length, 0)
        compare(device.requestCount(rebootPath), 0)
        compare(device.requestCount(rollbackPath), 1)
    }

    // --- Lifetime ----------------------------------------------------------

    function test_lateAnswersAfterClosing_data() {
        return [
            { tag: "subvolumes held", path: "/api/software/delta/subvolumes" },
            { tag: "change logs held", path: "/api/software/delta/changelogs" },
        ]
    }

    function test_lateAnswersAfterClosing(data) {
        failOnWarning(/.*/)
        device.setFault(data.path, "delay", 300)
        const d = create()
        d.show()
        tryVerify(() => device.requestCount(data.path) === 1, waitBound)
        Settled.mouseClick(testCase, item("closeMouseArea"))
        compare(closedSpy.count, 1)
        const children = host.children.length
        d.destroy()
        tryVerify(() => host.children.length === children - 1, waitBound, "destroyed")
        // Answered after the held answer, which has landed by then.
        roundTrip(600)
        // A result of the device manager reaches nothing either.
        manager.rollbackApplyCompleted("127.0.0.2", true, "")
    }

    function test_oneResultOneHandlerRun() {
        // Given its manager after creation, and then another one.
        const stub = createTemporaryObject(stubManagerComponent, testCase)
        create({ deviceDiscovery: null })
        dialog.deviceDiscovery = manager
        dialog.deviceDiscovery = stub
        dialog.deviceDiscovery = manager
        dialog.show()
        tryCompare(dialog, "isLoading", false, waitBound)
        let runs = 0
        const original = dialog.errorMessage
        dialog.errorMessageChanged.connect(() => ++runs)
        stub.rollbackApplyCompleted("127.0.0.2", false, "from the stub")
        compare(dialog.errorMessage, original)
        manager.rollbackApplyCompleted("127.0.0.2", false, "once")
        compare(runs, 1)
        compare(dialog.errorMessage, "once")
    }
}
