import QtQuick
import QtQuick.Dialogs
import VexaroTools

// The image gallery of one device: its image list with thumbnails, a full
// view, deletion, the device's disk use, and downloads of a selection into a
// local folder. The settings page creates it over itself and destroys it on
// `closed`. The page talks to the device's image service itself; only the
// image files go through the settings page's downloader, which outlives the
// page.
Rectangle {
    id: root

    property var deviceDiscovery: null
    property int deviceIndex: -1
    property var imageDownloader: null

    property var imagesData: []
    property bool isLoading: true
    property var selectedImages: ({})
    property int selectedCount: 0
    property var storageInfo: null

    // Set while a download that "Download Selected" started runs.
    property bool isDownloading: false
    property int downloadProgress: 0
    property string downloadStatus: ""
    property int totalDownloadFiles: 0

    // The name the device gives itself in the addresses of its image list.
    property string deviceHostName: GalleryData.deviceHostName
    // The device the shown list came from: its pictures come from it alone.
    property string imagesAddress: ""

    // Every list request gets the next number; only the answer to the latest
    // one is read, so a slow older answer cannot bring back deleted images.
    property int listRequestNumber: 0
    // The downloader whose completion reports this page shows; fixed when the
    // page is complete.
    property var completionSource: null
    property var http: DeviceHttp.session()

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
        const card = topCard()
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
        if (imageDownloader)
            completionSource = imageDownloader
        else
            console.error("Cannot connect to imageDownloader signals - it's null")
    }
    Component.onDestruction: http.close()

    function getDeviceIpAddress() {
        if (!deviceDiscovery || deviceIndex < 0)
            return ""
        const address = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0),
                                             DeviceDiscovery.IpAddressRole)
        return address ? String(address) : ""
    }

    // What has the keys (see TabRing): a card alone, or the full viewer or
    // the page beside the window's header.
    readonly property var keyboardLayer: {
        if (fullImageViewer.visible) {
            const onViewer = fullImageViewer.deleteConfirm
            return onViewer.visible ? { item: onViewer, alone: true }
                                    : { item: fullImageViewer, alone: false }
        }
        const card = topCard()
        return card ? { item: card, alone: true } : { item: root, alone: false }
    }

    // The cards beneath the full viewer, from the top down.
    function topCard() {
        for (const card of [messageDialog, confirmDeleteDialog]) {
            if (card.visible)
                return card
        }
        return null
    }

    // Where the keyboard goes when the full viewer hides: to a card still
    // showing, else back to what opened the viewer.
    function keyboardAfterViewer(opener) {
        const card = topCard()
        if (card)
            card.followVisibility()
        else if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus()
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
            return
        }
        const number = ++listRequestNumber
        console.log("Sending POST body:", JSON.stringify({ query: [] }))
        http.send({
            address: address, port: 3000, path: "/images", list: true,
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
            const records = GalleryData.imageRecords(answer.data, address, deviceHostName)
            imagesAddress = address
            imagesData = records
            selectedImages = {}
            selectedCount = 0
            if (records.length === 0)
                console.log("No images found in response")
        } catch (error) {
            console.error("JSON parse error:", DeviceHttp.logText(error))
            console.error("Response was:", reply.text.substring(0, 200))
            showListError("Error parsing response: " + String(error)
                          + "\n\nFirst 100 chars: " + reply.text.substring(0, 100))
        }
    }

    function toggleSelection(uuid) {
        const selection = {}
        let count = 0
        for (const key in selectedImages) {
            selection[key] = true
            ++count
        }
        if (selection[uuid] === true) {
            delete selection[uuid]
            --count
        } else {
            selection[uuid] = true
            ++count
        }
        selectedImages = selection
        selectedCount = count
    }

    function selectAll() {
        const selection = {}
        for (let i = 0; i < imagesData.length; ++i)
            selection[imagesData[i].metadata.uuid] = true
        selectedImages = selection
        selectedCount = imagesData.length
    }

    function deselectAll() {
        selectedImages = {}
        selectedCount = 0
    }

    function formatBytes(bytes, decimals) {
        return GalleryData.formatBytes(bytes, decimals)
    }

    function loadStorageInfo() {
        const address = getDeviceIpAddress()
        if (address === "")
            return
        http.send({
            address: address, port: 8624, path: "/api/info/disk-utilization",
            done: function(reply) {
                if (reply.status !== 200) {
                    console.error("Failed to load storage info, status:", reply.status)
                    console.error("Response:", DeviceHttp.logText(reply.text))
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
                    console.error("Response was:", DeviceHttp.logText(reply.text))
                }
            }
        })
    }

    function selectDownloadDirectory() {
        // Read afresh: the folder may have come into being since the page
        // opened.
        folderDialog.currentFolder = imageDownloader
                ? LocalPaths.startFolder(imageDownloader.downloadDirectory) : ""
        folderDialog.open()
    }

    function downloadSelected() {
        if (!imageDownloader) {
            showStatusMessage("Image downloader not initialized", false)
            return
        }
        // The downloader drops a second run without a word; starting one
        // here would end up reporting the running one as this page's.
        if (imageDownloader.isDownloading) {
            showDownloadRefusal(false)
            return
        }
        // The user's own start speaks at once.
        statusRefusalHold.stop()
        internal.heldStatus = null
        const records = GalleryData.selectedRecords(imagesData, selectedImages)
        isDownloading = true
        downloadProgress = 0
        totalDownloadFiles = records.length
        downloadStatus = "Starting download of " + records.length + " files..."
        startImageDownload(records)
    }

    // The downloader fetches files from this page's device alone.
    function startImageDownload(records) {
        imageDownloader.deviceAddress = getDeviceIpAddress()
        imageDownloader.startDownload(imageDownloader.downloadDirectory, records)
    }

    function showStatusMessage(message, isSuccess) {
        downloadStatus = (isSuccess ? "✓ " : "✗ ") + message
        statusMessageTimer.restart()
    }

    // Says that a download was refused because another one runs, on the
    // status line or, from the full viewer, in the notice. The running
    // download's reports would replace it at once: on that channel they wait
    // until the refusal has been readable for a while, and the last of them
    // shows then.
    function showDownloadRefusal(inNotice) {
        const text = "A download is already running"
        if (inNotice) {
            internal.heldNotice = null
            showFloatingNotification(text, false)
            noticeRefusalHold.restart()
        } else {
            internal.heldStatus = null
            showStatusMessage(text, false)
            statusRefusalHold.restart()
        }
    }

    // A report of the downloader on the status line: `marked` ones carry the
    // success mark and clear themselves later.
    function reportStatus(text, marked, isSuccess) {
        if (statusRefusalHold.running)
            internal.heldStatus = { text: text, marked: marked, isSuccess: isSuccess }
        else if (marked)
            showStatusMessage(text, isSuccess)
        else
            downloadStatus = text
    }

    function reportNotice(text, isSuccess) {
        if (noticeRefusalHold.running)
            internal.heldNotice = { text: text, isSuccess: isSuccess }
        else
            showFloatingNotification(text, isSuccess)
    }

    function showFloatingNotification(message, isSuccess) {
        floatingNotification.message = message
        floatingNotification.isSuccess = isSuccess
        floatingNotification.show()
    }

    // The downloader is the settings page's, one for every device, and
    // names the device of its run: another device's run is not this page's
    // to show, though it still keeps this page from starting one.
    function runIsThisDevices() {
        if (isDownloading)
            return true // started here
        const address = getDeviceIpAddress()
        return address !== "" && Boolean(imageDownloader)
               && imageDownloader.deviceAddress === address
    }

    function handleDownloadProgress(current, total, filename) {
        if (!runIsThisDevices())
            return
        downloadProgress = total > 0 ? Math.round(current / total * 100) : 0
        const text = "Downloading " + filename + " (" + current + "/" + total + ")"
        reportStatus(text, false, true)
        if (fullImageViewer.visible)
            reportNotice(text, true)
    }

    function handleDownloadCompleted(success, successCount, failCount, message) {
        if (!runIsThisDevices())
            return
        isDownloading = false
        reportStatus(message, true, success)
        if (fullImageViewer.visible)
            reportNotice(message, success)
    }

    function deleteSelected() {
        confirmDeleteDialog.visible = true
    }

    function reportDelete(isSuccess, text) {
        messageDialog.isSuccess = isSuccess
        messageDialog.messageText = text
        messageDialog.visible = true
    }

    function performDelete() {
        const address = getDeviceIpAddress()
        if (address === "") {
            reportDelete(false, "Unable to get device IP address")
            return
        }
        const uuids = GalleryData.selectedRecords(imagesData, selectedImages).map(
                          function(record) { return record.metadata.uuid })
        if (uuids.length === 0) {
            reportDelete(false, "No images selected")
            return
        }
        const body = { uuids: uuids }
        console.log("Sending delete request:", DeviceHttp.logText(JSON.stringify(body)))
        http.send({
            method: "POST", address: address, port: 3000, path: "/images/bulk-delete",
            body: body,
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
                    reportDelete(true, "Successfully deleted " + uuids.length + " image(s)")
                    loadImages()
                } else {
                    reportDelete(false, "Delete failed: " + (reply.json.message || "Unknown error"))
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
        const path = "/images/" + DeviceHttp.segment(uuid)
        console.log("Sending DELETE request to:", DeviceHttp.logText(DeviceHttp.url(address, 3000, path)))
        http.send({
            method: "DELETE", address: address, port: 3000, path: path,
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
                    showFloatingNotification("Successfully deleted image", true)
                    fullImageViewer.visible = false
                    loadImages()
                } else {
                    showFloatingNotification("Delete failed: " + (answer.message || "Unknown error"),
                                             false)
                }
            }
        })
    }

    Connections {
        target: root.imageDownloader
        function onDownloadProgress(current, total, filename) {
            root.handleDownloadProgress(current, total, filename)
        }
    }

    Connections {
        target: root.completionSource
        function onDownloadCompleted(success, successCount, failCount, message) {
            root.handleDownloadCompleted(success, successCount, failCount, message)
        }
    }

    Timer {
        id: statusMessageTimer
        objectName: "statusMessageTimer"
        interval: Timing.scaled(5000)
        onTriggered: {
            if (!root.isDownloading)
                root.downloadStatus = ""
        }
    }

    // How long a refusal stands before the running download's reports
    // replace it.
    Timer {
        id: statusRefusalHold
        objectName: "statusRefusalHold"
        interval: Timing.scaled(3000)
        onTriggered: {
            const held = internal.heldStatus
            internal.heldStatus = null
            if (held)
                root.reportStatus(held.text, held.marked, held.isSuccess)
        }
    }

    Timer {
        id: noticeRefusalHold
        objectName: "noticeRefusalHold"
        interval: Timing.scaled(3000)
        onTriggered: {
            const held = internal.heldNotice
            internal.heldNotice = null
            if (held)
                root.reportNotice(held.text, held.isSuccess)
        }
    }

    QtObject {
        id: internal

        // The last report that waited behind a refusal, per channel.
        property var heldStatus: null
        property var heldNotice: null
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        title: "Select Download Directory"
        onAccepted: root.acceptFolder(selectedFolder)
        onRejected: console.log("Folder selection cancelled")
    }

    function acceptFolder(folderUrl) {
        if (!imageDownloader)
            return
        const path = LocalPaths.fromUrl(folderUrl)
        imageDownloader.downloadDirectory = path
        galleryPanel.downloadDirText.text = path
    }

    // Takes every click that no control of the page takes: the focus goes
    // back to the page (so its keys work again) and nothing beneath the page
    // sees the click.
    MouseArea {
        objectName: "clickBlocker"
        anchors.fill: parent
        onClicked: root.forceActiveFocus()
    }

    GalleryPanel {
        id: galleryPanel
        objectName: "galleryPanel"
        anchors.fill: parent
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
