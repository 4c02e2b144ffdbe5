.pragma library

// Device text on one line, as it reads: control characters (line breaks
// among them) and bidi controls become a visible replacement mark, so a
// name can neither run over the next line nor show "evil" as "live".
// Only the display changes; whoever stores the value keeps it exact.
function oneLine(text) {
    return String(text).replace(
        /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g,
        "\ufffd")
}

// A device value drawn as text: a text as it came, a number or a truth
// value as its text; anything else (a list, an object, null) is no text and
// gives "". A list in a text's place would otherwise be drawn as all its
// texts joined, each within its bound but the whole without one.
function text(value) {
    const type = typeof value
    return type === "string" ? value : type === "number" || type === "boolean" ? String(value) : ""
}

// A text cut to `max` characters, "…" marking the cut, never between the
// two halves of a character outside the basic plane: for a value kept whole
// because it goes back to the device (an image's id), where it is drawn.
function cut(text, max) {
    if (text.length <= max)
        return text
    const kept = /[\ud800-\udbff]/.test(text.charAt(max - 1)) ? max - 1 : max
    return text.substring(0, kept) + "\u2026"
}

// Names in a report, one a line: at most `max` of them, then how many more
// there are, so that a long list cannot push the rest of a card away.
function boundedList(names, max) {
    let list = names.slice(0, max).join("\n")
    if (names.length > max)
        list += "\n…and " + (names.length - max) + " more"
    return list
}
