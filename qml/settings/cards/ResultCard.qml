import QtQuick
import VexaroTools

// The result card: every flow reports through SettingsCore.showResult(),
// which sets the title by `isSuccess`, then `messageText`, then shows it.
// The newest report replaces the one shown.
OverlayCard {
    id: card

    property bool isSuccess: false
    property string messageText: ""

    objectName: "messageDialog"
    z: 2000
    fixedWidth: 400
    widthFraction: 0.8
    fixedHeight: 200
    borderWidth: 1
    borderColor: AppPalette.page.border
    contentSpacing: 16
    // Only its own button hides it.
    closesWithDevice: false
    title: isSuccess ? "✅ Success" : "❌ Error"
    titleColor: isSuccess ? AppPalette.page.green : AppPalette.page.red
    titleSize: 18
    titleWeight: Font.DemiBold
    message: messageText
    messageSize: 14
    messageWeight: Font.Normal
    onVisibleChanged: if (core) core.resultShown = visible

    buttons: PageButton {
        objectName: "messageDialogOkButton"
        text: "OK"
        backgroundColor: AppPalette.page.neutral
        onClicked: card.visible = false
    }

    Connections {
        target: card.core
        function onResultReported(success, text) {
            card.isSuccess = success
            card.messageText = text
            card.visible = true
        }
    }
}
