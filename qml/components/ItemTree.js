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
