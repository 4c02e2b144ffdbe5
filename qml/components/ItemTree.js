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

// Gives the keys back to `back`, drawn as Tab draws them, so the user sees
// where they landed; to `otherwise` (when set) if `back` is gone, hidden or
// disabled.
function giveKeysBack(back, otherwise) {
    if (back && back.visible && back.enabled)
        back.forceActiveFocus(Qt.TabFocusReason)
    else if (otherwise)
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
