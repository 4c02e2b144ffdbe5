.pragma library
.import VexaroTools.DeviceClient 1.0 as Vexaro

// The one way the pages talk to a device themselves. It builds the address
// from the device's address, a port and a path, sends JSON bodies through
// JSON.stringify, and hands each page its answer in the three outcomes the
// device manager's own requests know: no HTTP answer, an answer that is no
// JSON, and a JSON answer. Every request names its entry of the request
// table (src/devices/requesttable_pages.cpp), which says how its answer is
// read: off the thread that draws, within the entry's bounds, every list
// and text cut to what the page shows. No page parses a device's bytes. The
// requests go through the device client (the singleton
// DeviceHttpTransport), which gives each of them an end: an overall
// time-out, a stall bound and a cap on the answer (a request that meets one
// of them has no HTTP answer, and an answer past the cap is not read);
// redirects go only to the same host and port. They are never retried.

var NetworkError = "networkError"
var Unreadable = "unreadable"
var Answer = "answer"

// A device value placed in a path: "#", "?", "/", "." or ".." must not
// change which resource the request names. The dots of "." and ".." are
// encoded too, so that no normalisation of the path takes them for a step.
function segment(value) {
    const encoded = encodeURIComponent(String(value))
    return encoded === "." || encoded === ".." ? encoded.replace(/\./g, "%2E") : encoded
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

// A reply's body as a log line carries it: its first 200 characters, and
// its length when there was more.
function logBody(reply) {
    const text = reply.text || ""
    return text.length < 200 || reply.bytes <= text.length
            ? text : text.substring(0, 200) + "... (" + reply.bytes + " bytes)"
}

// The requests of one page. A page makes one session, sends through it, and
// closes it when it goes away: from then on no callback of its requests runs,
// so nothing reaches items that no longer exist, and their connections are
// closed.
function Session() {
    this.closed = false
    this.running = []
}

// options: entry (the request's name in the table, "gallery.images"),
// method ("GET"), address, port, path, headers (name to value), body (any
// JSON value; sent as compact JSON with Content-Type "application/json", to
// which ";charset=UTF-8" is added as the pages' engine always did), bodyText
// (in place of body: JSON text made already, sent as it stands), keys
// (the keys an entry that asks for them keeps first), done(reply).
//
// The reply: `outcome` (NetworkError, Unreadable or Answer), `status` (0
// without a whole HTTP answer) and `statusText` (its reason phrase);
// `json`, the answer within its entry's bounds (undefined unless an
// Answer); `cuts`, the JSON pointer of each list or object cut to how many
// items the device sent; `parseError`, the parser's own words or the size
// refused (`tooLarge`); `text`, the body from its first non-blank character,
// at most 200 characters of it, for log lines and messages (logBody), its
// length in `bytes`, and `blank`, whether the body held nothing else; `images`, an image list entry's list
// (an ImageList), else null. A request whose entry reads only the latest
// answer gets none once a later one of the same entry went to the same
// device. Returns the request, or null when the session is closed.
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
    if (options.body !== undefined || options.bodyText !== undefined) {
        if (given["Content-Type"] === undefined)
            headers.push("Content-Type", "application/json")
        body = options.bodyText !== undefined ? String(options.bodyText)
                                              : JSON.stringify(options.body)
    }
    const request = { id: 0 }
    this.running.push(request)
    request.id = Vexaro.DeviceHttpTransport.send(
                String(options.entry), method, String(options.address), options.port,
                options.path, headers, body, options.keys || [], function(reply) {
                    const index = session.running.indexOf(request)
                    if (index < 0)
                        return // abandoned
                    session.running.splice(index, 1)
                    if (reply !== undefined && !session.closed && options.done)
                        options.done(reply)
                })
    return request
}

// An image list that holds no image.
function noImages() {
    return Vexaro.DeviceHttpTransport.emptyImageList()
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
