pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// "Pictures Directory:": the directory the device monitors, a path typed
// under its home folder (Internal) or one of its mounted storage devices
// (External). The state and the functions are the family's; this block shows
// them and forwards the user's actions.
ColumnLayout {
    id: block

    required property PicturesFamily pictures

    readonly property bool changing: pictures.picturesDirectoryUpdateInProgress

    spacing: 8
    palette.windowText: AppPalette.page.text

    Text {
        text: "Pictures Directory:"
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppPalette.page.text
    }

    RowLayout {
        spacing: 20

        ModeRadio {
            objectName: "internalPicturesRadio"
            text: "Internal"
            internal: true
        }
        ModeRadio {
            objectName: "externalPicturesRadio"
            text: "External"
            internal: false
        }
    }

    RowLayout {
        objectName: "picturesInternalEditor"
        Layout.fillWidth: true
        visible: block.pictures.picturesDirectoryModeInternal
        spacing: 12

        TextField {
            id: field
            objectName: "picturesDirectoryEditField"
            // The edit that ends gives the keys back to what opened it.
            readonly property Item keysReturnTo: editButton
            Layout.fillWidth: true
            text: block.pictures.picturesDirectoryFieldText
            onTextEdited: block.pictures.picturesDirectoryFieldText = text
            enabled: block.pictures.picturesDirectoryEditing && !block.changing
            selectByMouse: true
            font.family: Fonts.monospace
            font.pixelSize: 14
            color: block.pictures.picturesDirectoryEditing ? AppPalette.theme.textColor
                                                       : AppPalette.page.fieldText
            background: Rectangle {
                radius: 6
                color: block.pictures.picturesDirectoryEditing ? AppPalette.page.fieldEditing
                                                           : AppPalette.page.field
                border.width: 2
                border.color: block.pictures.picturesDirectoryEditing ? AppPalette.page.blue
                                                                  : AppPalette.theme.borderColor
            }
            Keys.onReturnPressed: block.pictures.handlePicturesDirectorySave()
            Keys.onEnterPressed: block.pictures.handlePicturesDirectorySave()
            Keys.onEscapePressed: block.pictures.cancelPicturesDirectoryEdit()
        }

        SmallButton {
            id: editButton
            objectName: "picturesDirectoryMainButton"
            text: block.changing ? "⏳" : block.pictures.picturesDirectoryEditing ? "Save" : "Modify"
            enabled: !block.changing
            greyWhenDisabled: true
            backgroundColor: block.pictures.picturesDirectoryEditing ? AppPalette.page.green
                                                                 : AppPalette.page.blue
            onClicked: {
                if (block.pictures.picturesDirectoryEditing)
                    block.pictures.handlePicturesDirectorySave()
                else
                    block.pictures.startPicturesDirectoryEdit()
            }
        }

        SmallButton {
            objectName: "picturesDirectoryDefaultButton"
            readonly property Item keysReturnTo: editButton
            text: "🔙 Default"
            visible: block.pictures.picturesDirectoryEditing && !block.changing
            backgroundColor: AppPalette.page.neutral
            // Only fills the field; Save sends it.
            onClicked: block.pictures.picturesDirectoryFieldText = block.pictures.defaultPicturesDirectory
        }

        SmallButton {
            objectName: "picturesDirectoryCancelButton"
            readonly property Item keysReturnTo: editButton
            text: "❌"
            visible: block.pictures.picturesDirectoryEditing && !block.changing
            backgroundColor: AppPalette.page.red
            onClicked: block.pictures.cancelPicturesDirectoryEdit()
        }
    }

    RowLayout {
        objectName: "picturesExternalChooser"
        Layout.fillWidth: true
        visible: !block.pictures.picturesDirectoryModeInternal
        spacing: 12

        ComboBox {
            id: storage
            objectName: "externalStorageComboBox"
            // Its list's area rests as the list opens or closes: as it
            // closes, while the list still lies in the window (a popup reports
            // itself hidden only once its list has left the window).
            ClickGate.shown: popup.opened
            ClickGate.area: popup.background
            Layout.fillWidth: true
            enabled: !block.changing && block.pictures.externalStorageLoaded
            model: devices.length > 0 ? devices : ["No external devices found"]
            displayText: !block.pictures.externalStorageLoaded ? "Loading external devices..."
                         : devices.length === 0 ? "No external devices found"
                         : currentIndex >= 0 && currentIndex < devices.length ? devices[currentIndex]
                         : currentText
            onActivated: index => {
                if (index >= 0 && index < devices.length)
                    block.pictures.pickExternalDevice(devices[index])
            }

            readonly property var devices: block.pictures.externalStorageDevices

            Connections {
                target: block.pictures
                function onExternalStoragePreselected(position) {
                    if (storage.count > position)
                        storage.currentIndex = position
                }
            }

            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: storage.width
                highlighted: storage.highlightedIndex === index
                contentItem: Text {
                    text: entry.modelData
                    textFormat: Text.PlainText
                    font.family: Fonts.monospace
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }

            contentItem: Text {
                leftPadding: 8
                text: storage.displayText
                textFormat: Text.PlainText
                font.family: Fonts.monospace
                font.pixelSize: 14
                color: storage.enabled ? AppPalette.theme.textColor : AppPalette.page.fieldText
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                implicitHeight: 40
                radius: 6
                color: storage.enabled ? AppPalette.page.fieldEditing : AppPalette.page.field
                border.width: 2
                border.color: storage.visualFocus ? AppPalette.page.text
                            : storage.enabled ? AppPalette.page.blue : AppPalette.theme.borderColor
            }
        }

        SmallButton {
            objectName: "picturesDirectorySetButton"
            text: block.changing ? "⏳" : "💾 Set"
            // Until this showing's list arrives, the list held may be another
            // device's.
            enabled: !block.changing && block.pictures.externalStorageLoaded
                     && block.pictures.externalStorageDevices.length > 0
                     && block.pictures.selectedExternalDevice !== ""
            opacity: enabled ? 1 : 0.6
            backgroundColor: enabled ? AppPalette.page.green : AppPalette.page.offButton
            labelColor: enabled ? "white" : AppPalette.page.neutral
            onClicked: block.pictures.setExternalPicturesDirectory()
        }

        SmallButton {
            objectName: "externalStorageRefreshButton"
            text: "🔄"
            enabled: !block.changing
            greyWhenDisabled: true
            backgroundColor: AppPalette.page.neutral
            onClicked: block.pictures.queryExternalStorage()
        }
    }

    // A device listing more mounts than the drop-down holds: how many more.
    Text {
        objectName: "externalStorageLeftOut"
        visible: !block.pictures.picturesDirectoryModeInternal
                 && block.pictures.externalStorageLoaded
                 && block.pictures.externalStorageLeftOut > 0
        text: "+" + block.pictures.externalStorageLeftOut + " more storage devices"
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: AppPalette.page.fieldText
    }

    Connections {
        target: block.pictures
        function onPicturesDirectoryEditStarted() {
            field.forceActiveFocus()
            field.selectAll()
        }
    }

    component SmallButton: PageButton {
        font.pixelSize: 12
    }

    // The user's pick of a mode; the radios themselves only show the page's.
    component ModeRadio: PageRadio {
        required property bool internal
        checked: block.pictures.picturesDirectoryModeInternal === internal
        enabled: !block.changing
        onClicked: {
            if (!block.changing && block.pictures.picturesDirectoryModeInternal !== internal)
                block.pictures.updatePicturesDirectoryMode(internal)
        }
    }
}
