import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// A card laid centred over the settings page: the look every card of the page
// shares. A card sets its sizes, accent, texts and buttons; rows it does not
// use take no room. Rows, top to bottom: title, separator, message, the
// card's own content (the default property), the button row.
//
// A card fits the page: it grows past its fixed height for a long text, but
// never past the page; then its message and content scroll between the title
// and the buttons, which stay in view.
//
// Cards are not modal: nothing is dimmed, and what lies beside a card stays
// usable. A card takes what lands on its own area (CardShield): nothing it
// covers can be pressed or scrolled through it, nor take the keys. Cards
// stack by their z and then by their order in the page. The topmost card
// has the keys (CardStack): the keyboard starts on its dismissing button,
// Tab and Shift+Tab go round the card's own controls and never leave it,
// Escape presses that button, and on a message card Return does too. A card
// that a page opened over the settings page covers is disabled, as the page
// beneath is, so that Tab passes it by.
Rectangle {
    id: card

    // The page the card lies centred over, and its device.
    property Item page: parent
    property SettingsCore core: null
    // Beneath a page or dialog opened over the settings page: the loaders
    // that hold them lie last in the page, above the cards of their z.
    readonly property bool covered: {
        const siblings = page ? page.children : []
        for (let i = 0; i < siblings.length; ++i) {
            const layer = siblings[i] as ViewerLoader
            if (layer && layer.active && layer.z >= z)
                return true
        }
        return false
    }

    // The width is the smaller of the two.
    property real fixedWidth: 500
    property real widthFraction: 0.9
    // The card's height; it grows when its content needs more, up to the
    // page's height less a margin.
    property real fixedHeight: 300
    readonly property real maximumHeight: page ? Math.max(0, page.height - 2 * pageMargin)
                                               : fixedHeight
    readonly property int pageMargin: 16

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
    // cards whose content scrolls or pushes the rest to one end.
    property bool contentFillsHeight: false
    property alias buttons: buttonRow.data
    // The room a card has to spare lies below its buttons rather than
    // between its content and them.
    property bool roomBelowButtons: false

    // The button Escape presses, where the keyboard starts: the one that
    // dismisses the card and does nothing else. A card without one (a
    // progress card) keeps Escape from the page and does nothing with it.
    property PageButton dismissButton: null
    // A message card: Return closes it as well.
    property bool messageCard: false

    // Confirmation and notice cards close whenever the page is hidden or
    // shows another device. Progress cards follow their flag and the result
    // card keeps its device's report: they set this to false.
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

    function dismiss() {
        if (dismissButton)
            dismissButton.clicked()
    }

    function takeKeys() {
        keys.take()
    }

    anchors.centerIn: parent
    width: Math.min(fixedWidth, page ? page.width * widthFraction : fixedWidth)
    height: Math.min(maximumHeight, Math.max(fixedHeight, rows.implicitHeight + 2 * contentMargins))
    visible: false
    enabled: !covered
    radius: 8
    color: AppPalette.page.card
    border.width: borderWidth
    border.color: borderColor

    onVisibleChanged: {
        if (visible && core) {
            const address = core.getDeviceIpAddress()
            openedFor = address === undefined ? "" : address
        }
        if (core)
            core.cardToggled(card)
    }

    // The stack hands the keys among the cards of the page.
    CardKeys {
        id: keys
        startOn: card.dismissButton
        guardsKeys: card.enabled
        remembersOpener: false
    }
    Keys.onEscapePressed: dismiss()
    Keys.onReturnPressed: event => {
        if (messageCard)
            dismiss()
        else
            event.accepted = false
    }
    Keys.onEnterPressed: event => {
        if (messageCard)
            dismiss()
        else
            event.accepted = false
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
            wrapMode: Text.Wrap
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

        // The message and the card's own content; they scroll when the card
        // has reached the page's height.
        Flickable {
            id: body
            objectName: "cardBody"
            Layout.fillWidth: true
            Layout.fillHeight: !card.roomBelowButtons
            Layout.preferredHeight: bodyColumn.implicitHeight
            visible: card.message !== "" || extraRows.children.length > 0
            clip: true
            contentWidth: width
            contentHeight: bodyColumn.height
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar {
                policy: body.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            FocusInView {
                flickable: body
            }

            ColumnLayout {
                id: bodyColumn
                width: body.width
                height: Math.max(body.height, implicitHeight)
                spacing: card.contentSpacing

                Text {
                    id: message
                    objectName: "cardMessage"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // Clear of the scroll bar when there is one.
                    Layout.rightMargin: body.interactive ? 12 : 0
                    visible: card.message !== ""
                    text: card.message
                    textFormat: Text.PlainText
                    // Word boundaries first; a word wider than the card (a
                    // long address in a device's error text) breaks rather
                    // than spills.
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
            }
        }

        Row {
            id: buttonRow
            Layout.alignment: Qt.AlignHCenter
            visible: children.length > 0
            spacing: card.buttonSpacing
        }

        Item {
            Layout.fillHeight: true
            visible: card.roomBelowButtons
        }
    }
}
