import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// A full update on its way: the last progress the device reported as a bar,
// a whole percentage and the stage it stands for. It has no button: the run's
// end takes it away.
OverlayCard {
    id: card

    required property UpdatesFamily updates

    readonly property real progress: updates.softwareUpdateProgress

    objectName: "softwareUpdateProgressDialog"
    core: updates.core

    z: 4000
    fixedHeight: 350
    contentMargins: 30
    contentSpacing: 25
    separator: true
    closesWithDevice: false
    visible: updates.softwareUpdateInProgress
    title: "📡 Software Update in Progress"
    message: "Please wait while the software is being updated...\n\n"
             + "⚠️ Do not disconnect power or network"
    messageSize: 14
    messageWeight: Font.Normal

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        ProgressBar {
            id: updateProgressBar
            objectName: "updateProgressBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            from: 0
            to: 1
            value: card.progress / 100

            background: Rectangle {
                implicitHeight: 30
                radius: 8
                color: AppPalette.page.barTrack
                border.width: 1
                border.color: AppPalette.page.border
            }

            contentItem: Item {
                Rectangle {
                    objectName: "progressFill"
                    width: updateProgressBar.visualPosition * parent.width
                    height: parent.height
                    radius: 8
                    gradient: Gradient {
                        GradientStop { position: 0; color: AppPalette.page.blue }
                        GradientStop { position: 1; color: AppPalette.page.blueDeep }
                    }
                }
            }
        }

        Text {
            objectName: "updatePercentage"
            Layout.alignment: Qt.AlignHCenter
            // Math.round takes halves upwards.
            text: Math.round(card.progress) + "%"
            font.pixelSize: 24
            font.bold: true
            color: AppPalette.page.blue
        }

        Text {
            objectName: "updateStage"
            Layout.alignment: Qt.AlignHCenter
            text: SettingsData.updateStage(card.progress, "Initializing update...")
            font.pixelSize: 12
            color: AppPalette.page.text
            opacity: 0.8
        }
    }
}
