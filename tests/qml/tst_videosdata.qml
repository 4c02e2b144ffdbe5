import QtQuick
import QtTest
import VexaroTools

// What the video browser makes of the device's answers, as plain tables.
TestCase {
    name: "VideosData"

    readonly property string home: "/home/observatory/Videos"

    function test_defaultFolder() {
        compare(VideosData.defaultFolder("observatory"), home)
    }

    function test_walkFolders_data() {
        return [
            { tag: "HTTP 500", status: 500, answer: { folders: [{ name: "a" }] }, folders: [home] },
            { tag: "no answer", status: 0, answer: undefined, folders: [home] },
            { tag: "JSON null", status: 200, answer: null, folders: [home] },
            { tag: "no list", status: 200, answer: { folders: "a" }, folders: [home] },
            { tag: "empty list", status: 200, answer: { folders: [] }, folders: [home] },
            { tag: "a null entry drops the answer", status: 200,
              answer: { folders: [{ name: "a" }, null] }, folders: [home] },
            { tag: "names and paths, in order", status: 200,
              answer: { folders: [{ name: "a" }, { folder: "b" }, { fullpath: "/data/c" },
                                  { name: "d", path: "/data/d" }, {}] },
              folders: [home, home + "/a", home + "/b", "/data/c", "/data/d"] },
            { tag: "names that leave the folder", status: 200,
              answer: { folders: [{ name: ".." }, { name: "." }, { name: "x/y" },
                                  { name: "x\\y" }, { name: 5 }] },
              folders: [home] },
            // The reading gives null for a path that would not go back as
            // the device wrote it: the folder is not joined from its name.
            { tag: "paths that would not go back", status: 200,
              answer: { folders: [{ name: "a", path: null }, { name: "b", fullpath: null },
                                  { name: "c", path: null, fullpath: "/data/c" }] },
              folders: [home, "/data/c"] },
            // No folder on the device has a longer path.
            { tag: "paths past PATH_MAX", status: 200,
              answer: { folders: [{ path: "/" + "p".repeat(4094) }, { path: "/" + "q".repeat(4095) },
                                  { name: "n".repeat(4095 - home.length) }] },
              folders: [home, "/" + "p".repeat(4094)] },
        ]
    }

    function test_walkFolders(data) {
        compare(VideosData.walkFolders(home, data.status, data.answer), data.folders)
    }

    function test_listingRecords_data() {
        return [
            { tag: "result false", answer: { result: false, files: [{ file: "a.ser" }] },
              records: [], error: false },
            { tag: "no list of files", answer: { result: true, files: {} }, records: [],
              error: false },
            { tag: "capture files only, in order",
              answer: { result: true, files: [{ file: "b.SER", size: 3 }, { name: "a.txt" },
                                              { filename: "a.ser", stat: { st_size: 7 } }] },
              records: [{ name: "b.SER", path: home + "/b.SER", size: 3 },
                        { name: "a.ser", path: home + "/a.ser", size: 7 }], error: false },
            { tag: "a path that names no capture file",
              answer: { result: true, files: [{ file: "a.ser", path: "/v/a.db" }] },
              records: [], error: false },
            { tag: "a null entry ends the folder",
              answer: { result: true, files: [{ file: "a.ser" }, null, { file: "b.ser" }] },
              records: [{ name: "a.ser", path: home + "/a.ser", size: 0 }], error: true },
            { tag: "a name that is no text ends the folder",
              answer: { result: true, files: [{ file: 4 }, { file: "b.ser" }] },
              records: [], error: true },
            // A path the reading gave as null, or a name joined into one that
            // would not go back as the device wrote it (a lone surrogate
            // goes as "?", U+FFFD may stand for a byte that is no UTF-8):
            // the file has no path, and is not listed.
            { tag: "paths and names that would not go back",
              answer: { result: true, files: [
                      { file: "a.ser", path: null }, { file: "b.ser", fullpath: null },
                      { file: "c\ud800.ser" }, { file: "d\udc00.ser" }, { file: "e\ufffd.ser" },
                      { file: "f?.ser" }, { file: "g\ud83d\udd2d.ser" },
                      { file: "h.ser", path: null, fullpath: "/v/h.ser" }] },
              records: [{ name: "f?.ser", path: home + "/f?.ser", size: 0 },
                        { name: "g\ud83d\udd2d.ser", path: home + "/g\ud83d\udd2d.ser", size: 0 },
                        { name: "h.ser", path: "/v/h.ser", size: 0 }],
              error: false },
            // No file on the device has a longer name or path.
            { tag: "names past NAME_MAX, paths past PATH_MAX",
              answer: { result: true, files: [
                      { file: "n".repeat(251) + ".ser" }, { file: "m".repeat(252) + ".ser" },
                      { file: "p.ser", path: "/" + "p".repeat(4090) + ".ser" },
                      { file: "q.ser", path: "/" + "q".repeat(4091) + ".ser" },
                      { file: "r".repeat(4095 - home.length - 5) + ".ser" }] },
              records: [{ name: "n".repeat(251) + ".ser", path: home + "/" + "n".repeat(251) + ".ser",
                          size: 0 },
                        { name: "p.ser", path: "/" + "p".repeat(4090) + ".ser", size: 0 }],
              error: false },
            // Once the walk's list is full, the capture files left are
            // counted, not read; other files would not be listed anyway.
            { tag: "room for two", room: 2,
              answer: { result: true, files: [{ file: "a.ser" }, { file: "x.txt" }, { file: "b.ser" },
                                              { file: "c.ser" }, null, { name: "y.txt" },
                                              { filename: "d.SER" }] },
              records: [{ name: "a.ser", path: home + "/a.ser", size: 0 },
                        { name: "b.ser", path: home + "/b.ser", size: 0 }], error: false,
              unread: 2 },
            { tag: "room for none", room: 0, answer: { result: true, files: [{ file: "a.ser" }] },
              records: [], error: false, unread: 1 },
        ]
    }

    function test_listingRecords(data) {
        const listing = VideosData.listingRecords(home, data.answer, data.room)
        compare(listing.records, data.records)
        compare(listing.error !== "", data.error, listing.error)
        compare(listing.unread, data.unread || 0)
    }

    function test_filesCut_data() {
        return [
            { tag: "files cut", answer: { result: true, files: [] }, cuts: { "/files": 7 }, cut: 7 },
            { tag: "another list cut", answer: { result: true, files: [] },
              cuts: { "/files/0/x": 7 }, cut: 0 },
            { tag: "refused", answer: { result: false, files: [] }, cuts: { "/files": 7 }, cut: 0 },
            { tag: "no cuts", answer: { result: true, files: [] }, cuts: undefined, cut: 0 },
            { tag: "null", answer: null, cuts: { "/files": 7 }, cut: 0 },
        ]
    }

    function test_filesCut(data) {
        compare(VideosData.filesCut(data.answer, data.cuts), data.cut)
    }

    function test_leftOutText_data() {
        const bounds = " The browser reads at most 200 folders and lists at most 5000 videos."
        return [
            { tag: "nothing", folders: 0, files: 0, text: "" },
            { tag: "one of each", folders: 1, files: 1,
              text: "Left out: 1 folder not visited, 1 file not listed." + bounds },
            { tag: "files only", folders: 0, files: 25000,
              text: "Left out: 25000 files not listed." + bounds },
        ]
    }

    function test_leftOutText(data) {
        compare(VideosData.leftOutText(data.folders, data.files), data.text)
    }

    function test_refusal_data() {
        const lengthy = "x".repeat(250)
        return [
            { tag: "refused with a reason", answer: { result: false, message: "Permission denied" },
              text: "Permission denied" },
            { tag: "refused without one", answer: { result: false },
              text: "The device refused to list the folder" },
            { tag: "a reason that is no text", answer: { result: false, message: 5 },
              text: "The device refused to list the folder" },
            { tag: "a long reason is cut", answer: { result: false, message: lengthy },
              text: "x".repeat(200) + "…" },
            { tag: "a listing", answer: { result: true, files: [] }, text: "" },
            { tag: "no verdict", answer: { files: [] }, text: "" },
            { tag: "a falsy result that is not false", answer: { result: 0 }, text: "" },
            { tag: "null", answer: null, text: "" },
        ]
    }

    function test_refusal(data) {
        compare(VideosData.refusal(data.answer), data.text)
    }

    function test_fileSize_data() {
        return [
            { tag: "stat first", entry: { stat: { st_size: 5 }, size: 9 }, size: 5 },
            { tag: "stat zero", entry: { stat: { st_size: 0 }, size: 9 }, size: 9 },
            { tag: "decimal text", entry: { size: "12" }, size: 12 },
            { tag: "not a number", entry: { size: "many" }, size: 0 },
            { tag: "negative", entry: { size: -3 }, size: 0 },
            { tag: "none", entry: {}, size: 0 },
        ]
    }

    function test_fileSize(data) {
        compare(VideosData.fileSize(data.entry), data.size)
    }

    function test_deleteOutcome_data() {
        return [
            { tag: "HTTP 500", status: 500, body: "{}", answer: {}, outcome: "failed" },
            { tag: "no answer", status: 0, body: "", answer: undefined, outcome: "failed" },
            { tag: "empty", status: 200, body: "", answer: undefined, outcome: "empty" },
            { tag: "blanks", status: 200, body: " \n", answer: undefined, outcome: "empty" },
            { tag: "null", status: 200, body: "null", answer: null, outcome: "empty" },
            { tag: "no JSON", status: 200, body: "<p>", answer: undefined,
              outcome: "unreadable" },
            { tag: "result false", status: 200, body: "x", answer: { result: false },
              outcome: "refused" },
            { tag: "success false", status: 200, body: "x", answer: { success: false },
              outcome: "refused" },
            { tag: "result true", status: 200, body: "x", answer: { result: true },
              outcome: "deleted" },
            { tag: "a number", status: 200, body: "1", answer: 1, outcome: "deleted" },
        ]
    }

    function test_deleteOutcome(data) {
        const outcome = VideosData.deleteOutcome(data.status, data.body, data.answer)
        compare(outcome, data.outcome)
        compare(VideosData.countsAsDeleted(outcome),
                ["deleted", "empty", "unreadable"].indexOf(data.outcome) >= 0)
    }

    function test_deletionReport_data() {
        const a = home + "/a.ser", b = home + "/b.ser", c = home + "/c.ser"
        return [
            { tag: "all gone", paths: [a, b], failed: [], listed: [], success: true,
              text: "Successfully deleted 2 video(s)" },
            { tag: "one failed", paths: [a, b, c], failed: [b], listed: [{ path: b }],
              success: false, text: "Deleted 2 of 3 videos.\n\nFailed to delete:\n" + b },
            { tag: "answered, yet still listed", paths: [a, b], failed: [], listed: [{ path: a }],
              success: false, text: "Deleted 1 of 2 videos.\n\nFailed to delete:\n" + a },
            { tag: "failures first, in their order", paths: [a, b, c], failed: [c],
              listed: [{ path: a }, { path: c }], success: false,
              text: "Deleted 1 of 3 videos.\n\nFailed to delete:\n" + c + "\n" + a },
            { tag: "cut after the most named", paths: [a, b, c], failed: [a, b, c], listed: [],
              max: 2, success: false,
              text: "Deleted 0 of 3 videos.\n\nFailed to delete:\n" + a + "\n" + b
                    + "\n…and 1 more" },
        ]
    }

    function test_deletionReport(data) {
        const failed = data.failed.slice()
        const report = VideosData.deletionReport(data.paths, failed, data.listed, data.max || 10)
        compare(report, { success: data.success, text: data.text })
        compare(failed, data.failed, "the failures it was given stay as they were")
    }

    function test_selectedPaths() {
        const records = [{ path: "/c" }, { path: "/a" }, { path: "/b" }]
        compare(VideosData.selectedPaths(records, { "/b": true, "/c": true, "/x": true }),
                ["/c", "/b"])
        compare(VideosData.selectedPaths(records, {}), [])
    }
}
