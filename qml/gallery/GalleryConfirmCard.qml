import QtQuick
import QtQuick.Layouts
import VexaroTools

// A card that asks before something is deleted on the device: a title, what
// goes, optionally the name of what goes, "Cancel" and the confirming
// button. Either button hides the card; the confirming one then emits
// `confirmed`. The keyboard starts on "Cancel", so Return alone never
// deletes.
MediaCard {
    id: card

    property string title: ""
    property string message: ""
    property string detail: ""
    property string confirmText: ""
    property color confirmColor: AppPalette.danger

    signal confirmed()

    baseHeight: 220
    border.width: 2
    border.color: AppPalette.danger
    defaultButton: cancelButton

    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: card.title
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: AppPalette.danger
    }

    Text {
        objectName: "confirmMessage"
        Layout.fillWidth: true
        Layout.fillHeight: true
        text: card.message
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: AppPalette.theme.textColor
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Text {
        id: detailText
        objectName: "confirmDetail"
        Layout.fillWidth: true
        visible: card.detail !== ""
        text: card.detail
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: AppPalette.theme.textColor
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignHCenter

        // The whole name, where the card had to shorten it.
        HoverHandler {
            id: detailHover
        }
        PlainToolTip {
            objectName: "confirmDetailToolTip"
            visible: detailHover.hovered && detailText.truncated
            text: card.detail
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 10

        MediaButton {
            id: cancelButton
            objectName: "cancelButton"
            text: "Cancel"
            normalColor: AppPalette.media.neutral
            onClicked: card.visible = false
        }

        MediaButton {
            objectName: "confirmButton"
            text: card.confirmText
            normalColor: card.confirmColor
            onClicked: {
                card.visible = false
                card.confirmed()
            }
        }
    }
}
