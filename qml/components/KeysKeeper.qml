import QtQuick
import VexaroTools

// The window's one rule for the keys: they move by themselves only to a
// place where a key does nothing, and a key acts only on what the user sees.
//
// Qt Quick leaves the keys on an item made invisible, and still delivers key
// presses to it; an item made disabled, or taken out of the scene, loses them
// to the focus scope it lay in, where nothing draws them. Many controls
// disable themselves the moment they are pressed, while their operation
// runs: keys moved on to a neighbour would let the next press (a double
// press, a held key's repeat) act on a control the user never chose.
//
// So the keeper follows the last control the keys were on (a Tab stop).
// When Qt takes the keys from it, they go, drawn, once the event that did it
// is handled (a card or a page that hands them on as it closes does so
// first):
// - to the holder standing over it, where it is only disabled; once it is
//   enabled again they are on it, drawn;
// - where it is hidden, removed, or dropped by a list that scrolled it away,
//   to the holder standing over an inert place nearby: in a list, the row
//   nearest to it that shows whole; elsewhere what held it (its row, its
//   section);
// - where the control names another for its keys (`keysReturnTo`: an edit's
//   field and buttons, whose edit "Modify" opened), to that control.
// On the holder a key that acts acts on nothing, Tab and Shift+Tab go on
// from the place it stands on, and other keys reach what holds that place
// (the gate). Keys the user moves elsewhere stay there.
//
// The gate (KeyGate) also lets a key act only on a control that shows whole:
// anything else is brought into view, and the key does nothing more.
QtObject {
    id: keeper

    // An item of the window, whichever.
    required property Item scope

    // The last control that had the keys, and what held it then, nearest
    // first: the place to look from once it is gone.
    property Item control: null
    property var _place: []
    // Where the keys went as they left the control: to what held it, to
    // nothing (null), or nowhere (the control itself, hidden under them);
    // undefined while they are on it.
    property var _fell: undefined
    // Where the control lay along its list's content when the keys came to
    // it (NaN outside a list): a row the list deletes at once leaves nothing
    // to ask.
    property real _rowAt: NaN
    // From the moment the keys left the control until the keeper has put
    // them somewhere: keys that act act on nothing meanwhile.
    property bool moving: false

    readonly property Item top: scope ? ItemTree.top(scope) : null

    // Stands where the keys wait: over a control that is disabled, or an
    // inert place. It draws them only while it has them.
    property Item holder: Item {
        id: stand

        // The place it stands on, and what held that place, nearest first.
        property Item place: null
        property var placeAncestors: []
        // Where the keys are, as other parts of the window ask (ItemTree.placeOf).
        readonly property Item keysPlace: place

        parent: keeper.top
        // Over the window's pages and its popups (a dialog's control waits
        // too): it draws only while it has the keys, which a popup that
        // opens over it takes.
        z: 2000000
        visible: activeFocus
        clip: true
        activeFocusOnTab: false

        Rectangle {
            id: ring
            objectName: "keysRing"
            color: "transparent"
            radius: 6
            border.width: 2
            border.color: AppPalette.window.accent
        }

        onActiveFocusChanged: {
            if (activeFocus)
                keeper._review()
        }
        onPlaceChanged: {
            if (activeFocus)
                keeper.review.restart()
        }
    }

    property KeyGate gate: KeyGate {
        window: keeper.scope ? keeper.scope.Window.window : null
        holder: keeper.holder
        place: stand.place
        shut: keeper.moving
        onTabPressed: forward => keeper._tabFrom(forward)
    }

    // The control the keys belong to: the place the holder stands on while
    // it has them, the control they have just left, before the keeper has
    // moved them, or where they are.
    function owner() {
        const focused = scope ? scope.Window.activeFocusItem : null
        if (focused === stand)
            return stand.place
        if (moving && focused === _fell && _inScene(control))
            return control
        return focused
    }

    function _ancestors(item) {
        const found = []
        for (let above = item ? item.parent : null; above; above = above.parent)
            found.push(above)
        return found
    }

    function _inScene(item) {
        try {
            return Boolean(item) && ItemTree.within(item, top)
        } catch (error) {
            // An item deleted meanwhile.
            return false
        }
    }

    // The list (RowTabChain) `item` lies in, or null.
    function _listOf(item) {
        for (let above = item; above; above = above.parent) {
            if (typeof above.rowInView === "function")
                return ItemTree.within(item, above.view) ? above : null
        }
        return null
    }

    // Whether `item` is in the scene and takes part in it: a list that
    // scrolled its row away keeps the row a moment, and the row still
    // reports itself shown.
    function _present(item) {
        if (!_inScene(item))
            return false
        const list = _listOf(item)
        return !list || !list.dropped(item)
    }

    // Where the keys go when they must leave `item` (a control disabled,
    // hidden, removed or dropped, or a place that is no control): whether
    // `{ stop }` has them or the holder stands over `{ hold }`. `ancestors`
    // held `item` (nearest first) and `y` is where it lay in its list's
    // content, for an item that is gone. Null where there is no place.
    function _target(item, ancestors, y) {
        const present = _present(item)
        if (present && ItemTree.isStop(item))
            return { stop: item }
        if (present && item.keysReturnTo)
            return _target(item.keysReturnTo, _ancestors(item.keysReturnTo), NaN)
        const list = _listOf(present ? item : ancestors.find(above => _inScene(above)) || null)
        // In a list, a control of a row; a row itself only where it shows.
        const row = list && present ? list.rowOf(item) : null
        if (present && item.visible && (!list || row && (row !== item || list.shows(row))))
            return { hold: item }
        if (list) {
            const near = list.rowInView(present ? list.positionOf(item) : y)
            if (near)
                return { hold: near }
        }
        const from = list ? [list].concat(_ancestors(list)) : present ? _ancestors(item) : ancestors
        let branch = list ? null : item
        for (const part of from) {
            if (_inScene(part) && part.visible && part !== top && part.width > 0 && part.height > 0
                    && _showsOtherThan(part, branch))
                return { hold: part }
            branch = part
        }
        return null
    }

    // Whether `part` shows something besides `branch` (one of its children,
    // or null): a place where only the gone control was shows nothing.
    function _showsOtherThan(part, branch) {
        const children = part.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i] !== branch && children[i].visible)
                return true
        }
        return false
    }

    // Puts the keys where `_target` says (`ancestors` null: what holds `item`
    // now); false when there is no place for them, or it lies outside `home`
    // (an item of the window, or null).
    function keysFor(item, ancestors, y, home) {
        const target = _target(item, ancestors || _ancestors(item), y)
        const place = target ? target.stop || target.hold : null
        if (!place || home && !ItemTree.within(place, home))
            return false
        if (target.stop) {
            ItemTree.focusAsTab(place)
            return true
        }
        _hold(place)
        return true
    }

    function _hold(place) {
        _unwatch(stand.place)
        stand.placeAncestors = _ancestors(place)
        stand.place = place
        place.visibleChanged.connect(keeper._heldPlaceChanged)
        place.enabledChanged.connect(keeper._heldPlaceChanged)
        _standOver()
        stand.forceActiveFocus(Qt.TabFocusReason)
    }

    // The holder over its place, as far as the views the place lies in show
    // it: the ring a focus frame's width around the place.
    function _standOver() {
        const place = stand.place
        if (!place || !_inScene(place))
            return
        const box = place.mapToItem(top, -3, -3, place.width + 6, place.height + 6)
        let left = Math.max(box.x, 0)
        let upper = Math.max(box.y, 0)
        let right = Math.min(box.x + box.width, top.width)
        let lower = Math.min(box.y + box.height, top.height)
        for (let above = place.parent; above; above = above.parent) {
            if (!above.clip)
                continue
            const view = above.mapToItem(top, 0, 0, above.width, above.height)
            left = Math.max(left, view.x)
            upper = Math.max(upper, view.y)
            right = Math.min(right, view.x + view.width)
            lower = Math.min(lower, view.y + view.height)
        }
        stand.x = left
        stand.y = upper
        stand.width = Math.max(0, right - left)
        stand.height = Math.max(0, lower - upper)
        ring.x = box.x - left
        ring.y = box.y - upper
        ring.width = box.width
        ring.height = box.height
    }

    // While the holder has the keys: its place enabled again gets them
    // back; hidden, removed or dropped, it hands them to an inert place
    // nearby.
    function _review() {
        if (!stand.activeFocus)
            return
        const place = stand.place
        if (_present(place) && place.visible) {
            if (ItemTree.isStop(place))
                ItemTree.focusAsTab(place)
            else
                _standOver()
            return
        }
        const list = _listOf(place) || _listOf(stand.placeAncestors.find(above => _inScene(above)))
        const y = list && _inScene(place) ? list.positionOf(place) : NaN
        if (!keysFor(place, stand.placeAncestors, y, null)) {
            // Nothing of the window shows around it.
            stand.place = null
            top.forceActiveFocus()
        }
    }

    property Timer review: Timer {
        interval: 0
        onTriggered: keeper._review()
    }

    property Connections _frames: Connections {
        target: keeper.gate.window
        enabled: stand.activeFocus

        function onAfterAnimating() { keeper._review() }
    }

    // Tab and Shift+Tab on the holder go on from its place.
    function _tabFrom(forward) {
        const place = stand.place
        const from = _inScene(place) ? place : stand.placeAncestors.find(above => _inScene(above))
        const next = from ? from.nextItemInFocusChain(forward) : null
        if (next && next !== stand)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    function _heldPlaceChanged() {
        review.restart()
    }

    function _unwatch(item) {
        if (!item)
            return
        try {
            item.visibleChanged.disconnect(keeper._heldPlaceChanged)
            item.enabledChanged.disconnect(keeper._heldPlaceChanged)
        } catch (error) {
            // An item deleted meanwhile.
        }
    }

    // `visible` and `enabled` change as well when what holds the item is
    // hidden or disabled. Connected by hand: a handler of `enabled` cannot be
    // declared in a Connections, which has an `enabled` of its own.
    function _follow(item) {
        _unfollow()
        control = item
        _place = _ancestors(item)
        item.visibleChanged.connect(keeper._controlChanged)
        item.enabledChanged.connect(keeper._controlChanged)
    }

    function _unfollow() {
        const item = control
        control = null
        _place = []
        _fell = undefined
        if (!item)
            return
        try {
            item.visibleChanged.disconnect(keeper._controlChanged)
            item.enabledChanged.disconnect(keeper._controlChanged)
        } catch (error) {
            // An item deleted meanwhile.
        }
    }

    // Hidden, the control keeps the keys; disabled or removed, it moves them
    // to what held it, or to nothing, before or after it says so.
    function _controlChanged() {
        if (!control || ItemTree.isStop(control))
            return
        const focused = scope.Window.activeFocusItem
        if (_fell === undefined && focused !== null && ItemTree.within(focused, control)
                && !control.visible)
            _fell = control
        if (_fell !== undefined || focused !== null && ItemTree.within(focused, control))
            _look()
    }

    function _look() {
        moving = true
        settle.restart()
    }

    // Once the event is handled: the keys still where Qt left them as they
    // left the control, and the control no longer taking them, the keeper
    // puts them where they belong. The control still taking them, they were
    // put on what held it on purpose.
    function _settle() {
        moving = false
        const lost = control
        const place = _place
        if (_fell === undefined || scope.Window.activeFocusItem !== _fell)
            return
        const list = _listOf(lost) || _listOf(place.find(above => _inScene(above)) || null)
        const y = list && _inScene(lost) ? list.positionOf(lost) : _rowAt
        const taking = _present(lost) && ItemTree.isStop(lost)
        _unfollow()
        if (!taking)
            keysFor(lost, place, y, null)
    }

    property Timer settle: Timer {
        interval: 0
        onTriggered: keeper._settle()
    }

    property Connections _keys: Connections {
        target: keeper.gate.window

        function onActiveFocusItemChanged() {
            const item = keeper.scope.Window.activeFocusItem
            if (item === stand)
                return
            if (item && ItemTree.isStop(item)) {
                keeper._follow(item)
                const list = keeper._listOf(item)
                keeper._rowAt = list ? list.positionOf(item) : NaN
            } else if (keeper.control && keeper._fell === undefined
                       && (item === null || keeper._place.indexOf(item) >= 0)) {
                keeper._fell = item
                keeper._look()
            } else {
                // Put elsewhere on purpose, or moved again after they fell:
                // they stay where they are now.
                keeper._unfollow()
            }
        }
    }

    Component.onCompleted: ItemTree.addKeeper(keeper)
    // The control it follows outlives the keeper as the window closes: its
    // last changes must not reach a keeper that is gone.
    Component.onDestruction: {
        ItemTree.removeKeeper(keeper)
        _unfollow()
        _unwatch(stand.place)
    }
}
