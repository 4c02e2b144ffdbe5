import QtQuick
import QtQuick.Layouts
import VexaroTools

// Asks, once the device has prepared the rollback, whether to restart it now.
// Like every card it is not modal: the dialog beneath stays live.
Rectangle {
    id: card

    signal later()
    signal restart()

    height: 240
    color: AppPalette.rollback.surface
    radius: 12
    border.width: 2
    border.color: AppPalette.rollback.accent

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "🔄 Rollback Prepared"
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.bold: true
            color: AppPalette.success
        }
        Text {
            Layout.fillWidth: true
            text: "The rollback has been prepared successfully.\n\n"
                  + "Would you like to restart now to apply the rollback?"
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: AppPalette.white
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.3
        }
        Item {
            Layout.fillHeight: true
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            Rectangle {
                width: 100
                height: 44
                radius: 8
                color: laterMouseArea.containsMouse ? AppPalette.rollback.buttonHover
                                                    : AppPalette.rollback.border

                Text {
                    anchors.centerIn: parent
                    text: "Later"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: AppPalette.white
                }
                MouseArea {
                    id: laterMouseArea
                    objectName: "laterMouseArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.later()
                }
            }
            Rectangle {
                width: 130
                height: 44
                radius: 8
                color: restartMouseArea.containsMouse ? AppPalette.rollback.accentHover
                                                      : AppPalette.rollback.accent

                Text {
                    anchors.centerIn: parent
                    text: "Restart Now"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    color: AppPalette.white
                }
                MouseArea {
                    id: restartMouseArea
                    objectName: "restartMouseArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.restart()
                }
            }
        }
    }
}
