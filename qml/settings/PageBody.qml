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

    objectName: "pageBody"
    contentWidth: availableWidth
    clip: true

    // Two columns while the row is wide enough for the device information
    // panel's rows beside the other two panels; below that the panels stack:
    // the device information on top, the reset and web panels side by side
    // under it.
    readonly property bool twoColumns: availableWidth >= 900

    FocusInView {
        flickable: body.contentItem as Flickable
    }

    GridLayout {
        id: bodyRow
        width: body.availableWidth
        columns: body.twoColumns ? 2 : 1
        columnSpacing: 30
        rowSpacing: 30

        DeviceInfoPanel {
            id: deviceInfoPanel
            objectName: "leftColumn"
            hostname: body.hostname
            network: body.network
            pictures: body.pictures
            release: body.release
            remote: body.remote
            // Side by side, both columns fill, so they share the row by their
            // preferred widths, 70 to 30.
            Layout.fillWidth: true
            Layout.preferredWidth: body.twoColumns ? bodyRow.width * 0.7 : bodyRow.width
            Layout.fillHeight: true
            // Taller than 550 only when its rows need it.
            Layout.minimumHeight: Math.max(550, implicitHeight)
        }

        GridLayout {
            objectName: "rightColumn"
            columns: body.twoColumns ? 1 : 2
            Layout.fillWidth: true
            Layout.preferredWidth: body.twoColumns ? bodyRow.width * 0.3 : bodyRow.width
            // Beside the left panel: as tall as its panels, centred.
            Layout.fillHeight: false
            Layout.alignment: Qt.AlignVCenter
            rowSpacing: 8
            columnSpacing: 30

            ResetPanel {
                objectName: "resetPanel"
                resets: body.resets
                power: body.power
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: body.twoColumns ? -1 : (bodyRow.width - 30) / 2
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 225
            }

            WebInterfacesPanel {
                objectName: "webInterfacesPanel"
                core: body.resets.core
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: body.twoColumns ? -1 : (bodyRow.width - 30) / 2
                // Never narrower than its title and buttons.
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 225
            }
        }
    }
}
