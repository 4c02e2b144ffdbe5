pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The gallery as it shows while no overlay is open: the header with the
// disk use, the download folder and the tool bar; the thumbnail grid (or the
// loading box); the status bar. It keeps no state of its own: it shows the
// page's properties and calls the page's functions. Clicks on its free space
// fall through to the page's click blocker.
Item {
    id: panel

    required property var page
    required property var viewer

    property alias downloadDirText: downloadDirText
    property alias imagesGrid: imagesGrid

    // Leads the keyboard into the grid, at the image it was on last (the
    // first one at first). False when there is no image to go to.
    function focusGrid() {
        if (page.isLoading || imagesGrid.count === 0)
            return false
        if (imagesGrid.currentIndex < 0)
            imagesGrid.currentIndex = 0
        imagesGrid.forceActiveFocus()
        imagesGrid.positionViewAtIndex(imagesGrid.currentIndex, GridView.Contain)
        return true
    }

    function toggleCurrent() {
        const record = page.imageRecord(imagesGrid.currentIndex)
        if (record)
            page.toggleSelection(GalleryData.uuidOf(record))
    }

    function openCurrent() {
        const record = page.imageRecord(imagesGrid.currentIndex)
        if (record)
            viewer.openAt(page.indexOfImage(GalleryData.uuidOf(record), imagesGrid.currentIndex))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 15

        // The title with the disk use, then the download folder and the tool
        // bar: on one line where they fit, as on a full-size page; on two
        // where they don't, the tool bar right-aligned under the title.
        Item {
            id: header
            objectName: "galleryHeader"

            readonly property bool stacked: width < titleRow.implicitWidth + 24
                                                    + controlsRow.implicitWidth

            Layout.fillWidth: true
            implicitHeight: stacked ? titleRow.implicitHeight + 12 + controlsRow.implicitHeight
                                    : Math.max(titleRow.implicitHeight, controlsRow.implicitHeight)

            RowLayout {
                id: titleRow
                y: header.stacked ? 0 : (header.height - height) / 2
                width: Math.min(implicitWidth, header.width)
                spacing: 12

                Text {
                    objectName: "galleryTitle"
                    Layout.fillWidth: true
                    text: "📷 Images Gallery"
                    elide: Text.ElideRight
                    font.pixelSize: 22
                    font.bold: true
                    color: AppPalette.theme.textColor
                }

                // Present once the disk figures are in.
                Repeater {
                    objectName: "storageBox"
                    model: panel.page.storageInfo !== null ? 1 : 0

                    GalleryStorageBox {
                        info: panel.page.storageInfo
                        formatBytes: panel.page.formatBytes
                    }
                }
            }

            RowLayout {
                id: controlsRow
                x: header.width - width
                y: header.stacked ? titleRow.implicitHeight + 12 : (header.height - height) / 2
                width: Math.min(implicitWidth, header.width)
                spacing: 12

                RowLayout {
                    objectName: "downloadFolderRow"
                    Layout.fillWidth: true
                    visible: !panel.page.isLoading
                    spacing: 8

                    Text {
                        text: "Save to:"
                        font.pixelSize: 12
                        color: AppPalette.theme.textColor
                        opacity: 0.8
                    }

                    TextField {
                        id: downloadDirText
                        objectName: "downloadDirText"
                        // Narrower on a small page, never wider than at full size.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 250
                        Layout.minimumWidth: 100
                        Layout.maximumWidth: 250
                        font.pixelSize: 11
                        color: AppPalette.theme.textColor
                        placeholderText: "Select download directory..."
                        placeholderTextColor: AppPalette.media.textSecondary
                        selectByMouse: true
                        background: Rectangle {
                            radius: 6
                            color: AppPalette.media.card
                            border.width: downloadDirText.activeFocus ? 2 : 1
                            border.color: downloadDirText.activeFocus ? AppPalette.media.focus
                                                                      : AppPalette.theme.borderColor
                        }

                        // Shows the downloader's folder whenever that changes;
                        // typing in between leaves the typed text standing.
                        function showFolder() {
                            text = panel.page.imageDownloader
                                    ? panel.page.imageDownloader.downloadDirectory : ""
                        }

                        Component.onCompleted: showFolder()
                        Connections {
                            target: panel.page
                            function onImageDownloaderChanged() { downloadDirText.showFolder() }
                        }
                        Connections {
                            target: panel.page.imageDownloader
                            function onDownloadDirectoryChanged() { downloadDirText.showFolder() }
                        }

                        // Return and the arrow keys end in the field, which
                        // has used them already: on the page they would lead
                        // into the images.
                        Keys.priority: Keys.AfterItem
                        Keys.onPressed: event => {
                            event.accepted = [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Left,
                                              Qt.Key_Right, Qt.Key_Up, Qt.Key_Down]
                                             .indexOf(event.key) >= 0
                        }

                        // A typed folder is one the user can find: "~" is
                        // the home folder, a relative path is refused, and
                        // the field then shows the folder in force, whole.
                        onEditingFinished: {
                            const typed = text.trim()
                            if (!panel.page.imageDownloader || typed === "")
                                return
                            const folder = LocalPaths.typedFolder(typed)
                            if (folder === "")
                                panel.page.showStatusMessage("Not a full folder path: " + typed,
                                                             false)
                            else
                                panel.page.imageDownloader.downloadDirectory = folder
                            showFolder()
                        }
                    }

                    SquareButton {
                        objectName: "browseButton"
                        text: "📁"
                        toolTipText: "Browse for folder"
                        normalColor: AppPalette.media.neutral
                        hoverColor: AppPalette.media.neutralHover
                        onClicked: panel.page.selectDownloadDirectory()
                    }
                }

                Rectangle {
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 30
                    color: AppPalette.theme.borderColor
                    opacity: 0.5
                }

                Text {
                    objectName: "selectionCount"
                    visible: panel.page.selectedCount > 0
                    text: panel.page.selectedCount + " selected"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: AppPalette.media.vxOrange
                }

                SquareButton {
                    objectName: "selectAllButton"
                    text: "✔️"
                    toolTipText: "Select All"
                    enabled: !panel.page.isLoading
                    normalColor: AppPalette.media.vxOrange
                    hoverColor: AppPalette.media.vxOrangeDark
                    disabledColor: AppPalette.media.neutral
                    onClicked: panel.page.selectAll()
                }

                SquareButton {
                    objectName: "clearSelectionButton"
                    text: "✖️"
                    toolTipText: "Clear Selection"
                    enabled: panel.page.selectedCount > 0
                    normalColor: AppPalette.media.neutral
                    hoverColor: AppPalette.media.neutralHover
                    disabledColor: AppPalette.media.disabled
                    onClicked: panel.page.deselectAll()
                }

                SquareButton {
                    objectName: "downloadSelectedButton"
                    text: "⬇️"
                    toolTipText: "Download Selected (" + panel.page.selectedCount + ")"
                    enabled: panel.page.selectedCount > 0 && !panel.page.isDownloading
                    normalColor: AppPalette.media.green
                    hoverColor: AppPalette.media.greenHover
                    disabledColor: AppPalette.media.disabled
                    onClicked: panel.page.downloadSelected()
                }

                SquareButton {
                    objectName: "deleteSelectedButton"
                    text: "🗑️"
                    toolTipText: "Delete Selected (" + panel.page.selectedCount + ")"
                    enabled: panel.page.selectedCount > 0
                    normalColor: AppPalette.danger
                    hoverColor: AppPalette.media.dangerHover
                    disabledColor: AppPalette.media.disabled
                    borderWidth: 2
                    borderNormalColor: AppPalette.media.dangerHover
                    borderHoverColor: AppPalette.media.dangerBorderHover
                    borderDisabledColor: AppPalette.media.disabled
                    onClicked: panel.page.deleteSelected()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: AppPalette.media.card
            border.width: 1
            border.color: AppPalette.theme.borderColor
            radius: 6

            Column {
                objectName: "loadingBox"
                anchors.centerIn: parent
                spacing: 20
                visible: panel.page.isLoading

                BusyIndicator {
                    // The style's dark grey vanishes on dark surfaces.
                    palette.dark: AppPalette.media.vxOrange
                    anchors.horizontalCenter: parent.horizontalCenter
                    scale: 1.5
                    running: parent.visible
                }

                Text {
                    text: "Loading images..."
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: AppPalette.theme.textColor
                }
            }

            ScrollView {
                objectName: "gridBox"
                anchors.fill: parent
                anchors.margins: 15
                clip: true
                visible: !panel.page.isLoading
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                GridView {
                    id: imagesGrid
                    objectName: "imagesGrid"
                    // A count, not the list: handing a view thousands of
                    // script objects converts every one of them, while a
                    // cell reads only its own record.
                    model: panel.page.imagesData.length
                    cellWidth: 200
                    // A cell shows whole in a box shorter than a cell, as
                    // in a small window: the cell gives way, its thumbnail
                    // shorter, its texts kept; never so short that its texts
                    // would not fit (nor nothing tall before the box is laid
                    // out, which would make a cell of every image).
                    cellHeight: Math.max(140, Math.min(280, Math.floor(height)))
                    boundsBehavior: Flickable.StopAtBounds
                    // The keyboard's way to one image: the arrow keys move
                    // between images (the view's own), Space selects the one
                    // shown, Return opens it in the full viewer.
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    onCurrentIndexChanged: {
                        if (activeFocus)
                            positionViewAtIndex(currentIndex, GridView.Contain)
                    }
                    // Space acts on the current image: it shows whenever the
                    // keys come to the grid, wherever the view was scrolled.
                    onActiveFocusChanged: {
                        if (activeFocus && currentIndex >= 0)
                            positionViewAtIndex(currentIndex, GridView.Contain)
                    }
                    Keys.onSpacePressed: panel.toggleCurrent()
                    Keys.onReturnPressed: panel.openCurrent()
                    Keys.onEnterPressed: panel.openCurrent()
                    delegate: GalleryThumbnail {
                        height: imagesGrid.cellHeight
                        page: panel.page
                        viewer: panel.viewer
                    }
                }
            }
        }

        Rectangle {
            objectName: "statusBar"
            Layout.fillWidth: true
            Layout.preferredHeight: panel.page.isDownloading ? 80 : 60
            color: AppPalette.media.card
            border.width: 1
            border.color: AppPalette.theme.borderColor
            radius: 6

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 15
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 12

                    MediaButton {
                        objectName: "closeButton"
                        text: "✖️ Close"
                        normalColor: AppPalette.media.neutral
                        onClicked: panel.page.closed()
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Text {
                        objectName: "statusLine"
                        Layout.maximumWidth: 300
                        visible: text !== ""
                        text: panel.page.downloadStatus
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        color: text.startsWith("✓") ? AppPalette.media.noticeSuccess
                             : text.startsWith("✗") ? AppPalette.media.noticeFailure
                             : AppPalette.theme.textColor
                    }

                    Text {
                        objectName: "imageCount"
                        text: panel.page.imagesData.length + " images"
                              + (panel.page.imagesOmitted > 0
                                 ? " (" + panel.page.imagesOmitted + " more not shown)" : "")
                        font.pixelSize: 14
                        color: AppPalette.theme.textColor
                    }

                    MediaButton {
                        objectName: "refreshButton"
                        text: "Refresh"
                        enabled: !panel.page.isLoading && !panel.page.isDownloading
                        radius: 8
                        normalColor: AppPalette.media.vxOrange
                        disabledColor: AppPalette.media.track
                        labelColor: enabled ? "white" : AppPalette.media.textSecondary
                        onClicked: panel.page.loadImages()
                    }
                }

                RowLayout {
                    objectName: "progressRow"
                    Layout.fillWidth: true
                    visible: panel.page.isDownloading
                    spacing: 10

                    Text {
                        text: "Progress:"
                        font.pixelSize: 11
                        color: AppPalette.theme.textColor
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 8
                        radius: 4
                        color: AppPalette.media.track

                        Rectangle {
                            objectName: "progressFill"
                            width: parent.width * panel.page.downloadProgress / 100
                            height: parent.height
                            radius: 4
                            color: AppPalette.media.vxOrange

                            Behavior on width {
                                NumberAnimation { duration: 200 }
                            }
                        }
                    }

                    Text {
                        objectName: "progressText"
                        Layout.preferredWidth: 35
                        text: panel.page.downloadProgress + "%"
                        font.pixelSize: 11
                        color: AppPalette.theme.textColor
                    }
                }
            }
        }
    }

    // The header's square buttons: a white glyph, a tool tip, radius 8.
    component SquareButton: MediaButton {
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        radius: 8
        font.pixelSize: 18
    }
}
