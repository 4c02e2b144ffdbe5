import QtQuick
import QtQuick.Controls
import VexaroTools

// The push button of the media pages: a rounded fill that the user of the
// button picks for each state, a white label and, where given, a tip under
// the pointer.
Button {
    id: button

    property color fill: AppPalette.media.vxOrange
    property color labelColor: AppPalette.white
    property string tip: ""

    hoverEnabled: true
    ToolTip.visible: tip !== "" && hovered
    ToolTip.text: tip

    background: Rectangle {
        radius: 6
        color: button.fill
        // The fill says nothing about the keyboard: a ring shows where it is.
        border.width: button.visualFocus ? 2 : 0
        border.color: AppPalette.media.text
        Behavior on color {
            ColorAnimation { duration: 150 }
        }
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
