import QtQuick
import QtTest
import VexaroTools

TestCase {
    id: testCase
    name: "StatusIndicator"
    width: 200
    height: 100
    visible: true
    when: windowShown

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    Component {
        id: indicatorComponent
        StatusIndicator {}
    }

    function test_defaultsShowARedDotWithoutRing() {
        const indicator = createTemporaryObject(indicatorComponent, testCase)
        compare(indicator.isOnline, false)
        compare(indicator.statusText, "Offline")
        verify(Qt.colorEqual(findChild(indicator, "dot").color, "#ef4444"))
        const ring = findChild(indicator, "ring")
        compare(ring.visible, false)
        compare(ring.opacity, 0)
    }

    function test_onlinePulsesAndStopsWhenOffline() {
        const indicator = createTemporaryObject(indicatorComponent, testCase)
        const ring = findChild(indicator, "ring")
        indicator.isOnline = true
        verify(Qt.colorEqual(findChild(indicator, "dot").color, "#4ade80"))
        verify(ring.visible)
        compare(ring.width, 14)
        verify(Qt.colorEqual(ring.border.color, "#4ade80"))
        // Down to 0.1 in the first second, back up to 0.3 in the next.
        tryVerify(() => ring.opacity < 0.15, waitBound)
        tryVerify(() => ring.opacity > 0.25, waitBound)

        indicator.isOnline = false
        compare(ring.visible, false)
        compare(ring.opacity, 0)
        // The pulse has stopped: while a second indicator's ring goes
        // through a pulse, the first one's stays at 0.
        const other = createTemporaryObject(indicatorComponent, testCase, { isOnline: true })
        const otherRing = findChild(other, "ring")
        tryVerify(() => otherRing.opacity < 0.25, waitBound)
        compare(ring.opacity, 0)
    }
}
