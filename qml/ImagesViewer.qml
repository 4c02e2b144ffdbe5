import QtQuick
import VexaroTools

// The image gallery of one device: its image list with thumbnails, a full
// view, deletion, the device's disk use, and downloads of a selection into a
// local folder (gallery/GalleryDownloads). The settings page creates it over
// itself and destroys it on `closed`. The page talks to the device's image
// service itself; only the image files go through the settings page's
// downloader, which outlives the page.
Rectangle {
    id: root

    property var deviceDiscovery: null
    property int deviceIndex: -1
    property var imageDownloader: null

    // The device's image list (an ImageList): its length, and each image's
    // record through imageRecord().
    property var imagesData: DeviceHttp.noImages()
    // The images the device listed past those the page holds.
    property int imagesOmitted: 0
    property bool isLoading: true
    // The selection, by id: a mark for each image of the list, kept beside
    // it, so that a whole selection of the longest list costs no script
    // record per image. A new list starts it empty.
    readonly property alias selection: imageSelection
    readonly property alias selectedCount: imageSelection.count
    property var storageInfo: null

    // Set while a download that "Download Selected" started runs.
    property alias isDownloading: downloads.isDownloading
    property alias downloadProgress: downloads.downloadProgress
    property alias downloadStatus: downloads.downloadStatus
    property alias totalDownloadFiles: downloads.totalDownloadFiles

    // The name the device gives itself in the addresses of its image list.
    property string deviceHostName: GalleryData.deviceHostName
    // The device the shown list came from: its pictures come from it alone.
    property string imagesAddress: ""

    // Every list request gets the next number; only the answer to the latest
    // one is read, so a slow older answer cannot bring back deleted images.
    property int listRequestNumber: 0
    property var http: DeviceHttp.session()

    // Deletions the device said it did, each reported once the list read
    // again after it shows what is left: {asked: what the selection kept of
    // the images asked for, count: how many, single: bool}.
    property var pendingDeletions: []
    readonly property int maxReportedImages: 10

    signal closed()

    anchors.fill: parent
    z: 1000
    color: AppPalette.media.background
    focus: true

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_A && (event.modifiers & Qt.ControlModifier)) {
            selectAll()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            // A message card takes Return first; otherwise it leads to the
            // images, as the arrow keys and Space do.
            event.accepted = true
            if (messageDialog.visible)
                messageDialog.dismiss()
            else
                galleryPanel.focusGrid()
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right
                   || event.key === Qt.Key_Up || event.key === Qt.Key_Down
                   || event.key === Qt.Key_Space) {
            event.accepted = galleryPanel.focusGrid()
        }
    }
    // The topmost layer takes Escape, and only that one: the page closes
    // when no layer shows.
    Keys.onEscapePressed: {
        const card = cardOnTop()
        if (fullImageViewer.visible)
            fullImageViewer.closeTopLayer()
        else if (card)
            card.dismiss()
        else
            closed()
    }

    Component.onCompleted: {
        forceActiveFocus()
        if (!imageDownloader)
            console.error("ERROR: imageDownloader is null!")
        loadImages()
        loadStorageInfo()
    }
    Component.onDestruction: http.close()

    function getDeviceIpAddress() {
        if (!deviceDiscovery || deviceIndex < 0)
            return ""
        const address = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0),
                                             DeviceDiscovery.IpAddressRole)
        return address ? String(address) : ""
    }

    // The card on top of the grid, or null: a click beside a card may take
    // the keys off it, and Escape still closes the card, not the page.
    function cardOnTop() {
        return ItemTree.topmost(children, item => (item as MediaCard) !== null) as MediaCard
    }

    // Where the keyboard goes when the full viewer hides: to a card still
    // showing, else back to what opened the viewer, drawn as Tab draws it.
    function keyboardAfterViewer(opener) {
        const card = cardOnTop()
        if (card)
            card.followVisibility()
        else if (opener && opener.enabled)
            opener.forceActiveFocus(Qt.TabFocusReason)
        else
            forceActiveFocus()
    }

    function showListError(text) {
        messageDialog.isSuccess = false
        messageDialog.messageText = text
        messageDialog.visible = true
    }

    function loadImages() {
        isLoading = true
        const address = getDeviceIpAddress()
        if (address === "") {
            showStatusMessage("Unable to get device IP address", false)
            isLoading = false
            pendingDeletions = []
            return
        }
        const number = ++listRequestNumber
        console.log("Sending POST body:", JSON.stringify({ query: [] }))
        http.send({
            entry: "gallery.images", address: address, port: 3000, path: "/images",
            headers: { "Content-Type": "application/json" },
            done: function(reply) {
                if (number !== listRequestNumber)
                    return
                isLoading = false
                readImageList(reply, address)
            }
        })
    }

    function readImageList(reply, address) {
        // A deletion's report needs the list read again; one that fails says
        // so itself, and what became of the deletion is then not known.
        const deletions = pendingDeletions
        pendingDeletions = []
        if (reply.outcome === DeviceHttp.NetworkError) {
            showListError("Network error: Could not connect to server.\n\n"
                          + "Make sure the device is accessible at:\nhttp://" + address + ":3000")
            return
        }
        if (reply.status !== 200) {
            showListError("HTTP error: " + reply.status + "\n\n" + reply.statusText)
            return
        }
        if (reply.text.trim() === "" && !reply.tooLarge) {
            showListError("Server returned empty response")
            return
        }
        try {
            if (reply.json === undefined)
                throw new SyntaxError(reply.parseError)
            const answer = reply.json
            if (!answer.success || !answer.data) {
                showListError("Server returned success=false")
                return
            }
            if (!Array.isArray(answer.data))
                throw new TypeError("data is not a list")
            const records = reply.images
            imagesAddress = address
            imagesData = records
            imagesOmitted = Math.max(0, (reply.cuts["/data"] || 0) - records.length)
            imageSelection.clear()
            if (records.length === 0)
                console.log("No images found in response")
            for (const deletion of deletions)
                reportDeletion(deletion, records)
        } catch (error) {
            console.error("JSON parse error:", DeviceHttp.logText(error))
            console.error("Response was:", reply.text.substring(0, 200))
            showListError("Error parsing response: " + String(error)
                          + "\n\nFirst 100 chars: " + reply.text.substring(0, 100))
        }
    }

    // The record of the image at `index` ({metadata, src, raw, thumbnail}),
    // its addresses pointed at the device; null outside the list.
    function imageRecord(index) {
        const element = imagesData.get(index)
        return element ? GalleryData.imageRecord(element, imagesAddress, deviceHostName) : null
    }

    // Where the viewer opens for the image `uuid` shown at `index`: its
    // first place in the list.
    function indexOfImage(uuid, index) {
        const found = imagesData.indexOf(uuid)
        return found >= 0 ? found : index
    }

    // `uuid` the image's id as the list keys it (its record's metadata.uuid):
    // an image without one cannot be named to the device, and is never
    // selected.
    function toggleSelection(uuid) {
        if (uuid === undefined || uuid === null || String(uuid) === "")
            return
        imageSelection.toggle(String(uuid))
    }

    // Each image with an id counts, those that share one too.
    function selectAll() {
        imageSelection.selectAll()
    }

    function deselectAll() {
        imageSelection.clear()
    }

    function formatBytes(bytes, decimals) {
        return GalleryData.formatBytes(bytes, decimals)
    }

    function loadStorageInfo() {
        const address = getDeviceIpAddress()
        if (address === "")
            return
        http.send({
            entry: "gallery.storage", address: address, port: 8624,
            path: "/api/info/disk-utilization",
            done: function(reply) {
                if (reply.status !== 200) {
                    console.error("Failed to load storage info, status:", reply.status)
                    console.error("Response:", DeviceHttp.logBody(reply))
                    return
                }
                try {
                    if (reply.json === undefined)
                        throw new SyntaxError(reply.parseError)
                    const answer = reply.json
                    if (!answer.result || !answer.payload) {
                        console.warn("Storage response missing result or payload")
                        return
                    }
                    // Figures that are no whole numbers of bytes leave the
                    // storage box hidden rather than showing nonsense.
                    const figures = GalleryData.storageFigures(answer.payload)
                    if (figures)
                        storageInfo = figures
                } catch (error) {
                    console.error("Error parsing storage response:", DeviceHttp.logText(error))
                    console.error("Response was:", DeviceHttp.logBody(reply))
                }
            }
        })
    }

    // The downloads' part of the page's interface.
    function selectDownloadDirectory() { downloads.selectDownloadDirectory() }
    function acceptFolder(folderUrl) { downloads.acceptFolder(folderUrl) }
    function downloadSelected() { downloads.downloadSelected() }
    function startImageDownload(records) { downloads.startImageDownload(records) }
    function showStatusMessage(message, isSuccess) { downloads.showStatusMessage(message, isSuccess) }
    function showDownloadRefusal(inNotice) { downloads.showDownloadRefusal(inNotice) }

    function showFloatingNotification(message, isSuccess) {
        floatingNotification.message = message
        floatingNotification.isSuccess = isSuccess
        floatingNotification.show()
    }

    function deleteSelected() {
        confirmDeleteDialog.visible = true
    }

    function reportDelete(isSuccess, text) {
        messageDialog.isSuccess = isSuccess
        messageDialog.messageText = text
        messageDialog.visible = true
    }

    // What became of a deletion the device said it did, by the ids of the
    // list read again: the report card for a bulk deletion, the notice for a
    // single.
    function reportDeletion(deletion, listed) {
        const still = imageSelection.stillListed(deletion.asked, listed, maxReportedImages)
        const report = GalleryData.deletionReport(deletion.count, still, deletion.single,
                                                  maxReportedImages)
        if (deletion.single)
            showFloatingNotification(report.text, report.success)
        else
            reportDelete(report.success, report.text)
    }

    // Reads the list again, and reports the deletion by what it shows.
    function confirmDeletion(asked, count, single) {
        pendingDeletions = pendingDeletions.concat([{ asked: asked, count: count, single: single }])
        loadImages()
    }

    function performDelete() {
        const address = getDeviceIpAddress()
        if (address === "") {
            reportDelete(false, "Unable to get device IP address")
            return
        }
        const count = imageSelection.images
        if (count === 0) {
            reportDelete(false, "No images selected")
            return
        }
        // The ids as the device listed them, in list order (a number goes
        // back as a number), made beside the list, off the window's thread.
        imageSelection.prepareDeletion(function(body, asked) {
            sendDeletion(address, body, asked, count)
        })
    }

    function sendDeletion(address, body, asked, count) {
        console.log("Sending delete request:", DeviceHttp.logText(body))
        http.send({
            entry: "gallery.deleteImages", method: "POST", address: address, port: 3000,
            path: "/images/bulk-delete",
            bodyText: body,
            done: function(reply) {
                if (reply.outcome === DeviceHttp.NetworkError) {
                    reportDelete(false, "Network error: Could not connect to server")
                    return
                }
                if (reply.status !== 200) {
                    reportDelete(false, "HTTP error: " + reply.status + "\n" + reply.statusText)
                    return
                }
                let succeeded
                try {
                    if (reply.json === undefined)
                        throw new SyntaxError(reply.parseError)
                    succeeded = reply.json.success // throws for the answer null
                } catch (error) {
                    console.error("Error parsing delete response:", DeviceHttp.logText(error))
                    reportDelete(false, "Error parsing server response: " + String(error))
                    return
                }
                if (succeeded) {
                    confirmDeletion(asked, count, false)
                } else {
                    reportDelete(false, "Delete failed: "
                                        + (DeviceText.text(reply.json.message) || "Unknown error"))
                }
            }
        })
    }

    function performSingleImageDelete() {
        // The image the card was opened for, which the viewer still shows:
        // the card closes whenever the viewer steps or hides.
        const uuid = fullImageViewer.deleteConfirm.imageUuid
        if (uuid === "") {
            showFloatingNotification("Unable to identify image", false)
            return
        }
        const address = getDeviceIpAddress()
        if (address === "") {
            showFloatingNotification("Unable to get device IP address", false)
            return
        }
        const asked = imageSelection.askedOne(imagesData, uuid)
        const path = "/images/" + DeviceHttp.segment(uuid)
        console.log("Sending DELETE request to:", DeviceHttp.logText(DeviceHttp.url(address, 3000, path)))
        http.send({
            entry: "gallery.deleteImage", method: "DELETE", address: address, port: 3000,
            path: path,
            done: function(reply) {
                if (reply.outcome === DeviceHttp.NetworkError) {
                    showFloatingNotification("Network error: Could not connect to server", false)
                    return
                }
                if (reply.status !== 200 && reply.status !== 204) {
                    showFloatingNotification("HTTP error: " + reply.status, false)
                    return
                }
                let answer = { success: true }
                if (reply.text !== "") {
                    if (reply.json === undefined || reply.json === null) {
                        console.error("Error parsing delete response:",
                                      DeviceHttp.logText(reply.parseError || "the answer is null"))
                        showFloatingNotification("Error parsing server response", false)
                        return
                    }
                    answer = reply.json
                }
                if (answer.success || reply.status === 204) {
                    fullImageViewer.visible = false
                    confirmDeletion(asked, 1, true)
                } else {
                    showFloatingNotification("Delete failed: "
                                             + (DeviceText.text(answer.message) || "Unknown error"),
                                             false)
                }
            }
        })
    }

    ImageSelection {
        id: imageSelection
        list: root.imagesData
    }

    GalleryDownloads {
        id: downloads
        page: root
        viewer: fullImageViewer
        imageDownloader: root.imageDownloader
        onFolderChosen: path => galleryPanel.downloadDirText.text = path
        onNotice: (text, isSuccess) => root.showFloatingNotification(text, isSuccess)
    }

    // Takes every click that no control of the page takes: the focus goes
    // back to the page (so its keys work again) and nothing beneath the page
    // sees the click.
    MouseArea {
        objectName: "clickBlocker"
        anchors.fill: parent
        onClicked: root.forceActiveFocus()
    }

    // Hidden under the full viewer, which covers it, so that Tab passes it
    // by.
    GalleryPanel {
        id: galleryPanel
        objectName: "galleryPanel"
        anchors.fill: parent
        visible: !fullImageViewer.visible
        page: root
        viewer: fullImageViewer
    }

    GalleryConfirmCard {
        id: confirmDeleteDialog
        objectName: "confirmDeleteDialog"
        z: 3000
        covered: fullImageViewer.visible
        title: "⚠️ Confirm Delete"
        message: "Are you sure you want to delete " + root.selectedCount
                 + " selected image(s)?\n\nThis action cannot be undone!"
        confirmText: "🗑️ Delete"
        confirmColor: AppPalette.danger
        onConfirmed: root.performDelete()
    }

    MediaMessageCard {
        id: messageDialog
        objectName: "messageDialog"
        z: 3000
        covered: fullImageViewer.visible
    }

    FullImageViewer {
        id: fullImageViewer
        objectName: "fullImageViewer"
        anchors.fill: parent
        z: 5000
        page: root
    }

    GalleryNotification {
        id: floatingNotification
        objectName: "floatingNotification"
        z: 6000
    }
}
