import QtQuick
import VexaroTools

// Makes a card take what lands on it. A press, a click or a turn of the wheel
// on the card's own area that none of the card's controls takes ends here,
// rather than on the hidden control beneath, which the user cannot see
// pressing; the pointer does not light up what lies beneath either. When the
// keys land on a control the card covers (Tab from a control beside the
// card), `keysUnderCard` asks the card to take them. The card is not modal:
// what lies beside it stays usable.
//
// Lies beneath the card's own controls (CardKeys, the card's first child).
MouseArea {
    id: shield

    // The card whose area it fills.
    property Item card: parent
    // False while the card leaves the keys alone: under a layer opened
    // over it.
    property bool guardsKeys: true

    signal keysUnderCard()

    objectName: "cardShield"
    anchors.fill: parent
    // The card's area rests as it shows or hides, however that came.
    ClickGate.shown: visible
    acceptedButtons: Qt.AllButtons
    hoverEnabled: true
    onWheel: wheel => { wheel.accepted = true }

    function check() {
        if (shield.visible && shield.guardsKeys
                && ItemTree.covers(shield.card, ItemTree.placeOf(shield.Window.activeFocusItem)))
            shield.keysUnderCard()
    }

    Connections {
        target: shield.Window.window
        enabled: shield.visible && shield.guardsKeys

        function onActiveFocusItemChanged() {
            shield.check()
            again.restart()
        }
    }
    // Again once the event is handled: a scrolling body brings the control
    // the keys went to into view only then, maybe under the card.
    Timer {
        id: again
        interval: 0
        onTriggered: shield.check()
    }
}
