import QtQuick
import QtQuick.Controls
import VexaroTools

// The settings page's radio button: the style's radio in the page's colours,
// readable in both themes. It shows the page's state and passes clicks on; a
// click never checks it by itself, or its state would part from the page's.
RadioButton {
    checkable: false
    autoExclusive: false
    font.pixelSize: 14
    palette.windowText: AppPalette.page.text
    palette.base: AppPalette.page.field
    palette.light: AppPalette.page.border
    palette.mid: AppPalette.page.neutral
    palette.text: AppPalette.page.blue
}
