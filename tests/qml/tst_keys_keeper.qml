import QtQuick
import QtQuick.Controls
import QtTest
import VexaroTools
import "Drawn.js" as Drawn
import "Reach.js" as Reach
import "Settled.js" as Settled

// The window's keeper of the keys, on a small fixture: a section of two
// rows, a list, and a scrolling box. The keys move by themselves only to a
// place where a key does nothing: a control disabled under them keeps them
// until it is enabled again or the user moves them, one hidden or removed
// hands them to what held it, a list's row dropped or removed to a row that
// shows. A key acts only on a control that shows whole.
TestCase {
    id: testCase
    name: "KeysKeeper"
    width: 600
    height: 400
    visible: true
    when: windowShown

    // What the controls did, in order.
    property var pressed: []
    property int escapes: 0

    KeysKeeper {
        id: keeper
        scope: testCase
    }

    component Pressable: Button {
        onClicked: testCase.pressed.push(objectName)
    }

    Column {
        id: section
        Keys.onEscapePressed: ++testCase.escapes

        Row {
            id: firstRow
            Pressable { id: a; objectName: "a"; text: "A" }
            Loader {
                id: bLoader
                sourceComponent: Pressable { objectName: "b"; text: "B" }
            }
            Pressable { id: e; objectName: "e"; text: "E" }
        }
        Row {
            id: secondRow
            Pressable { id: c; objectName: "c"; text: "C" }
            Pressable { id: d; objectName: "d"; text: "D" }
        }
        // Takes the keys on purpose, as a page does.
        FocusScope {
            id: page
            width: 10
            height: 10
        }
    }

    RowTabChain {
        id: chain
        y: 150
        width: 200
        height: 120
        view: list

        ListView {
            id: list
            anchors.fill: parent
            clip: true
            // Rows made beyond the view, which the keys must not fall on.
            cacheBuffer: 200
            model: ListModel { id: rows }
            delegate: Rectangle {
                required property string name
                readonly property Item tabStop: box
                width: list.width
                height: 40
                CheckBox {
                    id: box
                    objectName: parent.name
                    text: parent.name
                    onClicked: testCase.pressed.push(objectName)
                }
            }
        }
    }

    Flickable {
        id: box
        x: 300
        y: 150
        width: 200
        height: 100
        clip: true
        contentHeight: 440

        Pressable { id: low; objectName: "low"; y: 300; text: "Low" }
        TextField { id: field; objectName: "field"; y: 340; width: 150 }
        ComboBox { id: choice; objectName: "choice"; y: 390; model: ["One", "Two"] }
    }

    // Another window the user turns to.
    Window {
        id: elsewhere
        width: 100
        height: 100
    }

    // The text a paste puts in.
    TextInput { id: clipboard; visible: false; text: "pasted" }

    // Where the keys go for a moment, to see a place without them.
    Item { id: sink }

    function init() {
        for (const item of [a, c, d, e]) {
            item.visible = true
            item.enabled = true
        }
        firstRow.visible = true
        firstRow.enabled = true
        bLoader.active = false
        bLoader.active = true
        rows.clear()
        for (let n = 0; n < 40; ++n)
            rows.append({ name: "row" + n })
        list.currentIndex = 0
        list.positionViewAtBeginning()
        box.contentY = 0
        field.text = ""
        choice.currentIndex = 0
        sink.forceActiveFocus()
        pressed = []
        escapes = 0
    }

    function focused() {
        return testCase.Window.activeFocusItem
    }

    function cleanup() {
        if (elsewhere.visible) {
            elsewhere.visible = false
            testCase.Window.window.requestActivate()
            tryVerify(() => testCase.Window.window.active, 5000, "the window is active again")
        }
    }

    function b() {
        return bLoader.item
    }

    // Where the keys are: the place the keeper holds them on, or the item
    // that has them.
    function keysAt() {
        return ItemTree.placeOf(focused())
    }

    function press(key, modifiers) {
        Settled.keyClick(testCase, key, modifiers || Qt.NoModifier)
    }

    // Space, Return and typing, which would press or type into a control.
    function pressActingKeys() {
        press(Qt.Key_Space)
        press(Qt.Key_Return)
        press("x")
    }

    function shows(row) {
        return row.y >= list.contentY - 0.5 && row.y + row.height <= list.contentY + list.height + 0.5
    }

    function test_controlGoes_data() {
        return [
            { tag: "disabled", from: () => b(), go: () => { b().enabled = false }, on: () => b(),
              back: () => { b().enabled = true }, backOn: () => b() },
            { tag: "disabled with its row", from: () => a, go: () => { firstRow.enabled = false },
              on: () => a, back: () => { firstRow.enabled = true }, backOn: () => a },
            // Not onto the controls beside it.
            { tag: "hidden", from: () => b(), go: () => { b().visible = false },
              on: () => firstRow },
            { tag: "removed", from: () => b(), go: () => { bLoader.active = false },
              on: () => firstRow },
            { tag: "its row hidden", from: () => a, go: () => { firstRow.visible = false },
              on: () => section },
        ]
    }

    // The keys stay, drawn, where a key does nothing; Escape still reaches
    // what holds them; a control only disabled has them again once enabled.
    function test_controlGoes(data) {
        data.from().forceActiveFocus(Qt.TabFocusReason)
        data.go()
        tryVerify(() => keysAt() === data.on(), 5000,
                  "the keys wait on " + data.on() + ", not on " + keysAt())
        verify(!focused().enabled || !focused().activeFocusOnTab, "on no control: " + focused())
        Drawn.verify(testCase, testCase.Window.window, sink, Qt.TabFocusReason, data.tag)
        pressActingKeys()
        compare(pressed, [], "no control pressed")
        press(Qt.Key_Escape)
        compare(escapes, 1, "Escape reached the section")
        if (!data.back)
            return
        data.back()
        tryVerify(() => focused() === data.backOn(), 5000, "back on the control: " + focused())
        verify(focused().visualFocus, "drawn")
    }

    // Tab and Shift+Tab go on from the disabled control's place; keys moved
    // there stay, even once the control is enabled again.
    function test_keysMovedOnStay_data() {
        return [
            { tag: "Tab", modifiers: Qt.NoModifier, to: "d" },
            { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, to: "e" },
        ]
    }

    function test_keysMovedOnStay(data) {
        c.forceActiveFocus(Qt.TabFocusReason)
        c.enabled = false
        tryVerify(() => keysAt() === c, 5000, "the keys wait on c")
        press(Qt.Key_Tab, data.modifiers)
        compare(focused().objectName, data.to)
        verify(focused().visualFocus, "drawn")
        press(Qt.Key_Space)
        compare(pressed, [data.to])
        c.enabled = true
        waitForRendering(c)
        compare(focused().objectName, data.to, "not pulled back to c")
    }

    // Keys put on a page on purpose stay there when the control they were on
    // hides afterwards.
    function test_keysPutElsewhereStay() {
        c.forceActiveFocus(Qt.TabFocusReason)
        page.forceActiveFocus()
        c.visible = false
        waitForRendering(section)
        compare(focused(), page)
    }

    // The row with the keys scrolled away (the list lets go of it, or keeps
    // it unseen as its current row) or removed: the keys wait on the row
    // that shows whole nearest to where it was, never on a row the list
    // keeps made beyond its view.
    function test_rowGoes_data() {
        // Past what the list keeps made above its view, not past all of it.
        const away = () => { list.contentY += 260 }
        return [
            { tag: "dropped", go: away, on: "row17" },
            { tag: "dropped, the current row", current: true, go: away, on: "row17" },
            { tag: "removed", go: () => { rows.remove(10) }, on: "row11" },
        ]
    }

    function test_rowGoes(data) {
        list.positionViewAtIndex(10, ListView.Beginning)
        if (data.current)
            list.currentIndex = 10
        // The rows beyond the view are made too, a moment later.
        tryVerify(() => list.itemAtIndex(15) !== null, 5000, "the rows below the view made")
        list.itemAtIndex(10).tabStop.forceActiveFocus(Qt.TabFocusReason)
        data.go()
        tryVerify(() => keysAt() && keysAt().tabStop && keysAt().tabStop.objectName === data.on,
                  5000, "the keys wait on " + data.on)
        verify(shows(keysAt()), "the row shows")
        Drawn.verify(testCase, testCase.Window.window, sink, Qt.TabFocusReason, data.tag)
        pressActingKeys()
        compare(pressed, [], "no box pressed")
    }

    // The arrows go from stop to stop, drawn, and stay at the list's ends;
    // the list's current row stays.
    function test_arrows() {
        list.itemAtIndex(1).tabStop.forceActiveFocus(Qt.TabFocusReason)
        const steps = [[Qt.Key_Down, "row2"], [Qt.Key_Up, "row1"], [Qt.Key_Up, "row0"],
                       [Qt.Key_Up, "row0"]]
        for (const step of steps) {
            press(step[0])
            compare(focused().objectName, step[1])
            verify(focused().visualFocus, step[1] + " drawn")
        }
        list.positionViewAtEnd()
        list.itemAtIndex(rows.count - 1).tabStop.forceActiveFocus(Qt.TabFocusReason)
        press(Qt.Key_Down)
        compare(focused().objectName, "row" + (rows.count - 1))
        compare(list.currentIndex, 0, "the current row stays")
    }

    // Space, Return, typing, a paste or an arrow that chooses on a control
    // the box has scrolled away brings it into view and does nothing else;
    // the next press acts.
    function test_keyOnAControlOutOfView_data() {
        return [
            { tag: "Space", control: () => low, key: Qt.Key_Space,
              done: () => pressed.length === 1 },
            { tag: "typing", control: () => field, key: "x", done: () => field.text === "x" },
            { tag: "pasting", control: () => field, key: Qt.Key_V,
              modifiers: Qt.ControlModifier, done: () => field.text === "pasted" },
            { tag: "Down on a combo box", control: () => choice, key: Qt.Key_Down,
              done: () => choice.currentIndex === 1 },
        ]
    }

    function test_keyOnAControlOutOfView(data) {
        clipboard.selectAll()
        clipboard.copy()
        const control = data.control()
        control.forceActiveFocus(Qt.TabFocusReason)
        box.contentY = 0
        verify(Reach.unseenPart(control, testCase) !== "", "out of view")
        press(data.key, data.modifiers)
        compare(pressed, [], "nothing pressed")
        compare(field.text, "", "nothing typed")
        compare(choice.currentIndex, 0, "nothing chosen")
        compare(Reach.unseenPart(control, testCase), "", "brought into view")
        press(data.key, data.modifiers)
        verify(data.done(), "acts once in view")
    }

    // A held Tab goes on from stop to stop: it moves the keys, and acts on
    // nothing.
    function test_heldTab() {
        a.forceActiveFocus(Qt.TabFocusReason)
        Settled.keyPress(testCase, Qt.Key_Tab)
        compare(focused(), b())
        testSupport.keyRepeat(Qt.Key_Tab, "\t")
        compare(focused(), e)
        testSupport.keyRepeat(Qt.Key_Tab, "\t")
        Settled.keyRelease(testCase, Qt.Key_Tab)
        compare(focused(), c)
        verify(c.visualFocus, "drawn")
    }

    // Keys drawn on a control as the user turns to another window are drawn
    // there again as the user comes back.
    function test_backFromAnotherWindow() {
        elsewhere.visible = true
        d.forceActiveFocus(Qt.TabFocusReason)
        elsewhere.requestActivate()
        tryVerify(() => elsewhere.active && focused() === null, 5000, "the keys went away")
        testCase.Window.window.requestActivate()
        tryVerify(() => focused() === d, 5000, "the keys are back on d, not on " + focused())
        verify(d.visualFocus, "drawn")
    }
}
