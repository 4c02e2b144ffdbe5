import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// "Host Name:": the device's name, read-only until "Modify" opens it for an
// edit that "Save" sends and "❌" gives up.
RowLayout {
    id: row

    required property HostnameFamily hostname

    property alias field: hostnameField

    spacing: 12

    RowLabel { text: "Host Name:" }

    TextField {
        id: hostnameField
        objectName: "hostnameField"
        readonly property bool editing: row.hostname.hostnameEditing
        // The edit that ends gives the keys back to what opened it.
        readonly property Item keysReturnTo: editButton
        Layout.fillWidth: true
        enabled: editing && !row.hostname.hostnameUpdateInProgress
        selectByMouse: true
        font.family: Fonts.monospace
        font.pixelSize: 14
        color: editing ? AppPalette.theme.textColor : AppPalette.page.fieldText
        background: Rectangle {
            radius: 6
            border.width: 2
            border.color: hostnameField.editing ? AppPalette.page.blue : AppPalette.theme.borderColor
            color: hostnameField.editing ? AppPalette.page.fieldEditing : AppPalette.page.field
        }
        Keys.onReturnPressed: row.hostname.handleHostnameSave()
        Keys.onEnterPressed: row.hostname.handleHostnameSave()
        Keys.onEscapePressed: row.hostname.cancelHostnameEdit()
    }

    PageButton {
        id: editButton
        objectName: "hostnameButton"
        font.pixelSize: 12
        text: row.hostname.hostnameUpdateInProgress ? "⏳"
                                                    : row.hostname.hostnameEditing ? "Save" : "Modify"
        enabled: !row.hostname.hostnameUpdateInProgress
        greyWhenDisabled: true
        backgroundColor: row.hostname.hostnameEditing ? AppPalette.page.green : AppPalette.page.blue
        onClicked: {
            if (row.hostname.hostnameEditing)
                row.hostname.handleHostnameSave()
            else
                row.hostname.startHostnameEdit()
        }
    }

    PageButton {
        objectName: "hostnameCancelButton"
        readonly property Item keysReturnTo: editButton
        font.pixelSize: 12
        text: "❌"
        visible: row.hostname.hostnameEditing && !row.hostname.hostnameUpdateInProgress
        backgroundColor: AppPalette.page.red
        onClicked: row.hostname.cancelHostnameEdit()
    }
}
