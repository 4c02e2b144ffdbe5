pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VexaroTools

// "Release Type:": the channel of the device's astronomy application,
// Stable or Beta, with the installed version of each. While a switch runs
// neither channel shows selected and the busy indicator turns.
RowLayout {
    id: row

    required property ReleaseFamily release

    readonly property bool switching: release.releaseTypeUpdateInProgress

    spacing: 12

    Text {
        Layout.alignment: Qt.AlignVCenter
        text: "Release Type:"
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppPalette.page.text
    }

    ChannelRadio {
        objectName: "stableReleaseRadio"
        channel: "stable"
        name: "Stable"
        version: row.release.stableVersion
    }

    ChannelRadio {
        objectName: "betaReleaseRadio"
        channel: "beta"
        name: "Beta"
        version: row.release.betaVersion
    }

    PageBusyIndicator {
        objectName: "releaseTypeBusyIndicator"
        Layout.alignment: Qt.AlignVCenter
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        running: row.switching
    }

    // Shows the page's channel; a click asks for the switch and leaves the
    // selection to the device's next report.
    component ChannelRadio: PageRadio {
        id: radio
        required property string channel
        required property string name
        required property string version

        Layout.alignment: Qt.AlignVCenter
        // A long version gives way: the text is cut short, and the whole of
        // it shows under the pointer.
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        Layout.minimumWidth: Math.min(implicitWidth, 160)
        checked: row.release.releaseType === channel && !row.switching
        enabled: !row.switching
        text: version !== "" ? name + " v" + version : name
        onClicked: row.release.selectReleaseType(channel)

        PlainToolTip {
            objectName: "versionToolTip"
            visible: radio.hovered && (radio.contentItem as Text).truncated
            text: radio.text
        }

        // The version is the device's text.
        contentItem: Text {
            leftPadding: radio.indicator.width + radio.spacing
            text: radio.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: radio.font
            color: AppPalette.page.text
            verticalAlignment: Text.AlignVCenter
        }
    }
}
