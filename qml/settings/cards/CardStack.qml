import QtQuick
import VexaroTools

// The keyboard among the cards of the settings page. The topmost card has
// the keys, starting on its dismissing button: Escape closes that card and
// nothing behind it, and Return never confirms anything by itself. When the
// last card goes, the keys go back where they were before the first came.
QtObject {
    id: stack

    // The page whose children the cards are.
    required property Item page
    required property SettingsCore core

    // Where the keys were before the first card took them.
    property Item keysBefore: null
    // The card that was given the keys last.
    property OverlayCard keysHolder: null

    // The topmost of the cards and the pages opened over the page (z 2000
    // and above), or null; at equal z a later one lies above.
    function topmost() {
        let top = null
        for (let i = 0; i < page.children.length; ++i) {
            const item = page.children[i]
            if (item.visible && item.z >= 2000 && (top === null || item.z >= top.z))
                top = item
        }
        return top
    }

    function withinCard(item) {
        for (let above = item; above; above = above.parent) {
            if (above as OverlayCard)
                return true
        }
        return false
    }

    // Escape on the page itself: true when a card or an opened page lies
    // over it, and then only the topmost card is closed.
    function escapePressed() {
        const top = topmost()
        if (top === null)
            return false
        const card = top as OverlayCard
        if (card)
            card.dismiss()
        return true
    }

    // Return on the page itself closes a message card on top.
    function returnPressed() {
        const card = topmost() as OverlayCard
        if (card && card.messageCard)
            card.dismiss()
    }

    // Hands the keys to the topmost card, or back when the cards are gone.
    function passKeys() {
        const top = topmost()
        const card = top as OverlayCard
        const focused = page.Window.activeFocusItem
        if (card) {
            if (!withinCard(focused))
                keysBefore = focused
            keysHolder = card
            card.takeKeys()
            return
        }
        // An opened page keeps its own keys; a card that had them is gone.
        if (top !== null || keysHolder === null)
            return
        keysHolder = null
        if (focused !== null && !withinCard(focused) && focused !== page.Window.contentItem)
            return
        const back = keysBefore && keysBefore.visible && keysBefore.enabled ? keysBefore : page
        keysBefore = null
        if (page.visible)
            back.forceActiveFocus()
    }

    property Connections cards: Connections {
        target: stack.core
        function onCardToggled() { stack.passKeys() }
    }
}
