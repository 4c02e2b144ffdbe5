import QtQuick
import QtQuick.Layouts
import VexaroTools

// "⚙ DEVICE INFORMATION": the device's host name, its network interfaces
// with the direct-Ethernet choice, the hotspot choice, then the pictures
// directory, the release channel and remote support. Each row takes the
// family it shows.
Rectangle {
    id: panel

    required property HostnameFamily hostname
    required property NetworkFamily network
    required property PicturesFamily pictures
    required property ReleaseFamily release
    required property RemoteSupportFamily remote

    property alias hostnameField: hostnameRow.field

    implicitHeight: content.implicitHeight + 2 * content.anchors.margins
    color: AppPalette.page.panel
    radius: 12
    border.width: 1
    border.color: AppPalette.page.border

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            text: "⚙ DEVICE INFORMATION"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: AppPalette.page.text
        }

        HostnameRow {
            id: hostnameRow
            Layout.fillWidth: true
            hostname: panel.hostname
        }

        Text {
            Layout.topMargin: 10
            text: "◉ NETWORK INTERFACES"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppPalette.page.text
        }

        InterfaceRows {
            Layout.fillWidth: true
            network: panel.network
        }

        HotspotRow {
            objectName: "hotspotRow"
            Layout.fillWidth: true
            network: panel.network
        }

        PicturesDirectoryBlock {
            objectName: "picturesDirectoryBlock"
            Layout.fillWidth: true
            pictures: panel.pictures
        }

        // The release channel, and 40 to its right remote support: the
        // channels take what they need, remote support with its ID box the
        // rest. Where the two do not fit side by side, remote support goes
        // under the channels. Measured against the panel's width, not the
        // row's own: side by side, the row is never narrower than the two
        // need, so a row that measured itself would stay side by side as
        // the window narrows, wider than the panel, under the page's right
        // column and past the window's edge.
        GridLayout {
            id: channelAndSupport
            Layout.fillWidth: true
            columns: content.width >= releaseRow.implicitWidth + columnSpacing
                                      + supportRow.implicitWidth ? 2 : 1
            columnSpacing: 40
            rowSpacing: 16

            ReleaseChannelRow {
                id: releaseRow
                objectName: "releaseChannelRow"
                Layout.fillWidth: channelAndSupport.columns === 1
                release: panel.release
            }

            RemoteSupportRow {
                id: supportRow
                objectName: "remoteSupportRow"
                Layout.fillWidth: true
                remote: panel.remote
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
