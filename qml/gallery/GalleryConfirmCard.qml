import QtQuick
import QtQuick.Layouts
import VexaroTools

// A card that asks before something is deleted on the device: a title, what
// goes, optionally the name of what goes, "Cancel" and the confirming
// button. Either button hides the card; the confirming one then emits
// `confirmed`. It takes no clicks or keys of its own.
Rectangle {
    id: card

    property string title: ""
    property string message: ""
    property string detail: ""
    property string confirmText: ""
    property color confirmColor: AppPalette.danger

    signal confirmed()

    anchors.centerIn: parent
    width: Math.min(400, parent.width * 0.8)
    color: AppPalette.media.card
    border.width: 2
    border.color: AppPalette.danger
    radius: 8
    visible: false

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: card.title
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
            color: themeManager.textColor
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.Fit
            minimumPixelSize: 9
        }

        Text {
            objectName: "confirmDetail"
            Layout.fillWidth: true
            visible: card.detail !== ""
            text: card.detail
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: themeManager.textColor
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignHCenter
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10

            MediaButton {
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
}
