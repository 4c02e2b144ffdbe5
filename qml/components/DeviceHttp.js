.pragma library
.import VexaroTools.DeviceClient 1.0 as Vexaro

// The one way the pages talk to a device themselves. It builds the address
// from the device's address, a port and a path, sends JSON bodies through
// JSON.stringify, and reads every answer into the three outcomes the device
// manager's own requests know: no HTTP answer, an answer that is no JSON, and
// a JSON answer. The requests go through the device client (the singleton
// DeviceHttpTransport), which gives each of them an end: an overall time-out,
// a stall bound and a cap on the answer (a request that meets one of them
// has no HTTP answer, and an answer past the cap is not read); redirects go
// only to the same host and port. They are never retried.

var NetworkError = "networkError"
var Unreadable = "unreadable"
var Answer = "answer"

// A device value placed in a path: "#", "?", "/" or ".." must not change
// which resource the request names.
function segment(value) {
    return encodeURIComponent(String(value))
}

function url(address, port, path) {
    return "http://" + address + ":" + port + path
}

// An Image's source for a picture of the device at `address`: fetched
// through the device client, from that device alone; empty for no picture.
function picture(address, pictureUrl) {
    if (!address || !pictureUrl)
        return ""
    return "image://devicepictures/" + address + "/" + encodeURIComponent(pictureUrl)
}

// Device text as a log line carries it: at most 200 characters, and the
// length of the whole when it was cut.
function logText(value) {
    const text = String(value)
    return text.length <= 200 ? text : text.substring(0, 200) + "... (" + text.length + " characters)"
}

// Reads a finished request. `json` is the parsed body (null included), or
// undefined when the body is empty, not JSON or refused for its size
// (`tooLarge`, the body then not read); `parseError` then holds the parser's
// own words, or the size refused. `statusText` is the HTTP reason phrase.
function readReply(status, statusText, text, tooLarge, cap, cuts) {
    const reply = { status: status, statusText: statusText || "", text: text || "",
                    json: undefined, tooLarge: tooLarge === true, cuts: cuts || {} }
    if (reply.status === 0) {
        reply.outcome = NetworkError
        return reply
    }
    if (tooLarge) {
        reply.outcome = Unreadable
        reply.parseError = "the answer is larger than " + cap + " bytes"
        return reply
    }
    try {
        reply.json = JSON.parse(reply.text)
        reply.outcome = Answer
    } catch (e) {
        reply.outcome = Unreadable
        reply.parseError = e.message
    }
    return reply
}

// The requests of one page. A page makes one session, sends through it, and
// closes it when it goes away: from then on no callback of its requests runs,
// so nothing reaches items that no longer exist, and their connections are
// closed.
function Session() {
    this.closed = false
    this.running = []
}

// options: method ("GET"), address, port, path, headers (name to value),
// body (any JSON value; sent as compact JSON with Content-Type
// "application/json", to which ";charset=UTF-8" is added as the pages' engine
// always did), list (true for an answer that grows with what the device
// holds, the image list: it has a larger cap), maxItems (every list of a
// JSON answer is cut to its first maxItems items, off the thread that draws,
// before the page reads it; `reply.cuts` maps the JSON pointer of each list
// cut to the number of items it left out), done(reply). Returns the request,
// or null when the session is closed.
Session.prototype.send = function(options) {
    if (this.closed)
        return null
    const session = this
    const method = options.method || "GET"
    const given = options.headers || {}
    const headers = []
    for (const name in given)
        headers.push(name, String(given[name]))
    let body = null
    if (options.body !== undefined) {
        if (given["Content-Type"] === undefined)
            headers.push("Content-Type", "application/json")
        body = JSON.stringify(options.body)
    }
    const list = options.list === true
    const cap = list ? Vexaro.DeviceHttpTransport.maxListBytes
                     : Vexaro.DeviceHttpTransport.maxAnswerBytes
    const request = { id: 0 }
    this.running.push(request)
    const maxItems = options.maxItems > 0 ? options.maxItems : 0
    request.id = Vexaro.DeviceHttpTransport.send(
                method, String(options.address), options.port, options.path, headers, body, list,
                maxItems, function(status, statusText, text, tooLarge, cuts) {
                    const index = session.running.indexOf(request)
                    if (index < 0)
                        return // abandoned
                    session.running.splice(index, 1)
                    if (!session.closed && options.done)
                        options.done(readReply(status, statusText, text, tooLarge, cap, cuts))
                })
    return request
}

// Abandons one request: its callback never runs, and its connection closes.
Session.prototype.cancel = function(request) {
    const index = this.running.indexOf(request)
    if (index < 0)
        return
    this.running.splice(index, 1)
    Vexaro.DeviceHttpTransport.abort(request.id)
}

Session.prototype.close = function() {
    this.closed = true
    const running = this.running
    this.running = []
    for (let i = 0; i < running.length; ++i)
        Vexaro.DeviceHttpTransport.abort(running[i].id)
}

function session() {
    return new Session()
}
