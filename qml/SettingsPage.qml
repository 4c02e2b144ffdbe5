import QtQuick

// The per-device page laid over the main window's content. This is its
// outline: what the main window reads, sets and calls.
Rectangle {
    id: page

    property var deviceDiscovery: null
    property int deviceIndex: -1
    property var imageDownloader: null

    property bool softwareUpdateCheckInProgress: false
    property bool softwareUpdateInProgress: false
    property bool networkResetInProgress: false
    property bool halvaneResetInProgress: false
    property bool factoryResetInProgress: false
    property bool rebootInProgress: false
    property bool shutdownInProgress: false

    signal closed()

    function openRollbackDialog() {
    }

    z: 1000
    color: themeManager.isDarkTheme ? "#1a1a1a" : "#f5f5f5"

    onVisibleChanged: {
        if (visible)
            forceActiveFocus()
    }
    Keys.onEscapePressed: closed()

    // The page lies over the device list; clicks must not reach it.
    MouseArea {
        anchors.fill: parent
    }
}
