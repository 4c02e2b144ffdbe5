import QtQuick
import QtQuick.Controls
import QtTest
import VexaroTools
import "Settled.js" as Settled

// The gate's own rule, on a small window: a card whose "Cancel" lies over a
// switch, a button that opens a card elsewhere, a button whose label
// changes, a counter, a text field. Presses are sent as the window system
// sends them, with time stamps of their own: two presses closer than the
// platform's double-click interval are a double click, without waiting.
TestCase {
    id: testCase
    name: "ClickGate"
    when: windowShown
    width: 420
    height: 320
    visible: true

    readonly property int interval: Qt.styleHints.mouseDoubleClickInterval
    readonly property int near: Qt.styleHints.startDragDistance

    ClickGate {
        id: gate
        window: testCase.Window.window
    }

    Switch {
        id: beneath
        x: 20
        y: 20
        width: 160
        height: 50
        text: "beneath"
    }

    // A card over the switch: its button closes it.
    Rectangle {
        id: card
        x: 10
        y: 10
        width: 180
        height: 70
        color: "grey"

        MouseArea {
            anchors.fill: parent
        }

        Button {
            id: cancel
            anchors.fill: parent
            anchors.margins: 5
            text: "Cancel"
            onClicked: card.visible = false
        }
    }

    // Counts its clicks; changes nothing else.
    Button {
        id: counter
        property int clicks: 0
        x: 220
        y: 20
        width: 150
        height: 50
        text: "Count"
        onClicked: ++clicks
    }

    // Its label says what it does next.
    Button {
        id: toggle
        property int turns: 0
        x: 220
        y: 90
        width: 150
        height: 50
        text: turns % 2 ? "Stop" : "Start"
        onClicked: ++turns
    }

    // Opens a card away from it, which takes the keys.
    Button {
        id: opener
        property int clicks: 0
        x: 20
        y: 100
        width: 150
        height: 50
        text: "Open"
        onClicked: {
            ++clicks
            elsewhere.visible = true
            elsewhere.forceActiveFocus()
        }
    }

    FocusScope {
        id: elsewhere
        x: 220
        y: 220
        width: 150
        height: 60
        visible: false

        Button {
            focus: true
            anchors.fill: parent
            text: "Close"
            onClicked: elsewhere.visible = false
        }
    }

    // Acts as the press comes, as a mouse area may: its label turns at
    // once, before the release.
    Rectangle {
        id: onPress
        property int turns: 0
        x: 220
        y: 160
        width: 150
        height: 40
        color: "lightgrey"

        Text {
            anchors.centerIn: parent
            text: onPress.turns % 2 ? "Stop" : "Start"
        }

        MouseArea {
            anchors.fill: parent
            onPressed: ++onPress.turns
        }
    }

    TextField {
        id: field
        x: 20
        y: 170
        width: 180
        height: 40
        font.pixelSize: 14
        text: "alpha beta"
        selectByMouse: true
    }

    function init() {
        card.visible = true
        beneath.checked = false
        counter.clicks = 0
        toggle.turns = 0
        opener.clicks = 0
        onPress.turns = 0
        elsewhere.visible = false
        field.deselect()
        Settled.layouts(testCase, testCase)
    }

    function clickAt(item, gap, x, y) {
        const at = item.mapToItem(testCase, x === undefined ? item.width / 2 : x,
                                  y === undefined ? item.height / 2 : y)
        testSupport.mouseClickAt(testCase, at.x, at.y, gap)
        Settled.layouts(testCase, testCase)
    }

    // Presses of a double, triple or quadruple click, each `gap` after the
    // last, at the centre of `item`: what the first left is what stays.
    function test_series_data() {
        const rows = []
        for (const presses of [2, 3, 4]) {
            for (const gap of [1, 60, 120, 250]) {
                if (gap < interval)
                    rows.push({ tag: presses + " presses " + gap + " ms apart", presses: presses,
                                gap: gap })
            }
        }
        return rows
    }

    function test_series(data) {
        clickAt(cancel, -1)
        verify(!card.visible, "the first click acted")
        for (let press = 1; press < data.presses; ++press)
            clickAt(cancel, data.gap)
        verify(!beneath.checked, "the switch the card uncovered is left alone")

        clickAt(toggle, -1)
        compare(toggle.text, "Stop")
        for (let press = 1; press < data.presses; ++press)
            clickAt(toggle, data.gap)
        compare(toggle.turns, 1, "the button that turned into another acted once")

        clickAt(opener, -1)
        for (let press = 1; press < data.presses; ++press)
            clickAt(opener, data.gap)
        compare(opener.clicks, 1, "the card it opened took the keys: once")

        // Nothing changed: each press is a click on the same button.
        clickAt(counter, -1)
        for (let press = 1; press < data.presses; ++press)
            clickAt(counter, data.gap)
        compare(counter.clicks, data.presses, "an unchanged button takes every click")
    }

    // Beyond the interval, or beyond the drag distance, a press is a click of
    // its own.
    function test_ownClick_data() {
        return [
            { tag: "at the interval", gap: interval, dx: 0 },
            { tag: "beyond the drag distance", gap: 60, dx: near + 2 },
        ]
    }

    function test_ownClick(data) {
        clickAt(cancel, -1, cancel.width / 2, cancel.height / 2)
        verify(!card.visible)
        clickAt(cancel, data.gap, cancel.width / 2 + data.dx, cancel.height / 2)
        verify(beneath.checked, "the switch took the click")
    }

    // A press that stays within the drag distance of the last one is part of
    // the same double click.
    function test_nearIsTheSame() {
        clickAt(cancel, -1)
        clickAt(cancel, 60, cancel.width / 2 + near, cancel.height / 2 - near)
        verify(!beneath.checked)
    }

    // A real double click goes through whole: the text field chooses a word.
    function test_wordChosen() {
        const x = field.positionToRectangle(8).x + field.leftPadding
        clickAt(field, -1, x)
        clickAt(field, 120, x)
        compare(field.selectedText, "beta")
    }

    // The first press dragged off its button and let go on another: neither
    // acted, and a quick click back on the first button is a click on it.
    function test_dragOff() {
        const from = counter.mapToItem(testCase, counter.width / 2, counter.height / 2)
        testSupport.mouseClickAt(testCase, from.x, from.y, -1, true)
        const to = toggle.mapToItem(testCase, toggle.width / 2, toggle.height / 2)
        mouseMove(testCase, to.x, to.y, -1, Qt.LeftButton)
        testSupport.mouseReleaseAt(testCase, to.x, to.y)
        compare(counter.clicks, 0)
        compare(toggle.turns, 0)
        clickAt(counter, 60)
        compare(counter.clicks, 1)
    }

    // Presses the gate takes are taken whole: the control under them is
    // never left pressed.
    function test_takenWhole() {
        clickAt(cancel, -1)
        const at = beneath.mapToItem(testCase, beneath.width / 2, beneath.height / 2)
        testSupport.mouseClickAt(testCase, at.x, at.y, 60, true)
        verify(!beneath.pressed, "the switch never pressed")
        testSupport.mouseReleaseAt(testCase, at.x, at.y)
        verify(!beneath.checked)
        clickAt(beneath, -1)
        verify(beneath.checked, "the next click is the switch's")
    }

    // A control that acts on the press has changed by the time its press is
    // let go: what it showed as the press came is what counts.
    function test_actsOnPress() {
        clickAt(onPress, -1)
        compare(onPress.turns, 1)
        clickAt(onPress, 60)
        compare(onPress.turns, 1, "the control that turned as it was pressed acted once")
    }

    // A finger's double tap is a double click too.
    function test_doubleTap() {
        const at = cancel.mapToItem(testCase, cancel.width / 2, cancel.height / 2)
        touchEvent(testCase).press(0, testCase, at.x, at.y).commit()
        touchEvent(testCase).release(0, testCase, at.x, at.y).commit()
        verify(!card.visible, "the first tap acted")
        touchEvent(testCase).press(0, testCase, at.x, at.y).commit()
        touchEvent(testCase).release(0, testCase, at.x, at.y).commit()
        verify(!beneath.checked, "the switch the card uncovered is left alone")
    }
}
