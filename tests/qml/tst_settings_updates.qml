import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Quiet.js" as Quiet
import "Settled.js" as Settled

// The settings page's updates, resets and power against the real device
// manager and fake devices on loopback: the update check's outcomes, the full
// and the delta update with their polls and ends, the confirmations with their
// flags and reports, the buttons the flags hold, the web-service reset run,
// and runs that keep to their own device while the page moves on.
Item {
    id: scene
    width: 1200
    height: 800

    // Made once the page's timers can be scaled (initTestCase).
    property SettingsPage page: null

    TestCase {
        id: testCase
        name: "SettingsUpdates"
        when: windowShown

        // The bound of the waits: far above the time what they wait for takes,
        // on a busy machine too.
        readonly property int waitBound: 60000

        FakeDeviceHost { id: first; address: "127.0.0.41"; number: 41 }
        FakeDeviceHost { id: second; address: "127.0.0.42"; number: 42 }
        FakeDeviceHost { id: third; address: "127.0.0.43"; number: 43 }
        FakeDeviceHost { id: listener; address: "127.0.0.49"; number: 49 }
        // Listed; no test watches it (Quiet.settle).
        FakeDeviceHost { id: marker; address: "127.0.0.48"; number: 48 }

        Component {
            id: managerComponent
            DeviceDiscovery {}
        }

        Component {
            id: pageComponent
            SettingsPage {}
        }

        // A device manager that reports every operation before the call
        // returns, as the real one does for an address it refuses.
        Component {
            id: instantManagerComponent
            QtObject {
                readonly property string address: "127.0.0.44"
                readonly property int deviceCount: 1
                // The flags that were up when the page called.
                property var flagsAtCall: []

                signal rebootCompleted(string ipAddress, bool success, string message)
                signal shutdownCompleted(string ipAddress, bool success, string message)
                signal networkResetCompleted(string ipAddress, bool success, string message)
                signal factoryResetCompleted(string ipAddress, bool success, string message)
                signal halvaneResetCompleted(string ipAddress, bool success, string message)
                signal softwareUpdateStarted(string ipAddress, bool success, string message)
                signal deltaUpdateStarted(string ipAddress, bool success, string message)

                function index(row, column) { return row }
                function data(row, role) { return row === 0 ? address : undefined }
                function called() {
                    flagsAtCall = page.operationFlags.filter(flag => page[flag])
                }

                function reboot(row) { called(); rebootCompleted(address, true, "Rebooting") }
                function shutdown(row) { called(); shutdownCompleted(address, true, "Off") }
                function networkReset(row) { called(); networkResetCompleted(address, false, "No") }
                function factoryReset(row) { called(); factoryResetCompleted(address, true, "Reset") }
                function resetHalvane(row) { called(); halvaneResetCompleted(address, false, "Down") }
                function startSoftwareUpdate(row) {
                    called()
                    softwareUpdateStarted(address, false, "Refused")
                }
                function applyDeltaUpdate(row, target) {
                    called()
                    deltaUpdateStarted(address, false, "Waiting: pending_reboot")
                }
            }
        }

        property var manager: null

        readonly property string rebootSentence: "\n\n✅ The device is rebooting and will be "
            + "available in a few minutes. You may need to refresh the device list after reboot."
        readonly property string updateDoneText: "Software update completed successfully!\n\n"
            + "✅ Please reboot the device to apply changes."

        function initTestCase() {
            // The page's own polls at a tenth of their shipped intervals (one
            // test shows those), the device manager's timers at a fifth.
            testSupport.setTimingScale(0.1)
            scene.page = pageComponent.createObject(scene, {
                width: scene.width, height: scene.height, visible: false
            })
            testSupport.setTimingScale(0.2)
            manager = managerComponent.createObject(testCase)
            page.deviceDiscovery = manager
            for (const device of [first, second, third, marker])
                addDevice(device)
            manager.stopDiscovery()
        }

        function cleanupTestCase() {
            page.deviceDiscovery = null
            manager.destroy()
            testSupport.setTimingScale(1)
        }

        function init() {
            for (const device of [first, second, third]) {
                verify(device.reset())
                // Stray polls report 0 and end nothing.
                device.setValue("progress_script", [0])
            }
        }

        function cleanup() {
            testSupport.setTimingScale(0.2)
            page.deviceDiscovery = manager
            page.visible = false
            page.deviceIndex = -1
            // Every device's flags and run values go back to their start.
            page.core.perDevice = ({})
            page.messageDialog.kept = ({})
            for (const flag of page.operationFlags)
                page[flag] = false
            page.messageDialog.close()
            page.messageDialog.messageText = ""
            for (const name of ["deltaRebootDialog", "deltaUpdateDialog",
                                "softwareUpdateConfirmDialog"])
                child(name).visible = false
            settle()
            // A test that removed a device may have stopped half-way.
            for (const device of [first, second, third]) {
                if (rowOf(device) < 0)
                    addDevice(device)
            }
        }

        function addDevice(device) {
            if (!device.isRunning())
                verify(device.start())
            manager.addManualDevice(device.address)
            tryVerify(() => page.rowOfAddress(device.address) >= 0, waitBound,
                      "listed " + device.address)
        }

        function rowOf(device) {
            return page.rowOfAddress(device.address)
        }

        // Every request sent so far has reached its device.
        function settle() {
            Quiet.settle(testCase, manager, marker, rowOf(marker))
        }

        // Lets `count` more of the page's polls to `path` reach `device` and
        // their answers land.
        function letPollsPass(device, path, count) {
            const before = device.requestCount(path)
            tryVerify(() => device.requestCount(path) >= before + count, waitBound, path)
            settle()
        }

        // As the main window opens the page: the row first, then visible.
        function showFor(device) {
            page.deviceIndex = rowOf(device)
            page.visible = true
        }

        function child(name, parent) {
            const found = findChild(parent || page, name)
            verify(found, name)
            return found
        }

        function text(card) {
            return child("cardMessage", card).text
        }

        function press(name, parent) {
            const button = child(name, parent)
            verify(button.visible && button.enabled, name + " usable")
            Settled.mouseClick(testCase, button)
        }

        function expectResult(success, message) {
            tryVerify(() => page.messageDialog.visible, waitBound, "result card")
            compare(page.messageDialog.messageText, message)
            compare(page.messageDialog.isSuccess, success)
        }

        // Waits for `count` requests to `path`, then checks that no more came.
        function expectRequests(device, path, count) {
            tryVerify(() => device.requestCount(path) >= count, waitBound, path)
            settle()
            compare(device.requestCount(path), count, path)
        }

        // As the main window starts a check.
        function checkForUpdates(device) {
            page.softwareUpdateCheckInProgress = true
            manager.checkForSoftwareUpdates(rowOf(device))
        }

        // ── Update check ────────────────────────────────────────────────────

        function test_updateCheck_data() {
            const delta = { available: true, target_version: "2.5.0", current_version: "2.4.4" }
            const hidden = { available: false, target_version: "2.5.0" }
            return [
                { tag: "delta offer", upgradable: true, delta: delta, card: "deltaUpdateDialog" },
                { tag: "upgradable", upgradable: true, card: "softwareUpdateConfirmDialog" },
                { tag: "delta flagged but not available, upgradable", upgradable: true,
                  delta: hidden, card: "softwareUpdateConfirmDialog" },
                { tag: "up to date", upgradable: false, success: true,
                  message: "All software is already up to date." },
                { tag: "delta flagged but not available, up to date", upgradable: false,
                  delta: hidden, success: true, message: "All software is already up to date." },
                // The device manager never sends this pairing; the page still
                // looks at "available" itself.
                { tag: "delta reported but not available", upgradable: true,
                  report: [true, true, "Delta update available", true, { available: false }],
                  card: "softwareUpdateConfirmDialog" },
                { tag: "unreadable answer", fault: "nonJson", success: false,
                  message: "Invalid API response format" },
                { tag: "network error", fault: "close", success: false },
            ]
        }

        function test_updateCheck(data) {
            first.setValue("upgradable", data.upgradable === true)
            if (data.delta)
                first.setValue("delta_metadata", data.delta)
            if (data.fault)
                first.setFault("/api/software/upgradable", data.fault)
            showFor(first)
            if (data.report) {
                page.softwareUpdateCheckInProgress = true
                manager.softwareUpdateCheckCompleted(first.address, ...data.report)
            } else {
                checkForUpdates(first)
                verify(page.softwareUpdateCheckInProgress)
            }
            tryCompare(page, "softwareUpdateCheckInProgress", false, waitBound)

            for (const name of ["deltaUpdateDialog", "softwareUpdateConfirmDialog"])
                compare(child(name).visible, name === data.card, name)
            if (data.card) {
                compare(page.messageDialog.visible, false)
            } else {
                verify(page.messageDialog.visible)
                compare(page.messageDialog.isSuccess, data.success)
                if (data.message)
                    compare(page.messageDialog.messageText, data.message)
                else
                    verify(page.messageDialog.messageText !== "")
            }
            if (data.card === "deltaUpdateDialog")
                compare(page.deltaMetadata.target_version, "2.5.0")
        }

        // ── Full update ─────────────────────────────────────────────────────

        function startFullUpdate() {
            child("softwareUpdateConfirmDialog").visible = true
            press("confirmButton", child("softwareUpdateConfirmDialog"))
        }

        function test_fullUpdateCancelSendsNothing() {
            showFor(first)
            child("softwareUpdateConfirmDialog").visible = true
            press("cancelButton", child("softwareUpdateConfirmDialog"))
            compare(child("softwareUpdateConfirmDialog").visible, false)
            settle()
            compare(page.softwareUpdateInProgress, false)
            compare(first.requestCount("/api/software/upgrade"), 0)
            compare(first.requestCount("/api/software/progress"), 0)
        }

        // The manager clamps what it reports to 100.
        function test_fullUpdateProgress_data() {
            return [
                { tag: "0.3", progress: 0.3, shown: 0.3, percent: "0%",
                  stage: "Downloading updates...", ends: false },
                { tag: "99.0", progress: 99.0, shown: 99.0, percent: "99%", stage: "Completing...",
                  ends: false },
                { tag: "99.89", progress: 99.89, shown: 99.89, percent: "100%",
                  stage: "Completing...", ends: false },
                { tag: "99.9", progress: 99.9, shown: 99.9, ends: true },
                { tag: "120", progress: 120, shown: 100, ends: true },
            ]
        }

        function test_fullUpdateProgress(data) {
            first.setValue("upgradable", true)
            first.setValue("progress_script", [data.progress])
            showFor(first)
            page.softwareUpdateProgress = 42
            startFullUpdate()
            const card = child("softwareUpdateProgressDialog")
            compare(child("softwareUpdateConfirmDialog").visible, false)
            verify(page.softwareUpdateInProgress)
            verify(card.visible)
            compare(child("updatePercentage", card).text, "0%")
            compare(child("updateStage", card).text, "Initializing update...")

            tryCompare(page, "softwareUpdateProgress", data.shown, waitBound)
            compare(first.requestCount("/api/software/upgrade"), 1)
            if (data.ends) {
                compare(page.softwareUpdateInProgress, false)
                compare(card.visible, false)
                expectResult(true, updateDoneText)
                return
            }
            letPollsPass(first, "/api/software/progress", 2)
            verify(page.softwareUpdateInProgress)
            verify(card.visible)
            compare(page.messageDialog.visible, false)
            compare(child("updatePercentage", card).text, data.percent)
            compare(child("updateStage", card).text, data.stage)
            compare(child("updateProgressBar", card).position, data.shown / 100)

            // The run ends at 99.9 or more, whichever poll brings it.
            first.setValue("progress_script", [100])
            tryCompare(page, "softwareUpdateInProgress", false, waitBound)
            expectResult(true, updateDoneText)
            // The poll stopped with the run.
            compare(child("softwareUpdateProgressTimer").running, false)
        }

        // A second report of 100 after the end shows the card again.
        function test_lateCompletionShowsTheCardAgain() {
            showFor(first)
            page.messageDialog.visible = false
            manager.softwareUpdateProgressReceived(first.address, 100)
            expectResult(true, updateDoneText)
            page.messageDialog.visible = false
            manager.softwareUpdateProgressReceived(first.address, 40)
            compare(page.softwareUpdateProgress, 40)
            compare(page.messageDialog.visible, false)
            manager.softwareUpdateProgressReceived(first.address, 100)
            verify(page.messageDialog.visible)
        }

        function test_fullUpdateRefused_data() {
            return [
                { tag: "refused without a word", reply: { result: false },
                  message: "Failed to start update: Failed to start software upgrade" },
                { tag: "refused with the device's word", reply: { result: false, upgrade: "busy" },
                  message: "Failed to start update: Software upgrade busy" },
                { tag: "unreadable answer", reply: "no json",
                  message: "Failed to start update: Invalid response format from server" },
                // Progress reports come in while the start is still unanswered.
                { tag: "refused after progress reports", reply: { result: false }, delay: 800,
                  message: "Failed to start update: Failed to start software upgrade" },
            ]
        }

        function test_fullUpdateRefused(data) {
            first.setReply(8624, "GET", "/api/software/upgrade", 200, data.reply)
            first.setValue("progress_script", [40])
            if (data.delay)
                first.setFault("/api/software/upgrade", "delay", data.delay, 1)
            showFor(first)
            // A poll under way may still report after the end, as it should.
            let progressAtEnd
            const atEnd = () => progressAtEnd = page.softwareUpdateProgress
            page.messageDialog.visibleChanged.connect(atEnd)
            startFullUpdate()
            if (data.delay) {
                tryCompare(page, "softwareUpdateProgress", 40, waitBound)
                verify(page.softwareUpdateInProgress)
            }
            expectResult(false, data.message)
            page.messageDialog.visibleChanged.disconnect(atEnd)
            compare(progressAtEnd, 0)
            compare(page.softwareUpdateInProgress, false)
            compare(child("softwareUpdateProgressDialog").visible, false)
        }

        // A progress answer that says the update failed ends it as a failure
        // in the device's words, whatever its progress figure.
        function test_fullUpdateFailsAtTheDevicesWord() {
            const failed = { progress: 100, result: false,
                             payload: { message: "Upgrade failed: dpkg error" } }
            first.setValue("progress_script", [30, failed])
            showFor(first)
            startFullUpdate()
            expectResult(false, "Software update failed: Upgrade failed: dpkg error")
            compare(page.softwareUpdateInProgress, false)
            compare(page.softwareUpdateProgress, 0)
            compare(child("softwareUpdateProgressDialog").visible, false)
            compare(child("softwareUpdateProgressTimer").running, false)
        }

        // A progress request that fails before the start is answered ends
        // nothing; one after it ends the run with the time-out report.
        function test_fullUpdateTimesOutOnlyAfterTheStart() {
            first.setFault("/api/software/upgrade", "delay", 1000, 1)
            first.setFault("/api/software/progress", "close")
            showFor(first)
            startFullUpdate()
            tryVerify(() => first.requestCount("/api/software/progress") >= 3, waitBound)
            verify(page.softwareUpdateInProgress)
            compare(page.messageDialog.visible, false)

            expectResult(false, "Software update timed out or connection lost.\n\nPlease check:\n"
                         + "• Network connection\n• Device status\n• Try refreshing the device list")
            verify(first.requestCount("/api/software/upgrade") === 1)
            compare(page.softwareUpdateInProgress, false)
            compare(page.softwareUpdateProgress, 0)
            compare(child("softwareUpdateProgressTimer").running, false)
        }

        // A progress answer held past the poll's own time limit is no lost
        // connection: the run polls on, and ends when its device is done.
        function test_fullUpdateOutlivesASlowAnswer() {
            first.setValue("progress_script", [30, 100])
            first.setFault("/api/software/progress", "hold", 0, 1)
            showFor(first)
            startFullUpdate()
            // The polls share one request: the next leaves once the held one
            // has been given up.
            tryVerify(() => first.requestCount("/api/software/progress") >= 2
                      || page.messageDialog.visible, waitBound)
            expectResult(true, updateDoneText)
            compare(page.softwareUpdateInProgress, false)
            first.releaseHeld()
        }

        // A run whose device goes quiet, or whose progress stands still or
        // goes back and forth, ends as a failure once that has lasted 15
        // minutes (9 or 18 s here): its card closes, and the buttons it held
        // can be pressed. The run starts at the file's scale, its first
        // requests with their time to answer; the 15 minutes pass at the
        // row's once it polls. A poll left unanswered within its own time
        // limit at that scale is a quiet poll, not the end.
        function test_stalledRunsEnd_data() {
            const halvaneFailure = "Halvane reset failed for device 127.0.0.41: Image "
                + "regeneration encountered issues: "
            const halvane = { run: "halvane", flag: "halvaneResetInProgress",
                              card: "halvaneProgressDialog", polls: "/generate/progress",
                              scale: 0.01 }
            const full = { run: "full", flag: "softwareUpdateInProgress",
                           card: "softwareUpdateProgressDialog", polls: "/api/software/progress",
                           scale: 0.02 }
            const delta = { run: "delta", flag: "deltaUpdateInProgress",
                            card: "deltaProgressDialog", polls: "/api/software/progress",
                            scale: 0.01 }
            const backAndForth = { cycle: true, script: [40, 41] }
            return [
                Object.assign({ tag: "web-service reset, device gone",
                                fault: ["/generate/progress", "close"],
                                message: halvaneFailure + "the device has not answered for 15 "
                                + "minutes" }, halvane),
                Object.assign({ tag: "web-service reset, 40 and 41 in turn",
                                message: halvaneFailure + "its progress has not moved for 15 "
                                + "minutes" }, halvane, backAndForth),
                Object.assign({ tag: "full update at 0%", message: "Software update failed: its "
                                + "progress has not moved for 15 minutes." }, full),
                Object.assign({ tag: "full update, 40 and 41 in turn",
                                message: "Software update failed: its progress has not moved "
                                + "for 15 minutes." }, full, backAndForth),
                Object.assign({ tag: "delta update, progress unreadable",
                                fault: ["/api/software/progress", "nonJson"],
                                message: "Update failed: the device has not answered for 15 "
                                + "minutes." }, delta),
                Object.assign({ tag: "delta update, 40 and 41 in turn",
                                message: "Update failed: its progress has not moved for 15 "
                                + "minutes." }, delta, backAndForth),
            ]
        }

        function test_stalledRunsEnd(data) {
            if (data.fault)
                first.setFault(data.fault[0], data.fault[1])
            if (data.cycle) {
                first.setValue("scripts_cycle", true)
                first.setValue("progress_script", data.script)
                first.setValue("regeneration_script", data.script.map(
                                   progress => ({ progress: progress, inProgress: true })))
            }
            showFor(first)
            if (data.run === "halvane") {
                press("halvaneResetButton")
                press("confirmButton", child("halvaneResetConfirmDialog"))
                verify(!child("rebootButton").enabled)
            } else if (data.run === "full") {
                startFullUpdate()
            } else {
                startDelta(first)
            }
            verify(page[data.flag])
            verify(child(data.card).visible)
            tryVerify(() => first.requestCount(data.polls) > 0, waitBound, "the run polls")
            testSupport.setTimingScale(data.scale)

            tryVerify(() => page.messageDialog.visible, waitBound, "result card")
            compare(page.messageDialog.messageText, data.message)
            compare(page.messageDialog.isSuccess, false)
            compare(page[data.flag], false)
            compare(child(data.card).visible, false)
            for (const name of ["rebootButton", "shutdownButton", "factoryResetButton",
                                "halvaneResetButton"])
                verify(child(name).enabled, name)
            for (const name of ["softwareUpdateProgressTimer", "deltaProgressTimer"])
                compare(child(name).running, false, name)
        }

        // Rows shift under a running update: its polls keep to its device, its
        // card shows only with it, and its end reaches the flag wherever the
        // page stands.
        function test_fullUpdateKeepsToItsDevice() {
            second.setValue("progress_script", [30])
            showFor(second)
            startFullUpdate()
            tryCompare(page, "softwareUpdateProgress", 30, waitBound)
            const card = child("softwareUpdateProgressDialog")
            verify(card.visible)

            // The device above goes: the run's device moves up a row, and the
            // page's row now holds the third device.
            manager.removeDevice(rowOf(first))
            compare(rowOf(second), page.deviceIndex - 1)
            compare(rowOf(third), page.deviceIndex)
            compare(card.visible, false)
            third.clearRequests()
            letPollsPass(second, "/api/software/progress", 3)
            compare(third.requestCount("/api/software/progress"), 0)

            page.deviceIndex = rowOf(second)
            verify(card.visible)
            page.deviceIndex = rowOf(third)
            compare(page.softwareUpdateInProgress, false)
            second.setValue("progress_script", [100])
            tryVerify(() => !page.core.runsFor("softwareUpdateInProgress", second.address),
                      waitBound)
            settle()
            compare(page.messageDialog.visible, false)
            compare(third.requestCount("/api/software/progress"), 0)
        }

        // A run that ends while the page shows another device, or none (the
        // main window's list), keeps its outcome for its device: the page
        // shows it when it turns to that device again, and the status line
        // names the device meanwhile.
        function test_outcomeKeptForItsDevice_data() {
            const halvaneDone = "Halvane Reset is Successful\n\n✅ Halvane has been reset "
                + "successfully. The service is now ready for use."
            return [
                { tag: "full update done, another device shown", run: "full", away: "second",
                  end: 100, success: true, message: updateDoneText },
                { tag: "full update refused, no device shown", run: "full", away: "none",
                  end: { progress: 40, result: false, message: "No space left" },
                  success: false, message: "Software update failed: No space left" },
                { tag: "web-service reset done, another device shown", run: "halvane",
                  away: "second", end: { progress: 100, inProgress: false }, success: true,
                  message: halvaneDone },
                { tag: "web-service reset refused, no device shown", run: "halvane",
                  away: "none",
                  end: { progress: 100, inProgress: false, result: false, message: "Disk full" },
                  success: false, message: "Halvane reset failed for device 127.0.0.41: Image "
                  + "regeneration encountered issues: Disk full" },
                { tag: "delta update refused, another device shown", run: "delta",
                  away: "second", end: { progress: 100, result: false,
                                         payload: { message: "Delta apply failed: checksum "
                                                    + "mismatch" } },
                  success: false, message: "Update failed: Delta apply failed: checksum mismatch" },
            ]
        }

        function test_outcomeKeptForItsDevice(data) {
            const script = data.run === "halvane" ? "regeneration_script" : "progress_script"
            first.setValue(script, [{ progress: 30, inProgress: true }])
            showFor(first)
            if (data.run === "halvane") {
                press("halvaneResetButton")
                press("confirmButton", child("halvaneResetConfirmDialog"))
                tryCompare(page, "halvaneRegenerationProgress", 30, waitBound)
            } else if (data.run === "full") {
                startFullUpdate()
                tryCompare(page, "softwareUpdateProgress", 30, waitBound)
            } else {
                startDelta(first)
                tryCompare(page, "deltaUpdateProgress", 30, waitBound)
            }
            const flag = page.operationFlags.filter(name => page[name])[0]
            verify(flag, "a run")

            if (data.away === "second") {
                showFor(second)
            } else {
                page.visible = false
                page.deviceIndex = -1
            }
            first.setValue(script, [data.end])
            tryVerify(() => !page.core.runsFor(flag, first.address), waitBound, "the run's end")
            settle()
            compare(page.messageDialog.visible, false)
            verify(manager.statusText.indexOf(first.address) >= 0, manager.statusText)

            showFor(first)
            expectResult(data.success, data.message)
            compare(page[flag], false)
            // Shown once: closed, it stays closed.
            press("messageDialogOkButton", page.messageDialog)
            showFor(second)
            showFor(first)
            compare(page.messageDialog.visible, false)
        }

        // ── Delta update ────────────────────────────────────────────────────

        function test_formatMarkdown_data() {
            return [
                { tag: "one asterisk", text: "a*b", result: "a*b" },
                { tag: "two", text: "**New** guide", result: "New guide" },
                { tag: "three", text: "***x***", result: "*x*" },
                { tag: "four", text: "****", result: "" },
                { tag: "two pairs", text: "**a** and **b**", result: "a and b" },
                { tag: "empty", text: "", result: "" },
                { tag: "missing", text: undefined, result: "" },
            ]
        }

        function test_formatMarkdown(data) {
            compare(page.formatMarkdown(data.text), data.result)
        }

        function test_deltaCard_data() {
            return [
                { tag: "complete", metadata: { release_title: "Spring", release_date: "2024-05-01",
                      current_version: "2.4.4", target_version: "2.5.0", size_mb: 12.34,
                      changelog: ["**Faster** guiding", ""] },
                  title: "Spring", date: "2024-05-01", current: "2.4.4",
                  target: "2.5.0 (12.3 MB)", lines: ["Faster guiding", ""] },
                { tag: "title, date and versions empty", metadata: { release_title: "",
                      release_date: "", current_version: "", target_version: "", size_mb: 0,
                      changelog: [] },
                  title: "System Update", date: "", current: "N/A", target: "N/A", lines: [] },
                { tag: "keys missing", metadata: { available: true },
                  title: "System Update", date: "", current: "N/A", target: "N/A", lines: [] },
                { tag: "no size", metadata: { target_version: "2.5.0", size_mb: 0 },
                  title: "System Update", date: "", current: "N/A", target: "2.5.0", lines: [] },
            ]
        }

        function test_deltaCard(data) {
            showFor(first)
            page.deltaMetadata = data.metadata
            const card = child("deltaUpdateDialog")
            card.visible = true
            compare(child("releaseTitle", card).text, data.title)
            compare(child("releaseDate", card).text, data.date)
            compare(child("versionText", child("currentVersion", card)).text, data.current)
            compare(child("versionText", child("newVersion", card)).text, data.target)
            const section = child("changelogSection", card)
            compare(section.visible, data.lines.length > 0)
            const list = child("changelogCol", card)
            const lines = []
            for (let i = 0; i < list.children.length; ++i) {
                const line = findChild(list.children[i], "changelogLine")
                if (line)
                    lines.push(line.text)
            }
            compare(lines, data.lines)
            // The card keeps its height whatever the change log holds.
            compare(card.height, 480)
            compare(card.width, 550)
            compare(card.radius, 12)
        }

        // The offer as the device manager hands it over: its change list
        // reaches the page as a sequence, and "What's New" lists it.
        function test_deltaOfferFromTheDevice() {
            first.setValue("upgradable", true)
            first.setValue("delta_metadata", {
                available: true, release_title: "Spring", release_date: "2024-05-01",
                current_version: "2.4.4", target_version: "2.5.0", size_mb: 12.34,
                changelog: ["**Faster** guiding", "Fixes"] })
            showFor(first)
            checkForUpdates(first)
            const card = child("deltaUpdateDialog")
            tryVerify(() => card.visible, waitBound)
            verify(child("changelogSection", card).visible)
            const list = child("changelogCol", card)
            const lines = []
            for (let i = 0; i < list.children.length; ++i) {
                const line = findChild(list.children[i], "changelogLine")
                if (line)
                    lines.push(line.text)
            }
            compare(lines, ["Faster guiding", "Fixes"])
            compare(child("versionText", child("newVersion", card)).text, "2.5.0 (12.3 MB)")
        }

        // An offer without a usable version says why, and has nothing to
        // press but "Later".
        function test_deltaWithoutTarget_data() {
            return [{ tag: "empty", target: "" }, { tag: "blank", target: "  " },
                    { tag: "missing" }, { tag: "number", target: 7 }]
        }

        function test_deltaWithoutTarget(data) {
            showFor(first)
            const metadata = { available: true }
            if ("target" in data)
                metadata.target_version = data.target
            page.deltaMetadata = metadata
            const card = child("deltaUpdateDialog")
            card.visible = true
            compare(child("installButton", card).visible, false)
            verify(child("notInstallableReason", card).visible)
            compare(child("notInstallableReason", card).text, "This update cannot be installed: "
                    + "the device did not say which version it would install.")
            press("laterButton", card)
            compare(card.visible, false)
            compare(page.deltaUpdateInProgress, false)
            settle()
            compare(first.requestCount("/api/software/delta/apply"), 0)

            page.deltaMetadata = { available: true, target_version: "2.5.0" }
            card.visible = true
            verify(child("installButton", card).visible)
            compare(child("notInstallableReason", card).visible, false)
        }

        // A change log as long as an answer can hold: the card makes its
        // first lines and says how many more there are.
        function test_deltaLongChangelog() {
            const lines = []
            for (let i = 0; i < 50000; ++i)
                lines.push("Change " + i)
            first.setValue("delta_metadata", { available: true, target_version: "2.5.0",
                                               changelog: lines })
            showFor(first)
            checkForUpdates(first)
            const card = child("deltaUpdateDialog")
            tryVerify(() => card.visible, waitBound)
            const list = child("changelogCol", card)
            let made = 0
            for (let i = 0; i < list.children.length; ++i)
                made += findChild(list.children[i], "changelogLine") ? 1 : 0
            compare(made, 50)
            compare(child("changelogOmitted", card).text, "…and 49950 more changes")
            verify(child("changelogOmitted", card).visible)
        }

        function startDelta(device) {
            showFor(device)
            page.deltaMetadata = { available: true, target_version: "2.5.0" }
            child("deltaUpdateDialog").visible = true
            press("installButton", child("deltaUpdateDialog"))
        }

        function test_deltaProgress_data() {
            return [
                { tag: "99", progress: 99, shown: 99, ends: false },
                { tag: "100", progress: 100, shown: 100, ends: true },
                { tag: "130", progress: 130, shown: 100, ends: true },
            ]
        }

        function test_deltaProgress(data) {
            first.setValue("progress_script", [{ progress: data.progress,
                                                 payload: { message: "Downloading 2.5.0" } }])
            page.deltaUpdateMessage = ""
            page.deltaUpdateProgress = 17
            const card = child("deltaProgressDialog")
            const status = child("deltaStatus", card)
            const lines = []
            const record = () => lines.push(status.text)
            status.textChanged.connect(record)
            startDelta(first)
            verify(page.deltaUpdateInProgress)
            verify(card.visible)
            compare(child("deltaPercentage", card).text, "0%")
            compare(status.text, "Initializing download...")
            tryVerify(() => lines.indexOf("Downloading 2.5.0") >= 0, waitBound, lines.join(" | "))
            status.textChanged.disconnect(record)
            compare(lines, ["Initializing download...", "Initiating download...",
                            "Downloading 2.5.0"])
            const apply = first.requests().filter(r => r.path === "/api/software/delta/apply")
            compare(apply.length, 1)
            compare(apply[0].json, { target_version: "2.5.0" })

            tryCompare(page, "deltaUpdateProgress", data.shown, waitBound)
            compare(page.deltaUpdateMessage, "Downloading 2.5.0")
            if (!data.ends) {
                letPollsPass(first, "/api/software/progress", 2)
                verify(card.visible)
                compare(child("deltaPercentage", card).text, "99%")
                compare(child("deltaStatus", card).text, "Downloading 2.5.0")
                compare(first.requestCount("/api/software/delta/status"), 0)
                first.setValue("progress_script", [100])
            }
            expectResult(true, "Update completed successfully!")
            compare(page.deltaUpdateInProgress, false)
            compare(card.visible, false)
            expectRequests(first, "/api/software/delta/status", 1)
            // The poll stopped with the run.
            compare(child("deltaProgressTimer").running, false)
        }

        function test_deltaEnd_data() {
            return [
                { tag: "pending reboot", pending: true, state: "completed", reboot: true },
                { tag: "idle", state: "idle", success: true,
                  message: "Update completed successfully!" },
                { tag: "completed", state: "completed", success: true,
                  message: "Update completed successfully!" },
                { tag: "another state", state: "failed", success: false,
                  message: "The update ended in state 'failed'." },
                { tag: "letter case differs", state: "Completed", success: false,
                  message: "The update ended in state 'Completed'." },
                { tag: "status request fails", fault: true, success: false,
                  message: "The update's final state could not be read from the device." },
            ]
        }

        function test_deltaEnd(data) {
            first.setValue("progress_script", [100])
            first.setValue("pending_reboot", data.pending === true)
            first.setValue("delta_state", data.state || "idle")
            if (data.fault)
                first.setFault("/api/software/delta/status", "status", 500)
            startDelta(first)
            tryCompare(page, "deltaUpdateInProgress", false, waitBound)
            if (data.reboot) {
                tryVerify(() => child("deltaRebootDialog").visible, waitBound)
                compare(page.messageDialog.visible, false)
            } else {
                expectResult(data.success, data.message)
                compare(child("deltaRebootDialog").visible, false)
            }
            for (const flag of page.operationFlags)
                compare(page[flag], false, flag)
        }

        function test_deltaStartRefused_data() {
            return [
                { tag: "pending reboot", reply: { result: false, error: "state pending_reboot" },
                  reboot: true },
                { tag: "refused", reply: { result: false, error: "no space" },
                  message: "Failed to start update: no space" },
                { tag: "refused without a word", reply: { result: false },
                  message: "Failed to start update: Failed to start delta update (no error details)" },
            ]
        }

        function test_deltaStartRefused(data) {
            first.setReply(8624, "POST", "/api/software/delta/apply", 200, data.reply)
            showFor(first)
            page.deltaUpdateMessage = "Earlier words"
            startDelta(first)
            tryCompare(page, "deltaUpdateInProgress", false, waitBound)
            compare(child("deltaProgressDialog").visible, false)
            if (data.reboot) {
                verify(child("deltaRebootDialog").visible)
                compare(page.messageDialog.visible, false)
            } else {
                expectResult(false, data.message)
                compare(child("deltaRebootDialog").visible, false)
            }
            compare(page.deltaUpdateMessage, "Earlier words")
        }

        function test_deltaRestart() {
            showFor(first)
            const card = child("deltaRebootDialog")
            card.visible = true
            press("laterButton", card)
            compare(card.visible, false)
            compare(page.rebootInProgress, false)

            card.visible = true
            press("restartButton", card)
            compare(card.visible, false)
            verify(page.rebootInProgress)
            compare(child("rebootButton").text, "Rebooting...")
            expectResult(true, "Device 127.0.0.41 reboot initiated successfully. The device will be "
                         + "unavailable for a few minutes." + rebootSentence)
            compare(page.rebootInProgress, false)
            compare(first.requestCount("/api/system/reboot"), 1)
        }

        // ── Power and resets ────────────────────────────────────────────────

        function test_buttonsFollowTheFlags_data() {
            // Usable: network reset, factory reset, web-service reset, shutdown, reboot.
            const all = [true, true, true, true, true]
            return [
                { tag: "none", flag: "", usable: all },
                { tag: "network reset", flag: "networkResetInProgress",
                  usable: [false, false, false, false, false],
                  label: ["networkResetButton", "Resetting Network..."] },
                { tag: "factory reset", flag: "factoryResetInProgress",
                  usable: [true, false, true, true, true],
                  label: ["factoryResetButton", "Factory Resetting..."] },
                { tag: "web-service reset", flag: "halvaneResetInProgress",
                  usable: [true, false, false, false, false],
                  label: ["halvaneResetButton", "⏳ Resetting Halvane..."] },
                { tag: "reboot", flag: "rebootInProgress", usable: [true, false, true, false, false],
                  label: ["rebootButton", "Rebooting..."] },
                { tag: "shutdown", flag: "shutdownInProgress",
                  usable: [true, false, true, false, false],
                  label: ["shutdownButton", "Shutting Down..."] },
                { tag: "full update", flag: "softwareUpdateInProgress", usable: all },
                { tag: "delta update", flag: "deltaUpdateInProgress", usable: all },
                { tag: "update check", flag: "softwareUpdateCheckInProgress", usable: all },
            ]
        }

        function test_buttonsFollowTheFlags(data) {
            showFor(first)
            if (data.flag)
                page[data.flag] = true
            const idle = {
                networkResetButton: "Network Reset", factoryResetButton: "Factory Reset",
                halvaneResetButton: "🎥 Halvane Reset", shutdownButton: "Shutdown",
                rebootButton: "Reboot",
            }
            const names = Object.keys(idle)
            for (let i = 0; i < names.length; ++i) {
                const button = child(names[i])
                compare(button.enabled, data.usable[i], names[i])
                compare(button.text, data.label && data.label[0] === names[i] ? data.label[1]
                                                                               : idle[names[i]])
                // Disabled ones turn grey and faint; the label stays white.
                compare(button.background.opacity, data.usable[i] ? 1 : 0.6, names[i])
                if (!data.usable[i])
                    verify(Qt.colorEqual(button.background.color, "#6c757d"), names[i])
            }
            verify(Qt.colorEqual(child("shutdownButton").background.color,
                                 data.usable[3] ? "#dc3545" : "#6c757d"))
            verify(Qt.colorEqual(child("rebootButton").background.color,
                                 data.usable[4] ? themeManager.dangerColor : "#6c757d"))
        }

        function test_confirmations_data() {
            return [
                { tag: "reboot", button: "rebootButton", card: "rebootConfirmDialog",
                  flag: "rebootInProgress", path: "/api/system/reboot",
                  title: "🔄 Reboot Confirmation", action: "🔄 Reboot Device", success: true,
                  message: "Device 127.0.0.41 reboot initiated successfully. The device will be "
                           + "unavailable for a few minutes." + rebootSentence },
                { tag: "shutdown", button: "shutdownButton", card: "shutdownConfirmDialog",
                  flag: "shutdownInProgress", path: "/api/system/shutdown",
                  title: "⚠️ Shutdown Confirmation", action: "🔌 Shutdown Device", success: true,
                  message: "Device 127.0.0.41 shutdown initiated successfully. The device will "
                           + "power off.\n\n⚠️ The device is powering off. To use it again, you "
                           + "will need to manually power it on." },
                { tag: "network reset", button: "networkResetButton",
                  card: "networkResetConfirmDialog", flag: "networkResetInProgress",
                  path: "/api/system/network_reset", title: "⚠️ Network Reset Confirmation",
                  action: "🌐 Reset Network", success: true,
                  message: "Network reset successfully initiated for device 127.0.0.41. The device "
                           + "will restart and may have a new IP address.\n\n⚠️ Important: The "
                           + "device is restarting and may have a new IP address. You may need to "
                           + "discover devices again." },
                { tag: "network reset refused", button: "networkResetButton",
                  card: "networkResetConfirmDialog", flag: "networkResetInProgress",
                  path: "/api/system/network_reset", reply: { result: false }, success: false,
                  message: "Failed to reset network for 127.0.0.41: Server returned result=false" },
                { tag: "factory reset", button: "factoryResetButton",
                  card: "factoryResetConfirmDialog", flag: "factoryResetInProgress",
                  path: "/api/system/factory_reset", title: "⚠️ Factory Reset Confirmation",
                  action: "🏭 FACTORY RESET", success: true,
                  message: "Factory reset successfully initiated for device 127.0.0.41. All "
                           + "settings have been restored to defaults.\n\n✅ Factory reset "
                           + "completed. The device will now reboot with factory settings. You "
                           + "may need to discover devices again." },
                { tag: "factory reset refused", button: "factoryResetButton",
                  card: "factoryResetConfirmDialog", flag: "factoryResetInProgress",
                  path: "/api/system/factory_reset", reply: { result: false }, success: false,
                  message: "Factory reset failed for 127.0.0.41: Server returned result=false" },
            ]
        }

        function test_confirmations(data) {
            if (data.reply)
                first.setReply(8624, "POST", data.path, 200, data.reply)
            showFor(first)
            const card = child(data.card)
            press(data.button)
            verify(card.visible)
            compare(card.z, 3000)
            if (data.title) {
                compare(child("cardTitle", card).text, data.title)
                compare(child("confirmButton", card).text, data.action)
            }
            press("cancelButton", card)
            compare(card.visible, false)
            compare(page[data.flag], false)
            settle()
            compare(first.requestCount(data.path), 0)

            press(data.button)
            press("confirmButton", card)
            compare(card.visible, false)
            verify(page[data.flag])
            expectResult(data.success, data.message)
            compare(page[data.flag], false)
            compare(first.requestCount(data.path), 1)
        }

        // The device manager may report before its call returns: every flag
        // is up at the call, and the report still ends it and shows its card.
        function test_resultBeforeTheCallReturns_data() {
            return [
                { tag: "reboot", card: "rebootConfirmDialog", flag: "rebootInProgress",
                  success: true, message: "Rebooting" + rebootSentence },
                { tag: "shutdown", card: "shutdownConfirmDialog", flag: "shutdownInProgress",
                  success: true, message: "Off\n\n⚠️ The device is powering off. To use it again, "
                                          + "you will need to manually power it on." },
                { tag: "network reset", card: "networkResetConfirmDialog",
                  flag: "networkResetInProgress", success: false, message: "No" },
                { tag: "factory reset", card: "factoryResetConfirmDialog",
                  flag: "factoryResetInProgress", success: true, message: "Reset\n\n✅ Factory "
                      + "reset completed. The device will now reboot with factory settings. You "
                      + "may need to discover devices again." },
                { tag: "web-service reset", card: "halvaneResetConfirmDialog",
                  flag: "halvaneResetInProgress", success: false, message: "Down" },
                { tag: "full update", card: "softwareUpdateConfirmDialog",
                  flag: "softwareUpdateInProgress", success: false,
                  message: "Failed to start update: Refused" },
                { tag: "delta update", card: "deltaUpdateDialog", button: "installButton",
                  flag: "deltaUpdateInProgress", reboot: true },
                { tag: "restart after a delta update", card: "deltaRebootDialog",
                  button: "restartButton", flag: "rebootInProgress", success: true,
                  message: "Rebooting" + rebootSentence },
            ]
        }

        function test_resultBeforeTheCallReturns(data) {
            const instant = createTemporaryObject(instantManagerComponent, testCase)
            showFor(first)
            page.deviceDiscovery = instant
            page.deviceIndex = 0
            page.deltaMetadata = { available: true, target_version: "2.5.0" }
            const card = child(data.card)
            card.visible = true
            child(data.button || "confirmButton", card).clicked()
            compare(instant.flagsAtCall, [data.flag])
            compare(page[data.flag], false)
            compare(card.visible, false)
            if (data.reboot) {
                verify(child("deltaRebootDialog").visible)
                compare(page.messageDialog.visible, false)
            } else {
                verify(page.messageDialog.visible)
                compare(page.messageDialog.isSuccess, data.success)
                compare(page.messageDialog.messageText, data.message)
            }
        }

        // A confirmation acts only on the device it was opened for.
        function test_confirmationOpenedForAnotherDevice() {
            showFor(first)
            press("rebootButton")
            page.deviceIndex = rowOf(second)
            compare(child("rebootConfirmDialog").visible, false)
            child("rebootConfirmDialog").visible = true
            page.deviceIndex = rowOf(first)
            compare(child("rebootConfirmDialog").visible, false)
            settle()
            compare(first.requestCount("/api/system/reboot"), 0)
            compare(second.requestCount("/api/system/reboot"), 0)
        }

        // ── Web-service reset ───────────────────────────────────────────────

        function test_webServiceResetRun() {
            first.setValue("regeneration_script", [
                { progress: 40, inProgress: true, message: "Regenerating thumbnails" },
                { progress: 70, inProgress: true, message: "" },
                { progress: 100, inProgress: false },
            ])
            showFor(first)
            const card = child("halvaneProgressDialog")
            const percent = child("halvanePercentage", card)
            const message = child("halvaneMessage", card)
            const seen = []
            const record = () => seen.push(percent.text + " " + message.text)
            percent.textChanged.connect(record)
            message.textChanged.connect(record)

            for (let run = 0; run < 2; ++run) {
                seen.length = 0
                press("halvaneResetButton")
                press("confirmButton", child("halvaneResetConfirmDialog"))
                verify(page.halvaneResetInProgress)
                verify(card.visible)
                compare(percent.text, "0%")
                compare(message.text, "Resetting Halvane service and regenerating images...")
                compare(child("halvaneResetButton").text, "⏳ Resetting Halvane...")
                verify(!child("factoryResetButton").enabled)
                verify(child("networkResetButton").enabled)

                expectResult(true, "Halvane Reset is Successful\n\n✅ Halvane has been reset "
                             + "successfully. The service is now ready for use.")
                compare(seen.slice(0, 4), [
                    "5% Resetting Halvane service and regenerating images...",
                    "5% Starting regeneration...",
                    "40% Starting regeneration...",
                    "40% Regenerating thumbnails",
                ])
                // An empty word keeps the last one.
                verify(seen.indexOf("70% Regenerating thumbnails") >= 0, seen.join(" | "))
                compare(page.halvaneResetInProgress, false)
                compare(card.visible, false)
                compare(page.halvaneRegenerationProgress, 0)
                compare(page.halvaneRegenerationMessage, "")
                verify(child("halvaneResetButton").enabled)
                page.messageDialog.visible = false
            }
            percent.textChanged.disconnect(record)
            message.textChanged.disconnect(record)
            compare(first.requestCount("/reset"), 2)
            compare(first.requestCount("/generate"), 2)
        }

        function test_webServiceResetFailure() {
            first.setFault("/reset", "status", 500)
            showFor(first)
            press("halvaneResetButton")
            press("confirmButton", child("halvaneResetConfirmDialog"))
            tryCompare(page, "halvaneResetInProgress", false, waitBound)
            verify(page.messageDialog.visible)
            compare(page.messageDialog.isSuccess, false)
            const text = page.messageDialog.messageText
            verify(text.startsWith("Initial Halvane reset failed for 127.0.0.41: Network error - "),
                   text)
            verify(text.indexOf("✅") < 0, text)
        }

        // ── Shared rules ────────────────────────────────────────────────────

        // Reports for another device change nothing, whatever their content.
        function test_reportsForAnotherDeviceChangeNothing() {
            showFor(first)
            page.softwareUpdateInProgress = true
            page.deltaUpdateInProgress = true
            page.halvaneResetInProgress = true
            page.rebootInProgress = true
            page.softwareUpdateProgress = 10
            page.deltaUpdateProgress = 10
            page.deltaUpdateMessage = "Mine"
            page.halvaneRegenerationProgress = 10
            page.halvaneRegenerationMessage = "Mine"
            const other = second.address
            manager.softwareUpdateProgressReceived(other, 100)
            manager.softwareUpdateTimedOut(other)
            manager.deltaUpdateProgressReceived(other, 100, "Theirs")
            manager.deltaStatusReceived(other, true, "completed")
            manager.halvaneRegenerationProgressReceived(other, 90, "Theirs", true)
            manager.halvaneResetCompleted(other, true, "Done")
            manager.rebootCompleted(other, true, "Done")
            for (const flag of ["softwareUpdateInProgress", "deltaUpdateInProgress",
                                "halvaneResetInProgress", "rebootInProgress"])
                verify(page[flag], flag)
            compare(page.softwareUpdateProgress, 10)
            compare(page.deltaUpdateProgress, 10)
            compare(page.deltaUpdateMessage, "Mine")
            compare(page.halvaneRegenerationProgress, 10)
            compare(page.halvaneRegenerationMessage, "Mine")
            compare(page.messageDialog.visible, false)
            compare(child("deltaRebootDialog").visible, false)
            settle()
            compare(second.requestCount("/api/software/delta/status"), 0)
        }

        function test_deviceTextIsPlainText() {
            verify(listener.start())
            const markup = '<img src="http://127.0.0.49:3000/p.png"><b>x</b>'
            showFor(first)
            page.deltaMetadata = { available: true, release_title: markup, release_date: markup,
                                   current_version: markup, target_version: markup,
                                   changelog: [markup] }
            child("deltaUpdateDialog").visible = true
            page.deltaUpdateInProgress = true
            page.deltaUpdateMessage = markup
            page.halvaneResetInProgress = true
            page.halvaneRegenerationMessage = markup
            const texts = [
                child("releaseTitle"), child("releaseDate"), child("changelogLine"),
                child("versionText", child("currentVersion")), child("deltaStatus"),
                child("halvaneMessage"),
            ]
            for (const item of texts) {
                compare(item.textFormat, Text.PlainText)
                verify(item.text.startsWith(markup), item.text)
            }
            waitForRendering(page)
            Quiet.settleEngine(testCase, "http://127.0.0.49:3000/marker")
            compare(listener.requestCount("/p.png"), 0)
            listener.stop()
        }

        // The check's flag ends with its result even when "Home" left the page
        // first; the result opens nothing, and the window's button comes back.
        function test_homeDuringACheck() {
            first.setValue("upgradable", true)
            first.setFault("/api/software/upgradable", "delay", 600, 1)
            const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            const window = createTemporaryObject(component, testCase,
                                                 { deviceDiscoveryObject: manager })
            tryVerify(() => window.visible && window.settingsPage !== null)
            const windowPage = window.settingsPage
            const list = findChild(window.contentItem, "deviceList")
            let row = null
            tryVerify(() => (row = list.itemAtIndex(rowOf(first))) !== null)
            Settled.mouseClick(testCase, findChild(row, "settingsButton"))
            verify(windowPage.visible)

            const button = findChild(window.header, "softwareUpdateButton")
            Settled.mouseClick(testCase, button)
            compare(button.text, "⏳ Checking...")
            compare(button.enabled, false)
            Settled.mouseClick(testCase, findChild(window.header, "homeThemeButton"))
            compare(windowPage.visible, false)
            // The hidden page shows no device; the check's own result ends it.
            compare(windowPage.softwareUpdateCheckInProgress, false)
            verify(windowPage.core.runsFor("softwareUpdateCheckInProgress", first.address))
            tryVerify(() => !windowPage.core.runsFor("softwareUpdateCheckInProgress",
                                                     first.address), waitBound)
            compare(first.requestCount("/api/software/upgradable"), 1)
            compare(button.text, "📱 Software Updater")
            verify(button.enabled)
            for (const name of ["softwareUpdateConfirmDialog", "deltaUpdateDialog",
                                "messageDialog"])
                compare(findChild(windowPage, name).visible, false, name)
        }

        function test_shippedIntervals() {
            testSupport.setTimingScale(1)
            const fresh = createTemporaryObject(pageComponent, scene, { visible: false })
            testSupport.setTimingScale(0.2)
            const full = child("softwareUpdateProgressTimer", fresh)
            const delta = child("deltaProgressTimer", fresh)
            compare([full.interval, full.repeat, full.running], [1000, true, false])
            compare([delta.interval, delta.repeat, delta.running], [2000, true, false])
        }

        // A card has its width and at least its height; past that, its texts
        // in the page's font decide: all it holds shows, its buttons inside
        // it, its body not scrolled.
        function verifyCardSize(card, width, height) {
            Settled.layouts(testCase, card)
            const what = card.objectName
            compare(card.width, width, what)
            verify(card.height >= height, what + " is " + card.height + " high")
            const body = child("cardBody", card)
            verify(!body.interactive, what + ": its body scrolls, " + body.contentHeight
                   + " in " + body.height)
            if (card.dismissButton) {
                const box = card.dismissButton.mapToItem(card, 0, 0, card.dismissButton.width,
                                                         card.dismissButton.height)
                verify(box.y >= 0 && box.y + box.height <= card.height,
                       what + ": its button lies outside it at " + JSON.stringify(box))
            }
        }

        function test_cardsAndPanel() {
            showFor(first)
            const sizes = {
                networkResetConfirmDialog: [500, 300, 3000, "#ef4444"],
                softwareUpdateConfirmDialog: [500, 300, 3000, "#3b82f6"],
                rebootConfirmDialog: [500, 280, 3000, "#fd7e14"],
                deltaUpdateDialog: [550, 480, 3000, "#3b82f6"],
                deltaRebootDialog: [450, 280, 4000, "#22c55e"],
                shutdownConfirmDialog: [500, 300, 3000, "#dc3545"],
                halvaneResetConfirmDialog: [500, 350, 3000, "#fd7e14"],
                factoryResetConfirmDialog: [500, 350, 3000, "#dc3545"],
            }
            for (const name in sizes) {
                const card = child(name)
                card.visible = true
                verifyCardSize(card, sizes[name][0], sizes[name][1])
                compare(card.z, sizes[name][2], name)
                verify(Qt.colorEqual(card.border.color, sizes[name][3]), name)
                card.visible = false
            }
            page.softwareUpdateInProgress = true
            page.deltaUpdateInProgress = true
            page.halvaneResetInProgress = true
            verifyCardSize(child("softwareUpdateProgressDialog"), 500, 350)
            verifyCardSize(child("deltaProgressDialog"), 500, 320)
            verifyCardSize(child("halvaneProgressDialog"), 500, 280)

            const panel = child("resetPanel")
            verify(panel.height >= 225)
            verify(panel.y < child("webInterfacesPanel").y)
        }
    }
}
