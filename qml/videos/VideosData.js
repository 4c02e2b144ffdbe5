.pragma library
.import "../components/DeviceText.js" as DeviceText

// What the video browser makes of the device's answers: the folders a walk
// visits, the capture files of a listing, sizes, what a deletion answer means
// and the report of a deletion. Plain functions of their arguments; the page
// sends the requests and writes the log lines.

// What one walk reads, whatever the device lists. A device keeps its captures
// in its videos folder and a sub-folder a night or a target: 200 folders are
// more than a season of nights. A capture is tens of megabytes to gigabytes,
// so 5000 of them fill more than a device's disk. Each folder's listing is
// cut, before the page reads it, to the files the page can still keep.
var maxWalkFolders = 200
var maxWalkFiles = 5000
// No file on the device has a longer name (NAME_MAX) or path (PATH_MAX, its
// closing zero included): such an entry is no file there, and the records a
// walk keeps stay small.
var maxNameLength = 255
var maxPathLength = 4095

// The folder a walk starts from when the user has named none.
function defaultFolder(hostname) {
    return "/home/" + hostname + "/Videos"
}

function text(value) {
    return typeof value === "string" ? value : ""
}

// A name that, joined to a folder, stays inside that folder.
function isPlainName(name) {
    return name !== "." && name !== ".." && name.indexOf("/") < 0 && name.indexOf("\\") < 0
}

// A path given as null: the reading gives a path that would not go back to
// the device as the device wrote it so. Such an entry names no path, and
// one joined from its name might name another file.
function hasUnusablePath(entry) {
    return entry.path === null || entry.fullpath === null
}

// A name that goes back to the device as it came: the reading keeps a lone
// surrogate (sent back as "?") and turns a byte that is not UTF-8 into
// U+FFFD, so a name with either would name another file there.
function goesBack(name) {
    return !/[\ud800-\udbff](?![\udc00-\udfff])|(^|[^\ud800-\udbff])[\udc00-\udfff]|\ufffd/.test(name)
}

function isCaptureName(name) {
    return name.toLowerCase().endsWith(".ser")
}

// The folders a walk lists: the root, then its first-level sub-folders in
// the service's order; the root alone when the answer can't be used.
// `answer` is the parsed body (undefined when there is none).
function walkFolders(directory, status, answer) {
    const rootOnly = [directory]
    if (status !== 200 || answer === null || typeof answer !== "object")
        return rootOnly
    const entries = answer.folders
    if (!Array.isArray(entries) || entries.length === 0)
        return rootOnly
    const folders = [directory]
    for (const entry of entries) {
        if (entry === null || entry === undefined)
            return rootOnly
        const name = text(entry.name) || text(entry.folder)
        let path = text(entry.path) || text(entry.fullpath)
        if (path === "" && name !== "" && isPlainName(name) && !hasUnusablePath(entry))
            path = directory + "/" + name
        if (path !== "" && path.length <= maxPathLength)
            folders.push(path)
    }
    return folders
}

function fileSize(entry) {
    const stat = entry.stat
    const size = Number(stat && stat.st_size ? stat.st_size : entry.size ? entry.size : 0)
    return isFinite(size) && size > 0 ? size : 0
}

// The record {name, path, size} of one listing entry, or null when it is no
// capture file. Throws on an entry that can't be read.
function videoRecord(folder, entry) {
    if (entry === null || entry === undefined)
        throw new TypeError("a file entry is null")
    const name = entry.file || entry.name || entry.filename || ""
    if (typeof name !== "string")
        throw new TypeError("a file name is not text")
    if (!isCaptureName(name) || name.length > maxNameLength)
        return null
    let path = text(entry.path) || text(entry.fullpath)
    if (path === "") {
        if (!isPlainName(name) || !goesBack(name) || hasUnusablePath(entry))
            return null
        path = folder + "/" + name
    }
    // Deletion goes by the path, so the path itself must name a capture file,
    // whatever the listed name says.
    if (!isCaptureName(path.substring(path.lastIndexOf("/") + 1)) || path.length > maxPathLength)
        return null
    return { name: name, path: path, size: fileSize(entry) }
}

// How many entries of a listing, from `first` on, name a capture file: those
// a full walk leaves out. Other files would not be listed anyway, so they are
// not counted, as the reading counts the capture files of a list it cuts.
function captureFilesFrom(files, first) {
    let count = 0
    for (let i = first; i < files.length; ++i) {
        const entry = files[i]
        const name = entry ? entry.file || entry.name || entry.filename : undefined
        if (typeof name === "string" && isCaptureName(name))
            ++count
    }
    return count
}

// The capture files of one folder's listing answer (parsed, not null), in
// listing order, at most `room` of them (no limit when undefined); `error`,
// the reason the rest of the folder was skipped ("" when none); and
// `unread`, the entries left unread once `room` records were taken. An
// answer without "result" or without a list of files gives nothing.
function listingRecords(folder, answer, room) {
    const found = []
    const max = room === undefined ? Infinity : room
    try {
        if (!answer.result || !Array.isArray(answer.files))
            return { records: found, error: "", unread: 0 }
        const files = answer.files
        for (let i = 0; i < files.length; ++i) {
            if (found.length >= max)
                return { records: found, error: "", unread: captureFilesFrom(files, i) }
            const record = videoRecord(folder, files[i])
            if (record)
                found.push(record)
        }
    } catch (error) {
        return { records: found, error: error.message, unread: 0 }
    }
    return { records: found, error: "", unread: 0 }
}

// How many capture files of a listing answer its reading left out of its
// list of files (`cuts` as DeviceHttp gives them); 0 for an answer that
// lists none.
function filesCut(answer, cuts) {
    if (answer === null || typeof answer !== "object" || !answer.result
            || !Array.isArray(answer.files))
        return 0
    return notRead(answer, "files", cuts)
}

// How many items of the answer's list `key` its reading left out: the
// device's count of the list (`cuts`, as DeviceHttp gives them) less those
// read.
function notRead(answer, key, cuts) {
    const sent = cuts ? Number(cuts["/" + key]) : 0
    const list = answer !== null && typeof answer === "object" ? answer[key] : undefined
    const read = Array.isArray(list) ? list.length : 0
    return isFinite(sent) && sent > read ? sent - read : 0
}

// The line that says what a walk left out of the list, "" when nothing.
function leftOutText(foldersNotVisited, filesNotListed) {
    const parts = []
    if (foldersNotVisited > 0)
        parts.push(foldersNotVisited + (foldersNotVisited === 1 ? " folder" : " folders")
                   + " not visited")
    if (filesNotListed > 0)
        parts.push(filesNotListed + (filesNotListed === 1 ? " file" : " files") + " not listed")
    if (parts.length === 0)
        return ""
    return "Left out: " + parts.join(", ") + ". The browser reads at most " + maxWalkFolders
            + " folders and lists at most " + maxWalkFiles + " videos."
}

// The most of a device's reason the page shows.
var maxReasonLength = 200

// Why the device refused a listing (an answer whose "result" is false): its
// message, cut to maxReasonLength characters, or a text of the page's own
// when it gave none; "" when the answer is no refusal.
function refusal(answer) {
    if (answer === null || typeof answer !== "object" || answer.result !== false)
        return ""
    const message = text(answer.message).trim()
    if (message === "")
        return "The device refused to list the folder"
    return message.length <= maxReasonLength ? message
                                             : message.substring(0, maxReasonLength) + "…"
}

var units = ["Bytes", "KB", "MB", "GB", "TB"]

function formatBytes(bytes, decimals) {
    if (bytes === 0)
        return "0 Bytes"
    // Counted rather than taken from logarithms, which land a hair below
    // whole powers of 1024; sizes past the table stay in TB.
    let unit = 0
    while (unit < units.length - 1 && bytes >= Math.pow(1024, unit + 1))
        ++unit
    const places = Math.max(0, decimals)
    return Number((bytes / Math.pow(1024, unit)).toFixed(places)) + " " + units[unit]
}

// The paths of the listed records that `selection` marks, in list order.
function selectedPaths(records, selection) {
    const paths = []
    for (const record of records) {
        if (selection[record.path] === true)
            paths.push(record.path)
    }
    return paths
}

// What one answer to a delete request says, by its status, its body text and
// the body read as JSON (undefined when it is none): "failed" (another
// status), "empty" (nothing said), "unreadable" (no JSON), "refused" (the
// device said it failed) or "deleted".
function deleteOutcome(status, body, answer) {
    if (status !== 200)
        return "failed"
    const trimmed = body.trim()
    if (trimmed === "" || trimmed === "null")
        return "empty"
    if (answer === undefined)
        return "unreadable"
    if (answer !== null && typeof answer === "object"
            && (answer.result === false || answer.success === false))
        return "refused"
    return "deleted"
}

// Whether the file counts as gone after that answer.
function countsAsDeleted(outcome) {
    return outcome !== "failed" && outcome !== "refused"
}

// The report of a deletion of `paths`: `failed` holds the files the device
// failed, in that order; `listed` the records of the reload, where a file
// still listed was not deleted whatever its answer said. At most `maxListed`
// failed paths are named.
function deletionReport(paths, failed, listed, maxListed) {
    const missed = failed.slice()
    const remaining = {}
    for (const record of listed)
        remaining[record.path] = true
    for (const path of paths) {
        if (remaining[path] === true && missed.indexOf(path) < 0)
            missed.push(path)
    }
    if (missed.length === 0)
        return { success: true, text: "Successfully deleted " + paths.length + " video(s)" }
    return {
        success: false,
        text: "Deleted " + (paths.length - missed.length) + " of " + paths.length
              + " videos.\n\nFailed to delete:\n" + DeviceText.boundedList(missed, maxListed)
    }
}
