import QtQuick
import QtTest
import VexaroTools

// The pages' timers take their intervals through the same seam as the
// device manager's: the program runs on the shipped values, tests shorten
// them.
TestCase {
    name: "Timing"

    function cleanup() {
        testSupport.setTimingScale(1)
    }

    function test_scaled_data() {
        return [
            { tag: "shipped", scale: 1, ms: 2000, expected: 2000 },
            { tag: "a fifth", scale: 0.2, ms: 2000, expected: 400 },
            { tag: "never below 1 ms", scale: 0.0001, ms: 500, expected: 1 },
            { tag: "zero stays zero", scale: 0.2, ms: 0, expected: 0 },
        ]
    }

    function test_scaled(data) {
        testSupport.setTimingScale(data.scale)
        compare(Timing.scaled(data.ms), data.expected)
    }
}
