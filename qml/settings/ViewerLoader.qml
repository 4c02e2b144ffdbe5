import QtQuick

// Holds one page opened over the settings page while active; the page's
// closed() deactivates it, which destroys the page with all its state.
Loader {
    id: loader

    // Takes the keys back when the loaded page goes.
    required property Item home

    // Creates the page of `document` with `properties` (Qt.binding values
    // stay bound), unless one is open already.
    function open(document, properties) {
        if (active)
            return
        setSource(document, properties)
        active = true
    }

    anchors.fill: parent
    active: false
    visible: active
    onLoaded: (item as Item).forceActiveFocus()
    onActiveChanged: {
        if (!active && home.visible)
            home.forceActiveFocus()
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onClosed() { loader.active = false }
    }
}
