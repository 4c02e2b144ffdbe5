.pragma library
.import "Settled.js" as Settled

// Whether the controls of a page or a card can be used at the size the page
// has: each enabled control lies inside the page once the views it sits in
// have scrolled to it, and a click at its centre reaches it, not something
// lying over it.

function isMouseArea(item) {
    return item.acceptedButtons !== undefined && item.pressAndHoldInterval !== undefined
}

function isButton(item) {
    return item.autoExclusive !== undefined && item.checkable !== undefined
}

function isTextField(item) {
    return item.echoMode !== undefined && item.selectByMouse !== undefined
}

function isComboBox(item) {
    return item.popup !== undefined && item.displayText !== undefined
           && item.currentIndex !== undefined
}

function isFlickable(item) {
    return item.flickableDirection !== undefined && item.contentItem !== undefined
}

function isScrollBar(item) {
    return item.policy !== undefined && item.orientation !== undefined
           && item.stepSize !== undefined
}

// An item a press at its place goes to (and ends at).
function takesClicks(item) {
    if (!item.enabled)
        return false
    if (isMouseArea(item))
        return item.acceptedButtons !== Qt.NoButton
    return isButton(item) || isComboBox(item) || isTextField(item) || isScrollBar(item)
           || (isFlickable(item) && item.interactive)
}

// The children of `item`, the one drawn on top first.
function topFirst(item) {
    const kids = []
    for (let i = 0; i < item.children.length; ++i)
        kids.push({ item: item.children[i], index: i })
    kids.sort(function(a, b) { return (b.item.z - a.item.z) || (b.index - a.index) })
    return kids.map(function(kid) { return kid.item })
}

// The item that takes a press at (`x`, `y`) of `item`, or null.
function receiverAt(item, x, y) {
    if (!item.visible || item.opacity <= 0)
        return null
    const inside = x >= 0 && y >= 0 && x < item.width && y < item.height
    if (item.clip && !inside)
        return null
    const kids = topFirst(item)
    for (let i = 0; i < kids.length; ++i) {
        const point = item.mapToItem(kids[i], x, y)
        const found = receiverAt(kids[i], point.x, point.y)
        if (found)
            return found
    }
    return inside && takesClicks(item) ? item : null
}

// The controls under `layer` a user can press, in tree order; items named in
// `ignored` (the click blockers beneath everything) are left out.
function controls(layer, ignored) {
    const found = []
    const walk = function(item) {
        if (!item.visible || item.opacity <= 0)
            return
        if (takesClicks(item) && !isFlickable(item) && !isScrollBar(item)
                && ignored.indexOf(item.objectName) < 0)
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            walk(item.children[i])
    }
    walk(layer)
    return found
}

// Scrolls every view `control` sits in so that it shows, the innermost
// first, as far as each view can scroll; whether any view moved.
function bringIntoView(control) {
    let moved = false
    for (let view = control.parent; view; view = view.parent) {
        if (!isFlickable(view))
            continue
        const at = control.mapToItem(view.contentItem, 0, 0)
        const scroll = function(position, start, size, viewSize, origin, contentSize) {
            let wanted = position
            if (start + size > wanted + viewSize)
                wanted = start + size - viewSize
            if (start < wanted)
                wanted = start
            return Math.max(origin, Math.min(wanted, origin + Math.max(0, contentSize - viewSize)))
        }
        const y = scroll(view.contentY, at.y, control.height, view.height, view.originY,
                         view.contentHeight)
        const x = scroll(view.contentX, at.x, control.width, view.width, view.originX,
                         view.contentWidth)
        moved = moved || x !== view.contentX || y !== view.contentY
        view.contentY = y
        view.contentX = x
    }
    return moved
}

function within(item, ancestor) {
    for (let i = item; i; i = i.parent) {
        if (i === ancestor)
            return true
    }
    return false
}

function describe(item) {
    return (item.objectName || String(item)) + (item.text !== undefined ? " \"" + item.text
                                                                            + "\"" : "")
}

// What keeps the controls of `layer` from use on `page` (the item the window
// shows), one line each; empty when nothing does. `test` is the TestCase,
// which waits for the layouts to settle.
function problems(test, page, layer, ignored) {
    const found = []
    Settled.layouts(test, layer)
    const list = controls(layer, ignored || [])
    for (let i = 0; i < list.length; ++i) {
        const control = list[i]
        // A view that scrolled for an earlier control may have let this one
        // go (a delegate far from what it shows now).
        if (!within(control, layer))
            continue
        // The rows a view makes as it scrolls take their sizes, and move the
        // rows after them, only when they are laid out.
        for (let round = 0; round < 5 && bringIntoView(control); ++round)
            Settled.layouts(test, control)
        const box = control.mapToItem(page, 0, 0, control.width, control.height)
        const slack = 0.5
        if (box.x < -slack || box.y < -slack || box.x + box.width > page.width + slack
                || box.y + box.height > page.height + slack) {
            found.push(describe(control) + " lies outside the page at " + JSON.stringify(box))
            continue
        }
        const centre = control.mapToItem(page, control.width / 2, control.height / 2)
        const receiver = receiverAt(page, centre.x, centre.y)
        if (!receiver || !within(receiver, control))
            found.push(describe(control) + " is covered by "
                       + (receiver ? describe(receiver) : "nothing that takes clicks"))
    }
    return found
}

// The number of controls `problems` looks at.
function count(layer, ignored) {
    return controls(layer, ignored || []).length
}

// Where `item` is not wholly shown, or "" when it is: each view it lies in
// shows all of it, and so does `top` (the window's root item). An item
// longer than a view shows as much of itself as the view can: it fills it.
function unseenPart(item, top) {
    const slack = 0.5
    const cut = function(start, size, length) {
        if (size > length)
            return start > slack || start + size < length - slack
        return start < -slack || start + size > length + slack
    }
    const outside = function(box, width, height) {
        return cut(box.x, box.width, width) || cut(box.y, box.height, height)
    }
    for (let view = item.parent; view; view = view.parent) {
        if (!isFlickable(view))
            continue
        const box = item.mapToItem(view, 0, 0, item.width, item.height)
        if (outside(box, view.width, view.height))
            return "outside the view " + describe(view) + " at " + JSON.stringify(box)
                   + " of " + view.width + " x " + view.height
    }
    const box = item.mapToItem(top, 0, 0, item.width, item.height)
    if (outside(box, top.width, top.height))
        return "outside the window at " + JSON.stringify(box)
    return ""
}
