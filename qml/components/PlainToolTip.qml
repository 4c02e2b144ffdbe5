import QtQuick
import QtQuick.Controls

// A tool tip for device text: shown as plain text, never as markup.
ToolTip {
    id: tip

    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: tip.font
        color: tip.palette.toolTipText
    }
}
