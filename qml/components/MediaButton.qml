import QtQuick
import QtQuick.Controls
import VexaroTools

// The button of the media pages: a rounded background coloured by the
// button's state, a white centred label or glyph in the button's own font,
// and a tool tip while the pointer is over it.
Button {
    id: control

    property color normalColor: "#6c757d"
    property color hoverColor: normalColor
    property color disabledColor: normalColor
    property color labelColor: "white"
    property real radius: 6
    property int borderWidth: 0
    property color borderNormalColor: "transparent"
    property color borderHoverColor: borderNormalColor
    property color borderDisabledColor: borderNormalColor
    property string toolTipText: ""

    hoverEnabled: true
    // Return and Enter press a focused button as Space does, so a card
    // reached by the keyboard answers the key a user tries first.
    Keys.onReturnPressed: {
        if (enabled)
            clicked()
    }
    Keys.onEnterPressed: {
        if (enabled)
            clicked()
    }
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }

    background: Rectangle {
        radius: control.radius
        color: !control.enabled ? control.disabledColor
             : control.hovered ? control.hoverColor : control.normalColor
        // A button reached by Tab shows it, as the style's own buttons do.
        border.width: control.visualFocus ? 2 : control.borderWidth
        border.color: control.visualFocus ? AppPalette.media.focus
                    : !control.enabled ? control.borderDisabledColor
                    : control.hovered ? control.borderHoverColor : control.borderNormalColor

        Behavior on color {
            ColorAnimation { duration: 150 }
        }
    }
}
