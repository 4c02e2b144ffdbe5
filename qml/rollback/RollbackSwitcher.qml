pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VexaroTools

// The version switcher: its caption over a wrapping row of pills, one for
// each version offered, from which the user picks the version to switch to.
// Pills past `maxPillsHeight` scroll inside it, so that the change log
// beneath always keeps its share of the dialog.
Item {
    id: switcher

    // The versions offered, in the order the pills stand.
    required property var versions
    required property string currentVersion
    required property string selectedVersion
    // False while a preparation runs: no pill reacts then.
    required property bool interactive
    property real maxPillsHeight: Infinity
    // The versions the device listed past those offered.
    property int omitted: 0

    signal chosen(string version)

    implicitHeight: caption.height + 8 + pillScroll.height
                    + (omittedLine.visible ? omittedLine.height + 4 : 0)

    Text {
        id: caption
        text: "Select version to switch to"
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.letterSpacing: 0.5
        color: AppPalette.rollback.secondaryText
    }

    Flickable {
        id: pillScroll
        objectName: "pillScroll"
        y: caption.height + 8
        width: parent.width
        height: Math.min(pillRow.height, switcher.maxPillsHeight)
        contentWidth: width
        contentHeight: pillRow.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        FocusInView {
            flickable: pillScroll
        }

        // In the margin beside the pills, so it covers none of them.
        ScrollBar.vertical: ScrollBar {
            parent: switcher
            x: pillScroll.width + 4
            y: pillScroll.y
            height: pillScroll.height
            policy: pillScroll.contentHeight > pillScroll.height ? ScrollBar.AlwaysOn
                                                                 : ScrollBar.AsNeeded
        }

        Flow {
            id: pillRow
            objectName: "pillRow"
            width: pillScroll.width
            spacing: 8

            Repeater {
                id: versionPillRepeater
                objectName: "versionPillRepeater"
                model: switcher.versions

                delegate: RollbackVersionPill {
                    required property string modelData

                    version: modelData
                    maxWidth: pillRow.width
                    isCurrent: modelData === switcher.currentVersion
                    isSelected: modelData === switcher.selectedVersion
                    interactive: switcher.interactive
                    onChosen: switcher.chosen(version)
                }
            }
        }
    }

    Text {
        id: omittedLine
        objectName: "versionsOmitted"
        y: pillScroll.y + pillScroll.height + 4
        width: parent.width
        visible: switcher.omitted > 0
        text: "…and " + switcher.omitted + " more versions"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        color: AppPalette.rollback.secondaryText
    }
}
