.pragma library

// A mark on the clock the pages' timers run on. A QML Timer follows the
// window's animation clock, which on a busy machine can run a few frames
// ahead of or behind the wall clock; a test that says "not before 800 ms"
// compares the page's timer with a mark started at the same moment, never
// with Date.now().
//
//     const mark = TimerClock.mark(testCase, 720)
//     ...
//     test.tryVerify(() => mark.fired)
function mark(parent, ms) {
    const timer = Qt.createQmlObject(
                "import QtQuick; Timer { property bool fired: false; onTriggered: fired = true }",
                parent)
    timer.interval = ms
    timer.start()
    return timer
}
