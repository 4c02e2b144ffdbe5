import QtQuick
import VexaroTools

// Holds one page opened over the settings page while active; the page's
// closed() deactivates it, which destroys the page with all its state.
Loader {
    id: loader

    // Takes the keys back when the loaded page goes, unless what had them
    // before it opened can.
    required property Item home
    property Item keysBefore: null

    // After close() has given the keys back.
    signal keysReturned()

    // Creates the page of `document` with `properties` (Qt.binding values
    // stay bound), unless one is open already.
    function open(document, properties) {
        if (active)
            return
        keysBefore = ItemTree.keysHolder(loader, Window.activeFocusItem)
        setSource(document, properties)
        active = true
    }

    // Destroys the page and gives the keys back to what had them before it
    // opened, drawn as Tab draws them. Only once `active` has changed, and
    // with it what the page covered, can that take them again.
    function close() {
        if (!active)
            return
        const before = keysBefore
        keysBefore = null
        active = false
        if (!home.visible)
            return
        ItemTree.giveKeysBack(before, home)
        keysReturned()
    }

    anchors.fill: parent
    active: false
    visible: active
    // The page's area rests as it opens or closes.
    ClickGate.shown: active
    onLoaded: (item as Item).forceActiveFocus()

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onClosed() { loader.close() }
    }
}
