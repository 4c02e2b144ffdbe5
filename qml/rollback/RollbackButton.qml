import QtQuick
import VexaroTools

// A button of the rollback dialog: a rounded box that a click presses, or
// Return, Enter or Space while it has the keyboard, which a white frame
// shows. Users set its colours and lay its label over it.
Rectangle {
    id: button

    // False while the button must not react: neither a click nor a key then
    // presses it.
    property bool pressable: true
    property alias mouseAreaName: area.objectName
    property alias cursorShape: area.cursorShape
    readonly property bool hovered: area.containsMouse

    signal activated()

    function press() {
        if (pressable)
            activated()
    }

    height: 44
    radius: 8
    activeFocusOnTab: true
    border.width: activeFocus ? 2 : 0
    border.color: AppPalette.white
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.pressable
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
