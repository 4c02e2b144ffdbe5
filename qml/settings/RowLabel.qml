import QtQuick
import QtQuick.Layouts
import VexaroTools

// The label that begins each row of the device information panel.
Text {
    Layout.minimumWidth: 120
    font.pixelSize: 14
    font.weight: Font.Medium
    color: AppPalette.page.text
}
