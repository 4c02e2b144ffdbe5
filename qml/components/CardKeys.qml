import QtQuick
import VexaroTools

// The keyboard and the pointer of a card, written once for every kind of
// card (the settings page's, the media pages', the rollback dialog's): the
// card's first child, so that its own controls lie above it.
//
// - The card takes what lands on its own area (CardShield), and the keys
//   that Tab puts on a control it covers.
// - While the keys are in the card, Tab and Shift+Tab go round its own
//   controls and never leave it (TabFence).
// - Shown, the card takes the keys at `startOn`, drawn, and remembers the
//   control they belong to (its opener); hidden while it has them, it gives
//   them back there, drawn: to a disabled opener they come once it is
//   enabled again, and meanwhile wait on it where a key does nothing; an
//   opener hidden or gone leaves them on an inert place near it
//   (ItemTree.giveKeysBack, KeysKeeper). Cards that a stack hands the keys
//   among (CardStack) leave the opener to the stack.
Item {
    id: keys

    readonly property Item card: parent
    // The control the keys start on: the choice that changes nothing. The
    // card itself where there is none.
    property Item startOn: null
    // False while a layer above hides the card: it leaves the keys alone.
    property bool guardsKeys: true
    // The card remembers its opener and gives the keys back to it.
    property bool remembersOpener: true
    // Where the keys were when the card showed.
    property Item opener: null
    // Where they go instead when the page itself had them, for a card that
    // reports the page's own work: the control that work is about, so that
    // the user sees where the keys are.
    property Item pageKeysTo: null

    function holdsKeys() {
        return ItemTree.within(Window.activeFocusItem, card)
    }

    function take() {
        if (startOn)
            startOn.forceActiveFocus(Qt.TabFocusReason)
        else
            card.forceActiveFocus()
    }

    // Takes the keys as the card shows, and gives them back as it hides.
    function follow() {
        if (!remembersOpener)
            return
        if (card.visible && guardsKeys) {
            if (!holdsKeys())
                opener = ItemTree.keysHolder(card, Window.activeFocusItem)
            take()
        } else if (!card.visible && holdsKeys()) {
            // A hidden item keeps the keys unless they are moved on.
            const back = opener === card.parent && pageKeysTo ? pageKeysTo : opener
            opener = null
            ItemTree.giveKeysBack(back, card.parent)
        }
    }

    anchors.fill: parent

    CardShield {
        card: keys.card
        guardsKeys: keys.guardsKeys
        onKeysUnderCard: keys.take()
    }
    TabFence {
        scope: keys.card
    }
    Connections {
        target: keys.card

        function onVisibleChanged() { keys.follow() }
    }
    onGuardsKeysChanged: follow()
}
