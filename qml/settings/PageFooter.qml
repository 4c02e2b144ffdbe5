import QtQuick
import QtQuick.Layouts
import VexaroTools

// The page's bottom row: "✖️ Close", the two media pages, and at the right
// end the power buttons.
Rectangle {
    id: footer

    required property PowerFamily power
    required property ResetsFamily resets

    signal closeClicked()
    signal imagesClicked()
    signal videosClicked()

    objectName: "footer"
    implicitHeight: 70
    color: AppPalette.page.footer
    border.width: 1
    border.color: AppPalette.page.border

    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        PageButton {
            objectName: "closeButton"
            text: "✖️ Close"
            backgroundColor: AppPalette.page.neutral
            onClicked: footer.closeClicked()
        }

        PageButton {
            objectName: "imagesButton"
            text: "Images"
            backgroundColor: AppPalette.theme.secondaryColor
            onClicked: footer.imagesClicked()
        }

        PageButton {
            objectName: "videosButton"
            text: "Videos"
            backgroundColor: AppPalette.page.orange
            onClicked: footer.videosClicked()
        }

        Item {
            Layout.fillWidth: true
        }

        PowerButtons {
            power: footer.power
            resets: footer.resets
        }
    }
}
