import QtQuick
import QtQuick.Controls
import VexaroTools

// The settings page's button: a flat rectangle in the button's colour with a
// white label, in the style's own font size. Cards use CardButton, the same
// look at 14 pixels.
Button {
    id: control

    property color backgroundColor: AppPalette.page.neutral
    // Drawn one pixel wide where a card gives its buttons a darker edge.
    property color borderColor: "transparent"
    property color labelColor: "white"
    property real radius: 6
    // Panel buttons whose flow says so turn grey and faint while disabled.
    property bool greyWhenDisabled: false

    // The keyboard presses a focused button with Return too.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: control.radius
        color: control.greyWhenDisabled && !control.enabled ? AppPalette.page.disabled
                                                            : control.backgroundColor
        opacity: control.greyWhenDisabled && !control.enabled ? 0.6 : 1
        // Keyboard focus shows as a ring in the page's text colour.
        border.width: control.visualFocus ? 2 : control.borderColor.a > 0 ? 1 : 0
        border.color: control.visualFocus ? AppPalette.page.text : control.borderColor
    }

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
