import QtQuick
import QtQuick.Controls
import VexaroTools

// The settings page's busy indicator: shown only while it turns, drawn to its
// full size (the style's padding would leave a speck at 20 pixels) in the
// page's text colour, which stands out in both themes.
BusyIndicator {
    padding: 0
    visible: running
    palette.dark: AppPalette.page.text
}
