import QtQuick

// The main window's colours, its table's and its add dialog's, for the scheme
// that `dark` names. The palette holds the one instance as AppPalette.window;
// a type of its own (not a plain QtObject) so that tools can check the names
// the documents read.
QtObject {
    property bool dark: false
    // The theme manager's primary colour, which the settings-mode header uses.
    property color primary: "#ff6600"

    readonly property color accent: "#FF6600"
    // The version pill's fill at rest and under the pointer: the accent, faint.
    readonly property color accentWash: Qt.rgba(1, 0.4, 0, 0.2)
    readonly property color accentWashHover: Qt.rgba(1, 0.4, 0, 0.35)

    // The window and the content area; also the band of the table's titles.
    readonly property color background: dark ? "#1a1a1a" : "#f5f5f5"
    readonly property color header: dark ? "#1a1a1a" : "#ffffff"
    // Cards on the background: status bar, table, dialog, input box, pills.
    readonly property color surface: dark ? "#2a2a2a" : "#ffffff"
    readonly property color border: dark ? "#3a3a3a" : "#e0e0e0"
    // The frame of the address field and of a row's "Settings" button.
    readonly property color controlBorder: dark ? "#3a3a3a" : "#d0d0d0"

    readonly property color text: dark ? "white" : "#1a1a1a"
    readonly property color secondaryText: dark ? "#999999" : "#666666"
    readonly property color placeholder: dark ? "#666666" : "#999999"
    readonly property color disabledText: "#6b7280"
    readonly property color title: dark ? primary : "#1a1a1a"
    readonly property color detail: primary

    // The device table.
    readonly property color columnTitle: dark ? "#d1d5db" : "#666666"
    readonly property color emptyIcon: "#666666"
    readonly property color rowSelected: dark ? "#2a2a2a" : "#e3f2fd"
    readonly property color rowHover: dark ? "#333333" : "#f5f5f5"
    readonly property color addressText: dark ? "#f3f4f6" : "#1a1a1a"
    readonly property color buttonText: dark ? "#e2e8f0" : "#1a1a1a"
    readonly property color buttonHover: dark ? "#333333" : "#e0e0e0"

    // The add dialog's status line: an address already listed, a device added.
    readonly property color warning: "#f59e0b"
    readonly property color added: "#10b981"
}
