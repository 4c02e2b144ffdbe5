import QtQuick
import QtQuick.Controls
import VexaroTools

// The settings page's busy indicator, drawn to its full size (the style's
// padding would leave a speck at 20 pixels) in the page's text colour, which
// stands out in both themes. The style draws it only while it runs; it keeps
// its place meanwhile, so the row beside it does not move.
BusyIndicator {
    padding: 0
    palette.dark: AppPalette.page.text
}
