import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VexaroTools

// Adds a device by its IPv4 address: checks the text, refuses a listed
// address, asks the device manager to add it and waits for the announcement.
Dialog {
    id: root

    property var deviceDiscovery: null
    property bool isValidating: false
    // How long a validation may take before the dialog gives up.
    property int validationTimeoutInterval: 15000

    signal deviceAdded(string ipAddress)
    signal deviceAddFailed(string ipAddress, string error)

    // "neutral", "duplicate", "success" or "error": picks the status colour.
    property string _statusKind: "neutral"

    function isValidIP(text) {
        return /^(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$/.test(text)
    }

    // The address the user means. The pattern lets numbers carry leading
    // zeros; they are read as decimal here, since a URL parser would read
    // "010" as octal and reach another machine.
    function _typedAddress() {
        const text = ipInput.text.trim()
        if (!isValidIP(text))
            return text
        return text.split(".").map(part => String(parseInt(part, 10))).join(".")
    }

    function _setStatus(text, kind) {
        statusText.text = text
        _statusKind = kind
    }

    function updateButtonState() {
        addButton.enabled = isValidIP(ipInput.text.trim()) && !isValidating
    }

    function addDevice() {
        if (!isValidIP(ipInput.text.trim()) || !deviceDiscovery || isValidating)
            return
        const address = _typedAddress()

        const rows = deviceDiscovery.rowCount()
        for (let row = 0; row < rows; ++row) {
            const listed = deviceDiscovery.data(deviceDiscovery.index(row, 0),
                                                DeviceDiscovery.IpAddressRole)
            if (listed === address) {
                _setStatus("Device with IP " + address + " already exists.", "duplicate")
                return
            }
        }

        isValidating = true
        _setStatus("Validating device at " + address + "...", "neutral")
        updateButtonState()
        validationTimeout.start()
        deviceDiscovery.addManualDevice(address)
    }

    function _submitFromKeyboard() {
        if (addButton.enabled && !isValidating)
            addDevice()
    }

    function _reset() {
        ipInput.text = ""
        _setStatus("", "neutral")
        isValidating = false
        validationTimeout.stop()
        closeTimer.stop()
    }

    modal: true
    // Modal, it dims the whole window: all of it rests as it opens or closes.
    ClickGate.shown: visible
    anchors.centerIn: parent
    width: 400
    height: 300
    padding: 0
    title: "Add Vexaro Device Manually"

    onAboutToShow: {
        _setStatus("", "neutral")
        isValidating = false
        updateButtonState()
    }
    // The user came to type an address.
    onOpened: ipInput.forceActiveFocus()
    onAccepted: _reset()
    onRejected: _reset()

    Timer {
        id: closeTimer
        interval: 1500
        onTriggered: root.accept()
    }

    Timer {
        id: validationTimeout
        interval: root.validationTimeoutInterval
        onTriggered: {
            if (!root.isValidating)
                return
            root.isValidating = false
            root._setStatus("Device validation timed out. Please check the IP address and try again.",
                            "error")
            root.updateButtonState()
            // The field was disabled during the validation and lost the focus;
            // give it back so the user can correct the address at once.
            ipInput.forceActiveFocus()
            root.deviceAddFailed(root._typedAddress(), "Validation timeout")
        }
    }

    Connections {
        target: root.deviceDiscovery
        ignoreUnknownSignals: true

        function onDeviceAdded(ipAddress) {
            if (ipAddress !== root._typedAddress())
                return
            root.isValidating = false
            root._setStatus("Device added successfully!", "success")
            root.deviceAdded(ipAddress)
            closeTimer.start()
        }

        function onStatusTextChanged() {
            if (!root.isValidating || !root.deviceDiscovery)
                return
            const status = root.deviceDiscovery.statusText
            if (status.indexOf(root._typedAddress()) !== -1)
                root._setStatus(status, "neutral")
        }
    }

    background: Item {
        Rectangle {
            y: 4
            width: parent.width
            height: parent.height - 4
            radius: 12
            color: AppPalette.shadow
        }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppPalette.window.surface
            border.width: 1
            border.color: AppPalette.window.border
        }
    }

    header: Rectangle {
        implicitHeight: 60
        color: "transparent"

        Column {
            anchors.fill: parent
            anchors.margins: 20
            anchors.bottomMargin: 10

            Text {
                text: "Add Vexaro Device Manually"
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: AppPalette.window.text
            }
            Text {
                text: "Enter the IP address of your Vexaro device"
                font.pixelSize: 14
                color: AppPalette.window.secondaryText
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                text: "IP Address"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: AppPalette.window.text
            }

            Rectangle {
                objectName: "inputBox"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                color: AppPalette.window.surface
                radius: 8
                border.width: 2
                border.color: ipInput.activeFocus ? AppPalette.window.accent
                            : ipInput.text !== "" && !root.isValidIP(ipInput.text) ? AppPalette.danger
                            : AppPalette.window.controlBorder

                TextInput {
                    id: ipInput
                    objectName: "ipInput"
                    anchors.fill: parent
                    anchors.margins: 12
                    font.pixelSize: 14
                    selectByMouse: true
                    enabled: !root.isValidating
                    color: AppPalette.window.text
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    activeFocusOnTab: true
                    onTextChanged: root.updateButtonState()
                    // Return and the keypad's Enter both submit.
                    Keys.onReturnPressed: root._submitFromKeyboard()
                    Keys.onEnterPressed: root._submitFromKeyboard()
                }

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "192.168.1.100"
                    font.pixelSize: 14
                    color: AppPalette.window.placeholder
                    opacity: ipInput.text === "" && !ipInput.activeFocus ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation { duration: 150 }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.IBeamCursor
                    // Focus on press, and let the press through so the
                    // input still places its cursor and selects.
                    onPressed: mouse => {
                        ipInput.forceActiveFocus()
                        mouse.accepted = false
                    }
                }
            }

            Text {
                objectName: "hint"
                text: "Please enter a valid IP address (e.g., 192.168.1.100)"
                font.pixelSize: 12
                color: AppPalette.danger
                visible: ipInput.text !== "" && !root.isValidIP(ipInput.text)
            }
        }

        Text {
            id: statusText
            objectName: "statusText"
            Layout.fillWidth: true
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            visible: text !== ""
            color: root._statusKind === "duplicate" ? AppPalette.window.warning
                 : root._statusKind === "success" ? AppPalette.window.added
                 : root._statusKind === "error" ? AppPalette.danger
                 : AppPalette.window.secondaryText
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }

            CustomButton {
                objectName: "cancelButton"
                text: "Cancel"
                backgroundColor: "transparent"
                textColor: AppPalette.window.accent
                borderColor: AppPalette.window.accent
                enabled: !root.isValidating
                onClicked: root.reject()
            }

            CustomButton {
                id: addButton
                objectName: "addButton"
                text: root.isValidating ? "Validating..." : "Add Device"
                backgroundColor: AppPalette.window.accent
                textColor: AppPalette.white
                enabled: false
                onClicked: root.addDevice()

                // No padding: the control's default of 6 leaves a 16-pixel
                // indicator a 4-pixel drawing. Its colour is the text's, which
                // stands out on the dimmed button in both schemes.
                BusyIndicator {
                    objectName: "busyIndicator"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    padding: 0
                    palette.dark: AppPalette.window.text
                    visible: root.isValidating
                    running: root.isValidating
                }
            }
        }
    }
}
