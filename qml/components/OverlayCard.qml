import QtQuick
import QtQuick.Layouts
import VexaroTools

// A card laid centred over the settings page: the look every card of the page
// shares. A card sets its sizes, accent, texts and buttons; rows it does not
// use take no room. Rows, top to bottom: title, separator, message, the
// card's own content (the default property), the button row.
//
// Cards are not modal: no mouse area, no focus, nothing dimmed. They stack by
// their z and then by their order in the page.
Rectangle {
    id: card

    // The page the card lies centred over, and its device.
    property Item page: parent
    property SettingsCore core: null

    // The width is the smaller of the two.
    property real fixedWidth: 500
    property real widthFraction: 0.9
    // The card's height; it grows when its content needs more, so a long
    // report is never cut.
    property real fixedHeight: 300

    property color accent: AppPalette.page.blue
    property int borderWidth: 2
    property color borderColor: accent

    property string title: ""
    property color titleColor: accent
    property int titleSize: 20
    property int titleWeight: Font.Bold
    property bool separator: false
    property string message: ""
    property int messageSize: 16
    property int messageWeight: Font.Medium

    property int contentMargins: 20
    property int contentSpacing: 20
    property int buttonSpacing: 15

    default property alias content: extraRows.data
    // The card's own content takes the height the other rows leave, for
    // cards whose content scrolls or pushes the buttons to the bottom.
    property bool contentFillsHeight: false
    property alias buttons: buttonRow.data

    // Confirmation and notice cards close whenever the page is hidden or
    // shows another device. Progress cards follow their flag and the result
    // card only closes by its own button: they set this to false.
    property bool closesWithDevice: true

    // The device address the card was last shown for ("" for none).
    property string openedFor: ""

    // For an action button: hides the card, then runs `action` only if the
    // page still shows the device the card was opened for. A card never acts
    // on another device.
    function actOnDevice(action) {
        const stillShown = openedFor !== "" && core !== null
                           && openedFor === core.getDeviceIpAddress()
        visible = false
        if (stillShown)
            action()
    }

    anchors.centerIn: parent
    width: Math.min(fixedWidth, page ? page.width * widthFraction : fixedWidth)
    height: Math.max(fixedHeight, rows.implicitHeight + 2 * contentMargins)
    visible: false
    radius: 8
    color: AppPalette.page.card
    border.width: borderWidth
    border.color: borderColor

    onVisibleChanged: {
        if (visible && core) {
            const address = core.getDeviceIpAddress()
            openedFor = address === undefined ? "" : address
        }
    }

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: card.contentMargins
        spacing: card.contentSpacing

        Text {
            objectName: "cardTitle"
            Layout.fillWidth: true
            visible: card.title !== ""
            text: card.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: card.titleSize
            font.weight: card.titleWeight
            color: card.titleColor
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            visible: card.separator
            color: card.accent
            opacity: 0.3
        }

        Text {
            objectName: "cardMessage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: card.message !== ""
            text: card.message
            textFormat: Text.PlainText
            // Word boundaries first; a word wider than the card (a long
            // address in a device's error text) breaks rather than spills.
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: card.messageSize
            font.weight: card.messageWeight
            color: AppPalette.page.text
        }

        ColumnLayout {
            id: extraRows
            Layout.fillWidth: true
            Layout.fillHeight: card.contentFillsHeight
            visible: children.length > 0
            spacing: card.contentSpacing
        }

        Row {
            id: buttonRow
            Layout.alignment: Qt.AlignHCenter
            visible: children.length > 0
            spacing: card.buttonSpacing
        }
    }
}
