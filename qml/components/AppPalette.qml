pragma Singleton
import QtQuick
import VexaroTools

// The program's colours by name, for both themes. Documents read them from
// here instead of repeating literals with a `dark ? a : b` beside each one;
// every value is the one the pages were drawn with.
QtObject {
    id: palette

    // Follows the theme manager; false until it exists (a test that loads a
    // document on its own still gets the light colours).
    readonly property bool dark: _theme ? _theme.isDarkTheme : false
    readonly property var _theme: typeof themeManager !== "undefined" ? themeManager : null

    // Colours shared by every page.
    readonly property color danger: "#ef4444"
    readonly property color success: "#22c55e"
    readonly property color white: "#ffffff"
    readonly property color online: "#4ade80"
    readonly property color shadow: Qt.rgba(0, 0, 0, 0.1)

    // The main window, its table and its dialog.
    readonly property WindowColors window: WindowColors {
        dark: palette.dark
        primary: palette._theme ? palette._theme.primaryColor : "#ff6600"
    }

    // The settings page and its cards.
    readonly property PageColors page: PageColors {
        dark: palette.dark
    }

    // The rollback dialog keeps its dark look whatever the theme.
    readonly property RollbackColors rollback: RollbackColors {}

    // The image gallery and the video browser.
    readonly property QtObject media: QtObject {
        readonly property color vxOrange: "#FF8F00"
        readonly property color vxOrangeDark: "#E67E00"
        readonly property color vxOrangeLight: "#FFA726"
        readonly property color background: palette.dark ? "#1E1E1E" : "#F5F5F5"
        readonly property color card: palette.dark ? "#2D2D2D" : "#FFFFFF"
        readonly property color border: palette.dark ? "#3D3D3D" : "#E0E0E0"
        readonly property color text: palette.dark ? "#FFFFFF" : "#212121"
        readonly property color textSecondary: palette.dark ? "#B0B0B0" : "#757575"
        // A field at rest and a disabled button sit a step off the card;
        // a field being edited sits a step into it.
        readonly property color subdued: palette.dark ? "#2D2D2D" : "#F5F5F5"
        readonly property color editing: palette.dark ? "#1E1E1E" : "#FFFFFF"
        // Buttons, cards and bars of the gallery.
        readonly property color neutral: "#6c757d"
        readonly property color neutralHover: "#5a6268"
        readonly property color disabled: "#424242"
        readonly property color track: palette.dark ? "#424242" : "#E0E0E0"
        readonly property color green: "#28a745"
        readonly property color greenHover: "#22a745"
        readonly property color dangerHover: "#dc2626"
        readonly property color dangerBorderHover: "#b91c1c"
        readonly property color focus: "#3b82f6"
        readonly property color noticeSuccess: "#4CAF50"
        readonly property color noticeFailure: "#F44336"
        readonly property color storageBox: palette.dark ? "#2D2D2D" : "#F5F5F5"
        readonly property color viewerBackdrop: palette.dark ? "#000000" : "#1a1a1a"
        readonly property color viewerButton: palette.dark ? "#424242" : "#6c757d"
    }
}
