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
    readonly property bool dark: theme ? theme.isDarkTheme : false
    // The theme manager start-up publishes, reached from here alone: the
    // documents read its colours as AppPalette.theme, a name the QML tools
    // can resolve, where the context property is one they cannot see.
    readonly property var theme: typeof themeManager !== "undefined" ? themeManager : null

    // Colours shared by every page.
    readonly property color danger: "#ef4444"
    readonly property color success: "#22c55e"
    readonly property color white: "#ffffff"
    readonly property color online: "#4ade80"
    readonly property color shadow: Qt.rgba(0, 0, 0, 0.1)

    // The main window, its table and its dialog.
    readonly property WindowColors window: WindowColors {
        dark: palette.dark
        primary: palette.theme ? palette.theme.primaryColor : "#ff6600"
    }

    // The settings page and its cards.
    readonly property PageColors page: PageColors {
        dark: palette.dark
    }

    // The rollback dialog keeps its dark look whatever the theme.
    readonly property RollbackColors rollback: RollbackColors {}

    // The image gallery and the video browser.
    readonly property MediaColors media: MediaColors {
        dark: palette.dark
    }
}
