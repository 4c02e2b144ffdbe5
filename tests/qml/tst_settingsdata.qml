import QtQuick
import QtTest
import VexaroTools

// The settings page's pure logic, as tables.
TestCase {
    name: "SettingsData"

    function test_interfaceInfo_data() {
        const list = [
            { interface: "eth0", ip: "0.0.0.0" },
            { interface: "eth0:1", ip: "192.168.100.1" },
            { interface: "wlan0" },
            { interface: "wlan0", ip: "10.0.0.9" },
            { interface: "ETH1", ip: "10.0.0.2" },
            null,
        ]
        return [
            { tag: "unusable address", records: list, name: "eth0",
              info: { ip: "0.0.0.0", connected: false, available: true } },
            { tag: "usable address", records: list, name: "eth0:1",
              info: { ip: "192.168.100.1", connected: true, available: true } },
            { tag: "missing ip, the first record decides", records: list, name: "wlan0",
              info: { ip: "", connected: false, available: true } },
            { tag: "names compared exactly", records: list, name: "eth1",
              info: { ip: "", connected: false, available: false } },
            { tag: "not listed", records: list, name: "wlan1",
              info: { ip: "", connected: false, available: false } },
            { tag: "no list", records: undefined, name: "eth0",
              info: { ip: "", connected: false, available: false } },
        ]
    }

    function test_interfaceInfo(data) {
        compare(SettingsData.interfaceInfo(data.records, data.name), data.info)
    }

    function test_listsWifiDongle_data() {
        return [
            { tag: "dongle", records: [{ interface: "eth0" }, { interface: "wlan1" }], dongle: true },
            { tag: "none", records: [{ interface: "wlan0" }], dongle: false },
            { tag: "empty", records: [], dongle: false },
            { tag: "missing", records: undefined, dongle: false },
        ]
    }

    function test_listsWifiDongle(data) {
        compare(SettingsData.listsWifiDongle(data.records), data.dongle)
    }

    function test_hostnameProblem_data() {
        const format = "Invalid hostname format. Use only letters, numbers, and hyphens. "
                       + "Cannot start or end with a hyphen."
        const length = "Hostname is too long. Maximum length is 63 characters."
        const empty = "Hostname cannot be empty. Please enter a valid hostname."
        return [
            { tag: "one letter", text: "a", original: "vexaro", problem: "" },
            { tag: "one digit", text: "7", original: "vexaro", problem: "" },
            { tag: "inner hyphen", text: "obs-1", original: "vexaro", problem: "" },
            { tag: "spaces around", text: "  obs  ", original: "vexaro", problem: "" },
            { tag: "63 characters", text: "a".repeat(63), original: "vexaro", problem: "" },
            { tag: "64 characters", text: "a".repeat(64), original: "vexaro", problem: length },
            { tag: "too long and a dot", text: "a".repeat(64) + ".", original: "x", problem: format },
            { tag: "leading hyphen", text: "-obs", original: "vexaro", problem: format },
            { tag: "trailing hyphen", text: "obs-", original: "vexaro", problem: format },
            { tag: "underscore", text: "obs_1", original: "vexaro", problem: format },
            { tag: "inner space", text: "obs 1", original: "vexaro", problem: format },
            { tag: "empty", text: "", original: "vexaro", problem: empty },
            { tag: "blank", text: "   ", original: "vexaro", problem: empty },
            { tag: "unchanged but for spaces", text: " vexaro ", original: "vexaro", problem: null },
            { tag: "letter case differs", text: "Vexaro", original: "vexaro", problem: "" },
        ]
    }

    function test_hostnameProblem(data) {
        compare(SettingsData.hostnameProblem(data.text, data.original), data.problem)
    }

    function test_isInternalPicturesDirectory_data() {
        return [
            { tag: "default", directory: "/home/vexaro/Pictures", internal: true },
            { tag: "any text with the prefix", directory: "/home/vexarofoo", internal: true },
            { tag: "mounted", directory: "/media/vexaro/disk", internal: false },
            { tag: "letter case counts", directory: "/home/Vexaro/Pictures", internal: false },
        ]
    }

    function test_isInternalPicturesDirectory(data) {
        compare(SettingsData.isInternalPicturesDirectory(data.directory), data.internal)
    }

    function test_flatpakStatusText_data() {
        return [
            { tag: "the device's word", message: "Fetching", type: "beta", progress: 5,
              text: "Fetching" },
            { tag: "leaving stable", message: "", type: "stable", progress: 40,
              text: "Installing Stable release... 40%" },
            { tag: "leaving beta", message: "", type: "beta", progress: 0,
              text: "Installing Nightly release... 0%" },
        ]
    }

    function test_flatpakStatusText(data) {
        compare(SettingsData.flatpakStatusText(data.message, data.type, data.progress), data.text)
    }

    function test_textList_data() {
        return [
            { tag: "array", value: ["a", "**b**"], list: ["a", "**b**"] },
            { tag: "empty", value: [], list: [] },
            { tag: "numbers and nothing", value: [1, null], list: ["1", ""] },
            { tag: "a text", value: "abc", list: [] },
            { tag: "an object", value: { a: 1 }, list: [] },
            { tag: "missing", value: undefined, list: [] },
        ]
    }

    function test_textList(data) {
        compare(SettingsData.textList(data.value), data.list)
    }

    function test_formatMarkdown_data() {
        return [
            { tag: "one asterisk", text: "a*b", result: "a*b" },
            { tag: "two", text: "**New** guide", result: "New guide" },
            { tag: "three", text: "***x***", result: "*x*" },
            { tag: "four", text: "****", result: "" },
            { tag: "empty", text: "", result: "" },
            { tag: "missing", text: undefined, result: "" },
        ]
    }

    function test_formatMarkdown(data) {
        compare(SettingsData.formatMarkdown(data.text), data.result)
    }

    function test_updateStage_data() {
        return [
            { tag: "exactly 0", progress: 0, stage: "Start" },
            { tag: "0.3", progress: 0.3, stage: "Downloading updates..." },
            { tag: "25", progress: 25, stage: "Preparing installation..." },
            { tag: "50", progress: 50, stage: "Installing updates..." },
            { tag: "98.9", progress: 98.9, stage: "Finalizing..." },
            { tag: "99", progress: 99, stage: "Completing..." },
            { tag: "120", progress: 120, stage: "Completing..." },
        ]
    }

    function test_updateStage(data) {
        compare(SettingsData.updateStage(data.progress, "Start"), data.stage)
    }
}
