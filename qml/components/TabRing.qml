import QtQuick
import VexaroTools

// Tab and Shift+Tab while something lies over the page `covered`. Qt Quick's
// own focus chain runs through the whole window in the order of the item
// tree and knows nothing of what covers what: over a covered page it stops
// on controls the user cannot see, and Space then presses them. While
// `holder` is set, the keys still follow that chain, but stop only inside
// `holder.item` and, unless that keeps the keys to itself (`holder.alone`, a
// card), on what lies outside `covered`: the window's header, which stays in
// view.
Item {
    id: ring

    required property Item covered
    // {item, alone} for what lies on top, or null while nothing covers
    // `covered`.
    property var holder: null

    function allows(stop) {
        return ItemTree.within(stop, holder.item)
               || (!holder.alone && !ItemTree.within(stop, covered))
    }

    // Moves the keys to the next stop the layer allows, or leaves them where
    // they are when there is none.
    function step(forward) {
        const start = covered.Window.activeFocusItem || holder.item
        let stop = start
        let first = null
        // The chain goes round: after its first stop it only repeats. The
        // bound is for a chain that never comes back to where it began.
        for (let taken = 0; taken < 10000; ++taken) {
            stop = stop.nextItemInFocusChain(forward)
            if (!stop || stop === start || stop === first)
                return
            if (allows(stop)) {
                stop.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return
            }
            if (first === null)
                first = stop
        }
    }

    // Shortcuts see the keys before the focused control does, which would
    // otherwise move along the whole chain itself.
    Shortcut {
        sequence: "Tab"
        enabled: ring.holder !== null
        onActivated: ring.step(true)
    }
    Shortcut {
        // Also the Backtab that Shift+Tab sends on some platforms.
        sequence: "Shift+Tab"
        enabled: ring.holder !== null
        onActivated: ring.step(false)
    }
}
