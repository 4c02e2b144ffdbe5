import QtQuick
import QtTest
import VexaroTools
import VexaroTools.DeviceClient
import VexaroTest

// The pages' request helper against a fake device.
TestCase {
    id: testCase
    name: "DeviceHttp"

    FakeDeviceHost {
        id: device
        address: "127.0.0.2"
    }

    // A host a redirect names: it must never hear a thing.
    FakeDeviceHost {
        id: other
        address: "127.0.0.3"
        number: 3
    }

    property var replies: []
    readonly property string storagePath: "/api/info/disk-utilization"
    readonly property string subvolumesPath: "/api/software/delta/subvolumes"

    function initTestCase() {
        verify(device.start())
    }

    function init() {
        replies = []
        device.clearRequests()
        device.clearFaults()
    }

    function sendAndWait(options) {
        const session = DeviceHttp.session()
        options.done = function(reply) { replies.push(reply) }
        verify(session.send(options) !== null)
        tryVerify(function() { return replies.length === 1 }, 5000)
        return replies[0]
    }

    function test_outcomes_data() {
        return [
            { tag: "JSON answer", status: 200, body: { result: true, payload: [1, 2] },
              outcome: DeviceHttp.Answer },
            { tag: "JSON null", status: 200, body: "null", outcome: DeviceHttp.Answer },
            { tag: "HTTP error with JSON", status: 404, body: { message: "no" },
              outcome: DeviceHttp.Answer, reason: "Not Found" },
            { tag: "not JSON", status: 200, body: "<html>", outcome: DeviceHttp.Unreadable },
            { tag: "empty body", status: 200, body: "", outcome: DeviceHttp.Unreadable },
            { tag: "behind a byte-order mark", status: 200, body: "\uFEFF{\"result\": true}",
              outcome: DeviceHttp.Answer, json: { result: true } },
        ]
    }

    function test_outcomes(data) {
        device.setReply(8624, "GET", storagePath, data.status, data.body)
        const reply = sendAndWait({ entry: "gallery.storage", address: "127.0.0.2", port: 8624,
                                    path: storagePath })
        compare(reply.outcome, data.outcome)
        compare(reply.status, data.status)
        if (data.outcome === DeviceHttp.Answer && typeof data.body === "object")
            compare(reply.json, data.body)
        if (data.json)
            compare(reply.json, data.json)
        if (data.outcome === DeviceHttp.Unreadable) {
            compare(reply.json, undefined)
            verify(reply.parseError.length > 0)
        }
        compare(reply.statusText, data.reason || "OK")
    }

    // Lists and texts are cut before the page reads them, at every depth,
    // within the bounds of the request's entry, each list cut counted under
    // its JSON pointer as the device sent it; other answers reach the page
    // as the device sent them.
    function test_listsCut_data() {
        const changes = []
        for (let i = 0; i < 60; ++i)
            changes.push("change " + i)
        const longTitle = "x".repeat(5000)
        return [
            { tag: "nested lists",
              body: { payload: { "a/b": { changelog: changes, release_title: longTitle } },
                      result: true },
              json: { payload: { "a/b": { changelog: changes.slice(0, 50),
                                          release_title: "x".repeat(255) + "…" } },
                      result: true },
              cuts: { "/payload/a~1b/changelog": 60 } },
            { tag: "nothing to cut", body: { payload: { "2.0": { changelog: ["a"] } } },
              json: { payload: { "2.0": { changelog: ["a"] } } }, cuts: {} },
            { tag: "not JSON", body: "[1, 2, 3", cuts: {} },
        ]
    }

    function test_listsCut(data) {
        device.setReply(8624, "GET", "/api/software/delta/changelogs", 200, data.body)
        const reply = sendAndWait({ entry: "rollback.changelogs", address: "127.0.0.2",
                                    port: 8624, path: "/api/software/delta/changelogs" })
        compare(reply.cuts, data.cuts)
        if (data.json === undefined)
            compare(reply.outcome, DeviceHttp.Unreadable)
        else
            compare(reply.json, data.json)
    }

    // A request the table does not name, or names with another method,
    // port or path, never leaves.
    function test_onlyTheTablesRequestsLeave_data() {
        return [
            { tag: "no entry", entry: undefined, port: 8624, path: storagePath },
            { tag: "unknown entry", entry: "gallery.everything", port: 8624, path: storagePath },
            { tag: "another path", entry: "gallery.storage", port: 8624, path: "/api/info/x" },
            { tag: "another port", entry: "gallery.storage", port: 3000, path: storagePath },
            { tag: "another method", entry: "gallery.storage", method: "POST", port: 8624,
              path: storagePath },
        ]
    }

    function test_onlyTheTablesRequestsLeave(data) {
        const reply = sendAndWait({ entry: data.entry, method: data.method, address: "127.0.0.2",
                                    port: data.port, path: data.path })
        compare(reply.outcome, DeviceHttp.NetworkError)
        compare(device.requests().length, 0)
    }

    // Answers A (late), B and C of one reading for one device: the page
    // gets C alone, whatever order their reading ends in; an action's
    // answers each reach it.
    function test_latestAnswerWins() {
        device.setReply(8624, "GET", storagePath, 200, { result: true })
        device.setFault(storagePath, "delay", 600, 1)
        const session = DeviceHttp.session()
        const got = []
        for (const name of ["A", "B", "C"]) {
            session.send({ entry: "gallery.storage", address: "127.0.0.2", port: 8624,
                           path: storagePath, done: function(reply) { got.push(name) } })
            tryVerify(function() { return device.requestCount(storagePath) === got.length + 1
                                   || name === "A" && device.requestCount(storagePath) === 1 })
        }
        tryVerify(function() { return session.running.length === 0 }, 5000)
        compare(got, ["C"])

        device.setReply(3000, "DELETE", "/images/x", 200, { success: true })
        const deleted = []
        for (const name of ["A", "B"]) {
            session.send({ entry: "gallery.deleteImage", method: "DELETE", address: "127.0.0.2",
                           port: 3000, path: "/images/x",
                           done: function(reply) { deleted.push(name) } })
        }
        tryVerify(function() { return session.running.length === 0 }, 5000)
        compare(deleted.sort(), ["A", "B"])
    }

    function test_noAnswerIsANetworkError() {
        // Nothing listens on 127.0.0.3: the connection is refused.
        const reply = sendAndWait({ entry: "gallery.storage", address: "127.0.0.3", port: 8624,
                                    path: storagePath })
        compare(reply.outcome, DeviceHttp.NetworkError)
        compare(reply.status, 0)
    }

    function test_bodyIsCompactJson() {
        device.setReply(8624, "POST", "/api/info/directory", 200, { result: true })
        sendAndWait({ entry: "videos.files", method: "POST", address: "127.0.0.2", port: 8624,
                      path: "/api/info/directory",
                      body: { directory: "/home/a \"b\" é☃😀", stat: true } })
        const requests = device.requests()
        compare(requests.length, 1)
        compare(requests[0].method, "POST")
        compare(requests[0].body, '{"directory":"/home/a \\"b\\" é☃😀","stat":true}')
        // The request engine adds the charset of the text it sends.
        compare(requests[0].headers["content-type"].split(";")[0], "application/json")
    }

    function test_headersAreSent() {
        device.setReply(8624, "GET", storagePath, 200, {})
        sendAndWait({ entry: "gallery.storage", address: "127.0.0.2", port: 8624,
                      path: storagePath, headers: { "Accept": "application/json" } })
        compare(device.requests()[0].headers["accept"], "application/json")
    }

    function test_segmentKeepsThePathItsOwn_data() {
        return [
            { tag: "plain", value: "4f1c-77", raw: "/images/4f1c-77" },
            { tag: "hash", value: "a#b", raw: "/images/a%23b" },
            { tag: "query", value: "a?b=1", raw: "/images/a%3Fb%3D1" },
            { tag: "slash", value: "../x/y", raw: "/images/..%2Fx%2Fy" },
            { tag: "blank", value: "a b", raw: "/images/a%20b" },
            // Sent as a step, each would name another resource.
            { tag: "dot", value: ".", raw: "/images/%2E" },
            { tag: "dots", value: "..", raw: "/images/%2E%2E" },
            { tag: "three dots", value: "...", raw: "/images/..." },
            { tag: "a number", value: 1700000001, raw: "/images/1700000001" },
        ]
    }

    function test_segmentKeepsThePathItsOwn(data) {
        sendAndWait({ entry: "gallery.deleteImage", method: "DELETE", address: "127.0.0.2",
                      port: 3000,
                      path: "/images/" + DeviceHttp.segment(data.value) })
        compare(device.requests()[0].rawPath, data.raw)
    }

    // "Accept-Language" as the pages' engine always wrote it.
    function acceptLanguage() {
        const locale = Qt.locale().name.replace("_", "-")
        if (locale === "C")
            return "en,*"
        return locale.startsWith("en-") ? locale + ",*" : locale + ",en,*"
    }

    // Every request shape the pages send reaches the device as it did when
    // the pages' own engine sent it: method, path, each header in its order,
    // and body. Only "Accept-Encoding" is gone: no answer is decompressed.
    function test_requestsAsTheDeviceSeesThem_data() {
        const engine = ["Connection: Keep-Alive", "Accept-Language: " + acceptLanguage(),
                        "User-Agent: Mozilla/5.0"]
        const json = "Content-Type: application/json;charset=UTF-8"
        return [
            { tag: "subvolumes", entry: "rollback.subvolumes", port: 8624, path: "/api/software/delta/subvolumes",
              headers: { "Accept": "application/json" },
              head: ["Accept: application/json"].concat(engine) },
            { tag: "change logs", entry: "rollback.changelogs", port: 8624, path: "/api/software/delta/changelogs",
              head: engine },
            { tag: "image list", entry: "gallery.images", port: 3000, path: "/images",
              headers: { "Content-Type": "application/json" },
              head: ["Content-Type: application/json"].concat(engine) },
            { tag: "disk use", entry: "gallery.storage", port: 8624, path: "/api/info/disk-utilization", head: engine },
            { tag: "bulk delete", entry: "gallery.deleteImages", method: "POST", port: 3000, path: "/images/bulk-delete",
              body: { uuids: ["a", "b"] }, sent: '{"uuids":["a","b"]}',
              head: [json, "Content-Length: 19"].concat(engine) },
            { tag: "single delete", entry: "gallery.deleteImage", method: "DELETE", port: 3000, path: "/images/abc",
              head: engine },
            { tag: "sub-folders", entry: "videos.folders", method: "POST", port: 8624, path: "/api/info/directoryfolders",
              body: { directory: "/home/x/Videos" }, sent: '{"directory":"/home/x/Videos"}',
              head: [json, "Content-Length: 30"].concat(engine) },
            { tag: "listing", entry: "videos.files", method: "POST", port: 8624, path: "/api/info/directory",
              body: { directory: "/home/x/Videos", stat: true },
              sent: '{"directory":"/home/x/Videos","stat":true}',
              head: [json, "Content-Length: 42"].concat(engine) },
            { tag: "file delete", entry: "videos.deleteFile", method: "POST", port: 8624, path: "/api/system/deletefile",
              body: { directory: "/home/x/a.ser" }, sent: '{"directory":"/home/x/a.ser"}',
              head: [json, "Content-Length: 29"].concat(engine) },
        ]
    }

    function test_requestsAsTheDeviceSeesThem(data) {
        device.setReply(data.port, data.method || "GET", data.path, 200, {})
        sendAndWait({ entry: data.entry, method: data.method, address: "127.0.0.2",
                      port: data.port,
                      path: data.path, headers: data.headers, body: data.body })
        const request = device.requests()[0]
        compare(request.method, data.method || "GET")
        compare(request.rawPath, data.path)
        compare(request.head, ["Host: 127.0.0.2:" + data.port].concat(data.head))
        compare(request.body, data.sent || "")
    }

    // The bounds of every page request, in one place.
    function test_shippedBounds() {
        compare(DeviceHttpTransport.timeoutMs, 120000)
        compare(DeviceHttpTransport.stallMs, 30000)
        compare(DeviceHttpTransport.maxAnswerBytes, 4 * 1024 * 1024)
        compare(DeviceHttpTransport.maxListBytes, 32 * 1024 * 1024)
    }

    function test_boundsEndARequest_data() {
        return [
            { tag: "answer past the cap", kind: "huge", value: 64 * 1024 * 1024, status: 200,
              outcome: DeviceHttp.Unreadable },
            { tag: "endless answer", kind: "endless", value: 0, status: 200,
              outcome: DeviceHttp.Unreadable },
            { tag: "silent", kind: "never", value: 0, status: 0, outcome: DeviceHttp.NetworkError },
            { tag: "endless header", kind: "endlessHeaderLine", value: 0, status: 0,
              outcome: DeviceHttp.NetworkError },
        ]
    }

    function test_boundsEndARequest(data) {
        // The stall bound of 30 s in 0.3 s.
        testSupport.setTimingScale(0.01)
        device.setFault(storagePath, data.kind, data.value)
        const reply = sendAndWait({ entry: "gallery.storage", address: "127.0.0.2", port: 8624,
                                    path: storagePath })
        testSupport.setTimingScale(1)
        compare(reply.outcome, data.outcome)
        compare(reply.status, data.status)
        compare(reply.tooLarge, data.outcome === DeviceHttp.Unreadable)
        if (reply.tooLarge) {
            compare(reply.text, "")
            compare(reply.parseError, "the answer is larger than 4194304 bytes")
        }
        tryVerify(function() { return device.openConnections() === 0 }, 5000)
    }

    // A redirect is followed only to what the request's own entry names, on
    // the same device: never to another of the device's requests (the
    // listing's body would go to it), nor to another host or port, which
    // hear nothing.
    function test_redirects_data() {
        const image = { entry: "gallery.deleteImage", method: "DELETE", port: 3000,
                        path: "/images/a" }
        const listing = { entry: "videos.files", method: "POST", port: 8624,
                          path: "/api/info/directory" }
        return [
            { tag: "same entry", request: image, location: "http://127.0.0.2:3000/images/b",
              followed: "/images/b", outcome: DeviceHttp.Answer },
            { tag: "another request", request: listing,
              location: "http://127.0.0.2:8624/api/system/factory_reset",
              followed: "/api/system/factory_reset", outcome: DeviceHttp.NetworkError },
            { tag: "a path no entry names", request: listing,
              location: "http://127.0.0.2:8624/api/moved", followed: "/api/moved",
              outcome: DeviceHttp.NetworkError },
            { tag: "another host", request: listing,
              location: "http://127.0.0.3:8624/api/info/directory", followed: "",
              outcome: DeviceHttp.NetworkError },
            { tag: "another port", request: listing,
              location: "http://127.0.0.2:3000/api/info/directory", followed: "",
              outcome: DeviceHttp.NetworkError },
            // As a web server sends a folder's address: the same request.
            { tag: "same request, a slash added", request: listing,
              location: "http://127.0.0.2:8624/api/info/directory/",
              followed: "/api/info/directory/", outcome: DeviceHttp.Answer },
            { tag: "a slash added, asked again as a GET", request: listing, status: 303,
              location: "http://127.0.0.2:8624/api/info/directory/",
              followed: "/api/info/directory/", outcome: DeviceHttp.NetworkError },
        ]
    }

    function test_redirects(data) {
        verify(other.start())
        const request = data.request
        other.setReply(request.port, request.method, request.path, 200, { where: "other" })
        if (data.followed !== "") {
            for (const method of [request.method, "GET"])
                device.setReply(request.port, method, data.followed, 200, { where: "device" })
        }
        device.setRedirect(request.port, request.method, request.path, data.status || 307,
                           data.location)
        const reply = sendAndWait({ entry: request.entry, method: request.method,
                                    address: "127.0.0.2", port: request.port, path: request.path,
                                    body: { secret: "kept" } })
        compare(reply.outcome, data.outcome)
        if (reply.outcome === DeviceHttp.Answer)
            compare(reply.json.where, "device")
        else if (data.followed !== "")
            compare(device.requestCount(data.followed), 0)
        compare(other.requests().length, 0)
        other.stop()
    }

    // A closed session's requests end on the wire, not only in the page.
    function test_closingClosesConnections() {
        device.setFault("/api/system/deletefile", "never")
        const session = DeviceHttp.session()
        for (let i = 0; i < 3; ++i)
            session.send({ entry: "videos.deleteFile", method: "POST", address: "127.0.0.2",
                           port: 8624, path: "/api/system/deletefile", body: {} })
        tryVerify(function() { return device.openConnections() === 3 }, 5000)
        session.close()
        tryVerify(function() { return device.openConnections() === 0 }, 5000)
    }

    Component {
        id: pictureComponent
        Image {
            asynchronous: true
            cache: false
        }
    }

    // The gallery's pictures come through the device client from the
    // gallery's own device alone, and each within its cap.
    function test_pictures_data() {
        return [
            { tag: "from the device", address: "127.0.0.2", host: "127.0.0.2:3000",
              status: Image.Ready, asked: 1 },
            { tag: "named on another host", address: "127.0.0.2", host: "127.0.0.3:3000",
              status: Image.Error, asked: 0 },
            { tag: "past the thumbnail cap", address: "127.0.0.2", host: "127.0.0.2:3000",
              fault: 17 * 1024 * 1024, status: Image.Error, asked: 1 },
        ]
    }

    function test_pictures(data) {
        verify(other.start())
        const images = [{ metadata: { uuid: "p1", filename: "p1.fits" } }]
        device.setValue("images", images)
        other.setValue("images", images)
        other.clearRequests()
        const path = "/images/p1/thumbnail"
        if (data.fault)
            device.setFault(path, "huge", data.fault)
        const image = createTemporaryObject(pictureComponent, testCase, {
            sourceSize: Qt.size(170, 146),
            source: DeviceHttp.picture(data.address, "http://" + data.host + path)
        })
        tryCompare(image, "status", data.status, 5000)
        compare(device.requestCount(path), data.asked)
        compare(other.requestCount(path), 0)
        if (data.status === Image.Ready)
            verify(image.implicitWidth <= 170 && image.implicitHeight <= 146)
        tryVerify(function() { return device.openConnections() === 0 }, 5000)
        other.stop()
    }

    function test_closedSessionCallsNothing() {
        device.setFault(storagePath, "delay", 200)
        device.setReply(8624, "GET", storagePath, 200, {})
        const session = DeviceHttp.session()
        let called = 0
        session.send({ entry: "gallery.storage", address: "127.0.0.2", port: 8624, path: storagePath,
                       done: function() { ++called } })
        tryVerify(function() { return device.requestCount(storagePath) === 1 }, 5000)
        session.close()
        compare(session.send({ entry: "gallery.storage", address: "127.0.0.2", port: 8624, path: storagePath }), null)
        // Closed on the wire; and the same request sent later by another
        // session is answered, which the first would have been before it.
        tryVerify(function() { return device.openConnections() === 0 }, 5000)
        let later = false
        DeviceHttp.session().send({ entry: "gallery.storage", address: "127.0.0.2", port: 8624, path: storagePath,
                                    done: function() { later = true } })
        tryVerify(function() { return later }, 5000)
        compare(called, 0)
    }

    function test_cancelledRequestCallsNothing() {
        device.setFault(storagePath, "delay", 200)
        device.setReply(8624, "GET", storagePath, 200, {})
        device.setReply(8624, "GET", subvolumesPath, 200, {})
        const session = DeviceHttp.session()
        const done = []
        const slow = session.send({ entry: "gallery.storage", address: "127.0.0.2", port: 8624, path: storagePath,
                                    done: function() { done.push("slow") } })
        session.send({ entry: "rollback.subvolumes", address: "127.0.0.2", port: 8624,
                       path: subvolumesPath, done: function() { done.push("test") } })
        session.cancel(slow)
        // The slow one was sent first with the longer answer time: once a
        // slow request sent after it is answered, it would have been too.
        session.send({ entry: "gallery.storage", address: "127.0.0.2", port: 8624, path: storagePath,
                       done: function() { done.push("later") } })
        tryVerify(function() { return done.indexOf("later") >= 0 }, 5000)
        compare(done.filter(function(name) { return name === "slow" }), [])
        verify(done.indexOf("test") >= 0)
    }
}
