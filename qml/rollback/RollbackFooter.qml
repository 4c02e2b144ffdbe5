import QtQuick
import QtQuick.Controls
import VexaroTools

// The rollback dialog's footer: the close button ("Cancel" or "Close") and,
// while a rollback is offered, the action button, which prepares the switch
// and, once it is prepared, restarts the device. It shows the dialog's state
// and reports the presses, by click or key: the keyboard reaches the dialog
// through these two.
//
// The action button turns into "Restart Now" under the pointer that pressed
// "Switch Version", the moment the device answers, which may come between
// the two clicks of a double click. So while the restart card asks, the
// restart is the card's alone: the action button waits, disabled, until the
// card is answered (Escape on it leaves the dialog open).
Rectangle {
    id: footer

    required property bool isPreparing
    required property bool rollbackAvailable
    required property bool pendingReboot
    required property bool restartCardShown

    signal closeClicked()
    signal actionClicked()

    height: 72
    color: AppPalette.rollback.surface
    radius: 12

    // Squares the upper corners, and the line along the top.
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 12
        color: parent.color
    }
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: AppPalette.rollback.border
    }

    Row {
        id: footerRow
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RollbackButton {
            objectName: "cancelButton"
            mouseAreaName: "cancelMouseArea"
            width: actionButton.visible ? (footerRow.width - footerRow.spacing) / 2
                                        : footerRow.width
            pressable: !footer.isPreparing
            cursorShape: footer.isPreparing ? Qt.BusyCursor : Qt.PointingHandCursor
            color: hovered ? AppPalette.rollback.buttonHover : AppPalette.rollback.border
            opacity: footer.isPreparing ? 0.5 : 1
            onActivated: footer.closeClicked()

            Text {
                objectName: "cancelLabel"
                anchors.centerIn: parent
                text: footer.isPreparing ? "Preparing..."
                    : footer.rollbackAvailable ? "Cancel" : "Close"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppPalette.white
            }
        }

        RollbackButton {
            id: actionButton
            objectName: "actionButton"
            mouseAreaName: "actionMouseArea"

            property bool isDisabled: footer.isPreparing
                                      || footer.pendingReboot && footer.restartCardShown

            width: (footerRow.width - footerRow.spacing) / 2
            visible: footer.rollbackAvailable
            pressable: !isDisabled
            cursorShape: isDisabled ? Qt.ArrowCursor : Qt.PointingHandCursor
            color: isDisabled ? AppPalette.rollback.muted
                 : hovered ? AppPalette.rollback.accentHover
                 : AppPalette.rollback.accent
            onActivated: footer.actionClicked()

            Row {
                anchors.centerIn: parent
                spacing: 8

                BusyIndicator {
                    objectName: "actionBusy"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    visible: footer.isPreparing
                    running: footer.isPreparing
                    palette.dark: AppPalette.white
                }
                Text {
                    objectName: "actionLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: footer.isPreparing ? "Preparing..."
                        : footer.pendingReboot ? "Restart Now"
                        : "Switch Version"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    color: actionButton.isDisabled ? AppPalette.rollback.badgeText
                                                   : AppPalette.white
                }
            }
        }
    }
}
