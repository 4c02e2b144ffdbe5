import QtQuick
import QtTest
import VexaroTools

// What the rollback dialog makes of the device's answers, as plain tables.
TestCase {
    name: "RollbackData"

    function test_compareVersions_data() {
        return [
            { tag: "2.10 above 2.9", a: "2.10.0", b: "2.9.5", result: 1 },
            { tag: "2.9 below 2.10", a: "2.9", b: "2.10", result: -1 },
            { tag: "2.0 equals 2.0.0", a: "2.0", b: "2.0.0", result: 0 },
            { tag: "missing part counts 0", a: "2.0.1", b: "2.0", result: 1 },
            { tag: "rc part counts 0", a: "2.0-rc1", b: "2.0.0", result: 0 },
            { tag: "leading blank and sign", a: "2. +3", b: "2.3", result: 0 },
            { tag: "negative part", a: "2.-1", b: "2.0", result: -1 },
            { tag: "digits up to a letter", a: "2.5b", b: "2.5", result: 0 },
            { tag: "empty counts 0", a: "", b: "0.0", result: 0 },
        ]
    }

    function test_compareVersions(data) {
        compare(RollbackData.compareVersions(data.a, data.b), data.result)
        compare(RollbackData.compareVersions(data.b, data.a), -data.result)
    }

    function test_findRollbackTarget_data() {
        return [
            { tag: "highest below the active", versions: ["1.9.0", "2.2.0", "2.0.0", "2.1.0"],
              active: "2.1.0", target: "2.0.0" },
            { tag: "numeric, not text order", versions: ["2.9.0", "2.10.0"], active: "2.11",
              target: "2.10.0" },
            { tag: "only newer", versions: ["2.2.0", "2.3.0"], active: "2.1.0", target: null },
            { tag: "only the running one", versions: ["2.1.0"], active: "2.1.0", target: null },
            { tag: "same version spelt shorter", versions: ["2.1"], active: "2.1.0",
              target: null },
            { tag: "no active version", versions: ["2.0.0"], active: "", target: null },
            { tag: "nothing kept", versions: [], active: "2.1.0", target: null },
        ]
    }

    function test_findRollbackTarget(data) {
        const versions = data.versions.slice()
        compare(RollbackData.findRollbackTarget(versions, data.active), data.target)
        compare(versions, data.versions, "the given list stays as it was")
    }

    function test_extractSystemVersion_data() {
        return [
            { tag: "system", name: "@system-2.0.1", version: "2.0.1" },
            { tag: "other subvolume", name: "@home", version: null },
            { tag: "prefix inside", name: "x@system-2.0", version: null },
            { tag: "bare prefix", name: "@system-", version: "" },
            { tag: "null", name: null, version: null },
            { tag: "empty", name: "", version: null },
            { tag: "zero", name: 0, version: null },
            { tag: "number", name: 7, throws: true },
            { tag: "object", name: { name: "@system-2.0" }, throws: true },
        ]
    }

    function test_extractSystemVersion(data) {
        let threw = false
        let result
        try {
            result = RollbackData.extractSystemVersion(data.name)
        } catch (e) {
            threw = true
        }
        compare(threw, !!data.throws)
        if (!data.throws)
            compare(result, data.version)
    }

    function test_formatMarkdown_data() {
        return [
            { tag: "bold word", text: "New **focus** assistant", shown: "New focus assistant" },
            { tag: "three asterisks", text: "a***b", shown: "a*b" },
            { tag: "single asterisk kept", text: "2 * 3", shown: "2 * 3" },
            { tag: "empty", text: "", shown: "" },
            { tag: "missing", text: undefined, shown: "" },
        ]
    }

    function test_formatMarkdown(data) {
        compare(RollbackData.formatMarkdown(data.text), data.shown)
    }

    function test_pillVersions_data() {
        return [
            { tag: "highest first, the running one added", available: ["2.0.0", "2.2.0"],
              current: "2.1.0", pills: ["2.2.0", "2.1.0", "2.0.0"] },
            { tag: "the running one kept once", available: ["2.1.0", "1.9.0"], current: "2.1.0",
              pills: ["2.1.0", "1.9.0"] },
            { tag: "numeric order", available: ["2.9.0", "2.10.0"], current: "",
              pills: ["2.10.0", "2.9.0"] },
            { tag: "nothing known", available: [], current: "", pills: [] },
        ]
    }

    function test_pillVersions(data) {
        const available = data.available.slice()
        compare(RollbackData.pillVersions(available, data.current), data.pills)
        compare(available, data.available, "the given list stays as it was")
    }

    function manyVersions(count) {
        const names = []
        for (let i = 0; i < count; ++i)
            names.push("@system-1." + Math.floor(i / 100) + "." + (i % 100))
        return names
    }

    function test_readSubvolumes_data() {
        return [
            { tag: "versions in the answer's order",
              data: { result: true, payload: { active_version: "2.1.0",
                                               subvolumes: ["@home", "@system-2.0.0",
                                                            "@system-1.5.2", "@system-"] } },
              read: { currentVersion: "2.1.0", versions: ["2.0.0", "1.5.2"], omitted: 0 } },
            { tag: "no active version, no subvolumes", data: { result: 1, payload: {} },
              read: { currentVersion: "", versions: [], omitted: 0 } },
            // As many as an answer can hold: the first 50 versions, and a count
            // of the system versions after them; nothing past the cut is read.
            { tag: "50,000 versions", data: { result: true, payload: {
                  active_version: "9.0.0", subvolumes: manyVersions(50000) } },
              read: { currentVersion: "9.0.0", versions: manyVersions(50).map(
                          name => name.substring(8)), omitted: 49950 } },
            { tag: "51 versions, other subvolumes after them", data: { result: true, payload: {
                  subvolumes: manyVersions(51).concat(["@home", "@system-", 7]) } },
              read: { currentVersion: "", versions: manyVersions(50).map(
                          name => name.substring(8)), omitted: 1 } },
            { tag: "result false", data: { result: false, payload: { subvolumes: [] } },
              read: { error: "Invalid subvolumes response" } },
            { tag: "payload missing", data: { result: true },
              read: { error: "Invalid subvolumes response" } },
            { tag: "subvolumes not a list", data: { result: true, payload: { subvolumes: "x" } },
              throws: true },
            { tag: "a subvolume not text", data: { result: true, payload: { subvolumes: [3] } },
              throws: true },
        ]
    }

    function test_readSubvolumes(data) {
        let read
        let threw = false
        try {
            read = RollbackData.readSubvolumes(data.data)
        } catch (e) {
            threw = true
        }
        compare(threw, !!data.throws)
        if (!data.throws)
            compare(read, data.read)
    }

    function test_changelogEntries_data() {
        const entry = { release_title: "Winter", changelog: ["a"] }
        return [
            { tag: "wrapped, result not read", data: { result: false, payload: { "2.0.0": entry } },
              versions: ["2.0.0"] },
            { tag: "bare with a version key", data: { "2.0": entry, notes: 1 },
              versions: ["2.0", "notes"] },
            { tag: "bare without a version key", data: { "v2.0.0": entry }, none: true },
            { tag: "a list", data: [entry], none: true },
            { tag: "a text", data: "2.0.0", none: true },
            { tag: "null", data: null, throws: true },
            { tag: "wrapped null payload", data: { result: true, payload: null }, throws: true },
        ]
    }

    function test_changelogEntries(data) {
        let cache
        let threw = false
        try {
            cache = RollbackData.changelogEntries(data.data)
        } catch (e) {
            threw = true
        }
        compare(threw, !!data.throws)
        if (data.throws)
            return
        if (data.none) {
            compare(cache, null)
            return
        }
        compare(Object.keys(cache), data.versions)
        verify(!("constructor" in cache), "the map has no prototype")
    }

    function test_versionDetails_data() {
        const cache = Object.create(null)
        cache["2.1.0"] = { changelog: ["running"] }
        cache["2.0.0"] = { release_title: "Winter", release_date: "2024-12-10",
                           releaseDate: "x", changelog: ["chosen"] }
        cache["1.9.0"] = { releaseDate: "2024-01-01", changelog: "no list" }
        cache["1.8.0"] = "no entry"
        const longList = []
        for (let i = 0; i < 50000; ++i)
            longList.push("change " + i)
        cache["1.7.0"] = { changelog: longList }
        return [
            { tag: "title, date and both lists", cache: cache, selected: "2.0.0",
              details: { title: "Winter", date: "2024-12-10", selected: ["chosen"],
                         current: ["running"], selectedOmitted: 0, currentOmitted: 0 } },
            { tag: "the other date, no list", cache: cache, selected: "1.9.0",
              details: { title: "Version 1.9.0", date: "2024-01-01", selected: [],
                         current: ["running"], selectedOmitted: 0, currentOmitted: 0 } },
            { tag: "an entry that is no object", cache: cache, selected: "1.8.0",
              details: { title: "Version 1.8.0", date: "", selected: [], current: ["running"],
                         selectedOmitted: 0, currentOmitted: 0 } },
            { tag: "a long list", cache: cache, selected: "1.7.0",
              details: { title: "Version 1.7.0", date: "", selected: longList.slice(0, 50),
                         current: ["running"], selectedOmitted: 49950, currentOmitted: 0 } },
            { tag: "no notes at all", cache: Object.create(null), selected: "2.0.0",
              details: { title: "Version 2.0.0", date: "", selected: [], current: [],
                         selectedOmitted: 0, currentOmitted: 0 } },
            { tag: "a name of the prototype", cache: ({}), selected: "constructor",
              details: { title: "Version constructor", date: "", selected: [], current: [],
                         selectedOmitted: 0, currentOmitted: 0 } },
        ]
    }

    function test_versionDetails(data) {
        compare(RollbackData.versionDetails(data.cache, data.selected, "2.1.0"), data.details)
    }
}
