pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// The offer of a delta update, from the description the update check
// delivered: release, versions with the download size, the change log, and
// the choice between putting it off and installing it. Every text on it
// comes from the device and is shown as plain text.
OverlayCard {
    id: card

    required property UpdatesFamily updates

    readonly property var metadata: updates.deltaMetadata
    readonly property var changelog: SettingsData.textList(metadata.changelog)
    readonly property real sizeMb: Number(metadata.size_mb) || 0
    // The change-log lines the device manager left out of a long change log.
    readonly property int changelogOmitted: Number(metadata.changelog_omitted) || 0

    // A text of the description, or `fallback` when it is missing or empty.
    function described(key, fallback) {
        const value = metadata[key]
        return value === undefined || value === null || value === "" ? fallback : String(value)
    }

    objectName: "deltaUpdateDialog"
    core: updates.core
    z: 3000
    fixedWidth: 550
    fixedHeight: 480
    radius: 12
    contentMargins: 24
    contentSpacing: 16
    contentFillsHeight: true
    separator: true
    title: "📡 System Update Available"
    titleSize: 22

    Text {
        objectName: "releaseTitle"
        Layout.fillWidth: true
        text: card.described("release_title", "System Update")
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: AppPalette.page.text
    }

    Text {
        objectName: "releaseDate"
        Layout.fillWidth: true
        text: card.described("release_date", "")
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.pixelSize: 13
        color: AppPalette.page.caption
    }

    Rectangle {
        objectName: "versionBox"
        Layout.fillWidth: true
        Layout.preferredHeight: 70
        radius: 8
        color: AppPalette.page.inset

        RowLayout {
            anchors.fill: parent
            anchors.margins: 12

            VersionColumn {
                objectName: "currentVersion"
                caption: "CURRENT"
                version: card.described("current_version", "N/A")
            }

            Text {
                text: "→"
                font.pixelSize: 24
                font.bold: true
                color: AppPalette.page.orangeDeep
            }

            VersionColumn {
                objectName: "newVersion"
                caption: "NEW"
                version: card.described("target_version", "N/A")
                         + (card.sizeMb !== 0 ? " (" + card.sizeMb.toFixed(1) + " MB)" : "")
            }
        }
    }

    ColumnLayout {
        objectName: "changelogSection"
        visible: card.changelog.length > 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 6

        Text {
            Layout.fillWidth: true
            text: "What's New"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppPalette.page.text
        }

        Flickable {
            id: changelogArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Takes what the card leaves; a long change log scrolls instead
            // of growing the card.
            Layout.preferredHeight: 0
            // Never squeezed away: in a low window the card scrolls instead.
            Layout.minimumHeight: 48
            clip: true
            contentWidth: width
            contentHeight: changelogPanel.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            FocusInView {
                flickable: changelogArea
            }

            Rectangle {
                id: changelogPanel
                width: changelogArea.width
                height: changelogCol.height + 12
                radius: 6
                color: AppPalette.page.inset

                Column {
                    id: changelogCol
                    objectName: "changelogCol"
                    x: 10
                    y: 6
                    width: parent.width - 20
                    spacing: 6

                    Repeater {
                        model: card.changelog

                        Row {
                            id: line
                            required property var modelData
                            width: changelogCol.width
                            spacing: 8

                            Rectangle {
                                y: 6
                                width: 5
                                height: 5
                                radius: 2.5
                                color: AppPalette.page.orangeDeep
                            }

                            Text {
                                objectName: "changelogLine"
                                width: parent.width - 5 - parent.spacing
                                text: SettingsData.formatMarkdown(line.modelData)
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: 13
                                color: AppPalette.page.changelogText
                            }
                        }
                    }

                    Text {
                        objectName: "changelogOmitted"
                        visible: card.changelogOmitted > 0
                        width: changelogCol.width
                        text: "…and " + card.changelogOmitted + " more changes"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        font.italic: true
                        color: AppPalette.page.caption
                    }
                }
            }
        }
    }

    // An offer that names no version to install cannot be started; the card
    // says so in place of its install button.
    Text {
        objectName: "notInstallableReason"
        visible: !card.updates.deltaInstallable
        Layout.fillWidth: true
        text: "This update cannot be installed: the device did not say which version it "
              + "would install."
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: AppPalette.page.red
    }

    Text {
        Layout.fillWidth: true
        text: "⚠️ Do not disconnect power or network during update."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppPalette.page.orangeDeep
    }

    // Without a change log the rows above move up and the room is left below.
    roomBelowButtons: changelog.length === 0
    buttonSpacing: 16
    dismissButton: laterButton

    buttons: [
        PageButton {
            id: laterButton
            objectName: "laterButton"
            width: Math.max(100, implicitWidth)
            height: Math.max(40, implicitHeight)
            text: "Later"
            backgroundColor: AppPalette.page.neutral
            onClicked: card.visible = false
        },
        PageButton {
            objectName: "installButton"
            visible: card.updates.deltaInstallable
            // The row places its buttons at its next polish; a card shown
            // and read at once must not find them on top of each other.
            onVisibleChanged: (parent as Row)?.forceLayout()
            width: Math.max(160, implicitWidth)
            height: Math.max(40, implicitHeight)
            text: "📥 Download & Install"
            font.weight: Font.DemiBold
            backgroundColor: AppPalette.page.orangeDeep
            onClicked: card.actOnDevice(card.updates.startDeltaUpdate)
        }
    ]

    Connections {
        target: card.updates
        function onDeltaUpdateOffered() { card.visible = true }
    }

    component VersionColumn: ColumnLayout {
        property string caption
        property string version

        Layout.fillWidth: true
        // The two columns share alike what the arrow leaves.
        Layout.preferredWidth: 1
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: parent.caption
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 10
            color: AppPalette.page.caption
        }

        Text {
            objectName: "versionText"
            Layout.fillWidth: true
            text: parent.version
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: 20
            font.bold: true
            color: AppPalette.page.orangeDeep
        }
    }
}
