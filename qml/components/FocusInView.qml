import QtQuick
import VexaroTools

// Keeps the control the keyboard is on wholly in view inside `flickable`.
// Qt Quick's Tab chain runs through a scrolling body's content whether it is
// scrolled into view or not, so without this Tab, Shift+Tab or a closing
// page can put the keys on a control below the visible part, where Space or
// Return would press it unseen. Whenever the focus moves to a control inside
// the body, the body scrolls just enough to show it and the room its focus
// frame takes around it, and not at all when it already shows.
//
// The layout can move the control as well: an answer adds rows above it, a
// section grows, the window gets smaller. A control that showed whole before
// such a move is shown again in the same frame, before it is drawn. One the
// user has scrolled away from (the wheel, a drag) is left where the user put
// it.
QtObject {
    id: follower

    required property Flickable flickable
    // Room kept around the control: focus frames are drawn up to 4 pixels
    // outside their control.
    property real margin: 6

    // The control with the keys inside the body, or null; where it lay in the
    // content and how big the view was at the last frame, and whether it
    // showed whole then.
    property Item _followed: null
    property rect _lastBox
    property size _lastView
    property bool _shown: false
    property bool _revealing: false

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

    function _box(item) {
        return item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
    }

    // Whether `box` (in content coordinates) lies wholly inside the view.
    function _inView(box) {
        const view = flickable
        const slack = 0.5
        return box.x >= view.contentX - slack && box.y >= view.contentY - slack
               && box.x + box.width <= view.contentX + view.width + slack
               && box.y + box.height <= view.contentY + view.height + slack
    }

    function _remember(item) {
        _lastBox = _box(item)
        _lastView = Qt.size(flickable.width, flickable.height)
        _shown = _inView(_lastBox)
    }

    function reveal(item) {
        const view = flickable
        if (!view || !item || !ItemTree.within(item, view.contentItem))
            return
        const box = _box(item)
        _revealing = true
        view.contentY = _scrolled(view.contentY, box.y, box.height, view.height, view.originY,
                                  view.contentHeight)
        view.contentX = _scrolled(view.contentX, box.x, box.width, view.width, view.originX,
                                  view.contentWidth)
        _revealing = false
    }

    // The view scrolled, by the user or by a test: whether the control shows
    // is judged where it lay when it was last drawn, since a layout that is
    // about to move it has not placed it yet.
    function _scrolledByOthers() {
        if (_followed && !_revealing)
            _shown = _inView(_lastBox)
    }

    // Run once per frame while the keys are in the body, after the layouts
    // have placed their items and before the frame is drawn.
    function _follow() {
        const item = _followed
        if (!item || !flickable)
            return
        const box = _box(item)
        const moved = box.x !== _lastBox.x || box.y !== _lastBox.y || box.width !== _lastBox.width
                      || box.height !== _lastBox.height || flickable.width !== _lastView.width
                      || flickable.height !== _lastView.height
        if (moved && _shown && item.visible)
            reveal(item)
        _remember(item)
    }

    property Connections _focus: Connections {
        target: follower.flickable ? follower.flickable.Window.window : null

        function onActiveFocusItemChanged() {
            const view = follower.flickable
            // Where the keys are: also a place the window's keeper holds
            // them on.
            const item = ItemTree.placeOf(view.Window.activeFocusItem)
            follower.reveal(item)
            follower._followed = ItemTree.within(item, view.contentItem) ? item : null
            if (follower._followed)
                follower._remember(item)
        }
    }

    property Connections _scrolls: Connections {
        target: follower.flickable
        enabled: follower._followed !== null

        function onContentXChanged() { follower._scrolledByOthers() }
        function onContentYChanged() { follower._scrolledByOthers() }
    }

    property Connections _frames: Connections {
        target: follower._focus.target
        enabled: follower._followed !== null

        function onAfterAnimating() { follower._follow() }
    }
}
