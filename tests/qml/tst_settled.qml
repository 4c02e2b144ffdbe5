import QtQuick
import QtTest
import "Settled.js" as Settled

// The tests' event helpers send nothing while a layout of the window still
// has to place its children or the engine is still making items: a click
// lands where the item is shown once laid out, whether its own row or a
// sibling's layout moves it, or on what is made in its place, and a key
// finds the items a view makes when it lays out.
TestCase {
    id: testCase
    name: "Settled"
    when: windowShown
    width: 400
    height: 300
    visible: true

    // Stray clicks end here.
    MouseArea {
        id: background
        property int clicks: 0
        anchors.fill: parent
        onClicked: ++clicks
    }

    // A row whose first button shrinks as soon as the second shows; the
    // second is placed beside it only when the row is polished, and until
    // then lies over it.
    Row {
        id: footer
        y: 200
        width: 400
        spacing: 10

        Rectangle {
            width: action.visible ? 195 : 400
            height: 40
            MouseArea {
                id: cancel
                property int clicks: 0
                anchors.fill: parent
                onClicked: ++clicks
            }
        }
        Rectangle {
            width: 195
            height: 40
            visible: false
            MouseArea {
                id: action
                property int clicks: 0
                anchors.fill: parent
                onClicked: ++clicks
            }
        }
    }

    // A button anchored below a sibling's layout, which grows only when it
    // is polished; until then its newly shown child lies over the button.
    Item {
        id: beneath
        width: 400
        height: 200

        Rectangle {
            id: target
            anchors.top: notes.bottom
            width: 200
            height: 40
            MouseArea {
                id: targetArea
                property int clicks: 0
                anchors.fill: parent
                onClicked: ++clicks
            }
        }
        Column {
            id: notes
            width: 400
            Rectangle {
                id: note
                width: 200
                height: 60
                visible: false
                MouseArea {
                    id: noteArea
                    property int clicks: 0
                    anchors.fill: parent
                    onClicked: ++clicks
                }
            }
        }
    }

    // A part made between frames, which a click on its place is meant for.
    Loader {
        id: later
        x: 250
        y: 120
        width: 150
        height: 40
        active: false
        asynchronous: true
        sourceComponent: MouseArea {
            property int clicks: 0
            onClicked: ++clicks
        }
    }

    // A field, and a view that makes the rows its model gains when it is laid
    // out.
    Column {
        id: keys
        x: 250
        width: 150
        visible: false

        TextInput {
            id: field
            width: 150
            height: 20
            activeFocusOnTab: true
        }
        ListView {
            id: list
            width: 150
            height: 100
            model: ListModel { id: rows }
            delegate: Rectangle {
                required property int index
                objectName: "row" + index
                width: 150
                height: 20
                activeFocusOnTab: true
            }
        }
    }

    function reset() {
        background.clicks = cancel.clicks = action.clicks = 0
        targetArea.clicks = noteArea.clicks = 0
        action.parent.visible = note.visible = keys.visible = false
        rows.clear()
        later.active = false
    }

    function init() {
        reset()
        Settled.layouts(testCase, testCase)
    }

    function test_clickInAShrunkenRow() {
        action.parent.visible = true
        verify(isPolishScheduled(footer), "the row has yet to place the shown button")
        Settled.mouseClick(testCase, cancel)
        compare([cancel.clicks, action.clicks, background.clicks], [1, 0, 0])
        Settled.mouseClick(testCase, action)
        compare([cancel.clicks, action.clicks, background.clicks], [1, 1, 0])
    }

    function test_clickBelowAGrownSibling() {
        note.visible = true
        verify(isPolishScheduled(notes), "the column has yet to grow")
        Settled.mouseClick(testCase, targetArea)
        compare([targetArea.clicks, noteArea.clicks, background.clicks], [1, 0, 0])
    }

    function test_clickWhatIsBeingMade() {
        later.active = true
        compare(later.status, Loader.Loading)
        Settled.mouseClick(testCase, later)
        compare([later.item ? later.item.clicks : 0, background.clicks], [1, 0])
    }

    function test_tabIntoRowsMadeAtLayout() {
        keys.visible = true
        field.forceActiveFocus()
        for (let i = 0; i < 3; ++i)
            rows.append({})
        verify(isPolishScheduled(list), "the view has yet to make its rows")
        Settled.keyClick(testCase, Qt.Key_Tab)
        const first = findChild(list, "row0")
        verify(first && first.activeFocus, "focus on " + testCase.Window.activeFocusItem)
    }
}
