import QtQuick
import VexaroTools

// Keeps the control the keyboard is on wholly in view inside `flickable`.
// Qt Quick's Tab chain runs through a scrolling body's content whether it is
// scrolled into view or not, so without this Tab, Shift+Tab or a closing
// page can put the keys on a control below the visible part, where Space or
// Return would press it unseen. Whenever the focus moves to a control inside
// the body, the body scrolls just enough to show it and the room its focus
// frame takes around it, and not at all when it already shows.
Connections {
    id: follower

    required property Flickable flickable
    // Room kept around the control: focus frames are drawn up to 4 pixels
    // outside their control.
    property real margin: 6

    target: flickable ? flickable.Window.window : null

    // The position a view at `position`, `viewSize` long, scrolls to so that
    // the span from `start`, `size` long, shows, within what the content
    // allows.
    function _scrolled(position, start, size, viewSize, origin, contentSize) {
        let wanted = position
        const from = start - margin
        const to = start + size + margin
        if (to > wanted + viewSize)
            wanted = to - viewSize
        if (from < wanted)
            wanted = from
        return Math.max(origin, Math.min(wanted, origin + Math.max(0, contentSize - viewSize)))
    }

    function reveal(item) {
        const view = flickable
        if (!view || !item || !ItemTree.within(item, view.contentItem))
            return
        const box = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        view.contentY = _scrolled(view.contentY, box.y, box.height, view.height, view.originY,
                                  view.contentHeight)
        view.contentX = _scrolled(view.contentX, box.x, box.width, view.width, view.originX,
                                  view.contentWidth)
    }

    function onActiveFocusItemChanged() {
        reveal(flickable.Window.activeFocusItem)
    }
}
