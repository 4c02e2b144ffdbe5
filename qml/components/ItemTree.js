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
