pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VexaroTools

// "⟲ RESET": the device's three resets. Each button only opens its
// confirmation card; the card's own button sends the reset.
Rectangle {
    id: panel

    required property ResetsFamily resets
    // Factory Reset waits for a running reboot or shutdown.
    required property PowerFamily power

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
            text: panel.resets.networkResetInProgress ? "Resetting Network..." : "Network Reset"
            enabled: !panel.resets.networkResetInProgress
            onClicked: panel.resets.networkResetAsked()
        }

        ResetButton {
            objectName: "factoryResetButton"
            text: panel.resets.factoryResetInProgress ? "Factory Resetting..." : "Factory Reset"
            enabled: !panel.resets.factoryResetInProgress && !panel.power.rebootInProgress
                     && !panel.power.shutdownInProgress && !panel.resets.networkResetInProgress
                     && !panel.resets.halvaneResetInProgress
            edged: true
            onClicked: panel.resets.factoryResetAsked()
        }

        ResetButton {
            objectName: "halvaneResetButton"
            text: panel.resets.halvaneResetInProgress ? "⏳ Resetting Halvane..."
                                                      : "🎥 Halvane Reset"
            enabled: !panel.resets.halvaneResetInProgress && !panel.resets.networkResetInProgress
            edged: true
            onClicked: panel.resets.halvaneResetAsked()
        }

        Item {
            Layout.fillHeight: true
        }
    }

    component ResetButton: PageButton {
        // Drawn with a one-pixel edge.
        property bool edged: false

        Layout.fillWidth: true
        backgroundColor: AppPalette.theme.dangerColor
        greyWhenDisabled: true
        borderColor: !edged ? "transparent"
                            : enabled ? AppPalette.theme.dangerColor : AppPalette.page.neutralBorder
    }
}
