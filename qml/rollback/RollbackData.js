.pragma library
.import "../components/DeviceText.js" as DeviceText

// What the rollback dialog makes of the device's answers: the system versions
// it keeps, their order, the version offered at first, the change logs and
// what the dialog shows of the selected version. Plain functions of their
// arguments; the dialog sends the requests and keeps the state.

// The version of a system subvolume ("@system-2.0.1" gives "2.0.1"), or null
// for another subvolume or a false-like entry. Throws for an entry that is
// neither text nor false-like.
function extractSystemVersion(subvolume) {
    if (!subvolume)
        return null
    if (typeof subvolume !== "string")
        throw new TypeError("subvolume name is not text")
    const prefix = "@system-"
    return subvolume.startsWith(prefix) ? subvolume.substring(prefix.length) : null
}

// 1, -1 or 0 as `v1` is above, below or level with `v2`, part by part; a
// part counts as the number it starts with, else 0.
function compareVersions(v1, v2) {
    const parts1 = String(v1).split(".")
    const parts2 = String(v2).split(".")
    const length = Math.max(parts1.length, parts2.length)
    for (let i = 0; i < length; ++i) {
        const a = parseInt(parts1[i], 10) || 0
        const b = parseInt(parts2[i], 10) || 0
        if (a > b)
            return 1
        if (a < b)
            return -1
    }
    return 0
}

function highestFirst(versions) {
    return versions.slice().sort((a, b) => compareVersions(b, a))
}

// The highest version strictly below `activeVersion`, or null.
function findRollbackTarget(systemVersions, activeVersion) {
    const sorted = highestFirst(systemVersions)
    for (let i = 0; i < sorted.length; ++i) {
        if (compareVersions(sorted[i], activeVersion) === -1)
            return sorted[i]
    }
    return null
}

// The versions the switcher offers, highest first: the kept ones and the
// running one, which always has its pill once it is known.
function pillVersions(availableVersions, currentVersion) {
    const versions = availableVersions.slice()
    if (currentVersion !== "" && versions.indexOf(currentVersion) < 0)
        versions.push(currentVersion)
    return highestFirst(versions)
}

// A device keeps a few system versions; an answer may list tens of thousands
// within the cap on its size. The dialog offers at most this many, those its
// request keeps (the versions nearest the running one), each a pill it makes
// and sorts, and says how many more the device listed.
var maxVersions = 50
// Likewise the changes of one version: a release lists a few dozen.
var maxChanges = 50

// The changes the device listed in each version's change log, by version,
// for the logs the reading cut, from a change-log answer's cuts (JSON
// pointers of the lists cut, wrapped in "payload" or not, to the items the
// device sent).
function changesCut(cuts) {
    const byVersion = Object.create(null)
    for (const pointer of Object.keys(cuts || {})) {
        const match = /^(?:\/payload)?\/([^/]+)\/changelog$/.exec(pointer)
        if (match)
            byVersion[match[1].split("~1").join("/").split("~0").join("~")] = cuts[pointer]
    }
    return byVersion
}

// What a subvolumes answer says: {error} when it is refused, else
// {currentVersion, versions, omitted}: the first maxVersions versions in the
// order of the answer, and how many more system versions the device listed:
// `sent` of them when the reading cut the list, else those after the first
// maxVersions. Throws for an answer that can't be read.
function readSubvolumes(data, sent) {
    if (!data.result || !data.payload)
        return { error: "Invalid subvolumes response" }
    const subvolumes = data.payload.subvolumes || []
    if (!Array.isArray(subvolumes))
        throw new TypeError("subvolumes is not a list")
    const versions = []
    let i = 0
    for (; i < subvolumes.length && versions.length < maxVersions; ++i) {
        const version = extractSystemVersion(subvolumes[i])
        if (version)
            versions.push(version)
    }
    let omitted = 0
    for (; i < subvolumes.length; ++i) {
        const entry = subvolumes[i]
        if (typeof entry === "string" && entry.startsWith("@system-") && entry.length > 8)
            ++omitted
    }
    if (sent > 0)
        omitted = Math.max(0, sent - versions.length)
    return {
        currentVersion: data.payload.active_version ? DeviceText.text(data.payload.active_version)
                                                    : "",
        versions: versions,
        omitted: omitted
    }
}

// The keys a change-log answer keeps first where it lists thousands: its
// wrapping, and the versions the dialog offers.
function changelogKeys(versions) {
    return ["result", "payload"].concat(versions)
}

// The change logs of a change-log answer, by version, or null when the
// answer holds none (neither wrapped nor keyed by versions). Throws for the
// JSON null, whole or as the payload. The map has no prototype, so a version
// such as "constructor" or "__proto__" finds only what the device sent.
function changelogEntries(data) {
    if (data === null)
        throw new TypeError("no change logs")
    let entries
    if (typeof data === "object" && "result" in data && "payload" in data) {
        entries = data.payload
        if (entries === null || typeof entries !== "object")
            throw new TypeError("payload is not a map")
    } else if (typeof data === "object") {
        const versionKey = /^\d+\.\d+(\.\d+)?$/
        if (!Object.keys(data).some(key => versionKey.test(key)))
            return null
        entries = data
    } else {
        return null
    }
    const cache = Object.create(null)
    for (const key of Object.keys(entries))
        cache[key] = entries[key]
    return cache
}

function changelogEntry(cache, version) {
    const entry = version in cache ? cache[version] : undefined
    return entry !== null && typeof entry === "object" ? entry : undefined
}

// The changes of an entry: the first maxChanges of its list.
function changeList(entry) {
    return entry && Array.isArray(entry.changelog) ? entry.changelog.slice(0, maxChanges) : []
}

// How many changes of an entry changeList leaves out; `sent`, when the
// reading cut the list, is how many the device listed.
function changesOmitted(entry, sent) {
    if (!entry || !Array.isArray(entry.changelog))
        return 0
    const listed = sent > 0 ? sent : entry.changelog.length
    return Math.max(0, listed - Math.min(entry.changelog.length, maxChanges))
}

// What the dialog shows of `selectedVersion`: its title and date, its
// changes, and the changes of `currentVersion` that a switch removes, with
// how many of each were left out; `cut` (optional) gives the changes the
// device listed in the logs the reading cut, by version, as changesCut()
// does.
function versionDetails(cache, selectedVersion, currentVersion, cut) {
    const cutOf = version => cut && version in cut ? cut[version] : 0
    const selected = changelogEntry(cache, selectedVersion)
    const current = changelogEntry(cache, currentVersion)
    const fallbackTitle = "Version " + selectedVersion
    const shown = value => value ? DeviceText.text(value) : ""
    return {
        selectedOmitted: changesOmitted(selected, cutOf(selectedVersion)),
        currentOmitted: changesOmitted(current, cutOf(currentVersion)),
        title: selected && shown(selected.release_title) || fallbackTitle,
        date: !selected ? ""
            : selected.release_date ? shown(selected.release_date)
            : shown(selected.releaseDate),
        selected: changeList(selected),
        current: changeList(current)
    }
}

// A change text without its bold markers "**".
function formatMarkdown(text) {
    if (!text)
        return ""
    return DeviceText.text(text).split("**").join("")
}
