import QtQuick
import VexaroTools

// The window's one rule for the keys: they rest only on a control that shows.
//
// Qt Quick leaves the keys on an item made invisible, and still delivers key
// presses to it; an item made disabled, or taken out of the scene, loses them
// to the focus scope it lay in, where nothing draws them. So an answer, a
// poll, a control's own action or a list that drops a row scrolled away
// would leave the keys acting unseen, or lost.
//
// The keeper follows the last control the keys were on (a Tab stop). The
// moment it stops showing or taking keys (it, or anything holding it, is
// hidden, disabled or removed), the keeper notes where Qt left the keys: on
// the control still, or on what held it. If they are still there when it
// looks, they go to the nearest control that shows and is enabled (the
// control's row first, then its section, then the neighbours; never a
// destructive control, never a list's door; in a list, a row in its view),
// drawn as Tab draws them. A control disabled alone is seen to at once; one
// hidden or removed, or disabled with what holds it, once the event that
// did it is handled, so that a card or a page that hands the keys on as it
// closes does so first. Keys put elsewhere on purpose meanwhile (a page that
// takes them itself) are left there.
//
// A control that is only disabled (its operation runs, a card's work holds
// it) gets the keys back, drawn, once it is enabled again, as long as they
// still wait where the keeper or a closing card put them; a destructive one
// does not. A card opened meanwhile remembers it as its opener (`holder()`).
QtObject {
    id: keeper

    // An item of the window, whichever.
    required property Item scope

    // The last control that had the keys, and what held it then, nearest
    // first: the place to look from once it is gone.
    property Item control: null
    property var _place: []
    // The control went, and where Qt left the keys then, if not on it.
    property bool _lost: false
    property Item _leftOn: null
    // Looks once the event that hid or removed the control is handled.
    property Timer later: Timer {
        interval: 0
        onTriggered: keeper._settle()
    }

    // A disabled control the keys belong to, and the control where they wait
    // for it.
    property Item waiting: null
    property Item stand: null

    // The control the keys belong to: where they are, or the disabled
    // control they wait for, or the one they have just fallen from, before
    // the keeper has moved them.
    function holder() {
        const focused = scope ? scope.Window.activeFocusItem : null
        if (waiting && focused === stand)
            return waiting
        if (_stillLeft(focused) && _inScene(control))
            return waiting && control === stand ? waiting : control
        return focused
    }

    // The keys are put somewhere on purpose: nothing waits for them.
    function forget() {
        _unwait()
        waiting = null
        stand = null
    }

    // The keys, now on `near`, go back to `control`, disabled for now, once
    // it is enabled again.
    function waitFor(control, near) {
        if (control.destructive === true)
            return
        _unwait()
        waiting = control
        stand = near
        control.visibleChanged.connect(keeper._waitingChanged)
        control.enabledChanged.connect(keeper._waitingChanged)
    }

    function _unwait() {
        const item = waiting
        if (!item)
            return
        try {
            item.visibleChanged.disconnect(keeper._waitingChanged)
            item.enabledChanged.disconnect(keeper._waitingChanged)
        } catch (error) {
            // An item deleted meanwhile.
        }
    }

    // Seen once the event that enabled it is handled, so that the control is
    // whole again.
    function _waitingChanged() {
        waitOver.restart()
    }

    property Timer waitOver: Timer {
        interval: 0
        onTriggered: keeper._waitOver()
    }

    function _ancestors(item) {
        const found = []
        for (let above = item.parent; above; above = above.parent)
            found.push(above)
        return found
    }

    function _inScene(item) {
        try {
            return Boolean(item) && ItemTree.within(item, ItemTree.top(scope))
        } catch (error) {
            // An item deleted meanwhile.
            return false
        }
    }

    // Whether the keys, on `item`, lie where the lost control left them.
    function _stillLeft(item) {
        if (!_lost)
            return false
        if (control && item && ItemTree.within(item, control))
            return true
        return item === _leftOn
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
        if (!item)
            return
        try {
            item.visibleChanged.disconnect(keeper._controlChanged)
            item.enabledChanged.disconnect(keeper._controlChanged)
        } catch (error) {
            // An item deleted meanwhile.
        }
    }

    // Notes where Qt leaves the keys as the control goes. Hidden, it keeps
    // them; disabled or removed, it moves them to what held it, or to
    // nothing, before or after it says so. Keys anywhere else were handed on
    // already, on purpose.
    function _controlChanged() {
        if (_lost || !control || ItemTree.isStop(control))
            return
        const item = scope.Window.activeFocusItem
        const onControl = item !== null && ItemTree.within(item, control)
        if (!control.visible && _inScene(control)) {
            if (onControl) {
                _lost = true
                _leftOn = null
                later.restart()
            }
            return
        }
        if (onControl) {
            fall.restart()
        } else if (item === null || _place.indexOf(item) >= 0) {
            _lost = true
            _leftOn = item
            // Disabled alone, it is seen to at once.
            if (control.visible && control.parent && control.parent.enabled)
                _settle()
            else
                later.restart()
        }
    }

    // The keys fell on what held the control, or on nothing: they went with
    // it if it was deleted, taken out or disabled, and are still there.
    function _fallen() {
        if (_lost || !scope)
            return
        const item = scope.Window.activeFocusItem
        if (item !== null && (ItemTree.isStop(item) || _place.indexOf(item) < 0))
            return
        const gone = !_inScene(control)
        if (!gone && !(control.visible && !control.enabled))
            return
        _lost = true
        _leftOn = item
        _settle()
    }

    property Timer fall: Timer {
        interval: 0
        onTriggered: keeper._fallen()
    }

    function _settle() {
        if (!scope || !_lost)
            return
        const item = scope.Window.activeFocusItem
        const lost = control
        const left = _stillLeft(item)
        _lost = false
        _leftOn = null
        if (!left || lost && ItemTree.isStop(lost))
            return
        const present = _inScene(lost)
        let from = present ? lost : null
        for (let i = 0; !from && i < _place.length; ++i) {
            if (_inScene(_place[i]))
                from = _place[i]
        }
        const near = from ? ItemTree.nearestStop(from, null) : null
        if (!near)
            return
        // The keys wait for the control they belong to: the one they waited
        // for already where the place they waited on went too.
        const owner = waiting && lost === stand ? waiting
                                                : present && lost.visible && !lost.enabled ? lost : null
        ItemTree.focusAsTab(near)
        if (owner)
            waitFor(owner, near)
    }

    function _waitOver() {
        const back = waiting
        if (!back || !ItemTree.isStop(back))
            return
        const waited = scope.Window.activeFocusItem === stand
        forget()
        if (waited)
            ItemTree.focusAsTab(back)
    }

    property Connections _keys: Connections {
        target: keeper.scope ? keeper.scope.Window.window : null

        function onActiveFocusItemChanged() {
            const item = keeper.scope.Window.activeFocusItem
            if (item && ItemTree.isStop(item)) {
                // Moved on: nothing waits for them any longer, unless the
                // keeper or a card says so once they are here.
                keeper.forget()
                keeper._lost = false
                keeper._leftOn = null
                keeper._follow(item)
            } else if (!keeper._lost && keeper._place.length > 0) {
                keeper.fall.restart()
            }
        }
    }

    Component.onCompleted: ItemTree.addKeeper(keeper)
    // A control it waits for outlives the keeper as the window closes: its
    // last changes must not reach a keeper that is gone.
    Component.onDestruction: {
        ItemTree.removeKeeper(keeper)
        _unwait()
    }
}
