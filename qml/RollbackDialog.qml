import QtQuick

// The version switcher's outline: what the settings page hands it and
// expects back.
Item {
    id: dialog

    property var deviceDiscovery: null
    property int deviceIndex: -1

    signal closed()

    function show() {
        visible = true
    }

    visible: false
}
