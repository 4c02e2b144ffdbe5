.pragma library
.import VexaroTest 1.0 as VexaroTest

// Mouse and key events sent where the window shows things now. Qt Quick
// places the children of a layout or a positioner only when it polishes,
// before the next frame; an event sent straight after a change that shows,
// hides or resizes something would still find the places of the last frame,
// where a button just shown can lie over the one the test means. A sibling
// layout can move an item as well as its own can, so each of these first
// lets every layout of the window the event goes to settle, and lets the
// engine finish what it makes between frames (a view's rows beyond its edge,
// an asynchronous loader's item).
//
// The arguments after `test` (the TestCase) are those of the TestCase
// function of the same name, with the same defaults.

// Lets the layouts of the window that shows `item` place their children.
function layouts(test, item) {
    test.verify(VexaroTest.Layouts.settleAround(item, 5000), "layouts settled around " + item)
}

// The same for the window that takes key presses: the focus window.
function keyLayouts(test) {
    test.verify(VexaroTest.Layouts.settleForKeys(test, 5000), "layouts settled for keys")
}

function mouseClick(test, item, x, y, button, modifiers, delay) {
    layouts(test, item)
    test.mouseClick(item, x, y, button, modifiers, delay)
}

// The name the older tests use.
function click(test, item, x, y, button, modifiers, delay) {
    mouseClick(test, item, x, y, button, modifiers, delay)
}

function mouseDoubleClickSequence(test, item, x, y, button, modifiers, delay) {
    layouts(test, item)
    test.mouseDoubleClickSequence(item, x, y, button, modifiers, delay)
}

function mousePress(test, item, x, y, button, modifiers, delay) {
    layouts(test, item)
    test.mousePress(item, x, y, button, modifiers, delay)
}

function mouseRelease(test, item, x, y, button, modifiers, delay) {
    layouts(test, item)
    test.mouseRelease(item, x, y, button, modifiers, delay)
}

function mouseMove(test, item, x, y, delay, buttons) {
    layouts(test, item)
    test.mouseMove(item, x, y, delay, buttons)
}

function mouseDrag(test, item, x, y, dx, dy, button, modifiers, delay) {
    layouts(test, item)
    test.mouseDrag(item, x, y, dx, dy, button, modifiers, delay)
}

function mouseWheel(test, item, x, y, xDelta, yDelta, buttons, modifiers, delay) {
    layouts(test, item)
    test.mouseWheel(item, x, y, xDelta, yDelta, buttons, modifiers, delay)
}

function keyClick(test, key, modifiers, delay) {
    keyLayouts(test)
    test.keyClick(key, modifiers, delay)
}

function keyPress(test, key, modifiers, delay) {
    keyLayouts(test)
    test.keyPress(key, modifiers, delay)
}

function keyRelease(test, key, modifiers, delay) {
    keyLayouts(test)
    test.keyRelease(key, modifiers, delay)
}

function keySequence(test, sequence) {
    keyLayouts(test)
    test.keySequence(sequence)
}
