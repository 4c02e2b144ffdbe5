import QtQuick
import QtTest
import VexaroTools
import "TimerClock.js" as TimerClock
import VexaroTest
import "Settled.js" as Settled
import "Quiet.js" as Quiet

// The settings page's pictures directory, release channel and remote support
// against the real device manager and fake devices on loopback: what each
// control shows of the device, what it sends, how a change ends, and that
// one device's results never reach another's controls.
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

    // The window's rule for the keys, as the main window has it.
    KeysKeeper {
        scope: scene
    }

    TestCase {
        id: testCase
        name: "SettingsPicturesReleaseRemote"
        when: windowShown

        // The bound of the waits: far above the time what they wait for takes,
        // on a busy machine too.
        readonly property int waitBound: 60000

        FakeDeviceHost { id: first; address: "127.0.0.41"; number: 41 }
        FakeDeviceHost { id: second; address: "127.0.0.42"; number: 42 }
        // Answers scripted per test (its replies stay for the whole run).
        FakeDeviceHost { id: scripted; address: "127.0.0.43"; number: 43 }
        FakeDeviceHost { id: listener; address: "127.0.0.49"; number: 49 }
        // Listed last; no test watches it (Quiet.settle).
        FakeDeviceHost { id: marker; address: "127.0.0.48"; number: 48 }

        Component {
            id: managerComponent
            DeviceDiscovery {}
        }

        SignalSpy { id: directorySpy; signalName: "picturesDirectoryReceived" }
        SignalSpy { id: storageSpy; signalName: "externalStorageReceived" }
        SignalSpy { id: channelSpy; signalName: "releaseTypeReceived" }
        SignalSpy { id: statusSpy; signalName: "remoteSupportStatusReceived" }

        property var manager: null
        readonly property string password: "0123456789abcdef"

        function initTestCase() {
            testSupport.setTimingScale(0.2)
            testSupport.setSetting("remoteSupportPassword", password)
            manager = managerComponent.createObject(testCase)
            for (const spy of [directorySpy, storageSpy, channelSpy, statusSpy])
                spy.target = manager
            for (const device of [first, second, scripted, marker]) {
                verify(device.start())
                const row = manager.deviceCount
                manager.addManualDevice(device.address)
                tryVerify(() => manager.deviceCount === row + 1
                          && addressOf(row) === device.address, waitBound,
                          "listed " + device.address)
            }
            manager.stopDiscovery()
            page.deviceDiscovery = manager
        }

        function cleanupTestCase() {
            page.deviceDiscovery = null
            manager.destroy()
            testSupport.setSetting("remoteSupportPassword", undefined)
            testSupport.setTimingScale(1)
        }

        function init() {
            for (const device of [first, second]) {
                device.clearFaults()
                device.setValue("picturesDirectory", "/home/vexaro/Pictures")
                device.setValue("storage", [["/dev/mmcblk0p2", "/"],
                                            ["/dev/sda1", "/media/vexaro/USB"]])
                device.setValue("flatpakApps", [app("stable", "3.6.9", true)])
                device.setValue("installSteps", [
                    { progress: 40, status: "installing", message: "Downloading" },
                    { progress: 100, status: "Success", message: "Installed" },
                ])
                device.setValue("scripts_cycle", false)
                device.setValue("refusedPaths", [])
                device.setValue("refusedServiceOperations", [])
                device.setValue("rustdeskActive", false)
                device.setValue("rustdeskId", "123456789")
                device.setValue("rustdeskIdAnswer", "payload")
                device.clearRequests()
            }
            scripted.clearRequests()
        }

        function cleanup() {
            testSupport.setTimingScale(0.2)
            page.visible = false
            page.deviceIndex = -1
            // Every device's flags and run values go back to their start.
            page.core.perDevice = ({})
            page.messageDialog.kept = ({})
            for (const flag of page.operationFlags)
                page[flag] = false
            page.messageDialog.close()
            page.picturesDirectoryEditing = false
            page.picturesDirectoryModeInternal = true
            page.remoteSupportActive = false
            page.remoteSupportId = ""
            // Let the answers to this test's requests land before the next one.
            settle()
        }

        // Every request sent so far has reached its device (Quiet.settle).
        function settle() {
            Quiet.settle(testCase, manager, marker, 3)
        }

        function app(branch, version, active) {
            return { application_id: "org.kde.kstars", branch: branch, version: version,
                     active: active }
        }

        function addressOf(row) {
            return manager.data(manager.index(row, 0), DeviceDiscovery.IpAddressRole)
        }

        function child(name) {
            const found = findChild(page, name)
            verify(found, name)
            return found
        }

        // Showing the page, a mode or an edit moves the block's buttons.
        function click(item) {
            Settled.click(testCase, typeof item === "string" ? child(item) : item)
        }

        // As the main window opens the page (from the list, so hidden first);
        // returns once the readings of the showing (and the storage list they
        // ask for) have reached the page.
        function showFor(row) {
            page.visible = false
            page.deviceIndex = -1
            const counts = [directorySpy.count, channelSpy.count, statusSpy.count]
            page.deviceIndex = row
            page.visible = true
            tryVerify(() => directorySpy.count > counts[0] && channelSpy.count > counts[1]
                      && statusSpy.count > counts[2], waitBound, "readings of the showing")
            if (!page.picturesDirectoryModeInternal)
                tryVerify(() => page.externalStorageLoaded, waitBound, "storage list")
        }

        function requestsTo(device, method, path) {
            return device.requests().filter(r => r.method === method && r.path === path)
        }

        // Waits for `count` requests, then checks that no more come.
        function expectRequests(device, method, path, count) {
            tryVerify(() => requestsTo(device, method, path).length >= count, waitBound,
                      method + " " + path)
            settle()
            compare(requestsTo(device, method, path).length, count, method + " " + path)
            return requestsTo(device, method, path)
        }

        function expectError(text) {
            tryVerify(() => page.messageDialog.visible, waitBound, "result card")
            compare(page.messageDialog.isSuccess, false)
            compare(page.messageDialog.messageText, text)
        }

        // ── Pictures directory ──────────────────────────────────────────────

        function test_readingSetsTheMode_data() {
            return [
                { tag: "default", directory: "/home/vexaro/Pictures", internal: true },
                { tag: "the home folder itself", directory: "/home/vexaro", internal: true },
                { tag: "plain prefix", directory: "/home/vexaroX/shots", internal: true },
                { tag: "letter case counts", directory: "/Home/vexaro/Pictures", internal: false },
                { tag: "mounted storage", directory: "/media/vexaro/USB", internal: false },
                { tag: "other mount", directory: "/run/media/disk", internal: false },
            ]
        }

        function test_readingSetsTheMode(data) {
            first.setValue("picturesDirectory", data.directory)
            showFor(0)
            compare(page.picturesDirectory, data.directory)
            compare(child("picturesDirectoryEditField").text, data.directory)
            compare(child("internalPicturesRadio").checked, data.internal)
            compare(child("externalPicturesRadio").checked, !data.internal)
            compare(child("picturesInternalEditor").visible, data.internal)
            compare(child("picturesExternalChooser").visible, !data.internal)
            // External: the storage list is asked for once by the reading (the
            // page was shown in internal mode).
            expectRequests(first, "GET", "/api/info/storage", data.internal ? 0 : 1)
        }

        function test_storagePreselection_data() {
            return [
                { tag: "the directory is listed", directory: "/media/vexaro/B",
                  storage: ["/media/vexaro/A", "/media/vexaro/B"], selected: "/media/vexaro/B",
                  index: 1, shown: "/media/vexaro/B" },
                { tag: "not listed: the first entry", directory: "/media/vexaro/C",
                  storage: ["/media/vexaro/A", "/run/media/B"], selected: "/media/vexaro/A",
                  index: 0, shown: "/media/vexaro/A" },
                { tag: "empty list", directory: "/media/vexaro/C", storage: [], selected: "",
                  index: 0, shown: "No external devices found" },
            ]
        }

        function test_storagePreselection(data) {
            first.setValue("picturesDirectory", data.directory)
            first.setValue("storage", data.storage.map((path, i) => ["/dev/sd" + i, path]))
            showFor(0)
            const combo = child("externalStorageComboBox")
            compare(page.selectedExternalDevice, data.selected)
            tryCompare(combo, "currentIndex", data.index)
            compare(combo.displayText, data.shown)
            verify(combo.enabled)
            compare(child("picturesDirectorySetButton").enabled, data.storage.length > 0)
            if (data.storage.length === 0)
                compare(combo.count, 1)
            compare(child("externalStorageLeftOut").visible, false)
        }

        // A device listing 104,000 mounts: the drop-down holds the first 20,
        // and the page counts the others.
        function test_longStorageList() {
            const rows = []
            for (let i = 0; i < 104000; ++i)
                rows.push(["/dev/sd" + i, "/media/vexaro/" + i])
            first.setValue("picturesDirectory", "/media/vexaro/7")
            first.setValue("storage", rows)
            showFor(0)
            const combo = child("externalStorageComboBox")
            compare(combo.count, 20)
            tryCompare(combo, "currentIndex", 7)
            const leftOut = child("externalStorageLeftOut")
            verify(leftOut.visible)
            compare(leftOut.text, "+103980 more storage devices")
        }

        // The radios only switch the block: the storage list is asked for, no
        // change is sent.
        // Until this showing's list arrives, "💾 Set" cannot send the list
        // the page held for another device.
        function test_modeRadios() {
            second.setValue("picturesDirectory", "/media/vexaro/Other")
            second.setValue("storage", [["/dev/sdc1", "/media/vexaro/Other"]])
            showFor(1)
            compare(page.selectedExternalDevice, "/media/vexaro/Other")
            first.setFault("/api/info/storage", "delay", 400)
            showFor(0)
            verify(child("internalPicturesRadio").checked)
            click("externalPicturesRadio")
            verify(child("externalPicturesRadio").checked)
            verify(!child("internalPicturesRadio").checked)
            const combo = child("externalStorageComboBox")
            compare(combo.displayText, "Loading external devices...")
            verify(!combo.enabled)
            verify(!child("picturesDirectorySetButton").enabled)
            page.setExternalPicturesDirectory()
            compare(page.picturesDirectoryUpdateInProgress, false)
            tryCompare(combo, "displayText", "/media/vexaro/USB", waitBound)
            verify(combo.enabled)
            verify(child("picturesDirectorySetButton").enabled)

            // A user's pick is what "💾 Set" sends; "🔄" asks again.
            first.setValue("storage", [["/dev/sda1", "/media/vexaro/USB"],
                                       ["/dev/sdb1", "/media/vexaro/Backup"]])
            click("externalStorageRefreshButton")
            tryCompare(combo, "count", 2, waitBound)
            compare(page.externalStorageLoaded, true)
            combo.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Down)
            compare(page.selectedExternalDevice, "/media/vexaro/Backup")

            click("internalPicturesRadio")
            verify(page.picturesDirectoryModeInternal)
            settle()
            compare(requestsTo(first, "POST", "/api/info/pictures").length, 0)
            compare(requestsTo(second, "POST", "/api/info/pictures").length, 0)
            // "External" and "🔄": the showing, of a device not read yet, was
            // in internal mode.
            compare(requestsTo(first, "GET", "/api/info/storage").length, 2)
        }

        // "🔙 Default" only fills the field; Save sends it unless the edit began
        // with it, "❌" puts back the text the edit began with.
        function test_defaultButton_data() {
            return [
                { tag: "then Save", start: "/home/vexaro/Old", button: "picturesDirectoryMainButton",
                  sent: ["/home/vexaro/Pictures"], field: "/home/vexaro/Pictures" },
                { tag: "then Save, already the default", start: "/home/vexaro/Pictures",
                  button: "picturesDirectoryMainButton", sent: [],
                  field: "/home/vexaro/Pictures" },
                { tag: "then ❌", start: "/home/vexaro/Old", button: "picturesDirectoryCancelButton",
                  sent: [], field: "/home/vexaro/Old" },
            ]
        }

        function test_defaultButton(data) {
            first.setValue("picturesDirectory", data.start)
            showFor(0)
            click("picturesDirectoryMainButton")
            verify(page.picturesDirectoryEditing)
            const field = child("picturesDirectoryEditField")
            verify(field.activeFocus)
            compare(field.selectedText, data.start)
            click("picturesDirectoryDefaultButton")
            compare(field.text, "/home/vexaro/Pictures")
            compare(requestsTo(first, "POST", "/api/info/pictures").length, 0)

            click(data.button)
            compare(page.picturesDirectoryEditing, false)
            compare(field.text, data.field)
            const posts = expectRequests(first, "POST", "/api/info/pictures", data.sent.length)
            compare(posts.map(r => r.json.directory), data.sent)
            if (data.sent.length > 0)
                tryVerify(() => child("picturesDirectorySetDialog").visible, waitBound)
            else
                verify(!child("picturesDirectorySetDialog").visible)
            compare(page.messageDialog.visible, false)
        }

        function test_saveRules_data() {
            const empty = "Pictures directory path cannot be empty. Please enter a valid "
                    + "directory path."
            return [
                { tag: "empty", typed: "", card: empty, editing: true, sent: [] },
                { tag: "white space", typed: "  \t ", card: empty, editing: true, sent: [] },
                { tag: "unchanged but for spaces", typed: "  /home/vexaro/Pictures ", card: "",
                  editing: false, sent: [] },
                { tag: "outside the home folder, trimmed", typed: " /srv/astro shots ",
                  card: "", editing: false, sent: ["/srv/astro shots"] },
            ]
        }

        function test_saveRules(data) {
            showFor(0)
            click("picturesDirectoryMainButton")
            const field = child("picturesDirectoryEditField")
            Settled.keySequence(testCase, "Ctrl+A")
            Settled.keyClick(testCase, Qt.Key_Delete)
            if (data.typed !== "")
                for (const c of data.typed)
                    Settled.keyClick(testCase, c === "\t" ? " " : c)
            Settled.keyClick(testCase, Qt.Key_Return)
            compare(page.picturesDirectoryEditing, data.editing)
            if (data.card !== "")
                expectError(data.card)
            else
                compare(page.messageDialog.visible, false)
            const posts = expectRequests(first, "POST", "/api/info/pictures", data.sent.length)
            compare(posts.map(r => r.json.directory), data.sent)
            // The field keeps the text as typed while the change runs.
            if (data.sent.length > 0)
                compare(field.text, data.typed)
        }

        // While a change runs nothing in the block can start another; a
        // refused change shows the card, puts the field back and reads the
        // directory again.
        function test_failedChange_data() {
            return [
                { tag: "internal", directory: "/home/vexaro/Pictures", internal: true },
                { tag: "external", directory: "/media/vexaro/USB", internal: false },
            ]
        }

        function test_failedChange(data) {
            first.setValue("picturesDirectory", data.directory)
            first.setValue("storage", [["/dev/sda1", "/media/vexaro/USB"],
                                       ["/dev/sdb1", "/media/vexaro/Backup"]])
            first.setValue("refusedPaths", ["/api/info/pictures"])
            showFor(0)
            first.setFault("/api/info/pictures", "delay", 300, 1)
            const readings = directorySpy.count
            if (data.internal) {
                click("picturesDirectoryMainButton")
                Settled.keyClick(testCase, Qt.Key_End)
                Settled.keyClick(testCase, "2")
                click("picturesDirectoryMainButton")
            } else {
                const combo = child("externalStorageComboBox")
                combo.forceActiveFocus()
                Settled.keyClick(testCase, Qt.Key_Down)
                click("picturesDirectorySetButton")
                compare(page.picturesDirectory, "/media/vexaro/Backup")
            }
            verify(page.picturesDirectoryUpdateInProgress)
            for (const name of ["internalPicturesRadio", "externalPicturesRadio",
                                "picturesDirectoryEditField", "picturesDirectoryMainButton",
                                "externalStorageComboBox", "picturesDirectorySetButton",
                                "externalStorageRefreshButton"])
                verify(!child(name).enabled, name)
            compare(child("picturesDirectoryMainButton").text, "⏳")
            compare(child("picturesDirectorySetButton").text, "⏳")
            verify(!child("picturesDirectoryDefaultButton").visible)

            expectError("Failed to update pictures directory for 127.0.0.41: Server returned "
                        + "result=false")
            compare(page.picturesDirectoryUpdateInProgress, false)
            verify(!child("picturesDirectorySetDialog").visible)
            tryVerify(() => directorySpy.count > readings, waitBound, "directory read again")
            compare(page.picturesDirectory, data.directory)
            compare(child("picturesDirectoryEditField").text, data.directory)
            compare(child("internalPicturesRadio").checked, data.internal)
        }

        // The card acts only on the device it was opened for: it closes when
        // the page moves to another.
        function test_directorySetCard_data() {
            return [
                { tag: "Later", act: () => click("picturesDirectoryLaterButton"),
                  reboots: 0 },
                { tag: "Reboot Now", act: () => click("picturesDirectoryRebootButton"),
                  reboots: 1 },
                { tag: "page moves to another device", act: () => { page.deviceIndex = 1 },
                  reboots: 0 },
            ]
        }

        function test_directorySetCard(data) {
            first.setValue("picturesDirectory", "/media/vexaro/USB")
            showFor(0)
            click("picturesDirectorySetButton")
            const card = child("picturesDirectorySetDialog")
            tryVerify(() => card.visible, waitBound)
            compare(page.picturesDirectoryUpdateInProgress, false)
            compare(page.messageDialog.visible, false)
            compare(findChild(card, "cardTitle").text, "✅ Directory Set")
            compare(card.z, 3000)
            compare(card.height, 280)
            data.act()
            compare(card.visible, false)
            compare(page.rebootInProgress, data.reboots === 1)
            if (data.reboots === 1)
                verify(page.core.runsFor("rebootInProgress", first.address))
            expectRequests(first, "POST", "/api/system/reboot", data.reboots)
            if (data.reboots === 1) {
                // The reboot reports like one from the footer.
                tryCompare(page, "rebootInProgress", false, waitBound)
                verify(page.messageDialog.visible)
                verify(page.messageDialog.messageText.startsWith("Device 127.0.0.41 reboot"))
            }
        }

        // Escape in the field ends the edit and gives the keys to "Modify",
        // on the page, so the next Escape closes it.
        function test_escapeInTheField() {
            showFor(0)
            const closed = signalSpyComponent.createObject(testCase,
                                                           { target: page, signalName: "closed" })
            click("picturesDirectoryMainButton")
            Settled.keyClick(testCase, "x")
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(page.picturesDirectoryEditing, false)
            compare(child("picturesDirectoryEditField").text, "/home/vexaro/Pictures")
            compare(closed.count, 0)
            verify(child("picturesDirectoryMainButton").activeFocus)
            Settled.keyClick(testCase, Qt.Key_Escape)
            compare(closed.count, 1)
            closed.destroy()
        }

        Component {
            id: signalSpyComponent
            SignalSpy {}
        }

        // The user opens the edit before the device's folder arrives: the
        // reading keeps what the user typed and the edit open; "❌" then shows
        // the folder read, in its mode, and Save sends the typed one.
        function test_readingDuringAnEdit_data() {
            const cancel = "picturesDirectoryCancelButton"
            return [
                { tag: "then ❌", reading: "/home/vexaro/B-pictures", button: cancel,
                  internal: true, field: "/home/vexaro/B-pictures", sent: [] },
                { tag: "mounted storage, then ❌", reading: "/media/vexaro/USB", button: cancel,
                  internal: false, field: "/media/vexaro/USB", sent: [] },
                { tag: "then Save", reading: "/home/vexaro/B-pictures",
                  button: "picturesDirectoryMainButton", internal: true, field: "/data/mine",
                  sent: ["/data/mine"] },
            ]
        }

        function test_readingDuringAnEdit(data) {
            // The held answer must not reach the device manager's abort.
            testSupport.setTimingScale(1)
            try {
                first.setValue("picturesDirectory", data.reading)
                first.setFault("/api/info/pictures", "hold")
                page.deviceIndex = 0
                page.visible = true
                tryVerify(() => first.requestCount("/api/info/pictures") > 0, waitBound, "asked")
                click("picturesDirectoryMainButton")
                for (const c of "/data/mine")
                    Settled.keyClick(testCase, c)
                const field = child("picturesDirectoryEditField")
                compare(field.text, "/data/mine")

                first.clearFaults()
                first.releaseHeld()
                tryCompare(page, "picturesDirectory", data.reading, waitBound)
                compare(field.text, "/data/mine")
                verify(page.picturesDirectoryEditing)
                verify(child("picturesInternalEditor").visible)

                click(data.button)
                compare(page.picturesDirectoryEditing, false)
                compare(field.text, data.field)
                compare(child("internalPicturesRadio").checked, data.internal)
                if (!data.internal)
                    tryCompare(page, "selectedExternalDevice", data.reading, waitBound)
                const posts = expectRequests(first, "POST", "/api/info/pictures",
                                             data.sent.length)
                compare(posts.map(r => r.json.directory), data.sent)
            } finally {
                testSupport.setTimingScale(0.2)
            }
        }

        // A new storage list keeps the user's pick while it lists it.
        function test_newListKeepsThePick_data() {
            return [
                { tag: "still listed", storage: ["/media/vexaro/USB", "/media/vexaro/Backup"],
                  selected: "/media/vexaro/Backup", index: 1 },
                { tag: "gone: the device's folder", storage: ["/media/vexaro/USB"],
                  selected: "/media/vexaro/USB", index: 0 },
            ]
        }

        function test_newListKeepsThePick(data) {
            first.setValue("picturesDirectory", "/media/vexaro/USB")
            first.setValue("storage", [["/dev/sda1", "/media/vexaro/USB"],
                                       ["/dev/sdb1", "/media/vexaro/Backup"]])
            showFor(0)
            const combo = child("externalStorageComboBox")
            tryCompare(combo, "currentIndex", 0)
            combo.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Down)
            compare(page.selectedExternalDevice, "/media/vexaro/Backup")

            const lists = storageSpy.count
            first.setValue("storage", data.storage.map((path, i) => ["/dev/sd" + i, path]))
            click("externalStorageRefreshButton")
            tryVerify(() => storageSpy.count > lists, waitBound, "the new list")
            tryCompare(combo, "count", data.storage.length)
            compare(page.selectedExternalDevice, data.selected)
            tryCompare(combo, "currentIndex", data.index)
            compare(combo.displayText, data.selected)
        }

        // ── Release channel ─────────────────────────────────────────────────

        function test_channelButtons_data() {
            return [
                { tag: "stable, both installed", apps: [app("stable", "3.6.9", true),
                                                        app("master", "3.7.0", false)],
                  stable: "Stable v3.6.9", beta: "Beta v3.7.0", checked: "stable" },
                { tag: "beta active", apps: [app("stable", "3.6.9", false),
                                             app("master", "3.7.0", true)],
                  stable: "Stable v3.6.9", beta: "Beta v3.7.0", checked: "beta" },
                { tag: "nothing installed", apps: [], stable: "Stable", beta: "Beta",
                  checked: "stable" },
            ]
        }

        function test_channelButtons(data) {
            first.setValue("flatpakApps", data.apps)
            showFor(0)
            const stable = child("stableReleaseRadio")
            const beta = child("betaReleaseRadio")
            compare(stable.text, data.stable)
            compare(beta.text, data.beta)
            compare(stable.checked, data.checked === "stable")
            compare(beta.checked, data.checked === "beta")
            verify(stable.enabled && beta.enabled)
            verify(!child("releaseTypeBusyIndicator").running)
        }

        // An installed branch becomes the default at once; no card, and the
        // buttons show the device's next report.
        function test_switchToAnInstalledBranch() {
            first.setValue("flatpakApps", [app("stable", "3.6.9", true),
                                           app("master", "3.7.0", false)])
            showFor(0)
            first.setFault("/api/flatpak/default", "delay", 300, 1)
            const stable = child("stableReleaseRadio")
            const beta = child("betaReleaseRadio")
            beta.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Space)
            verify(page.releaseTypeUpdateInProgress)
            verify(!stable.checked && !beta.checked)
            verify(!stable.enabled && !beta.enabled)
            verify(child("releaseTypeBusyIndicator").running)
            // Neither reacts meanwhile.
            click(stable)
            click(beta)

            tryVerify(() => beta.checked, waitBound)
            verify(!stable.checked)
            compare(page.releaseType, "beta")
            const defaults = expectRequests(first, "PUT", "/api/flatpak/default", 1)
            compare(defaults[0].json, { application_id: "org.kde.kstars", branch: "master" })
            compare(requestsTo(first, "POST", "/api/flatpak/app").length, 0)
            compare(page.messageDialog.visible, false)
            // Selecting the channel in use sends nothing.
            click(beta)
            settle()
            compare(requestsTo(first, "PUT", "/api/flatpak/default").length, 1)
        }

        function test_switchThroughAnInstallation() {
            first.setValue("installSteps", [
                { progress: 30, status: "installing", message: "" },
                { progress: 30, status: "installing", message: "" },
                { progress: 100, status: "Success", message: "Installed" },
            ])
            showFor(0)
            click("betaReleaseRadio")
            // The kept progress, worded for the channel being left.
            tryCompare(page, "flatpakInstallStatusText", "Installing Stable release... 30%",
                       waitBound)
            compare(page.flatpakInstallProgress, 30)
            verify(page.releaseTypeUpdateInProgress)
            verify(child("releaseTypeBusyIndicator").running)

            tryVerify(() => child("betaReleaseRadio").checked, waitBound)
            compare(child("betaReleaseRadio").text, "Beta v3.7.0")
            compare(page.releaseTypeUpdateInProgress, false)
            compare(page.flatpakInstallProgress, 0)
            compare(page.flatpakInstallStatusText, "")
            const installs = expectRequests(first, "POST", "/api/flatpak/app", 1)
            compare(installs[0].json.branch, "master")
            compare(page.messageDialog.visible, false)
        }

        function test_failedSwitch_data() {
            return [
                // Two reports in a row; the second text stays.
                { tag: "installation error with a message", refused: [],
                  steps: [{ progress: 50, status: "Error", message: "No space left" }],
                  card: "Installation failed: No space left" },
                { tag: "installation error without a message", refused: [],
                  steps: [{ progress: 50, status: "Error", message: "" }],
                  card: "Installation failed: " },
                { tag: "installation refused", refused: ["/api/flatpak/app"], steps: [],
                  card: "Failed to start flatpak installation" },
            ]
        }

        function test_failedSwitch(data) {
            first.setValue("refusedPaths", data.refused)
            if (data.steps.length > 0)
                first.setValue("installSteps", data.steps)
            showFor(0)
            click("betaReleaseRadio")
            expectError(data.card)
            settle()
            compare(page.messageDialog.messageText, data.card)
            compare(page.releaseTypeUpdateInProgress, false)
            verify(child("stableReleaseRadio").checked)
            compare(page.flatpakInstallStatusText, "")
        }

        function test_refusedDefault() {
            first.setValue("flatpakApps", [app("stable", "3.6.9", false),
                                           app("master", "3.7.0", true)])
            first.setValue("refusedPaths", ["/api/flatpak/default"])
            showFor(0)
            click("stableReleaseRadio")
            expectError("Failed to update release type for 127.0.0.41: Server returned "
                        + "result=false")
            verify(child("betaReleaseRadio").checked)
        }

        // A channel report in the middle of an installation gives the buttons
        // back; the installation's end is still handled.
        function test_reportDuringAnInstallation() {
            first.setValue("installSteps", [{ progress: 20, status: "installing",
                                              message: "Downloading" }])
            showFor(0)
            click("betaReleaseRadio")
            tryCompare(page, "flatpakInstallStatusText", "Downloading", waitBound)
            manager.queryReleaseType(0)
            tryCompare(page, "releaseTypeUpdateInProgress", false, waitBound)
            verify(child("stableReleaseRadio").checked)
            verify(child("betaReleaseRadio").enabled)

            first.setValue("installSteps", [{ progress: 100, status: "Success",
                                              message: "Installed" }])
            tryVerify(() => child("betaReleaseRadio").checked, waitBound)
            compare(page.flatpakInstallStatusText, "")
        }

        // An installation that stands at 50 %, goes back and forth, or whose
        // device stops answering ends as a failure once that has lasted 15
        // minutes (9 s here): the channel the device has stays shown, both
        // buttons can be used, the indicator stops, and its polls end.
        function test_stalledInstallationEnds_data() {
            const installing = progress => ({ progress: progress, status: "installing",
                                              message: "" })
            const unmoved = "its progress has not moved for 15 minutes"
            const moving = []
            for (let progress = 1; progress < 100; ++progress)
                moving.push(installing(progress))
            return [
                { tag: "standing at 50", steps: [installing(50)], reason: unmoved },
                { tag: "40 and 41 in turn", steps: [installing(40), installing(41)], cycle: true,
                  reason: unmoved },
                // Moving at every answer until it goes.
                { tag: "device gone", steps: moving, goes: true,
                  reason: "the device has not answered for 15 minutes" },
            ]
        }

        function test_stalledInstallationEnds(data) {
            const path = "/api/flatpak/app/progress"
            first.setValue("installSteps", data.steps)
            first.setValue("scripts_cycle", data.cycle === true)
            showFor(0)
            testSupport.setTimingScale(0.01)
            click("betaReleaseRadio")
            tryVerify(() => page.flatpakInstallProgress > 0, waitBound, "installing")
            if (data.goes)
                first.setFault(path, "close")

            tryVerify(() => page.messageDialog.visible, waitBound, "result card")
            compare(page.messageDialog.isSuccess, false)
            compare(page.messageDialog.messageText, "Installation failed: " + data.reason)
            compare(page.releaseTypeUpdateInProgress, false)
            verify(child("stableReleaseRadio").checked)
            verify(!child("betaReleaseRadio").checked)
            verify(child("stableReleaseRadio").enabled && child("betaReleaseRadio").enabled)
            verify(!child("releaseTypeBusyIndicator").running)
            compare(page.flatpakInstallStatusText, "")
            compare(requestsTo(first, "PUT", "/api/flatpak/default").length, 0)
            // A poll sent before the end may still be on its way.
            settle()
            const polls = first.requestCount(path)
            wait(Timing.scaled(2000) * 5)
            compare(first.requestCount(path), polls, "polls after the end")
        }

        // An installation that fails while the page shows another device
        // keeps its report for its own device.
        function test_installationFailureKeptForItsDevice() {
            first.setValue("installSteps", [{ progress: 20, status: "installing",
                                              message: "Downloading" }])
            showFor(0)
            click("betaReleaseRadio")
            tryCompare(page, "flatpakInstallStatusText", "Downloading", waitBound)
            showFor(1)
            first.setValue("installSteps", [{ progress: 50, status: "Error",
                                              message: "No space left" }])
            tryVerify(() => !page.core.runsFor("releaseTypeUpdateInProgress", first.address),
                      waitBound, "the installation's end")
            settle()
            compare(page.messageDialog.visible, false)
            verify(manager.statusText.indexOf(first.address) >= 0, manager.statusText)

            showFor(0)
            expectError("Installation failed: No space left")
            verify(child("stableReleaseRadio").checked)
        }

        // A channel other than the two selects neither; either then asks for a
        // switch.
        function test_unknownChannel() {
            scripted.setReply(8624, "GET", "/api/flatpak/app", 200,
                              { result: true, payload: "nightly" })
            showFor(2)
            compare(page.releaseType, "nightly")
            verify(!child("stableReleaseRadio").checked)
            verify(!child("betaReleaseRadio").checked)
            click("stableReleaseRadio")
            verify(page.releaseTypeUpdateInProgress)
            tryVerify(() => requestsTo(scripted, "GET", "/api/flatpak/app").length >= 2, waitBound)
        }

        // ── Remote support ──────────────────────────────────────────────────

        function test_startAndStop_data() {
            return [
                { tag: "with an ID", idAnswer: "payload", id: "123456789",
                  status: "Remote support is active. Share the ID above with support team." },
                { tag: "without an ID", idAnswer: "text", id: "",
                  status: "Remote support started successfully." },
            ]
        }

        function test_startAndStop(data) {
            first.setValue("rustdeskIdAnswer", data.idAnswer)
            if (data.id === "")
                first.setValue("rustdeskId", "")
            showFor(0)
            const toggle = child("remoteSupportSwitch")
            const box = child("remoteIdContainer")
            compare(toggle.checked, false)
            compare(toggle.text, "OFF")
            first.setFault("/api/software/rustdesk/id", "delay", 300, 1)
            click(toggle)
            // Starting: the switch shows the user's choice, locked.
            verify(page.remoteSupportInProgress)
            verify(toggle.checked)
            verify(!toggle.enabled)
            verify(child("remoteSupportBusyIndicator").running)
            verify(!box.visible)

            tryCompare(page, "remoteSupportInProgress", false, waitBound)
            verify(toggle.checked)
            compare(toggle.text, "ON")
            verify(toggle.enabled)
            compare(page.remoteSupportId, data.id)
            compare(box.visible, data.id !== "")
            compare(page.remoteSupportStatusText, data.status)
            compare(page.messageDialog.visible, false)
            const operations = requestsTo(first, "POST", "/api/service").map(r => r.json.operation)
            compare(operations, ["enable", "start"])
            compare(requestsTo(first, "POST", "/api/software/rustdesk/reset")[0].json.password,
                    password)

            // By the keyboard this time.
            toggle.forceActiveFocus()
            Settled.keyClick(testCase, Qt.Key_Space)
            verify(!toggle.checked)
            tryCompare(page, "remoteSupportInProgress", false, waitBound)
            verify(!toggle.checked)
            verify(!box.visible)
            compare(page.remoteSupportId, "")
            compare(page.remoteSupportStatusText, "Remote support stopped.")
            tryVerify(() => requestsTo(first, "POST", "/api/service").length === 4, waitBound)
            compare(requestsTo(first, "POST", "/api/service").map(r => r.json.operation),
                    ["enable", "start", "stop", "disable"])
            compare(first.value("rustdeskActive"), false)
        }

        // A dropped connection, or a device that says no (with its reason).
        function test_failure_data() {
            return [
                { tag: "start", active: false, prefix: "Failed to enable rustdesk service: ",
                  after: false, id: "" },
                { tag: "stop", active: true, prefix: "Failed to stop remote support: ",
                  after: true, id: "123456789" },
                { tag: "start refused", active: false, refused: "enable",
                  refusal: { result: false, message: "rustdesk service not installed" },
                  prefix: "Failed to enable rustdesk service: ",
                  reason: "rustdesk service not installed", after: false, id: "" },
                { tag: "stop refused", active: true, refused: "stop", refusal: { result: false },
                  prefix: "Failed to stop remote support: ",
                  reason: "Server returned result=false", after: true, id: "123456789" },
            ]
        }

        function test_failure(data) {
            first.setValue("rustdeskActive", data.active)
            showFor(0)
            compare(page.remoteSupportId, data.id)
            if (data.refused) {
                first.setValue("refusal", data.refusal)
                first.setValue("refusedServiceOperations", [data.refused])
            } else {
                first.setFault("/api/service", "close")
            }
            click("remoteSupportSwitch")
            tryVerify(() => page.messageDialog.visible, waitBound)
            compare(page.messageDialog.isSuccess, false)
            verify(page.messageDialog.messageText.startsWith(data.prefix),
                   page.messageDialog.messageText)
            verify(page.messageDialog.messageText.length > data.prefix.length)
            if (data.reason)
                compare(page.messageDialog.messageText, data.prefix + data.reason)
            compare(page.remoteSupportInProgress, false)
            // The switch goes back to what the device runs.
            compare(child("remoteSupportSwitch").checked, data.after)
            compare(page.remoteSupportId, data.id)
            compare(child("remoteIdContainer").visible, data.after)
            verify(page.remoteSupportStatusText.endsWith(page.messageDialog.messageText))
        }

        function test_statusReportClearsTheID() {
            first.setValue("rustdeskActive", true)
            showFor(0)
            verify(child("remoteIdContainer").visible)
            first.setValue("rustdeskActive", false)
            manager.queryRemoteSupport(0)
            tryCompare(page, "remoteSupportActive", false, waitBound)
            compare(page.remoteSupportId, "")
            verify(!child("remoteIdContainer").visible)
            verify(!child("remoteSupportSwitch").checked)
        }

        // Each click copies and gets its full green time.
        function test_copyTheID() {
            first.setValue("rustdeskActive", true)
            showFor(0)
            const box = child("remoteIdContainer")
            const timer = child("copyFeedbackTimer")
            compare(timer.interval, 800)
            verify(Qt.colorEqual(box.color, "#e0e0e0"))
            testSupport.setClipboardText("something else")

            click(box)
            compare(testSupport.clipboardText(), "123456789")
            verify(Qt.colorEqual(box.color, "#22c55e"))
            // The user clicks again while the box is still green.
            const half = TimerClock.mark(testCase, timer.interval / 2)
            tryVerify(() => half.fired, waitBound)
            verify(timer.running)
            testSupport.setClipboardText("something else")
            click(box)
            compare(testSupport.clipboardText(), "123456789")
            // Restarted: still green most of 800 ms after the second click,
            // long past the end of the first click's green time.
            const almost = TimerClock.mark(testCase, timer.interval * 0.9)
            let greenAtMark = false
            almost.triggered.connect(() => {
                greenAtMark = timer.running && Qt.colorEqual(box.color, "#22c55e")
            })
            tryVerify(() => almost.fired, waitBound)
            verify(greenAtMark, "green 720 ms after the second click")
            tryVerify(() => !timer.running, waitBound)
            verify(Qt.colorEqual(box.color, "#e0e0e0"))

            // The box follows the theme again after its green time.
            themeManager.isDarkTheme = true
            verify(Qt.colorEqual(box.color, "#3a3a3a"))
            themeManager.isDarkTheme = false
        }

        // ── Across the three ────────────────────────────────────────────────

        // Readings and results for another device of the list change nothing.
        function test_anotherDevicesResults() {
            second.setValue("picturesDirectory", "/media/vexaro/USB")
            second.setValue("flatpakApps", [app("master", "3.7.0", true)])
            second.setValue("rustdeskActive", true)
            showFor(0)
            // Well inside the request's time limit (2 s at this scale).
            first.setFault("/api/service", "delay", 1000, 1)
            click("remoteSupportSwitch")

            const counts = [directorySpy.count, storageSpy.count, channelSpy.count,
                            statusSpy.count]
            manager.queryPicturesDirectory(1)
            manager.queryExternalStorage(1)
            manager.queryReleaseType(1)
            manager.queryRemoteSupport(1)
            tryVerify(() => directorySpy.count > counts[0] && storageSpy.count > counts[1]
                      && channelSpy.count > counts[2] && statusSpy.count > counts[3], waitBound)
            compare(page.picturesDirectory, "/home/vexaro/Pictures")
            verify(page.picturesDirectoryModeInternal)
            compare(page.externalStorageLoaded, false)
            compare(page.releaseType, "stable")
            compare(page.betaVersion, "")
            compare(page.remoteSupportActive, false)
            // The start on the page's device still runs, and its result is
            // still taken.
            verify(page.remoteSupportInProgress)
            verify(!child("remoteSupportSwitch").enabled)
            tryCompare(page, "remoteSupportInProgress", false, waitBound)
            verify(page.remoteSupportActive)
        }

        // A result for the device a change was started for ends its flag while
        // the page shows another device, and opens or asks nothing there.
        function test_resultWhileShowingAnotherDevice_data() {
            return [
                { tag: "pictures directory", flag: "picturesDirectoryUpdateInProgress",
                  path: "/api/info/pictures", start: () => {
                      page.updatePicturesDirectoryMode(false)
                      tryVerify(() => page.externalStorageLoaded, waitBound)
                      click("picturesDirectorySetButton")
                  } },
                { tag: "release channel", flag: "releaseTypeUpdateInProgress",
                  path: "/api/flatpak/default", start: () => {
                      first.setValue("flatpakApps", [app("stable", "3.6.9", true),
                                                     app("master", "3.7.0", false)])
                      click("betaReleaseRadio")
                  } },
                { tag: "remote support", flag: "remoteSupportInProgress",
                  path: "/api/software/rustdesk/id", start: () => {
                      click("remoteSupportSwitch")
                  } },
            ]
        }

        function test_resultWhileShowingAnotherDevice(data) {
            showFor(0)
            first.setFault(data.path, "delay", 600, 1)
            data.start()
            verify(page[data.flag])
            showFor(1)
            // The second device's page runs nothing of the first's.
            compare(page[data.flag], false)
            second.clearRequests()
            first.clearRequests()
            tryVerify(() => !page.core.runsFor(data.flag, first.address), waitBound)
            settle()
            verify(!child("picturesDirectorySetDialog").visible)
            compare(page.messageDialog.visible, false)
            // No follow-up reading to either device.
            compare(requestsTo(first, "GET", "/api/flatpak/app").length, 0)
            compare(requestsTo(second, "GET", "/api/flatpak/app").length, 0)
            compare(page.remoteSupportActive, false)
        }

        // Device text shows as text: markup in an ID, a version or a mount path
        // is neither rendered nor fetched.
        function test_deviceTextIsPlainText() {
            verify(listener.start())
            const markup = '<img src="http://127.0.0.49:3000/p.png">'
            first.setValue("rustdeskActive", true)
            first.setValue("rustdeskId", markup)
            first.setValue("flatpakApps", [app("stable", markup, true)])
            first.setValue("picturesDirectory", "/media/vexaro/" + markup)
            first.setValue("storage", [["/dev/sda1", "/media/vexaro/" + markup]])
            showFor(0)
            compare(child("remoteIdText").text, markup)
            compare(child("remoteIdText").textFormat, Text.PlainText)
            compare(child("stableReleaseRadio").contentItem.textFormat, Text.PlainText)
            compare(child("stableReleaseRadio").contentItem.text, "Stable v" + markup)
            // And so do the tool tips that show them whole.
            for (const tip of [child("versionToolTip"), child("remoteIdToolTip")]) {
                compare(tip.contentItem.textFormat, Text.PlainText)
                verify(tip.text.indexOf(markup) >= 0, tip.text)
            }
            const combo = child("externalStorageComboBox")
            compare(combo.contentItem.textFormat, Text.PlainText)
            compare(combo.contentItem.text, "/media/vexaro/" + markup)
            combo.popup.open()
            tryVerify(() => combo.popup.opened)
            waitForRendering(page)
            const entry = combo.popup.contentItem.itemAtIndex(0)
            compare(entry.contentItem.textFormat, Text.PlainText)
            combo.popup.close()
            Quiet.settleEngine(testCase, "http://127.0.0.49:3000/marker")
            compare(listener.requestCount("/p.png"), 0)
            listener.stop()
        }
    }
}
