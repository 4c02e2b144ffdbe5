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

    // From a confirmed deletion until its outcome is shown: a second one
    // would mix its counts into the progress card.
    readonly property bool isDeleting: internal.deletion !== null

    signal closed()

    anchors.fill: parent
    z: 1000
    color: AppPalette.media.background
    focus: true

    Keys.onEscapePressed: {
        if (videosDirectoryEditing)
            cancelVideosDirectoryEdit()
        else
            closeBrowser()
    }

    Component.onCompleted: loadVideos()
    Component.onDestruction: internal.http.close()

    onVideosDirectoryChanged: {
        if (!videosDirectoryEditing)
            videosDirectoryField.text = videosDirectory
    }

    QtObject {
        id: internal

        // Every walk takes the next number; only the latest one publishes.
        property int walk: 0
        property var walkRequest: null
        // {paths, reloading}: the deletion under way, until its report.
        property var deletion: null
        property var http: DeviceHttp.session()

        readonly property int managementPort: 8624
        readonly property int maxListedFailures: 10
    }

    // ---- device ----

    function deviceValue(role) {
        if (!deviceDiscovery || deviceIndex < 0)
            return ""
        const value = deviceDiscovery.data(deviceDiscovery.index(deviceIndex, 0), role)
        return value === undefined || value === null ? "" : String(value)
    }

    function getDeviceIpAddress() {
        return deviceValue(257)
    }

    function getHostname() {
        return deviceValue(258)
    }

    function post(ipAddress, path, body, done) {
        return internal.http.send({ method: "POST", address: ipAddress,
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
        const walk = ++internal.walk
        if (internal.walkRequest) {
            internal.http.cancel(internal.walkRequest)
            internal.walkRequest = null
        }
        const ipAddress = getDeviceIpAddress()
        const hostname = getHostname()
        if (ipAddress === "") {
            if (internal.deletion && internal.deletion.reloading)
                reportDeletion([])
            showMessage(false, "Unable to get device IP address")
            isLoading = false
            return
        }
        if (videosDirectory === "")
            videosDirectory = "/home/" + hostname + "/Videos"
        videosData = []
        selectedVideos = {}
        selectedCount = 0
        loadDirectoriesRecursive(ipAddress, videosDirectory, walk)
    }

    function loadDirectoriesRecursive(ipAddress, directory, walk) {
        if (walk === undefined)
            walk = internal.walk
        internal.walkRequest = post(ipAddress, "/api/info/directoryfolders",
                                    { directory: directory }, function(reply) {
            if (walk !== internal.walk)
                return
            internal.walkRequest = null
            loadFilesFromFolders(ipAddress, walkFolders(directory, reply), walk)
        })
    }

    function loadFilesFromFolders(ipAddress, folders, walk) {
        if (walk === undefined)
            walk = internal.walk
        const found = []
        const visit = function(n) {
            if (walk !== internal.walk)
                return
            if (n >= folders.length) {
                internal.walkRequest = null
                videosData = found
                isLoading = false
                if (internal.deletion && internal.deletion.reloading)
                    reportDeletion(found)
                return
            }
            const folder = folders[n]
            internal.walkRequest = post(ipAddress, "/api/info/directory",
                                        { directory: folder, stat: true }, function(reply) {
                if (walk !== internal.walk)
                    return
                readListing(folder, reply, found)
                visit(n + 1)
            })
        }
        visit(0)
    }

    function text(value) {
        return typeof value === "string" ? value : ""
    }

    // A name that, joined to a folder, stays inside that folder.
    function isPlainName(name) {
        return name !== "." && name !== ".." && name.indexOf("/") < 0 && name.indexOf("\\") < 0
    }

    function isCaptureName(name) {
        return name.toLowerCase().endsWith(".ser")
    }

    // The root, then its first-level sub-folders in the service's order; the
    // root alone when the answer can't be used.
    function walkFolders(directory, reply) {
        const rootOnly = [directory]
        const answer = reply.json
        if (reply.status !== 200 || answer === null || typeof answer !== "object")
            return rootOnly
        const entries = answer.folders
        if (!Array.isArray(entries) || entries.length === 0)
            return rootOnly
        const folders = [directory]
        for (const entry of entries) {
            if (entry === null || entry === undefined)
                return rootOnly
            const name = text(entry.name) || text(entry.folder)
            const path = text(entry.path) || text(entry.fullpath)
            if (path !== "")
                folders.push(path)
            else if (name !== "" && isPlainName(name))
                folders.push(directory + "/" + name)
        }
        return folders
    }

    function parseError(body) {
        try {
            JSON.parse(body)
        } catch (error) {
            return error.message
        }
        return "the answer is null"
    }

    // Adds the capture files of one folder's listing to `found`.
    function readListing(folder, reply, found) {
        if (reply.status !== 200) {
            console.warn("Failed to load files from folder:", DeviceHttp.logText(folder), "status:",
                         reply.status)
            return
        }
        try {
            if (reply.json === undefined || reply.json === null)
                throw new SyntaxError(parseError(reply.text))
            const answer = reply.json
            if (!answer.result || !Array.isArray(answer.files))
                return
            for (const entry of answer.files) {
                const record = videoRecord(folder, entry)
                if (record)
                    found.push(record)
            }
        } catch (error) {
            console.error("Error parsing files from folder:", DeviceHttp.logText(folder),
                          DeviceHttp.logText(error.message))
        }
    }

    // The record of one listing entry, or null when it is no capture file.
    // Throws on an entry that can't be read, which ends that folder.
    function videoRecord(folder, entry) {
        if (entry === null || entry === undefined)
            throw new TypeError("a file entry is null")
        const name = entry.file || entry.name || entry.filename || ""
        if (typeof name !== "string")
            throw new TypeError("a file name is not text")
        if (!isCaptureName(name))
            return null
        let path = text(entry.path) || text(entry.fullpath)
        if (path === "") {
            if (!isPlainName(name))
                return null
            path = folder + "/" + name
        }
        // Deletion goes by the path, so the path itself must name a capture
        // file, whatever the listed name says.
        if (!isCaptureName(path.substring(path.lastIndexOf("/") + 1)))
            return null
        return { name: name, path: path, size: fileSize(entry) }
    }

    function fileSize(entry) {
        const stat = entry.stat
        const size = Number(stat && stat.st_size ? stat.st_size : entry.size ? entry.size : 0)
        return isFinite(size) && size > 0 ? size : 0
    }

    function formatBytes(bytes, decimals) {
        if (bytes === 0)
            return "0 Bytes"
        const units = ["Bytes", "KB", "MB", "GB", "TB"]
        // Counted rather than taken from logarithms, which land a hair
        // below whole powers of 1024; sizes past the table stay in TB.
        let unit = 0
        while (unit < units.length - 1 && bytes >= Math.pow(1024, unit + 1))
            ++unit
        const places = Math.max(0, decimals)
        return Number((bytes / Math.pow(1024, unit)).toFixed(places)) + " " + units[unit]
    }

    // ---- the folder ----

    function startVideosDirectoryEdit() {
        videosDirectoryEditing = true
        originalVideosDirectory = videosDirectoryField.text
        videosDirectoryField.forceActiveFocus()
        videosDirectoryField.selectAll()
    }

    function leaveVideosDirectoryEdit() {
        const hadFocus = videosDirectoryField.activeFocus
        videosDirectoryEditing = false
        originalVideosDirectory = ""
        // The field is disabled now; Escape should still reach the page.
        if (hadFocus)
            root.forceActiveFocus()
    }

    function cancelVideosDirectoryEdit() {
        const original = originalVideosDirectory
        leaveVideosDirectoryEdit()
        videosDirectoryField.text = original
    }

    function handleVideosDirectorySave() {
        const folder = videosDirectoryField.text.trim()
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
        videosDirectoryField.text = folder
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
        const paths = []
        for (const video of videosData) {
            if (selectedVideos[video.path] === true)
                paths.push(video.path)
        }
        if (paths.length === 0) {
            showMessage(false, "No videos selected")
            return
        }
        deleteProgressDialog.visible = true
        deleteProgressDialog.currentIndex = 0
        deleteProgressDialog.totalFiles = paths.length
        deleteProgressDialog.failedFiles = []
        internal.deletion = { paths: paths, reloading: false }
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
        post(ipAddress, "/api/system/deletefile", { directory: path }, function(reply) {
            if (!isDeleted(path, reply))
                deleteProgressDialog.failedFiles.push(path)
            deleteNextFile(ipAddress, paths, index + 1)
        })
    }

    function isDeleted(path, reply) {
        if (reply.status !== 200) {
            console.error("HTTP error deleting:", DeviceHttp.logText(path), "- Status:", reply.status,
                          "Response:", DeviceHttp.logText(reply.text))
            return false
        }
        const body = reply.text.trim()
        if (body === "" || body === "null") {
            console.log("Empty response - file may or may not be deleted")
            return true
        }
        const answer = reply.json
        if (answer === undefined) {
            console.error("Error parsing delete response:", DeviceHttp.logText(parseError(reply.text)))
            return true
        }
        if (answer !== null && typeof answer === "object"
                && (answer.result === false || answer.success === false)) {
            console.error("Server reported delete failed:", DeviceHttp.logText(path))
            return false
        }
        return true
    }

    // `listed`: the records of the reload. A file still listed there was not
    // deleted, whatever its answer said.
    function reportDeletion(listed) {
        const paths = internal.deletion.paths
        internal.deletion = null
        const failed = deleteProgressDialog.failedFiles.slice()
        const remaining = {}
        for (const video of listed)
            remaining[video.path] = true
        for (const path of paths) {
            if (remaining[path] === true && failed.indexOf(path) < 0)
                failed.push(path)
        }
        if (failed.length === 0) {
            showMessage(true, "Successfully deleted " + paths.length + " video(s)")
            return
        }
        let list = failed.slice(0, internal.maxListedFailures).join("\n")
        if (failed.length > internal.maxListedFailures)
            list += "\n…and " + (failed.length - internal.maxListedFailures) + " more"
        showMessage(false, "Deleted " + (paths.length - failed.length) + " of " + paths.length
                    + " videos.\n\nFailed to delete:\n" + list)
    }

    // ---- look ----

    function monospaceFamily() {
        const installed = Qt.fontFamilies()
        for (const family of ["Consolas", "Monaco"]) {
            if (installed.indexOf(family) !== -1)
                return family
        }
        return "monospace"
    }

    component CardTitle: Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: AppPalette.danger
    }

    component CardText: Text {
        Layout.fillWidth: true
        Layout.fillHeight: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: themeManager.textColor
    }

    // Takes the clicks that no control of the page takes, so they never
    // reach the settings page beneath.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: panel
        anchors.fill: parent
        color: AppPalette.media.card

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
                    color: themeManager.textColor
                }
                Text {
                    text: "(.ser files)"
                    font.pixelSize: 14
                    color: themeManager.textColor
                    opacity: 0.6
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "selectionCount"
                    visible: root.selectedCount > 0
                    text: root.selectedCount + " selected"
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
                    enabled: !root.isLoading
                    normalColor: !enabled ? themeManager.secondaryColor
                                   : hovered ? AppPalette.media.vxOrangeDark
                                             : AppPalette.media.vxOrange
                    onClicked: root.selectAll()
                }
                MediaButton {
                    objectName: "deselectAllButton"
                    implicitWidth: 40
                    implicitHeight: 36
                    text: "❌"
                    font.pixelSize: 16
                    toolTipText: "Deselect All"
                    enabled: !root.isLoading && root.selectedCount > 0
                    normalColor: enabled && hovered ? Qt.darker(themeManager.secondaryColor, 1.2)
                                             : themeManager.secondaryColor
                    onClicked: root.deselectAll()
                }
                MediaButton {
                    objectName: "deleteSelectedButton"
                    implicitWidth: 40
                    implicitHeight: 36
                    text: "🗑️"
                    font.pixelSize: 18
                    toolTipText: "Delete Selected (" + root.selectedCount + ")"
                    enabled: !root.isLoading && root.selectedCount > 0 && !root.isDeleting
                    normalColor: themeManager.dangerColor
                    onClicked: root.deleteSelected()
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: themeManager.borderColor
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    Layout.alignment: Qt.AlignVCenter
                    text: "📁 Directory:"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: themeManager.textColor
                }
                TextField {
                    id: videosDirectoryField
                    objectName: "videosDirectoryField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    text: root.videosDirectory
                    enabled: root.videosDirectoryEditing
                    selectByMouse: true
                    font.family: root.monospaceFamily()
                    font.pixelSize: 11
                    verticalAlignment: TextInput.AlignVCenter
                    color: root.videosDirectoryEditing ? themeManager.textColor
                                                       : AppPalette.media.textSecondary
                    background: Rectangle {
                        radius: 6
                        color: root.videosDirectoryEditing ? AppPalette.media.editing
                                                           : AppPalette.media.subdued
                        border.color: root.videosDirectoryEditing ? AppPalette.media.vxOrange
                                                                  : themeManager.borderColor
                        border.width: root.videosDirectoryEditing ? 2 : 1
                    }
                    Keys.onReturnPressed: root.handleVideosDirectorySave()
                    Keys.onEnterPressed: root.handleVideosDirectorySave()
                    Keys.onEscapePressed: root.cancelVideosDirectoryEdit()
                }
                MediaButton {
                    objectName: "editDirectoryButton"
                    Layout.preferredWidth: 70
                    Layout.preferredHeight: 32
                    text: root.videosDirectoryEditing ? "💾 Save" : "✏️ Edit"
                    font.pixelSize: 11
                    normalColor: root.videosDirectoryEditing ? AppPalette.success : AppPalette.media.vxOrange
                    onClicked: {
                        if (root.videosDirectoryEditing)
                            root.handleVideosDirectorySave()
                        else
                            root.startVideosDirectoryEdit()
                    }
                }
                MediaButton {
                    objectName: "cancelDirectoryButton"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 32
                    visible: root.videosDirectoryEditing
                    text: "❌"
                    font.pixelSize: 11
                    normalColor: themeManager.dangerColor
                    onClicked: root.cancelVideosDirectoryEdit()
                }
            }

            Text {
                objectName: "loadingText"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 50
                visible: root.isLoading
                text: "Loading videos..."
                font.pixelSize: 16
                color: themeManager.textColor
            }
            Text {
                objectName: "emptyText"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 50
                visible: !root.isLoading && root.videosData.length === 0
                text: "No .ser video files found"
                font.pixelSize: 16
                color: themeManager.textColor
            }
            // Keeps the footer at the bottom while the list is hidden.
            Item {
                Layout.fillHeight: true
                visible: !listArea.visible
            }

            ScrollView {
                id: listArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !root.isLoading && root.videosData.length > 0
                clip: true

                ListView {
                    id: videosList
                    objectName: "videosList"
                    model: root.videosData
                    spacing: 8
                    boundsBehavior: Flickable.StopAtBounds

                    delegate: VideoRow {
                        required property var modelData

                        width: ListView.view.width
                        name: modelData.name
                        path: modelData.path
                        sizeText: root.formatBytes(modelData.size, 2)
                        selected: root.selectedVideos[modelData.path] === true
                        onToggleRequested: root.toggleSelection(modelData.path)
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 60
                color: AppPalette.media.card
                border.color: themeManager.borderColor
                border.width: 1
                radius: 6

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 15

                    MediaButton {
                        objectName: "closeButton"
                        text: "✖️ Close"
                        normalColor: themeManager.secondaryColor
                        onClicked: root.closeBrowser()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "videoCount"
                        text: root.videosData.length + " videos"
                        font.pixelSize: 14
                        color: themeManager.textColor
                    }
                    MediaButton {
                        objectName: "refreshButton"
                        text: "🔄 Refresh"
                        enabled: !root.isLoading
                        normalColor: enabled ? AppPalette.media.vxOrange : AppPalette.media.subdued
                        labelColor: enabled ? AppPalette.white : AppPalette.media.textSecondary
                        onClicked: root.loadVideos()
                    }
                }
            }
        }
    }

    MediaCard {
        id: confirmDeleteDialog
        objectName: "confirmDeleteDialog"
        z: 3000
        height: 220
        border.color: AppPalette.danger
        border.width: 2

        CardTitle {
            text: "⚠️ Confirm Delete"
        }
        CardText {
            objectName: "confirmText"
            text: "Are you sure you want to delete " + root.selectedCount
                  + " selected video(s)?\n\nThis action cannot be undone!"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10

            MediaButton {
                objectName: "cancelDeleteButton"
                text: "Cancel"
                normalColor: themeManager.secondaryColor
                onClicked: confirmDeleteDialog.visible = false
            }
            MediaButton {
                objectName: "confirmDeleteButton"
                text: "🗑️ Delete"
                normalColor: themeManager.dangerColor
                onClicked: {
                    confirmDeleteDialog.visible = false
                    root.performDelete()
                }
            }
        }
    }

    MediaCard {
        id: messageDialog
        objectName: "messageDialog"

        property bool isSuccess: false
        property string messageText: ""

        z: 3000
        // Grows with a long report rather than spilling past its edges.
        height: Math.max(200, Math.min(root.height - 40, contentHeight))
        border.color: themeManager.borderColor
        border.width: 1

        CardTitle {
            text: messageDialog.isSuccess ? "✅ Success" : "❌ Error"
            color: messageDialog.isSuccess ? AppPalette.success : AppPalette.danger
        }
        CardText {
            objectName: "messageText"
            text: messageDialog.messageText
        }
        MediaButton {
            objectName: "messageOkButton"
            Layout.alignment: Qt.AlignHCenter
            text: "OK"
            normalColor: themeManager.secondaryColor
            onClicked: messageDialog.visible = false
        }
    }

    MediaCard {
        id: deleteProgressDialog
        objectName: "deleteProgressDialog"

        property int currentIndex: 0
        property int totalFiles: 0
        property var failedFiles: []

        z: 5000
        height: 200
        border.color: AppPalette.danger
        border.width: 2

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
            color: themeManager.textColor
        }
    }
}
