import QtQuick
import QtTest
import VexaroTools

// What the gallery makes of the device's answers, as plain tables.
TestCase {
    name: "GalleryData"

    readonly property string device: "192.168.1.50"
    readonly property string hostName: "vexaro.local"

    function test_pointAtDevice_data() {
        return [
            { tag: "device's own name", url: "http://vexaro.local/images/a.jpg",
              expected: "http://192.168.1.50:3000/images/a.jpg" },
            { tag: "another host with a port", url: "http://10.0.0.9:3000/thumbs/a.jpg",
              expected: "http://192.168.1.50:3000/thumbs/a.jpg" },
            { tag: "its port is kept", url: "http://10.0.0.9:8080/a.jpg",
              expected: "http://192.168.1.50:8080/a.jpg" },
            { tag: "no port stays", url: "http://10.0.0.9/a.jpg", expected: "http://10.0.0.9/a.jpg" },
            { tag: "own name with a port", url: "http://vexaro.local:3000/a.jpg",
              expected: "http://192.168.1.50:3000/a.jpg" },
            { tag: "own name, another letter case", url: "http://Vexaro.Local/a.jpg",
              expected: "http://192.168.1.50:3000/a.jpg" },
            { tag: "own name over https", url: "https://vexaro.local/a.jpg",
              expected: "https://192.168.1.50:3000/a.jpg" },
            { tag: "https elsewhere stays", url: "https://10.0.0.9:3000/a.jpg",
              expected: "https://10.0.0.9:3000/a.jpg" },
            { tag: "escapes are not escaped again", url: "http://10.0.0.9:3000/my%20image%23.jpg?x=%2F",
              expected: "http://192.168.1.50:3000/my%20image%23.jpg?x=%2F" },
            { tag: "own name only in the host", url: "http://10.0.0.9:3000/vexaro.local/a.jpg",
              expected: "http://192.168.1.50:3000/vexaro.local/a.jpg" },
            { tag: "user part keeps its place", url: "http://u@10.0.0.9:3000/a.jpg",
              expected: "http://u@192.168.1.50:3000/a.jpg" },
            { tag: "file", url: "file:///etc/passwd", expected: "" },
            { tag: "qrc", url: "qrc:/qt/qml/VexaroTools/assets/logo.png", expected: "" },
            { tag: "data", url: "data:image/png;base64,AAAA", expected: "" },
            { tag: "bare path", url: "/images/a.jpg", expected: "" },
            { tag: "not a port", url: "http://10.0.0.9:30x0/a.jpg", expected: "" },
            { tag: "empty", url: "", expected: "" },
            { tag: "null", url: null, expected: "" },
            { tag: "missing", url: undefined, expected: "" },
        ]
    }

    function test_pointAtDevice(data) {
        compare(GalleryData.pointAtDevice(data.url, device, hostName), data.expected)
    }

    function test_recordWithoutMetadata() {
        const record = GalleryData.imageRecord({ src: "http://10.0.0.9:3000/a.jpg" }, device,
                                               hostName)
        compare(record.metadata, {})
        compare(record.src, "http://192.168.1.50:3000/a.jpg")
        compare(record.raw, "")
        compare(record.thumbnail, "")
        compare(GalleryData.uuidOf(record), "")
        const metadata = { uuid: "a", filename: "a.fits" }
        verify(GalleryData.imageRecord({ metadata: metadata }, device, hostName).metadata
               === metadata, "the device's own object, passed on whole")
    }

    function test_recordsPointEachAddress() {
        const records = [
            { src: "http://10.0.0.9:3000/a.jpg", raw: "http://10.0.0.9:3000/b%20c.jpg",
              thumbnail: "file:///a.jpg" },
            { src: "http://10.0.0.9:3000?x", raw: "http://10.0.0.9:3000#y",
              thumbnail: "file:///b.jpg" },
        ].map(function(element) { return GalleryData.imageRecord(element, device, hostName) })
        compare(records.map(function(r) { return [r.src, r.raw, r.thumbnail] }), [
            ["http://192.168.1.50:3000/a.jpg", "http://192.168.1.50:3000/b%20c.jpg", ""],
            ["http://192.168.1.50:3000?x", "http://192.168.1.50:3000#y", ""],
        ])
    }

    function test_formatBytes_data() {
        const gib = 1024 * 1024 * 1024
        return [
            { tag: "zero", bytes: 0, decimals: 2, text: "0 Bytes" },
            { tag: "1536 at 1", bytes: 1536, decimals: 1, text: "1.5 KB" },
            { tag: "1024 at 2", bytes: 1024, decimals: 2, text: "1 KB" },
            { tag: "10240", bytes: 10240, decimals: 2, text: "10 KB" },
            { tag: "500", bytes: 500, decimals: 1, text: "500 Bytes" },
            { tag: "1.5 GiB", bytes: 1.5 * gib, decimals: 1, text: "1.5 GB" },
            { tag: "no decimals given", bytes: 1234567, decimals: undefined, text: "1.18 MB" },
            { tag: "decimals 0 mean 2", bytes: 1234567, decimals: 0, text: "1.18 MB" },
            { tag: "text of a number", bytes: "2048", decimals: 2, text: "2 KB" },
            { tag: "below one", bytes: 0.5, decimals: 2, text: "0.5 Bytes" },
            { tag: "negative", bytes: -2048, decimals: 2, text: "-2 KB" },
            { tag: "past the last unit", bytes: Math.pow(1024, 9), decimals: 2, text: "1024 YB" },
            { tag: "not a number", bytes: NaN, decimals: 2, text: "N/A" },
            { tag: "missing", bytes: undefined, decimals: 2, text: "N/A" },
            { tag: "garbage", bytes: "lots", decimals: 2, text: "N/A" },
        ]
    }

    function test_formatBytes(data) {
        compare(GalleryData.formatBytes(data.bytes, data.decimals), data.text)
    }

    function test_storageFigures_data() {
        return [
            { tag: "texts with a fraction", payload: { total: "900", used: "250.7" },
              figures: { total: 900, used: 250, remaining: 650 } },
            { tag: "numbers", payload: { total: 1000, used: 100 },
              figures: { total: 1000, used: 100, remaining: 900 } },
            { tag: "empty disk", payload: { total: 0, used: 0 },
              figures: { total: 0, used: 0, remaining: 0 } },
            { tag: "missing total", payload: { used: 5 }, figures: null },
            { tag: "garbage", payload: { total: "lots", used: "some" }, figures: null },
            { tag: "negative", payload: { total: 100, used: -5 }, figures: null },
            { tag: "more used than there is", payload: { total: 100, used: 200 }, figures: null },
            { tag: "null", payload: { total: null, used: null }, figures: null },
        ]
    }

    function test_storageFigures(data) {
        compare(GalleryData.storageFigures(data.payload), data.figures)
    }

    function test_cellLines_data() {
        return [
            { tag: "full", metadata: { filter: "Ha", exptime: 30, xbinning: 2, ybinning: 2 },
              lines: ["Filter: Ha", "Exposure: 30s", "Bin: 2x2"] },
            { tag: "fraction", metadata: { filter: "L", exptime: 0.5, xbinning: 1, ybinning: 3 },
              lines: ["Filter: L", "Exposure: 0.5s", "Bin: 1x3"] },
            { tag: "zeros and blanks", metadata: { filter: "", exptime: 0, xbinning: 0, ybinning: "" },
              lines: ["Filter: N/A", "Exposure: N/A", "Bin: 1x1"] },
            { tag: "nothing", metadata: {},
              lines: ["Filter: N/A", "Exposure: N/A", "Bin: 1x1"] },
        ]
    }

    function test_cellLines(data) {
        compare([GalleryData.filterLine(data.metadata), GalleryData.exposureLine(data.metadata),
                 GalleryData.binningLine(data.metadata)], data.lines)
    }

    function test_infoRows_data() {
        return [
            { tag: "full", metadata: { filename: "m42.fits", filesize: 1572864, frame: "Light",
                                       xbinning: 2, ybinning: 2,
                                       "date-obs": "2024-03-12T21:04:05.250", filter: "Ha",
                                       exptime: 30, "ccd-temp": -10 },
              values: ["m42.fits", "1.5 MB", "Light", "2x2", "2024-03-12 21:04:05", "Ha",
                       "30.000", "-10.00"] },
            { tag: "zeros", metadata: { filesize: 0, frame: 0, ybinning: 2, exptime: 0,
                                        "ccd-temp": 0 },
              values: ["N/A", "N/A", "N/A", "1x2", "N/A", "N/A", "0.000", "0.00"] },
            { tag: "texts and nulls", metadata: { exptime: "30", "ccd-temp": null },
              values: ["N/A", "N/A", "N/A", "1x1", "N/A", "N/A", "30", "N/A"] },
        ]
    }

    function test_infoRows(data) {
        const rows = GalleryData.infoRows({ metadata: data.metadata })
        compare(rows.map(function(row) { return row.label }),
                ["Filename:", "Size:", "Frame:", "Binning:", "Captured on:", "Filter:",
                 "Exposure:", "Temperature:"])
        compare(rows.map(function(row) { return row.value }), data.values)
    }

    // An image the list read again still holds was not deleted, whatever
    // the device said: `still` holds those, and the names of the first.
    function test_deletionReport_data() {
        const names = ["frame_1.fits", "frame_2.fits", "frame_3.fits"]
        return [
            { tag: "all gone", count: 3, still: { count: 0, names: [] }, single: false,
              success: true, text: "Successfully deleted 3 image(s)" },
            { tag: "all kept", count: 3, still: { count: 3, names: names }, single: false,
              success: false, text: "Deleted 0 of 3 image(s).\n\nStill on the device:\n"
                                    + "frame_1.fits\nframe_2.fits\nframe_3.fits" },
            // An id is kept whole for the device, and cut where it is drawn.
            { tag: "kept, named by a long uuid", count: 1,
              still: { count: 1, names: ["u".repeat(100000)] }, single: false, success: false,
              text: "Deleted 0 of 1 image(s).\n\nStill on the device:\n" + "u".repeat(255) + "…" },
            { tag: "more kept than named", count: 3, still: { count: 3, names: names },
              single: false, max: 2, success: false,
              text: "Deleted 0 of 3 image(s).\n\nStill on the device:\n"
                    + "frame_1.fits\nframe_2.fits\n…and 1 more" },
            { tag: "more kept than given names", count: 80000,
              still: { count: 79999, names: names.slice(0, 2) }, single: false, max: 2,
              success: false, text: "Deleted 1 of 80000 image(s).\n\nStill on the device:\n"
                                    + "frame_1.fits\nframe_2.fits\n…and 79997 more" },
            { tag: "single gone", count: 1, still: { count: 0, names: [] }, single: true,
              success: true, text: "Successfully deleted image" },
            { tag: "single kept", count: 1, still: { count: 1, names: names.slice(0, 1) },
              single: true, success: false,
              text: "Delete failed: the device still lists the image" },
        ]
    }

    function test_deletionReport(data) {
        compare(GalleryData.deletionReport(data.count, data.still, data.single, data.max || 10),
                { success: data.success, text: data.text })
    }

    function test_infoRowsWithoutRecord() {
        for (const row of GalleryData.infoRows(null))
            compare(row.value, "N/A", row.label)
    }
}
