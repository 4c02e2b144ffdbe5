import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// One image of the gallery as large as the page allows, with its name, its
// place in the list, the metadata panel, arrows and keys to step through the
// list, and buttons to download or delete this image. The grid opens it; a
// click on any free spot, "✖" or Escape hides it.
Rectangle {
    id: viewer

    required property var page

    property string imageUrl: ""
    property string imageName: ""
    property string imageUuid: ""
    property var imageData: null
    property int currentImageIndex: -1
    property bool showInfo: false

    property alias deleteConfirm: fullImageDeleteConfirmDialog
    // What held the keyboard before the viewer opened.
    property Item returnFocus: null
    readonly property int imageCount: page.imagesData.length

    visible: false
    focus: visible
    ClickGate.shown: visible
    color: AppPalette.media.viewerBackdrop
    opacity: 0.98

    function showImageAtIndex(index) {
        if (index < 0 || index >= page.imagesData.length)
            return
        // The delete card belongs to the image it was opened for.
        fullImageDeleteConfirmDialog.visible = false
        currentImageIndex = index
        const record = page.imageRecord(index)
        imageUrl = record.src
        imageName = DeviceText.text(record.metadata.filename)
        imageUuid = GalleryData.uuidOf(record)
        imageData = record
    }

    // Opens the viewer at the image at `index`, as the grid does; nothing
    // happens for a position outside the list.
    function openAt(index) {
        if (index < 0 || index >= page.imagesData.length)
            return
        showImageAtIndex(index)
        visible = true
        forceActiveFocus()
    }

    function showPreviousImage() {
        if (currentImageIndex > 0)
            showImageAtIndex(currentImageIndex - 1)
    }

    function showNextImage() {
        if (currentImageIndex < page.imagesData.length - 1)
            showImageAtIndex(currentImageIndex + 1)
    }

    function downloadImage() {
        const downloader = page.imageDownloader
        if (imageData === null || !downloader) {
            page.showFloatingNotification("Unable to download image", false)
            return
        }
        // A busy downloader would drop this image without a word and the
        // running download's report would read as this one's.
        if (downloader.isDownloading) {
            page.showDownloadRefusal(true)
            return
        }
        page.startImageDownload([imageData])
        page.showFloatingNotification("Starting download...", true)
    }

    function openDeleteCard() {
        if (imageUuid === "")
            return
        fullImageDeleteConfirmDialog.imageUuid = imageUuid
        fullImageDeleteConfirmDialog.imageName = imageName
        fullImageDeleteConfirmDialog.visible = true
    }

    // Escape ends the delete card first, then the viewer; never the page.
    function closeTopLayer() {
        if (fullImageDeleteConfirmDialog.visible)
            fullImageDeleteConfirmDialog.dismiss()
        else
            visible = false
    }

    function holdsKeyboard() {
        return ItemTree.within(Window.activeFocusItem, viewer)
    }

    onVisibleChanged: {
        if (visible) {
            returnFocus = holdsKeyboard() ? null : Window.activeFocusItem
            return
        }
        fullImageDeleteConfirmDialog.visible = false
        // A hidden viewer would keep the keyboard unless it is moved on.
        if (holdsKeyboard())
            page.keyboardAfterViewer(returnFocus)
        returnFocus = null
    }

    Keys.onLeftPressed: showPreviousImage()
    Keys.onRightPressed: showNextImage()
    Keys.onEscapePressed: closeTopLayer()

    // Beneath everything: a click that no enabled control takes closes the
    // viewer.
    MouseArea {
        objectName: "viewerClickArea"
        anchors.fill: parent
        onClicked: viewer.visible = false
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            MediaButton {
                objectName: "infoButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                text: "ℹ️"
                font.pixelSize: 18
                radius: 8
                toolTipText: viewer.showInfo ? "Hide info" : "Show info"
                normalColor: viewer.showInfo ? AppPalette.media.vxOrange : AppPalette.media.viewerButton
                hoverColor: viewer.showInfo ? AppPalette.media.vxOrange : AppPalette.media.neutralHover
                onClicked: viewer.showInfo = !viewer.showInfo
            }

            Text {
                id: fileNameText
                objectName: "viewerFileName"
                Layout.fillWidth: true
                text: viewer.imageName
                textFormat: Text.PlainText
                // A long name gives way to the counter and "✖"; the whole
                // name shows under the pointer.
                elide: Text.ElideMiddle
                font.pixelSize: 16
                font.weight: Font.Medium
                color: "white"

                HoverHandler {
                    id: fileNameHover
                }
                PlainToolTip {
                    objectName: "fileNameToolTip"
                    visible: fileNameHover.hovered && fileNameText.truncated
                    text: viewer.imageName
                }
            }

            Text {
                objectName: "viewerCounter"
                text: (viewer.currentImageIndex + 1) + " / " + viewer.imageCount
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "white"
                opacity: 0.8
            }

            MediaButton {
                objectName: "viewerCloseButton"
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                text: "✖"
                font.pixelSize: 22
                // The glyph sits 1 px below the centre.
                topPadding: bottomPadding + 2
                radius: 8
                normalColor: AppPalette.media.viewerButton
                hoverColor: AppPalette.danger
                onClicked: viewer.visible = false
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 15

            ImageInfoPanel {
                objectName: "infoPanel"
                Layout.preferredWidth: 280
                Layout.fillHeight: true
                visible: viewer.showInfo
                record: viewer.imageData
            }

            ArrowButton {
                objectName: "previousButton"
                text: "◀"
                enabled: viewer.currentImageIndex > 0
                toolTipText: "Previous image (Left arrow key)"
                onClicked: viewer.showPreviousImage()
            }

            Item {
                objectName: "imagePane"
                Layout.fillWidth: true
                Layout.fillHeight: true

                Image {
                    id: fullImage
                    objectName: "fullImage"
                    anchors.fill: parent
                    source: DeviceHttp.picture(viewer.page.imagesAddress, viewer.imageUrl)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    smooth: true
                }

                BusyIndicator {
                    // The style's dark grey vanishes on dark surfaces.
                    palette.dark: AppPalette.media.vxOrange
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    running: fullImage.status === Image.Loading
                    visible: running
                }

                Text {
                    objectName: "imageFailedText"
                    anchors.centerIn: parent
                    visible: fullImage.status === Image.Error
                    text: "Failed to load image"
                    font.pixelSize: 16
                    color: "white"
                }
            }

            ArrowButton {
                objectName: "nextButton"
                text: "▶"
                enabled: viewer.currentImageIndex < viewer.imageCount - 1
                toolTipText: "Next image (Right arrow key)"
                onClicked: viewer.showNextImage()
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 10

                MediaButton {
                    objectName: "viewerDownloadButton"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    text: "💾"
                    font.pixelSize: 15
                    radius: 12
                    toolTipText: "Download this image"
                    normalColor: AppPalette.theme.secondaryColor
                    onClicked: viewer.downloadImage()
                }

                MediaButton {
                    objectName: "viewerDeleteButton"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    text: "🗑️"
                    font.pixelSize: 20
                    radius: 12
                    toolTipText: "Delete this image"
                    normalColor: AppPalette.danger
                    hoverColor: AppPalette.media.dangerHover
                    borderWidth: 2
                    borderNormalColor: AppPalette.media.dangerHover
                    borderHoverColor: AppPalette.media.dangerBorderHover
                    onClicked: viewer.openDeleteCard()
                }
            }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Click anywhere to close | ◀ ▶ Navigate | ℹ️ Info"
            font.pixelSize: 12
            color: "white"
            opacity: 0.7
        }
    }

    // Remembers the image it was opened for and names it, so its button can
    // only ever delete what the user saw named.
    GalleryConfirmCard {
        id: fullImageDeleteConfirmDialog
        objectName: "fullImageDeleteConfirmDialog"

        property string imageUuid: ""
        property string imageName: ""

        z: 5100
        title: "⚠️ Delete Image"
        message: "Are you sure you want to delete this image?\n\nThis action cannot be undone!"
        detail: imageName
        confirmText: "🗑️"
        confirmColor: AppPalette.theme.dangerColor
        onConfirmed: viewer.page.performSingleImageDelete()
    }

    // The arrows: a bare glyph, white under the pointer, faint while there
    // is nowhere to go (a click on a faint arrow closes the viewer). The
    // Left and Right keys already do what the arrows do, so the arrows take
    // no keyboard focus: neither Tab nor a click moves the keys off the
    // viewer onto an arrow, where Space turned the picture with nothing
    // drawn.
    component ArrowButton: Button {
        id: arrow

        property string toolTipText: ""

        focusPolicy: Qt.NoFocus

        Layout.alignment: Qt.AlignVCenter
        Layout.preferredWidth: 54
        Layout.preferredHeight: 54
        hoverEnabled: true
        font.pixelSize: 28
        opacity: enabled ? 1 : 0.3
        ToolTip.visible: hovered && enabled
        ToolTip.text: toolTipText
        background: Item {}
        contentItem: Text {
            text: arrow.text
            font: arrow.font
            color: arrow.hovered && arrow.enabled ? "white" : AppPalette.media.vxOrange
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
