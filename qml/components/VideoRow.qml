import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// One capture file in the video browser's list. A click anywhere on it, its
// box included, asks for the selection to change; the box and the border
// only show what the page decided.
Rectangle {
    id: videoRow

    property string name
    property string path
    property string sizeText
    property bool selected: false
    // True while its box has the focus from the keyboard: the list then
    // brings the row into view.
    readonly property bool keyboardFocus: checkBox.visualFocus
    // The row's one Tab stop, which the list's Tab chain moves the keys to.
    readonly property Item tabStop: checkBox

    signal toggleRequested()

    height: 80
    radius: 8
    color: AppPalette.media.card
    border.color: selected ? AppPalette.media.vxOrange : AppPalette.theme.borderColor
    border.width: selected ? 3 : 1

    MouseArea {
        anchors.fill: parent
        onClicked: videoRow.toggleRequested()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 15

        CheckBox {
            id: checkBox
            objectName: "videoCheckBox"
            checked: videoRow.selected
            nextCheckState: function() { return checkState }
            onClicked: videoRow.toggleRequested()
        }
        Rectangle {
            implicitWidth: 50
            implicitHeight: 50
            radius: 8
            color: AppPalette.media.vxOrange

            Text {
                anchors.centerIn: parent
                text: "🎥"
                font.pixelSize: 28
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "videoName"
                Layout.fillWidth: true
                text: videoRow.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 14
                font.bold: true
                color: AppPalette.theme.textColor
            }
            Text {
                objectName: "videoPath"
                Layout.fillWidth: true
                text: "📁 " + videoRow.path
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 11
                color: AppPalette.theme.textColor
                opacity: 0.6
            }
            Text {
                objectName: "videoSize"
                text: "💾 " + videoRow.sizeText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: AppPalette.theme.textColor
                opacity: 0.7
            }
        }
    }
}
