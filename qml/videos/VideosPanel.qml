pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The video browser as the user sees it: the header with the title, the
// selection count and the tool bar, the folder row, what the walk left out,
// the loading or empty text and the list of capture files, and the footer.
// It keeps no state of its own beyond the rows it shows: it shows what the
// page gives it and asks the page for every change.
Rectangle {
    id: panel

    // The walk publishes what it has found as it goes; the list shows it.
    required property var videosData
    required property bool isLoading
    // The walk could not read the folder: an empty list says nothing of it.
    required property bool walkFailed
    // What the last walk left out, "" when nothing.
    required property string leftOutText
    // Path to true, as the page keeps it.
    required property var selectedVideos
    required property int selectedCount
    required property string videosDirectory
    required property bool editing
    required property bool deleting

    property alias directoryField: videosDirectoryField

    signal selectAllRequested()
    signal deselectAllRequested()
    signal deleteRequested()
    signal editRequested()
    signal saveRequested()
    signal cancelEditRequested()
    signal closeRequested()
    signal refreshRequested()
    signal toggleRequested(string path)

    function monospaceFamily() {
        const installed = Qt.fontFamilies()
        for (const family of ["Consolas", "Monaco"]) {
            if (installed.indexOf(family) !== -1)
                return family
        }
        return "monospace"
    }

    color: AppPalette.media.card

    onVideosDataChanged: showRows()
    Component.onCompleted: showRows()

    // The rows follow `videosData`. A walk's list only grows until the next
    // walk starts it anew: the rows it has are kept and the new ones added,
    // so the view stays where the user scrolled it and the keys stay on
    // their row, which a new model would both reset.
    function showRows() {
        const shown = rows.count
        const grown = videosData.length >= shown
                      && (shown === 0 || videosData[shown - 1] === internal.lastShown)
        if (!grown)
            rows.clear()
        const added = videosData.slice(rows.count)
        if (added.length > 0)
            rows.append(added)
        internal.lastShown = videosData.length > 0 ? videosData[videosData.length - 1] : null
    }

    QtObject {
        id: internal
        // The record of the last row, as `videosData` gave it.
        property var lastShown: null
    }

    ListModel {
        id: rows
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 15

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                text: "🎥 Videos Gallery"
                font.pixelSize: 22
                font.bold: true
                color: AppPalette.theme.textColor
            }
            Text {
                text: "(.ser files)"
                font.pixelSize: 14
                color: AppPalette.theme.textColor
                opacity: 0.6
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "selectionCount"
                visible: panel.selectedCount > 0
                text: panel.selectedCount + " selected"
                font.pixelSize: 13
                font.weight: Font.Medium
                color: AppPalette.media.vxOrange
            }
            MediaButton {
                objectName: "selectAllButton"
                implicitWidth: 40
                implicitHeight: 36
                text: "✔️"
                font.pixelSize: 16
                toolTipText: "Select All"
                enabled: !panel.isLoading
                normalColor: !enabled ? AppPalette.theme.secondaryColor
                                      : hovered ? AppPalette.media.vxOrangeDark
                                                : AppPalette.media.vxOrange
                onClicked: panel.selectAllRequested()
            }
            MediaButton {
                objectName: "deselectAllButton"
                implicitWidth: 40
                implicitHeight: 36
                text: "❌"
                font.pixelSize: 16
                toolTipText: "Deselect All"
                enabled: !panel.isLoading && panel.selectedCount > 0
                normalColor: enabled && hovered ? Qt.darker(AppPalette.theme.secondaryColor, 1.2)
                                                : AppPalette.theme.secondaryColor
                onClicked: panel.deselectAllRequested()
            }
            MediaButton {
                objectName: "deleteSelectedButton"
                implicitWidth: 40
                implicitHeight: 36
                text: "🗑️"
                font.pixelSize: 18
                toolTipText: "Delete Selected (" + panel.selectedCount + ")"
                enabled: !panel.isLoading && panel.selectedCount > 0 && !panel.deleting
                normalColor: AppPalette.theme.dangerColor
                onClicked: panel.deleteRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.theme.borderColor
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                Layout.alignment: Qt.AlignVCenter
                text: "📁 Directory:"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: AppPalette.theme.textColor
            }
            TextField {
                id: videosDirectoryField
                objectName: "videosDirectoryField"
                // The edit that ends gives the keys back to what opened it.
                readonly property Item keysReturnTo: editButton
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                text: panel.videosDirectory
                enabled: panel.editing
                selectByMouse: true
                font.family: panel.monospaceFamily()
                font.pixelSize: 11
                verticalAlignment: TextInput.AlignVCenter
                color: panel.editing ? AppPalette.theme.textColor : AppPalette.media.textSecondary
                background: Rectangle {
                    radius: 6
                    color: panel.editing ? AppPalette.media.editing : AppPalette.media.subdued
                    border.color: panel.editing ? AppPalette.media.vxOrange
                                                : AppPalette.theme.borderColor
                    border.width: panel.editing ? 2 : 1
                }
                Keys.onReturnPressed: panel.saveRequested()
                Keys.onEnterPressed: panel.saveRequested()
                Keys.onEscapePressed: panel.cancelEditRequested()
            }
            MediaButton {
                id: editButton
                objectName: "editDirectoryButton"
                Layout.preferredWidth: 70
                Layout.preferredHeight: 32
                text: panel.editing ? "💾 Save" : "✏️ Edit"
                font.pixelSize: 11
                normalColor: panel.editing ? AppPalette.success : AppPalette.media.vxOrange
                onClicked: {
                    if (panel.editing)
                        panel.saveRequested()
                    else
                        panel.editRequested()
                }
            }
            MediaButton {
                objectName: "cancelDirectoryButton"
                readonly property Item keysReturnTo: editButton
                Layout.preferredWidth: 40
                Layout.preferredHeight: 32
                visible: panel.editing
                text: "❌"
                font.pixelSize: 11
                normalColor: AppPalette.theme.dangerColor
                onClicked: panel.cancelEditRequested()
            }
        }

        Text {
            objectName: "leftOutText"
            Layout.fillWidth: true
            visible: text !== ""
            text: panel.leftOutText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: AppPalette.media.vxOrange
        }
        Text {
            objectName: "loadingText"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 50
            visible: panel.isLoading
            text: "Loading videos..."
            font.pixelSize: 16
            color: AppPalette.theme.textColor
        }
        Text {
            objectName: "emptyText"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 50
            visible: !panel.isLoading && !panel.walkFailed && panel.videosData.length === 0
            text: "No .ser video files found"
            font.pixelSize: 16
            color: AppPalette.theme.textColor
        }
        // Keeps the footer at the bottom while the list is hidden.
        Item {
            Layout.fillHeight: true
            visible: !listArea.visible
        }

        // Tab and Shift+Tab go along the rows, which the list makes only
        // near its view.
        RowTabChain {
            id: listArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: panel.videosData.length > 0
            view: videosList

            ScrollView {
                anchors.fill: parent
                clip: true

                ListView {
                    id: videosList
                    objectName: "videosList"
                    model: rows
                    spacing: 8
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: VideoRow {
                        id: videoRow

                        required property var model
                        required property int index

                        width: ListView.view.width
                        name: model.name
                        path: model.path
                        sizeText: VideosData.formatBytes(model.size, 2)
                        selected: panel.selectedVideos[videoRow.path] === true
                        onToggleRequested: panel.toggleRequested(videoRow.path)
                        // A row that takes the keys shows whole.
                        onKeyboardFocusChanged: {
                            if (keyboardFocus)
                                videosList.positionViewAtIndex(index, ListView.Contain)
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 60
            color: AppPalette.media.card
            border.color: AppPalette.theme.borderColor
            border.width: 1
            radius: 6

            RowLayout {
                anchors.fill: parent
                anchors.margins: 15

                MediaButton {
                    objectName: "closeButton"
                    text: "✖️ Close"
                    normalColor: AppPalette.theme.secondaryColor
                    onClicked: panel.closeRequested()
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "videoCount"
                    text: panel.videosData.length + " videos"
                    font.pixelSize: 14
                    color: AppPalette.theme.textColor
                }
                MediaButton {
                    objectName: "refreshButton"
                    text: "🔄 Refresh"
                    enabled: !panel.isLoading
                    normalColor: enabled ? AppPalette.media.vxOrange : AppPalette.media.subdued
                    labelColor: enabled ? AppPalette.white : AppPalette.media.textSecondary
                    onClicked: panel.refreshRequested()
                }
            }
        }
    }
}
