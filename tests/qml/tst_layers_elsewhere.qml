import QtQuick
import QtTest
import VexaroTools
import "Settled.js" as Settled

// The window's header turns into the settings page's own as the page opens,
// and back as it closes: "🌙 Dark" becomes "Home", and "Home" the theme's
// toggle. Opened or closed by a key, the page leaves the header at rest for
// the double-click interval as it leaves its own area.
LayersCase {
    id: testCase
    name: "LayersElsewhere"

    function homeButton() {
        return findChild(window.header, "homeThemeButton")
    }

    function header() {
        return window.header
    }

    // The settings page opened or closed by a key, and a press at the
    // header's right-hand button ("🌙 Dark" on the list, "Home" on the page).
    function headerChanges() {
        return [{
            layer: "settings page", way: "Escape", open: showSettings,
            change: () => Settled.keyClick(testCase, Qt.Key_Escape),
            area: header, aim: homeButton, done: () => !window.showSettings,
        }, {
            layer: "settings page opening", way: "Space on its row's Settings",
            open: () => {
                findChild(deviceTable(), "settingsButton").forceActiveFocus(Qt.TabFocusReason)
            },
            change: () => Settled.keyClick(testCase, Qt.Key_Space),
            area: header, aim: homeButton, done: () => window.showSettings && page.visible,
        }]
    }

    function test_header_data() {
        const rows = []
        for (const entry of headerChanges()) {
            for (const delay of [60, 300, 700])
                rows.push({ tag: entry.layer + ", " + entry.way + ", " + delay + " ms after",
                            layer: entry.layer, delay: delay })
        }
        return rows
    }

    // The header's button changes what it does as the page opens or closes:
    // a press aimed at it within the interval acts on nothing (the theme
    // stays, the page stays as the key left it); after it, it acts.
    function test_header(data) {
        const entry = headerChanges().find(change => change.layer === data.layer)
        const press = pressAfter(entry, { width: 1200, height: 800 }, data.delay, false)
        if (data.delay < interval)
            verify(!press.took, "a press at the header's button acted")
        else
            verify(press.took, "a press after the interval acted")
    }
}
