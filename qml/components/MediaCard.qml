import QtQuick
import QtQuick.Layouts
import VexaroTools

// A card over a media page: centred, hidden until shown, its content in one
// column. It takes what lands on its own area (CardShield); the page beside
// it stays usable.
//
// Shown, it takes the keyboard at `defaultButton` (the choice that changes
// nothing), Tab and Shift+Tab go round its own controls and never leave it,
// Escape hides it and nothing behind it; hidden, it hands the keyboard back
// to where it was, drawn as Tab draws it. It never grows past its page: a
// card with more to say than its height grows up to the page, and what still
// does not fit scrolls inside it (MediaMessageCard).
Rectangle {
    id: card

    default property alias content: column.data
    // The height the card has when its content fits.
    property real baseHeight: 200
    // What the content needs, margins included.
    readonly property real contentHeight: column.implicitHeight + 2 * column.anchors.margins
    // The button the keyboard starts on.
    property Item defaultButton: null
    // False while the card reports something the user cannot end (a deletion
    // under way): Escape is then taken and does nothing.
    property bool dismissable: true
    // True while a layer above hides the card: its content is hidden too,
    // so that Tab passes it by, and it leaves the keyboard alone until the
    // layer goes.
    property bool covered: false
    // Where it goes instead when the page itself had it, for a card that
    // reports the page's own work (a list that could not be read): the
    // control that work is about (CardKeys).
    property alias pageKeysTo: keys.pageKeysTo

    function dismiss() {
        if (dismissable)
            visible = false
    }

    function holdsKeyboard() {
        return keys.holdsKeys()
    }

    function followVisibility() {
        keys.follow()
    }

    CardKeys {
        id: keys
        startOn: card.defaultButton
        guardsKeys: !card.covered
    }
    Keys.onEscapePressed: dismiss()

    anchors.centerIn: parent
    width: Math.min(400, parent.width * 0.8)
    // 20 px of the page stay free above and below.
    height: Math.min(Math.max(baseHeight, contentHeight), Math.max(0, parent.height - 40))
    radius: 8
    visible: false
    color: AppPalette.media.card

    ColumnLayout {
        id: column
        visible: !card.covered
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
    }
}
