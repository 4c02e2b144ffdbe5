import QtQuick
import QtQuick.Layouts
import VexaroTools

// "⟲ RESET": the device's three resets. Each button only opens its
// confirmation card; the card's own button sends the reset.
Rectangle {
    id: panel

    // The settings page root.
    required property Item page

    implicitWidth: content.implicitWidth + 2 * content.anchors.margins
    implicitHeight: content.implicitHeight + 2 * content.anchors.margins
    color: AppPalette.page.panel
    radius: 12
    border.width: 1
    border.color: AppPalette.page.border

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 8

        Text {
            text: "⟲ RESET"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: AppPalette.page.text
        }

        ResetButton {
            objectName: "networkResetButton"
            text: panel.page.networkResetInProgress ? "Resetting Network..." : "Network Reset"
            enabled: !panel.page.networkResetInProgress
            onClicked: panel.page.networkResetConfirmDialog.visible = true
        }

        ResetButton {
            objectName: "factoryResetButton"
            text: panel.page.factoryResetInProgress ? "Factory Resetting..." : "Factory Reset"
            enabled: !panel.page.factoryResetInProgress && !panel.page.rebootInProgress
                     && !panel.page.shutdownInProgress && !panel.page.networkResetInProgress
                     && !panel.page.halvaneResetInProgress
            edged: true
            onClicked: panel.page.factoryResetConfirmDialog.visible = true
        }

        ResetButton {
            objectName: "halvaneResetButton"
            text: panel.page.halvaneResetInProgress ? "⏳ Resetting Halvane..." : "🎥 Halvane Reset"
            enabled: !panel.page.halvaneResetInProgress && !panel.page.networkResetInProgress
            edged: true
            onClicked: panel.page.halvaneResetConfirmDialog.visible = true
        }

        Item {
            Layout.fillHeight: true
        }
    }

    component ResetButton: PageButton {
        // Drawn with a one-pixel edge.
        property bool edged: false

        Layout.fillWidth: true
        backgroundColor: themeManager.dangerColor
        greyWhenDisabled: true
        borderColor: !edged ? "transparent"
                            : enabled ? themeManager.dangerColor : AppPalette.page.neutralBorder
    }
}
