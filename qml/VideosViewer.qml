import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The video capture browser: the capture files (".ser") of one folder on the
// device and of its first-level sub-folders, which the user selects and
// deletes. It speaks to the device's management service itself.
Rectangle {
    id: root

    property var deviceDiscovery: null
    property int deviceIndex: -1

    // The records {name, path, size} of the last finished walk, in walk order.
    property var videosData: []
    property bool isLoading: true
    // Path to true; reassigned after every change so the rows read it anew.
    property var selectedVideos: ({})
    property int selectedCount: 0
    property string videosDirectory: ""
    property bool videosDirectoryEditing: false
    property string originalVideosDirectory: ""
    // The last walk could not read the folder itself: the panel then does
    // not claim that the folder holds no videos.
    property bool walkFailed: false
    // What the last finished walk left out: the folders it did not visit and
    // the files of the folders it read that it did not list.
    property int foldersNotVisited: 0
    property int filesNotListed: 0

    // From a confirmed deletion until its outcome is shown: a second one
    // would mix its counts into the progress card.
    readonly property bool isDeleting: internal.deletion !== null

    signal closed()

    anchors.fill: parent
    z: 1000
    color: AppPalette.media.background
    focus: true

    // A card takes the key first; the page's own meaning comes after.
    Keys.onEscapePressed: {
        if (dismissTopCard())
            return
        if (videosDirectoryEditing)
            cancelVideosDirectoryEdit()
        else
            closeBrowser()
    }
    Keys.onReturnPressed: event => {
        event.accepted = messageDialog.visible
        messageDialog.dismiss()
    }
    Keys.onEnterPressed: event => {
        event.accepted = messageDialog.visible
        messageDialog.dismiss()
    }

    Component.onCompleted: loadVideos()
    Component.onDestruction: internal.http.close()

    onVideosDirectoryChanged: {
        if (!videosDirectoryEditing)
            panel.directoryField.text = videosDirectory
    }

    QtObject {
        id: internal

        // Every walk takes the next number; only the latest one publishes.
        property int walk: 0
        property var walkRequest: null
        // {paths, reloading, unconfirmed}: the deletion under way, until its
        // report; `unconfirmed`, the files whose answer did not say whether
        // they went, which only the reload can tell.
        property var deletion: null
        property var http: DeviceHttp.session()

        readonly property int managementPort: 8624
        readonly property int maxListedFailures: 10
    }

    // The card on top of the list, or null: a click beside a card may take
    // the keys off it, and Escape still closes the card, not the page.
    function cardOnTop() {
        return ItemTree.topmost(children, item => (item as MediaCard) !== null) as MediaCard
    }

    // Escape ends the card on top, and only that one.
    function dismissTopCard() {
        const card = cardOnTop()
        if (card)
            card.dismiss()
        return card !== null
    }

    // ---- device ----

    function deviceValue(role) {
        if (!deviceDiscovery || deviceIndex < 0)
            return ""
        const value = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0), role)
        return value === undefined || value === null ? "" : String(value)
    }

    function getDeviceIpAddress() {
        return deviceValue(DeviceDiscovery.IpAddressRole)
    }

    function getHostname() {
        return deviceValue(DeviceDiscovery.HostnameRole)
    }

    // `entry`: the request's name in the request table, which bounds what
    // is read of its answer.
    function post(entry, ipAddress, path, body, done) {
        return internal.http.send({ entry: entry, method: "POST", address: ipAddress,
                                    port: internal.managementPort, path: path, body: body,
                                    done: done })
    }

    function showMessage(success, text) {
        messageDialog.isSuccess = success
        messageDialog.messageText = text
        messageDialog.visible = true
    }

    function closeBrowser() {
        // Nothing of a walk or a deletion may go on once the user has left.
        internal.http.close()
        closed()
    }

    // ---- the walk ----

    function loadVideos() {
        isLoading = true
        walkFailed = false
        const walk = ++internal.walk
        if (internal.walkRequest) {
            internal.http.cancel(internal.walkRequest)
            internal.walkRequest = null
        }
        const ipAddress = getDeviceIpAddress()
        const hostname = getHostname()
        if (ipAddress === "") {
            if (internal.deletion && internal.deletion.reloading)
                reportDeletion([], false)
            showMessage(false, "Unable to get device IP address")
            walkFailed = true
            isLoading = false
            return
        }
        if (videosDirectory === "")
            videosDirectory = VideosData.defaultFolder(hostname)
        videosData = []
        foldersNotVisited = 0
        filesNotListed = 0
        selectedVideos = {}
        selectedCount = 0
        loadDirectoriesRecursive(ipAddress, videosDirectory, walk)
    }

    function loadDirectoriesRecursive(ipAddress, directory, walk) {
        if (walk === undefined)
            walk = internal.walk
        // The folder itself is one of the walk's folders; its sub-folders
        // make up the rest.
        internal.walkRequest = post("videos.folders", ipAddress, "/api/info/directoryfolders",
                                    { directory: directory }, function(reply) {
            if (walk !== internal.walk)
                return
            internal.walkRequest = null
            const folders = VideosData.walkFolders(directory, reply.status, reply.json)
            const cut = folders.length > 1 ? VideosData.notRead(reply.json, "folders", reply.cuts)
                                           : 0
            loadFilesFromFolders(ipAddress, folders, walk, cut)
        })
    }

    // `notVisited`: the sub-folders the device listed beyond `folders`.
    function loadFilesFromFolders(ipAddress, folders, walk, notVisited) {
        if (walk === undefined)
            walk = internal.walk
        const walked = { found: [], notListed: 0 }
        const found = walked.found
        // Why the walk's own folder, the first, could not be read; the
        // sub-folders' failures are only logged.
        let failure = ""
        const visit = function(n) {
            if (walk !== internal.walk)
                return
            // A full list ends the walk: no folder left could add to it.
            if (n >= folders.length || found.length >= VideosData.maxWalkFiles) {
                internal.walkRequest = null
                videosData = found
                foldersNotVisited = (notVisited || 0) + folders.length - n
                filesNotListed = walked.notListed
                walkFailed = failure !== ""
                isLoading = false
                // A deletion's report is what its user waits for; the panel
                // still does not call the folder empty.
                if (internal.deletion && internal.deletion.reloading)
                    reportDeletion(found, failure === "")
                else if (walkFailed)
                    showMessage(false,
                                "Failed to load videos from " + folders[0] + "\n\n" + failure)
                return
            }
            const folder = folders[n]
            internal.walkRequest = post("videos.files", ipAddress, "/api/info/directory",
                                        { directory: folder, stat: true }, function(reply) {
                if (walk !== internal.walk)
                    return
                const before = found.length
                const reason = readListing(folder, reply, walked)
                if (n === 0)
                    failure = reason
                // What the walk has found so far shows while it goes on.
                if (found.length > before)
                    videosData = found.slice()
                visit(n + 1)
            })
        }
        visit(0)
    }

    // Adds the capture files of one folder's listing to `walked.found`, as
    // many as the walk still keeps, and counts the files it leaves out in
    // `walked.notListed`. Returns why the listing could not be read at all,
    // or "" when it could.
    function readListing(folder, reply, walked) {
        if (reply.status !== 200) {
            console.warn("Failed to load files from folder:", DeviceHttp.logText(folder), "status:",
                         reply.status)
            return reply.status === 0 ? "Network error: no answer from the device"
                                      : "HTTP error: " + reply.status
        }
        if (reply.json === undefined || reply.json === null) {
            const error = reply.parseError || "the answer is null"
            console.error("Error parsing files from folder:", DeviceHttp.logText(folder),
                          DeviceHttp.logText(error))
            return "Error parsing response: " + error
        }
        const refusal = VideosData.refusal(reply.json)
        if (refusal !== "") {
            console.warn("Folder listing refused:", DeviceHttp.logText(folder),
                         DeviceHttp.logText(refusal))
            return refusal
        }
        const listing = VideosData.listingRecords(folder, reply.json,
                                                  VideosData.maxWalkFiles - walked.found.length)
        for (const record of listing.records)
            walked.found.push(record)
        walked.notListed += listing.unread + VideosData.filesCut(reply.json, reply.cuts)
        if (listing.error !== "")
            console.error("Error parsing files from folder:", DeviceHttp.logText(folder),
                          DeviceHttp.logText(listing.error))
        return ""
    }

    function formatBytes(bytes, decimals) {
        return VideosData.formatBytes(bytes, decimals)
    }

    // ---- the folder ----

    function startVideosDirectoryEdit() {
        videosDirectoryEditing = true
        originalVideosDirectory = panel.directoryField.text
        panel.directoryField.forceActiveFocus()
        panel.directoryField.selectAll()
    }

    // The field is disabled now: the keys it had go to the "✏️ Edit" that
    // opened it (its keysReturnTo), drawn, from where Escape still reaches
    // the page.
    function leaveVideosDirectoryEdit() {
        videosDirectoryEditing = false
        originalVideosDirectory = ""
    }

    function cancelVideosDirectoryEdit() {
        const original = originalVideosDirectory
        leaveVideosDirectoryEdit()
        panel.directoryField.text = original
    }

    function handleVideosDirectorySave() {
        const folder = panel.directoryField.text.trim()
        if (folder === "") {
            showMessage(false,
                        "Videos directory path cannot be empty. Please enter a valid directory path.")
            return
        }
        if (folder === originalVideosDirectory.trim()) {
            leaveVideosDirectoryEdit()
            return
        }
        videosDirectory = folder
        leaveVideosDirectoryEdit()
        console.log("Saving new directory path:", folder)
        panel.directoryField.text = folder
        loadVideos()
    }

    // ---- selection ----

    function toggleSelection(path) {
        const map = selectedVideos
        if (map[path] === true) {
            delete map[path]
            --selectedCount
        } else {
            map[path] = true
            ++selectedCount
        }
        selectedVideos = map
    }

    function selectAll() {
        const map = {}
        selectedVideos = map
        for (const video of videosData)
            map[video.path] = true
        selectedCount = videosData.length
        selectedVideos = map
    }

    function deselectAll() {
        const map = {}
        selectedVideos = map
        selectedCount = 0
        selectedVideos = map
    }

    // ---- deletion ----

    function deleteSelected() {
        if (!isDeleting)
            confirmDeleteDialog.visible = true
    }

    function performDelete() {
        if (isDeleting)
            return
        const ipAddress = getDeviceIpAddress()
        if (ipAddress === "") {
            showMessage(false, "Unable to get device IP address")
            return
        }
        const paths = VideosData.selectedPaths(videosData, selectedVideos)
        if (paths.length === 0) {
            showMessage(false, "No videos selected")
            return
        }
        deleteProgressDialog.visible = true
        deleteProgressDialog.currentIndex = 0
        deleteProgressDialog.totalFiles = paths.length
        deleteProgressDialog.failedFiles = []
        internal.deletion = { paths: paths, reloading: false, unconfirmed: [] }
        deleteNextFile(ipAddress, paths, 0)
    }

    function deleteNextFile(ipAddress, paths, index) {
        if (index >= paths.length) {
            deleteProgressDialog.visible = false
            // The outcome is reported once the reload shows what is left.
            internal.deletion.reloading = true
            loadVideos()
            return
        }
        deleteProgressDialog.currentIndex = index + 1
        const path = paths[index]
        post("videos.deleteFile", ipAddress, "/api/system/deletefile", { directory: path },
             function(reply) {
            if (!isDeleted(path, reply))
                deleteProgressDialog.failedFiles.push(path)
            deleteNextFile(ipAddress, paths, index + 1)
        })
    }

    function isDeleted(path, reply) {
        const outcome = VideosData.deleteOutcome(reply.status, reply.text, reply.json)
        if (outcome === "failed")
            console.error("HTTP error deleting:", DeviceHttp.logText(path), "- Status:",
                          reply.status, "Response:", DeviceHttp.logBody(reply))
        else if (outcome === "empty")
            console.log("Empty response - file may or may not be deleted")
        else if (outcome === "unreadable")
            console.error("Error parsing delete response:",
                          DeviceHttp.logText(reply.parseError || "the answer is null"))
        if (outcome === "empty" || outcome === "unreadable")
            internal.deletion.unconfirmed.push(path)
        else if (outcome === "refused")
            console.error("Server reported delete failed:", DeviceHttp.logText(path))
        return VideosData.countsAsDeleted(outcome)
    }

    // `listed`: the records of the reload; `reloaded`: whether the reload
    // read the folder. Without it, a file whose answer did not say it went
    // is not known to be gone, and is not reported deleted.
    function reportDeletion(listed, reloaded) {
        const deletion = internal.deletion
        internal.deletion = null
        const failed = deleteProgressDialog.failedFiles
        const missed = reloaded ? failed : deletion.paths.filter(
                                      path => failed.indexOf(path) >= 0
                                      || deletion.unconfirmed.indexOf(path) >= 0)
        const report = VideosData.deletionReport(deletion.paths, missed, listed,
                                                 internal.maxListedFailures)
        showMessage(report.success, report.text)
    }

    // ---- look ----

    component CardTitle: Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: AppPalette.danger
    }

    // Takes the clicks that no control of the page takes, so they never
    // reach the settings page beneath.
    MouseArea {
        objectName: "clickBlocker"
        anchors.fill: parent
    }

    VideosPanel {
        id: panel
        objectName: "videosPanel"
        anchors.fill: parent
        videosData: root.videosData
        isLoading: root.isLoading
        walkFailed: root.walkFailed
        leftOutText: VideosData.leftOutText(root.foldersNotVisited, root.filesNotListed)
        selectedVideos: root.selectedVideos
        selectedCount: root.selectedCount
        videosDirectory: root.videosDirectory
        editing: root.videosDirectoryEditing
        deleting: root.isDeleting
        onSelectAllRequested: root.selectAll()
        onDeselectAllRequested: root.deselectAll()
        onDeleteRequested: root.deleteSelected()
        onEditRequested: root.startVideosDirectoryEdit()
        onSaveRequested: root.handleVideosDirectorySave()
        onCancelEditRequested: root.cancelVideosDirectoryEdit()
        onCloseRequested: root.closeBrowser()
        onRefreshRequested: root.loadVideos()
        onToggleRequested: path => root.toggleSelection(path)
    }

    MediaCard {
        id: confirmDeleteDialog
        objectName: "confirmDeleteDialog"
        z: 3000
        baseHeight: 220
        border.color: AppPalette.danger
        border.width: 2
        defaultButton: cancelDeleteButton

        CardTitle {
            text: "⚠️ Confirm Delete"
        }
        Text {
            objectName: "confirmText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppPalette.theme.textColor
            text: "Are you sure you want to delete " + root.selectedCount
                  + " selected video(s)?\n\nThis action cannot be undone!"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10

            MediaButton {
                id: cancelDeleteButton
                objectName: "cancelDeleteButton"
                text: "Cancel"
                normalColor: AppPalette.theme.secondaryColor
                onClicked: confirmDeleteDialog.visible = false
            }
            MediaButton {
                objectName: "confirmDeleteButton"
                text: "🗑️ Delete"
                normalColor: AppPalette.theme.dangerColor
                onClicked: {
                    confirmDeleteDialog.visible = false
                    root.performDelete()
                }
            }
        }
    }

    MediaMessageCard {
        id: messageDialog
        objectName: "messageDialog"
        z: 3000
        okColor: AppPalette.theme.secondaryColor
        // Most reports are of the folder: the keys go to its row.
        pageKeysTo: panel.directoryField
    }

    MediaCard {
        id: deleteProgressDialog
        objectName: "deleteProgressDialog"

        property int currentIndex: 0
        property int totalFiles: 0
        property var failedFiles: []

        z: 5000
        border.color: AppPalette.danger
        border.width: 2
        // A running deletion can be neither cancelled nor hidden.
        dismissable: false

        CardTitle {
            text: "🗑️ Deleting Videos"
            font.weight: Font.Bold
        }
        ProgressBar {
            id: deleteProgressBar
            objectName: "deleteProgressBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            from: 0
            to: 1
            value: deleteProgressDialog.currentIndex / Math.max(1, deleteProgressDialog.totalFiles)

            background: Rectangle {
                radius: 8
                color: deleteProgressDialog.color
            }
            contentItem: Item {
                Rectangle {
                    objectName: "deleteProgressFill"
                    width: deleteProgressBar.visualPosition * deleteProgressBar.width
                    height: deleteProgressBar.height
                    radius: 8
                    color: AppPalette.danger
                }
            }
        }
        Text {
            objectName: "deleteProgressText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: deleteProgressDialog.currentIndex + " / " + deleteProgressDialog.totalFiles
            font.pixelSize: 14
            color: AppPalette.theme.textColor
        }
    }
}
