import QtQuick
import QtQuick.Controls
import QtTest
import VexaroTools

// The window's keeper of the keys, on a small fixture: a section of two
// rows and a list. Whatever hides, disables or removes the control with the
// keys, they go at once to the nearest control that shows and is enabled,
// drawn, never to a destructive one; a control that was only disabled has
// them back once enabled; keys put elsewhere on purpose stay there.
TestCase {
    id: testCase
    name: "KeysKeeper"
    width: 600
    height: 400
    visible: true
    when: windowShown

    KeysKeeper {
        id: keeper
        scope: testCase
    }

    Column {
        id: section

        Row {
            id: firstRow
            Button { id: a; objectName: "a"; text: "A" }
            Loader {
                id: bLoader
                sourceComponent: Button { objectName: "b"; text: "B" }
            }
            Button {
                id: remove
                objectName: "remove"
                text: "Remove"
                property bool destructive: true
            }
        }
        Row {
            id: secondRow
            Button { id: c; objectName: "c"; text: "C" }
            Button { id: d; objectName: "d"; text: "D" }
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
            model: ListModel { id: rows }
            delegate: Rectangle {
                required property string name
                readonly property Item tabStop: box
                width: list.width
                height: 40
                CheckBox { id: box; objectName: parent.name; text: parent.name }
            }
        }
    }

    function init() {
        for (const item of [a, c, d, remove]) {
            item.visible = true
            item.enabled = true
        }
        firstRow.visible = true
        firstRow.enabled = true
        bLoader.active = false
        bLoader.active = true
        rows.clear()
        for (let n = 0; n < 12; ++n)
            rows.append({ name: "row" + n })
        list.positionViewAtBeginning()
        // Nothing waits from an earlier test.
        keeper.forget()
    }

    function focused() {
        return testCase.Window.activeFocusItem
    }

    function b() {
        return bLoader.item
    }

    // The keys come to `name`, drawn as Tab draws them.
    function verifyOn(name, what) {
        tryVerify(() => focused() && focused().objectName === name, 5000,
                  what + ": the keys are on " + name + ", not on " + focused())
        verify(focused().visualFocus, what + ": drawn")
    }

    function test_controlGoes_data() {
        return [
            // Never onto the destructive control beside it.
            { tag: "hidden", from: () => b(), go: () => { b().visible = false }, to: "a" },
            { tag: "disabled", from: () => b(), go: () => { b().enabled = false }, to: "a" },
            { tag: "removed", from: () => b(), go: () => { bLoader.active = false }, to: "a" },
            // Nothing left in its row but the destructive control: the next
            // row.
            { tag: "hidden beside a destructive control", from: () => a,
              go: () => { a.visible = false; bLoader.active = false }, to: "c" },
            { tag: "its row hidden", from: () => a, go: () => { firstRow.visible = false },
              to: "c" },
            { tag: "its row disabled", from: () => a, go: () => { firstRow.enabled = false },
              to: "c" },
        ]
    }

    function test_controlGoes(data) {
        data.from().forceActiveFocus(Qt.TabFocusReason)
        data.go()
        verifyOn(data.to, data.tag)
    }

    // A control disabled under the keys has them back once enabled, as
    // long as they still wait where the keeper put them.
    function test_disabledControlHasThemBack() {
        c.forceActiveFocus(Qt.TabFocusReason)
        c.enabled = false
        verifyOn("d", "disabled")
        c.enabled = true
        verifyOn("c", "enabled again")
        c.enabled = false
        verifyOn("d", "disabled again")
        a.forceActiveFocus(Qt.TabFocusReason)
        c.enabled = true
        verifyOn("a", "moved on meanwhile")
    }

    // Keys put on a page on purpose stay there when the control they were on
    // hides afterwards.
    function test_keysPutElsewhereStay() {
        c.forceActiveFocus(Qt.TabFocusReason)
        page.forceActiveFocus()
        c.visible = false
        wait(0)
        compare(focused(), page)
    }

    // A list's row removed under the keys: a row that shows has them.
    function test_rowRemoved() {
        list.itemAtIndex(1).tabStop.forceActiveFocus(Qt.TabFocusReason)
        rows.remove(1)
        tryVerify(() => focused() && focused().objectName.startsWith("row"), 5000,
                  "on a row, not on " + focused())
        verify(focused().visualFocus, "drawn")
        const row = focused().parent
        verify(row.y >= list.contentY && row.y + row.height <= list.contentY + list.height,
               "the row shows")
    }
}
