import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The message card of the media pages: "✅ Success" or "❌ Error" over a
// message and "OK". A caller sets `isSuccess` and `messageText`, then shows
// it. A message longer than the page allows scrolls between the title and
// "OK", which stay in view; a word wider than the card breaks.
MediaCard {
    id: card

    property bool isSuccess: false
    property string messageText: ""
    property color okColor: AppPalette.media.neutral

    baseHeight: 200
    border.width: 1
    border.color: AppPalette.theme.borderColor
    defaultButton: okButton

    Keys.onReturnPressed: dismiss()
    Keys.onEnterPressed: dismiss()
    // The message scrolls under the keyboard too, whichever part holds it.
    Keys.onUpPressed: messageScroll.scrollBy(-messageText.font.pixelSize * 3)
    Keys.onDownPressed: messageScroll.scrollBy(messageText.font.pixelSize * 3)

    Text {
        objectName: "messageTitle"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: card.isSuccess ? "✅ Success" : "❌ Error"
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: card.isSuccess ? AppPalette.success : AppPalette.danger
    }

    Flickable {
        id: messageScroll
        objectName: "messageScroll"

        function scrollBy(pixels) {
            contentY = Math.max(0, Math.min(contentHeight - height, contentY + pixels))
        }

        Layout.fillWidth: true
        Layout.fillHeight: true
        implicitHeight: messageText.implicitHeight
        contentWidth: width
        contentHeight: messageText.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        FocusInView {
            flickable: messageScroll
        }

        // In the card's margin beside the message, so it covers no text.
        ScrollBar.vertical: ScrollBar {
            parent: card
            x: card.width - width - 3
            y: messageScroll.y + 20
            height: messageScroll.height
            policy: messageScroll.contentHeight > messageScroll.height ? ScrollBar.AlwaysOn
                                                                       : ScrollBar.AsNeeded
        }

        Text {
            id: messageText
            objectName: "messageText"
            width: messageScroll.width
            // Centred in the card while it fits; from the top once it scrolls.
            height: Math.max(implicitHeight, messageScroll.height)
            text: card.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            color: AppPalette.theme.textColor
        }
    }

    MediaButton {
        id: okButton
        objectName: "messageOkButton"
        Layout.alignment: Qt.AlignHCenter
        text: "OK"
        normalColor: card.okColor
        onClicked: card.visible = false
    }
}
