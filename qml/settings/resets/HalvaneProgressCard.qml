import QtQuick
import QtQuick.Layouts
import VexaroTools

// The web service being reset and its images regenerated: the device's last
// percentage and its last word.
OverlayCard {
    id: card

    required property ResetsFamily resets

    readonly property int progress: resets.halvaneRegenerationProgress

    objectName: "halvaneProgressDialog"
    core: resets.core

    z: 4000
    widthFraction: 0.85
    fixedHeight: 280
    accent: AppPalette.page.orange
    contentMargins: 24
    contentSpacing: 16
    separator: true
    closesWithDevice: false
    visible: resets.halvaneResetInProgress
    title: "🎥 Halvane Reset in Progress"

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        ProgressTrack {
            objectName: "halvaneTrack"
            Layout.fillWidth: true
            progress: card.progress
            fromColor: AppPalette.page.orange
            toColor: AppPalette.page.orangeDark
        }

        Text {
            objectName: "halvanePercentage"
            Layout.alignment: Qt.AlignHCenter
            text: card.progress + "%"
            font.pixelSize: 28
            font.bold: true
            color: AppPalette.page.orange
        }

        Text {
            objectName: "halvaneMessage"
            Layout.fillWidth: true
            text: card.resets.halvaneRegenerationMessage !== ""
                  ? card.resets.halvaneRegenerationMessage
                  : "Resetting Halvane service and regenerating images..."
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: AppPalette.page.progressText
        }
    }
}
