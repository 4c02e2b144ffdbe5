import QtQuick
import QtQuick.Layouts
import VexaroTools

// A delta update downloading: the last progress the device reported and its
// last word, or the stage the progress stands for while it has said nothing.
OverlayCard {
    id: card

    required property UpdatesFamily updates

    readonly property int progress: updates.deltaUpdateProgress

    objectName: "deltaProgressDialog"
    core: updates.core

    z: 4000
    fixedHeight: 320
    radius: 12
    contentMargins: 30
    contentSpacing: 20
    separator: true
    closesWithDevice: false
    visible: updates.deltaUpdateInProgress
    title: "📡 Downloading Update"
    titleSize: 22

    Text {
        Layout.fillWidth: true
        text: "Please wait while the update is being downloaded...\n\n"
              + "⚠️ Do not disconnect power or network"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.4
        font.pixelSize: 14
        color: AppPalette.page.text
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        ProgressTrack {
            objectName: "deltaTrack"
            Layout.fillWidth: true
            progress: card.progress
        }

        Text {
            objectName: "deltaPercentage"
            Layout.alignment: Qt.AlignHCenter
            text: card.progress + "%"
            font.pixelSize: 28
            font.bold: true
            color: AppPalette.page.blue
        }

        Text {
            objectName: "deltaStatus"
            Layout.fillWidth: true
            text: card.updates.deltaUpdateMessage !== ""
                  ? card.updates.deltaUpdateMessage
                  : SettingsData.updateStage(card.progress, "Initializing download...")
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: AppPalette.page.progressText
        }
    }
}
