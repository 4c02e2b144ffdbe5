import QtQuick
import QtTest
import VexaroTools
import "Settled.js" as Settled

TestCase {
    id: testCase
    name: "CustomButton"
    width: 400
    height: 200
    when: windowShown
    visible: true

    // The bound of the waits: far above the time what they wait for takes,
    // on a busy machine too.
    readonly property int waitBound: 60000

    Component {
        id: buttonComponent
        CustomButton {
            x: 50
            y: 50
            width: 160
            height: 40
            text: "Press me"
        }
    }

    SignalSpy {
        id: clickSpy
        signalName: "clicked"
    }

    // A clock on the animation timeline, longer than a button's growth.
    Item {
        id: clockTarget
        NumberAnimation on opacity {
            id: animationClock
            running: false
            from: 1
            to: 0
            duration: 300
        }
    }

    function makeButton(properties) {
        const button = createTemporaryObject(buttonComponent, testCase, properties)
        verify(button)
        clickSpy.target = button
        clickSpy.clear()
        return button
    }

    // Items keep colours with 8 bits a channel.
    function near(actual, expected) {
        const a = Qt.color(actual)
        const e = Qt.color(expected)
        return Math.abs(a.r - e.r) < 0.005 && Math.abs(a.g - e.g) < 0.005
            && Math.abs(a.b - e.b) < 0.005 && Math.abs(a.a - e.a) < 0.005
    }

    function fillIs(button, expected) {
        tryVerify(() => near(button.background.color, expected), waitBound,
                  "fill " + button.background.color + ", expected " + expected)
    }

    function test_fill_data() {
        const orange = "#FF6600"
        const hover = Qt.darker(orange, 1.1)
        return [
            { tag: "opaque at rest", background: orange, enabled: true, pointer: "away",
              expected: orange },
            { tag: "opaque under the pointer", background: orange, enabled: true, pointer: "over",
              expected: hover },
            { tag: "opaque pressed", background: orange, enabled: true, pointer: "pressed",
              expected: Qt.darker(hover, 1.1) },
            { tag: "opaque disabled, pointer over", background: orange, enabled: false,
              pointer: "over", expected: Qt.rgba(1, 0.4, 0, 0.5) },
            { tag: "transparent at rest", background: "transparent", enabled: true,
              pointer: "away", expected: "transparent" },
            { tag: "transparent under the pointer", background: "transparent", enabled: true,
              pointer: "over", expected: "transparent" },
            { tag: "transparent pressed", background: "transparent", enabled: true,
              pointer: "pressed", expected: "transparent" },
            { tag: "transparent disabled", background: "transparent", enabled: false,
              pointer: "away", expected: "transparent" },
            { tag: "opaque, half transparent, disabled", background: Qt.rgba(1, 0.4, 0, 0.5),
              enabled: false, pointer: "away", expected: Qt.rgba(1, 0.4, 0, 0.5) },
        ]
    }

    function test_fill(data) {
        const button = makeButton({ backgroundColor: data.background, enabled: data.enabled })
        if (data.pointer !== "away")
            Settled.mouseMove(testCase, button, button.width / 2, button.height / 2)
        if (data.pointer === "pressed") {
            Settled.mousePress(testCase, button)
            verify(button.down)
        }
        fillIs(button, data.expected)
        if (data.pointer === "pressed")
            Settled.mouseRelease(testCase, button)
        Settled.mouseMove(testCase, testCase, 1, 1)
    }

    function test_pressedIsDarkerThanHoverIsDarkerThanRest() {
        const button = makeButton({ backgroundColor: "#3b82f6" })
        const rest = Qt.color("#3b82f6").hsvValue
        Settled.mouseMove(testCase, button, 10, 10)
        tryVerify(() => button.background.color.hsvValue < rest - 0.01)
        tryVerify(() => Math.abs(button.background.color.hsvValue - rest / 1.1) < 0.01)
        const hover = button.background.color.hsvValue
        Settled.mousePress(testCase, button, 10, 10)
        tryVerify(() => Math.abs(button.background.color.hsvValue - hover / 1.1) < 0.01)
        Settled.mouseRelease(testCase, button, 10, 10)
        Settled.mouseMove(testCase, testCase, 1, 1)
    }

    function test_borderAndShadow_data() {
        return [
            { tag: "no border colour", border: "transparent", background: "#FF6600",
              enabled: true, borderWidth: 0, shadow: true, borderColour: "transparent" },
            { tag: "border colour", border: "#FF6600", background: "transparent",
              enabled: true, borderWidth: 2, shadow: false, borderColour: "#FF6600" },
            { tag: "border colour, disabled", border: "#3a3a3a", background: "#2a2a2a",
              enabled: false, borderWidth: 2, shadow: true, borderColour: "#3a3a3a" },
            { tag: "see-through, disabled: the border dims", border: "#FF6600",
              background: "transparent", enabled: false, borderWidth: 2, shadow: false,
              borderColour: Qt.rgba(1, 0.4, 0, 0.5) },
        ]
    }

    function test_borderAndShadow(data) {
        const button = makeButton({ borderColor: data.border, backgroundColor: data.background,
                                    enabled: data.enabled })
        compare(button.background.border.width, data.borderWidth)
        verify(near(button.background.border.color, data.borderColour),
               String(button.background.border.color))
        const shadow = findChild(button.background, "shadow")
        compare(shadow.visible, data.shadow)
        compare(shadow.y, 2)
        compare(shadow.height, button.background.height - 2)
    }

    // What the user sees of a disabled see-through button on a light page:
    // the page, not a grey block.
    function test_disabledSeeThroughButtonShowsThePage() {
        const button = makeButton({ backgroundColor: "transparent", textColor: "#FF6600",
                                    borderColor: "#FF6600", enabled: false })
        fillIs(button, "transparent")
        const image = grabImage(button)
        const inside = image.pixel(8, button.height / 2)
        verify(inside.r > 0.95 && inside.g > 0.95 && inside.b > 0.95,
               "fill pixel " + inside)
    }

    function test_textColourHalvesWhenDisabled() {
        const button = makeButton({ textColor: "#1a1a1a", enabled: false })
        verify(near(button.contentItem.color, Qt.rgba(0x1a / 255, 0x1a / 255, 0x1a / 255, 0.5)))
        button.enabled = true
        verify(near(button.contentItem.color, "#1a1a1a"))
        compare(button.contentItem.font.pixelSize, 14)
        compare(button.contentItem.font.weight, Font.Medium)
    }

    function test_growsOnlyWhenEnabledUnderThePointer() {
        const button = makeButton({})
        Settled.mouseMove(testCase, button, 10, 10)
        tryCompare(button, "scale", 1.02)
        Settled.mouseMove(testCase, testCase, 1, 1)
        tryCompare(button, "scale", 1)

        // A disabled button stays put: once an animation longer than the
        // growth has run its course, the growth would have ended too.
        button.enabled = false
        Settled.mouseMove(testCase, button, 10, 10)
        animationClock.restart()
        tryVerify(() => !animationClock.running, waitBound)
        compare(button.scale, 1)
        Settled.mouseMove(testCase, testCase, 1, 1)
    }

    // The ring shows where the keyboard is; a click gives no ring.
    function test_focusRingFollowsKeyboardFocus() {
        const first = makeButton({ x: 20, text: "First" })
        const second = makeButton({ x: 220, text: "Second" })
        const firstRing = findChild(first.background, "focusRing")
        const secondRing = findChild(second.background, "focusRing")
        Settled.mouseClick(testCase, first)
        verify(first.activeFocus)
        compare(firstRing.visible, false)

        Settled.keyClick(testCase, Qt.Key_Tab)
        tryVerify(() => second.activeFocus)
        verify(secondRing.visible)
        compare(firstRing.visible, false)
        verify(secondRing.width > second.width && secondRing.height > second.height,
               "the ring lies outside the button")

        clickSpy.target = second
        clickSpy.clear()
        Settled.keyClick(testCase, Qt.Key_Space)
        compare(clickSpy.count, 1)
    }

    function test_clickedOnlyWhileEnabled() {
        const button = makeButton({})
        Settled.mouseClick(testCase, button)
        compare(clickSpy.count, 1)
        button.enabled = false
        Settled.mouseClick(testCase, button)
        compare(clickSpy.count, 1)
    }
}
