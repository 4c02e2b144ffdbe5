import QtQuick
import VexaroTools

// The video browser's outline: what the settings page hands it and expects
// back.
Rectangle {
    id: viewer

    property var deviceDiscovery: null
    property int deviceIndex: -1

    signal closed()

    color: AppPalette.media.background
    focus: true
    Keys.onEscapePressed: closed()

    MouseArea {
        anchors.fill: parent
    }
}
