import QtQuick
import QtQuick.Layouts
import VexaroTools

// The floating notice at the top of the gallery, above everything on the
// page: it fades in over 300 ms, stays 3 s after the last `show()`, and
// fades out over 300 ms. It takes no clicks.
Rectangle {
    id: notice

    property string message: ""
    property bool isSuccess: true

    function show() {
        showAnimation.start()
        hideTimer.restart()
    }

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.top: parent.top
    anchors.topMargin: 20
    width: Math.min(400, parent.width - 40)
    height: 60
    radius: 8
    color: AppPalette.media.card
    border.width: 2
    border.color: isSuccess ? AppPalette.media.noticeSuccess : AppPalette.media.noticeFailure
    opacity: 0

    NumberAnimation {
        id: showAnimation
        objectName: "showAnimation"
        target: notice
        property: "opacity"
        from: 0
        to: 1
        duration: 300
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: hideAnimation
        objectName: "hideAnimation"
        target: notice
        property: "opacity"
        from: 1
        to: 0
        duration: 300
        easing.type: Easing.InCubic
    }

    Timer {
        id: hideTimer
        objectName: "hideTimer"
        interval: Timing.scaled(3000)
        onTriggered: hideAnimation.start()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 15
        spacing: 10

        Text {
            text: notice.isSuccess ? "✓" : "✗"
            font.pixelSize: 20
            color: notice.isSuccess ? AppPalette.media.noticeSuccess
                                    : AppPalette.media.noticeFailure
        }

        Text {
            objectName: "noticeText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: notice.message
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: AppPalette.theme.textColor
            // A long word breaks too; the card keeps its height, so a long
            // notice gets smaller type and, past that, ends in "…".
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.Fit
            minimumPixelSize: 9
        }
    }
}
