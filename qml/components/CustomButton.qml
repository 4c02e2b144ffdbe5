import QtQuick
import QtQuick.Controls
import VexaroTools

// The push button of the main window and the add-device dialog. It reads no
// theme itself: every user passes the colours of the current scheme.
Button {
    id: control

    property color backgroundColor: AppPalette.window.accent
    property color textColor: AppPalette.white
    property color borderColor: "transparent"
    property color hoverColor: Qt.darker(backgroundColor, 1.1)

    // The hover look is part of the button's design, whatever the platform
    // says about hover effects.
    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: 14
    font.weight: Font.Medium

    // A see-through button has no fill to dim when disabled (the colour's
    // own red, green and blue are black), so its text and border dim instead.
    readonly property bool _seeThrough: backgroundColor.a === 0

    function _dimmed(colour) {
        return Qt.rgba(colour.r, colour.g, colour.b, 0.5)
    }

    scale: control.hovered && control.enabled ? 1.02 : 1
    Behavior on scale {
        NumberAnimation { duration: 200 }
    }

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 40
        radius: 8
        color: !control.enabled ? (control._seeThrough ? "transparent"
                                                       : control._dimmed(control.backgroundColor))
             : control.down ? Qt.darker(control.hoverColor, 1.1)
             : control.hovered ? control.hoverColor
             : control.backgroundColor
        border.width: control.borderColor.a > 0 ? 2 : 0
        border.color: !control.enabled && control._seeThrough ? control._dimmed(control.borderColor)
                                                               : control.borderColor

        Behavior on color {
            ColorAnimation { duration: 200 }
        }

        Rectangle {
            objectName: "shadow"
            z: -1
            y: 2
            width: parent.width
            height: parent.height - 2
            radius: parent.radius
            color: AppPalette.shadow
            visible: control.backgroundColor.a > 0
        }

        // Shown while the button has the focus from the keyboard.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.width: 2
            border.color: AppPalette.window.accent
            visible: control.visualFocus
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? control.textColor : control._dimmed(control.textColor)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
