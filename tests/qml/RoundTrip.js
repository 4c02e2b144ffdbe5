.pragma library

var path = "/test/round-trip"
// The bound of the wait: far above a round trip's time, on a busy machine
// too.
var bound = 60000

// A request of the test's own to a fake device, answered before the test goes
// on. What a page sent to that device earlier has reached it by then, and an
// answer the device had already given has reached the page: the test can say
// that something did not happen without waiting a fixed time for it. With
// `answerAfter` (ms) the device holds its answer that long, so that answers
// it holds for less, sent before, have reached the page too.
function through(test, device, answerAfter) {
    if (answerAfter)
        device.setFault(path, "delay", answerAfter, 1)
    let answered = false
    const xhr = new XMLHttpRequest()
    xhr.onreadystatechange = function() {
        if (xhr.readyState === XMLHttpRequest.DONE)
            answered = true
    }
    xhr.open("GET", "http://" + device.address + ":8624" + path)
    xhr.send()
    test.tryVerify(function() { return answered }, bound + (answerAfter || 0),
                   "a round trip to " + device.address)
}

// The requests of `device` other than the round trips.
function requests(device) {
    return device.requests().filter(function(request) { return request.path !== path })
}
