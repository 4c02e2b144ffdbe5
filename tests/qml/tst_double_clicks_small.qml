import QtQuick
import QtTest

// The second click of a double click acts only where the first one did, in
// a small window: 700 x 480 and 800 x 560. The table of
// DoubleClickCase.doubleClickAll().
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
