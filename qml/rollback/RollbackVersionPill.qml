import QtQuick
import VexaroTools

// One version in the rollback dialog's switcher. The running version's pill
// is greyed, badged "current" and cannot be chosen.
Item {
    id: pill

    property string version: ""
    property bool isCurrent: false
    property bool isSelected: false
    // False while a preparation runs: no pill reacts then.
    property bool interactive: true
    // The widest the pill may be; a longer version is shortened in the
    // middle and shown whole under the pointer.
    property real maxWidth: Infinity
    readonly property bool isHovered: pillMouseArea.enabled && pillMouseArea.containsMouse

    signal chosen()

    objectName: "pill_" + version
    width: pillInnerRow.width + 24
    height: 36

    HoverHandler {
        id: hover
    }
    PlainToolTip {
        objectName: "versionPillToolTip"
        visible: hover.hovered && pillLabel.truncated
        text: pill.version
    }

    Rectangle {
        objectName: "pillBackground"
        anchors.fill: parent
        radius: height / 2
        border.width: 1
        color: pill.isCurrent ? AppPalette.rollback.surface
             : pill.isSelected ? AppPalette.rollback.accent
             : pill.isHovered ? AppPalette.rollback.border
             : AppPalette.rollback.surface
        border.color: pill.isCurrent ? AppPalette.rollback.muted
                    : pill.isSelected || pill.isHovered ? AppPalette.rollback.accent
                    : AppPalette.rollback.border
        // Fades the label and the badge too.
        opacity: pill.isCurrent ? 0.6 : 1.0

        Row {
            id: pillInnerRow
            objectName: "pillInnerRow"
            anchors.centerIn: parent
            spacing: 6

            Text {
                id: pillLabel
                objectName: "pillLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, pill.maxWidth - 24
                                - (pill.isCurrent ? currentBadge.width + pillInnerRow.spacing : 0))
                elide: Text.ElideMiddle
                text: pill.version
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.bold: !pill.isCurrent && pill.isSelected
                color: pill.isCurrent ? AppPalette.rollback.currentText
                     : pill.isSelected ? AppPalette.white
                     : AppPalette.rollback.pillText
            }
            Rectangle {
                id: currentBadge
                objectName: "currentBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.isCurrent
                width: currentBadgeText.implicitWidth + 10
                height: 18
                radius: 9
                color: AppPalette.rollback.badge

                Text {
                    id: currentBadgeText
                    objectName: "currentBadgeText"
                    anchors.centerIn: parent
                    text: "current"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: AppPalette.rollback.badgeText
                }
            }
        }
    }

    MouseArea {
        id: pillMouseArea
        objectName: "pillMouseArea"
        anchors.fill: parent
        hoverEnabled: true
        enabled: !pill.isCurrent && pill.interactive
        cursorShape: pill.isCurrent ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: pill.chosen()
    }
}
