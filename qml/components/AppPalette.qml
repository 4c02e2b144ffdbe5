pragma Singleton
import QtQuick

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
    readonly property QtObject page: QtObject {
        readonly property color background: palette.dark ? "#1a1a1a" : "#f5f5f5"
        readonly property color card: palette.dark ? "#2a2a2a" : "#ffffff"
        readonly property color panel: palette.dark ? "#2a2a2a" : "#f8f9ff"
        readonly property color text: palette.dark ? "white" : "#1a1a1a"
        readonly property color border: palette.dark ? "#3a3a3a" : "#e0e0e0"
        readonly property color footer: palette.dark ? "#2a2a2a" : "#f8f9fa"
        // Dismissing buttons (cancel, later, OK, close).
        readonly property color neutral: "#6c757d"
        readonly property color blue: "#3b82f6"
        readonly property color green: "#22c55e"
        readonly property color orange: "#fd7e14"
        readonly property color orangeDeep: "#f97316"
        readonly property color red: "#ef4444"
        readonly property color redDeep: "#dc3545"
        readonly property color disabled: "#6c757d"
        // Update, reset and power cards.
        readonly property color blueDeep: "#2563eb"
        readonly property color orangeDark: "#e8640c"
        readonly property color neutralBorder: "#5a6268"
        readonly property color caption: "#999999"
        readonly property color inset: palette.dark ? "#1a1a1a" : "#f8f9fa"
        readonly property color barTrack: palette.dark ? "#2a2a2a" : "#f8f9fa"
        readonly property color progressTrack: palette.dark ? "#1a1a1a" : "#e9ecef"
        readonly property color progressText: palette.dark ? "#aaaaaa" : "#666666"
        readonly property color changelogText: palette.dark ? "#dddddd" : "#333333"

        // The device information panel: its fields, the pictures directory,
        // release channel and remote support.
        readonly property color field: palette.dark ? "#2a2a2a" : "#f8f9fa"
        readonly property color fieldEditing: palette.dark ? "#2a2a2a" : "#ffffff"
        readonly property color fieldText: palette.dark ? "white" : "#6c757d"
        readonly property color offButton: "#dee2e6"
        readonly property color switchOnBorder: "#16a34a"
        readonly property color idBox: palette.dark ? "#3a3a3a" : "#e0e0e0"
        readonly property color idBoxBorder: palette.dark ? "#555555" : "#cccccc"
        readonly property color idText: palette.dark ? "white" : "#333333"
    }

    // The rollback dialog keeps its dark look whatever the theme.
    readonly property RollbackColors rollback: RollbackColors {}

    // The image gallery and the video browser.
    readonly property MediaColors media: MediaColors {
        dark: palette.dark
    }
}
