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
    // The device whose report the card holds up ("" for none). Kept apart
    // from `visible`, which also falls while the page itself is hidden.
    property string reportAddress: ""

    function show(address, success, text) {
        reportAddress = address
        isSuccess = success
        messageText = text
        visible = true
    }

    // Closes the report for good, as "OK" does.
    function close() {
        reportAddress = ""
        visible = false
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
    onVisibleChanged: {
        if (core)
            core.resultShown = visible
        // Hidden on a page that is shown: closed, not left behind.
        if (!visible && page && page.visible)
            reportAddress = ""
    }

    messageCard: true
    dismissButton: okButton

    buttons: PageButton {
        id: okButton
        objectName: "messageDialogOkButton"
        text: "OK"
        backgroundColor: AppPalette.page.neutral
        onClicked: card.close()
    }

    Connections {
        target: card.core

        function onResultReported(address, success, text) {
            if (address === card.core.deviceAddress)
                card.show(address, success, text)
            else if (address !== "")
                card.keep(address, [success, text])
        }

        function onDeviceChanged() {
            const shown = card.core.deviceAddress
            if (card.reportAddress !== "" && card.reportAddress !== shown) {
                card.keep(card.reportAddress, [card.isSuccess, card.messageText])
                card.close()
            }
            const report = card.kept[shown]
            if (shown === "" || report === undefined)
                return
            card.keep(shown, undefined)
            card.show(shown, report[0], report[1])
        }
    }
}
