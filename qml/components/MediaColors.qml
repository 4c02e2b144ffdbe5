import QtQuick

// The colours of the image gallery and the video browser, for the scheme that
// `dark` names. The palette holds the one instance as AppPalette.media; a type
// of its own (not a plain QtObject) so that tools can check the names the
// documents read.
QtObject {
    property bool dark: false

    readonly property color vxOrange: "#FF8F00"
    readonly property color vxOrangeDark: "#E67E00"
    readonly property color vxOrangeLight: "#FFA726"
    readonly property color background: dark ? "#1E1E1E" : "#F5F5F5"
    readonly property color card: dark ? "#2D2D2D" : "#FFFFFF"
    readonly property color border: dark ? "#3D3D3D" : "#E0E0E0"
    readonly property color text: dark ? "#FFFFFF" : "#212121"
    readonly property color textSecondary: dark ? "#B0B0B0" : "#757575"
    // A field at rest and a disabled button sit a step off the card; a field
    // being edited sits a step into it.
    readonly property color subdued: dark ? "#2D2D2D" : "#F5F5F5"
    readonly property color editing: dark ? "#1E1E1E" : "#FFFFFF"
    // Buttons, cards and bars of the gallery.
    readonly property color neutral: "#6c757d"
    readonly property color neutralHover: "#5a6268"
    readonly property color disabled: "#424242"
    readonly property color track: dark ? "#424242" : "#E0E0E0"
    readonly property color green: "#28a745"
    readonly property color greenHover: "#22a745"
    readonly property color dangerHover: "#dc2626"
    readonly property color dangerBorderHover: "#b91c1c"
    readonly property color focus: "#3b82f6"
    readonly property color noticeSuccess: "#4CAF50"
    readonly property color noticeFailure: "#F44336"
    readonly property color storageBox: dark ? "#2D2D2D" : "#F5F5F5"
    readonly property color viewerBackdrop: dark ? "#000000" : "#1a1a1a"
    readonly property color viewerButton: dark ? "#424242" : "#6c757d"
}
