pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VexaroTools

// What a switch to the selected version means: its title and date, the
// changes of the running version that go, the changes of the selected one,
// and the notice once the rollback is prepared. It scrolls only vertically.
ScrollView {
    id: view

    property string releaseTitle: ""
    property string releaseDate: ""
    property string currentVersion: ""
    property string selectedVersion: ""
    // The change texts as shown.
    property var currentChanges: []
    property var selectedChanges: []
    // How many changes of each list were left out of it.
    property int currentOmitted: 0
    property int selectedOmitted: 0
    // The rollback is prepared and no request runs.
    property bool prepared: false

    objectName: "changelogView"
    clip: true
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    FocusInView {
        flickable: view.contentItem as Flickable
    }

    // Device text that stays on one line: shortened at its end where the
    // view is too narrow, and shown whole under the pointer.
    component OneLine: Text {
        id: line

        textFormat: Text.PlainText
        elide: Text.ElideRight

        HoverHandler {
            id: lineHover
        }
        PlainToolTip {
            objectName: "changeLineToolTip"
            visible: lineHover.hovered && line.truncated
            text: line.text
        }
    }

    component ChangeRow: Row {
        id: changeRow

        property string change
        property color dotColor

        width: parent ? parent.width : 0
        spacing: 8

        Item {
            width: 5
            height: changeText.height

            Rectangle {
                y: 6
                width: 5
                height: 5
                radius: 2.5
                color: changeRow.dotColor
            }
        }
        Text {
            id: changeText
            objectName: "changeText"
            width: changeRow.width - 5 - changeRow.spacing
            text: changeRow.change
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: AppPalette.rollback.changeText
            wrapMode: Text.Wrap
            lineHeight: 1.3
        }
    }

    component ChangeSection: Column {
        id: section

        property string heading
        property var changes: []
        property int omitted: 0
        property color accent
        property alias listObjectName: list.objectName

        width: parent ? parent.width : 0
        spacing: 8
        visible: changes.length > 0

        OneLine {
            objectName: "sectionHeading"
            width: parent.width
            text: section.heading
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppPalette.white
        }
        Rectangle {
            width: parent.width
            height: list.implicitHeight + 20
            color: AppPalette.rollback.surface
            radius: 8
            border.width: 1
            border.color: section.accent

            Column {
                id: list
                anchors.fill: parent
                anchors.margins: 10
                spacing: 6

                Repeater {
                    model: section.changes

                    delegate: ChangeRow {
                        required property string modelData

                        change: modelData
                        dotColor: section.accent
                    }
                }

                Text {
                    objectName: "changesOmitted"
                    width: parent.width
                    visible: section.omitted > 0
                    text: "…and " + section.omitted + " more changes"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.italic: true
                    color: AppPalette.rollback.secondaryText
                }
            }
        }
    }

    Column {
        width: view.availableWidth
        spacing: 16

        Column {
            width: parent.width
            spacing: 4

            OneLine {
                objectName: "releaseTitle"
                width: parent.width
                text: view.releaseTitle !== "" ? view.releaseTitle
                                               : "Version " + view.selectedVersion
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 18
                font.bold: true
                color: AppPalette.white
            }
            OneLine {
                objectName: "releaseDate"
                width: parent.width
                visible: view.releaseDate !== ""
                text: view.releaseDate
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: AppPalette.rollback.secondaryText
            }
        }

        ChangeSection {
            objectName: "currentChanges"
            listObjectName: "currentChangelogCol"
            heading: "Changes in " + view.currentVersion + " (will be removed)"
            changes: view.currentChanges
            omitted: view.currentOmitted
            accent: AppPalette.rollback.removed
        }

        ChangeSection {
            objectName: "selectedChanges"
            listObjectName: "selectedChangelogCol"
            heading: "Changes in " + view.selectedVersion + " (Switching to)"
            changes: view.selectedChanges
            omitted: view.selectedOmitted
            accent: AppPalette.rollback.accent
        }

        Text {
            objectName: "noNotes"
            width: parent.width
            topPadding: 8
            visible: view.currentChanges.length === 0 && view.selectedChanges.length === 0
            text: "No release notes available for this version."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: AppPalette.rollback.faintText
        }

        Rectangle {
            objectName: "preparedNotice"
            width: parent.width
            height: 50
            visible: view.prepared
            color: AppPalette.rollback.preparedFill
            radius: 8
            border.width: 1
            border.color: AppPalette.rollback.accent

            Text {
                anchors.centerIn: parent
                text: "✓ Rollback prepared! Restart required to apply changes."
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppPalette.rollback.accent
            }
        }
    }
}
