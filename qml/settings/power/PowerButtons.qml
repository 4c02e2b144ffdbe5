import QtQuick
import QtQuick.Layouts
import VexaroTools

// The footer's power buttons: each opens its confirmation card. Both wait
// while a reboot, a shutdown, a network reset or a web-service reset runs.
RowLayout {
    id: buttons

    required property PowerFamily power
    required property ResetsFamily resets

    readonly property bool held: power.rebootInProgress || power.shutdownInProgress
                                 || resets.networkResetInProgress || resets.halvaneResetInProgress

    spacing: 10

    PageButton {
        objectName: "shutdownButton"
        text: buttons.power.shutdownInProgress ? "Shutting Down..." : "Shutdown"
        enabled: !buttons.held
        backgroundColor: AppPalette.page.redDeep
        greyWhenDisabled: true
        onClicked: buttons.power.shutdownAsked()
    }

    PageButton {
        objectName: "rebootButton"
        text: buttons.power.rebootInProgress ? "Rebooting..." : "Reboot"
        enabled: !buttons.held
        backgroundColor: AppPalette.theme.dangerColor
        greyWhenDisabled: true
        onClicked: buttons.power.rebootAsked()
    }
}
