import QtQuick
import QtTest

// A layer that opens or closes leaves its area at rest for the platform's
// double-click interval, in a larger window: 1000 x 600 with the settings
// page's body scrolled, and 1200 x 800. The table of
// LayersCase.restAfterChange().
LayersCase {
    name: "LayersAtRestLarge"

    function test_restAfterChange_data() {
        return rows([{ width: 1000, height: 600, scrolled: true }, { width: 1200, height: 800 }])
    }

    function test_restAfterChange(data) {
        restAfterChange(data)
    }
}
