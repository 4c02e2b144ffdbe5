import QtQuick
import VexaroTools

// The main window's scan progress: while a scan runs, a fill sweeps in from
// the bar's left end and leaves past the window's right edge.
Item {
    id: bar

    required property bool scanning
    // The window's width, and where the bar starts in it: the fill leaves
    // across the whole window.
    required property real windowWidth
    required property real windowLeft

    Rectangle {
        objectName: "scanBar"
        anchors.fill: parent
        radius: 2
        color: AppPalette.window.border
        visible: bar.scanning

        Rectangle {
            id: progressFill
            objectName: "progressFill"
            width: parent.width * 0.3
            height: parent.height
            radius: 2
            color: AppPalette.window.accent

            // The motion runs on two eased fractions rather than on x itself,
            // so the fill follows the bar's and the window's widths as they
            // are laid out and resized.
            property real enterFraction: 0
            property real leaveFraction: 0
            // The window draws a frame only when the fill looks different: on
            // whole pixels, and not at all once it lies wholly beyond the
            // window's right edge.
            x: Math.min(Math.round(leaveFraction > 0 ? leaveFraction * bar.windowWidth
                                                     : (enterFraction - 1) * width),
                        bar.windowWidth - bar.windowLeft)

            SequentialAnimation {
                running: bar.scanning
                loops: Animation.Infinite
                PropertyAction {
                    target: progressFill
                    property: "leaveFraction"
                    value: 0
                }
                NumberAnimation {
                    target: progressFill
                    property: "enterFraction"
                    from: 0
                    to: 1
                    duration: 1000
                    easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: progressFill
                    property: "leaveFraction"
                    from: 0
                    to: 1
                    duration: 1000
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
