.pragma library

// Waits for an event, not for a time, before a test checks that something
// did not happen.
//
// The fake devices run in the test's own process and thread. A request of
// the test's own that is answered went out behind every request sent before
// it, and the device read those first; so once its answer is back, whatever
// the program had sent is on the device's record. Two rounds: a request the
// page defers by a turn of the event loop lies behind the first round and
// ahead of the second.

// The bound of a round's wait: far above its time, on a busy machine too.
var bound = 60000

// Through the device manager: its requests to any fake device. `marker` is
// a listed fake device that the test does not watch, at `markerRow`; its
// release channel is asked for, which the page takes only for its own
// device.
function settle(test, manager, marker, markerRow) {
    const address = marker.address
    for (let round = 0; round < 2; ++round) {
        let answered = false
        const done = from => { if (from === address) answered = true }
        manager.releaseTypeReceived.connect(done)
        manager.queryReleaseType(markerRow)
        test.tryVerify(() => answered, bound, "marker answered")
        manager.releaseTypeReceived.disconnect(done)
    }
}

// Through the engine's network access, which pictures use too: a request to
// `url` (a fake device's address), answered.
function settleEngine(test, url) {
    for (let round = 0; round < 2; ++round) {
        const request = new XMLHttpRequest()
        request.open("GET", url)
        request.send()
        test.tryVerify(() => request.readyState === XMLHttpRequest.DONE, bound, "marker answered")
    }
}
