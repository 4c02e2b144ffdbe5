import QtQuick
import QtTest
import VexaroTools
import VexaroTest
import "Reach.js" as Reach
import "Settled.js" as Settled

// The video browser's list by the keyboard, against the real device manager
// and a fake device holding 60 capture files, far more than the list shows
// or makes rows for at once: Tab and Shift+Tab each reach every row in the
// list's order, each one in the list's view.
TestCase {
    id: testCase
    name: "VideosKeys"
    width: 800
    height: 560
    visible: true
    when: windowShown

    readonly property string home: "/home/observatory/Videos"

    FakeDeviceHost {
        id: device
        address: "127.0.0.2"
    }

    Component {
        id: viewerComponent
        VideosViewer {
            anchors.fill: parent
        }
    }

    SignalSpy {
        id: addedSpy
        target: deviceDiscovery
        signalName: "deviceAdded"
    }

    property int row: -1

    function initTestCase() {
        device.setValue("hostname", "observatory")
        const tree = {}
        tree[home] = []
        for (let n = 0; n < 60; ++n)
            tree[home].push({ name: "jupiter_" + String(n).padStart(2, "0") + ".ser", size: 1024 })
        device.setValue("videoFolders", tree)
        verify(device.start())
        deviceDiscovery.addManualDevice(device.address)
        addedSpy.wait(10000)
        row = deviceDiscovery.deviceCount - 1
    }

    function child(viewer, name) {
        const item = findChild(viewer, name)
        verify(item, name)
        return item
    }

    // The row a stop lies in, or null.
    function rowOf(stop) {
        for (let above = stop; above; above = above.parent) {
            if (above.keyboardFocus !== undefined)
                return above
        }
        return null
    }

    function test_everyRowInView_data() {
        return [
            { tag: "Tab", modifiers: Qt.NoModifier, fromEnd: false },
            { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, fromEnd: true },
            // The list made anew while it shows its middle.
            { tag: "Tab after a refresh", modifiers: Qt.NoModifier, fromEnd: false,
              refreshAt: 30 },
            { tag: "Shift+Tab after a refresh", modifiers: Qt.ShiftModifier, fromEnd: true,
              refreshAt: 30 },
            // The view left in the middle: the keys enter at the first row or
            // the last, which the list has not made.
            { tag: "Tab from the middle", modifiers: Qt.NoModifier, fromEnd: false, middle: true },
            { tag: "Shift+Tab from the middle", modifiers: Qt.ShiftModifier, fromEnd: true,
              middle: true },
        ]
    }

    function test_everyRowInView(data) {
        const viewer = createTemporaryObject(viewerComponent, testCase,
                                             { deviceDiscovery: deviceDiscovery, deviceIndex: row })
        tryCompare(viewer, "isLoading", false, 5000)
        compare(viewer.videosData.length, 60)
        const list = child(viewer, "videosList")
        Settled.layouts(testCase, list)
        if (data.refreshAt !== undefined) {
            list.positionViewAtIndex(data.refreshAt, ListView.Center)
            Settled.mouseClick(testCase, child(viewer, "refreshButton"))
            tryCompare(viewer, "isLoading", true, 5000)
            tryCompare(viewer, "isLoading", false, 5000)
            compare(viewer.videosData.length, 60)
            Settled.layouts(testCase, list)
        }
        if (data.middle)
            list.positionViewAtIndex(list.count / 2, ListView.Center)
        else if (data.fromEnd)
            list.positionViewAtEnd()
        else
            list.positionViewAtBeginning()
        child(viewer, data.fromEnd ? "closeButton" : "editDirectoryButton")
            .forceActiveFocus(data.fromEnd ? Qt.BacktabFocusReason : Qt.TabFocusReason)
        // Into the list, through it, and out past it.
        const order = []
        for (let i = 0; i < 70; ++i) {
            Settled.keyClick(testCase, Qt.Key_Tab, data.modifiers)
            const stop = testCase.Window.window.activeFocusItem
            const what = "stop " + (i + 1) + ", " + Reach.describe(stop)
            verify(stop, what)
            Settled.layouts(testCase, stop)
            const unseen = Reach.unseenPart(stop, testCase.Window.window.contentItem)
            verify(unseen === "", what + ": " + unseen)
            const row = rowOf(stop)
            if (row)
                order.push(row.name)
            else if (order.length > 0)
                break
        }
        const expected = viewer.videosData.map(video => video.name)
        if (data.fromEnd)
            expected.reverse()
        compare(order, expected, "every row once, in the list's order")
    }
}
