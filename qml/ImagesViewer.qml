import QtQuick
import VexaroTools

// The image gallery's outline: what the settings page hands it and expects
// back.
Rectangle {
    id: viewer

    property var deviceDiscovery: null
    property int deviceIndex: -1
    property var imageDownloader: null

    signal closed()

    color: AppPalette.media.background
    focus: true
    Keys.onEscapePressed: closed()

    MouseArea {
        anchors.fill: parent
    }
}
