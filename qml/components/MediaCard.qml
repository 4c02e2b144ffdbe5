import QtQuick
import QtQuick.Layouts
import VexaroTools

// A card over a media page: centred, hidden until shown, its content in one
// column. It takes no clicks and no keys of its own, so the page beneath
// stays usable.
Rectangle {
    default property alias content: column.data
    // What the content needs, margins included.
    readonly property real contentHeight: column.implicitHeight + 2 * column.anchors.margins

    anchors.centerIn: parent
    width: Math.min(400, parent.width * 0.8)
    radius: 8
    visible: false
    color: AppPalette.media.card

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
    }
}
