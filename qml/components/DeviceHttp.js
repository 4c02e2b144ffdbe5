.pragma library

// The one way the pages talk to a device themselves. It builds the address
// from the device's address, a port and a path, sends JSON bodies through
// JSON.stringify, and reads every answer into the three outcomes the device
// manager's own requests know: no HTTP answer, an answer that is no JSON, and
// a JSON answer. The requests have no time-out and are never retried.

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

// Reads a finished request. `json` is the parsed body (null included), or
// undefined when the body is empty or not JSON; `parseError` then holds the
// parser's own words. `statusText` is the HTTP reason phrase.
function readReply(xhr) {
    const reply = { status: xhr.status, statusText: xhr.statusText || "",
                    text: xhr.responseText || "", json: undefined }
    if (reply.status === 0) {
        reply.outcome = NetworkError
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
// so nothing reaches items that no longer exist.
function Session() {
    this.closed = false
    this.running = []
}

// options: method ("GET"), address, port, path, headers (name to value),
// body (any JSON value; sent as compact JSON with Content-Type
// "application/json", to which the request engine adds ";charset=UTF-8"),
// done(reply). Returns the request, or null when the
// session is closed.
Session.prototype.send = function(options) {
    if (this.closed)
        return null
    const session = this
    const xhr = new XMLHttpRequest()
    const method = options.method || "GET"
    const headers = options.headers || {}
    xhr.open(method, url(options.address, options.port, options.path))
    for (const name in headers)
        xhr.setRequestHeader(name, headers[name])
    let body
    if (options.body !== undefined) {
        if (headers["Content-Type"] === undefined)
            xhr.setRequestHeader("Content-Type", "application/json")
        body = JSON.stringify(options.body)
    }
    xhr.onreadystatechange = function() {
        if (xhr.readyState !== XMLHttpRequest.DONE)
            return
        const index = session.running.indexOf(xhr)
        if (index < 0)
            return // abandoned
        session.running.splice(index, 1)
        if (!session.closed && options.done)
            options.done(readReply(xhr))
    }
    this.running.push(xhr)
    if (body === undefined)
        xhr.send()
    else
        xhr.send(body)
    return xhr
}

// Abandons one request: its callback never runs.
Session.prototype.cancel = function(xhr) {
    const index = this.running.indexOf(xhr)
    if (index < 0)
        return
    this.running.splice(index, 1)
    xhr.abort()
}

Session.prototype.close = function() {
    this.closed = true
    const running = this.running
    this.running = []
    for (let i = 0; i < running.length; ++i)
        running[i].abort()
}

function session() {
    return new Session()
}
