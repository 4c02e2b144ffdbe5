import QtQuick
import VexaroTools

// A thin progress track whose fill runs from the left edge in a horizontal
// gradient and glides to each new value.
Rectangle {
    id: track

    // Percent; values outside 0..100 show an empty or a full track.
    property real progress: 0
    property color fromColor: AppPalette.page.blue
    property color toColor: AppPalette.page.blueDeep

    implicitHeight: 12
    radius: 6
    color: AppPalette.page.progressTrack

    Rectangle {
        objectName: "progressFill"
        width: track.width * Math.max(0, Math.min(1, track.progress / 100))
        height: track.height
        radius: track.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: track.fromColor }
            GradientStop { position: 1; color: track.toColor }
        }

        Behavior on width {
            NumberAnimation { duration: 300; easing.type: Easing.OutQuad }
        }
    }
}
