pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The full viewer's information panel: the eight metadata rows of one image
// record, "N/A" where the camera gave nothing.
Rectangle {
    id: infoPanel

    // The record shown, or null.
    property var record: null

    color: AppPalette.media.card
    radius: 12
    border.width: 1
    border.color: AppPalette.media.border

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.margins: 5
        clip: true
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        FocusInView {
            flickable: scroll.contentItem as Flickable
        }

        ColumnLayout {
            width: scroll.availableWidth - 10
            spacing: 8

            Text {
                Layout.topMargin: 5
                text: "Image Information"
                font.pixelSize: 13
                font.bold: true
                color: AppPalette.media.text
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppPalette.media.border
            }

            ColumnLayout {
                objectName: "metadataBlock"
                Layout.fillWidth: true
                spacing: 5
                visible: infoPanel.record !== null

                Repeater {
                    model: GalleryData.infoRows(infoPanel.record)

                    RowLayout {
                        id: row

                        required property var modelData

                        Layout.fillWidth: true
                        spacing: 5

                        Text {
                            Layout.minimumWidth: 90
                            Layout.alignment: Qt.AlignTop
                            text: row.modelData.label
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: AppPalette.media.textSecondary
                        }

                        Text {
                            objectName: "infoValue"
                            Layout.fillWidth: true
                            text: row.modelData.value
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: AppPalette.media.text
                            wrapMode: row.modelData.label === "Filename:" ? Text.WrapAnywhere
                                                                          : Text.WordWrap
                        }
                    }
                }
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }
}
