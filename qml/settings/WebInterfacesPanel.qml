pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VexaroTools

// "⚛ WEB INTERFACES": opens the device's own pages in the browser. The device
// manager builds each address from the row; the page only names the row.
Rectangle {
    id: panel

    required property SettingsCore core

    implicitWidth: content.implicitWidth + 2 * content.anchors.margins
    implicitHeight: content.implicitHeight + 2 * content.anchors.margins
    color: AppPalette.page.panel
    radius: 12
    border.width: 1
    border.color: AppPalette.page.border

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                text: "⚛ WEB INTERFACES"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppPalette.page.text
            }

            WebButton {
                objectName: "webManagerButton"
                text: "Web Manager"
                onClicked: if (panel.core.hasDeviceRow())
                               panel.core.deviceDiscovery.openVexaroWebUI(panel.core.deviceIndex)
            }
            WebButton {
                objectName: "dashboardButton"
                text: "Dashboard"
                onClicked: if (panel.core.hasDeviceRow())
                               panel.core.deviceDiscovery.openCustomPort(panel.core.deviceIndex, 3000)
            }
            WebButton {
                objectName: "vncButton"
                text: "VNC"
                onClicked: if (panel.core.hasDeviceRow())
                               panel.core.deviceDiscovery.openVNCViewer(panel.core.deviceIndex)
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    component WebButton: PageButton {
        Layout.fillWidth: true
        backgroundColor: AppPalette.theme.secondaryColor
    }
}
