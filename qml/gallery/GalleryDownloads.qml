import QtQuick
import QtQuick.Dialogs
import VexaroTools

// The gallery's downloads: "Download Selected" and the full viewer's "💾"
// through the settings page's downloader, the choice of the download folder,
// and what the status line and the viewer's notice say of a run. The
// downloader is one for every device: it drops a second run without a word
// and names the device of its run, so a refusal is said here and another
// device's run is not shown.
Item {
    id: downloads

    // The gallery page (ImagesViewer): its device, its list and selection.
    required property var page
    required property FullImageViewer viewer
    required property var imageDownloader

    // Set while a download that "Download Selected" started runs.
    property bool isDownloading: false
    property int downloadProgress: 0
    property string downloadStatus: ""
    property int totalDownloadFiles: 0

    // The downloader whose completion reports the page shows; fixed when the
    // page is complete.
    property var completionSource: null

    // A folder the user chose in the dialog, now the downloader's.
    signal folderChosen(string path)
    // For the viewer's notice.
    signal notice(string text, bool isSuccess)

    Component.onCompleted: {
        if (imageDownloader)
            completionSource = imageDownloader
        else
            console.error("Cannot connect to imageDownloader signals - it's null")
    }

    function selectDownloadDirectory() {
        // Read afresh: the folder may have come into being since the page
        // opened.
        folderDialog.currentFolder = imageDownloader
                ? LocalPaths.startFolder(imageDownloader.downloadDirectory) : ""
        folderDialog.open()
    }

    function acceptFolder(folderUrl) {
        if (!imageDownloader)
            return
        const path = LocalPaths.fromUrl(folderUrl)
        imageDownloader.downloadDirectory = path
        folderChosen(path)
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
        const count = page.selection.images
        isDownloading = true
        downloadProgress = 0
        totalDownloadFiles = count
        downloadStatus = "Starting download of " + count + " files..."
        // The selected images go by the selection, not as a record each:
        // only their few address starts are pointed at the device here.
        const pointed = {}
        for (const prefix of page.selection.rawPrefixes()) {
            const start = GalleryData.pointPrefix(prefix, page.imagesAddress, page.deviceHostName)
            pointed[prefix] = start === null ? "" : start
        }
        imageDownloader.deviceAddress = page.getDeviceIpAddress()
        imageDownloader.startSelectedDownload(imageDownloader.downloadDirectory, page.selection,
                                              pointed)
    }

    // The downloader fetches files from this page's device alone.
    function startImageDownload(records) {
        imageDownloader.deviceAddress = page.getDeviceIpAddress()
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
            notice(text, false)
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
            notice(text, isSuccess)
    }

    // Another device's run is not this page's to show, though it still
    // keeps this page from starting one.
    function runIsThisDevices() {
        if (isDownloading)
            return true // started here
        const address = page.getDeviceIpAddress()
        return address !== "" && Boolean(imageDownloader)
               && imageDownloader.deviceAddress === address
    }

    function handleDownloadProgress(current, total, filename) {
        if (!runIsThisDevices())
            return
        downloadProgress = total > 0 ? Math.round(current / total * 100) : 0
        const text = "Downloading " + filename + " (" + current + "/" + total + ")"
        reportStatus(text, false, true)
        if (viewer.visible)
            reportNotice(text, true)
    }

    function handleDownloadCompleted(success, successCount, failCount, message) {
        if (!runIsThisDevices())
            return
        isDownloading = false
        reportStatus(message, true, success)
        if (viewer.visible)
            reportNotice(message, success)
    }

    Connections {
        target: downloads.imageDownloader
        function onDownloadProgress(current, total, filename) {
            downloads.handleDownloadProgress(current, total, filename)
        }
    }

    Connections {
        target: downloads.completionSource
        function onDownloadCompleted(success, successCount, failCount, message) {
            downloads.handleDownloadCompleted(success, successCount, failCount, message)
        }
    }

    Timer {
        id: statusMessageTimer
        objectName: "statusMessageTimer"
        interval: Timing.scaled(5000)
        onTriggered: {
            if (!downloads.isDownloading)
                downloads.downloadStatus = ""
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
                downloads.reportStatus(held.text, held.marked, held.isSuccess)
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
                downloads.reportNotice(held.text, held.isSuccess)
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
        // In a window of its own: the whole main window rests as it closes.
        ClickGate.shown: visible
        onAccepted: downloads.acceptFolder(selectedFolder)
        onRejected: console.log("Folder selection cancelled")
    }
}
