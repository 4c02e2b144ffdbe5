import QtQuick
import QtTest
import VexaroTools
import "Settled.js" as Settled

// The media pages' message card with a device's long text: it keeps to the
// page, long words break, the type keeps its size, and "OK" stays in reach.
Item {
    id: scene
    width: 450
    height: 300

    MediaMessageCard {
        id: card
    }

    TestCase {
        id: testCase
        name: "MediaMessageCard"
        when: windowShown

        function test_longTexts_data() {
            return [
                { tag: "short", text: "Delete failed", scrolls: false },
                { tag: "one long word", text: "x".repeat(150), scrolls: false },
                { tag: "4,100 characters", text: ("word ".repeat(20) + "y".repeat(200))
                      .repeat(14).slice(0, 4100), scrolls: true },
            ]
        }

        function test_longTexts(data) {
            card.isSuccess = false
            card.messageText = data.text
            card.visible = true
            waitForRendering(card)
            const message = findChild(card, "messageText")
            const ok = findChild(card, "messageOkButton")
            compare(message.font.pixelSize, 14)
            verify(message.contentWidth <= message.width + 0.5, "no line wider than the card")
            verify(card.width <= scene.width && card.height <= scene.height, "within the page")
            const scroll = findChild(card, "messageScroll")
            compare(scroll.contentHeight > scroll.height + 0.5, data.scrolls)
            const okBox = ok.mapToItem(scene, 0, 0)
            verify(okBox.y >= 0 && okBox.y + ok.height <= scene.height, "OK in reach")
            verify(okBox.y + ok.height <= card.mapToItem(scene, 0, card.height).y, "OK in the card")
            Settled.mouseClick(testCase, ok)
            compare(card.visible, false)
        }
    }
}
