import QtQuick
import QtTest

// The second click of a double click acts only where the first one did, in a small window.
// Every control the main window shows in each of its states (the device
// table, the settings page and its open edits, each card, the gallery, its
// viewer and their cards, the video browser and its card, the rollback
// dialog and its card, the add-device dialog), taken from the live item
// tree, is double-clicked at its centre, the two clicks 60, 120, 250 or
// 400 ms apart, with a device that answers at once or one that has not
// answered yet. Where the second press comes within the platform's
// double-click interval it changes nothing the first click left: the device
// receives nothing more (but what the first asked, where the first click's
// control still lies under the pointer and does what it did), and the
// window's controls, the selections, the theme, the current row and the page
// are as the first click left them. Beyond the interval it is a click of its
// own.
DoubleClickCase {
    name: "DoubleClicksSmall"

    function test_doubleClick_data() {
        return table([{ width: 700, height: 480 }, { width: 800, height: 560 }])
    }

    function test_doubleClick(data) {
        doubleClickAll(data)
    }

    // Some second presses found another control under the pointer than
    // the first reached: the table shows the rule where it matters.
    function test_zz_ruleMet() {
        verify(uncovered > 0, "second clicks that found another control: " + uncovered)
    }
}
