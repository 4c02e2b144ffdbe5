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

    // The palette follows the theme manager and keeps the pages' own values.
    function test_paletteFollowsTheTheme() {
        const wasDark = themeManager.isDarkTheme
        themeManager.isDarkTheme = true
        compare(AppPalette.dark, true)
        compare(AppPalette.page.panel, "#2a2a2a")
        compare(AppPalette.media.background, "#1e1e1e")
        compare(AppPalette.window.surface, "#2a2a2a")
        compare(AppPalette.window.title, themeManager.primaryColor)
        themeManager.isDarkTheme = false
        compare(AppPalette.window.surface, "#ffffff")
        compare(AppPalette.window.title, "#1a1a1a")
        compare(AppPalette.window.detail, themeManager.primaryColor)
        compare(AppPalette.dark, false)
        compare(AppPalette.page.panel, "#f8f9ff")
        compare(AppPalette.media.text, "#212121")
        compare(AppPalette.rollback.box, "#1a1a1a")
        themeManager.isDarkTheme = wasDark
    }

    function test_viewerOutlinesLoad_data() {
        return [{ tag: "RollbackDialog" }, { tag: "ImagesViewer" }, { tag: "VideosViewer" }]
    }

    function test_viewerOutlinesLoad(data) {
        const component = Qt.createComponent("qrc:/qt/qml/VexaroTools/qml/" + data.tag + ".qml")
        compare(component.status, Component.Ready, component.errorString())
        const page = component.createObject(null)
        verify(page !== null)
        compare(page.deviceIndex, -1)
        compare(page.deviceDiscovery, null)
        page.destroy()
    }
}
