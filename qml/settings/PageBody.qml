import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The page's scrolling body: the device information panel on the left, the
// reset and web-interface panels on the right. It scrolls vertically only.
ScrollView {
    id: body

    required property HostnameFamily hostname
    required property NetworkFamily network
    required property PicturesFamily pictures
    required property ReleaseFamily release
    required property RemoteSupportFamily remote
    required property ResetsFamily resets
    required property PowerFamily power

    readonly property TextField hostnameField: deviceInfoPanel.hostnameField

    // A field of the body gave the keys up at the end of an edit.
    signal focusReturned()

    objectName: "pageBody"
    contentWidth: availableWidth
    clip: true

    RowLayout {
        id: bodyRow
        width: body.availableWidth
        spacing: 30

        DeviceInfoPanel {
            id: deviceInfoPanel
            objectName: "leftColumn"
            hostname: body.hostname
            network: body.network
            pictures: body.pictures
            release: body.release
            remote: body.remote
            onFocusReturned: body.focusReturned()
            // Both columns fill, so they share the row by their preferred
            // widths, 70 to 30, and both give way when the row is narrow.
            Layout.fillWidth: true
            Layout.preferredWidth: bodyRow.width * 0.7
            Layout.fillHeight: true
            // Taller than 550 only when its rows need it.
            Layout.minimumHeight: Math.max(550, implicitHeight)
        }

        ColumnLayout {
            objectName: "rightColumn"
            Layout.fillWidth: true
            Layout.preferredWidth: bodyRow.width * 0.3
            // As tall as its panels, centred beside the left one.
            Layout.fillHeight: false
            Layout.alignment: Qt.AlignVCenter
            spacing: 8

            ResetPanel {
                objectName: "resetPanel"
                resets: body.resets
                power: body.power
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 225
            }

            WebInterfacesPanel {
                objectName: "webInterfacesPanel"
                core: body.resets.core
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Never narrower than its title and buttons.
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 225
            }
        }
    }
}
