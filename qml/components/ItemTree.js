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

// The topmost item above `item` (the window's root item when it shows).
function top(item) {
    let above = item
    while (above && above.parent)
        above = above.parent
    return above
}

// Where the keys are when `item` has them: the place the keeper's holder
// stands on (KeysKeeper), or `item` itself.
function placeOf(item) {
    return item && item.keysPlace !== undefined ? item.keysPlace : item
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
// are (`focused`), or the control they wait on (KeysKeeper).
function keysHolder(item, focused) {
    const keeper = keeperOf(item)
    return keeper ? keeper.owner() : focused
}

// Gives the keys to `back`, drawn as Tab draws them, so the user sees where
// they landed. Where `back` is a control Tab cannot stop on now, disabled by
// its own operation, the keys wait on it, drawn, and are on it once it is
// enabled again; where it is hidden or gone, or is no control, they wait on
// an inert place near it (KeysKeeper), never one outside `home` (the whole
// window when null). False when there is no such place.
function giveKeysNear(back, home) {
    if (isStop(back)) {
        focusAsTab(back)
        return true
    }
    const keeper = back ? keeperOf(back) : null
    return keeper !== null && keeper.keysFor(back, null, NaN, home)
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
