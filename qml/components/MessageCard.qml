import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The message card of the media pages: "✅ Success" or "❌ Error" over a
// message and "OK". A caller sets `isSuccess` and `messageText`, then shows
// it. It takes no clicks or keys of its own, so the page beneath stays
// usable. A long message grows the card up to the page's height; past that
// it scrolls between the title and "OK", and a word wider than the card
// breaks.
Rectangle {
    id: card

    property bool isSuccess: false
    property string messageText: ""

    anchors.centerIn: parent
    width: Math.min(400, parent.width * 0.8)
    height: Math.min(Math.max(0, parent.height - 32),
                     Math.max(200, rows.implicitHeight + 2 * rows.anchors.margins))
    color: AppPalette.media.card
    border.width: 1
    border.color: themeManager.borderColor
    radius: 8
    visible: false

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            objectName: "messageTitle"
            Layout.alignment: Qt.AlignHCenter
            text: card.isSuccess ? "✅ Success" : "❌ Error"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: card.isSuccess ? AppPalette.success : AppPalette.danger
        }

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: message.implicitHeight
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, message.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            interactive: message.implicitHeight > height
            ScrollBar.vertical: ScrollBar {
                policy: body.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Text {
                id: message
                objectName: "messageText"
                width: body.width - (body.interactive ? 12 : 0)
                height: body.contentHeight
                text: card.messageText
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: themeManager.textColor
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        MediaButton {
            objectName: "messageOkButton"
            Layout.alignment: Qt.AlignHCenter
            text: "OK"
            normalColor: AppPalette.media.neutral
            onClicked: card.visible = false
        }
    }
}
