import QtQuick
import QtTest

// The second click of a double click acts only where the first one did, in
// a larger window: 1000 x 600 with the settings page's body scrolled, and
// 1200 x 800. The table of DoubleClickCase.doubleClickAll().
DoubleClickCase {
    name: "DoubleClicksLarge"

    function test_doubleClick_data() {
        return table([{ width: 1000, height: 600, scrolled: true }, { width: 1200, height: 800 }])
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
