import QtQuick
import QtTest
import VexaroTools 1.0

TestCase {
    name: "Module"

    function test_rolesReachableThroughTheType() {
        compare(DeviceDiscovery.IpAddressRole, 257)
        compare(DeviceDiscovery.SecondaryIpsRole, 264)
    }

    function test_contextProperties() {
        verify(deviceDiscovery !== null)
        verify(themeManager !== null)
        compare(appVersion, "2.4.4")
        compare(deviceDiscovery.deviceCount, 0)
        compare(deviceDiscovery.statusText, "Ready to scan for Vexaro devices")
    }

    function test_mainDocumentLoads() {
        var component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        var window = component.createObject(null, { visible: false })
        verify(window !== null)
        compare(window.title, "Vexaro Tools")
        compare(window.width, 1200)
        compare(window.height, 800)
        window.destroy()
    }
}
