import QtQuick
import VexaroTools

// Knows which control of `scope` the keys belong to, also while they are not
// on it. A control that its own operation disables loses the keys to what
// holds it (Qt hands them to the focus scope it lies in, and a page may take
// them itself); Qt gives them back when the control is enabled again, but
// not drawn as Tab drew them, and a card raised meanwhile would see only the
// page it lies on. The keeper remembers the last control in `scope` that
// Tab stops on to have had the keys: `holder()` names it while the keys lie
// on something that holds it, and when they come back to it from there, it
// draws them again as it did.
QtObject {
    id: keeper

    required property Item scope

    // The last Tab stop in `scope` that had the keys, and whether it showed
    // them.
    property Item control: null
    property bool drawn: false
    // The keys have left `control` for something that is no Tab stop.
    property bool parked: false

    // What the keys belong to now: the item that has them, or the control
    // they fell from while they lie on something that holds it.
    function holder() {
        const focused = scope ? scope.Window.activeFocusItem : null
        if (parked && control && ItemTree.within(control, focused))
            return control
        return focused
    }

    // The keys are put somewhere on purpose: no control is remembered.
    function forget() {
        control = null
        parked = false
    }

    property Connections watch: Connections {
        target: keeper.scope ? keeper.scope.Window.window : null

        function onActiveFocusItemChanged() {
            const item = keeper.scope.Window.activeFocusItem
            if (!item)
                return
            if (!ItemTree.isStop(item)) {
                keeper.parked = keeper.control !== null
                return
            }
            const cameBack = keeper.parked && item === keeper.control
            keeper.parked = false
            if (!ItemTree.within(item, keeper.scope)) {
                keeper.control = null
                return
            }
            // Qt's own return, once the control is enabled again.
            if (cameBack && keeper.drawn && !ItemTree.drawsKeys(item))
                ItemTree.focusAsTab(item)
            keeper.control = item
            keeper.drawn = ItemTree.drawsKeys(item)
        }
    }
}
