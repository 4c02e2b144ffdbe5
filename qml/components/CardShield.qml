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
// The card's first child, so that its own controls lie above it.
MouseArea {
    id: shield

    // False while the card leaves the keys alone: under a layer opened
    // over it.
    property bool guardsKeys: true

    signal keysUnderCard()

    objectName: "cardShield"
    anchors.fill: parent
    acceptedButtons: Qt.AllButtons
    hoverEnabled: true
    onWheel: wheel => { wheel.accepted = true }

    Connections {
        target: shield.Window.window
        enabled: shield.visible && shield.guardsKeys

        function onActiveFocusItemChanged() {
            if (ItemTree.covers(shield.parent, shield.Window.activeFocusItem))
                shield.keysUnderCard()
        }
    }
}
