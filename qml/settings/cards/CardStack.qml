import QtQuick
import VexaroTools

// The keyboard among the cards of the settings page. The topmost card has
// the keys, starting on its dismissing button (the card keeps Tab to itself):
// Escape closes that card and nothing behind it, and Return never confirms
// anything by itself. When the last card goes, the keys go back where they
// were before the first came, drawn as Tab draws them.
//
// Which card is topmost is the one ordering kept beside Qt's own focus
// chain: a click beside a card may take the keys off it, and Escape must
// still close the card on top, not the page.
QtObject {
    id: stack

    // The page whose children the cards are.
    required property Item page
    required property SettingsCore core

    // Where the keys were before the first card took them: the control they
    // belong to, also while its operation holds it disabled.
    property Item keysBefore: null
    // The card that was given the keys last.
    property OverlayCard keysHolder: null

    // The topmost card that no page opened over the settings page covers, or
    // null.
    function topmost() {
        return ItemTree.topmost(page.children, item => {
            const card = item as OverlayCard
            return card !== null && !card.covered
        }) as OverlayCard
    }

    function withinCard(item) {
        for (let above = item; above; above = above.parent) {
            if (above as OverlayCard)
                return true
        }
        return false
    }

    // Escape on the page itself: true when a card lies over it, and then
    // only the topmost card is closed.
    function escapePressed() {
        const card = topmost()
        if (card)
            card.dismiss()
        return card !== null
    }

    // Return on the page itself closes a message card on top.
    function returnPressed() {
        const card = topmost()
        if (card && card.messageCard)
            card.dismiss()
    }

    // Hands the keys to the topmost card, or back when the cards are gone.
    function passKeys() {
        const card = topmost()
        const focused = page.Window.activeFocusItem
        if (card) {
            if (!withinCard(focused))
                keysBefore = ItemTree.keysHolder(page, focused)
            keysHolder = card
            card.takeKeys()
            return
        }
        // An opened page keeps its own keys; a card that had them is gone.
        if (keysHolder === null)
            return
        keysHolder = null
        if (focused !== null && !withinCard(focused) && focused !== page.Window.contentItem)
            return
        const back = keysBefore
        keysBefore = null
        if (page.visible)
            ItemTree.giveKeysBack(back, page)
    }

    property Connections cards: Connections {
        target: stack.core
        function onCardToggled() { stack.passKeys() }
    }
}
