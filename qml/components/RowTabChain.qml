import QtQuick
import VexaroTools

// Tab and Shift+Tab along the rows of `view`, a list that makes only the rows
// near its view, each row with one Tab stop (its `tabStop`). Holds the list
// (and whatever is declared with it) between two doors.
//
// Qt's Tab chain holds only the rows that exist, in the order they were
// made: rows made as the view scrolls come in the wrong order, and rows never
// made are passed by. So the chain moves the keys itself, from row to row as
// KeyNavigation does between items: it brings the neighbouring row into view,
// which makes it, and gives its stop the keys. Tab from the last row goes on
// to what follows the list, Shift+Tab from the first to what precedes it.
// Coming from outside, Qt's chain lands on a door, which passes the keys to
// the first row (Tab) or the last (Shift+Tab).
//
// The Down and Up arrows move the keys the same way, from stop to stop, and
// stay at the list's ends; no arrow ever makes a row the list's current one,
// which is the user's choice by the pointer. The row with the keys stays in
// view when the list changes size.
Item {
    id: chain

    required property ListView view
    default property alias content: body.data

    // Where the keys are, also where the window's keeper holds them, and
    // whether that is in the list: its rows move them.
    readonly property Item keysAt: ItemTree.placeOf(Window.activeFocusItem)
    readonly property bool holdsKeys: view.visible && ItemTree.within(keysAt, view)

    // The row of the list that `item` lies in, or null.
    function rowOf(item) {
        for (let above = item; above; above = above.parent) {
            if (above.parent === view.contentItem)
                return above.tabStop !== undefined ? above : null
        }
        return null
    }

    // Whether the row `item` lies in is one the list let go of as it
    // scrolled: it keeps it a moment before deleting it, still shown.
    function dropped(item) {
        const row = rowOf(item)
        return row !== null
                && view.itemAtIndex(view.indexAt(row.x + row.width / 2,
                                                 row.y + row.height / 2)) !== row
    }

    // Where the middle of the row `item` lies in is, along the list's
    // content; NaN outside a row.
    function positionOf(item) {
        const row = rowOf(item)
        return row ? row.y + row.height / 2 : NaN
    }

    // Whether `row` shows whole in the view.
    function shows(row) {
        const slack = 0.5
        return row.visible && !dropped(row) && row.y >= view.contentY - slack
               && row.y + row.height <= view.contentY + view.height + slack
    }

    // The row that shows whole in the view nearest to `position` (along the
    // list's content; NaN for the first that shows), the later one of two as
    // near: where the keys wait when the row they were on went. Null when no
    // row shows whole.
    function rowInView(position) {
        let nearest = null
        let distance = Infinity
        const rows = view.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.tabStop === undefined || !shows(row))
                continue
            const away = isNaN(position) ? row.y : Math.abs(row.y + row.height / 2 - position)
            if (away < distance || away === distance && row.y > nearest.y) {
                nearest = row
                distance = away
            }
        }
        return nearest
    }

    // Gives the keys to the stop of the first row from `index` on (forward)
    // or back (not forward) whose stop takes them, bringing it into view;
    // whether there was one. The view stays where it was when there was none.
    function showKeysFrom(index, forward) {
        const contentY = view.contentY
        const reason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason
        for (let row = index; row >= 0 && row < view.count; row += forward ? 1 : -1) {
            view.positionViewAtIndex(row, ListView.Contain)
            const item = view.itemAtIndex(row)
            const stop = item ? item.tabStop : null
            if (stop && stop.visible && stop.enabled) {
                stop.forceActiveFocus(reason)
                return true
            }
        }
        view.contentY = contentY
        return false
    }

    // Gives the keys to the Tab stop that follows the list (forward) or
    // precedes it.
    function leave(forward) {
        const door = forward ? exit : entrance
        const next = door.nextItemInFocusChain(forward)
        if (next && !ItemTree.within(next, chain))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    function enter(forward) {
        if (!showKeysFrom(forward ? 0 : view.count - 1, forward))
            leave(forward)
    }

    // From the row with the keys to its neighbour. Keys on a row but not on
    // its stop (a row the keeper holds them on) go forward to that stop
    // first, and keys on the list itself to its first row or out before it,
    // as Qt's chain would. An arrow (`leaves` false) stays in the list.
    function step(forward, leaves) {
        const row = rowOf(keysAt)
        if (!row) {
            if (forward)
                enter(true)
            else if (leaves)
                leave(false)
            return
        }
        const index = view.indexAt(row.x, row.y)
        const from = forward && keysAt !== row.tabStop ? index : index + (forward ? 1 : -1)
        if (index >= 0 && showKeysFrom(from, forward) || !leaves)
            return
        leave(forward)
    }

    FocusInView {
        flickable: chain.view
    }

    // The list's own arrows would make the next row current and give the
    // bare row the keys, undrawn; the chain's shortcuts take only the plain
    // arrows, so an arrow with a modifier would still reach the list.
    Binding {
        target: chain.view
        property: "keyNavigationEnabled"
        value: false
    }

    // A list lets go of the rows it scrolls away from, but keeps its
    // current row with the keys on it, unseen: the keys then wait on a row
    // that shows, from the frame the list let go of it. Keys waiting on a
    // row go on waiting on one that shows as the list scrolls.
    Connections {
        target: chain.Window.window
        enabled: chain.holdsKeys

        function onAfterAnimating() {
            const at = chain.keysAt
            const away = chain.dropped(at) || at === chain.rowOf(at) && !chain.shows(at)
            const keeper = away ? ItemTree.keeperOf(chain) : null
            if (keeper)
                keeper.keysFor(at, null, chain.positionOf(at), null)
        }
    }

    // Stops in Qt's chain that draw nothing and keep no keys: Qt's chain
    // reaches the entrance going forward and the exit going back.
    Item {
        id: entrance
        activeFocusOnTab: true
        onActiveFocusChanged: {
            if (entrance.activeFocus)
                chain.enter(true)
        }
    }

    Item {
        id: body
        anchors.fill: parent
    }

    Item {
        id: exit
        activeFocusOnTab: true
        onActiveFocusChanged: {
            if (exit.activeFocus)
                chain.enter(false)
        }
    }

    Shortcut {
        sequence: "Tab"
        enabled: chain.holdsKeys
        onActivated: chain.step(true, true)
    }
    Shortcut {
        // Also the Backtab that Shift+Tab sends on some platforms.
        sequence: "Shift+Tab"
        enabled: chain.holdsKeys
        onActivated: chain.step(false, true)
    }
    Shortcut {
        sequence: "Down"
        enabled: chain.holdsKeys
        onActivated: chain.step(true, false)
    }
    Shortcut {
        sequence: "Up"
        enabled: chain.holdsKeys
        onActivated: chain.step(false, false)
    }
}
