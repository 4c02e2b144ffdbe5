import QtQuick
import QtQuick.Layouts
import VexaroTools

// Asks, once the device has prepared the rollback, whether to restart it now.
// Like every card it is not modal, and it takes what lands on its own area
// (CardShield). Shown, it takes the keyboard at "Later", so Return alone
// never restarts the device; Tab and Shift+Tab stay on its two buttons;
// Escape hides the card, leaves the dialog open and gives the keyboard back
// to where it was.
Rectangle {
    id: card

    signal later()
    signal restart()

    CardKeys {
        startOn: laterButton
    }
    Keys.onEscapePressed: visible = false

    height: 240
    color: AppPalette.rollback.surface
    radius: 12
    border.width: 2
    border.color: AppPalette.rollback.accent

    // A button of the card, with its label.
    component ChoiceButton: RollbackButton {
        id: choice

        property string label
        property bool bold: false
        property color restColor
        property color hoverColor

        color: hovered ? hoverColor : restColor

        Text {
            anchors.centerIn: parent
            text: choice.label
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: choice.bold ? Font.Bold : Font.DemiBold
            color: AppPalette.white
        }
    }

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

            ChoiceButton {
                id: laterButton
                objectName: "laterButton"
                mouseAreaName: "laterMouseArea"
                width: 100
                label: "Later"
                restColor: AppPalette.rollback.border
                hoverColor: AppPalette.rollback.buttonHover
                onActivated: card.later()
            }
            ChoiceButton {
                objectName: "restartButton"
                mouseAreaName: "restartMouseArea"
                width: 130
                label: "Restart Now"
                bold: true
                restColor: AppPalette.rollback.accent
                hoverColor: AppPalette.rollback.accentHover
                onActivated: card.restart()
            }
        }
    }
}
