import QtQuick
import QtTest
import VexaroTools
import VexaroTest

// Every request of the device manager in the request table against a device
// whose answer is its entry's sample grown, one place at a time, to a list,
// an object or a text of 4 MiB, with the device table and the settings page
// on that device: what the answer leads to (the manager's report, the row's
// change, or its chain's next request) comes, and what the window draws stays
// bounded.
Item {
    id: scene
    width: 1200
    height: 1100

    DeviceTable {
        id: table
        width: scene.width
        height: 300
    }

    SettingsPage {
        id: page
        y: 300
        width: scene.width
        height: 800
        visible: false
    }

    TestCase {
        id: testCase
        name: "ManagerAnswers"
        when: windowShown

        FakeDeviceHost { id: device; address: "127.0.0.2"; number: 2 }
        // The identity requests are those of an address added by hand.
        FakeDeviceHost { id: other; address: "127.0.0.3"; number: 3 }

        Component {
            id: managerComponent
            DeviceDiscovery {}
        }

        // What the window draws of one answer at the most: no text longer
        // than a path the device keeps (4,096 characters and the mark of the
        // cut), and no more than a few screens of text in all.
        readonly property int maxText: 4097
        readonly property int maxCharacters: 100000
        readonly property int maxTexts: 2000
        // The wait's bound: far above the time an answer takes to lead to
        // its outcome, on a busy machine too. An answer left uncut took
        // 748 s; how fast it leads there is for the benchmarks.
        readonly property int waitBound: 60000

        // The manager's reports that name the page's device.
        readonly property var reportNames: [
            "softwareUpdateCheckCompleted", "softwareUpdateStarted",
            "softwareUpdateProgressReceived", "softwareUpdateFailed",
            "deltaUpdateProgressReceived", "deltaUpdateStarted", "deltaStatusReceived",
            "rollbackApplyCompleted", "hostnameUpdated", "networkInterfacesReceived",
            "externalStorageReceived", "hotspotInterfaceReceived", "hotspotInterfaceUpdated",
            "ethernetActivationCompleted", "ethernetDeactivationCompleted",
            "picturesDirectoryReceived", "picturesDirectoryUpdated", "releaseTypeReceived",
            "releaseTypeUpdated", "flatpakProgressReceived", "remoteSupportStatusReceived",
            "remoteSupportStarted", "remoteSupportStopped", "rebootCompleted",
            "shutdownCompleted", "networkResetCompleted", "factoryResetCompleted",
            "halvaneResetCompleted", "halvaneRegenerationProgressReceived"]

        property var manager: null
        // How often each report came, and how often before the request.
        property var reports: ({})
        property var before: ({})
        property int rowChanges: 0

        function initTestCase() {
            // The chains' pauses and polls at a tenth of their shipped length.
            testSupport.setTimingScale(0.1)
            testSupport.setSetting("remoteSupportPassword", "0123456789abcdef")
            verify(device.start())
            verify(other.start())
        }

        function cleanupTestCase() {
            testSupport.setSetting("remoteSupportPassword", undefined)
            testSupport.setTimingScale(1)
        }

        function cleanup() {
            close()
        }

        function reported(name) {
            return reports[name] || 0
        }

        // `name` came `count` times (1 unless given) since the request.
        function since(name, count) {
            return reported(name) - (before[name] || 0) >= (count || 1)
        }

        // A manager of its own with the device listed, and the page on it,
        // its own questions answered.
        function open() {
            manager = managerComponent.createObject(testCase)
            reports = {}
            for (const name of reportNames) {
                manager[name].connect(function(address) {
                    if (address === device.address)
                        reports[name] = reported(name) + 1
                })
            }
            manager.dataChanged.connect(function() { ++rowChanges })
            manager.addManualDevice(device.address)
            tryVerify(() => manager.deviceCount === 1, waitBound, "listed")
            table.model = manager
            page.deviceDiscovery = manager
            page.deviceIndex = 0
            page.visible = true
            tryVerify(() => reported("releaseTypeReceived") > 0
                      && reported("picturesDirectoryReceived") > 0
                      && reported("remoteSupportStatusReceived") > 0
                      && reported("networkInterfacesReceived") > 0
                      && reported("hotspotInterfaceReceived") > 0
                      && !manager.statusText.startsWith("Refreshing"), waitBound, "page settled")
        }

        function close() {
            page.visible = false
            page.deviceIndex = -1
            page.deviceDiscovery = null
            page.core.perDevice = ({})
            page.messageDialog.kept = ({})
            for (const flag of page.operationFlags)
                page[flag] = false
            page.messageDialog.close()
            table.model = null
            if (manager)
                manager.destroy()
            manager = null
            verify(device.reset())
            verify(other.reset())
        }

        // How the page's device is asked for the entry's request (`ask`),
        // where (`on`, the page's device unless given; `path`, the entry's
        // path unless given) and what shows that its answer arrived (`done`).
        function plan(name) {
            const m = manager
            const asking = (ask, signal) => ({ ask: ask, done: () => since(signal) })
            const releaseSwitch = type => ({
                ask: () => m.updateReleaseType(0, type),
                done: () => since("releaseTypeUpdated") || since("flatpakProgressReceived")
            })
            switch (name) {
            case "manager.hostname":
            case "manager.version":
            case "manager.model":
            case "manager.machine_id":
                return { on: other, ask: () => m.addManualDevice(other.address),
                         done: () => !m.statusText.startsWith("Adding device") }
            case "manager.status_check":
                // The device's own name is not the sample's: an answer read
                // either way changes the row.
                return { ask: () => { rowChanges = 0; m.queryDeviceStatus(device.address) },
                         done: () => rowChanges > 0 }
            case "manager.software_upgradable_check":
                return asking(() => {
                    page.softwareUpdateCheckInProgress = true
                    m.checkForSoftwareUpdates(0)
                }, "softwareUpdateCheckCompleted")
            case "manager.software_upgrade":
                return asking(() => m.startSoftwareUpdate(0), "softwareUpdateStarted")
            case "manager.software_progress":
                return { ask: () => m.checkSoftwareUpdateProgress(0),
                         done: () => since("softwareUpdateProgressReceived")
                                     || since("softwareUpdateFailed") }
            case "manager.delta_progress":
                return asking(() => m.checkDeltaProgress(0), "deltaUpdateProgressReceived")
            case "manager.delta_apply":
                return asking(() => m.applyDeltaUpdate(0, "2.5.0"), "deltaUpdateStarted")
            case "manager.delta_status":
                return asking(() => m.checkDeltaStatus(0), "deltaStatusReceived")
            case "manager.rollback_apply":
                return asking(() => m.applyRollback(0, "2.3.0"), "rollbackApplyCompleted")
            case "manager.update_hostname":
                return { path: "/api/info/hostname/renamed",
                         ask: () => m.updateDeviceHostname(0, "renamed"),
                         done: () => since("hostnameUpdated") }
            case "manager.get_network_interfaces":
                return asking(() => m.queryNetworkInterfaces(0), "networkInterfacesReceived")
            case "manager.get_external_storage":
                return asking(() => {
                    page.picturesDirectoryModeInternal = false
                    m.queryExternalStorage(0)
                }, "externalStorageReceived")
            case "manager.get_hotspot_interface":
                return asking(() => m.queryHotspotInterface(0), "hotspotInterfaceReceived")
            case "manager.update_hotspot_interface":
                return { path: "/api/system/hotspot_interface/wlan1",
                         ask: () => m.updateHotspotInterface(0, false),
                         done: () => since("hotspotInterfaceUpdated") }
            case "manager.activate_direct_ethernet":
                return asking(() => m.activateDirectEthernet(0), "ethernetActivationCompleted")
            case "manager.deactivate_direct_ethernet":
                return asking(() => m.deactivateDirectEthernet(0), "ethernetDeactivationCompleted")
            case "manager.get_pictures_directory":
                return asking(() => m.queryPicturesDirectory(0), "picturesDirectoryReceived")
            case "manager.update_pictures_directory":
                return asking(() => m.updatePicturesDirectory(0, "/data/pictures"),
                              "picturesDirectoryUpdated")
            case "manager.get_release_type":
                return asking(() => m.queryReleaseType(0), "releaseTypeReceived")
            case "manager.check_before_release_update":
            case "manager.update_release_type":
                return releaseSwitch("stable")
            case "manager.install_flatpak_app":
                return releaseSwitch("beta")
            case "manager.flatpak_progress": {
                // The installation reports its start; its first poll follows.
                // A poll's answer that holds no progress reports nothing: the
                // next poll goes as it would.
                const path = "/api/flatpak/app/progress"
                return { ask: () => m.updateReleaseType(0, "beta"),
                         done: () => since("flatpakProgressReceived", 2)
                                     || since("releaseTypeUpdated")
                                     || device.requestCount(path) > 1 }
            }
            case "manager.remote_support_status":
            case "manager.remote_support_get_id":
                return { prepare: () => device.setValue("rustdeskActive", true),
                         ask: () => m.queryRemoteSupportStatus(0),
                         done: () => since("remoteSupportStatusReceived") }
            case "manager.remote_support_enable":
            case "manager.remote_support_start":
            case "manager.remote_support_set_password":
            case "manager.remote_support_fetch_id":
                return asking(() => m.startRemoteSupport(0), "remoteSupportStarted")
            case "manager.remote_support_stop":
            case "manager.remote_support_disable":
                return asking(() => m.stopRemoteSupport(0), "remoteSupportStopped")
            case "manager.reboot":
                return asking(() => m.reboot(0), "rebootCompleted")
            case "manager.shutdown":
                return asking(() => m.shutdown(0), "shutdownCompleted")
            case "manager.network_reset":
                return asking(() => m.networkReset(0), "networkResetCompleted")
            case "manager.factory_reset":
                return asking(() => m.factoryReset(0), "factoryResetCompleted")
            case "manager.halvane_reset_phase0": {
                const restarts = device.requestCount("/api/service")
                return { ask: () => m.resetHalvane(0),
                         done: () => since("halvaneResetCompleted")
                                     || device.requestCount("/api/service") > restarts }
            }
            case "manager.halvane_reset_phase1":
                return { ask: () => m.resetHalvane(0),
                         done: () => since("halvaneResetCompleted")
                                     || device.requestCount("/generate") > 0 }
            case "manager.halvane_reset_phase2":
                return { ask: () => m.resetHalvane(0),
                         done: () => since("halvaneResetCompleted")
                                     || since("halvaneRegenerationProgressReceived") }
            case "manager.halvane_regeneration_progress":
                // The regeneration reports its start; its first poll follows.
                return { ask: () => m.resetHalvane(0),
                         done: () => since("halvaneResetCompleted")
                                     || since("halvaneRegenerationProgressReceived", 2) }
            }
            return null
        }

        // The texts the window draws: those of visible items, as many as
        // there are, in all and the longest.
        function drawn(item) {
            const seen = { texts: 0, characters: 0, longest: 0 }
            const visit = function(node) {
                if (!node.visible)
                    return
                if (typeof node.text === "string" && node.text !== "") {
                    ++seen.texts
                    seen.characters += node.text.length
                    seen.longest = Math.max(seen.longest, node.text.length)
                }
                for (let i = 0; i < node.children.length; ++i)
                    visit(node.children[i])
            }
            visit(item)
            return seen
        }

        function showsBounded(tag) {
            const seen = drawn(scene)
            verify(seen.longest <= maxText, tag + ": a text of " + seen.longest)
            verify(seen.characters <= maxCharacters, tag + ": " + seen.characters + " characters")
            verify(seen.texts <= maxTexts, tag + ": " + seen.texts + " texts")
        }

        function test_everyEntry_data() {
            return testSupport.managerEntries().map(function(entry) {
                return { tag: entry.name, entry: entry }
            })
        }

        function test_everyEntry(data) {
            const entry = data.entry
            const answers = testSupport.grownAnswers(entry.name)
            verify(answers.length > 0)
            for (const answer of answers) {
                open()
                const steps = plan(entry.name)
                verify(steps, "a plan for " + entry.name)
                const target = steps.on || device
                const path = steps.path || entry.path.split("?")[0]
                if (steps.prepare)
                    steps.prepare()
                target.setReply(entry.port, entry.method, path, 200, answer.body)
                const asked = target.requestCount(path)
                before = Object.assign({}, reports)
                steps.ask()
                tryVerify(() => target.requestCount(path) > asked, waitBound,
                          answer.tag + ": asked")
                tryVerify(steps.done, waitBound, answer.tag + ": shown")
                showsBounded(answer.tag)
                close()
            }
        }
    }
}
