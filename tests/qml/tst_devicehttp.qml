import QtQuick
import QtTest
import VexaroTools
import VexaroTest

// The pages' request helper against a fake device.
TestCase {
    id: testCase
    name: "DeviceHttp"

    FakeDeviceHost {
        id: device
        address: "127.0.0.2"
    }

    property var replies: []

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
        ]
    }

    function test_outcomes(data) {
        device.setReply(8624, "GET", "/api/test", data.status, data.body)
        const reply = sendAndWait({ address: "127.0.0.2", port: 8624, path: "/api/test" })
        compare(reply.outcome, data.outcome)
        compare(reply.status, data.status)
        if (data.outcome === DeviceHttp.Answer && typeof data.body === "object")
            compare(reply.json, data.body)
        if (data.outcome === DeviceHttp.Unreadable) {
            compare(reply.json, undefined)
            verify(reply.parseError.length > 0)
        }
        compare(reply.statusText, data.reason || "OK")
    }

    function test_noAnswerIsANetworkError() {
        // Nothing listens on 127.0.0.3: the connection is refused.
        const reply = sendAndWait({ address: "127.0.0.3", port: 8624, path: "/api/test" })
        compare(reply.outcome, DeviceHttp.NetworkError)
        compare(reply.status, 0)
    }

    function test_bodyIsCompactJson() {
        device.setReply(8624, "POST", "/api/info/directory", 200, { result: true })
        sendAndWait({ method: "POST", address: "127.0.0.2", port: 8624,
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
        device.setReply(8624, "GET", "/api/test", 200, {})
        sendAndWait({ address: "127.0.0.2", port: 8624, path: "/api/test",
                      headers: { "Accept": "application/json" } })
        compare(device.requests()[0].headers["accept"], "application/json")
    }

    function test_segmentKeepsThePathItsOwn_data() {
        return [
            { tag: "plain", value: "4f1c-77", raw: "/images/4f1c-77" },
            { tag: "hash", value: "a#b", raw: "/images/a%23b" },
            { tag: "query", value: "a?b=1", raw: "/images/a%3Fb%3D1" },
            { tag: "slash", value: "../x/y", raw: "/images/..%2Fx%2Fy" },
            { tag: "blank", value: "a b", raw: "/images/a%20b" },
        ]
    }

    function test_segmentKeepsThePathItsOwn(data) {
        sendAndWait({ method: "DELETE", address: "127.0.0.2", port: 3000,
                      path: "/images/" + DeviceHttp.segment(data.value) })
        compare(device.requests()[0].rawPath, data.raw)
    }

    function test_closedSessionCallsNothing() {
        device.setFault("/api/slow", "delay", 200)
        device.setReply(8624, "GET", "/api/slow", 200, {})
        const session = DeviceHttp.session()
        let called = 0
        session.send({ address: "127.0.0.2", port: 8624, path: "/api/slow",
                       done: function() { ++called } })
        tryVerify(function() { return device.requestCount("/api/slow") === 1 }, 5000)
        session.close()
        compare(session.send({ address: "127.0.0.2", port: 8624, path: "/api/slow" }), null)
        wait(500)
        compare(called, 0)
    }

    function test_cancelledRequestCallsNothing() {
        device.setFault("/api/slow", "delay", 200)
        device.setReply(8624, "GET", "/api/slow", 200, {})
        device.setReply(8624, "GET", "/api/test", 200, {})
        const session = DeviceHttp.session()
        const done = []
        const slow = session.send({ address: "127.0.0.2", port: 8624, path: "/api/slow",
                                    done: function() { done.push("slow") } })
        session.send({ address: "127.0.0.2", port: 8624, path: "/api/test",
                       done: function() { done.push("test") } })
        session.cancel(slow)
        wait(500)
        compare(done, ["test"])
    }
}
