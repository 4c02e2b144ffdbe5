#pragma once

class DeviceDiscovery;
class QQmlEngine;
class ThemeManager;

// What the QML module needs from C++, in one place: the program, its QML
// tests and its benchmarks all call these, so every document is loaded
// against exactly the types and singletons the program has.
namespace QmlSetup {

// Registers the module's C++ types in "VexaroTools" 1.0: DeviceDiscovery,
// VexaroDevice, ThemeManager, ImageDownloader, KeyGate and ClickGate, in that
// order, then the singletons LocalPaths, UserSettings and Timing; and the
// singleton DeviceHttpTransport in "VexaroTools.DeviceClient" 1.0. Call it once, after
// the application object exists and before any document is loaded. The QML
// tools learn of the types of "VexaroTools" from qmlforeign.h, which follows
// this list.
void registerTypes();

// Makes an engine ready for the module's documents (the module's import
// path and the image provider of the gallery's pictures), and publishes the
// objects start-up owns as the context properties "deviceDiscovery",
// "themeManager" and "appVersion". A null object is not published (a
// benchmark that shows a single page has no device manager).
void prepareEngine(QQmlEngine &engine, DeviceDiscovery *deviceDiscovery,
                   ThemeManager *themeManager);

// The version the program reports, as "appVersion" gives it to the pages.
const char *appVersion();

} // namespace QmlSetup
