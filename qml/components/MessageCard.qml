import QtQuick
import QtQuick.Layouts
import VexaroTools

// The message card of the media pages: "✅ Success" or "❌ Error" over a
// message and "OK". A caller sets `isSuccess` and `messageText`, then shows
// it. It takes no clicks or keys of its own, so the page beneath stays
// usable.
Rectangle {
    id: card

    property bool isSuccess: false
    property string messageText: ""

    anchors.centerIn: parent
    width: Math.min(400, parent.width * 0.8)
    height: 200
    color: AppPalette.media.card
    border.width: 1
    border.color: themeManager.borderColor
    radius: 8
    visible: false

    ColumnLayout {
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

        Text {
            objectName: "messageText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: card.messageText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: themeManager.textColor
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // The card keeps its height: a long message gets smaller type
            // rather than running over the title and the button.
            fontSizeMode: Text.Fit
            minimumPixelSize: 9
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
