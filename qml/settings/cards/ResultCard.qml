import QtQuick
import VexaroTools

// The result card: every flow reports through SettingsCore.showResult(),
// which sets the title by `isSuccess`, then `messageText`, then shows it.
// The newest report replaces the one shown. A report belongs to its device:
// it goes when the page turns to another device and comes back, until the
// user closes it, when the page shows that device again.
OverlayCard {
    id: card

    property bool isSuccess: false
    property string messageText: ""
    // Reports of devices the page does not show now: address -> [isSuccess,
    // messageText].
    property var kept: ({})

    function show(success, text) {
        isSuccess = success
        messageText = text
        visible = true
    }

    function keep(address, report) {
        const reports = Object.assign({}, kept)
        if (report === undefined)
            delete reports[address]
        else
            reports[address] = report
        kept = reports
    }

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

    messageCard: true
    dismissButton: okButton

    buttons: PageButton {
        id: okButton
        objectName: "messageDialogOkButton"
        text: "OK"
        backgroundColor: AppPalette.page.neutral
        onClicked: card.visible = false
    }

    Connections {
        target: card.core

        function onResultReported(address, success, text) {
            if (address === card.core.deviceAddress)
                card.show(success, text)
            else if (address !== "")
                card.keep(address, [success, text])
        }

        function onDeviceChanged() {
            if (card.visible) {
                card.keep(card.openedFor, [card.isSuccess, card.messageText])
                card.visible = false
            }
            const report = card.kept[card.core.deviceAddress]
            if (report === undefined)
                return
            card.keep(card.core.deviceAddress, undefined)
            card.show(report[0], report[1])
        }
    }
}
