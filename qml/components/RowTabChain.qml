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
Item {
    id: chain

    required property ListView view
    default property alias content: body.data

    // The keys are in the list: its rows move them.
    readonly property bool holdsKeys: view.visible
                                      && ItemTree.within(Window.activeFocusItem, view)

    // The row of the list that `item` lies in, or null.
    function rowOf(item) {
        for (let above = item; above; above = above.parent) {
            if (above.parent === view.contentItem)
                return above.tabStop !== undefined ? above : null
        }
        return null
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

    // The stop that takes the keys when they must leave `place`, inside the
    // list: a row's stop disabled or hidden, or the list itself where a row
    // it dropped had them. The stop of the nearest row after that row that
    // shows whole, else the nearest before it; the first that shows when the
    // row is gone. Qt's chain holds the rows in the order they were made, so
    // it would pick a row by that order, maybe one out of view. Null when no
    // row that shows can take the keys, or `place` is not in the list.
    function stopInView(place) {
        if (!ItemTree.within(place, view))
            return null
        const from = rowOf(place)
        const lost = from ? view.indexAt(from.x, from.y) : -1
        let after = null
        let before = null
        const rows = view.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.tabStop === undefined || !ItemTree.takesFallback(row.tabStop)
                    || row.y < view.contentY - 0.5
                    || row.y + row.height > view.contentY + view.height + 0.5)
                continue
            const index = view.indexAt(row.x, row.y)
            if (index > lost && (!after || index < after.index))
                after = { index: index, stop: row.tabStop }
            if (index < lost && (!before || index > before.index))
                before = { index: index, stop: row.tabStop }
        }
        return after ? after.stop : before ? before.stop : null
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
    // its stop (the list focuses the row it makes current) go forward to
    // that stop first, and keys on the list itself to its first row or out
    // before it, as Qt's chain would.
    function step(forward) {
        const focused = Window.activeFocusItem
        const row = rowOf(focused)
        if (!row) {
            if (forward)
                enter(true)
            else
                leave(false)
            return
        }
        const index = view.indexAt(row.x, row.y)
        const from = forward && focused !== row.tabStop ? index : index + (forward ? 1 : -1)
        if (index < 0 || !showKeysFrom(from, forward))
            leave(forward)
    }

    // Stops in Qt's chain that draw nothing and keep no keys: Qt's chain
    // reaches the entrance going forward and the exit going back.
    Item {
        id: entrance
        readonly property bool passesKeysOn: true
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
        readonly property bool passesKeysOn: true
        activeFocusOnTab: true
        onActiveFocusChanged: {
            if (exit.activeFocus)
                chain.enter(false)
        }
    }

    Shortcut {
        sequence: "Tab"
        enabled: chain.holdsKeys
        onActivated: chain.step(true)
    }
    Shortcut {
        // Also the Backtab that Shift+Tab sends on some platforms.
        sequence: "Shift+Tab"
        enabled: chain.holdsKeys
        onActivated: chain.step(false)
    }
}
