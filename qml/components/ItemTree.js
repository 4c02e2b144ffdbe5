.pragma library

// Whether `item` is `ancestor` or lies inside it (an item's parents, not its
// visual stacking). Null items lie nowhere.
function within(item, ancestor) {
    for (let above = item; above; above = above.parent) {
        if (above === ancestor)
            return true
    }
    return false
}

// Whether Tab can stop on `item`: it is shown, enabled and takes the keys on
// Tab.
function isStop(item) {
    return Boolean(item) && item.visible && item.enabled && item.activeFocusOnTab
}

// The Tab stops of the window `from` lies in, in Tab order from `from` on,
// once round. `from` need not be a stop itself.
function stopsAfter(from) {
    // Qt's chain goes round the window; the bound is for a chain that never
    // comes back to where it began.
    const stops = []
    let stop = from
    for (let taken = 0; taken < 10000; ++taken) {
        stop = stop.nextItemInFocusChain(true)
        if (!stop || stop === from || stops.indexOf(stop) >= 0)
            break
        stops.push(stop)
    }
    return stops
}

// Whether the keys may be put on `item` when they must leave a control
// that went: a Tab stop that does nothing by itself (a list's door only
// passes them on, and may pass them to anything) and is no destructive
// control, which the next Space would press.
function takesFallback(item) {
    return isStop(item) && item.destructive !== true && item.passesKeysOn !== true
}

// The topmost item above `item` (the window's root item when it shows).
function top(item) {
    let above = item
    while (above && above.parent)
        above = above.parent
    return above
}

// The Tab stop nearest to `place` (a control that is disabled or hidden, or
// an item that is no control, such as a page) in the smallest part of the
// tree around it that has one: `place` itself, its row, its section, up to
// `home` (the whole window when null). The next stop in Tab order, or the
// previous one where that is nearer; never a destructive control. A list
// that makes its rows as it scrolls (RowTabChain) picks the row of its own
// that shows. Null when `home` has none.
function nearestStop(place, home) {
    for (let part = place; part && part !== home; part = part.parent) {
        if (typeof part.stopInView === "function") {
            const row = part.stopInView(place)
            if (row)
                return row
            break
        }
    }
    const stops = stopsAfter(place).filter(takesFallback)
    for (let part = place; part; part = part.parent) {
        let next = -1
        let previous = -1
        for (let i = 0; i < stops.length; ++i) {
            if (within(stops[i], part)) {
                if (next < 0)
                    next = i
                previous = i
            }
        }
        if (next >= 0)
            return next + 1 <= stops.length - previous ? stops[next] : stops[previous]
        if (part === home)
            break
    }
    return null
}

// Whether `item`, which has the keys, draws them: a control draws its focus
// frame only for keys that came by the keyboard; other items show the keys
// whichever way they came.
function drawsKeys(item) {
    return item.visualFocus !== false
}

// Puts the keys on `item` drawn, as Tab does: also where it has them
// already without the focus frame (Qt gave them back by another way).
function focusAsTab(item) {
    item.forceActiveFocus(Qt.TabFocusReason)
    if (!drawsKeys(item))
        item.focusReason = Qt.TabFocusReason
}

// The window keepers (KeysKeeper), one for each window that has one.
const keepers = []

function addKeeper(keeper) {
    keepers.push(keeper)
}

function removeKeeper(keeper) {
    const at = keepers.indexOf(keeper)
    if (at >= 0)
        keepers.splice(at, 1)
}

// The keeper of the window `item` lies in, or null.
function keeperOf(item) {
    const root = top(item)
    for (let i = 0; i < keepers.length; ++i) {
        if (keepers[i].scope && top(keepers[i].scope) === root)
            return keepers[i]
    }
    return null
}

// The control the keys belong to in the window `item` lies in: where they
// are (`focused`), or the disabled control they wait for (KeysKeeper).
function keysHolder(item, focused) {
    const keeper = keeperOf(item)
    return keeper ? keeper.holder() : focused
}

// Gives the keys to `back`, drawn as Tab draws them, so the user sees where
// they landed. Where `back` is a control Tab cannot stop on now (disabled or
// hidden by its own operation, or something that holds controls), the
// nearest control around it has them instead, never one outside `home` (the
// whole window when null); a control that is only disabled has them back
// once it is enabled again. False when `home` has no control for them.
function giveKeysNear(back, home) {
    if (isStop(back)) {
        focusAsTab(back)
        return true
    }
    const near = back ? nearestStop(back, home) : null
    if (!near)
        return false
    focusAsTab(near)
    const keeper = back.visible && !back.enabled && back.activeFocusOnTab ? keeperOf(back) : null
    if (keeper)
        keeper.waitFor(back, near)
    return true
}

// Gives the keys back to `back` (giveKeysNear), never to a control outside
// `otherwise` (the page). Where `back` is the page itself, or gone, or the
// page has no control for them, the page has them, with the keys of its own
// it takes.
function giveKeysBack(back, otherwise) {
    const page = back === otherwise || !back
    if (!page && giveKeysNear(back, otherwise || back))
        return
    if (otherwise)
        otherwise.forceActiveFocus()
}

// Moves the keys from `from`, inside `scope`, to the scope's next or
// previous Tab stop, going round to its first or last; they stay where they
// are when the scope has no other stop.
function tabWithin(scope, from, forward) {
    // Qt's chain runs through the whole window and goes round: out of the
    // scope at its end, back into it at its start. The bound is for a chain
    // that never comes back to where it began.
    let stop = from
    let first = null
    for (let taken = 0; taken < 10000; ++taken) {
        stop = stop.nextItemInFocusChain(forward)
        if (!stop || stop === from || stop === first)
            return
        if (within(stop, scope)) {
            stop.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            return
        }
        if (first === null)
            first = stop
    }
}

// The topmost of `items` (siblings) that is shown and that `pick` accepts:
// the highest z, and at equal z the later one, as Qt Quick stacks siblings.
// Null when there is none.
function topmost(items, pick) {
    let top = null
    for (let i = 0; i < items.length; ++i) {
        const item = items[i]
        if (item.visible && pick(item) && (top === null || item.z >= top.z))
            top = item
    }
    return top
}

// Whether `item` lies beneath `other` as Qt Quick stacks them: under the
// lowest item both lie in, the branch holding `item` has the lower z, or at
// equal z comes earlier. False when they lie in different trees.
function stacksBelow(item, other) {
    const otherLine = []
    for (let above = other; above; above = above.parent)
        otherLine.push(above)
    let branch = item
    while (branch.parent && otherLine.indexOf(branch.parent) < 0)
        branch = branch.parent
    const common = branch.parent
    if (!common)
        return false
    const otherBranch = otherLine[otherLine.indexOf(common) - 1]
    if (branch.z !== otherBranch.z)
        return branch.z < otherBranch.z
    const siblings = common.children
    for (let i = 0; i < siblings.length; ++i) {
        if (siblings[i] === branch)
            return true
        if (siblings[i] === otherBranch)
            return false
    }
    return false
}

// Whether `card` hides some of `item`: the two overlap, and `item` lies
// beneath the card. Nothing inside the card, and nothing the card lies in,
// is covered by it.
function covers(card, item) {
    if (!card || !item || within(item, card) || within(card, item))
        return false
    const box = item.mapToItem(card, 0, 0, item.width, item.height)
    if (box.x + box.width <= 0 || box.y + box.height <= 0 || box.x >= card.width
            || box.y >= card.height)
        return false
    return stacksBelow(item, card)
}
