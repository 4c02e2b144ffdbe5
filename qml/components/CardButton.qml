import QtQuick

// A button of an overlay card: the page's button look at 14 pixels.
PageButton {
    font.pixelSize: 14
}
