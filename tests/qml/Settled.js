.pragma library

// Clicks `item` where it is drawn. Qt Quick places the children of a layout
// only when it polishes, before the next frame; a click sent straight after a
// change that shows, hides or resizes something in a layout would still find
// the places of the last frame, where a button just shown can lie over the
// one the test means. So the layouts the item sits in settle first.
function click(test, item) {
    for (let above = item; above; above = above.parent) {
        if (test.isPolishScheduled(above))
            test.verify(test.waitForItemPolished(above), "layout settled around " + item)
    }
    test.mouseClick(item)
}

// Presses `key` on `item`, where the keyboard is, once the layouts it sits
// in have settled, as click() does for the mouse.
function keyClick(test, item, key, modifiers) {
    for (let above = item; above; above = above.parent) {
        if (test.isPolishScheduled(above))
            test.verify(test.waitForItemPolished(above), "layout settled around " + item)
    }
    test.keyClick(key, modifiers === undefined ? Qt.NoModifier : modifiers)
}
