.pragma library
.import "Settled.js" as Settled

// Whether `window` shows where its keys are. The window's pixels at the
// item the keys are on, and around it as far as a focus frame reaches, are
// compared with the keys on `sink` (an item of the window that draws
// nothing, and for which nothing scrolls): some pixel must differ. The keys
// then go back to the item by `reason`. `test` is the TestCase.
function verify(test, window, sink, reason, what) {
    let top = window.contentItem
    while (top.parent)
        top = top.parent
    const item = window.activeFocusItem
    test.verify(item && item !== sink, what + ": the keys are on " + item)
    // Where the item is once the layouts have placed it: a control whose
    // row changed (a button beside it hidden) moves only then.
    Settled.layouts(test, item)
    const box = item.mapToItem(top, -4, -4, item.width + 8, item.height + 8)
    const left = Math.max(0, Math.floor(box.x))
    const upper = Math.max(0, Math.floor(box.y))
    const right = Math.min(top.width, Math.ceil(box.x + box.width))
    const lower = Math.min(top.height, Math.ceil(box.y + box.height))
    Settled.layouts(test, item)
    const withFocus = test.grabImage(top)
    sink.forceActiveFocus()
    test.compare(window.activeFocusItem, sink, what + ": the keys are elsewhere")
    Settled.layouts(test, item)
    const without = test.grabImage(top)
    item.forceActiveFocus(reason)
    test.compare(window.activeFocusItem, item, what + ": the keys are back")
    for (let y = upper; y < lower; ++y) {
        for (let x = left; x < right; ++x) {
            if (!Qt.colorEqual(withFocus.pixel(x, y), without.pixel(x, y)))
                return
        }
    }
    test.fail(what + ": no pixel at " + JSON.stringify(box) + " shows the focus")
}
