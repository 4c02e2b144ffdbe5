import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import VexaroTools

// One cell of the gallery's grid: the image's thumbnail card. A click on the
// card toggles the image's selection; the 👁 button, shown while the pointer
// is over the thumbnail, opens the full viewer at this image instead.
Item {
    id: cell

    required property int index
    required property var page
    required property var viewer

    // While a shorter list replaces the grid's, a cell can outlive its record.
    readonly property var record: page.imageRecord(index)
                                  || ({ metadata: {}, src: "", raw: "", thumbnail: "" })
    readonly property var metadata: record.metadata
    // The image's id as the list keys it; "" for none, which is never selected.
    readonly property string uuid: GalleryData.uuidOf(record)
    readonly property bool selected: uuid !== "" && page.selection.revision >= 0
                                     && page.selection.contains(uuid)

    width: 200
    height: 280

    function openViewer() {
        viewer.openAt(page.indexOfImage(uuid, index))
    }

    // The ring around a selected card.
    Rectangle {
        x: -2
        y: -2
        width: card.width + 4
        height: card.height + 4
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: AppPalette.media.vxOrangeLight
        opacity: 0.5
        visible: cell.selected
    }

    // The image the keyboard is on, while the grid has the keyboard.
    Rectangle {
        objectName: "keyboardRing"
        x: -4
        y: -4
        width: card.width + 8
        height: card.height + 8
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: AppPalette.media.focus
        visible: cell.GridView.isCurrentItem && cell.GridView.view.activeFocus
    }

    Rectangle {
        id: card
        objectName: "thumbnailCard"
        width: 190
        height: cell.height - 10
        radius: 8
        color: AppPalette.media.card
        border.width: cell.selected ? 3 : 1
        border.color: cell.selected ? AppPalette.media.vxOrange : AppPalette.theme.borderColor

        Behavior on border.width {
            NumberAnimation { duration: 200 }
        }
        Behavior on border.color {
            ColorAnimation { duration: 200 }
        }

        MouseArea {
            objectName: "cardClickArea"
            anchors.fill: parent
            onClicked: cell.page.toggleSelection(cell.uuid)
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6

            Rectangle {
                objectName: "thumbnailArea"
                Layout.preferredWidth: 174
                Layout.preferredHeight: 150
                // The part of a short card that gives way.
                Layout.fillHeight: true
                Layout.maximumHeight: 150
                color: "transparent"
                radius: 6
                clip: true

                Image {
                    id: thumbnailImage
                    objectName: "thumbnailImage"
                    anchors.fill: parent
                    anchors.margins: 2
                    source: DeviceHttp.picture(cell.page.imagesAddress,
                                               cell.record.thumbnail || cell.record.src)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    cache: true
                    asynchronous: true
                    // Decoded no larger than the cell shows it: a full frame
                    // in every cell would cost its full size in memory. A
                    // fixed size, so that layout never asks for the picture
                    // again.
                    sourceSize.width: 170 * Screen.devicePixelRatio
                    sourceSize.height: 146 * Screen.devicePixelRatio
                }

                Rectangle {
                    objectName: "loadingLayer"
                    anchors.fill: parent
                    color: "black"
                    opacity: 0.7
                    visible: thumbnailImage.status === Image.Loading

                    BusyIndicator {
                        // The style's dark grey vanishes on dark surfaces.
                        palette.dark: AppPalette.media.vxOrange
                        anchors.centerIn: parent
                        scale: 0.7
                        running: parent.visible
                    }
                }

                Rectangle {
                    objectName: "errorLayer"
                    anchors.fill: parent
                    color: "red"
                    opacity: 0.3
                    visible: thumbnailImage.status === Image.Error

                    Column {
                        anchors.centerIn: parent

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "⚠️"
                            font.pixelSize: 12
                            color: "white"
                        }

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Load Error"
                            font.pixelSize: 12
                            color: "white"
                        }
                    }
                }

                Rectangle {
                    objectName: "selectionMark"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    width: 24
                    height: 24
                    radius: 12
                    border.width: 2
                    border.color: cell.selected ? "white" : AppPalette.theme.borderColor
                    color: cell.selected ? AppPalette.media.vxOrange : "transparent"

                    Text {
                        anchors.centerIn: parent
                        visible: cell.selected
                        text: "✓"
                        font.pixelSize: 12
                        font.bold: true
                        color: "white"
                    }
                }

                Rectangle {
                    objectName: "viewButton"
                    anchors.centerIn: parent
                    width: 50
                    height: 50
                    radius: 25
                    color: AppPalette.media.vxOrange
                    opacity: imageHoverArea.containsMouse ? 0.95 : 0
                    visible: opacity > 0

                    Behavior on opacity {
                        NumberAnimation { duration: 200 }
                    }

                    Text {
                        anchors.centerIn: parent
                        text: "👁"
                        font.pixelSize: 24
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: cell.openViewer()
                    }
                }

                // Follows the pointer only; every click goes on to the view
                // button or the card beneath.
                MouseArea {
                    id: imageHoverArea
                    objectName: "imageHoverArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }
            }

            Text {
                objectName: "fileName"
                Layout.fillWidth: true
                text: DeviceText.text(cell.metadata.filename)
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: AppPalette.theme.textColor
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
            }

            Column {
                Layout.fillWidth: true
                spacing: 2

                MetadataLine {
                    objectName: "filterLine"
                    text: GalleryData.filterLine(cell.metadata)
                }
                MetadataLine {
                    objectName: "exposureLine"
                    text: GalleryData.exposureLine(cell.metadata)
                }
                MetadataLine {
                    objectName: "binningLine"
                    text: GalleryData.binningLine(cell.metadata)
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    component MetadataLine: Text {
        width: parent.width
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: AppPalette.theme.textColor
        opacity: 0.7
        elide: Text.ElideRight
    }
}
