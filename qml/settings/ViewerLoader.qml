import QtQuick

// Holds one page opened over the settings page while active; the page's
// closed() deactivates it, which destroys the page with all its state.
Loader {
    id: loader

    // Takes the keys back when the loaded page goes, unless what had them
    // before it opened can.
    required property Item home
    property Item keysBefore: null
    // The loaded page as what it is: each page tells what of it has the
    // keys (`keyboardLayer`).
    readonly property var page: item

    // Creates the page of `document` with `properties` (Qt.binding values
    // stay bound), unless one is open already.
    function open(document, properties) {
        if (active)
            return
        keysBefore = Window.activeFocusItem
        setSource(document, properties)
        active = true
    }

    anchors.fill: parent
    active: false
    visible: active
    onLoaded: (item as Item).forceActiveFocus()
    onActiveChanged: {
        if (active)
            return
        const before = keysBefore
        keysBefore = null
        if (!home.visible)
            return
        if (before && before.visible && before.enabled)
            before.forceActiveFocus()
        else
            home.forceActiveFocus()
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onClosed() { loader.active = false }
    }
}
