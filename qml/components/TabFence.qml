import QtQuick
import VexaroTools

// Keeps Tab and Shift+Tab among the Tab stops inside `scope` (a card) while
// the keys are there: they go round its own controls and never leave it.
//
// A card cannot take these keys itself: Qt Quick moves the keys on Tab at the
// focused control, which stops on Tab, before the key ever reaches the card
// it lies in. A shortcut sees the key first. Only the card that holds the
// keys enables its shortcuts, so no two ever stand for the same key: a fence
// around a scope with a fenced card in it is disabled while the card has the
// keys.
Item {
    id: fence

    required property Item scope
    readonly property bool holdsKeys: enabled && scope.visible && ItemTree.within(keysAt, scope)
    // Where the keys are: also the place the keeper holds them on.
    readonly property Item keysAt: ItemTree.placeOf(Window.activeFocusItem)

    Shortcut {
        sequence: "Tab"
        enabled: fence.holdsKeys
        onActivated: ItemTree.tabWithin(fence.scope, fence.keysAt, true)
    }
    Shortcut {
        // Also the Backtab that Shift+Tab sends on some platforms.
        sequence: "Shift+Tab"
        enabled: fence.holdsKeys
        onActivated: ItemTree.tabWithin(fence.scope, fence.keysAt, false)
    }
}
