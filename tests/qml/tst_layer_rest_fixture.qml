import QtQuick
import QtQuick.Controls
import QtTest
import VexaroTools

// A layer's rest on a small window: a card over a switch that tells the
// gate as it shows or hides, closed the way a key or a timer closes it (no
// press of the user's), and a press that follows at once where its button
// was. The switch beneath keeps still.
TestCase {
    id: testCase
    name: "LayerRestFixture"
    when: windowShown
    width: 420
    height: 320
    visible: true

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

    Rectangle {
        id: card
        x: 10
        y: 10
        width: 180
        height: 70
        color: "grey"
        ClickGate.shown: visible

        MouseArea {
            anchors.fill: parent
        }
    }

    function init() {
        card.visible = true
        beneath.checked = false
    }

    function centre() {
        return beneath.mapToItem(testCase, beneath.width / 2, beneath.height / 2)
    }

    // A finger's tap at `x`, `y` of the window. The test's touch events are
    // placed by the window's place on the screen as well: it is taken off.
    function tap(x, y) {
        const shift = testCase.mapToGlobal(0, 0)
        touchEvent(testCase).press(0, testCase, x - shift.x, y - shift.y).commit()
        touchEvent(testCase).release(0, testCase, x - shift.x, y - shift.y).commit()
    }

    // A finger's tap where the card was, as it closed: the touch reaches
    // nothing, and the next tap after the interval would.
    function test_tapAfterClose() {
        const at = centre()
        // A tap away from everything: the window has seen a pointer.
        tap(300, 250)
        card.visible = false
        tap(at.x, at.y)
        verify(!beneath.checked, "the tap reached the switch the card uncovered")
    }

    // A window the pointer has not moved in yet (the user worked by the
    // keys alone since it showed): a card closes, and the first click of
    // all comes where its button was. The gate dates a layer's change from
    // the pointer events' stamps; before the first of them it has no scale
    // to date it on, and lets the change go.
    function test_firstPointerEventAfterClose() {
        gate.window = null
        gate.window = testCase.Window.window
        card.visible = false
        const at = centre()
        testSupport.mouseClickAt(testCase, at.x, at.y, 60)
        expectFail("", "a change before any pointer event is not dated")
        verify(!beneath.checked, "the first click reached the switch the card uncovered")
    }

    // A window busy for a while hands on the pointer's moves late; the card
    // closes just after, and a click follows at once, handled as it comes.
    // The change is dated on the stamps' scale as it is, not set back by the
    // late moves.
    function test_clickAfterLateMoves() {
        const at = centre()
        testSupport.mouseMoveAt(testCase, 300, 250, -1)
        testSupport.advanceClock(1500)
        testSupport.mouseMoveAt(testCase, 301, 250, 10)
        card.visible = false
        testSupport.advanceClock(100)
        testSupport.mouseClickAt(testCase, at.x, at.y, 1590)
        verify(!beneath.checked, "the click reached the switch the card uncovered")
    }
}
