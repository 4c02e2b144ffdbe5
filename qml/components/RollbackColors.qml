import QtQuick

// The rollback dialog's colours, the same whatever the theme. The palette
// holds the one instance as AppPalette.rollback; a type of its own so that
// tools can check the names the documents read.
QtObject {
    readonly property color overlay: "#E6000000"
    readonly property color box: "#1a1a1a"
    readonly property color surface: "#2a2a2a"
    readonly property color border: "#3a3a3a"
    readonly property color accent: "#FF6600"
    readonly property color accentHover: "#e85a00"
    readonly property color error: "#ef4444"
    readonly property color secondaryText: "#999999"
    readonly property color buttonHover: "#4a4a4a"
    readonly property color badge: "#444444"
    readonly property color muted: "#555555"
    readonly property color faintText: "#666666"
    readonly property color currentText: "#888888"
    readonly property color badgeText: "#aaaaaa"
    readonly property color pillText: "#cccccc"
    readonly property color changeText: "#dddddd"
    readonly property color removed: "#ff6b6b"
    readonly property color preparedFill: Qt.rgba(1, 0.4, 0, 0.15)
}
