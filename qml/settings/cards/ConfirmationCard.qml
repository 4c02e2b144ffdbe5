import QtQuick
import VexaroTools

// A card that asks before an operation: "❌ Cancel" first, then the action
// button in the card's colour. `confirmed` comes only while the page still
// shows the device the card was opened for; either button hides the card.
OverlayCard {
    id: card

    property string actionText: ""
    property color actionColor: accent
    // Cards whose buttons carry a one-pixel edge in a darker tone.
    property bool edgedButtons: false
    property color actionBorderColor: actionColor

    signal confirmed()

    z: 3000
    dismissButton: cancelButton

    buttons: [
        CardButton {
            id: cancelButton
            objectName: "cancelButton"
            text: "❌ Cancel"
            backgroundColor: AppPalette.page.neutral
            borderColor: card.edgedButtons ? AppPalette.page.neutralBorder : "transparent"
            onClicked: card.visible = false
        },
        CardButton {
            objectName: "confirmButton"
            text: card.actionText
            backgroundColor: card.actionColor
            borderColor: card.edgedButtons ? card.actionBorderColor : "transparent"
            onClicked: card.actOnDevice(() => card.confirmed())
        }
    ]
}
