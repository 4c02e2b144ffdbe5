import QtQuick
import QtTest

// A layer that opens or closes leaves its area at rest for the platform's
// double-click interval, in a small window: 700 x 480 and 800 x 560. The
// table of LayersCase.restAfterChange().
LayersCase {
    name: "LayersAtRestSmall"

    function test_restAfterChange_data() {
        return rows([{ width: 700, height: 480 }, { width: 800, height: 560 }])
    }

    function test_restAfterChange(data) {
        restAfterChange(data)
    }
}
