.pragma library
.import "../components/DeviceText.js" as DeviceText

// What the image gallery makes of the device's answers: image records
// pointed at the device, sizes, disk figures and the texts of the metadata.
// Plain functions of their arguments, so the page and its parts share them.

// The name the device gives itself in the addresses of its image list.
var deviceHostName = "vexaro.local"

// Points image addresses of the device's list at the device. An address is
// parsed, not searched: a host named by the device's own name becomes the
// device's address (port 3000 unless one is given), and a host with a port
// behind "http://" keeps its port on the device's address. Everything after
// the host stays as the device wrote it, escapes included. Only http and
// https addresses are kept; anything else (file:, qrc:, a bare path) becomes
// empty text, so the page never loads something local.
//
// The list names the same few hosts thousands of times, so the rewrite of
// each "scheme://host:port" is worked out once per pointer.
function addressPointer(address, hostName) {
    const prefixes = {}
    return function(value) {
        if (!value)
            return ""
        const text = String(value)
        const scheme = text.indexOf("://")
        if (scheme < 0)
            return ""
        let end = text.length
        const slash = text.indexOf("/", scheme + 3)
        const query = text.indexOf("?", scheme + 3)
        const fragment = text.indexOf("#", scheme + 3)
        if (slash >= 0)
            end = slash
        if (query >= 0 && query < end)
            end = query
        if (fragment >= 0 && fragment < end)
            end = fragment
        const prefix = text.substring(0, end)
        let pointed = prefixes[prefix]
        if (pointed === undefined)
            pointed = prefixes[prefix] = pointPrefix(prefix, address, hostName)
        return pointed === null ? "" : pointed + text.substring(end)
    }
}

// "scheme://authority" pointed at the device, kept, or null to blank it.
function pointPrefix(prefix, address, hostName) {
    const url = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/(.*)$/.exec(prefix)
    if (!url)
        return null
    const scheme = url[1].toLowerCase()
    if (scheme !== "http" && scheme !== "https")
        return null
    const authority = /^([^@]*@)?(\[[^\]]*\]|[^:@]*)(?::(\d*))?$/.exec(url[2])
    if (!authority || authority[2] === "")
        return null
    const userInfo = authority[1] || ""
    const host = authority[2]
    const port = authority[3] || ""
    if (hostName && host.toLowerCase() === String(hostName).toLowerCase())
        return url[1] + "://" + userInfo + address + ":" + (port || "3000")
    if (scheme === "http" && port !== "")
        return url[1] + "://" + userInfo + address + ":" + port
    return prefix
}

function pointAtDevice(value, address, hostName) {
    return addressPointer(address, hostName)(value)
}

// The gallery's record of an element of the device's list. An element
// without a metadata object gets an empty one.
function imageRecord(element, address, hostName) {
    const point = addressPointer(address, hostName)
    const metadata = element.metadata
    return {
        metadata: metadata !== null && typeof metadata === "object" ? metadata : {},
        src: point(element.src),
        raw: point(element.raw),
        thumbnail: point(element.thumbnail)
    }
}

// The image's identity as the selection keys it; "" when it has none. The
// list gives a record's metadata.uuid as that key already (ImageList::idOf):
// a number's text as the list writes it, not as the script would.
function uuidOf(record) {
    const uuid = record && record.metadata ? record.metadata.uuid : undefined
    return uuid === undefined || uuid === null ? "" : String(uuid)
}

// A deletion the device said it did, as the page reports it once the list
// read again is in: `count` the images it named (one for a single delete),
// `still` those of them the new list still holds ({count, names}, the names
// of the first few). An image still listed was not deleted, whatever the
// device said; at most `maxListed` of them are named.
function deletionReport(count, still, single, maxListed) {
    if (single) {
        return still.count === 0
                ? { success: true, text: "Successfully deleted image" }
                : { success: false, text: "Delete failed: the device still lists the image" }
    }
    if (still.count === 0)
        return { success: true, text: "Successfully deleted " + count + " image(s)" }
    // An image's id is kept whole, for the device: drawn, it is cut as a
    // name is.
    const names = still.names.slice(0, maxListed).map(function(name) {
        return DeviceText.cut(DeviceText.text(name), maxNameLength)
    })
    let list = DeviceText.boundedList(names, maxListed)
    if (still.count > names.length)
        list += "\n…and " + (still.count - names.length) + " more"
    return {
        success: false,
        text: "Deleted " + (count - still.count) + " of " + count
              + " image(s).\n\nStill on the device:\n" + list
    }
}

// No name the gallery draws is longer (the answer's names are cut there).
var maxNameLength = 255

var units = ["Bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"]

// "1.5 KB" for 1536 with 1 decimal. A value that is no finite number gives
// "N/A"; values below 1 KB and above the last unit stay in the nearest unit.
function formatBytes(bytes, decimals) {
    if (bytes === 0)
        return "0 Bytes"
    const value = Number(bytes)
    if (bytes === null || bytes === "" || !isFinite(value))
        return "N/A"
    if (value === 0)
        return "0 Bytes"
    const places = Math.min(20, Math.max(0, Math.floor(Number(decimals) || 2)))
    const index = Math.min(units.length - 1,
                           Math.max(0, Math.floor(Math.log(Math.abs(value)) / Math.log(1024))))
    return parseFloat((value / Math.pow(1024, index)).toFixed(places)) + " " + units[index]
}

// The disk figures of a disk-use payload, whole bytes read from the start of
// each value's text; null unless both are finite and none is negative.
function storageFigures(payload) {
    const total = parseInt(String(payload.total), 10)
    const used = parseInt(String(payload.used), 10)
    if (!isFinite(total) || !isFinite(used) || total < 0 || used < 0 || used > total)
        return null
    return { total: total, used: used, remaining: total - used }
}

function isBlank(value) {
    return value === undefined || value === null || value === ""
}

// A binning factor or exposure that the camera left out or gave as 0.
function isUnset(value) {
    return isBlank(value) || Number(value) === 0
}

// The three lines under a thumbnail.
function filterLine(metadata) {
    return "Filter: " + (DeviceText.text(metadata.filter) || "N/A")
}

function exposureLine(metadata) {
    const exposure = isUnset(metadata.exptime) ? "" : DeviceText.text(metadata.exptime)
    return "Exposure: " + (exposure === "" ? "N/A" : exposure + "s")
}

function binning(metadata) {
    const factor = function(value) { return isUnset(value) ? "1" : DeviceText.text(value) || "1" }
    return factor(metadata.xbinning) + "x" + factor(metadata.ybinning)
}

function binningLine(metadata) {
    return "Bin: " + binning(metadata)
}

// A number with `places` decimals; any other value as its text; "N/A" when
// it is missing.
function fixed(value, places) {
    if (value === undefined || value === null)
        return "N/A"
    return typeof value === "number" ? value.toFixed(places) : DeviceText.text(value) || "N/A"
}

// The rows of the full viewer's information panel for one record, or for
// none (null): every value "N/A".
function infoRows(record) {
    const m = record ? record.metadata || {} : null
    const shown = function(value, show) { return m && value ? show(value) : "N/A" }
    const text = function(value) { return DeviceText.text(value) || "N/A" }
    return [
        { label: "Filename:", value: shown(m && m.filename, text) },
        { label: "Size:", value: shown(m && m.filesize, function(v) { return formatBytes(v, 2) }) },
        { label: "Frame:", value: shown(m && m.frame, text) },
        { label: "Binning:", value: m ? binning(m) : "N/A" },
        { label: "Captured on:", value: shown(m && m["date-obs"], function(v) {
            return text(v).replace("T", " ").substring(0, 19)
        }) },
        { label: "Filter:", value: shown(m && m.filter, text) },
        { label: "Exposure:", value: m ? fixed(m.exptime, 3) : "N/A" },
        { label: "Temperature:", value: m ? fixed(m["ccd-temp"], 2) : "N/A" }
    ]
}
