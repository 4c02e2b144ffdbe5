import QtQuick

// The colours of the settings page and its cards, for the scheme that `dark`
// names. The palette holds the one instance as AppPalette.page; a type of its
// own (not a plain QtObject) so that tools can check the names the documents
// read.
QtObject {
    property bool dark: false

    readonly property color background: dark ? "#1a1a1a" : "#f5f5f5"
    readonly property color card: dark ? "#2a2a2a" : "#ffffff"
    readonly property color panel: dark ? "#2a2a2a" : "#f8f9ff"
    readonly property color text: dark ? "white" : "#1a1a1a"
    readonly property color border: dark ? "#3a3a3a" : "#e0e0e0"
    readonly property color footer: dark ? "#2a2a2a" : "#f8f9fa"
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
    readonly property color inset: dark ? "#1a1a1a" : "#f8f9fa"
    readonly property color barTrack: dark ? "#2a2a2a" : "#f8f9fa"
    readonly property color progressTrack: dark ? "#1a1a1a" : "#e9ecef"
    readonly property color progressText: dark ? "#aaaaaa" : "#666666"
    readonly property color changelogText: dark ? "#dddddd" : "#333333"

    // The device information panel: its fields, the pictures directory,
    // release channel and remote support.
    readonly property color field: dark ? "#2a2a2a" : "#f8f9fa"
    readonly property color fieldEditing: dark ? "#2a2a2a" : "#ffffff"
    readonly property color fieldText: dark ? "white" : "#6c757d"
    readonly property color offButton: "#dee2e6"
    readonly property color switchOnBorder: "#16a34a"
    readonly property color idBox: dark ? "#3a3a3a" : "#e0e0e0"
    readonly property color idBoxBorder: dark ? "#555555" : "#cccccc"
    readonly property color idText: dark ? "white" : "#333333"
}
